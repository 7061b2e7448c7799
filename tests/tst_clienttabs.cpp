/*
 * Drives the main form through a real web engine against a local sample server and checks what
 * becomes of the windows its pages open. Windows asked for by the staff page, tab 0, become
 * "Client" tabs after it, while those asked for by a client tab's page become top-level windows.
 * Tests usually show the staff page first, then run script in a page and wait with a timeout,
 * because loading, titles and window creation all finish asynchronously. Helpers at the top open
 * and list client tabs, and those at the end find separate windows.
 */
#include "formtesting.h"

#include <QContextMenuEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTextDocumentFragment>

static QString openWindow(const QString &address)
{
    return QString("window.open('%1')").arg(address);
}

// New windows of the staff page as "Client" tabs, and closing them.
class TestClientTabs : public FormTest
{
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, which is the time for
    // settings that must be in place by then.
    static void initMain() { initTestEnvironment(); }

private:
    // Opens client pages from the staff page and waits until each is in its tab.
    bool openClients(const QList<int> &ids)
    {
        // Counting before opening lets the helper work with tabs already there: new ones are
        // expected at first, first + 1 and so on, in the order of ids. An empty list succeeds at
        // once.
        const int first = tabs()->count();
        for (int id : ids)
            adminPage()->runJavaScript(openWindow(QString("client.php?id=%1").arg(id)));
        if (!QTest::qWaitFor([&] { return tabs()->count() == first + ids.size(); }, kLoadTimeout))
            return false;
        for (int i = 0; i < ids.size(); ++i) {
            const QUrl expected = m_server.url(QString("/quillory/client.php?id=%1").arg(ids[i]));
            QWebEnginePage *page = pageOf(tabs()->widget(first + i));
            // Both conditions are needed, because a page can have its new address before its title
            // has arrived.
            const auto loaded = [&] {
                return page->url() == expected
                        && page->title() == chatTitle(QString::number(ids[i]));
            };
            if (!QTest::qWaitFor(loaded, kLoadTimeout))
                return false;
        }
        return true;
    }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        return texts;
    }

    // Starts at 1 because tab 0 holds the staff page. A tab at client.php?id=2 gives "2", and one
    // whose address has no id gives an empty string.
    QStringList clientIds() const
    {
        QStringList ids;
        for (int i = 1; i < tabs()->count(); ++i)
            ids << QUrlQuery(pageOf(tabs()->widget(i))->url()).queryItemValue("id");
        return ids;
    }

private slots:

    void threeRequestsGiveThreeClientTabsInOrder()
    {
        QVERIFY(showStaffPage());
        QVERIFY(openClients({ 1, 2, 3 }));
        QCOMPARE(tabTexts(), QStringList({ "Admin Area", "Client", "Client", "Client" }));
        QCOMPARE(clientIds(), QStringList({ "1", "2", "3" }));
        // The staff page's own chats come forward as it opens them, the last one in front.
        QCOMPARE(tabs()->currentIndex(), 3);
        for (int i = 1; i < 4; ++i)
            QVERIFY(!tabs()->isPinned(i));
        // The page was adopted, not loaded anew: it knows who opened it.
        QCOMPARE(evaluate(pageOf(tabs()->widget(3)), "window.opener !== null"), QVariant(true));
    }

    // The staff page's response sets a cookie, and the client tab's request must carry it, which
    // needs both pages to share one cookie store. The cookie is HttpOnly, hidden from page script,
    // so the check reads the request at the server.
    void clientTabsShareTheLogin()
    {
        m_server.setResponse("/login/staff.php", "<!doctype html><title>Staff</title>",
                             { { "Content-Type", "text/html" },
                               { "Set-Cookie", "session=s3cret; Path=/; HttpOnly" } });
        storeBaseUrl(m_server.url("/login/").toString());
        // The spy must exist before the form is shown, or a quick load could finish unnoticed and
        // the wait would time out.
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        m_form->show();
        QVERIFY(loaded.wait(kLoadTimeout));

        adminPage()->runJavaScript(openWindow("client.php?id=5"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/login/client.php"), 1, kLoadTimeout);
        QCOMPARE(m_server.requests().last().cookie, QByteArray("session=s3cret"));
    }

    // A client page in a background tab is out of sight, to the engine and to its site, so it
    // neither draws nor believes a staff member is looking at it.
    void backgroundTabsAreHiddenToTheirSites()
    {
        QVERIFY(showStaffPage());
        QVERIFY(openClients({ 1, 2 }));
        QCOMPARE(tabs()->currentIndex(), 2);
        const auto visibility = [this](int index) {
            return evaluate(pageOf(tabs()->widget(index)), "document.visibilityState").toString();
        };
        // Polled, since a change of tab reaches the page's own process with a delay.
        QTRY_COMPARE(visibility(0), QString("hidden"));
        QTRY_COMPARE(visibility(1), QString("hidden"));
        QTRY_COMPARE(visibility(2), QString("visible"));

        tabs()->setCurrentIndex(1);
        QTRY_COMPARE(visibility(1), QString("visible"));
        QTRY_COMPARE(visibility(2), QString("hidden"));
    }

    // Each row gives the number of clients opened, the tab index made active, and the ids left
    // after closing. With three open and tab 3 active, id 3 goes and 1 and 2 stay; with tab 0
    // active nothing goes.
    void closeActsOnTheActiveClientOnly_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("only Admin Area") << 0 << 0 << QStringList();
        QTest::newRow("Admin Area active") << 2 << 0 << QStringList({ "1", "2" });
        QTest::newRow("first of two active") << 2 << 1 << QStringList({ "2" });
        QTest::newRow("last of three active") << 3 << 3 << QStringList({ "1", "2" });
    }

    void closeActsOnTheActiveClientOnly()
    {
        QFETCH(int, clients);
        QFETCH(int, active);
        QFETCH(QStringList, remaining);
        QVERIFY(showStaffPage());
        QList<int> ids;
        for (int id = 1; id <= clients; ++id)
            ids << id;
        QVERIFY(openClients(ids));
        // Needed because opening clients leaves the last one in front, and the close action works
        // on the active tab.
        tabs()->setCurrentIndex(active);

        formPart<QAction>("NCloseTab")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(clientIds(), remaining, kLoadTimeout);
        // The staff page is in front after a close even when other clients remain: closing the
        // third of three goes to tab 0, not to the neighbour at 2.
        QCOMPARE(tabs()->currentIndex(), 0);
        QCOMPARE(tabs()->tabText(0), QString("Admin Area"));
        QVERIFY(m_errors->texts.isEmpty());
    }

    // A right-click on a client tab brings up the menu; its only entry, "Close", closes the tab.
    void contextMenuOffersClose()
    {
        QVERIFY(showStaffPage());
        QVERIFY(openClients({ 1 }));
        tabs()->setCurrentIndex(1);
        // With this policy Qt emits customContextMenuRequested instead of calling the widget's own
        // context menu handler.
        QCOMPARE(tabs()->contextMenuPolicy(), Qt::CustomContextMenu);
        QTabBar *bar = tabs()->tabBar();
        const QPoint onTab = bar->tabRect(1).center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onTab, bar->mapToGlobal(onTab));
        QApplication::sendEvent(bar, &rightClick);

        QMenu *menu = m_form->PopupMenu1;
        QTRY_VERIFY(menu->isVisible());
        // A click before the menu's window is on screen is lost (Qt 6.8).
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *close = formPart<QAction>("NCloseTab");
        QCOMPARE(menu->actions(), QList<QAction *>({ close }));
        QCOMPARE(close->text(), QString("Close"));
        // Chosen from the keyboard: Qt 6.8's menu takes no synthetic pointer moves.
        QTest::keyClick(menu, Qt::Key_Down);
        // Return triggers only the active entry, so the key must wait until Down has made "Close"
        // active.
        QTRY_COMPARE(menu->activeAction(), close);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(clientIds(), QStringList(), kLoadTimeout);
        QVERIFY(!menu->isVisible());
    }

    // Spaces arrive as "+" and the ampersand in the text as "%26", so it can't be taken for the
    // separator between the client and text fields. The answer to the post must land in a new
    // client tab, in front.
    void formPostArrivesAsPost()
    {
        QVERIFY(showStaffPage());
        const int before = m_server.requestCount("/quillory/message.php");
        adminPage()->runJavaScript(
                "document.querySelector('#message [name=text]').value = 'On my way & back';"
                "document.getElementById('message').submit()");
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/message.php"), before + 1,
                                  kLoadTimeout);
        const SampleServer::Request &post = m_server.requests().last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.body, QByteArray("client=Ada+Moreno&text=On+my+way+%26+back"));
        QCOMPARE(tabTexts(), QStringList({ "Admin Area", "Client" }));
        QWebEnginePage *client = pageOf(tabs()->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("Message sent"), kLoadTimeout);
        QCOMPARE(tabs()->currentIndex(), 1);
    }

    void targetBlankLinkOpensClientTab()
    {
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript("document.getElementById('history').click()");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(tabs()->widget(1))->url(),
                                  m_server.url("/quillory/client.php?id=history"), kLoadTimeout);
    }

    void windowOfAClientTabOpensSeparately()
    {
        QWidget *separate = openSeparateWindowFromClient();
        QVERIFY(separate);
        // The window is destroyed when its page closes it, which leaves the plain pointer
        // dangling. The QPointer turns null instead, so it can be tested afterwards.
        QPointer<QWidget> guard(separate);
        QVERIFY(separate->isVisible());
        QCOMPARE(tabs()->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(separate->windowTitle(), QString("Client details - Quillory"),
                                  kLoadTimeout);

        // The page may close its own separate window.
        pageOf(separate)->runJavaScript("window.close()");
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kLoadTimeout);
        QCOMPARE(tabs()->count(), 2);
    }

    void separateWindowsHideWithTheMainWindow()
    {
        if (!QTest::qWaitFor(&QSystemTrayIcon::isSystemTrayAvailable, 10000))
            QSKIP("needs a notification area");
        QWidget *separate = openSeparateWindowFromClient();
        QVERIFY(separate);
        // The checks after this and after the restore don't wait, so both windows must hide and
        // return within the call itself.
        formPart<QAction>("Minimizetotray1")->trigger();
        QVERIFY(!m_form->isVisible());
        QVERIFY(!separate->isVisible());
        m_form->restoreFromTray();
        QVERIFY(m_form->isVisible());
        QVERIFY(separate->isVisible());
    }

    // A separate window that opens another and closes leaves the new one open.
    void separateWindowsOutliveTheirOpener()
    {
        QWidget *first = openSeparateWindowFromClient();
        QVERIFY(first);
        QPointer<QWidget> opener(first);
        // The script must run in the finished page, so its title is awaited first.
        QTRY_COMPARE_WITH_TIMEOUT(first->windowTitle(), QString("Client details - Quillory"),
                                  kLoadTimeout);
        // One script does both, so the new window is requested before its opener closes.
        pageOf(first)->runJavaScript(openWindow("client.php?id=second") + "; window.close()");
        QTRY_VERIFY_WITH_TIMEOUT(opener.isNull(), kLoadTimeout);
        QWidget *second = separateWindow();
        QVERIFY(second);
        // Qt deletes child widgets with their parent, so a window parented to its opener would
        // vanish with it. The main form has to be the parent.
        QCOMPARE(second->parentWidget(), m_form.get());
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(second)->url(),
                                  m_server.url("/quillory/client.php?id=second"), kLoadTimeout);
    }

    // An invalid size in a row stands for the whole available area of the screen, the limit
    // expected when a page asks for 5000 by 5000. Without any features 800 by 600 is expected.
    void separateWindowsOpenOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("features");
        QTest::addColumn<QSize>("size");
        // clang-format off
        QTest::newRow("size asked for") << "width=500,height=400" << QSize(500, 400);
        QTest::newRow("nothing asked")  << ""                     << QSize(800, 600);
        QTest::newRow("too big")        << "width=5000,height=5000" << QSize();
        // clang-format on
    }

    void separateWindowsOpenOverTheMainWindow()
    {
        QFETCH(QString, features);
        QFETCH(QSize, size);
        m_form->move(150, 100);
        QVERIFY(showStaffPage());
        QVERIFY(openClients({ 7 }));
        QWebEnginePage *client = pageOf(tabs()->widget(1));
        const QString open = QString("window.open('client.php?id=%1', '_blank', '%2')");
        client->runJavaScript(open.arg("a", features));
        QWidget *first = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((first = separateWindow()) != nullptr, kLoadTimeout);
        const QRect available = first->screen()->availableGeometry();
        if (size.isValid())
            QTRY_COMPARE_WITH_TIMEOUT(first->size(), size, kLoadTimeout);
        else
            QTRY_COMPARE_WITH_TIMEOUT(first->size(), available.size(), kLoadTimeout);
        const QRect main = m_form->frameGeometry();
        // The window's corner must lie within the main window's frame but not exactly on its
        // corner, so that the main window stays recognisable behind it.
        QVERIFY2(main.contains(first->pos()) && first->pos() != main.topLeft(),
                 qPrintable(QString("window at %1,%2").arg(first->x()).arg(first->y())));

        // The next one cascades from the first.
        client->runJavaScript(open.arg("b", features));
        QWidget *second = nullptr;
        // separateWindow() could return the first window again, so this search leaves that one
        // out. Requiring a page skips other top-level widgets such as menus.
        const auto secondAppeared = [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget != first && widget != m_form.get() && widget->isVisible()
                    && pageOf(widget))
                    second = widget;
            }
            return second != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(secondAppeared(), kLoadTimeout);
        QVERIFY(second->x() > first->x() && second->y() > first->y());
    }

    // Every tab reads "Client"; the tooltip tells which page it holds, as text.
    void tabToolTipNamesThePage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain title") << "Chat with Ada";
        QTest::newRow("title that looks like markup") << "<img width=900 height=900> & <b>x</b>";
    }

    void tabToolTipNamesThePage()
    {
        QFETCH(QString, title);
        // Escaping makes the server's markup yield the title literally: "<b>x</b>" is sent as
        // "&lt;b&gt;x&lt;/b&gt;" and read back by the engine as the original text.
        m_server.setPage("/quillory/titled.php",
                         "<!doctype html><title>" + title.toHtmlEscaped().toUtf8() + "</title>");
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript(openWindow("titled.php"));
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QCOMPARE(tabs()->tabText(1), QString("Client"));
        // Renders the tooltip as rich text and keeps what a reader would see. Had the title been
        // inserted unescaped, its tags would disappear here and the search for it would fail.
        const auto shown = [this] {
            return QTextDocumentFragment::fromHtml(tabs()->tabToolTip(1)).toPlainText();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(title), kLoadTimeout);
        QVERIFY2(shown().contains("127.0.0.1"), qPrintable(shown()));
        // QToolTip decides by this same test whether to render markup. If it failed, the escaped
        // characters would appear as entities.
        QVERIFY(Qt::mightBeRichText(tabs()->tabToolTip(1)));
    }

private:
    // Lets a client tab's page open a window of its own; null if none appears.
    QWidget *openSeparateWindowFromClient()
    {
        // The staff page's client 7 becomes tab 1, whose page then opens the separate window.
        // Callers need not show the form themselves.
        if (!showStaffPage() || !openClients({ 7 }))
            return nullptr;
        pageOf(tabs()->widget(1))->runJavaScript(openWindow("client.php?id=details"));
        QWidget *separate = nullptr;
        const auto appeared = [&] { return (separate = separateWindow()) != nullptr; };
        return QTest::qWaitFor(appeared, kLoadTimeout) ? separate : nullptr;
    }

    // Returns the first match in topLevelWidgets(), whose order isn't defined, so the result is
    // only definite while a single separate window is open.
    QWidget *separateWindow() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget != m_form.get() && widget->isVisible() && pageOf(widget))
                return widget;
        }
        return nullptr;
    }
};

QTEST_MAIN(TestClientTabs)
#include "tst_clienttabs.moc"
