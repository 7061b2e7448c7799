#include "browser.h"

#include "authdialog.h"
#include "certificatebar.h"
#include "datafolder.h"
#include "errors.h"
#include "installationhosts.h"
#include "pagedialogs.h"
#include "pageprinter.h"
#include "shownhost.h"
#include "spelling.h"
#include "useractivation.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

static BrowserProfile *g_current = nullptr;

// Windows a page opened without a click count against its limit for this long.
static const int kWindowsWithoutClickPeriodMs = 60000;
// Pauses between attempts to reach a server that does not answer.
static const int kFirstRetryMs = 2000;
static const int kLongestRetryMs = 60000;
static const qreal kZoomStep = 0.1;
// Windows that pages may have open at once.
static const int kMostSeparateWindows = 20;
static const QSize kSeparateWindowSize(800, 600);
static const QSize kSmallestSeparateWindow(200, 150);
// Each new separate window opens this much further right and down over the main window.
static const int kCascadeStep = 32;
static const int kCascadeSteps = 8;
// Long enough to read that the page crashed before it comes back.
static const int kCrashReloadDelayMs = 3000;
// A page that crashes again this soon after being reloaded for a crash is not reloaded again.
static const int kCrashLoopWindowMs = 60000;
// A page asked to close that has neither agreed nor asked the user by then goes, as in a
// browser. Pages that share a renderer with many others still loading can take minutes to answer.
static const int kCloseAnswerMs = 3000;
// How soon a browser that is to go looks again whether its page's dialog has returned.
static const int kDialogUnwindMs = 100;

// Whatever the engine reads once, before its first profile exists.
static QWebEngineProfile *createEngineProfile()
{
    Spelling::locateDictionaries();
    const QString name = QStringLiteral("QuilloryDesktop");
    auto *profile = new QWebEngineProfile(name);
    // Qt's default is the roaming folder; a browser profile stays on the machine. The folder
    // under it is Qt's own, so nothing moves where both are the same (Linux).
    profile->setPersistentStoragePath(QDir(localDataFolder()).filePath("QtWebEngine/" + name));
    return profile;
}

BrowserProfile::BrowserProfile() : m_engine(createEngineProfile())
{
    Q_ASSERT(!g_current);
    g_current = this;
    // Writing the clipboard at any time is for the installation's pages only, other pages write it
    // only after a click (WebBrowser::updateClipboardAccess); reading it from script stays off
    // (JavascriptCanPaste) for every page: what the staff copied elsewhere is not for pages.
    m_engine->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // Staff pages ring when a visitor waits, before anybody has clicked.
    m_engine->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_engine->setSpellCheckLanguages(
            Spelling::choose(QLocale().uiLanguages(), Spelling::availableLanguages()));
    m_engine->setSpellCheckEnabled(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Newer engines remember permissions on disk; every request must meet the current base URL.
    m_engine->setPersistentPermissionsPolicy(
            QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
    // A staff window needs neither; an engine that gets no security fixes should not offer them.
    QWebEngineSettings *settings = m_engine->settings();
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    // Links to other programs are followed only after a click, and then only when the user
    // agrees (WebBrowser::askToLaunch).
    settings->setUnknownUrlSchemePolicy(
            QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

BrowserProfile::~BrowserProfile()
{
    g_current = nullptr;
    delete m_engine;
}

BrowserProfile *BrowserProfile::current()
{
    Q_ASSERT_X(g_current, "BrowserProfile", "create the profile before the first browser");
    return g_current;
}

QUrl originOf(const QUrl &url)
{
    QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                               | QUrl::RemoveUserInfo);
    const int defaultPort = origin.scheme() == QLatin1String("https") ? 443
            : origin.scheme() == QLatin1String("http")                ? 80
                                                                      : -1;
    if (origin.port() == defaultPort)
        origin.setPort(-1);
    return origin;
}

static bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void BrowserProfile::setInstallation(const QUrl &baseUrl)
{
    const QString host = baseUrl.host().toLower();
    if (host == m_baseHost && m_servedOrigin.isEmpty())
        return;
    m_baseHost = host;
    // The load that follows finds out again where the installation is served now.
    m_servedOrigin.clear();
    emit installationChanged();
}

void BrowserProfile::programLoadEnded(const QUrl &url)
{
    if (!isWebScheme(url.scheme()) || !url.path().endsWith(QLatin1String("staff.php")))
        return;
    const QUrl origin = originOf(url);
    if (origin == m_servedOrigin)
        return;
    m_servedOrigin = origin;
    InstallationHosts::rememberServedHost(m_baseHost, origin.host());
    emit installationChanged();
}

bool BrowserProfile::isInstallation(const QUrl &url) const
{
    if (!isWebScheme(url.scheme()))
        return false;
    return (!m_baseHost.isEmpty() && url.host().toLower() == m_baseHost)
            || (!m_servedOrigin.isEmpty() && originOf(url) == m_servedOrigin);
}

// Schemes the engine shows itself; any other belongs to another program.
static bool isShownHere(const QString &scheme)
{
    static const QStringList schemes { "http", "https",  "about",        "data",
                                       "blob", "file",   "filesystem",   "view-source",
                                       "qrc",  "chrome", "chrome-error", "devtools" };
    return schemes.contains(scheme);
}

// The program's main window: the window of the window ... that a browser is in.
static QWidget *mainWindowOf(QWidget *widget)
{
    QWidget *window = widget->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The server could not be reached, as opposed to answering with an error or a bad certificate.
static bool isUnreachable(QWebEngineLoadingInfo::ErrorDomain domain)
{
    return domain == QWebEngineLoadingInfo::ConnectionErrorDomain
            || domain == QWebEngineLoadingInfo::DnsErrorDomain
            || domain == QWebEngineLoadingInfo::HttpErrorDomain;
}

// What went wrong in words, then the engine's code.
static QString failureInWords(const QWebEngineLoadingInfo &info)
{
    // clang-format off
    static const std::pair<const char *, const char *> known[] = {
        { "net::ERR_CONNECTION_REFUSED", QT_TRANSLATE_NOOP("WebBrowser", "the connection was refused") },
        { "net::ERR_NAME_NOT_RESOLVED", QT_TRANSLATE_NOOP("WebBrowser", "the server name was not found") },
        { "net::ERR_NAME_RESOLUTION_FAILED", QT_TRANSLATE_NOOP("WebBrowser", "the server name was not found") },
        { "net::ERR_CONNECTION_TIMED_OUT", QT_TRANSLATE_NOOP("WebBrowser", "the connection timed out") },
        { "net::ERR_TIMED_OUT", QT_TRANSLATE_NOOP("WebBrowser", "the connection timed out") },
        { "net::ERR_EMPTY_RESPONSE", QT_TRANSLATE_NOOP("WebBrowser", "the server closed the connection without an answer") },
        { "net::ERR_CONNECTION_CLOSED", QT_TRANSLATE_NOOP("WebBrowser", "the server closed the connection") },
        { "net::ERR_CONNECTION_RESET", QT_TRANSLATE_NOOP("WebBrowser", "the connection was reset") },
        { "net::ERR_ADDRESS_UNREACHABLE", QT_TRANSLATE_NOOP("WebBrowser", "the network cannot reach the server") },
        { "net::ERR_INTERNET_DISCONNECTED", QT_TRANSLATE_NOOP("WebBrowser", "this computer is not connected to a network") },
    };
    // clang-format on
    const QString code = info.errorString();
    QString words = WebBrowser::tr("the connection failed");
    for (const auto &[name, description] : known) {
        if (code == QLatin1String(name))
            words = WebBrowser::tr(description);
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain && info.errorCode() > 0)
        words = WebBrowser::tr("the server answered with HTTP error %1").arg(info.errorCode());
    return code.isEmpty() ? words : QString("%1 (%2)").arg(words, code);
}

static Exception cannotOpen(const QString &address, const QString &why)
{
    return Exception(WebBrowser::tr("Cannot open \"%1\": %2").arg(address, why));
}

static const char kOnlyWeb[]
        = QT_TRANSLATE_NOOP("WebBrowser", "only http and https addresses are supported");

// The problems with the host and port of an address written with its scheme.
static QStringList authorityProblems(QString authority)
{
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype hostEnd = authority.startsWith(QLatin1Char('['))
            ? authority.indexOf(QLatin1Char(']')) + 1
            : authority.indexOf(QLatin1Char(':'));
    const QString host = hostEnd < 0 ? authority : authority.left(hostEnd);
    const QString port = hostEnd < 0 ? QString() : authority.mid(hostEnd);
    QStringList problems;
    if (host.isEmpty())
        problems << WebBrowser::tr("it has no host name");
    if (host.contains(QRegularExpression("\\s")))
        problems << WebBrowser::tr("the host name \"%1\" contains a space").arg(host);
    static const QRegularExpression portPattern("^(:(\\d{1,5})?)?$");
    const QRegularExpressionMatch portMatch = portPattern.match(port);
    const int number = portMatch.captured(2).toInt();
    if (!portMatch.hasMatch()
        || (!portMatch.captured(2).isEmpty() && (number < 1 || number > 65535)))
        problems << WebBrowser::tr("the port \"%1\" is not a number from 1 to 65535")
                            .arg(port.mid(1));
    return problems;
}

// Free text is read as an address bar reads it; an address that names its scheme is never
// guessed at, so that what the operator wrote is what is opened, or refused saying why. Every
// reason to refuse it is added to `problems`.
static QUrl readAddress(const QString &address, QStringList &problems)
{
    const QString text = address.trimmed();
    static const QRegularExpression withScheme("^([a-z][a-z0-9+.-]*)://([^/?#]*)",
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namesWebScheme("^https?:",
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch written = withScheme.match(text);
    if (!written.hasMatch()) {
        if (namesWebScheme.match(text).hasMatch()) {
            problems << WebBrowser::tr("it has no host name (\"//\" after the scheme is missing)");
            return QUrl();
        }
        const QUrl url = QUrl::fromUserInput(text);
        if (!url.isValid() || !isWebScheme(url.scheme())) {
            problems << WebBrowser::tr(kOnlyWeb);
            return QUrl();
        }
        return url;
    }
    // The host and port of another scheme's address do not matter: it is not opened anyway.
    if (!isWebScheme(written.captured(1).toLower())) {
        problems << WebBrowser::tr(kOnlyWeb);
        return QUrl();
    }
    problems << authorityProblems(written.captured(2));
    if (!problems.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        problems << url.errorString();
    return url;
}

static QUrl addressToOpen(const QString &address)
{
    QStringList problems;
    const QUrl url = readAddress(address, problems);
    if (!problems.isEmpty())
        throw cannotOpen(address, problems.join(QLatin1String("; ")));
    return url;
}

QUrl WebBrowser::urlToOpen(const QString &address)
{
    return addressToOpen(address);
}

QStringList WebBrowser::addressProblems(const QString &address)
{
    QStringList problems;
    readAddress(address, problems);
    return problems;
}

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(WebBrowser *browser, QObject *parent)
        : QWebEnginePage(BrowserProfile::current()->engine(), parent), m_browser(browser)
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
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                guardedSlot(this, &BrowserPage::rendererTerminated));
        connect(this, &QWebEnginePage::loadingChanged, this,
                guardedSlot(this, &BrowserPage::loadingChanged));
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest &request) {
                    guarded([&] { m_browser->newWindowRequested(request); });
                });
        connect(this, &QWebEnginePage::windowCloseRequested, browser,
                guardedSlot(browser, &WebBrowser::windowCloseRequested));
        connect(this, &QWebEnginePage::authenticationRequired, this,
                guardedSlot(this, &BrowserPage::askForLogin));
        connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
                guardedSlot(this, &BrowserPage::askForProxyLogin));
    }

protected:
    // The engine asks before a page whose beforeunload handler objects is closed, with this
    // confirmation and no other sign when the user chooses to stay.
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override
    {
        const bool leaving = m_browser->m_closeRequested && message == leaveQuestion();
        if (leaving) {
            // The user answers now, however long that takes.
            m_browser->m_closeAnswerTimer.stop();
            emit m_browser->dialogShowing();
        }
        // Only the question for the staff member's own close is the program's; a page that leaves
        // itself asks like any page dialog.
        if (!leaving)
            return m_browser->m_dialogs->confirm(dialogTitle(securityOrigin), message);
        const bool confirmed = QWebEnginePage::javaScriptConfirm(securityOrigin, message);
        if (leaving && !confirmed) {
            m_browser->m_closeRequested = false;
            m_browser->m_dialogs->stayOpen();
            emit m_browser->closeRefused();
        }
        return confirmed;
    }

    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override
    {
        m_browser->m_dialogs->alert(dialogTitle(securityOrigin), message);
    }

    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                          const QString &defaultValue, QString *result) override
    {
        return m_browser->m_dialogs->prompt(dialogTitle(securityOrigin), message, defaultValue,
                                            result);
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override
    {
        if (!m_browser->mayAskForFiles(WebBrowser::FileDialog::ChooseFiles))
            return {};
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }

    // New windows go through newWindowRequested, which tells who asked and whether by a click.
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return nullptr;
    }

    // Called for links to other programs only after a click (the profile's policy). Not called
    // for every navigation: about:blank, for one, commits without asking.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isShownHere(url.scheme())) {
            QMetaObject::invokeMethod(
                    m_browser,
                    [browser = m_browser, url] { guarded([&] { browser->askToLaunch(url); }); },
                    Qt::QueuedConnection);
            return false;
        }
        if (isMainFrame) {
            m_mainFrameTarget = url.adjusted(QUrl::RemoveFragment);
            m_browser->followNavigation(url,
                                        type == NavigationTypeTyped || type == NavigationTypeReload
                                                || type == NavigationTypeRedirect);
            // The program's own loads are typed; anything else was started by a page.
            if (type != NavigationTypeTyped)
                m_browser->leaveMessage();
        }
        return true;
    }

private:
    static QString dialogTitle(const QUrl &securityOrigin)
    {
        return WebBrowser::tr("%1 says").arg(shownOrigin(securityOrigin));
    }

    // The engine's question when a page's beforeunload handler objects to leaving it.
    static QString leaveQuestion()
    {
        return QCoreApplication::translate("QWebEnginePage",
                                           "Are you sure you want to leave this page? Changes "
                                           "that you made may not be saved.");
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void answerPermission(QWebEnginePermission permission)
    {
        const bool allowed
                = permission.permissionType() == QWebEnginePermission::PermissionType::Notifications
                && BrowserProfile::current()->allowsNotifications(permission.origin());
        if (allowed)
            permission.grant();
        else
            permission.deny();
    }
#else
    void answerPermission(const QUrl &origin, QWebEnginePage::Feature feature)
    {
        const bool allowed = feature == Notifications
                && BrowserProfile::current()->allowsNotifications(origin);
        setFeaturePermission(origin, feature,
                             allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
    }
#endif

    // Only the page's own load may show the refusal and offer trust; a frame inside the page
    // with a bad certificate stays empty.
    void answerCertificateError(QWebEngineCertificateError error)
    {
        if (error.url().adjusted(QUrl::RemoveFragment) != m_mainFrameTarget)
            error.rejectCertificate();
        else
            m_browser->answerCertificateError(error);
    }

    // A frame from elsewhere inside the page gets the server's own refusal: its prompt would
    // stand over the page and pass for the page's. The installation may always ask.
    void askForLogin(const QUrl &url, QAuthenticator *authenticator)
    {
        BrowserProfile *profile = BrowserProfile::current();
        const bool installation = profile->isInstallation(url);
        if (!installation && !isPageOrigin(url)) {
            *authenticator = QAuthenticator();
            profile->showStatus(WebBrowser::tr("A frame from %1 inside the page asked for a user "
                                               "name and password; it was refused")
                                        .arg(shownOrigin(url)));
            return;
        }
        askForCredentials(authenticator,
                          { shownOrigin(url),
                            installation ? LoginAsker::Installation : LoginAsker::Elsewhere,
                            url.scheme() == QLatin1String("http") });
    }

    void askForProxyLogin(const QUrl &, QAuthenticator *authenticator, const QString &proxyHost)
    {
        askForCredentials(authenticator, { shownHost(proxyHost), LoginAsker::Proxy, false });
    }

    bool isPageOrigin(const QUrl &url) const
    {
        const QUrl origin = originOf(url);
        return origin == originOf(m_mainFrameTarget) || origin == originOf(this->url());
    }

    // The engine asks again for the same place and realm only when the last answer was refused.
    void askForCredentials(QAuthenticator *authenticator, const LoginAsker &who)
    {
        const QString place = who.name + QLatin1Char('\n') + authenticator->realm();
        const bool rejectedBefore = place == m_lastLogin;
        m_lastLogin.clear();
        if (rejectedBefore)
            authenticator->setUser(m_lastUser);
        // The prompt names a page: that page is in view when it comes up.
        emit m_browser->dialogShowing();
        if (AuthDialog::ask(authenticator, who, rejectedBefore, m_browser->mainWindow())) {
            m_lastLogin = place;
            m_lastUser = authenticator->user();
        }
    }

    void rendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int)
    {
        m_browser->rendererTerminated(status != NormalTerminationStatus);
    }

    void loadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
            && isUnreachable(info.errorDomain()))
            m_browser->loadFailed(failureInWords(info));
    }

    WebBrowser *m_browser;
    // Where the main frame is going: certificate errors elsewhere belong to frames in the page.
    QUrl m_mainFrameTarget;
    // Where the last user name and password went, until the engine asks there again.
    QString m_lastLogin;
    QString m_lastUser;
};

WebBrowser::WebBrowser(QWidget *parent)
    : QWidget(parent), m_page(new BrowserPage(this, this)),
      m_certificateBar(new CertificateBar(this))
{
    auto *view = new QWebEngineView(m_page, this);
    m_userActivation = new UserActivation(view);
    connect(m_userActivation, &UserActivation::changed, this,
            guardedSlot(this, &WebBrowser::updateClipboardAccess));
    m_originBar = new QLabel(this);
    m_originBar->setTextFormat(Qt::PlainText);
    m_originBar->setContentsMargins(6, 2, 6, 2);
    m_originBar->setStyleSheet("background: #f5c542; color: #000;");
    m_originBar->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_originBar);
    layout->addWidget(m_certificateBar);
    m_dialogs = new PageDialogs(this, layout, layout->count());
    layout->addWidget(view, 1);
    connect(m_certificateBar, &CertificateBar::trustClicked, this,
            guardedSlot(this, &WebBrowser::trustOfferedCertificate));
    m_printer = new PagePrinter(view);
    connect(view, &QWebEngineView::printRequested, this,
            guardedSlot(this, &WebBrowser::printForPage));
    connect(m_dialogs, &PageDialogs::waiting, this, &WebBrowser::dialogWaiting);
    connect(m_page, &QWebEnginePage::loadStarted, m_dialogs, &PageDialogs::pageNavigated);
    connect(m_printer, &PagePrinter::finished, BrowserProfile::current(),
            &BrowserProfile::showStatus);
    setFocusProxy(view);
    m_retryTimer.setSingleShot(true);
    m_nextRetryMs = kFirstRetryMs;
    m_crashReloadTimer.setSingleShot(true);
    m_crashReloadTimer.setInterval(kCrashReloadDelayMs);
    m_closeAnswerTimer.setSingleShot(true);
    m_closeAnswerTimer.setInterval(kCloseAnswerMs);

    connect(m_page, &QWebEnginePage::loadProgress, this,
            guardedSlot(this, &WebBrowser::reportProgress));
    connect(m_page, &QWebEnginePage::loadFinished, this,
            guardedSlot(this, &WebBrowser::loadFinished));
    connect(m_page, &QWebEnginePage::urlChanged, this, guardedSlot(this, &WebBrowser::followUrl));
    connect(&m_retryTimer, &QTimer::timeout, this, guardedSlot(this, &WebBrowser::retry));
    connect(&m_crashReloadTimer, &QTimer::timeout, this, guardedSlot(this, &WebBrowser::retry));
    connect(&m_closeAnswerTimer, &QTimer::timeout, this,
            guardedSlot(this, &WebBrowser::closeUnanswered));
    connect(BrowserProfile::current(), &BrowserProfile::installationChanged, this,
            guardedSlot(this, &WebBrowser::updateOriginBar));
    connect(BrowserProfile::current(), &BrowserProfile::installationChanged, this,
            guardedSlot(this, &WebBrowser::updateClipboardAccess));
}

// The installation's pages copy as they need to; any other page only just after the staff
// clicked or typed in it, as in a browser, so that a page in a tab behind another or in a hidden
// window cannot replace what the staff copied.
void WebBrowser::updateClipboardAccess()
{
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                                     BrowserProfile::current()->isInstallation(m_page->url())
                                             || m_userActivation->isActive());
}

// Pages from anywhere but the installation say where they come from, so that a page from
// elsewhere cannot pass for one of the installation's own (a sign-in form, say).
void WebBrowser::updateOriginBar()
{
    const QUrl url = m_showsMessage ? m_address : m_page->url();
    const bool foreign = !url.isEmpty() && !BrowserProfile::current()->isInstallation(url);
    if (foreign) {
        const QString origin = url.host().isEmpty() ? url.scheme() + QLatin1Char(':')
                                                    : shownAuthority(originOf(url));
        m_originBar->setText(tr("Not your Quillory installation: %1").arg(origin));
    }
    m_originBar->setVisible(foreign);
}

WebBrowser::~WebBrowser()
{
    // Left to ~QWidget, the page would outlive this browser's members, still reporting to it.
    m_page->disconnect(this);
    delete findChild<QWebEngineView *>();
    delete m_page;
}

void WebBrowser::reportProgress(int progress)
{
    emit ProgressChange(progress, 100);
}

void WebBrowser::print()
{
    m_printer->print();
}

// The print dialog would come up over whatever the staff member is working in: a page behind
// another tab, or with the program in the notification area, does not get it; a page from
// elsewhere gets it only right after a click in it.
void WebBrowser::printForPage()
{
    const QString origin = shownOrigin(m_page->url());
    if (!isVisible()) {
        BrowserProfile::current()->showStatus(
                tr("A page out of view (%1) asked to print; it was not printed").arg(origin));
        return;
    }
    if (BrowserProfile::current()->isInstallation(m_page->url())) {
        print();
        return;
    }
    // Asked in a world of the program's own, where the page's script cannot answer for the
    // browser.
    QPointer<WebBrowser> self(this);
    m_page->runJavaScript("navigator.userActivation.isActive", QWebEngineScript::ApplicationWorld,
                          [self, origin](const QVariant &clicked) {
                              guarded([&] {
                                  if (!self)
                                      return;
                                  if (clicked.toBool())
                                      self->print();
                                  else
                                      BrowserProfile::current()->showStatus(
                                              tr("A page from %1 asked to print without a click; "
                                                 "it was not printed")
                                                      .arg(origin));
                              });
                          });
}

WebBrowser *WebBrowser::showing(const QWebEnginePage *page)
{
    return page ? qobject_cast<WebBrowser *>(page->parent()) : nullptr;
}

// A dialog for files would come up over whatever the staff member is working in, and a page from
// elsewhere could use it to have a file saved that nobody asked for.
bool WebBrowser::mayAskForFiles(FileDialog dialog) const
{
    const bool download = dialog == FileDialog::SaveDownload;
    const QString origin = shownOrigin(m_page->url());
    if (!isVisible()) {
        BrowserProfile::current()->showStatus(
                (download ? tr("A page out of view (%1) started a download; it was cancelled")
                          : tr("A page out of view (%1) asked to choose files; none were given"))
                        .arg(origin));
        return false;
    }
    // The engine itself opens the file chooser only right after a click or key press in the page.
    if (!download || BrowserProfile::current()->isInstallation(m_page->url())
        || m_userActivation->isActive() || !m_openedOnClick.hasExpired())
        return true;
    BrowserProfile::current()->showStatus(
            tr("A page from %1 started a download without a click; it was cancelled").arg(origin));
    return false;
}

void WebBrowser::loadFinished(bool ok)
{
    // A reload that stayed where it was never changes the address; it ends here. The end of a
    // load the program replaced does not end the new one.
    if (m_page->url().adjusted(QUrl::RemoveFragment) == m_programLoadTarget)
        m_programLoad = false;
    // A finished load leaves the bar empty, as before the load.
    emit ProgressChange(0, 100);
    if (ok && !m_showsMessage)
        m_nextRetryMs = kFirstRetryMs;
}

void WebBrowser::followUrl(const QUrl &url)
{
    // The program's messages are data: pages, which no page may open in a main frame.
    if (url.scheme() != QLatin1String("data"))
        leaveMessage();
    if (!m_showsMessage)
        m_address = url;
    // The load has arrived where the server sent it; what the page does from here on is its own.
    if (std::exchange(m_programLoad, false)
        && url.adjusted(QUrl::RemoveFragment) == m_programLoadTarget)
        emit programLoadArrived(url);
    updateOriginBar();
    // A click on one site lends nothing to the next.
    if (originOf(url) != m_activatedOrigin) {
        m_activatedOrigin = originOf(url);
        m_userActivation->reset();
    }
    updateClipboardAccess();
}

// The program's own loads, and the server's redirects of them, carry the load on; a page's or
// its user's navigation ends it.
void WebBrowser::followNavigation(const QUrl &url, bool byProgramOrServer)
{
    if (!byProgramOrServer)
        m_programLoad = false;
    else if (m_programLoad)
        m_programLoadTarget = url.adjusted(QUrl::RemoveFragment);
}

// A reload or retry of a page that is not the installation's is not the program's to vouch for.
void WebBrowser::startProgramLoad(bool fromInstallation)
{
    m_programLoad = fromInstallation;
    m_programLoadTarget.clear();
}

// A page navigated on its own: the message the browser showed is gone, and with it the offer to
// trust a certificate and the retry it announced.
void WebBrowser::leaveMessage()
{
    withdrawTrustOffer();
    if (std::exchange(m_showsMessage, false))
        stopPendingLoads();
}

QWidget *WebBrowser::mainWindow() const
{
    QWidget *top = window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

WebBrowser *WebBrowser::createFilling(QWidget *parent)
{
    auto *browser = new WebBrowser(parent);
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    return browser;
}

void WebBrowser::Navigate(const QString &address)
{
    const QUrl url = addressToOpen(address);
    stopPendingLoads();
    withdrawTrustOffer();
    m_showsMessage = false;
    m_address = url;
    startProgramLoad(true);
    m_page->load(url);
}

void WebBrowser::reload()
{
    if (m_showsMessage) {
        retry();
        return;
    }
    startProgramLoad(BrowserProfile::current()->isInstallation(m_page->url()));
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebBrowser::zoomBy(int steps)
{
    m_page->setZoomFactor(qBound(0.25, m_page->zoomFactor() + steps * kZoomStep, 5.0));
}

void WebBrowser::resetZoom()
{
    m_page->setZoomFactor(1.0);
}

void WebBrowser::find(const QString &text, bool backward)
{
    m_page->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

// Pages of the installation may open windows by themselves (the staff page opens chats), a few
// a minute; any other page only on a click. Which frame of a page asks is not told, so the limit
// also holds frames from elsewhere inside the staff page in check.
void WebBrowser::newWindowRequested(QWebEngineNewWindowRequest &request)
{
    BrowserProfile *profile = BrowserProfile::current();
    const bool onClick = request.isUserInitiated();
    if (!onClick && !profile->isInstallation(m_page->url())) {
        profile->showStatus(
                tr("A page from %1 asked for a new window without a click; it was not opened")
                        .arg(shownAuthority(originOf(m_page->url()))));
        return;
    }
    if (!onClick && !mayOpenWindowWithoutClick()) {
        profile->showStatus(tr("A page from %1 asked for more than %2 new windows within a minute "
                               "without a click; this one was not opened")
                                    .arg(shownAuthority(originOf(m_page->url())))
                                    .arg(profile->mostWindowsWithoutClick()));
        return;
    }
    m_windowRequestedOnClick = onClick;
    WebBrowser *target = browserForNewWindow();
    if (!target)
        return;
    if (onClick)
        target->m_openedOnClick.setRemainingTime(UserActivation::kActivationMs);
    request.openIn(target->m_page);
}

bool WebBrowser::mayOpenWindowWithoutClick()
{
    m_windowsWithoutClick.removeIf(
            [](const QDeadlineTimer &counts) { return counts.hasExpired(); });
    if (m_windowsWithoutClick.size() >= BrowserProfile::current()->mostWindowsWithoutClick())
        return false;
    m_windowsWithoutClick << QDeadlineTimer(kWindowsWithoutClickPeriodMs);
    return true;
}

WebBrowser *WebBrowser::browserForNewWindow()
{
    WebBrowser *target = nullptr;
    bool cancel = false;
    emit NewWindow2(target, cancel);
    if (cancel)
        return nullptr;
    return target ? target : openSeparateWindow();
}

namespace {
// Closing a separate window asks its page first; the page may also close the window itself.
class PageDecidesClose : public QObject
{
public:
    PageDecidesClose(QWidget *window, WebBrowser *browser)
        : QObject(window), m_window(window), m_browser(browser)
    {
        window->installEventFilter(this);
        const auto closeWindow = guardedSlot([this] {
            m_pageAgreed = true;
            m_window->close();
        });
        connect(browser, &WebBrowser::closeAgreed, this, closeWindow);
        connect(browser, &WebBrowser::closeRequestedByPage, this, closeWindow);
        connect(browser, &WebBrowser::dialogShowing, this, guardedSlot([this] {
                    m_window->raise();
                    m_window->activateWindow();
                }));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Close || m_pageAgreed)
            return false;
        event->ignore();
        guarded([this] { m_browser->requestClose(); });
        return true;
    }

private:
    QWidget *m_window;
    WebBrowser *m_browser;
    bool m_pageAgreed = false;
};
} // namespace

static QList<QWidget *> separateWindowsOf(QWidget *mainWindow)
{
    QList<QWidget *> windows;
    for (QWidget *child : mainWindow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()
            && child->findChild<WebBrowser *>(QString(), Qt::FindDirectChildrenOnly))
            windows << child;
    }
    return windows;
}

// The size a page asked for, within what the screen can show.
static QSize separateWindowSize(QSize requested, const QWidget *window)
{
    return requested.expandedTo(kSmallestSeparateWindow)
            .boundedTo(window->screen()->availableGeometry().size());
}

// A new window that no handler takes opens as a plain window of its own, as in a browser,
// over the main window. It belongs to the main window, so it outlives the page that opened it
// but never the profile.
WebBrowser *WebBrowser::openSeparateWindow()
{
    QWidget *owner = mainWindowOf(this);
    const int open = separateWindowsOf(owner).size();
    if (open >= kMostSeparateWindows) {
        BrowserProfile::current()->showStatus(
                tr("A page asked for another window; %1 are open, no more can be").arg(open));
        return nullptr;
    }
    auto *window = new QWidget(owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(owner->windowIcon());
    window->resize(separateWindowSize(kSeparateWindowSize, owner));
    const int step = kCascadeStep * (1 + open % kCascadeSteps);
    window->move(owner->geometry().topLeft() + QPoint(step, step));
    WebBrowser *browser = createFilling(window);
    QWebEnginePage *page = browser->m_page;
    connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
    new PageDecidesClose(window, browser);
    connect(new QShortcut(QKeySequence::Print, window), &QShortcut::activated, browser,
            guardedSlot(browser, &WebBrowser::print));
    connect(page, &QWebEnginePage::geometryChangeRequested, window,
            [window](const QRect &geometry) {
                guarded([&] { window->resize(separateWindowSize(geometry.size(), window)); });
            });
    window->show();
    return browser;
}

// Another program is started for a link only when the user says so, in a question that shows
// the whole link. Cancel is the default.
void WebBrowser::askToLaunch(const QUrl &url)
{
    auto *box = new QMessageBox(QMessageBox::Question, kApplicationTitle,
                                tr("Open this link with another program?\n\n%1\n\nThis window "
                                   "cannot show \"%2:\" links; the program your system has for "
                                   "them would be started.")
                                        .arg(url.toString(QUrl::EncodeUnicode), url.scheme()),
                                QMessageBox::Open | QMessageBox::Cancel, mainWindowOf(this));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, box, [box, url] {
        guarded([&] {
            if (box->clickedButton() == box->button(QMessageBox::Open))
                QDesktopServices::openUrl(url);
        });
    });
    box->open();
}

void WebBrowser::loadFailed(const QString &failure)
{
    if (!m_keepTrying || m_showsMessage || m_address.isEmpty())
        return;
    const int delay = m_nextRetryMs;
    showMessage(tr("Cannot reach the server"),
                tr("%1 cannot be reached: %2.").arg(shownHost(m_address), failure), delay / 1000);
    m_retryTimer.start(delay);
    m_nextRetryMs = qMin(delay * 2, kLongestRetryMs);
}

void WebBrowser::rendererTerminated(bool crashed)
{
    const bool reloading = m_keepTrying
            && (!m_sinceCrashReload.isValid() || m_sinceCrashReload.hasExpired(kCrashLoopWindowMs));
    const QString page = shownUrl(m_address);
    showMessage(
            tr("This page stopped working"),
            (crashed ? tr("The page %1 crashed.") : tr("The page %1 was ended.")).arg(page)
                    + QLatin1Char(' ')
                    + (reloading ? tr("It is loaded again.") : tr("Press F5 to load it again.")));
    if (reloading) {
        m_sinceCrashReload.start();
        m_crashReloadTimer.start();
    }
}

// A certificate the user trusted for this host and port loads without a question; any other is
// refused, with the trust offered where the engine allows it.
void WebBrowser::answerCertificateError(QWebEngineCertificateError &error)
{
    const QUrl url = error.url();
    const QString fingerprint = CertificateTrust::fingerprint(error.certificateChain().value(0));
    const QString trusted = BrowserProfile::current()->trustedCertificates().trustedFingerprint(
            url.host(), url.port(443));
    if (error.isOverridable() && !fingerprint.isEmpty() && fingerprint == trusted) {
        error.acceptCertificate();
        return;
    }
    error.rejectCertificate();
    refuseCertificate(error, fingerprint, trusted);
}

static QString certificateTime(const QDateTime &time)
{
    return time.toUTC().toString("yyyy-MM-dd HH:mm 'UTC'");
}

void WebBrowser::refuseCertificate(const QWebEngineCertificateError &error,
                                   const QString &fingerprint, const QString &trustedBefore)
{
    const QString host = shownHost(error.url());
    const QSslCertificate leaf = error.certificateChain().value(0);
    const auto row = [](const QString &id, const QString &name, const QString &value) {
        return QString("<tr><th style='text-align:left;padding-right:1em'>%1</th>"
                       "<td id=%2>%3</td></tr>")
                .arg(name, id, value.toHtmlEscaped());
    };
    QString body = QString("<p id=message>%1</p>")
                           .arg(tr("The certificate of %1 was refused: %2 The page was not "
                                   "opened.")
                                        .arg(host, error.description())
                                        .toHtmlEscaped());
    if (!trustedBefore.isEmpty())
        body += "<p id=changed style='color:#b00020'>"
                + tr("<b>Warning: the certificate of %1 has changed since it was trusted.</b> "
                     "Somebody may be pretending to be this server; ask your administrator "
                     "before you trust the new one.<br>Trusted: <code>%2</code><br>Now: "
                     "<code>%3</code>")
                          .arg(host.toHtmlEscaped(), trustedBefore.toHtmlEscaped(),
                               fingerprint.toHtmlEscaped())
                + "</p>";
    body += "<table>"
            + row("host", tr("Server"), QString("%1:%2").arg(host).arg(error.url().port(443)))
            + row("subject", tr("Issued to"), leaf.subjectDisplayName())
            + row("issuer", tr("Issued by"), leaf.issuerDisplayName())
            + row("validity", tr("Valid"),
                  tr("%1 to %2")
                          .arg(certificateTime(leaf.effectiveDate()),
                               certificateTime(leaf.expiryDate())))
            + row("fingerprint", tr("SHA-256 fingerprint"), fingerprint) + "</table>";
    body += error.isOverridable() && !fingerprint.isEmpty()
            ? "<p>"
                    + tr("Compare the fingerprint with the one your administrator published. "
                         "Only if they match, press \"Trust this certificate\" above.")
                              .toHtmlEscaped()
                    + "</p>"
            : "<p>" + tr("This problem cannot be overridden.").toHtmlEscaped() + "</p>";
    showMessageHtml(tr("Certificate refused"), body);
    m_address = error.url();
    if (error.isOverridable() && !fingerprint.isEmpty()) {
        m_trustOffer = TrustOffer { error.url(), fingerprint };
        m_certificateBar->offer(QString("%1:%2")
                                        .arg(error.url().host(QUrl::EncodeUnicode))
                                        .arg(error.url().port(443)),
                                fingerprint, trustedBefore);
    }
}

void WebBrowser::trustOfferedCertificate()
{
    if (!m_trustOffer)
        return;
    const TrustOffer offer = *m_trustOffer;
    BrowserProfile::current()->trustedCertificates().trust(offer.url.host(), offer.url.port(443),
                                                           offer.fingerprint);
    m_address = offer.url;
    retry();
}

void WebBrowser::withdrawTrustOffer()
{
    m_trustOffer.reset();
    m_certificateBar->withdraw();
}

// The seconds left are counted down by the page itself, in step with the retry timer.
static QString countdown(int seconds)
{
    // The page's own script needs the words for every count; they are handed over as JSON strings.
    const auto words = [](const QString &text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
                .mid(1)
                .chopped(1);
    };
    return QLatin1Char(' ')
            + WebBrowser::tr("Trying again in %1.")
                      .toHtmlEscaped()
                      .arg("<span id=countdown>"
                           + WebBrowser::tr("%1 seconds").arg(seconds).toHtmlEscaped() + "</span>")
            + QString("<script>"
                      "let left = %1;"
                      "const shown = document.getElementById('countdown');"
                      "const ticking = setInterval(function () {"
                      "  --left;"
                      "  shown.textContent = left > 1 ? %2.replace('%3', left) : left == 1 ? %4 : "
                      "%5;"
                      "  if (left <= 0) clearInterval(ticking);"
                      "}, 1000);"
                      "</script>")
                      .arg(seconds)
                      .arg(words(WebBrowser::tr("%1 seconds")), "%1",
                           words(WebBrowser::tr("1 second")), words(WebBrowser::tr("a moment")));
}

void WebBrowser::showMessage(const QString &title, const QString &text, int retryInSeconds)
{
    showMessageHtml(title,
                    QString("<p id=message>%1%2</p>")
                            .arg(text.toHtmlEscaped(),
                                 retryInSeconds > 0 ? countdown(retryInSeconds) : QString()));
}

void WebBrowser::showMessageHtml(const QString &title, const QString &bodyHtml)
{
    withdrawTrustOffer();
    m_showsMessage = true;
    m_page->setHtml(QString("<!doctype html><title>%1</title>"
                            "<body style='font-family:sans-serif;margin:2em;color:#333;"
                            "overflow-wrap:anywhere'>"
                            "<h2>%1</h2>%2</body>")
                            .arg(title.toHtmlEscaped(), bodyHtml));
}

void WebBrowser::stopPendingLoads()
{
    m_retryTimer.stop();
    m_crashReloadTimer.stop();
}

void WebBrowser::requestClose()
{
    m_dialogs->answerAllForClosing();
    m_closeRequested = true;
    m_closeAnswerTimer.start();
    m_page->triggerAction(QWebEnginePage::RequestClose);
}

void WebBrowser::windowCloseRequested()
{
    if (waitForDialogToReturn(&WebBrowser::windowCloseRequested))
        return;
    m_closeAnswerTimer.stop();
    if (std::exchange(m_closeRequested, false))
        emit closeAgreed();
    else
        emit closeRequestedByPage();
}

void WebBrowser::closeUnanswered()
{
    if (waitForDialogToReturn(&WebBrowser::closeUnanswered))
        return;
    if (std::exchange(m_closeRequested, false))
        emit closeAgreed();
}

// A dialog of the page still runs its event loop further up the stack (under another page's
// dialog, say): the browser must not go before it has returned.
bool WebBrowser::waitForDialogToReturn(void (WebBrowser::*then)())
{
    if (!m_dialogs->isRunning())
        return false;
    QTimer::singleShot(kDialogUnwindMs, this, guardedSlot(this, then));
    return true;
}

void WebBrowser::retry()
{
    stopPendingLoads();
    if (m_address.isEmpty())
        return;
    withdrawTrustOffer();
    m_showsMessage = false;
    startProgramLoad(BrowserProfile::current()->isInstallation(m_address));
    m_page->load(m_address);
}
