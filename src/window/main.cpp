#include "main.h"

#include "cfg.h"
#include "config.h"
#include "desktopnotifications.h"
#include "downloads.h"
#include "errors.h"
#include "menukeys.h"
#include "programicon.h"
#include "statusmessages.h"
#include "ui_main.h"
#include "version.h"
#include "windowplace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

TQuilloryDeskForm *QuilloryDeskForm = nullptr;

static const int kStatusMilliseconds = 15000;

// Enabling a running timer leaves its pending tick where it is.
static void enable(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

TQuilloryDeskForm::TQuilloryDeskForm(QWidget *parent)
    : QMainWindow(parent), Timer1(new QTimer(this)), PopupMenu1(new QMenu(this)),
      TrayIcon1(new QSystemTrayIcon(this)), ImageList1(programIcon()),
      m_statusTimer(new QTimer(this)), m_downloads(nullptr), ui(new Ui::TQuilloryDeskForm)
{
    ui->setupUi(this);
    setWindowTitle(windowTitle().arg(QStringLiteral(QUILLORY_VERSION)));
    ui->Panel3->setText(ui->Panel3->text().arg(QStringLiteral(QUILLORY_VERSION)));
    m_notice = ui->Panel3->text();
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(kStatusMilliseconds);
    connect(m_statusTimer, &QTimer::timeout, ui->Panel3,
            guardedSlot([this] { ui->Panel3->setText(m_notice); }));
    ui->WebBrowser1->setKeepTrying(true);
    ui->WebBrowser1->setInstallationLoginAtOnce(true);
    placeOnScreen();
    setWindowIcon(programIcon());

    Timer1->setInterval(2000);
    Timer1->setTimerType(Qt::PreciseTimer);
    PopupMenu1->addAction(ui->NCloseTab);

    using Form = TQuilloryDeskForm;
    connect(ui->Config1, &QAction::triggered, this, guardedSlot(this, &Form::Config1Click));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &Form::Timer1Timer));
    connect(ui->Exit1, &QAction::triggered, this, guardedSlot(this, &Form::Exit1Click));
    connect(ui->Minimizetotray1, &QAction::triggered, this,
            guardedSlot(this, &Form::Minimizetotray1Click));
    connect(ui->WebBrowser1, &WebBrowser::ProgressChange, this,
            guardedSlot(this, &Form::WebBrowser1ProgressChange));
    ui->WebBrowser1->setNewWindowFactory(
            [this](bool inFront) { return WebBrowser1NewWindow2(inFront); });
    connect(ui->NCloseTab, &QAction::triggered, this, guardedSlot(this, &Form::NCloseTabClick));
    // The staff page opens in "Admin Area", and is the installation wherever the server's
    // redirects take it.
    connect(&config, &Config::staffPageOpening, ui->WebBrowser1,
            guardedSlot(ui->WebBrowser1, qOverload<const QUrl &>(&WebBrowser::Navigate)));
    connect(&config, &Config::staffPageOpening, BrowserProfile::current(),
            guardedSlot(BrowserProfile::current(), &BrowserProfile::setInstallation));
    connect(ui->WebBrowser1, &WebBrowser::programLoadArrived, BrowserProfile::current(),
            guardedSlot(BrowserProfile::current(), &BrowserProfile::programLoadEnded));
    connect(ui->WebBrowser1, &WebBrowser::installationDialogComing, this,
            guardedSlot(this, &Form::staffPageAsks));
    connect(ui->WebBrowser1, &WebBrowser::programLoadSucceeded, BrowserProfile::current(),
            guardedSlot(BrowserProfile::current(), &BrowserProfile::programLoadSucceeded));
    connect(ui->PageControl1, &QWidget::customContextMenuRequested, this,
            guardedSlot(this, &Form::showTabMenu));
    connect(ui->PageControl1, &ClientTabs::statusMessage, this,
            guardedSlot(this, &Form::showStatus));
    connect(ui->PageControl1, &ClientTabs::allPagesAgreed, this, guardedSlot([this] {
                m_pagesAgreedToClose = true;
                close();
            }));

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
    connect(StatusMessages::current(), &StatusMessages::message, this,
            guardedSlot(this, &TQuilloryDeskForm::showStatus));
    ui->PageControl1->watch(ui->TabSheet1, ui->WebBrowser1);
    ui->FindBar->watch(ui->PageControl1);
    profile->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> notification) {
        guarded([&] { presentNotification(std::move(notification)); });
    });
    addShortcuts();
    new MenuKeys(ui->MainMenu1, ui->File1, this);
}

// The first outer size was measured around a client area of 729 x 556, the size in main.ui; the
// frame of a window that has not been shown yet is not known.
void TQuilloryDeskForm::placeOnScreen()
{
    const QRect frame = firstMainWindowFrame(screen()->availableGeometry());
    const QSize border = kFirstMainWindowFrame.size() - size();
    move(frame.topLeft());
    resize(frame.size() - border);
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
    add(Qt::CTRL | Qt::Key_F, [this] { ui->FindBar->open(); });
    add(Qt::CTRL | Qt::Key_Plus, [this] { activeBrowser()->zoomBy(1); });
    add(Qt::CTRL | Qt::Key_Equal, [this] { activeBrowser()->zoomBy(1); });
    add(Qt::CTRL | Qt::Key_Minus, [this] { activeBrowser()->zoomBy(-1); });
    add(Qt::CTRL | Qt::Key_0, [this] { activeBrowser()->resetZoom(); });
    add(Qt::CTRL | Qt::Key_W, [this] { ui->NCloseTab->trigger(); });
    add(QKeySequence::Print, [this] { activeBrowser()->print(); });
}

WebBrowser *TQuilloryDeskForm::activeBrowser() const
{
    return ui->PageControl1->activeBrowser();
}

void TQuilloryDeskForm::showTabMenu(const QPoint &pos)
{
    PopupMenu1->popup(ui->PageControl1->mapToGlobal(pos));
}

void TQuilloryDeskForm::showStatus(const QString &text)
{
    // The panel's text starts with a space, off its sunken edge.
    ui->Panel3->setText(QLatin1Char(' ') + text);
    m_statusTimer->start();
}

void TQuilloryDeskForm::presentNotification(std::unique_ptr<QWebEngineNotification> notification)
{
    // The engine remembers a grant for the whole run, also for an installation that "Config"
    // has since replaced.
    if (!BrowserProfile::current()->allowsNotifications(notification->origin()))
        return;
    m_notification = std::move(notification);
    m_staffPageAsked = false;
    if (hasNotificationArea() && trayShowsMessages())
        TrayIcon1->showMessage(m_notification->title(), notificationBody(m_notification->message()),
                               programIcon());
    else
        showStatus(QString("%1: %2").arg(m_notification->title(), m_notification->message()));
    m_notification->show();
    // The taskbar entry asks for attention until the window is activated.
    if (!isActiveWindow())
        QApplication::alert(this);
    if (!isVisible())
        markWaitingInTray();
}

void TQuilloryDeskForm::markWaitingInTray()
{
    m_notificationWaiting = true;
    TrayIcon1->setIcon(waitingIcon(ImageList1));
}

// A question of the staff page is not left waiting unseen: "Admin Area" comes forward, and a
// window hidden in the notification area says so through its icon.
void TQuilloryDeskForm::staffPageAsks()
{
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    if (isVisible() || !hasNotificationArea())
        return;
    m_staffPageAsked = true;
    markWaitingInTray();
    const QString text = tr("The staff page asks something.");
    if (trayShowsMessages())
        TrayIcon1->showMessage(kApplicationTitle, text, programIcon());
    else
        showStatus(text);
}

// Brings the window back on the tab that shows the notification's site, "Admin Area" first.
void TQuilloryDeskForm::notificationClicked()
{
    restoreFromTray();
    if (std::exchange(m_staffPageAsked, false)) {
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
        return;
    }
    if (!m_notification)
        return;
    for (int i = 0; i < ui->PageControl1->count(); ++i) {
        const WebBrowser *browser = ClientTabs::browserOn(ui->PageControl1->widget(i));
        if (browser && originOf(browser->address()) == originOf(m_notification->origin())) {
            ui->PageControl1->setCurrentIndex(i);
            break;
        }
    }
    m_notification->click();
}

bool TQuilloryDeskForm::LoadConfig()
{
    return config.load();
}

bool TQuilloryDeskForm::SaveConfig(QString *whyThisRunOnly)
{
    const Config::Saved saved = config.save();
    switch (saved.kept) {
    case Config::Kept::ForEverybody:
        showStatus(tr("The address is saved in %1.").arg(saved.location));
        return true;
    case Config::Kept::ForThisUser:
        showStatus(tr("The address is saved for you only, in %1: only an administrator can save "
                      "it for everybody on this computer.")
                           .arg(saved.location));
        return true;
    case Config::Kept::ForThisRunOnly:
        break;
    }
    if (whyThisRunOnly)
        *whyThisRunOnly = saved.whyThisRunOnly;
    return false;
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
        guarded([this] { ui->PageControl1->askPagesToClose(findChildren<WebBrowser *>()); });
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
    CfgDlg->setAddressCheck(&Config::problemsOf);
    CfgDlg->edit(CurrentBaseURL);
    centerOnScreen(CfgDlg, screen());
    if (CfgDlg->exec() != QDialog::Accepted)
        return;
    CurrentBaseURL = CfgDlg->baseUrl();
    QString whyThisRunOnly;
    const bool kept = saveChosenAddress(&whyThisRunOnly);
    // An address that the store did not keep is still used for this run.
    enable(Timer1);
    // The store says why the address was not kept; what becomes of it here is said after that.
    if (!kept)
        showStandardError(
                whyThisRunOnly + QLatin1String(". ")
                + (config.isConfigured()
                           ? tr("The new address is used only until the program ends")
                           : tr("Nothing new is loaded; the next start uses the stored address")));
}

// SaveConfig, with what becomes of the staff page added to the message of a failed write.
bool TQuilloryDeskForm::saveChosenAddress(QString *whyThisRunOnly)
{
    try {
        return SaveConfig(whyThisRunOnly);
    } catch (const ERegistryException &failed) {
        throw ERegistryException(
                failed.message() + QLatin1String(". ")
                + tr("The staff page stays as it was; choose Config again to save the address"));
    }
}

void TQuilloryDeskForm::FormShow()
{
    LoadConfig();
    ui->PageControl1->pinAdminArea();
    enable(Timer1);
}

void TQuilloryDeskForm::Timer1Timer()
{
    Timer1->stop();
    if (!config.isConfigured())
        return;
    config.normalize();
    // WebBrowser1 navigates there, and the profile learns the installation from it.
    config.openStaffPage();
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
    if (progressMax >= ui->ProgressBar1->minimum())
        ui->ProgressBar1->setMaximum(progressMax);
    ui->ProgressBar1->setValue(progress);
}

WebBrowser *TQuilloryDeskForm::WebBrowser1NewWindow2(bool inFront)
{
    WebBrowser *browser = ui->PageControl1->openClientTab(inFront);
    return browser ? browser->Application() : nullptr;
}

void TQuilloryDeskForm::NCloseTabClick()
{
    ui->PageControl1->closeActiveClientTab();
}

void TQuilloryDeskForm::TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick
        || (reason == QSystemTrayIcon::Trigger && trayIsStatusNotifierHost()))
        restoreFromTray();
}
