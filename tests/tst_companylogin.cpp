/*
 * Runs the desktop program's form, and in two tests the program itself, against real login servers
 * set up in one temporary folder. initMain() picks ports and fills the environment first, because
 * Kerberos and the web engine read it when they start. The first test that needs a server writes
 * its configuration and starts it; later tests reuse it, and its Daemon member ends it with the
 * test object. Each test then stores a base URL, loads the staff page and checks both what the
 * page shows and what the servers logged. The tests share the Kerberos ticket cache and growing
 * logs, so their order matters.
 */
#include "formtesting.h"
#include "startup.h"

#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

// The realm, the servers' files and their logs live here; the servers run as another user.
static QTemporaryDir &folder()
{
    // Made on first use, which is in initMain(), and deleted at program exit. The test object is a
    // local of main(), so its daemons have stopped before their files go.
    static QTemporaryDir dir;
    return dir;
}

static QString inFolder(const QString &name)
{
    return folder().filePath(name);
}

static quint16 freePort()
{
    // Listening without a port number lets the system choose a free one. The probe closes on
    // return, which leaves the number for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Chosen once in initMain(), because the configuration files, the environment and the base URLs
// must all agree on them.
static quint16 s_kdcPort, s_apachePort, s_squidPort;
// The engine's switches as the test was started with them, before the test's own.
static QByteArray s_engineFlags;

static const char kRealm[] = "QUILLORY.TEST";
// Shown as the failure message when the Kerberos set-up does not succeed.
static const char kKerberosPackages[]
        = "needs krb5-kdc, krb5-admin-server, krb5-user, apache2 and libapache2-mod-auth-gssapi";
// The installation's host name that only the proxy knows.
static const char kProxiedHost[] = "desk.quillory.test";

// A server of the test's own, ended with the test.
class Daemon
{
public:
    ~Daemon() { stop(); }
    // Returns true once something accepts TCP connections on `port`, not merely when the process
    // exists. The program must stay in the foreground, hence the -n, -X and -N arguments of the
    // callers: if it detached, m_process would no longer stand for the server and stop() could not
    // end it.
    bool start(const QString &program, const QStringList &arguments, quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Named after the program without its directory, so "krb5kdc" writes to "krb5kdc.out" in
        // the shared folder.
        m_process.setStandardOutputFile(inFolder(QFileInfo(program).fileName() + ".out"));
        m_process.start(program, arguments);
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor(
                [port] {
                    // A fresh socket for each attempt, limited to 200 ms, so a server that is slow
                    // to listen is tried again until the 10 seconds are up.
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, port);
                    return socket.waitForConnected(200);
                },
                10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks the server to end and gives it 5 seconds before forcing it. Waiting after kill() as
        // well means that the process is gone when stop() returns.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
};

// Runs a command to its end with `input` as its standard input. False if it cannot start, takes
// over 20 seconds, crashes or exits with a code other than 0, so calls can be chained with &&.
static bool runWithInput(const QString &program, const QStringList &arguments,
                         const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    process.write(input);
    // Gives the command an end of file after the input, so that one which reads on does not wait
    // until the timeout.
    process.closeWriteChannel();
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// kadmin.local works on the realm's database directly, so principals can be added before the KDC
// runs. It finds that database through KRB5_KDC_PROFILE.
static bool kadmin(const QString &query)
{
    return runWithInput("kadmin.local", { "-q", query });
}

static QByteArray readLog(const QString &name)
{
    QFile file(inFolder(name));
    // A log that does not exist yet reads as empty, so tests can poll it before the server has
    // written anything.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Logins that companies set up: integrated login (Negotiate with Kerberos) against Apache and a
// Kerberos realm of the test's own, and a proxy that wants a login (squid).
class TestCompanyLogin : public FormTest
{
    Q_OBJECT

public:
    // What the engine and Kerberos read from the environment is set before either starts.
    static void initMain()
    {
        initTestEnvironment();
        s_kdcPort = freePort();
        s_apachePort = freePort();
        s_squidPort = freePort();
        qputenv("KRB5_CONFIG", inFolder("krb5.conf").toLocal8Bit());
        qputenv("KRB5_KDC_PROFILE", inFolder("kdc.conf").toLocal8Bit());
        qputenv("KRB5CCNAME", ("FILE:" + inFolder("ccache")).toLocal8Bit());
        // Turns off the Kerberos replay cache, so no record of used authenticators is kept between
        // requests.
        qputenv("KRB5RCACHETYPE", "none");
        // Squid starts only in proxyLogin(), so the tests before it cannot rely on anything
        // answering at this port.
        qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(s_squidPort).toLocal8Bit());
        // Kept before the localhost switches are merged in below, so that startProgram() can run
        // the program without them. Null, as opposed to empty, means that the variable was not
        // set.
        s_engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // As the program does at start for the stored base URL "http://localhost:.../".
        const QStringList flags
                = QProcess::splitCommand(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                mergeSwitches(flags, integratedLoginSwitches({ "localhost" }))
                        .join(' ')
                        .toLocal8Bit());
    }

private:
    // Idle until startIntegratedLogin() or startProxy() starts them, then left running for the
    // tests that follow.
    Daemon m_kdc;
    Daemon m_apache;
    Daemon m_squid;

    // The servers drop to other users, who must reach their files.
    static bool openFolderToServers()
    {
        // QTemporaryDir makes its folder accessible to the owner only. The servers need to enter
        // and read it, and also to write to it for their logs.
        return QFile::setPermissions(
                folder().path(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    bool writeRealm()
    {
        // Turning off DNS lookup and canonical names keeps the host as "localhost", which must
        // match the principal HTTP/localhost in the keytab. The KDC gets a TCP port besides the
        // usual one because Daemon::start() tests readiness with a TCP connection.
        return writeFile(inFolder("krb5.conf"),
                         QString("[libdefaults]\n default_realm = %1\n dns_lookup_kdc = false\n"
                                 " rdns = false\n dns_canonicalize_hostname = false\n"
                                 "[realms]\n %1 = {\n kdc = 127.0.0.1:%2\n }\n"
                                 "[domain_realm]\n localhost = %1\n")
                                 .arg(kRealm)
                                 .arg(s_kdcPort)
                                 .toUtf8())
                && writeFile(inFolder("kdc.conf"),
                             QString("[kdcdefaults]\n kdc_ports = %2\n kdc_tcp_ports = %2\n"
                                     "[realms]\n %1 = {\n database_name = %3\n"
                                     " key_stash_file = %4\n acl_file = %5\n }\n")
                                     .arg(kRealm)
                                     .arg(s_kdcPort)
                                     .arg(inFolder("principal"), inFolder("stash"),
                                          inFolder("kadm5.acl"))
                                     .toUtf8());
    }

    // Starts the program in `environment` with the engine's switches this suite runs with.
    static void startProgram(QProcess &program, QProcessEnvironment environment)
    {
        // Puts back the switches saved in initMain(). The test's own switch for localhost must not
        // reach the program, or a login there would say nothing about the switches the program
        // works out from its stored base URL.
        if (s_engineFlags.isNull())
            environment.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        else
            environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", QString::fromLocal8Bit(s_engineFlags));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QUILLORY_DESKTOP, {});
    }

    bool writeApacheConfig()
    {
        const QString modules = "/usr/lib/apache2/modules/";
        QString config = QString("ServerRoot %1\nServerName localhost\nListen 127.0.0.1:%2\n"
                                 "PidFile %1/httpd.pid\nErrorLog %1/error.log\n"
                                 "LogFormat \"%u %r %>s\" who\nCustomLog %1/access.log who\n"
                                 "User nobody\nGroup nogroup\nTypesConfig /dev/null\n"
                                 "AddType text/html .php\nDocumentRoot %1/www\n")
                                 .arg(folder().path())
                                 .arg(s_apachePort);
        // For "mime" this adds "LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so".
        for (const char *module :
             { "mpm_prefork", "authn_core", "authz_core", "authz_user", "mime", "auth_gssapi" })
            config += QString("LoadModule %1_module %2mod_%1.so\n").arg(module, modules);
        config += QString("<Location />\n AuthType GSSAPI\n AuthName \"Company login\"\n"
                          " GssapiCredStore keytab:%1\n GssapiAllowedMech krb5\n"
                          " Require valid-user\n</Location>\n")
                          .arg(inFolder("http.keytab"));
        return QDir().mkpath(inFolder("www/desk"))
                && writeFile(inFolder("www/desk/staff.php"),
                             "<!doctype html><title>Staff</title><p>Signed in</p>")
                && writeFile(inFolder("httpd.conf"), config.toUtf8());
    }

    // A realm with the staff member and the web server, its KDC and Apache: started once.
    bool startIntegratedLogin()
    {
        // The keytab marks the realm as set up, so later tests go on with the same realm and
        // servers.
        if (QFileInfo::exists(inFolder("http.keytab")))
            return true;
        const QString keytab = inFolder("http.keytab");
        // The order counts: the database must exist before principals are added, and the keytab
        // before Apache needs it. "create -s" stashes the master key so that the KDC starts
        // without asking for it. The keytab is opened to other users because Apache's workers run
        // as nobody.
        return openFolderToServers() && writeRealm() && writeApacheConfig()
                && runWithInput("kdb5_util", { "create", "-s", "-r", kRealm, "-P", "master key" })
                && kadmin("addprinc -pw staff-password staff")
                && kadmin("addprinc -randkey HTTP/localhost")
                && kadmin("ktadd -k " + keytab + " HTTP/localhost")
                && QFile::setPermissions(keytab, QFileDevice::ReadOwner | QFileDevice::ReadOther)
                && m_kdc.start("krb5kdc", { "-n" }, s_kdcPort)
                && m_apache.start("apache2", { "-X", "-f", inFolder("httpd.conf") }, s_apachePort);
    }

    // The password goes in through standard input, and the ticket lands in the cache file that
    // KRB5CCNAME names, where it stays for later tests until kdestroy().
    static bool kinit() { return runWithInput("kinit", { "staff" }, "staff-password\n"); }
    static bool kdestroy() { return runWithInput("kdestroy", {}); }

    QUrl apacheBaseUrl() const
    {
        // The host must stay "localhost": the service principal, the realm mapping and the switch
        // set in initMain() all use that name.
        return QUrl(QString("http://localhost:%1/desk/").arg(s_apachePort));
    }

    bool startProxy()
    {
        // squid.conf is the last file written before the start, and marks the proxy as set up.
        if (QFileInfo::exists(inFolder("squid.conf")))
            return true;
        QProcess passwd;
        passwd.start("openssl", { "passwd", "-apr1", "proxy password" });
        if (!passwd.waitForFinished() || passwd.exitCode() != 0)
            return false;
        // The hosts file gives squid alone the address of kProxiedHost. Requests with a login are
        // allowed to any port, which the test server's changing port needs, and all others are
        // denied. With no shutdown delay, squid ends well within the time stop() allows.
        const QString config
                = QString("http_port 127.0.0.1:%2\npid_filename %1/squid.pid\n"
                          "cache_log %1/cache.log\naccess_log stdio:%1/proxy-access.log\n"
                          "cache deny all\ncache_mem 8 MB\ncoredump_dir %1\n"
                          "hosts_file %1/hosts\nshutdown_lifetime 0 seconds\n"
                          "auth_param basic program /usr/lib/squid/basic_ncsa_auth %1/passwd\n"
                          "auth_param basic realm Company proxy\n"
                          "acl login proxy_auth REQUIRED\nhttp_access allow login\n"
                          "http_access deny all\n")
                          .arg(folder().path())
                          .arg(s_squidPort);
        return openFolderToServers()
                && writeFile(inFolder("hosts"), QByteArray("127.0.0.1 ") + kProxiedHost + "\n")
                && writeFile(inFolder("passwd"), "staff:" + passwd.readAllStandardOutput())
                && writeFile(inFolder("squid.conf"), config.toUtf8())
                && m_squid.start("squid", { "-N", "-f", inFolder("squid.conf") }, s_squidPort);
    }

private slots:
    // Without a ticket the server's own refusal shows, and nothing breaks.
    void integratedLoginWithoutTicket()
    {
        QVERIFY2(startIntegratedLogin(), kKerberosPackages);
        // kdestroy fails when there is no cache, which is just as good here: what matters is that
        // no ticket is left.
        QVERIFY(kdestroy() || !QFileInfo::exists(inFolder("ccache")));
        std::unique_ptr<QObject> cancel(answerModalDialogs([](QWidget *dialog) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
        }));
        storeBaseUrl(apacheBaseUrl().toString());
        m_form->show();
        QTRY_VERIFY_WITH_TIMEOUT(readLog("access.log").contains("GET /desk/staff.php HTTP/1.1 401"),
                                 kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(adminPage()->title().contains("401"), kLoadTimeout);
        // Looks at the whole log, so this test has to come before those that sign in; test
        // functions run in the order they are declared.
        QVERIFY(!readLog("access.log").contains(" 200"));
        QVERIFY(m_errors->texts.isEmpty());
    }

    // With a ticket the staff page opens as the staff member, without a prompt.
    void integratedLoginWithTicket()
    {
        QVERIFY2(startIntegratedLogin(), kKerberosPackages);
        QVERIFY(kinit());
        int prompts = 0;
        std::unique_ptr<QObject> count(answerModalDialogs([&prompts](QWidget *dialog) {
            ++prompts;
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
        }));
        storeBaseUrl(apacheBaseUrl().toString());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
        // The title alone would not tell who was signed in; the log line names the user whom
        // Apache took from the ticket.
        QVERIFY2(readLog("access.log")
                         .contains("staff@QUILLORY.TEST GET /desk/staff.php HTTP/1.1 200"),
                 readLog("access.log").constData());
        QCOMPARE(prompts, 0);
    }

    // The program itself offers integrated login to the host of its stored base URL.
    void programOffersIntegratedLoginToTheStoredHost()
    {
        QVERIFY2(startIntegratedLogin(), kKerberosPackages);
        QVERIFY(kinit());
        QTemporaryDir home;
        QProcessEnvironment environment = isolatedEnvironment(home.path());
        QVERIFY(writeFile(home.filePath("config/Corvane/Quillory.conf"),
                          "[General]\nBaseURL=" + apacheBaseUrl().toEncoded() + "\n"));
        const QByteArray signedIn = "staff@QUILLORY.TEST GET /desk/staff.php HTTP/1.1 200";
        // Earlier tests may have logged the same line, so only an increase counts: with one there
        // already, the test waits for two.
        const qsizetype before = readLog("access.log").count(signedIn);
        QProcess program;
        startProgram(program, environment);
        // Runs also when a check below fails and returns early, and before `home` is deleted, so
        // the program does not outlive its folder.
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QTRY_COMPARE_WITH_TIMEOUT(readLog("access.log").count(signedIn), before + 1, kLoadTimeout);
    }

    // A visitor's page in a client tab sends "Admin Area" to a host of its choice while the staff
    // page reloads (F5): that host, which answers integrated login, gets no ticket at the next
    // start, neither for the staff page's image from it.
    void noTicketForAHostAPageChose()
    {
        QVERIFY2(startIntegratedLogin(), kKerberosPackages);
        QVERIFY(kinit());
        const QUrl chosen = apacheBaseUrl().resolved(QUrl("staff.php"));
        QUrl visitor = m_server.url("/visitor.php");
        visitor.setHost("localhost");
        const QByteArray probe = chosen.toEncoded() + "?probe";
        // A frame that never arrives keeps the staff page loading after its reload.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QByteArray frame = QString("http://127.0.0.1:%1/").arg(silent.serverPort()).toUtf8();
        // The page opens the visitor's page on its first load only; sessionStorage keeps the
        // reload from opening another. The image asks the chosen host for "?probe", and whether it
        // loads or fails, done() then requests /after-probe, which tells the test that the attempt
        // is over.
        m_server.setPage("/desk/staff.php",
                         "<!doctype html><title>Staff</title><iframe src='" + frame
                                 + "'></iframe><script>if (!sessionStorage.opened) { "
                                   "sessionStorage.opened = 1; open('"
                                 + visitor.toEncoded() + "') }</script><img src='" + probe
                                 + "' onload='done()' onerror='done()'><script>function done() "
                                   "{ new Image().src = '/after-probe' }</script>");
        // Remembers the staff page's frame and checks every 10 ms for a different one. A reload
        // makes a new frame, and as that one never finishes loading, the opener is sent to the
        // chosen address while its reload is still under way.
        m_server.setPage(
                "/visitor.php",
                "<!doctype html><title>Visitor</title><script>"
                "const first = opener.length ? opener[0] : null; document.title = 'Watching';"
                "const watch = setInterval(() => { if (opener.length && opener[0] !== first) "
                "{ clearInterval(watch); opener.location.replace('"
                        + chosen.toEncoded() + "') } }, 10);</script>");
        storeBaseUrl(m_server.url("/desk/").toString());
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(tabs()->widget(1))->title(), QString("Watching"),
                                  kLoadTimeout);
        adminBrowser()->reload();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), chosen, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!adminPage()->title().isEmpty(), kLoadTimeout);

        // The next start, on the settings this run left.
        QTemporaryDir home;
        QProcessEnvironment environment = isolatedEnvironment(home.path());
        // Points the program at the settings of this run instead of an empty home. Had the chosen
        // host been stored as the installation's, the program would now offer it integrated login.
        environment.insert("XDG_CONFIG_HOME", m_store->userDir());
        // The run above has already requested the probe, with the localhost switch on, so both the
        // request count and the log are compared from here on.
        const int probesBefore = m_server.requestCount("/after-probe");
        const qsizetype logBefore = readLog("access.log").size();
        QProcess program;
        startProgram(program, environment);
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/after-probe") > probesBefore,
                                 kLoadTimeout);
        const QByteArray log = readLog("access.log").mid(logBefore);
        // The 401 shows that the probe did reach Apache; without it, the missing user name in the
        // next check would prove nothing.
        QVERIFY2(log.contains("GET /desk/staff.php?probe HTTP/1.1 401"), log.constData());
        QVERIFY2(!log.contains("staff@QUILLORY.TEST GET /desk/staff.php?probe"), log.constData());
    }

    // The installation under a name only the proxy knows: the proxy's login is asked for,
    // naming the proxy, and the staff page comes through it.
    void proxyLogin()
    {
        QVERIFY2(startProxy(), "needs squid and openssl");
        m_server.setPage("/proxied/staff.php", "<!doctype html><title>Staff</title>");
        QStringList prompts;
        std::unique_ptr<QObject> answer(answerModalDialogs([&prompts](QWidget *dialog) {
            auto *user = dialog->findChild<QLineEdit *>("UserName");
            auto *password = dialog->findChild<QLineEdit *>("Password");
            // Only a dialog with both fields is the login prompt; others are dismissed and not
            // counted.
            if (!user || !password) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return false;
            }
            prompts << dialog->findChild<QLabel *>("Prompt")->text();
            QTest::keyClicks(user, "staff");
            QTest::keyClicks(password, "proxy password");
            QTest::keyClick(password, Qt::Key_Return);
            return false;
        }));
        storeBaseUrl(QString("http://%1:%2/proxied/").arg(kProxiedHost).arg(m_server.port()));
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff"), kLoadTimeout);
        // One prompt means that the proxy took the login at the first try and that it was not
        // asked for again.
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts.first().contains(QString("127.0.0.1")), qPrintable(prompts.first()));
        QVERIFY2(prompts.first().contains("proxy"), qPrintable(prompts.first()));
        // Squid logs the user name as a field of its own, so this shows that the request passed
        // the proxy under that login.
        QVERIFY(readLog("proxy-access.log").contains(" staff "));
    }
};

QTEST_MAIN(TestCompanyLogin)
#include "tst_companylogin.moc"
