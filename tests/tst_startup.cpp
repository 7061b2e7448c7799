/*
 * Checks what is settled before the application object exists: which engine switches the program
 * passes, and by which route. Hosts come from the stored base URL and the remembered served host,
 * integratedLoginSwitches turns hosts into switches, mergeSwitches joins switches with those
 * already set, and ApplicationArguments puts the result in the argument list or in the environment
 * variable. Each step is tested on its own with plain lists, and the host tests use a temporary
 * store. The last two tests change the process's environment, so each sets or clears the variable
 * before it builds its arguments.
 */
#include "installationhosts.h"
#include "startup.h"
#include "testsupport.h"

#include <QtTest>

// The arguments the program gives its application object, whatever it was started with.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void programSwitchesJoinThoseOfTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("none before") << QStringList() << QStringList({ "--a", "--b=1" })
                                     << QStringList({ "--a", "--b=1" });
        // Switches already there come first and the program's follow.
        QTest::newRow("other switches kept")
                << QStringList({ "--disable-gpu" }) << QStringList({ "--a" })
                << QStringList({ "--disable-gpu", "--a" });
        // The engine keeps only the last --disable-features: one list must hold both.
        QTest::newRow("feature lists joined")
                << QStringList({ "--disable-features=A,B", "--enable-features=C" })
                << QStringList({ "--disable-features=D", "--enable-features=E" })
                << QStringList({ "--disable-features=A,B,D", "--enable-features=C,E" });
        // The new value takes the old one's place: --x stays ahead of --y and appears once, as
        // --x=2.
        QTest::newRow("repeated switch takes the program's value")
                << QStringList({ "--x=1", "--y" }) << QStringList({ "--x=2" })
                << QStringList({ "--x=2", "--y" });
    }

    void programSwitchesJoinThoseOfTheEnvironment()
    {
        QFETCH(QStringList, switches);
        QFETCH(QStringList, added);
        QFETCH(QStringList, merged);
        QCOMPARE(mergeSwitches(switches, added), merged);
    }

    // Integrated login: the hosts go on the engine's list under both of its names, and nothing
    // that could widen the list goes on it.
    void integratedLoginListsTheHostsOnly_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("list");
        // A null list stands for "no switches at all", which the test checks separately.
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one host") << QStringList({ "desk.example" }) << "desk.example";
        QTest::newRow("base and served host")
                << QStringList({ "10.0.0.5", "desk.example" }) << "10.0.0.5,desk.example";
        QTest::newRow("IPv6") << QStringList({ "[::1]" }) << "[::1]";
        // QUrl::host() returns an IPv6 address without its brackets, so they are put back; the row
        // above shows that existing ones are not doubled.
        QTest::newRow("IPv6 as QUrl gives it") << QStringList({ "fd00::5" }) << "[fd00::5]";
        // "*" would match every host, the text with a comma would be read as two entries, and the
        // empty one names nothing. All three are dropped and the valid host after them still
        // counts.
        QTest::newRow("pattern or list in a host")
                << QStringList({ "*", "a.example,b.example", "", "desk.example" })
                << "desk.example";
        QTest::newRow("same host twice")
                << QStringList({ "desk.example", "desk.example" }) << "desk.example";
    }

    void integratedLoginListsTheHostsOnly()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, list);
        const QStringList switches = integratedLoginSwitches(hosts);
        // Without hosts the switches are left out altogether, not passed with an empty list.
        if (list.isEmpty()) {
            QVERIFY(switches.isEmpty());
            return;
        }
        QCOMPARE(switches,
                 QStringList(
                         { "--auth-server-whitelist=" + list, "--auth-server-allowlist=" + list }));
        // Delegation would hand the user's credentials on to the server, which goes beyond logging
        // in, so no switch may mention it.
        for (const QString &engineSwitch : switches)
            QVERIFY(!engineSwitch.contains("delegate"));
    }

    // The stored base URL's host, and where it was last served from for that host only.
    void installationHostsAtStart_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("no base URL") << QString() << QStringList();
        // The host is compared in lower case and without its port: "Desk.Example:8443" finds what
        // was remembered for "desk.example".
        QTest::newRow("with scheme and port") << "https://Desk.Example:8443/q/"
                                              << QStringList({ "desk.example", "served.example" });
        QTest::newRow("without scheme")
                << "desk.example/q/" << QStringList({ "desk.example", "served.example" });
        // Read strictly as a URL, "localhost:" could pass for a scheme; it has to be taken as the
        // host.
        QTest::newRow("host name with port, no scheme")
                << "localhost:8080/q/" << QStringList({ "localhost" });
        QTest::newRow("another host than the one served from")
                << "http://10.0.0.5/q/" << QStringList({ "10.0.0.5" });
    }

    void installationHostsAtStart()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QStringList, hosts);
        TemporaryStore store;
        if (!baseUrl.isNull())
            QSettings(store.userFile(), QSettings::IniFormat).setValue("BaseURL", baseUrl);
        // Remembered in every row, so the rows without "served.example" show that it is left out
        // for another host or for none.
        InstallationHosts::rememberServedHost("desk.example", "served.example");
        QCOMPARE(InstallationHosts::atStart(), hosts);
    }

    // Only the user's own file names where the installation was served from: the organisation's
    // file in the same folder (Corvane.conf) and a machine-wide one add no host.
    void installationHostsReadNoFallbacks_data()
    {
        // Paths are relative to the folder that holds the store's user folder, which lets a row
        // reach the system folder beside it.
        QTest::addColumn<QString>("file");
        QTest::newRow("organisation's file") << "user/Corvane.conf";
        QTest::newRow("machine-wide file") << "system/Corvane/QuilloryInstallation.conf";
        QTest::newRow("machine-wide organisation's file") << "system/Corvane.conf";
    }

    void installationHostsReadNoFallbacks()
    {
        QFETCH(QString, file);
        TemporaryStore store;
        QSettings(store.userFile(), QSettings::IniFormat)
                .setValue("BaseURL", "http://desk.example/");
        const QString path = QFileInfo(store.userDir()).dir().filePath(file);
        // The entry names the very host of the base URL, so it would add "evil.example" if this
        // file were read.
        QSettings(path, QSettings::IniFormat).setValue("ServedFrom/desk.example", "evil.example");
        QCOMPARE(InstallationHosts::atStart(), QStringList({ "desk.example" }));
    }

    void argumentsHoldTheProgramNameAndItsSwitchesOnly()
    {
        // A value left in the environment would draw the switches there and away from the
        // arguments.
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        ApplicationArguments arguments("/opt/quillory/quillory-desktop", { "--a", "--b" });
        QCOMPARE(
                arguments.arguments(),
                QStringList({ "/opt/quillory/quillory-desktop", "--webEngineArgs", "--a", "--b" }));
        QCOMPARE(arguments.argc(), 4);
        // As with the argv of main(), a null pointer follows the last of the four arguments.
        QCOMPARE(arguments.argv()[4], nullptr);
    }

    // With the variable set, the engine reads it and not the arguments.
    void switchesGoWhereTheEngineReadsThem()
    {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-features=A");
        ApplicationArguments arguments("quillory-desktop", { "--disable-features=B", "--c" });
        // The switches appear in one place only: with the variable set, the arguments shrink to
        // the program's name.
        QCOMPARE(arguments.arguments(), QStringList({ "quillory-desktop" }));
        // Merged by the same rules as above: B joins A in one list at its old position, and --c
        // goes to the end.
        QCOMPARE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                 QString("--disable-gpu --disable-features=A,B --c"));
        // The environment belongs to the whole process and would otherwise outlive this test.
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
};

// Nothing here needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
