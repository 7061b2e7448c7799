#include "formtesting.h"

#include <QSystemTrayIcon>

static const QByteArray kNotifyingPage = R"(<!doctype html><title>Staff</title><body>
<script>
function ask() { Notification.requestPermission().then(p => document.title = p); }
function announce() {
  const n = new Notification('2 clients waiting', { body: 'Ada Moreno, Kofi Mensah' });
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
        m_form->PageControl1->addTab(new QWidget, "Client");
        m_form->PageControl1->setCurrentIndex(1);
        const qint64 plainIcon = m_form->TrayIcon1->icon().cacheKey();
        m_form->hide();

        run("announce()");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->notificationWaiting(), kLoadTimeout);
        QVERIFY(m_form->TrayIcon1->icon().cacheKey() != plainIcon);

        emit m_form->TrayIcon1->messageClicked();
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->notificationWaiting());
        QCOMPARE(m_form->PageControl1->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("clicked"), kLoadTimeout);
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
};

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
