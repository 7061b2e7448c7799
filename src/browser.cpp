#include "browser.h"

#include "errors.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

static QWebEngineProfile *g_profile = nullptr;

BrowserProfile::BrowserProfile() : m_profile(new QWebEngineProfile("QuilloryDesktop"))
{
    Q_ASSERT(!g_profile);
    g_profile = m_profile;
}

BrowserProfile::~BrowserProfile()
{
    g_profile = nullptr;
    delete m_profile;
}

QWebEngineProfile *BrowserProfile::current()
{
    Q_ASSERT_X(g_profile, "BrowserProfile", "create the profile before the first browser");
    return g_profile;
}

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(WebBrowser *browser, QObject *parent)
        : QWebEnginePage(BrowserProfile::current(), parent), m_browser(browser)
    { }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        WebBrowser *target = m_browser->browserForNewWindow();
        return target ? target->m_view->page() : nullptr;
    }

private:
    WebBrowser *m_browser;
};

WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent), m_view(new QWebEngineView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPage(new BrowserPage(this, m_view));

    connect(m_view, &QWebEngineView::loadProgress, this,
            [this](int progress) { emit ProgressChange(progress, 100); });
    // A finished load leaves the bar empty, as before the load.
    connect(m_view, &QWebEngineView::loadFinished, this, [this] { emit ProgressChange(0, 100); });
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
    m_view->load(url);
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
    QWebEnginePage *page = browser->m_view->page();
    connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    connect(page, &QWebEnginePage::geometryChangeRequested, window,
            [window](const QRect &geometry) { window->resize(geometry.size()); });
    window->show();
    return browser;
}
