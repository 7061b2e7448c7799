#include "singleinstance.h"
#include "testsupport.h"

#include <QLocalServer>
#include <QStandardPaths>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

// The name Qt gives the runtime folder it makes under the temporary folder.
static QString userName()
{
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}
#endif

// One running program per user: where it listens for later starts, and what it says when it
// cannot.
class TestSingleInstance : public QObject
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private slots:
    void initTestCase() { QCoreApplication::setOrganizationName("Corvane"); }

    void laterStartReachesTheFirstInItsRuntimeFolder()
    {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        SingleInstance first;
        QVERIFY(first.claim());
        QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
        const QFileInfo socket(first.serverName());
        QCOMPARE(socket.absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
        // A socket of the same name in the shared temporary folder, as another user could make.
        QLocalServer squatter;
        QVERIFY(squatter.listen(socket.fileName()));
        QVERIFY(squatter.fullServerName() != first.serverName());

        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(activations.wait(10000));
        QVERIFY(!squatter.hasPendingConnections());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void listenFailureIsSaid()
    {
        // A socket path longer than the system allows.
        QTemporaryDir base;
        const QString runtime = base.filePath(QString(120, 'r'));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(
                runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        SingleInstance instance;
        QVERIFY(instance.claim());
        QVERIFY2(instance.problem().contains("cannot reach this one"),
                 qPrintable(instance.problem()));
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Without a usable runtime folder (another user made /tmp/runtime-<name> first) the socket
    // goes to the user's own data folder, never to the shared temporary folder.
    void withoutRuntimeFolderTheDataFolderServes()
    {
#ifndef Q_OS_UNIX
        QSKIP("Only Unix has runtime folders");
#else
        QTemporaryDir temp;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", tmpdir);
            if (tmpdir.isEmpty())
                qunsetenv("TMPDIR");
        });
        // Taken by somebody else: a file of that name, which no runtime folder can be.
        const QString taken = temp.filePath("runtime-" + userName());
        QVERIFY(writeFile(taken, "taken"));
        if (!QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty())
            QSKIP("This Qt finds a runtime folder of its own");

        SingleInstance first;
        QVERIFY(first.claim());
        QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
        const QFileInfo socket(first.serverName());
        QVERIFY2(socket.isAbsolute(), qPrintable(first.serverName()));
        QCOMPARE(socket.absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(activations.wait(10000));
#endif
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
