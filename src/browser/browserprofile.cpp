#include "browserprofile.h"

#include "address.h"
#include "datafolder.h"
#include "installationhosts.h"
#include "spelling.h"

#include <QDir>
#include <QLocale>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

static BrowserProfile *g_current = nullptr;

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

void BrowserProfile::setInstallation(const QUrl &baseUrl)
{
    const QUrl origin = isWebScheme(baseUrl.scheme()) ? originOf(baseUrl) : QUrl();
    if (origin == m_baseOrigin && m_servedOrigin.isEmpty())
        return;
    m_baseOrigin = origin;
    // The load that follows finds out again where the installation is served now.
    m_servedOrigin.clear();
    emit installationChanged();
}

static bool isStaffPage(const QUrl &url)
{
    return isWebScheme(url.scheme()) && url.path().endsWith(QLatin1String("staff.php"));
}

void BrowserProfile::programLoadEnded(const QUrl &url)
{
    if (!isStaffPage(url) || m_baseOrigin.isEmpty())
        return;
    const QUrl origin = originOf(url);
    if (origin == m_servedOrigin || origin == m_baseOrigin)
        return;
    m_servedOrigin = origin;
    emit installationChanged();
}

// The engine's list for integrated login knows hosts, not origins.
void BrowserProfile::programLoadSucceeded(const QUrl &url)
{
    if (isStaffPage(url) && !m_servedOrigin.isEmpty() && originOf(url) == m_servedOrigin)
        InstallationHosts::rememberServedHost(m_baseOrigin.host(), m_servedOrigin.host());
}

bool BrowserProfile::isInstallation(const QUrl &url) const
{
    if (!isWebScheme(url.scheme()))
        return false;
    const QUrl origin = originOf(url);
    return (!m_baseOrigin.isEmpty() && origin == m_baseOrigin)
            || (!m_servedOrigin.isEmpty() && origin == m_servedOrigin);
}
