#include "formtesting.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>

// What another program would have been started with.
class LaunchRecorder : public QObject
{
    Q_OBJECT

public:
    // Addresses in the order they were handed over; empty means that nothing would have been
    // started.
    QList<QUrl> urls;

public slots:
    // Found by its name as a string through QDesktopServices::setUrlHandler(), so it has to remain
    // a slot taking one QUrl; a rename would still compile.
    void launch(const QUrl &url) { urls << url; }
};

// A page that covers the window with one button: a click anywhere presses it, once.
static QByteArray pageWithButton(const QString &onClick)
{
    // Escaping lets the script sit inside the double-quoted attribute: a=<b> is written
    // a=&lt;b&gt; and the browser turns it back. The button removes itself after running the
    // script, so tests may repeat a click until it takes effect without triggering it twice.
    return "<!doctype html><title>Button</title><button id=b "
           "style='position:fixed;left:0;top:0;width:100%;height:100%' onclick=\""
            + onClick.toHtmlEscaped().toUtf8() + ";this.remove()\">Go</button>";
}

// An international name that reads "pаypal.de" with a Cyrillic "а"; the engine finds it on the
// sample server (main() below).
static const char kLookAlike[] = "xn--pypal-4ve.de";

// What pages may do beyond showing themselves: open windows, start other programs, and show
// where they come from.
class TestPagePolicy : public FormTest
{
    Q_OBJECT

public:
    // Called by this file's own main(), which stands in for QTEST_MAIN.
    static void initMain() { initTestEnvironment(); }

private:
    // The sample installation's address `path` on host `host`: 127.0.0.1 is the installation,
    // localhost is another origin on the same server.
    QUrl at(const QString &host, const QString &path) const
    {
        // Only the host is replaced. The port and path stay, so both addresses reach the same
        // handler while the engine sees two origins.
        QUrl url = m_server.url(path);
        url.setHost(host);
        return url;
    }

    bool load(QWebEnginePage *page, const QUrl &url)
    {
        // The spy is connected before load() so that the signal can't be missed. Ending on another
        // address, for instance after a redirect, counts as a failure.
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->load(url);
        return loaded.wait(kLoadTimeout) && page->url() == url;
    }

    // Clicks the middle of the browser's page as a user would.
    static void click(WebBrowser *browser)
    {
        // The browser hands its focus on twice before it reaches the widget that takes the page's
        // input. The centre will do because pageWithButton() fills the whole window.
        QWidget *render = browser->focusProxy()->focusProxy();
        QTest::mouseClick(render, Qt::LeftButton, {}, render->rect().center());
    }

    WebBrowser *browserOfTab(int index) const
    {
        return tabs()->widget(index)->findChild<WebBrowser *>();
    }

    // Null while the form has no box, and null again once the box is deleted, so tests wait on it
    // both for the question to appear and for it to go. A box that is merely hidden would still be
    // found.
    QMessageBox *question() const { return m_form->findChild<QMessageBox *>(); }

private slots:
    void windowsWithoutAClick_data()
    {
        // The host is where the opening page comes from, clicked chooses a real mouse click over a
        // scripted one, and opens is the expected outcome.
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("opens");
        // clang-format off
        QTest::newRow("installation, no click") << "127.0.0.1" << false << true;
        QTest::newRow("other origin, no click") << "localhost" << false << false;
        QTest::newRow("other origin, click")    << "localhost" << true  << true;
        QTest::newRow("international name, no click") << kLookAlike << false << false;
        // clang-format on
    }

    void windowsWithoutAClick()
    {
        QFETCH(QString, host);
        QFETCH(bool, clicked);
        QFETCH(bool, opens);
        m_server.setPage("/quillory/opener.php", pageWithButton("window.open('client.php?id=1')"));
        QVERIFY(showStaffPage());
        QVERIFY(load(adminPage(), at(host, "/quillory/opener.php")));

        if (clicked)
            QTRY_VERIFY_WITH_TIMEOUT((click(adminBrowser()), tabs()->count() == 2), kLoadTimeout);
        else
            adminPage()->runJavaScript("document.getElementById('b').click()");
        if (opens) {
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            QCOMPARE(tabs()->tabText(1), QString("Client"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
            QVERIFY2(status().contains(host), qPrintable(status()));
            QCOMPARE(tabs()->count(), 1);
        }
    }

    // The staff page's chats come forward as it opens them, on a click or not, and so does a chat
    // it opens again by name; a page from elsewhere brings a tab forward only on a click.
    void windowsComeForward_data()
    {
        QTest::addColumn<QString>("openerHost");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("inFront");
        // "chat-7" is open in tab 1 behind "Admin Area"; "chat-8" becomes tab 2. A url of "" only
        // asks for the open window.
        // clang-format off
        QTest::newRow("installation, no click, new")      << "127.0.0.1" << false << "chat-8" << 2;
        QTest::newRow("installation, click, new")         << "127.0.0.1" << true  << "chat-8" << 2;
        QTest::newRow("elsewhere, no click, new")         << "localhost" << false << "chat-8" << 0;
        QTest::newRow("elsewhere, click, new")            << "localhost" << true  << "chat-8" << 2;
        QTest::newRow("installation, no click, reopened") << "127.0.0.1" << false << "chat-7" << 1;
        QTest::newRow("installation, click, reopened")    << "127.0.0.1" << true  << "chat-7" << 1;
        QTest::newRow("elsewhere, no click, reopened")    << "localhost" << false << "chat-7" << 0;
        QTest::newRow("elsewhere, click, reopened")       << "localhost" << true  << "chat-7" << 1;
        QTest::newRow("installation, click, focused")     << "127.0.0.1" << true  << "" << 1;
        // clang-format on
    }

    void windowsComeForward()
    {
        QFETCH(QString, openerHost);
        QFETCH(bool, clicked);
        QFETCH(QString, window);
        QFETCH(int, inFront);
        const QUrl chat = at("127.0.0.1", "/quillory/client.php?id=2");
        const QString open = window.isEmpty()
                ? QString("window.open('', 'chat-7')")
                : QString("window.open('%1', '%2')").arg(chat.toString(), window);
        m_server.setPage("/quillory/opener.php", pageWithButton(open));
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript("window.open('client.php?id=1', 'chat-7')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QWebEnginePage *reopened = pageOf(tabs()->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(reopened->title(), chatTitle("1"), kLoadTimeout);
        tabs()->setCurrentIndex(0);
        // The staff page sends itself there: a page the program loads would be cut off from the
        // windows the staff page opened, and could not name them.
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        const QUrl opener = at(openerHost, "/quillory/opener.php");
        adminPage()->runJavaScript(QString("location.href = '%1'").arg(opener.toString()));
        QVERIFY(loaded.wait(kLoadTimeout));
        QCOMPARE(adminPage()->url(), opener);

        // The staff click in the window they work in.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        if (clicked)
            QTRY_VERIFY_WITH_TIMEOUT(
                    (click(adminBrowser()),
                     evaluate(adminPage(), "!document.getElementById('b')").toBool()),
                    kLoadTimeout);
        else
            adminPage()->runJavaScript("document.getElementById('b').click()");
        if (window == "chat-7")
            QTRY_COMPARE_WITH_TIMEOUT(reopened->url(), chat, kLoadTimeout);
        else if (window.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->currentIndex(), inFront, kLoadTimeout);
        else if (inFront > 0)
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 3, kLoadTimeout);
        else
            QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
        QTRY_COMPARE(tabs()->currentIndex(), inFront);
        // The keyboard is never left in a page out of sight.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(!focus || !tabs()->isAncestorOf(focus)
                || tabs()->currentWidget()->isAncestorOf(focus)
                || tabs()->tabBar()->isAncestorOf(focus) || focus == tabs()->tabBar());
    }

    void windowsAreBounded_data()
    {
        // The opener decides the kind of window: the staff page's windows become tabs of the form,
        // while those of a client tab become windows of their own, with a lower limit.
        QTest::addColumn<bool>("fromClientTab");
        QTest::addColumn<int>("most");
        QTest::newRow("client tabs of the staff page") << false << 100;
        QTest::newRow("separate windows") << true << 20;
    }

    void windowsAreBounded()
    {
        QFETCH(bool, fromClientTab);
        QFETCH(int, most);
        const QString flood = "for (let i = 0; i < 130; ++i) window.open('client.php?id=' + i)";
        QVERIFY(showStaffPage());
        QWebEnginePage *opener = adminPage();
        if (fromClientTab) {
            adminPage()->runJavaScript("window.open('client.php?id=opener')");
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            opener = pageOf(tabs()->widget(1));
            QTRY_COMPARE_WITH_TIMEOUT(opener->title(), chatTitle("opener"), kLoadTimeout);
        }
        opener->runJavaScript(flood);
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("no more can be"), 60000);
        const auto separateWindows = [this] {
            int windows = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                windows += widget != m_form.get() && pageOf(widget) != nullptr;
            return windows;
        };
        const int opened = fromClientTab ? separateWindows() : tabs()->count() - 1;
        QCOMPARE(opened, most);
        QVERIFY2(status().contains(QString::number(most)), qPrintable(status()));
    }

    // The staff page opens a chat for every client who asks, however many come in a minute. A
    // frame from elsewhere inside it (an advertisement, a widget) cannot be told from the page
    // itself; windows off the installation are held to a few a minute, each behind the tab in
    // front, the rest refused.
    void windowsWithoutAClickInAMinute_data()
    {
        QTest::addColumn<bool>("fromFrame");
        QTest::addColumn<QString>("targetHost");
        QTest::addColumn<bool>("sentElsewhere");
        QTest::addColumn<bool>("limited");
        // clang-format off
        QTest::newRow("staff page, the installation's pages")   << false << "127.0.0.1" << false << false;
        QTest::newRow("staff page, pages from elsewhere")       << false << "localhost" << false << true;
        QTest::newRow("frame from elsewhere, pages from there") << true  << "localhost" << false << true;
        // A window opened for the installation's page that its opener then sends elsewhere.
        QTest::newRow("frame from elsewhere, installation's pages sent elsewhere")
                << true << "127.0.0.1" << true << true;
        // clang-format on
    }

    void windowsWithoutAClickInAMinute()
    {
        QFETCH(bool, fromFrame);
        QFETCH(QString, targetHost);
        QFETCH(bool, sentElsewhere);
        QFETCH(bool, limited);
        const int asked = 15;
        const QString elsewhere = at("localhost", "/quillory/client.php").toString();
        const QString flood
                = QString("for (let i = 0; i < %1; ++i) { const w = window.open('%2?id=' + i);%3 }")
                          .arg(asked)
                          .arg(at(targetHost, "/quillory/client.php").toString())
                          .arg(sentElsewhere ? QString(" setTimeout(() => w.location = '%1?id=' + "
                                                       "i, 500);")
                                                       .arg(elsewhere)
                                             : QString());
        m_server.setPage("/quillory/flood.php",
                         QString("<!doctype html><script>%1</script>").arg(flood).toUtf8());
        m_server.setPage("/quillory/framed.php",
                         QString("<!doctype html><title>Framed</title><iframe src='%1'></iframe>")
                                 .arg(at("localhost", "/quillory/flood.php").toString())
                                 .toUtf8());
        QVERIFY(showStaffPage());
        const int most = m_profile->mostWindowsWithoutClick();
        QCOMPARE(most, 10);
        if (fromFrame)
            QVERIFY(load(adminPage(), at("127.0.0.1", "/quillory/framed.php")));
        else
            adminPage()->runJavaScript(flood);

        QLabel *status = formPart<QLabel>("Panel3");
        if (limited)
            QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("within a minute"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 1 + (limited ? most : asked), kLoadTimeout);
        // The installation's own chats come forward, the last one in front; windows elsewhere
        // wait behind "Admin Area".
        QCOMPARE(tabs()->currentIndex(), limited ? 0 : asked);
        if (limited)
            QVERIFY2(status->text().contains(QString::number(most)), qPrintable(status->text()));
        else
            QVERIFY2(!status->text().contains("within a minute"), qPrintable(status->text()));
    }

    // Pages from elsewhere name their origin above the page; the installation's own do not.
    void barNamesOtherOrigins_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("host");
        // clang-format off
        QTest::newRow("Admin Area, installation")      << "admin"  << "127.0.0.1";
        QTest::newRow("Admin Area, other origin")      << "admin"  << "localhost";
        QTest::newRow("client tab, installation")      << "tab"    << "127.0.0.1";
        QTest::newRow("client tab, other origin")      << "tab"    << "localhost";
        QTest::newRow("separate window, installation") << "window" << "127.0.0.1";
        QTest::newRow("separate window, other origin") << "window" << "localhost";
        QTest::newRow("Admin Area, international name")      << "admin"  << kLookAlike;
        QTest::newRow("client tab, international name")      << "tab"    << kLookAlike;
        QTest::newRow("separate window, international name") << "window" << kLookAlike;
        // clang-format on
    }

    void barNamesOtherOrigins()
    {
        QFETCH(QString, where);
        QFETCH(QString, host);
        const QUrl page = at(host, "/quillory/client.php?id=9");
        QVERIFY(showStaffPage());
        WebBrowser *browser = adminBrowser();
        if (where == "admin") {
            QVERIFY(load(adminPage(), page));
        } else {
            adminPage()->runJavaScript(
                    QString("window.open('%1')")
                            .arg(where == "tab" ? page.toString() : "client.php?id=opener"));
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            browser = browserOfTab(1);
        }
        if (where == "window") {
            QTRY_COMPARE_WITH_TIMEOUT(browser->page()->title(), chatTitle("opener"), kLoadTimeout);
            browser->page()->runJavaScript(QString("window.open('%1')").arg(page.toString()));
            const auto separate = [this]() -> WebBrowser * {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (widget != m_form.get() && pageOf(widget))
                        return widget->findChild<WebBrowser *>();
                }
                return nullptr;
            };
            QTRY_VERIFY_WITH_TIMEOUT((browser = separate()) != nullptr, kLoadTimeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(browser->page()->url(), page, kLoadTimeout);

        const bool foreign = host != "127.0.0.1";
        QTRY_COMPARE(browser->originBar()->isVisibleTo(browser), foreign);
        if (foreign)
            QCOMPARE(browser->originBar()->text(),
                     QString("Not your Quillory installation: %1:%2")
                             .arg(host)
                             .arg(m_server.port()));
        // Client tabs name their page's host in the tooltip, in the same letters.
        if (where == "tab")
            QTRY_VERIFY(tabs()->tabToolTip(1).contains("<br>" + host + "</p>"));
    }

    // A sign-in elsewhere that sends the staff member back: the bar comes and goes with the
    // page, and the redirects are followed.
    void barFollowsSignInAndBack()
    {
        const QUrl back = m_server.url("/sso/staff.php");
        QUrl signIn = at("localhost", "/idp/login.php");
        m_server.setPage("/idp/login.php",
                         "<!doctype html><title>Sign in</title><form action='" + back.toEncoded()
                                 + "'><button>Sign in</button></form>");
        // The sign-in address is captured by value, since the server keeps the handler beyond this
        // statement. The count already includes the request being answered, so 1 means the first
        // visit.
        m_server.setHandler("/sso/staff.php",
                            [this, signIn](const QHttpServerRequest &request,
                                           QHttpServerResponder &&responder) {
                                if (m_server.requestCount("/sso/staff.php") == 1) {
                                    // The responder is moved into the reply and is used up by it,
                                    // hence the return before the second answer.
                                    SampleServer::writeResponse(
                                            std::move(responder), QByteArray(),
                                            { { "Location", signIn.toEncoded() } },
                                            QHttpServerResponder::StatusCode::Found);
                                    return;
                                }
                                Q_UNUSED(request);
                                responder.write("<!doctype html><title>Staff</title>", "text/html");
                            });
        // The address is stored before the form is shown, so that the staff page is asked for
        // under /sso/ and meets the redirect.
        storeBaseUrl(m_server.url("/sso/").toString());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Sign in"), kLoadTimeout);
        QTRY_VERIFY(adminBrowser()->originBar()->isVisibleTo(adminBrowser()));

        adminPage()->runJavaScript("document.forms[0].submit()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
        QTRY_VERIFY(!adminBrowser()->originBar()->isVisibleTo(adminBrowser()));
    }

    // Links to other programs: nothing starts without a click, and a click asks first.
    void linksToOtherProgramsAskFirst_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        // clang-format off
        QTest::newRow("own scheme, Open")   << "x-anything:ticket/1041?a=<b>" << QMessageBox::Open;
        QTest::newRow("mailto, Cancel")     << "mailto:ada@example.com"      << QMessageBox::Cancel;
        QTest::newRow("tel, Open")          << "tel:+491701234567"           << QMessageBox::Open;
        // clang-format on
    }

    void linksToOtherProgramsAskFirst()
    {
        QFETCH(QString, link);
        QFETCH(QMessageBox::StandardButton, answer);
        const QUrl url(link);
        // Declared before the guard below and therefore destroyed after it: the handler is unset
        // while the recorder still exists, even when a failed check leaves the function early.
        LaunchRecorder launched;
        // From here on QDesktopServices passes addresses of this scheme to the recorder instead of
        // starting a program.
        QDesktopServices::setUrlHandler(url.scheme(), &launched, "launch");
        const auto unsetHandler
                = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(url.scheme()); });
        m_server.setPage("/quillory/links.php",
                         pageWithButton(QString("location.href = '%1'").arg(link)));
        QVERIFY(showStaffPage());
        QVERIFY(load(adminPage(), m_server.url("/quillory/links.php")));

        // Without a click: not even a question. (Done before the click, which would lend its
        // activation to it.)
        QCOMPARE(evaluate(adminPage(), QString("location.href = '%1'; 1").arg(link)), QVariant(1));
        QTRY_VERIFY_WITH_TIMEOUT((click(adminBrowser()), question() != nullptr), kLoadTimeout);
        QMessageBox *box = question();
        // Exactly one box: the attempt without a click must not have left a question of its own
        // behind.
        QCOMPARE(m_form->findChildren<QMessageBox *>().size(), 1);
        QVERIFY(box->text().contains(url.toString()));
        QVERIFY(box->text().contains(url.scheme() + ":"));
        QVERIFY(box->text().startsWith("Open this link with another program?"));
        // Cancel is the default, so pressing Enter without reading starts nothing.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QCOMPARE(box->window()->parentWidget(), m_form.get());
        // Checked while the question is still open: the address may be handed over only after the
        // answer.
        QVERIFY(launched.urls.isEmpty());

        box->button(answer)->click();
        QTRY_VERIFY(!question());
        // Open passes on exactly the clicked address, once; Cancel passes on nothing.
        QCOMPARE(launched.urls, answer == QMessageBox::Open ? QList<QUrl> { url } : QList<QUrl>());
    }

    // Features a staff window does not need are off.
    void unneededFeaturesAreOff_data()
    {
        QTest::addColumn<QString>("script");
        // getContext() gives null when WebGL is off, and the double negation turns that into
        // false.
        QTest::newRow("WebGL") << "!!document.createElement('canvas').getContext('webgl')";
        QTest::newRow("PDF viewer") << "navigator.pdfViewerEnabled";
    }

    void unneededFeaturesAreOff()
    {
        QFETCH(QString, script);
        QVERIFY(showStaffPage());
        // Compared with a real false: a script that yields undefined fails here instead of passing
        // as "off".
        QCOMPARE(evaluate(adminPage(), script), QVariant(false));
    }
};

// As QTEST_MAIN, with the engine told where the look-alike name is. The engine reads its switches
// from QTWEBENGINE_CHROMIUM_FLAGS where that is set, else from the command line.
int main(int argc, char *argv[])
{
    // Has to run before the environment is read below and before QApplication exists, the order
    // QTEST_MAIN keeps as well.
    TestPagePolicy::initMain();
    const QByteArray rules = QByteArray("--host-resolver-rules=MAP ") + kLookAlike + " 127.0.0.1";
    std::vector<char *> arguments(argv, argv + argc);
    QByteArray marker = "--webEngineArgs";
    QByteArray rulesArgument = rules;
    // The rule contains spaces. In the variable it is put in quotes to stay one switch, and it is
    // added after the flags already there; on the command line it is one argument of its own
    // behind the marker.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " \"" + rules + "\"");
    } else {
        arguments.push_back(marker.data());
        arguments.push_back(rulesArgument.data());
    }
    // Taken before the closing null is added, so that it isn't counted: one original argument
    // gives a count of 3. QApplication keeps a reference to this variable and uses the argument
    // array, so count, the vector and both byte arrays have to outlive it.
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(count, arguments.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Created after the application and so destroyed before it. The test run is given the original
    // argc and argv, because Qt Test would not know the engine's switches.
    TestPagePolicy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagepolicy.moc"
