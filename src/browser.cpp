#include "browser.h"

#include "errors.h"

#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

static BrowserProfile *g_current = nullptr;

// Pauses between attempts to reach a server that does not answer.
static const int kFirstRetryMs = 2000;
static const int kLongestRetryMs = 60000;
static const qreal kZoomStep = 0.1;
// Long enough to read that the page crashed before it comes back.
static const int kCrashReloadDelayMs = 3000;
// A page that crashes again this soon after being reloaded for a crash is not reloaded again.
static const int kCrashLoopWindowMs = 60000;

BrowserProfile::BrowserProfile() : m_engine(new QWebEngineProfile("QuilloryDesktop"))
{
    Q_ASSERT(!g_current);
    g_current = this;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Newer engines remember permissions on disk; every request must meet the current base URL.
    m_engine->setPersistentPermissionsPolicy(
            QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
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

void BrowserProfile::setInstallation(const QUrl &url)
{
    m_installation = originOf(url);
}

bool BrowserProfile::isInstallation(const QUrl &url) const
{
    return !m_installation.isEmpty() && originOf(url) == m_installation;
}

// The server could not be reached, as opposed to answering with an error or a bad certificate.
static bool isUnreachable(QWebEngineLoadingInfo::ErrorDomain domain)
{
    return domain == QWebEngineLoadingInfo::ConnectionErrorDomain
            || domain == QWebEngineLoadingInfo::DnsErrorDomain
            || domain == QWebEngineLoadingInfo::HttpErrorDomain;
}

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(WebBrowser *browser, QObject *parent)
        : QWebEnginePage(BrowserProfile::current()->engine(), parent), m_browser(browser)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                guardedSlot(this, &BrowserPage::answerPermission));
        connect(this, &QWebEnginePage::certificateError, this,
                guardedSlot(this, &BrowserPage::refuseCertificate));
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                guardedSlot(this, &BrowserPage::rendererTerminated));
        connect(this, &QWebEnginePage::loadingChanged, this,
                guardedSlot(this, &BrowserPage::loadingChanged));
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        WebBrowser *target = m_browser->browserForNewWindow();
        return target ? target->m_page : nullptr;
    }

private:
    void answerPermission(const QUrl &origin, QWebEnginePage::Feature feature)
    {
        const bool allowed = feature == Notifications
                && BrowserProfile::current()->allowsNotifications(origin);
        setFeaturePermission(origin, feature,
                             allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
    }

    void refuseCertificate(QWebEngineCertificateError error)
    {
        error.rejectCertificate();
        m_browser->refusedCertificate(error.url(), error.description());
    }

    void rendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int)
    {
        m_browser->rendererTerminated(status != NormalTerminationStatus);
    }

    void loadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
            && isUnreachable(info.errorDomain()))
            m_browser->loadFailed(info.errorString());
    }

    WebBrowser *m_browser;
};

WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent), m_page(new BrowserPage(this, this))
{
    auto *view = new QWebEngineView(m_page, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setFocusProxy(view);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kFirstRetryMs);

    connect(m_page, &QWebEnginePage::loadProgress, this,
            guardedSlot(this, &WebBrowser::reportProgress));
    connect(m_page, &QWebEnginePage::loadFinished, this,
            guardedSlot(this, &WebBrowser::loadFinished));
    connect(m_page, &QWebEnginePage::urlChanged, this, guardedSlot(this, &WebBrowser::followUrl));
    connect(&m_retryTimer, &QTimer::timeout, this, guardedSlot(this, &WebBrowser::retry));
}

void WebBrowser::reportProgress(int progress)
{
    emit ProgressChange(progress, 100);
}

void WebBrowser::loadFinished(bool ok)
{
    // A finished load leaves the bar empty, as before the load.
    emit ProgressChange(0, 100);
    if (ok && !m_showsMessage)
        m_retryTimer.setInterval(kFirstRetryMs);
}

void WebBrowser::followUrl(const QUrl &url)
{
    if (!m_showsMessage)
        m_address = url;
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
    const QUrl url = QUrl::fromUserInput(address);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw Exception(QString("Cannot open \"%1\": only http and https addresses are supported")
                                .arg(address));
    m_retryTimer.stop();
    m_showsMessage = false;
    m_address = url;
    m_page->load(url);
}

void WebBrowser::reload()
{
    if (m_showsMessage)
        retry();
    else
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

WebBrowser *WebBrowser::browserForNewWindow()
{
    WebBrowser *target = nullptr;
    bool cancel = false;
    emit NewWindow2(target, cancel);
    if (cancel)
        return nullptr;
    return target ? target : openSeparateWindow();
}

// A new window that no handler takes opens as a plain window of its own, as in a browser. It
// belongs to this browser's window, so it never outlives the profile.
WebBrowser *WebBrowser::openSeparateWindow()
{
    auto *window = new QWidget(this->window(), Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(this->window()->windowIcon());
    window->resize(800, 600);
    WebBrowser *browser = createFilling(window);
    QWebEnginePage *page = browser->m_page;
    connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    connect(page, &QWebEnginePage::geometryChangeRequested, window,
            [window](const QRect &geometry) { guarded([&] { window->resize(geometry.size()); }); });
    window->show();
    return browser;
}

void WebBrowser::loadFailed(const QString &error)
{
    if (!m_keepTrying || m_showsMessage || m_address.isEmpty())
        return;
    const int delay = m_retryTimer.interval();
    showMessage("Cannot reach the server",
                QString("%1 cannot be reached (%2). Trying again in %3 seconds.")
                        .arg(m_address.host(), error)
                        .arg(delay / 1000));
    m_retryTimer.start();
    m_retryTimer.setInterval(qMin(delay * 2, kLongestRetryMs));
}

void WebBrowser::rendererTerminated(bool crashed)
{
    const bool reloading = m_keepTrying
            && (!m_sinceCrashReload.isValid() || m_sinceCrashReload.hasExpired(kCrashLoopWindowMs));
    showMessage("This page stopped working",
                QString("The page %1 %2. %3")
                        .arg(m_address.toDisplayString(), crashed ? "crashed" : "was ended",
                             reloading ? "It is loaded again." : "Press F5 to load it again."));
    if (reloading) {
        m_sinceCrashReload.start();
        QTimer::singleShot(kCrashReloadDelayMs, this, guardedSlot(this, &WebBrowser::retry));
    }
}

void WebBrowser::refusedCertificate(const QUrl &url, const QString &problem)
{
    showMessage("Certificate refused",
                QString("The certificate of %1 was refused: %2 The page was not opened.")
                        .arg(url.host(), problem));
}

void WebBrowser::showMessage(const QString &title, const QString &text)
{
    m_showsMessage = true;
    m_page->setHtml(QString("<!doctype html><title>%1</title>"
                            "<body style='font-family:sans-serif;margin:2em;color:#333'>"
                            "<h2>%1</h2><p id=message>%2</p></body>")
                            .arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
}

void WebBrowser::retry()
{
    if (m_address.isEmpty())
        return;
    m_showsMessage = false;
    m_page->load(m_address);
}
