#include "separatewindow.h"

#include "browser.h"
#include "errors.h"
#include "statusmessages.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QWebEnginePage>

// Windows that pages may have open at once.
static const int kMostSeparateWindows = 20;
static const QSize kSeparateWindowSize(800, 600);
static const QSize kSmallestSeparateWindow(200, 150);
// Each new separate window opens this much further right and down over the main window.
static const int kCascadeStep = 32;
static const int kCascadeSteps = 8;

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
WebBrowser *openSeparateWindow(QWidget *owner)
{
    const int open = separateWindowsOf(owner).size();
    if (open >= kMostSeparateWindows) {
        StatusMessages::current()->show(
                WebBrowser::tr("A page asked for another window; %1 are open, no more can be")
                        .arg(open));
        return nullptr;
    }
    auto *window = new QWidget(owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(owner->windowIcon());
    window->resize(separateWindowSize(kSeparateWindowSize, owner));
    const int step = kCascadeStep * (1 + open % kCascadeSteps);
    window->move(owner->geometry().topLeft() + QPoint(step, step));
    WebBrowser *browser = WebBrowser::createFilling(window);
    browser->setNewWindowFactory(separateWindowFactory(owner));
    QWebEnginePage *page = browser->page();
    QObject::connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
    new PageDecidesClose(window, browser);
    QObject::connect(new QShortcut(QKeySequence::Print, window), &QShortcut::activated, browser,
                     guardedSlot(browser, &WebBrowser::print));
    QObject::connect(
            page, &QWebEnginePage::geometryChangeRequested, window,
            [window](const QRect &geometry) {
                guarded([&] { window->resize(separateWindowSize(geometry.size(), window)); });
            });
    window->show();
    return browser;
}

WebBrowser::NewWindowFactory separateWindowFactory(QWidget *owner)
{
    return [owner](bool) { return openSeparateWindow(owner); };
}
