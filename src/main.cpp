#include "main.h"

#include "cfg.h"
#include "downloads.h"
#include "errors.h"
#include "registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#if defined(QUILLORY_HAS_DBUS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

TQuilloryDeskForm *QuilloryDeskForm = nullptr;

static const char kBaseUrlValue[] = "BaseURL";
static const char kTagProperty[] = "tag";
// The address goes through a buffer of this many UTF-16 units, the terminating zero included.
static const int kAddressBufferUnits = 10240;
static const int kStatusMilliseconds = 15000;
// Client tabs that pages may have open at once, "Admin Area" not counted.
static const int kMostClientTabs = 100;
static const char kTrayIcon[] = ":/icons/quillory-16.png";

QIcon programIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 48, 256 })
        icon.addFile(QString(":/icons/quillory-%1.png").arg(size));
    return icon;
}

void installTranslations(QCoreApplication *app, const QLocale &locale)
{
    const auto install = [app, &locale](const QString &name, const QString &folder) {
        auto *translator = new QTranslator(app);
        if (translator->load(locale, name, "_", folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    };
    install("quillory", ":/i18n");
    // The texts of Qt's own dialogs and buttons.
    install("qtbase", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

// The tray icon's image with a dot: something is waiting for the hidden window.
static QIcon waitingIcon(const QIcon &image)
{
    QPixmap pixmap = image.pixmap(16, 16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xe0, 0x30, 0x30));
    painter.drawEllipse(QRectF(8.5, 0.5, 7, 7));
    return QIcon(pixmap);
}

// Enabling a running timer leaves its pending tick where it is.
static void enable(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

static void centerOnScreen(QWidget *window, const QScreen *screen)
{
    // Before its first showing a window still has the size its layout will change.
    window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// Notification areas that speak StatusNotifierItem report single activations only, never a
// double-click: there a single activation has to restore.
static bool trayReportsNoDoubleClick()
{
#if defined(QUILLORY_HAS_DBUS)
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected()
            && bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value();
#else
    return false;
#endif
}

TQuilloryDeskForm::TQuilloryDeskForm(QWidget *parent)
    : QMainWindow(parent), Timer1(new QTimer(this)), PopupMenu1(new QMenu(this)),
      TrayIcon1(new QSystemTrayIcon(this)), ImageList1(kTrayIcon), m_statusTimer(new QTimer(this)),
      m_downloads(nullptr)
{
    setupUi(this);
    m_notice = Panel3->text();
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(kStatusMilliseconds);
    connect(m_statusTimer, &QTimer::timeout, Panel3,
            guardedSlot([this] { Panel3->setText(m_notice); }));
    WebBrowser1->setKeepTrying(true);
    move(301, 230);
    setWindowIcon(programIcon());

    Timer1->setInterval(2000);
    Timer1->setTimerType(Qt::PreciseTimer);
    PopupMenu1->addAction(NCloseTab);

    using Form = TQuilloryDeskForm;
    connect(Config1, &QAction::triggered, this, guardedSlot(this, &Form::Config1Click));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &Form::Timer1Timer));
    connect(Exit1, &QAction::triggered, this, guardedSlot(this, &Form::Exit1Click));
    connect(Minimizetotray1, &QAction::triggered, this,
            guardedSlot(this, &Form::Minimizetotray1Click));
    connect(WebBrowser1, &WebBrowser::ProgressChange, this,
            guardedSlot(this, &Form::WebBrowser1ProgressChange));
    connect(WebBrowser1, &WebBrowser::NewWindow2, this,
            guardedSlot(this, &Form::WebBrowser1NewWindow2));
    connect(NCloseTab, &QAction::triggered, this, guardedSlot(this, &Form::NCloseTabClick));
    connect(WebBrowser1, &WebBrowser::dialogShowing, this,
            guardedSlot([this] { PageControl1->setCurrentWidget(TabSheet1); }));
    connect(PageControl1, &QWidget::customContextMenuRequested, this,
            guardedSlot(this, &Form::showTabMenu));

    TrayIcon1->setIcon(ImageList1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            guardedSlot(this, &Form::TrayIcon1Activated));
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this,
            guardedSlot(this, &Form::notificationClicked));
    TrayIcon1->show();
    if (!hasNotificationArea())
        showStatus(tr("There is no notification area: the program minimizes to the taskbar."));

    QWebEngineProfile *profile = BrowserProfile::current()->engine();
    m_downloads = new Downloads(profile, this);
    connect(m_downloads, &Downloads::statusMessage, this,
            guardedSlot(this, &TQuilloryDeskForm::showStatus));
    connect(BrowserProfile::current(), &BrowserProfile::statusMessage, this,
            guardedSlot(this, &TQuilloryDeskForm::showStatus));
    showPageInToolTip(TabSheet1, WebBrowser1);
    markWaitingDialog(TabSheet1, WebBrowser1);
    profile->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> notification) {
        guarded([&] { presentNotification(std::move(notification)); });
    });
    addShortcuts();
}

TQuilloryDeskForm::~TQuilloryDeskForm()
{
    BrowserProfile::current()->engine()->setNotificationPresenter([](auto) {});
}

void TQuilloryDeskForm::addShortcuts()
{
    const auto add = [this](const QKeySequence &keys, auto action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, guardedSlot(action));
    };
    add(Qt::Key_F5, [this] { activeBrowser()->reload(); });
    add(Qt::CTRL | Qt::Key_F, [this] { openFindBar(); });
    add(Qt::CTRL | Qt::Key_Plus, [this] { activeBrowser()->zoomBy(1); });
    add(Qt::CTRL | Qt::Key_Equal, [this] { activeBrowser()->zoomBy(1); });
    add(Qt::CTRL | Qt::Key_Minus, [this] { activeBrowser()->zoomBy(-1); });
    add(Qt::CTRL | Qt::Key_0, [this] { activeBrowser()->resetZoom(); });
    add(Qt::CTRL | Qt::Key_W, [this] { NCloseTab->trigger(); });
    add(QKeySequence::Print, [this] { activeBrowser()->print(); });

    const auto findNext = guardedSlot([this] { activeBrowser()->find(FindEdit->text()); });
    connect(FindEdit, &QLineEdit::textEdited, this, findNext);
    connect(FindEdit, &QLineEdit::returnPressed, this, findNext);
    auto *previous = new QShortcut(Qt::SHIFT | Qt::Key_Return, FindEdit);
    previous->setContext(Qt::WidgetShortcut);
    connect(previous, &QShortcut::activated, this,
            guardedSlot([this] { activeBrowser()->find(FindEdit->text(), true); }));
    auto *close = new QShortcut(Qt::Key_Escape, FindEdit);
    close->setContext(Qt::WidgetShortcut);
    connect(close, &QShortcut::activated, this,
            guardedSlot(this, &TQuilloryDeskForm::closeFindBar));
}

// The browser that fills a page of the tab container.
static WebBrowser *browserOn(QWidget *page)
{
    return page->findChild<WebBrowser *>();
}

WebBrowser *TQuilloryDeskForm::activeBrowser() const
{
    return browserOn(PageControl1->currentWidget());
}

void TQuilloryDeskForm::showTabMenu(const QPoint &pos)
{
    PopupMenu1->popup(PageControl1->mapToGlobal(pos));
}

void TQuilloryDeskForm::openFindBar()
{
    FindBar->show();
    FindEdit->setFocus();
    FindEdit->selectAll();
}

void TQuilloryDeskForm::closeFindBar()
{
    activeBrowser()->find(QString());
    FindBar->hide();
    activeBrowser()->setFocus();
}

void TQuilloryDeskForm::showStatus(const QString &text)
{
    // The panel's text starts with a space, off its sunken edge.
    Panel3->setText(QLatin1Char(' ') + text);
    m_statusTimer->start();
}

void TQuilloryDeskForm::presentNotification(std::unique_ptr<QWebEngineNotification> notification)
{
    // The engine remembers a grant for the whole run, also for an installation that "Config"
    // has since replaced.
    if (!BrowserProfile::current()->allowsNotifications(notification->origin()))
        return;
    m_notification = std::move(notification);
    if (hasNotificationArea())
        TrayIcon1->showMessage(m_notification->title(), m_notification->message(), programIcon());
    else
        showStatus(QString("%1: %2").arg(m_notification->title(), m_notification->message()));
    m_notification->show();
    // The taskbar entry asks for attention until the window is activated.
    if (!isActiveWindow())
        QApplication::alert(this);
    if (!isVisible()) {
        m_notificationWaiting = true;
        TrayIcon1->setIcon(waitingIcon(ImageList1));
    }
}

// Brings the window back on the tab that shows the notification's site, "Admin Area" first.
void TQuilloryDeskForm::notificationClicked()
{
    restoreFromTray();
    if (!m_notification)
        return;
    for (int i = 0; i < PageControl1->count(); ++i) {
        const WebBrowser *browser = browserOn(PageControl1->widget(i));
        if (browser && originOf(browser->address()) == originOf(m_notification->origin())) {
            PageControl1->setCurrentIndex(i);
            break;
        }
    }
    m_notification->click();
}

int TQuilloryDeskForm::tag(const QWidget *page)
{
    return page->property(kTagProperty).toInt();
}

void TQuilloryDeskForm::setTag(QWidget *page, int tag)
{
    page->setProperty(kTagProperty, tag);
}

bool TQuilloryDeskForm::LoadConfig()
{
    Registry registry;
    if (!registry.valueExists(kBaseUrlValue)) {
        if (!registry.canWrite())
            return false;
        registry.writeString(kBaseUrlValue, QString());
    }
    CurrentBaseURL = registry.readString(kBaseUrlValue);
    return true;
}

bool TQuilloryDeskForm::SaveConfig()
{
    Registry registry;
    registry.writeString(kBaseUrlValue, CurrentBaseURL);
    return true;
}

void TQuilloryDeskForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Coming back from the notification area is not a new start.
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    guardedSlot(this, &TQuilloryDeskForm::FormShow)();
}

void TQuilloryDeskForm::closeEvent(QCloseEvent *event)
{
    if (!m_pagesAgreedToClose) {
        event->ignore();
        guarded([this] { askPagesToClose(); });
        return;
    }
    QMainWindow::closeEvent(event);
    TrayIcon1->hide();
    QCoreApplication::quit();
}

void TQuilloryDeskForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Every way of minimizing ends in the notification area. Hiding inside the state change
    // would leave a taskbar entry behind, so it waits for the event loop.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && hasNotificationArea())
        QTimer::singleShot(0, this, &TQuilloryDeskForm::minimizeToTray);
}

bool TQuilloryDeskForm::hasNotificationArea() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && TrayIcon1->isVisible();
}

void TQuilloryDeskForm::minimizeToTray()
{
    if (!hasNotificationArea()) {
        showMinimized();
        return;
    }
    // Windows that pages opened go along: the whole program hides.
    m_hiddenWindows.clear();
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->windowType() == Qt::Window && widget->isVisible()) {
            widget->hide();
            m_hiddenWindows << widget;
        }
    }
    hide();
}

void TQuilloryDeskForm::restoreFromTray()
{
    if (m_notificationWaiting) {
        m_notificationWaiting = false;
        TrayIcon1->setIcon(ImageList1);
    }
    for (const QPointer<QWidget> &window : std::as_const(m_hiddenWindows)) {
        if (window)
            window->show();
    }
    m_hiddenWindows.clear();
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TQuilloryDeskForm::Config1Click()
{
    CfgDlg->BaseURL->setText(CurrentBaseURL);
    CfgDlg->BaseURL->selectAll();
    CfgDlg->BaseURL->setFocus();
    centerOnScreen(CfgDlg, screen());
    if (CfgDlg->exec() != QDialog::Accepted)
        return;
    CurrentBaseURL = CfgDlg->BaseURL->text();
    try {
        SaveConfig();
    } catch (const EStoreNotWritable &) {
        // The new address is still used for this run.
        enable(Timer1);
        throw;
    }
    enable(Timer1);
}

void TQuilloryDeskForm::FormShow()
{
    LoadConfig();
    PageControl1->setTabText(0, tr("Admin Area"));
    setTag(PageControl1->widget(0), 1);
    enable(Timer1);
}

void TQuilloryDeskForm::Timer1Timer()
{
    Timer1->stop();
    if (CurrentBaseURL.size() < 4)
        return;
    if (!CurrentBaseURL.endsWith(QLatin1Char('/')))
        CurrentBaseURL += QLatin1Char('/');
    const QString address = CurrentBaseURL + "staff.php";
    if (address.size() >= kAddressBufferUnits)
        throw Exception(tr("The address of the staff page is too long: %1 characters, at most "
                           "%2 can be opened")
                                .arg(address.size())
                                .arg(kAddressBufferUnits - 1));
    WebBrowser1->Navigate(address);
    BrowserProfile::current()->setInstallation(WebBrowser1->address());
}

void TQuilloryDeskForm::Exit1Click()
{
    close();
}

void TQuilloryDeskForm::Minimizetotray1Click()
{
    minimizeToTray();
}

void TQuilloryDeskForm::WebBrowser1ProgressChange(int progress, int progressMax)
{
    // The bar keeps its minimum of 0; a negative maximum cannot be set.
    if (progressMax >= ProgressBar1->minimum())
        ProgressBar1->setMaximum(progressMax);
    ProgressBar1->setValue(progress);
}

void TQuilloryDeskForm::WebBrowser1NewWindow2(WebBrowser *&ppDisp, bool &cancel)
{
    if (PageControl1->count() - 1 >= kMostClientTabs) {
        cancel = true;
        showStatus(tr("The staff page asked for another client tab; %1 are open, no more can be")
                           .arg(kMostClientTabs));
        return;
    }
    auto *page = new QWidget;
    PageControl1->addTab(page, tr("Client"));
    WebBrowser *browser = WebBrowser::createFilling(page);
    showPageInToolTip(page, browser);
    markWaitingDialog(page, browser);
    const auto closeTab = guardedSlot([this, page] { closeClientTab(page); });
    connect(browser, &WebBrowser::closeAgreed, page, closeTab);
    connect(browser, &WebBrowser::closeRequestedByPage, page, closeTab);
    connect(browser, &WebBrowser::dialogShowing, page,
            guardedSlot([this, page] { PageControl1->setCurrentWidget(page); }));
    ppDisp = browser->Application();
    PageControl1->setCurrentWidget(page);
}

// Every client tab has the same caption; its tooltip tells them apart.
void TQuilloryDeskForm::showPageInToolTip(QWidget *tab, WebBrowser *browser)
{
    const auto update = [this, tab, browser] {
        const QWebEnginePage *page = browser->page();
        // Markup of our own around the page's text, so the tooltip never reads the title as
        // markup.
        PageControl1->setTabToolTip(
                PageControl1->indexOf(tab),
                QString("<p style='white-space:pre'>%1<br>%2</p>")
                        .arg(page->title().toHtmlEscaped(), page->url().host().toHtmlEscaped()));
    };
    connect(browser->page(), &QWebEnginePage::titleChanged, tab, guardedSlot(update));
    connect(browser->page(), &QWebEnginePage::urlChanged, tab, guardedSlot(update));
}

// A page behind another tab that waits with a dialog says so on its tab.
void TQuilloryDeskForm::markWaitingDialog(QWidget *tab, WebBrowser *browser)
{
    connect(browser, &WebBrowser::dialogWaiting, tab, [this, tab](bool waiting) {
        guarded([&] {
            const QIcon icon
                    = waiting ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : QIcon();
            PageControl1->setTabIcon(PageControl1->indexOf(tab), icon);
        });
    });
}

void TQuilloryDeskForm::NCloseTabClick()
{
    QWidget *page = PageControl1->currentWidget();
    // The first page holds the staff page's browser even when a failed start left it unpinned.
    if (tag(page) != 0 || page == TabSheet1)
        return;
    // The page may keep what the user typed: the tab goes once the page agrees.
    if (WebBrowser *browser = browserOn(page))
        browser->requestClose();
    else
        closeClientTab(page);
}

void TQuilloryDeskForm::closeClientTab(QWidget *page)
{
    if (page == TabSheet1 || PageControl1->indexOf(page) < 0)
        return;
    if (PageControl1->currentWidget() == page)
        PageControl1->setCurrentWidget(TabSheet1);
    PageControl1->removeTab(PageControl1->indexOf(page));
    // Its page may be the sender of the signal that closes it.
    page->deleteLater();
}

// Every page may keep the program open to keep what the user typed: they are asked one after
// the other, "Admin Area" last, and each tab or window goes as soon as its page agrees.
void TQuilloryDeskForm::askPagesToClose()
{
    // Asking again starts over, should an earlier round have lost its answer.
    stopAskingPagesToClose();
    m_closeRound = new QObject(this);
    // Client tabs in their order, then separate windows, then "Admin Area".
    QList<WebBrowser *> browsers;
    for (int i = 1; i < PageControl1->count(); ++i) {
        if (WebBrowser *browser = browserOn(PageControl1->widget(i)))
            browsers << browser;
    }
    for (WebBrowser *browser : findChildren<WebBrowser *>()) {
        if (!browsers.contains(browser) && browser != WebBrowser1)
            browsers << browser;
    }
    browsers << WebBrowser1;
    for (WebBrowser *browser : std::as_const(browsers)) {
        m_pagesToClose << browser;
        connect(browser, &WebBrowser::closeAgreed, m_closeRound,
                guardedSlot([this, browser] { pageAgreedToClose(browser); }));
        connect(browser, &WebBrowser::closeRefused, m_closeRound,
                guardedSlot(this, &TQuilloryDeskForm::stopAskingPagesToClose));
        // A window that went by other means has nothing more to say.
        connect(browser, &QObject::destroyed, m_closeRound, guardedSlot([this] {
                    if (!m_pagesToClose.isEmpty() && m_pagesToClose.first().isNull())
                        askNextPageToClose();
                }));
    }
    askNextPageToClose();
}

void TQuilloryDeskForm::askNextPageToClose()
{
    while (!m_pagesToClose.isEmpty() && m_pagesToClose.first().isNull())
        m_pagesToClose.removeFirst();
    if (!m_pagesToClose.isEmpty()) {
        m_pagesToClose.first()->requestClose();
        return;
    }
    stopAskingPagesToClose();
    m_pagesAgreedToClose = true;
    close();
}

void TQuilloryDeskForm::pageAgreedToClose(WebBrowser *browser)
{
    if (m_pagesToClose.isEmpty() || m_pagesToClose.first() != browser)
        return;
    m_pagesToClose.removeFirst();
    askNextPageToClose();
}

void TQuilloryDeskForm::stopAskingPagesToClose()
{
    m_pagesToClose.clear();
    delete std::exchange(m_closeRound, nullptr);
}

void TQuilloryDeskForm::TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick
        || (reason == QSystemTrayIcon::Trigger && trayReportsNoDoubleClick()))
        restoreFromTray();
}
