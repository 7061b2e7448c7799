#include "findbar.h"

#include "browser.h"
#include "clienttabs.h"
#include "errors.h"
#include "ui_findbar.h"

#include <QShortcut>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

// A field that found nothing: light red behind the text.
static QPalette notFoundPalette(QPalette palette)
{
    palette.setColor(QPalette::Base, QColor(0xff, 0xdd, 0xdd));
    palette.setColor(QPalette::Text, Qt::black);
    return palette;
}

PageFindBar::PageFindBar(QWidget *parent) : QWidget(parent), ui(new Ui::PageFindBar)
{
    ui->setupUi(this);
    const auto findNext = guardedSlot([this] { findInActivePage(); });
    connect(ui->FindEdit, &QLineEdit::textEdited, this, findNext);
    connect(ui->FindEdit, &QLineEdit::returnPressed, this, findNext);
    auto *previous = new QShortcut(Qt::SHIFT | Qt::Key_Return, ui->FindEdit);
    previous->setContext(Qt::WidgetShortcut);
    connect(previous, &QShortcut::activated, this, guardedSlot([this] { findInActivePage(true); }));
    // The field's own clear button, named for screen readers.
    for (QToolButton *button : ui->FindEdit->findChildren<QToolButton *>())
        button->setAccessibleName(tr("Clear"));
    auto *escape = new QShortcut(Qt::Key_Escape, ui->FindEdit);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, guardedSlot(this, &PageFindBar::dismiss));
    connect(ui->FindClose, &QToolButton::clicked, this, guardedSlot(this, &PageFindBar::dismiss));
}

PageFindBar::~PageFindBar() = default;

void PageFindBar::watch(ClientTabs *tabs)
{
    m_tabs = tabs;
    // What was counted belongs to the page that was searched.
    connect(tabs, &QTabWidget::currentChanged, this, guardedSlot([this] { showResult(-1, -1); }));
}

WebBrowser *PageFindBar::activeBrowser() const
{
    return m_tabs->activeBrowser();
}

void PageFindBar::open()
{
    show();
    ui->FindEdit->setFocus();
    ui->FindEdit->selectAll();
}

void PageFindBar::findInActivePage(bool backward)
{
    WebBrowser *browser = activeBrowser();
    const QString text = ui->FindEdit->text();
    showResult(-1, -1);
    if (text.isEmpty()) {
        browser->find(text);
        return;
    }
    QPointer<PageFindBar> bar = this;
    QPointer<WebBrowser> searched = browser;
    browser->page()->findText(
            text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
            [bar, searched, text](const QWebEngineFindTextResult &result) {
                guarded([&] {
                    // An answer for another page or an older text is no longer shown.
                    if (bar && searched && searched == bar->activeBrowser()
                        && text == bar->ui->FindEdit->text())
                        bar->showResult(result.activeMatch(), result.numberOfMatches());
                });
            });
}

// `total` below 0 shows nothing: no search has been answered.
void PageFindBar::showResult(int active, int total)
{
    const bool none = total == 0;
    if (total < 0)
        ui->FindCount->clear();
    else if (none)
        ui->FindCount->setText(tr("No matches"));
    else
        ui->FindCount->setText(tr("%1 of %2").arg(active).arg(total));
    ui->FindEdit->setPalette(none ? notFoundPalette(ui->FindEdit->palette()) : QPalette());
    ui->FindEdit->setAccessibleDescription(ui->FindCount->text());
}

void PageFindBar::dismiss()
{
    showResult(-1, -1);
    activeBrowser()->find(QString());
    hide();
    activeBrowser()->setFocus();
}
