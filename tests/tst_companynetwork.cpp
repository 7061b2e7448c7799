#include "formtesting.h"
#include "installationhosts.h"

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineLoadingInfo>

// Asks to notify while it loads, as the staff page does.
static const QByteArray kStaffPage = R"(<!doctype html><title>Staff</title><body>
<script>
let permission = 'pending';
Notification.requestPermission().then(p => permission = p);
</script></body>)";

// Answers every request with a small page after `delayMs`, or never when it is negative: a frame
// from it keeps its page loading.
class SlowServer : public QTcpServer
{
public:
    explicit SlowServer(int delayMs) : m_delayMs(delayMs)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                answerLater(socket);
        });
        listen(QHostAddress::LocalHost);
    }

    QByteArray url() const
    {
        return QString("http://127.0.0.1:%1/frame").arg(serverPort()).toUtf8();
    }

private:
    void answerLater(QTcpSocket *socket)
    {
        if (m_delayMs < 0)
            return;
        QTimer::singleShot(m_delayMs, socket, [socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                          "2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    }

    int m_delayMs;
};

// Installations as companies run them: reached through the server's redirects, behind a
// sign-in elsewhere, with integrated login, behind a proxy.
class TestCompanyNetwork : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    // Another server on the installation's host (https) and another plain one.
    SampleServer m_secure;
    SampleServer m_other;

    static QUrl on(const SampleServer &server, const QString &host, const QString &path)
    {
        QUrl url = server.url(path);
        url.setHost(host);
        return url;
    }

    void redirect(const QString &path, const QUrl &to)
    {
        m_server.setResponse(path, QByteArray(), { { "Location", to.toEncoded() } },
                             QHttpServerResponder::StatusCode::Found);
    }

    bool startServers()
    {
        // The port is 0 until the server listens, so the certificate is made and the servers are
        // started only once, although the data function and each row call this method. The
        // fingerprint is kept as a property of the server because later calls need it again for
        // the trust entry below.
        if (m_secure.port() == 0) {
            const SelfSignedCertificate certificate = SelfSignedCertificate::make();
            if (certificate.isNull())
                return false;
            m_secure.sslSetup(certificate.certificate, certificate.key);
            if (!m_secure.listen() || !m_other.listen())
                return false;
            m_secure.setProperty("fingerprint", certificate.fingerprint);
        }
        BrowserProfile::current()->trustedCertificates().trust(
                "127.0.0.1", m_secure.port(), m_secure.property("fingerprint").toString());
        for (SampleServer *server : { &m_server, &m_secure, &m_other })
            server->setPage("/desk/staff.php", kStaffPage);
        redirect("/tohttps/staff.php", on(m_secure, "127.0.0.1", "/desk/staff.php"));
        redirect("/toname/staff.php", on(m_server, "localhost", "/desk/staff.php"));
        redirect("/toport/staff.php", on(m_other, "127.0.0.1", "/desk/staff.php"));
        // Ends on index.php, on another host and port, for loadEndingElsewhereMovesNothing.
        m_server.setResponse(
                "/toname-nostaff/staff.php", QByteArray(),
                { { "Location", on(m_other, "localhost", "/desk/index.php").toEncoded() } },
                QHttpServerResponder::StatusCode::Found);
        return true;
    }

    void run(const QString &script) { adminPage()->runJavaScript(script); }

    // The staff page with a frame that keeps it loading and, once per session and after the
    // frame is there, a chat with a visitor's page elsewhere. The visitor sends "Admin Area" on to
    // `to` at once, or when the staff page has loaded again (it watches the frame through
    // window.opener).
    void serveStaffPageWithVisitor(const QUrl &to, bool atOnce, const QByteArray &frame)
    {
        const QUrl visitor = on(m_other, "localhost", "/visitor.php");
        m_server.setPage("/desk/staff.php",
                         kStaffPage + "<iframe src='" + frame
                                 + "'></iframe><script>if (!sessionStorage.opened) { "
                                   "sessionStorage.opened = 1; open('"
                                 + visitor.toEncoded() + "') }</script>");
        m_other.setPage(
                "/visitor.php",
                "<!doctype html><title>Visitor</title><script>"
                "const first = opener.length ? opener[0] : null; document.title = 'Watching';"
                "const watch = setInterval(() => {"
                "  if (" + QByteArray(atOnce ? "true" : "opener.length && opener[0] !== first")
                        + ") { clearInterval(watch); opener.location.replace('" + to.toEncoded()
                        + "') }"
                          "}, 10);</script>");
    }

    // The staff page with a frame that takes a moment, and a meta refresh to `to` that the
    // first load of a session leaves out unless `atOnce`.
    void serveStaffPageWithRefresh(const QUrl &to, bool atOnce, const QByteArray &frame)
    {
        m_server.setPage("/desk/staff.php",
                         kStaffPage + "<script>if (" + (atOnce ? "true" : "sessionStorage.seen")
                                 + ") document.write(\"<meta http-equiv=refresh content='0;url="
                                 + to.toEncoded()
                                 + "'>\"); sessionStorage.seen = 1</script><iframe src='" + frame
                                 + "'></iframe>");
    }

private slots:
    // Wherever the server's own redirects take the staff page it is the installation: no bar,
    // its windows become client tabs, it may notify. A sign-in page elsewhere, or a page that an
    // opener sends "Admin Area" to, is not.
    void installationFollowsItsRedirects_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QUrl>("lands");
        QTest::addColumn<bool>("installation");
        // The expected addresses contain the servers' ports, so the servers must be listening
        // before the rows are built.
        QVERIFY(startServers());
        const QString base = m_server.url("/").toString();
        // clang-format off
        QTest::newRow("typed http, served https on the same host")
                << base + "tohttps/" << "" << on(m_secure, "127.0.0.1", "/desk/staff.php") << true;
        QTest::newRow("typed IP, served by host name")
                << base + "toname/" << "" << on(m_server, "localhost", "/desk/staff.php") << true;
        QTest::newRow("typed on one port, served on another")
                << base + "toport/" << "" << on(m_other, "127.0.0.1", "/desk/staff.php") << true;
        QTest::newRow("sign-in elsewhere and back")
                << base + "sso/" << "sso" << m_server.url("/sso/staff.php") << true;
        QTest::newRow("opener sends Admin Area to another host's staff.php")
                << base + "desk/" << "opener" << on(m_other, "localhost", "/desk/staff.php") << false;
        // clang-format on
    }

    void installationFollowsItsRedirects()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, how);
        QFETCH(QUrl, lands);
        QFETCH(bool, installation);
        QVERIFY(startServers());
        if (how == "sso") {
            const QUrl signIn = on(m_server, "localhost", "/idp/login.php");
            m_server.setPage("/idp/login.php",
                             "<!doctype html><title>Sign in</title><form action='"
                                     + lands.toEncoded() + "'><button>Sign in</button></form>");
            m_server.setHandler(
                    "/sso/staff.php",
                    [this, signIn](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                        if (m_server.requestCount("/sso/staff.php") == 1)
                            SampleServer::writeResponse(std::move(responder), QByteArray(),
                                                        { { "Location", signIn.toEncoded() } },
                                                        QHttpServerResponder::StatusCode::Found);
                        else
                            responder.write(kStaffPage, "text/html");
                    });
        }
        storeBaseUrl(baseUrl);
        m_form->show();
        WebBrowser *admin = adminBrowser();
        if (how == "sso") {
            QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Sign in"), kLoadTimeout);
            QTRY_VERIFY(admin->originBar()->isVisibleTo(admin));
            run("document.forms[0].submit()");
        }
        if (how == "opener") {
            QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
            run("window.open('client.php?id=1')");
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            QWebEnginePage *client = pageOf(tabs()->widget(1));
            QTRY_VERIFY_WITH_TIMEOUT(client->url().path().endsWith("client.php"), kLoadTimeout);
            client->runJavaScript(QString("window.opener.location = '%1'").arg(lands.toString()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url().adjusted(QUrl::RemoveQuery), lands,
                                  kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
        if (how == "opener") {
            // F5 there is not the program's load of the installation either.
            QSignalSpy reloaded(adminPage(), &QWebEnginePage::loadFinished);
            admin->reload();
            QVERIFY(reloaded.wait(kLoadTimeout));
        }

        QTRY_COMPARE(admin->originBar()->isVisibleTo(admin), !installation);
        const int tabsBefore = tabs()->count();
        run("window.open('client.php?id=2')");
        if (installation) {
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), tabsBefore + 1, kLoadTimeout);
            QCOMPARE(tabs()->tabText(tabsBefore), QString("Client"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
            QCOMPARE(tabs()->count(), tabsBefore);
        }
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(adminPage(), "permission").toString(),
                                  QString(installation ? "granted" : "denied"), kLoadTimeout);
        // The next start offers integrated login to the host the installation was served from.
        if (installation)
            QVERIFY(InstallationHosts::atStart().contains(lands.host()));
        else
            QVERIFY(!InstallationHosts::atStart().contains(lands.host()));
    }

    // The installation is the base URL's origin: another service on its host (another port),
    // or plain http where the installation is https, is a site elsewhere.
    void otherServicesOnTheHostAreForeign_data()
    {
        QTest::addColumn<bool>("secureBase");
        QTest::newRow("another port") << false;
        QTest::newRow("http on an https installation's host") << true;
    }

    void otherServicesOnTheHostAreForeign()
    {
        QFETCH(bool, secureBase);
        QVERIFY(startServers());
        const SampleServer &base = secureBase ? m_secure : m_server;
        const SampleServer &other = secureBase ? m_server : m_other;
        storeBaseUrl(base.url("/desk/").toString());
        m_form->show();
        WebBrowser *admin = adminBrowser();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
        QVERIFY(!admin->originBar()->isVisibleTo(admin));
        const QUrl service = on(other, "127.0.0.1", "/desk/staff.php");
        run(QString("location.href = '%1'").arg(service.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), service, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);

        QTRY_VERIFY(admin->originBar()->isVisibleTo(admin));
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(adminPage(), "permission").toString(), QString("denied"),
                                  kLoadTimeout);
        run("window.open('client.php?id=2')");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
        QCOMPARE(tabs()->count(), 1);
    }

    // A page's navigation is never the server's redirect, whatever type the engine gives it: not
    // another window's opener.location.replace, not a meta refresh, not while "Admin Area" is
    // reloaded (the same address commits again) nor at the first start. "Admin Area" ends on the
    // page's choice with the bar; that host may not notify and is not offered integrated login at
    // the next start, also when its name does not resolve.
    void pageCannotMoveTheInstallation_data()
    {
        QTest::addColumn<QString>("load");
        QTest::addColumn<QString>("navigation");
        QTest::addColumn<QUrl>("to");
        QVERIFY(startServers());
        const QUrl elsewhere = on(m_other, "localhost", "/desk/staff.php");
        const QUrl unresolved("http://intranet-files.invalid/staff.php");
        for (const QString load : { "F5", "Config OK, same address", "first start" }) {
            // clang-format off
            QTest::addRow("%s, opener.location.replace", qPrintable(load)) << load << "opener" << elsewhere;
            QTest::addRow("%s, meta refresh", qPrintable(load)) << load << "refresh" << elsewhere;
            QTest::addRow("%s, opener to a name that does not resolve", qPrintable(load)) << load << "opener" << unresolved;
            // clang-format on
        }
    }

    void pageCannotMoveTheInstallation()
    {
        QFETCH(QString, load);
        QFETCH(QString, navigation);
        QFETCH(QUrl, to);
        QVERIFY(startServers());
        const bool atOnce = load == "first start";
        SlowServer slowFrame(navigation == "refresh" ? 300 : -1);
        if (navigation == "opener")
            serveStaffPageWithVisitor(to, atOnce, slowFrame.url());
        else
            serveStaffPageWithRefresh(to, atOnce, slowFrame.url());
        const QString baseUrl = m_server.url("/desk/").toString();
        storeBaseUrl(baseUrl);
        QObject watching;
        bool ended = false;
        connect(adminPage(), &QWebEnginePage::loadingChanged, &watching,
                [&](const QWebEngineLoadingInfo &info) {
                    ended = ended
                            || (info.url() == to
                                && info.status() != QWebEngineLoadingInfo::LoadStartedStatus);
                });
        m_form->show();
        WebBrowser *admin = adminBrowser();
        if (!atOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
            if (navigation == "opener") {
                QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
                QTRY_COMPARE_WITH_TIMEOUT(pageOf(tabs()->widget(1))->title(), QString("Watching"),
                                          kLoadTimeout);
            }
            if (load == "F5")
                admin->reload();
            else
                QVERIFY(answerConfig(baseUrl) && waitForTick());
        }
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), to, kLoadTimeout);

        QTRY_VERIFY(admin->originBar()->isVisibleTo(admin));
        QVERIFY(!BrowserProfile::current()->allowsNotifications(originOf(to)));
        if (to.host() == "localhost")
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(adminPage(), "permission").toString(),
                                      QString("denied"), kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(ended, kLoadTimeout);
        QVERIFY(!InstallationHosts::atStart().contains(to.host()));
    }

    // Only where the program's own load ends counts, and only a staff page there.
    void loadEndingElsewhereMovesNothing()
    {
        QVERIFY(startServers());
        m_other.setPage("/desk/index.php", "<!doctype html><title>Elsewhere</title>");
        storeBaseUrl(m_server.url("/toname-nostaff/").toString());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Elsewhere"), kLoadTimeout);
        // The title has already shown that the load ended, so this answer is final and needs no
        // polling. The address uses the host and port that the redirect led to, with the path
        // reduced to "/".
        QVERIFY(!BrowserProfile::current()->isInstallation(on(m_other, "localhost", "/")));
        QTRY_VERIFY(adminBrowser()->originBar()->isVisibleTo(adminBrowser()));
    }
};

QTEST_MAIN(TestCompanyNetwork)
#include "tst_companynetwork.moc"
