#include "browserpage.h"

#include "address.h"
#include "authdialog.h"
#include "browserprofile.h"
#include "errors.h"
#include "loadfailure.h"
#include "otherprogramlink.h"
#include "pagedialogs.h"
#include "shownhost.h"
#include "statusmessages.h"
#include "topwindow.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

// The page's texts are its browser's and keep their place in the catalogs ("WebBrowser").

// A page asked to close that has neither agreed nor asked the user by then goes, as in a
// browser. Pages that share a renderer with many others still loading can take minutes to answer.
static const int kCloseAnswerMs = 3000;
// How soon a page that is to go looks again whether its dialog has returned.
static const int kDialogUnwindMs = 100;
// Windows a page opened without a click count against its limit for this long.
static const int kWindowsWithoutClickPeriodMs = 60000;

static QString dialogTitle(const QUrl &securityOrigin)
{
    return QCoreApplication::translate("WebBrowser", "%1 says").arg(shownOrigin(securityOrigin));
}

// The engine's question when a page's beforeunload handler objects to leaving it.
static QString leaveQuestion()
{
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes "
                                       "that you made may not be saved.");
}

namespace {
// Tells the page of every load of its main frame that a document started: the program's own
// loads and the server's redirects of them have none, a page's navigation (a link, a script, a
// meta refresh, another window's opener.location) names the page that made it.
class PageNavigations : public QWebEngineUrlRequestInterceptor
{
public:
    explicit PageNavigations(BrowserPage *page)
        : QWebEngineUrlRequestInterceptor(page), m_page(page)
    { }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && !info.initiator().isEmpty())
            emit m_page->mainFrameNavigating(info.requestUrl(), false);
    }

private:
    BrowserPage *m_page;
};
} // namespace

BrowserPage::BrowserPage(PageDialogs *dialogs, QObject *parent)
    : QWebEnginePage(BrowserProfile::current()->engine(), parent), m_dialogs(dialogs)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this,
            guardedSlot(this, &BrowserPage::answerPermission));
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            guardedSlot(this, &BrowserPage::answerPermission));
#endif
    connect(this, &QWebEnginePage::certificateError, this,
            guardedSlot(this, &BrowserPage::answerCertificateError));
    connect(this, &QWebEnginePage::loadingChanged, this,
            guardedSlot(this, &BrowserPage::loadingChanged));
    connect(this, &QWebEnginePage::windowCloseRequested, this,
            guardedSlot(this, &BrowserPage::windowCloseRequested));
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                guarded([&] { answerNewWindow(request); });
            });
    connect(this, &QWebEnginePage::authenticationRequired, this,
            guardedSlot(this, &BrowserPage::askForLogin));
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            guardedSlot(this, &BrowserPage::askForProxyLogin));
    setUrlRequestInterceptor(new PageNavigations(this));
    m_closeAnswerTimer.setSingleShot(true);
    m_closeAnswerTimer.setInterval(kCloseAnswerMs);
    connect(&m_closeAnswerTimer, &QTimer::timeout, this,
            guardedSlot(this, &BrowserPage::closeUnanswered));
}

void BrowserPage::setFileChooserAllowed(std::function<bool()> allowed)
{
    m_fileChooserAllowed = std::move(allowed);
}

// The engine asks before a page whose beforeunload handler objects is closed, with this
// confirmation and no other sign when the user chooses to stay.
bool BrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    // Only the question for the staff member's own close is the program's; a page that leaves
    // itself asks like any page dialog.
    if (!m_closeRequested || message != leaveQuestion()) {
        emit pageDialogComing(securityOrigin);
        return m_dialogs->confirm(dialogTitle(securityOrigin), message);
    }
    // The user answers now, however long that takes.
    m_closeAnswerTimer.stop();
    emit dialogShowing();
    const bool confirmed = QWebEnginePage::javaScriptConfirm(securityOrigin, message);
    if (!confirmed) {
        m_closeRequested = false;
        m_dialogs->stayOpen();
        emit closeRefused();
    }
    return confirmed;
}

void BrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    emit pageDialogComing(securityOrigin);
    m_dialogs->alert(dialogTitle(securityOrigin), message);
}

bool BrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                                   const QString &defaultValue, QString *result)
{
    emit pageDialogComing(securityOrigin);
    return m_dialogs->prompt(dialogTitle(securityOrigin), message, defaultValue, result);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                     const QStringList &acceptedMimeTypes)
{
    if (m_fileChooserAllowed && !m_fileChooserAllowed())
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

// New windows go through newWindowRequested, which tells who asked and whether by a click.
QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    return nullptr;
}

// Called for links to other programs only after a click (the profile's policy). Not called
// for every navigation: about:blank, for one, commits without asking.
bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isShownHere(url.scheme())) {
        QMetaObject::invokeMethod(
                this,
                [this, url] { guarded([&] { askToOpenWithAnotherProgram(url, mainWindow()); }); },
                Qt::QueuedConnection);
        return false;
    }
    if (isMainFrame) {
        m_mainFrameTarget = url.adjusted(QUrl::RemoveFragment);
        emit mainFrameNavigating(url, isProgramOrServer(type));
        // The program's own loads are typed; anything else was started by a page.
        if (type != NavigationTypeTyped)
            emit mainFrameLeftForItself();
    }
    return true;
}

QWidget *BrowserPage::mainWindow() const
{
    QWebEngineView *view = QWebEngineView::forPage(this);
    return view ? mainWindowOf(view) : nullptr;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void BrowserPage::answerPermission(QWebEnginePermission permission)
{
    noticeArrivedDocument();
    const bool allowed
            = permission.permissionType() == QWebEnginePermission::PermissionType::Notifications
            && BrowserProfile::current()->allowsNotifications(permission.origin());
    if (allowed)
        permission.grant();
    else
        permission.deny();
}
#else
void BrowserPage::answerPermission(const QUrl &origin, QWebEnginePage::Feature feature)
{
    noticeArrivedDocument();
    const bool allowed
            = feature == Notifications && BrowserProfile::current()->allowsNotifications(origin);
    setFeaturePermission(origin, feature,
                         allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
}
#endif

// A certificate the user trusted for this host and port loads without a question; any other is
// refused. Only the page's own load may show the refusal and offer trust; a frame inside the
// page with a bad certificate stays empty.
void BrowserPage::answerCertificateError(QWebEngineCertificateError error)
{
    const QUrl url = error.url();
    if (!isMainFrameLoad(error)) {
        error.rejectCertificate();
        return;
    }
    const QString fingerprint = CertificateTrust::fingerprint(error.certificateChain().value(0));
    const QString trusted = BrowserProfile::current()->trustedCertificates().trustedFingerprint(
            url.host(), url.port(443));
    if (error.isOverridable() && !fingerprint.isEmpty() && fingerprint == trusted) {
        error.acceptCertificate();
        return;
    }
    error.rejectCertificate();
    emit certificateRefused(error, fingerprint, trusted);
}

// Qt 6.8 tells which frame failed; before it, only the address the main frame was sent to can,
// and a frame of the same address passes for the page.
bool BrowserPage::isMainFrameLoad(const QWebEngineCertificateError &error) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!error.isMainFrame())
        return false;
#endif
    return error.url().adjusted(QUrl::RemoveFragment) == m_mainFrameTarget;
}

// A frame from elsewhere inside the page gets the server's own refusal: its prompt would
// stand over the page and pass for the page's. The installation may always ask.
void BrowserPage::askForLogin(const QUrl &url, QAuthenticator *authenticator)
{
    BrowserProfile *profile = BrowserProfile::current();
    const bool installation = profile->isInstallation(url);
    if (!installation && !isPageOrigin(url)) {
        *authenticator = QAuthenticator();
        StatusMessages::current()->show(
                QCoreApplication::translate("WebBrowser",
                                            "A frame from %1 inside the page asked "
                                            "for a user name and password; it was "
                                            "refused")
                        .arg(shownOrigin(url)));
        return;
    }
    askForCredentials(authenticator,
                      { shownOrigin(url),
                        installation ? LoginAsker::Installation : LoginAsker::Elsewhere,
                        url.scheme() == QLatin1String("http") });
}

void BrowserPage::askForProxyLogin(const QUrl &, QAuthenticator *authenticator,
                                   const QString &proxyHost)
{
    askForCredentials(authenticator, { shownHost(proxyHost), LoginAsker::Proxy, false });
}

bool BrowserPage::isPageOrigin(const QUrl &url) const
{
    const QUrl origin = originOf(url);
    return origin == originOf(m_mainFrameTarget) || origin == originOf(this->url());
}

// The engine asks again for the same place and realm only when the last answer was refused.
void BrowserPage::askForCredentials(QAuthenticator *authenticator, const LoginAsker &who)
{
    const QString place = who.name + QLatin1Char('\n') + authenticator->realm();
    const bool rejectedBefore = place == m_lastLogin;
    m_lastLogin.clear();
    if (rejectedBefore)
        authenticator->setUser(m_lastUser);
    // The prompt takes the keyboard: a page that the staff cannot see (behind another tab, in a
    // hidden window) waits, as for its own dialogs, until they bring it forward.
    const bool atOnce = m_installationLoginAtOnce && who.kind == LoginAsker::Installation;
    if (!atOnce && !m_dialogs->waitUntilSeen()) {
        *authenticator = QAuthenticator();
        return;
    }
    // The prompt names a page: that page is in view when it comes up.
    emit dialogShowing();
    if (AuthDialog::ask(authenticator, who, rejectedBefore, mainWindow())) {
        m_lastLogin = place;
        m_lastUser = authenticator->user();
    }
}

void BrowserPage::startProgramLoad()
{
    m_programLoadStarted = QDateTime::currentDateTime();
}

// The engine tells the page's new address a moment after its document commits (Qt 6.8 after
// the document may have asked for a permission); the history has it at once.
void BrowserPage::noticeArrivedDocument()
{
    const QWebEngineHistoryItem item = history()->currentItem();
    if (item.isValid() && item.lastVisited() >= m_programLoadStarted)
        emit documentArrived(item.url());
}

// The engine gives a script's navigation (location.replace, a meta refresh, another window's
// opener.location) the redirect type too, and reports nothing when a reload commits the same
// address. The history does: its entry is stamped when a document commits. Once the program's
// document is there, whatever moves the main frame is the page's.
bool BrowserPage::isProgramOrServer(NavigationType type) const
{
    if (type != NavigationTypeTyped && type != NavigationTypeReload
        && type != NavigationTypeRedirect)
        return false;
    const QDateTime committed = history()->currentItem().lastVisited();
    return !committed.isValid() || committed < m_programLoadStarted;
}

void BrowserPage::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
        emit mainFrameLoaded(info.url(),
                             info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
                                     && !info.isErrorPage() && info.errorCode() >= 200
                                     && info.errorCode() < 300);
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && isUnreachable(info.errorDomain()))
        emit serverUnreachable(failureInWords(info));
}

// Pages of the installation may open windows by themselves: the staff page opens a chat for
// every client who asks, as many as come. Any other page opens windows only on a click. Which
// frame of a page asks is not told, so a frame from elsewhere inside the staff page is held in
// check by a limit a minute on windows off the installation.
void BrowserPage::answerNewWindow(QWebEngineNewWindowRequest &request)
{
    BrowserProfile *profile = BrowserProfile::current();
    const bool onClick = request.isUserInitiated();
    if (!onClick && !profile->isInstallation(url())) {
        StatusMessages::current()->show(
                QCoreApplication::translate("WebBrowser",
                                            "A page from %1 asked for a new window "
                                            "without a click; it was not opened")
                        .arg(shownAuthority(originOf(url()))));
        return;
    }
    if (!onClick && !profile->isInstallation(request.requestedUrl())
        && !mayOpenWindowWithoutClick()) {
        StatusMessages::current()->show(
                QCoreApplication::translate("WebBrowser",
                                            "A page from %1 asked for more than %2 "
                                            "new windows within a minute without a "
                                            "click; this one was not opened")
                        .arg(shownAuthority(originOf(url())))
                        .arg(profile->mostWindowsWithoutClick()));
        return;
    }
    emit newWindowAllowed(request);
}

bool BrowserPage::mayOpenWindowWithoutClick()
{
    m_windowsWithoutClick.removeIf(
            [](const QDeadlineTimer &counts) { return counts.hasExpired(); });
    if (m_windowsWithoutClick.size() >= BrowserProfile::current()->mostWindowsWithoutClick())
        return false;
    m_windowsWithoutClick << QDeadlineTimer(kWindowsWithoutClickPeriodMs);
    return true;
}

void BrowserPage::requestClose()
{
    m_dialogs->answerAllForClosing();
    m_closeRequested = true;
    m_closeAnswerTimer.start();
    triggerAction(QWebEnginePage::RequestClose);
}

void BrowserPage::windowCloseRequested()
{
    if (waitForDialogToReturn(&BrowserPage::windowCloseRequested))
        return;
    m_closeAnswerTimer.stop();
    if (std::exchange(m_closeRequested, false))
        emit closeAgreed();
    else
        emit closeRequestedByPage();
}

void BrowserPage::closeUnanswered()
{
    if (waitForDialogToReturn(&BrowserPage::closeUnanswered))
        return;
    if (std::exchange(m_closeRequested, false))
        emit closeAgreed();
}

// A dialog of the page still runs its event loop further up the stack (under another page's
// dialog, say): the page must not go before it has returned.
bool BrowserPage::waitForDialogToReturn(void (BrowserPage::*then)())
{
    if (!m_dialogs->isRunning())
        return false;
    QTimer::singleShot(kDialogUnwindMs, this, guardedSlot(this, then));
    return true;
}
