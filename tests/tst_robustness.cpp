#include "brokenserver.h"
#include "formtesting.h"

#include <QTcpServer>

// Misbehaving servers and pages: nothing crashes or hangs, the menu still answers, and the
// operator is told what is wrong. Hostile base URLs are tried in tst_staffpage, damaged stores
// in tst_store.
class TestRobustness : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    bool showPage(const QString &base)
    {
        storeBaseUrl(base);
        m_form->show();
        return waitForTick();
    }

private slots:
    void misbehavingServer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("connection refused") << "refused"
                                            << "Cannot reach the server";
        QTest::newRow("500") << "500"
                             << "Internal error";
        QTest::newRow("reset in the middle of the body") << "reset"
                                                         << "Cannot reach the server";
        QTest::newRow("10 MB page") << "big"
                                    << "Big";
    }

    void misbehavingServer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        m_server.setResponse("/r500/staff.php", "<!doctype html><title>Internal error</title>",
                             { { "Content-Type", "text/html" } },
                             QHttpServerResponder::StatusCode::InternalServerError);
        QByteArray big = "<!doctype html><title>Big</title>";
        while (big.size() < 10 * 1024 * 1024)
            big += "<p>Row of a very long waiting list, with nothing in it.</p>\n";
        m_server.setPage("/big/staff.php", big);
        BrokenServer broken(200 * 1024, 50 * 1024, BrokenServer::Page);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        const QHash<QString, QString> bases {
            { "refused", QString("http://127.0.0.1:%1/quillory/").arg(closedPort) },
            { "500", m_server.url("/r500/").toString() },
            { "reset", broken.url("/quillory/") },
            { "big", m_server.url("/big/").toString() },
        };

        QVERIFY(showPage(bases.value(kind)));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), title, 60000);
        QVERIFY(menuAnswers());
        QCOMPARE(m_errors->texts, QStringList());
    }

    void stallingServerLeavesWindowResponsive()
    {
        QTcpServer stalling; // accepts and never answers
        QVERIFY(stalling.listen(QHostAddress::LocalHost));
        QVERIFY(showPage(QString("http://127.0.0.1:%1/quillory/").arg(stalling.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(stalling.hasPendingConnections(), kLoadTimeout);
        QVERIFY(menuAnswers());
        QVERIFY(tabs()->isEnabled());
    }

    void rendererKilledWhileLoading()
    {
        QTcpServer stalling;
        QVERIFY(stalling.listen(QHostAddress::LocalHost));
        QVERIFY(showStaffPage());
        // Leave the staff page for one that never arrives, and kill the renderer meanwhile.
        adminPage()->load(QUrl(QString("http://127.0.0.1:%1/slow").arg(stalling.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(stalling.hasPendingConnections(), kLoadTimeout);
        QVERIFY(killRenderer(adminPage()));

        QTRY_VERIFY_WITH_TIMEOUT(adminBrowser()->showsMessage()
                                         || adminPage()->title() == "This page stopped working",
                                 kLoadTimeout);
        QVERIFY(menuAnswers());
    }

    void pageOpeningThreeHundredWindows()
    {
        m_server.setPage("/flood/staff.php",
                         "<!doctype html><title>Flood</title><script>"
                         "for (let i = 0; i < 300; ++i) window.open('client.php?id=' + i);"
                         "document.title = 'Flooded';"
                         "</script>");
        QVERIFY(showPage(m_server.url("/flood/").toString()));
        // At most 100 client tabs; the rest is refused, and the status line says so.
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("no more can be"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Flooded"), 120000);
        QCOMPARE(tabs()->count(), 101);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/flood/client.php"), 100, 120000);
        QVERIFY(menuAnswers());
        // The client pages share the staff page's renderer, which is still loading all of them:
        // a page asked now may not answer for a minute. Close still closes its tab.
        while (tabs()->count() > 1) {
            const int count = tabs()->count();
            tabs()->setCurrentIndex(1);
            formPart<QAction>("NCloseTab")->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), count - 1, kLoadTimeout);
        }
        QVERIFY(menuAnswers());
        QCOMPARE(m_errors->texts, QStringList());
    }
};

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
