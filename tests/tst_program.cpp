#include "sampleserver.h"
#include "testsupport.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>

static const int kTimeout = 60000;

static QString xdotool(const QStringList &arguments)
{
    return runTool("xdotool", arguments);
}

// The program as its users start it: its own process, on a display, against the sample
// installation.
class TestProgram : public QObject
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs an X display and xdotool");
        QVERIFY(m_server.listen());
    }
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_program = std::make_unique<QProcess>();
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    void cleanup()
    {
        if (m_program->state() != QProcess::NotRunning) {
            m_program->kill();
            m_program->waitForFinished();
        }
    }

    void opensStaffPageAndExitsWithZero()
    {
        writeSetting("[General]\nBaseURL=" + m_server.baseUrl().toEncoded() + "\n");
        const int before = m_server.requestCount("/quillory/staff.php");
        start();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), before + 1,
                                  kTimeout);
        QVERIFY(exitThroughMenu());
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
    }

    void firstRunCreatesTheSetting()
    {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(settingsFile()), kTimeout);
        QSettings stored(settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value("BaseURL"), QVariant(QString()));
        QVERIFY(exitThroughMenu());
        QCOMPARE(m_program->exitCode(), 0);
    }

    void persistentLoginSurvivesRestart()
    {
        m_server.setResponse("/keep/staff.php", "<!doctype html><title>Staff</title>",
                             { { "Content-Type", "text/html" },
                               { "Set-Cookie", "remember=yes; Max-Age=86400; Path=/" },
                               { "Set-Cookie", "visit=1; Path=/" } });
        writeSetting("[General]\nBaseURL=" + m_server.url("/keep/").toEncoded() + "\n");
        for (int run = 1; run <= 2; ++run) {
            start();
            QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/keep/staff.php"), run, kTimeout);
            QVERIFY(exitThroughMenu());
        }
        // The staff page of the second run: later requests of that run carry the cookies it set.
        QByteArray cookie;
        for (const SampleServer::Request &request : m_server.requests()) {
            if (request.path == "/keep/staff.php")
                cookie = request.cookie;
        }
        QVERIFY2(cookie.contains("remember=yes"), cookie.constData());
        QVERIFY2(!cookie.contains("visit=1"), cookie.constData());
    }

    void secondStartBringsTheFirstForward()
    {
        writeSetting("[General]\nBaseURL=" + m_server.baseUrl().toEncoded() + "\n");
        start();
        QVERIFY(windowAppears());
        QVERIFY(chooseFromMenu({ "Down", "Down", "Return" }, // Quillory > Minimize to tray
                               [this](int ms) {
                                   return QTest::qWaitFor([this] { return mainWindow().isEmpty(); },
                                                          ms);
                               }));

        QProcess second;
        second.setProcessEnvironment(m_program->processEnvironment());
        second.start(QUILLORY_DESKTOP, {});
        QVERIFY(second.waitForFinished(kTimeout));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(windowAppears());
        QVERIFY(exitThroughMenu());
    }

    void crashedInstanceDoesNotBlockTheNext()
    {
        start();
        QVERIFY(windowAppears());
        m_program->kill();
        QVERIFY(m_program->waitForFinished(kTimeout));

        start();
        QVERIFY(windowAppears());
        QVERIFY(exitThroughMenu());
    }

    void unwritableDataFolderIsReported()
    {
        QVERIFY(writeFile(m_home->filePath("data"), "a file where the data folder should be"));
        start();
        QVERIFY(endsAfterErrorBox());
    }

    // A data folder shared with another machine (a roaming profile, a home folder on the
    // network) where the program runs: this start says so and ends, and never opens the browser
    // profile that the other machine has open.
    void lockOfAnotherMachineIsReported()
    {
        const QString dataFolder = m_home->filePath("data/Corvane/Quillory Desktop");
        QVERIFY(writeFile(dataFolder + "/instance.lock",
                          "4242\nquillory-desktop\nother-machine.example\nother-machine-id\n"
                          "other-boot-id\n"));
        start();
        QVERIFY(endsAfterErrorBox());
        QVERIFY(!QFileInfo::exists(dataFolder + "/QtWebEngine"));
        QVERIFY(QFileInfo::exists(dataFolder + "/instance.lock"));
    }

    // Neither Qt nor the engine reads the command line: no other platform, and no debugging port
    // that would open the logged-in session to every local user.
    void commandLineIsIgnored()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        writeSetting("[General]\nBaseURL=" + m_server.baseUrl().toEncoded() + "\n");
        const int before = m_server.requestCount("/quillory/staff.php");
        start({ "-platform", "offscreen", "--webEngineArgs",
                QString("--remote-debugging-port=%1").arg(port) });
        QVERIFY(windowAppears());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), before + 1,
                                  kTimeout);

        QTcpSocket debugger;
        debugger.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!debugger.waitForConnected(kTimeout));
        QCOMPARE(debugger.error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(exitThroughMenu());
        QCOMPARE(m_program->exitCode(), 0);
    }

    // scripts/demo --redirect: the address printed first redirects the staff page to the
    // installation under the name localhost, on its other port.
    void sampleServerRedirectsToItsInstallation()
    {
        QProcess server;
        const auto stop = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished();
        });
        const QStringList printed = startSampleServer(server, { "--redirect" });
        QVERIFY(!printed.isEmpty());
        const QUrl base(printed.value(0));
        QNetworkAccessManager network;
        QNetworkRequest request(base.resolved(QUrl("staff.php")));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> entry(network.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(entry->isFinished(), kTimeout);
        QCOMPARE(entry->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        const QUrl served(QString::fromUtf8(entry->rawHeader("Location")));
        QCOMPARE(served.host(), QString("localhost"));
        QVERIFY(served.port() != base.port());
        QVERIFY2(printed.contains("Its staff page redirects to "
                                  + served.adjusted(QUrl::RemoveFilename).toString()),
                 qPrintable(printed.join('|')));
        std::unique_ptr<QNetworkReply> staff(network.get(QNetworkRequest(served)));
        QTRY_VERIFY_WITH_TIMEOUT(staff->isFinished(), kTimeout);
        QCOMPARE(staff->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    void sampleServerOpensItsSupervisorAreaWithThePrintedLogin_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("http") << QStringList {};
        QTest::newRow("https") << QStringList { "--https" };
    }

    // What scripts/demo prints is what the sample server asks for: its address, the login of its
    // supervisor area and, over https, the fingerprint of the certificate it serves.
    void sampleServerOpensItsSupervisorAreaWithThePrintedLogin()
    {
        QFETCH(QStringList, options);
        QProcess server;
        const auto stop = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished();
        });
        const QStringList printed = startSampleServer(server, options);
        QVERIFY(!printed.isEmpty());
        const QUrl base(printed.value(0));
        QCOMPARE(base.scheme(), options.isEmpty() ? "http" : "https");
        static const QRegularExpression loginLine(
                "^Supervisor area (\\S+): user (\\S+), password (\\S+)$");
        const QRegularExpressionMatch login = loginLine.match(printed.value(1));
        QVERIFY2(login.hasMatch(), qPrintable(printed.join('|')));
        const QString fingerprint
                = printed.filter("Certificate SHA-256 fingerprint: ").value(0).section(": ", 1);
        QCOMPARE(fingerprint.isEmpty(), options.isEmpty());

        QNetworkAccessManager network;
        QStringList served;
        connect(&network, &QNetworkAccessManager::sslErrors, this,
                [&](QNetworkReply *reply, const QList<QSslError> &) {
                    served << reply->sslConfiguration()
                                      .peerCertificate()
                                      .digest(QCryptographicHash::Sha256)
                                      .toHex(':')
                                      .toUpper();
                    if (served.constLast() == fingerprint)
                        reply->ignoreSslErrors();
                });
        int asked = 0;
        connect(&network, &QNetworkAccessManager::authenticationRequired, this,
                [&](QNetworkReply *, QAuthenticator *authenticator) {
                    ++asked;
                    authenticator->setUser(login.captured(2));
                    authenticator->setPassword(login.captured(3));
                });
        const auto get = [&network](const QUrl &url) {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            return finished.wait(kTimeout) && reply->error() == QNetworkReply::NoError
                    ? QString::fromUtf8(reply->readAll())
                    : reply->errorString();
        };
        QVERIFY(get(base.resolved(QUrl("staff.php"))).contains("<title>Quillory - Staff panel"));
        QCOMPARE(asked, 0);
        QCOMPARE(login.captured(1), base.path() + "admin/");
        const QString area = get(base.resolved(QUrl("admin/")));
        QVERIFY2(area.contains("<title>Quillory - Supervisor area"), qPrintable(area));
        QCOMPARE(asked, 1);
        QCOMPARE(served.isEmpty(), options.isEmpty());
        for (const QString &certificate : served)
            QCOMPARE(certificate, fingerprint);
    }

private:
    // Starts the sample server as scripts/demo does; what it printed at start, line by line.
    static QStringList startSampleServer(QProcess &server, const QStringList &options)
    {
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QUILLORY_SAMPLE_SERVER, options);
        if (!server.waitForReadyRead(kTimeout))
            return {};
        return QString::fromUtf8(server.readAll()).split('\n');
    }

    // xdotool now and then misses a window that is there, so a window counts as there once it
    // has been seen, without asking again.
    bool windowAppears() const
    {
        return QTest::qWaitFor([this] { return !mainWindow().isEmpty(); }, kTimeout);
    }

    QString mainWindow() const { return visibleMainWindow(m_program->processId()); }

    // The program shows an error box without its main window, and ends with 0 once it is
    // confirmed.
    bool endsAfterErrorBox()
    {
        QString box;
        // An error box carries the application title alone.
        if (!QTest::qWaitFor(
                    [&] {
                        box = visibleWindow(m_program->processId(), "^Quillory Desktop$");
                        return !box.isEmpty();
                    },
                    kTimeout))
            return false;
        if (!mainWindow().isEmpty())
            return false;
        xdotool({ "windowfocus", "--sync", box, "key", "Return" });
        return m_program->waitForFinished(kTimeout) && m_program->exitCode() == 0;
    }

    QString settingsFile() const { return m_home->filePath("config/Corvane/Quillory.conf"); }

    void writeSetting(const QByteArray &content) { QVERIFY(writeFile(settingsFile(), content)); }

    void start(const QStringList &arguments = {})
    {
        QProcessEnvironment env = isolatedEnvironment(m_home->path());
        // The engine reads its switches from here, when set, instead of the command line.
        if (!arguments.isEmpty())
            env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        m_program->setProcessEnvironment(env);
        m_program->start(QUILLORY_DESKTOP, arguments);
        QVERIFY(m_program->waitForStarted(kTimeout));
    }

    // Opens the menu "Quillory" with the mouse and picks an item with the keys, as a user would;
    // like a user, again if the window was not ready for the first click.
    bool chooseFromMenu(const QStringList &keys, const std::function<bool(int ms)> &waitUntilDone)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString window = mainWindow();
            if (!window.isEmpty()) {
                xdotool({ "key", "Escape" }); // a menu left open by an earlier attempt
                xdotool({ "mousemove", "--window", window, "20", "8", "click", "1" });
                xdotool(QStringList { "key" } + keys);
            }
            if (waitUntilDone(kTimeout / 10))
                return true;
        }
        return false;
    }

    bool exitThroughMenu()
    {
        return chooseFromMenu({ "Up", "Return" }, // Quillory > Exit
                              [this](int ms) { return m_program->waitForFinished(ms); });
    }

    SampleServer m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_program;
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
