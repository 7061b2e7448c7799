#include "formtesting.h"

#include <QSystemTrayIcon>
#include <qpa/qplatformwindow.h>

// Whether the window's taskbar entry asks for attention.
static bool asksForAttention(QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->handle()
            && window->windowHandle()->handle()->isAlertState();
}

static const QByteArray kNotifyingPage = R"(<!doctype html><title>Staff</title><body>
<script>
function ask() { Notification.requestPermission().then(p => document.title = p); }
function announce() {
  const n = new Notification('2 clients waiting', { body: 'Ada Moreno, Kofi Mensah' });
  n.onshow = () => document.title = 'shown';
  n.onclick = () => document.title = 'clicked';
}
function locate() {
  navigator.geolocation.getCurrentPosition(() => document.title = 'located',
                                           e => document.title = 'denied:' + e.code);
}
</script></body>)";

// Web notifications of the staff page, and no other permission for anybody.
class TestNotifications : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    bool showNotifyingStaffPage()
    {
        m_server.setPage("/notify/staff.php", kNotifyingPage);
        storeBaseUrl(m_server.url("/notify/").toString());
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        m_form->show();
        return loaded.wait(kLoadTimeout);
    }

    void run(const QString &script) { adminPage()->runJavaScript(script); }

private slots:
    void staffPageNotificationWaitsForHiddenWindow()
    {
        QVERIFY(showNotifyingStaffPage());
        run("ask()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("granted"), kLoadTimeout);
        tabs()->addTab(new QWidget, "Client");
        tabs()->setCurrentIndex(1);
        const qint64 plainIcon = m_form->TrayIcon1->icon().cacheKey();
        m_form->hide();

        run("announce()");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->notificationWaiting(), kLoadTimeout);
        QVERIFY(m_form->TrayIcon1->icon().cacheKey() != plainIcon);

        emit m_form->TrayIcon1->messageClicked();
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->notificationWaiting());
        QCOMPARE(tabs()->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("clicked"), kLoadTimeout);
    }

    void notificationAsksForAttentionUnlessActive_data()
    {
        QTest::addColumn<bool>("otherWindowActive");
        QTest::newRow("main window active") << false;
        QTest::newRow("another window active") << true;
    }

    void notificationAsksForAttentionUnlessActive()
    {
        QFETCH(bool, otherWindowActive);
        QVERIFY(showNotifyingStaffPage());
        run("ask()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("granted"), kLoadTimeout);
        QWidget other;
        other.resize(200, 100);
        QWidget *active = otherWindowActive ? &other : static_cast<QWidget *>(m_form.get());
        if (otherWindowActive)
            other.show();
        active->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(active->isActiveWindow(), kLoadTimeout);
        QVERIFY(!asksForAttention(m_form.get()));

        // The page hears that its notification was shown once the program has presented it.
        run("new Notification('A client is waiting').onshow = () => document.title = 'shown'");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("shown"), kLoadTimeout);
        QCOMPARE(asksForAttention(m_form.get()), otherWindowActive);
        if (otherWindowActive) {
            m_form->activateWindow();
            QTRY_VERIFY_WITH_TIMEOUT(!asksForAttention(m_form.get()), kLoadTimeout);
        }
    }

    // Where the notification area shows no messages (balloon tips off by policy on Windows),
    // the status line and the taskbar tell, and the notification is not lost.
    void withoutTrayMessagesStatusLineTells_data()
    {
        QTest::addColumn<bool>("trayShowsMessages");
        QTest::newRow("tray shows messages") << true;
        QTest::newRow("tray shows none") << false;
    }

    void withoutTrayMessagesStatusLineTells()
    {
        QFETCH(bool, trayShowsMessages);
        if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            QSKIP("No notification area here: the status line always tells");
        m_form->trayShowsMessages = trayShowsMessages ? [] { return true; } : [] { return false; };
        QVERIFY(showNotifyingStaffPage());
        run("ask()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("granted"), kLoadTimeout);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), kLoadTimeout);

        run("announce()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("shown"), kLoadTimeout);
        QCOMPARE(status().contains("2 clients waiting: Ada Moreno, Kofi Mensah"),
                 !trayShowsMessages);
        QVERIFY(asksForAttention(m_form.get()));
    }

    void everythingElseIsDenied_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("answer");
        QTest::newRow("notifications, other origin") << "localhost"
                                                     << "ask()"
                                                     << "denied";
        QTest::newRow("location") << "127.0.0.1"
                                  << "locate()"
                                  << "denied:1";
    }

    void everythingElseIsDenied()
    {
        QFETCH(QString, host);
        QFETCH(QString, script);
        QFETCH(QString, answer);
        QVERIFY(showNotifyingStaffPage());
        QUrl page = m_server.url("/notify/staff.php");
        page.setHost(host);
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        adminPage()->load(page);
        QVERIFY(loaded.wait(kLoadTimeout));

        run(script);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), answer, kLoadTimeout);
        QVERIFY(!m_form->notificationWaiting());
    }

    // The engine remembers a grant for the run; pages of an installation that "Config" has
    // replaced still must not notify.
    void replacedInstallationNoLongerNotifies()
    {
        QVERIFY(showNotifyingStaffPage());
        run("ask()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("granted"), kLoadTimeout);
        run("window.open('staff.php')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QWebEnginePage *old = pageOf(tabs()->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(old->title(), QString("Staff"), kLoadTimeout);

        QUrl other = m_server.url("/notify/");
        other.setHost("localhost");
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        QVERIFY(answerConfig(other.toString()));
        QVERIFY(loaded.wait(kLoadTimeout));
        QCOMPARE(adminPage()->url().host(), QString("localhost"));
        run("ask()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("granted"), kLoadTimeout);

        old->runJavaScript("announce()");
        run("announce()");
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("shown"), kLoadTimeout);
        QCOMPARE(old->title(), QString("Staff"));
    }

    // The operator may write the default port; the engine never does.
    void installationMatchesTheEngineOrigin_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        // clang-format off
        QTest::newRow("https, port 443 written") << "https://h.example:443/q/" << "https://h.example" << true;
        QTest::newRow("http, port 80 written")   << "http://h.example:80/q/"   << "http://h.example"  << true;
        QTest::newRow("upper-case host")         << "https://H.Example/q/"     << "https://h.example" << true;
        // The installation is an origin: another port or scheme of its host is another service.
        QTest::newRow("other port")              << "https://h.example:8443/q/" << "https://h.example" << false;
        QTest::newRow("https base, http page")   << "https://h.example/q/"     << "http://h.example"  << false;
        QTest::newRow("http base, https page")   << "http://h.example/q/"      << "https://h.example" << false;
        QTest::newRow("443 on http")             << "http://h.example:443/q/"  << "http://h.example"  << false;
        QTest::newRow("443 on http, written")    << "http://h.example:443/q/"  << "http://h.example:443" << true;
        QTest::newRow("other host")              << "https://h.example/q/"     << "https://g.example" << false;
        QTest::newRow("subdomain")               << "https://h.example/q/"     << "https://x.h.example" << false;
        // clang-format on
    }

    void installationMatchesTheEngineOrigin()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        BrowserProfile::current()->setInstallation(QUrl(baseUrl));
        QCOMPARE(BrowserProfile::current()->allowsNotifications(QUrl(origin)), allowed);
    }
};

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
