#include "brokenserver.h"
#include "formtesting.h"
#include "proctree.h"

#include <QTcpServer>

// Hostile input, damaged settings and misbehaving servers: nothing crashes or hangs, the menu
// still answers, nothing stored is lost, and the operator is told what is wrong.
class TestRobustness : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    // The window answers: "Config" opens its dialog and Cancel closes it again.
    bool menuAnswers()
    {
        return answerConfig([](TCfgDlg *dialog) { dialog->reject(); });
    }

    void confirmConfig(const QString &text)
    {
        QVERIFY(answerConfig(enterBaseUrl(text, Confirm::OkButton, Entry::Pasted)));
    }

    bool waitForTick()
    {
        QSignalSpy ticks(m_form->Timer1, &QTimer::timeout);
        return m_form->Timer1->isActive() && ticks.wait(kLoadTimeout);
    }

    bool showPage(const QString &base)
    {
        storeBaseUrl(base);
        m_form->show();
        return waitForTick();
    }

    // Proportional set size of this process and every process it started, in MiB.
    static double treeMemoryMiB()
    {
        const int self = int(QCoreApplication::applicationPid());
        return ProcTree::totalPssKb(ProcTree::sample(self, QByteArray())) / 1024.0;
    }

private slots:
    void hostileBaseUrlThroughDialog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString onlyWeb = "only http and https";
        const QString local = m_server.url("/").toString();
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("spaces around") << "  " + local + "quillory  "
                                       << "";
        for (int length : { 10239, 10240, 10241 })
            QTest::addRow("%d units", length)
                    << local + QString(length - local.size(), 'a') << "too long";
        QTest::newRow("non-ASCII path") << local + "bücher/ñ"
                                        << "";
        QTest::newRow("IDN host") << "http://bücher.invalid/quillory"
                                  << "";
        QTest::newRow("emoji") << local + "😀/"
                               << "";
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << onlyWeb;
        QTest::newRow("file") << "file:///etc/passwd#" << onlyWeb;
        QTest::newRow("CR LF") << local + "a\r\nSet-Cookie: x=1/"
                               << "";
        QTest::newRow("NUL") << local + QString::fromUtf8("quillory\0/evil", 14) << "";
    }

    void hostileBaseUrlThroughDialog()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QVERIFY(showStaffPage());
        const QString before = m_form->CurrentBaseURL;

        // An address that cannot be opened is refused in the dialog, saying why.
        QString refusal;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            enterBaseUrl(text, Confirm::OkButton, Entry::Pasted)(dialog);
            if (dialog->isVisible()) {
                refusal = part<QLabel>(dialog, "AddressProblems")->text();
                dialog->reject();
            }
        }));
        if (!error.isEmpty()) {
            QVERIFY2(refusal.contains(error), qPrintable(refusal));
            QCOMPARE(m_form->CurrentBaseURL, before);
            QCOMPARE(Registry().readString("BaseURL"), before);
            QCOMPARE(m_errors->texts, QStringList());
            QVERIFY(menuAnswers());
            return;
        }
        QCOMPARE(refusal, QString());
        const QString kept = m_form->CurrentBaseURL;
        QCOMPARE(kept, part<QLineEdit>(CfgDlg, "BaseURL")->text());
        QCOMPARE(Registry().readString("BaseURL"), kept.left(kept.indexOf(QChar::Null)));
        if (kept.size() >= 4)
            QVERIFY(waitForTick());
        QCOMPARE(m_errors->texts, QStringList());
        QVERIFY(menuAnswers());
    }

    void damagedStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty file") << QByteArray() << false << "";
        QTest::newRow("truncated")
                << QByteArray("[Gen") << false << "Failed to get data for 'BaseURL'";
        QTest::newRow("binary garbage") << QByteArray("\xff\xfe\0[\x01=\x02\n", 9) << false
                                        << "Failed to get data for 'BaseURL'";
        QTest::newRow("wrong type")
                << QByteArray("[General]\nBaseURL=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << false
                << "Invalid data type for 'BaseURL'";
        // The user's file may hold the value and cannot be read: nothing can be said about it.
        QTest::newRow("folder where the file should be")
                << QByteArray() << true << "Failed to get data for 'BaseURL'";
    }

    void damagedStore()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QFETCH(QString, error);
        if (asFolder)
            QVERIFY(QDir().mkpath(m_store->userFile()));
        else
            QVERIFY(writeFile(m_store->userFile(), content));

        m_form->show();
        if (error.isEmpty())
            QCOMPARE(m_errors->texts, QStringList());
        else
            QCOMPARE(m_errors->texts, QStringList { error });
        QVERIFY(menuAnswers());

        // A save repairs the store, unless the store cannot be written at all; then it says so.
        m_errors->texts.clear();
        const QString repaired = m_server.baseUrl().toString();
        confirmConfig(repaired);
        if (asFolder) {
            QCOMPARE(m_errors->texts.size(), 1);
            QVERIFY(m_errors->texts.first().startsWith("Failed to set data for 'BaseURL'"));
        } else {
            QCOMPARE(m_errors->texts, QStringList());
            QCOMPARE(Registry().readString("BaseURL"), repaired);
        }
        QCOMPARE(m_form->CurrentBaseURL, repaired);
    }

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
        // Only the bound of 100 tabs is tried here, not the limit per minute.
        const int usualLimit = m_profile->mostWindowsWithoutClick();
        const auto restoreLimit
                = qScopeGuard([&] { m_profile->setMostWindowsWithoutClick(usualLimit); });
        m_profile->setMostWindowsWithoutClick(1000);
        const double before = treeMemoryMiB();
        QVERIFY(showPage(m_server.url("/flood/").toString()));
        // At most 100 client tabs; the rest is refused, and the status line says so.
        QTRY_VERIFY_WITH_TIMEOUT(formPart<QLabel>("Panel3")->text().contains("no more can be"),
                                 120000);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Flooded"), 120000);
        QCOMPARE(tabs()->count(), 101);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/flood/client.php"), 100, 120000);
        QVERIFY(menuAnswers());
        qInfo("memory of the process tree: %.0f MiB before, %.0f MiB with 100 client tabs", before,
              treeMemoryMiB());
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
