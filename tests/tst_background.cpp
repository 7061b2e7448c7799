#include "formtesting.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>

// The engine slows hidden pages: timers at most once a second, and after five minutes hidden at
// most once a minute; hidden renderers also lose priority. Past that grace period with a margin.
static const int kWatchMs = (5 * 60 + 75) * 1000;
static const int kPollMs = 2000;
static const int kLongestGapMs = 3000;

// Polls the server every 2 s, as a staff page checks for waiting visitors.
static const QByteArray kPollingPage = QString("<!doctype html><title>Polling</title><script>"
                                               "setInterval(() => fetch('poll'), %1);</script>")
                                               .arg(kPollMs)
                                               .toUtf8();

// Pages out of sight keep their pace: a staff page behind a client tab, and one in a program
// hidden in the notification area, both watched at once for longer than the engine's grace
// period. Runs with the program's own arguments, as the program does.
class TestBackground : public FormTest
{
    Q_OBJECT

private:
    bool showOn(TQuilloryDeskForm *form, const QString &basePath)
    {
        storeBaseUrl(m_server.url(basePath).toString());
        QSignalSpy loaded(part<WebBrowser>(form, "WebBrowser1")->page(),
                          &QWebEnginePage::loadFinished);
        form->show();
        return loaded.wait(kLoadTimeout) && loaded.first().first().toBool();
    }

private slots:
    void hiddenStaffPagesKeepPolling()
    {
        if (!QTest::qWaitFor(&QSystemTrayIcon::isSystemTrayAvailable, 10000))
            QSKIP("needs a notification area");
        for (const char *who : { "tab", "tray" })
            m_server.setPage(QString("/%1/staff.php").arg(who), kPollingPage);
        m_server.setPage("/tab/client.php", "<!doctype html><title>Client</title>");

        // Behind a client tab.
        QVERIFY(showOn(m_form.get(), "/tab/"));
        adminPage()->runJavaScript("window.open('client.php')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        tabs()->setCurrentIndex(1);

        // In the notification area: a second main window of its own, on another base URL.
        TQuilloryDeskForm hidden;
        QVERIFY(showOn(&hidden, "/tray/"));
        part<QAction>(&hidden, "Minimizetotray1")->trigger();
        QVERIFY(!hidden.isVisible());

        for (QWebEnginePage *page :
             { adminPage(), part<WebBrowser>(&hidden, "WebBrowser1")->page() })
            QTRY_COMPARE(evaluate(page, "document.visibilityState"), QVariant("hidden"));

        QHash<QString, qint64> lastPoll;
        QElapsedTimer clock;
        clock.start();
        connect(&m_server, &SampleServer::requestReceived, this, [&](const QString &path) {
            if (path.endsWith("/poll"))
                lastPoll[path.section('/', 1, 1)] = clock.elapsed();
        });
        const auto longestGap = [&] {
            qint64 gap = 0;
            for (const char *who : { "tab", "tray" })
                gap = qMax(gap, clock.elapsed() - lastPoll.value(who));
            return gap;
        };
        // From the first poll of each on.
        QTRY_COMPARE_WITH_TIMEOUT(lastPoll.size(), 2, kLoadTimeout);
        const qint64 sinceStart = clock.restart();
        for (qint64 &time : lastPoll)
            time -= sinceStart;
        while (clock.elapsed() < kWatchMs) {
            QVERIFY2(!QTest::qWaitFor([&] { return longestGap() > kLongestGapMs; }, 1000),
                     qPrintable(QString("after %1 s out of sight, tab last polled %2 s ago, tray "
                                        "%3 s ago")
                                        .arg(clock.elapsed() / 1000)
                                        .arg((clock.elapsed() - lastPoll.value("tab")) / 1000.0)
                                        .arg((clock.elapsed() - lastPoll.value("tray")) / 1000.0)));
        }
        QVERIFY(!hidden.isVisible());
        QCOMPARE(tabs()->currentIndex(), 1);
    }
};

int main(int argc, char *argv[])
{
    initTestEnvironment();
    // The watch outlasts Qt Test's own limit of five minutes per test.
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kWatchMs + 5 * 60 * 1000));
    ApplicationArguments arguments(argv[0]);
    QApplication app(arguments.argc(), arguments.argv());
    TestBackground test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_background.moc"
