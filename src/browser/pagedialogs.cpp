/*
 * Shows a page's dialogs inside its browser widget and holds the caller in a nested event loop
 * until there is an answer. alert(), confirm() and prompt() all go through run(); buttons, keys
 * and closing end its loop through answer(), which stores the result and emits answered().
 * waitUntilSeen() has a loop of its own, ended by seenOrClosing(). An event filter on the browser
 * follows it in and out of view. Other code runs during these loops, so the flags decide what a
 * second call may do.
 */
#include "pagedialogs.h"

#include "ui_pagedialog.h"

#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
class PageDialog : public QFrame, public Ui::PageDialog
{
public:
    PageDialog(QWidget *parent, bool alert, bool prompt, bool offerStop) : QFrame(parent)
    {
        setupUi(this);
        Value->setVisible(prompt);
        StopDialogs->setVisible(offerStop);
        if (alert)
            Buttons->setStandardButtons(QDialogButtonBox::Ok);
    }

    QWidget *firstFocus() const
    {
        return Value->isVisible() ? static_cast<QWidget *>(Value)
                                  : Buttons->button(QDialogButtonBox::Ok);
    }
};
} // namespace

PageDialogs::PageDialogs(QWidget *browser, QVBoxLayout *layout, int position)
    : QObject(browser), m_browser(browser), m_layout(layout), m_position(position)
{
    browser->installEventFilter(this);
}

void PageDialogs::alert(const QString &asker, const QString &text)
{
    run(Kind::Alert, asker, text, nullptr);
}

bool PageDialogs::confirm(const QString &asker, const QString &text)
{
    return run(Kind::Confirm, asker, text, nullptr);
}

bool PageDialogs::prompt(const QString &asker, const QString &text, const QString &defaultValue,
                         QString *result)
{
    // run() writes the text back even after Cancel, so it works on a copy and the caller's result
    // stays untouched.
    QString value = defaultValue;
    if (!run(Kind::Prompt, asker, text, &value))
        return false;
    *result = value;
    return true;
}

bool PageDialogs::waitUntilSeen()
{
    if (m_closing)
        return false;
    if (m_browser->isVisible())
        return true;
    QEventLoop loop;
    connect(this, &PageDialogs::seenOrClosing, &loop, &QEventLoop::quit);
    // A count, not a flag: another wait can start while this loop runs, and isRunning() must hold
    // until the last has returned.
    ++m_waitsToBeSeen;
    emit waiting(true);
    loop.exec();
    --m_waitsToBeSeen;
    emit waiting(false);
    // Closing ends the loop too, so waking up does not prove that the browser is in view.
    return !m_closing;
}

void PageDialogs::answerAllForClosing()
{
    // Set before answering, so that run() returns false for the open dialog and refuses any that
    // follows.
    m_closing = true;
    if (m_open)
        answer(false);
    if (m_waitsToBeSeen > 0)
        emit seenOrClosing();
}

void PageDialogs::pageNavigated()
{
    m_shownForThisDocument = 0;
    m_stoppedByUser = false;
}

void PageDialogs::answer(bool ok)
{
    m_accepted = ok;
    emit answered();
}

bool PageDialogs::run(Kind kind, const QString &asker, const QString &text, QString *value)
{
    // A frame of the page in another renderer may ask while a dialog is open: as in a
    // browser, one dialog at a time, the others answered at once.
    if (m_closing || m_stoppedByUser || m_running)
        return false;
    // The count is raised further down, so a document's first dialog sees 0 and has no stop box;
    // the second sees 1 and has it.
    auto *dialog = new PageDialog(m_browser, kind == Kind::Alert, kind == Kind::Prompt,
                                  m_shownForThisDocument > 0);
    dialog->Asker->setText(asker);
    dialog->Message->setText(text);
    if (value)
        dialog->Value->setText(*value);
    connect(dialog->Buttons, &QDialogButtonBox::accepted, this, [this] { answer(true); });
    connect(dialog->Buttons, &QDialogButtonBox::rejected, this, [this] { answer(false); });
    connect(dialog->Value, &QLineEdit::returnPressed, this, [this] { answer(true); });
    // Keys as in a dialog window, for as long as the focus is in this one.
    const auto onKey = [this, dialog](Qt::Key key, bool ok) {
        auto *shortcut = new QShortcut(key, dialog);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, ok] { answer(ok); });
    };
    onKey(Qt::Key_Escape, false);
    onKey(Qt::Key_Return, true);
    onKey(Qt::Key_Enter, true);
    ++m_shownForThisDocument;
    m_open = dialog;
    m_accepted = false;
    m_layout->insertWidget(m_position, dialog);
    if (m_browser->isVisible())
        focusOpenDialog();
    else
        emit waiting(true);

    QEventLoop loop;
    connect(this, &PageDialogs::answered, &loop, &QEventLoop::quit);
    // From here on a further run() is refused and the event filter reports when the browser is
    // shown or hidden.
    m_running = true;
    loop.exec();
    m_running = false;
    // Sent even when waiting(true) was not, so a receiver must not count the two in pairs.
    emit waiting(false);
    const bool accepted = m_accepted && !m_closing;
    if (value)
        *value = dialog->Value->text();
    // The tick takes effect from the next dialog; the answer to this one stands.
    if (dialog->StopDialogs->isChecked())
        m_stoppedByUser = true;
    // The deletion comes later, from an event loop, so hide() takes the dialog out of view now.
    dialog->deleteLater();
    dialog->hide();
    return accepted;
}

// The cast holds because run() alone sets m_open, and to a PageDialog. Callers make sure that a
// dialog is open.
void PageDialogs::focusOpenDialog()
{
    static_cast<PageDialog *>(m_open.data())->firstFocus()->setFocus();
}

// The dialog is seen with its browser: behind another tab, or with the window in the
// notification area, the page waits for it to come forward.
bool PageDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_browser && m_waitsToBeSeen > 0 && event->type() == QEvent::Show)
        emit seenOrClosing();
    if (watched == m_browser && m_open && m_running) {
        if (event->type() == QEvent::Show) {
            emit waiting(false);
            focusOpenDialog();
        } else if (event->type() == QEvent::Hide) {
            emit waiting(true);
        }
    }
    // The filter only watches: false lets the browser handle the event as usual.
    return false;
}
