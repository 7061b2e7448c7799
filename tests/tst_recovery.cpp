#include "formtesting.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

static const int kRetryTimeout = 40000;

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
        QTRY_COMPARE_WITH_TIMEOUT(m_form->PageControl1->count(), 2, kLoadTimeout);
        QWebEnginePage *client = pageOf(m_form->PageControl1->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("Quillory - Client"), kLoadTimeout);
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
        QTcpServer reserved;
        QVERIFY(reserved.listen(QHostAddress::LocalHost));
        const quint16 port = reserved.serverPort();
        reserved.close();
        storeBaseUrl(QString("http://127.0.0.1:%1/quillory/").arg(port));

        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Cannot reach the server"),
                                  kLoadTimeout);
        QVERIFY2(message(adminPage()).contains("127.0.0.1"), qPrintable(message(adminPage())));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->retryDelay() >= 4000, kRetryTimeout);

        SampleServer late;
        QVERIFY(late.listen(port));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Quillory - Staff panel"),
                                  kRetryTimeout);
        QCOMPARE(adminPage()->url(), late.url("/quillory/staff.php"));
        QVERIFY(m_errors->texts.isEmpty());
    }

    void untrustedCertificateIsRefused()
    {
        QTemporaryDir keys;
        QProcess openssl;
        openssl.start("openssl",
                      { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-keyout", keys.filePath("key.pem"), "-out",
                        keys.filePath("cert.pem") });
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        QFile certFile(keys.filePath("cert.pem"));
        QFile keyFile(keys.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        SampleServer secure;
        secure.sslSetup(QSslCertificate(&certFile), QSslKey(&keyFile, QSsl::Rsa));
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
