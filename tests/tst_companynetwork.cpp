#include "formtesting.h"
#include "installationhosts.h"

#include <QLabel>

// Asks to notify while it loads, as the staff page does.
static const QByteArray kStaffPage = R"(<!doctype html><title>Staff</title><body>
<script>
let permission = 'pending';
Notification.requestPermission().then(p => permission = p);
</script></body>)";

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
            // The first request is sent to the sign-in page and later ones get the staff page. The
            // form there submits to this same address, so signing in makes the second request.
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
            // The sign-in page is on localhost while the installation was typed with another host,
            // so the bar has to show until the user is back.
            QTRY_VERIFY(admin->originBar()->isVisibleTo(admin));
            run("document.forms[0].submit()");
        }
        if (how == "opener") {
            QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
            run("window.open('client.php?id=1')");
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            QWebEnginePage *client = pageOf(tabs()->widget(1));
            // The new tab exists before its page has loaded. A script run too early would not come
            // from the client page that the staff page opened.
            QTRY_VERIFY_WITH_TIMEOUT(client->url().path().endsWith("client.php"), kLoadTimeout);
            client->runJavaScript(QString("window.opener.location = '%1'").arg(lands.toString()));
        }
        // Submitting the form appends a query, even an empty one, which is dropped before
        // comparing. The address is checked as well as the title because the staff page has the
        // same title on each server.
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
        // The opener row already has a client tab, so it starts from 2 here. Counting from the
        // current number lets the rows share the checks, and it is also the index of a newly added
        // tab.
        const int tabsBefore = tabs()->count();
        run("window.open('client.php?id=2')");
        if (installation) {
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), tabsBefore + 1, kLoadTimeout);
            QCOMPARE(tabs()->tabText(tabsBefore), QString("Client"));
        } else {
            // Waiting for the message first shows that the window was refused. Comparing the tab
            // count alone could pass before the request had been handled.
            QTRY_VERIFY_WITH_TIMEOUT(formPart<QLabel>("Panel3")->text().contains("without a click"),
                                     kLoadTimeout);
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
