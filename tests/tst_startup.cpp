#include "startup.h"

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
        QTest::newRow("other switches kept")
                << QStringList({ "--disable-gpu" }) << QStringList({ "--a" })
                << QStringList({ "--disable-gpu", "--a" });
        // The engine keeps only the last --disable-features: one list must hold both.
        QTest::newRow("feature lists joined")
                << QStringList({ "--disable-features=A,B", "--enable-features=C" })
                << QStringList({ "--disable-features=D", "--enable-features=E" })
                << QStringList({ "--disable-features=A,B,D", "--enable-features=C,E" });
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

    void argumentsHoldTheProgramNameAndItsSwitchesOnly()
    {
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        ApplicationArguments arguments("/opt/quillory/quillory-desktop", { "--a", "--b" });
        QCOMPARE(
                arguments.arguments(),
                QStringList({ "/opt/quillory/quillory-desktop", "--webEngineArgs", "--a", "--b" }));
        QCOMPARE(arguments.argc(), 4);
        QCOMPARE(arguments.argv()[4], nullptr);
    }

    // With the variable set, the engine reads it and not the arguments.
    void switchesGoWhereTheEngineReadsThem()
    {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-features=A");
        ApplicationArguments arguments("quillory-desktop", { "--disable-features=B", "--c" });
        QCOMPARE(arguments.arguments(), QStringList({ "quillory-desktop" }));
        QCOMPARE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                 QString("--disable-gpu --disable-features=A,B --c"));
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
