#include "formtesting.h"

#include <QTcpServer>

static const int kRetryTimeout = 40000;

// Accepts every connection, notes when a request for `path` came and closes without an answer.
class SilentServer : public QTcpServer
{
public:
    explicit SilentServer(QByteArray path) : m_path(std::move(path))
    {
        m_clock.start();
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        listen(QHostAddress::LocalHost);
    }

    QString url() const
    {
        return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromLatin1(m_path));
    }

    // Milliseconds since the server started, one per request for the path.
    QList<qint64> requestTimes;

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        if (request.startsWith("GET " + m_path + "staff.php "))
            requestTimes << m_clock.elapsed();
        socket->abort();
    }

    QByteArray m_path;
    QElapsedTimer m_clock;
};

// A port on which nothing listens.
static quint16 closedPort()
{
    QTcpServer reserved;
    reserved.listen(QHostAddress::LocalHost);
    return reserved.serverPort();
}

// "Admin Area" comes back by itself after a crash and after an outage; certificates that do not
// check out are refused with a page that says why.
class TestRecovery : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    static QString message(QWebEnginePage *page)
    {
        return evaluate(page, "document.getElementById('message').textContent").toString();
    }

private slots:
    void killedRendererReloadsAdminArea()
    {
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript("window.open('client.php?id=9')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QWebEnginePage *client = pageOf(tabs()->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), chatTitle("9"), kLoadTimeout);
        const int loads = m_server.requestCount("/quillory/staff.php");
        QSignalSpy titles(adminPage(), &QWebEnginePage::titleChanged);

        // Pages opened by the staff page share its renderer: both go down together.
        QVERIFY(killRenderer(adminPage()));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), loads + 1,
                                  kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Quillory - Staff panel"),
                                  kLoadTimeout);
        QVERIFY(titles.contains({ QString("This page stopped working") }));
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("This page stopped working"),
                                  kLoadTimeout);
        QVERIFY2(message(client).contains("Press F5"), qPrintable(message(client)));

        // A page that goes down again right after coming back is not reloaded in a loop.
        QVERIFY(killRenderer(adminPage()));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("This page stopped working"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains("Press F5"), qPrintable(message(adminPage())));
    }

    void unreachableServerIsTriedUntilItAnswers()
    {
        const quint16 port = closedPort();
        storeBaseUrl(QString("http://127.0.0.1:%1/quillory/").arg(port));

        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains("127.0.0.1"), qPrintable(message(adminPage())));
        // The second wait, of 4 seconds, counts down: the first attempt again failed.
        QTRY_VERIFY_WITH_TIMEOUT(message(adminPage()).contains("Trying again in 3 seconds."),
                                 kRetryTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(message(adminPage()).contains("Trying again in 1 second."),
                                 kRetryTimeout);

        SampleServer late;
        QVERIFY(late.listen(port));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Quillory - Staff panel"),
                                  kRetryTimeout);
        QCOMPARE(adminPage()->url(), late.url("/quillory/staff.php"));
        QVERIFY(m_errors->texts.isEmpty());
    }

    // A page that opened a window from "Admin Area" sends it to a server that cannot be reached,
    // then puts a sign-in form of its own in place of the message: the message, its retry
    // and the installation's look are gone, and the form says where it comes from.
    void pageReplacingTheMessageIsMarked()
    {
        m_server.setPage("/foreign/opener.html", "<!doctype html><title>Foreign</title>");
        m_server.setPage("/foreign/signin.html",
                         "<!doctype html><title>Sign in</title><form>Password: "
                         "<input type=password></form>");
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/opener.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Foreign"), kLoadTimeout);
        const auto send = [&](const QUrl &url) {
            return evaluate(foreign, QString("opener.location = '%1'; 'sent'").arg(url.toString()));
        };
        QCOMPARE(send(QString("http://127.0.0.1:%1/quillory/staff.php").arg(closedPort())),
                 QVariant("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        WebBrowser *admin = adminBrowser();
        QVERIFY(admin->showsMessage());

        QCOMPARE(send(elsewhere("/foreign/signin.html")), QVariant("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Sign in"), kLoadTimeout);
        QVERIFY(!admin->showsMessage());
        QTRY_VERIFY(admin->originBar()->isVisibleTo(admin));
        QCOMPARE(admin->originBar()->text(),
                 QString("Not your Quillory installation: localhost:%1").arg(m_server.port()));
        QCOMPARE(admin->address(), elsewhere("/foreign/signin.html"));
    }

    // The pauses are the ones the message announces: 2 seconds, then 4.
    void retriesWaitAsAnnounced()
    {
        SilentServer silent("/quillory/");
        storeBaseUrl(silent.url());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(silent.requestTimes.size(), 3, kRetryTimeout);
        const QList<qint64> &at = silent.requestTimes;
        for (int i = 1; i <= 2; ++i) {
            const qint64 announced = 1000 << i;
            const qint64 waited = at[i] - at[i - 1];
            QVERIFY2(waited >= announced - 100 && waited < announced * 3 / 2,
                     qPrintable(QString("attempt %1 came %2 ms after the one before, announced "
                                        "%3 ms")
                                        .arg(i + 1)
                                        .arg(waited)
                                        .arg(announced)));
        }
    }

    // The message says what went wrong, the whole address that was tried (a typing error in it
    // shows there) and where to change it.
    void messageSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("tried");
        const quint16 port = closedPort();
        QTest::newRow("refused") << QString("http://127.0.0.1:%1/q/").arg(port)
                                 << "the connection was refused (net::ERR_CONNECTION_REFUSED)."
                                 << QString("http://127.0.0.1:%1/q/staff.php").arg(port);
        QTest::newRow("not found") << "http://quillory.invalid/q/"
                                   << "the server name was not found (net::ERR_NAME_NOT_RESOLVED)."
                                   << "http://quillory.invalid/q/staff.php";
        // Read as the host "htp" and a path, as an address bar reads it.
        QTest::newRow("colon left out")
                << QString("htp//127.0.0.1:%1/quillory").arg(port)
                << "htp cannot be reached: the server name was not found"
                << QString("http://htp//127.0.0.1:%1/quillory/staff.php").arg(port);
    }

    void messageSaysWhatHappened()
    {
        QFETCH(QString, base);
        QFETCH(QString, words);
        QFETCH(QString, tried);
        storeBaseUrl(base);
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains(words), qPrintable(message(adminPage())));
        QCOMPARE(evaluate(adminPage(), "document.getElementById('note').textContent").toString(),
                 "The address tried: " + tried + ". To change it, choose Quillory > Config.");
    }

    void closedConnectionIsNamed()
    {
        SilentServer silent("/q/");
        storeBaseUrl(silent.url());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains("the server closed the connection"),
                 qPrintable(message(adminPage())));
    }

    // F5 on the message loads at once; the retry that was pending does not load again later.
    void reloadDropsThePendingRetry()
    {
        const quint16 port = closedPort();
        storeBaseUrl(QString("http://127.0.0.1:%1/quillory/").arg(port));
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        SampleServer late;
        QVERIFY(late.listen(port));

        QTest::keyClick(m_form.get(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Quillory - Staff panel"),
                                  kLoadTimeout);
        QSignalSpy loads(adminPage(), &QWebEnginePage::loadStarted);
        // The retry was due 2 seconds after the failure.
        QVERIFY(!loads.wait(3000));
        QCOMPARE(late.requestCount("/quillory/staff.php"), 1);
    }

    // A load asked for after a crash is not repeated by the crash's own reload.
    void navigateDropsThePendingCrashReload()
    {
        QVERIFY(showStaffPage());
        QVERIFY(killRenderer(adminPage()));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("This page stopped working"),
                                  kLoadTimeout);
        const int before = m_server.requestCount("/desk/staff.php");

        adminBrowser()->Navigate(m_server.url("/desk/staff.php").toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/desk/staff.php"), before + 1,
                                  kLoadTimeout);
        QSignalSpy loads(adminPage(), &QWebEnginePage::loadStarted);
        // The crash reload was due 3 seconds after the crash.
        QVERIFY(!loads.wait(4000));
        QCOMPARE(m_server.requestCount("/desk/staff.php"), before + 1);
    }

    void untrustedCertificateIsRefused()
    {
        const SelfSignedCertificate untrusted = SelfSignedCertificate::make();
        QVERIFY(!untrusted.certificate.isNull() && !untrusted.key.isNull());
        SampleServer secure;
        secure.sslSetup(untrusted.certificate, untrusted.key);
        QVERIFY(secure.listen());
        storeBaseUrl(QString("https://127.0.0.1:%1/quillory/").arg(secure.port()));

        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Certificate refused"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains("127.0.0.1"), qPrintable(message(adminPage())));
        QVERIFY(secure.requests().isEmpty());
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
