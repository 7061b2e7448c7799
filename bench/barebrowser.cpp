// The least a Qt WebEngine window can do for the staff page: one named disk profile, the page
// loaded at once, and every new window the page opens as a new tab. The benchmark runs it beside
// the program as the floor for our engine.
//
//   quillory-bare-browser URL
#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>
#include <QTextStream>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

class BareBrowser : public QTabWidget
{
public:
    explicit BareBrowser(QWebEngineProfile *profile) : m_profile(profile)
    {
        setWindowTitle("Bare browser");
        setDocumentMode(true);
        // The same size as the program's main window, so both draw the same area.
        resize(729, 556);
        auto *closeTab = new QShortcut(QKeySequence::Close, this);
        connect(closeTab, &QShortcut::activated, this, [this] {
            if (currentIndex() > 0)
                closePage(qobject_cast<QWebEngineView *>(currentWidget())->page());
        });
    }

    QWebEngineView *addView(const QString &title)
    {
        auto *view = new QWebEngineView;
        auto *page = new Page(this, m_profile, view);
        view->setPage(page);
        connect(page, &QWebEnginePage::windowCloseRequested, this,
                [this, page] { closePage(page); });
        setCurrentIndex(addTab(view, title));
        return view;
    }

private:
    class Page : public QWebEnginePage
    {
    public:
        Page(BareBrowser *browser, QWebEngineProfile *profile, QObject *parent)
            : QWebEnginePage(profile, parent), m_browser(browser)
        { }

    protected:
        QWebEnginePage *createWindow(WebWindowType) override
        {
            return m_browser->addView("Client")->page();
        }

    private:
        BareBrowser *m_browser;
    };

    void closePage(QWebEnginePage *page)
    {
        auto *view = QWebEngineView::forPage(page);
        const int index = indexOf(view);
        if (index <= 0)
            return;
        removeTab(index);
        // Not at once: the page may be the one whose signal is being delivered.
        view->deleteLater();
    }

    QWebEngineProfile *m_profile;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: quillory-bare-browser URL\n";
        return 2;
    }
    const auto profile = std::make_unique<QWebEngineProfile>("BareBrowser");
    {
        BareBrowser browser(profile.get());
        browser.addView("Admin Area")->load(QUrl(arguments.at(1)));
        browser.show();
        app.exec();
    }
    return 0;
}
