#include "datafolder.h"
#include "singleinstance.h"
#include "testsupport.h"

#include "browser.h"

#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWebEngineProfile>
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

    // A data folder shared with another machine holds that machine's lock: no socket here reaches
    // the program there, so the start says where it runs instead of asking it to come forward.
    void lockOfAnotherMachineIsSaid()
    {
        const QString lockFile = QDir(localDataFolder()).filePath("instance.lock");
        QVERIFY(writeFile(lockFile,
                          "4242\nquillory-desktop\nother-machine.example\nother-machine-id\n"
                          "other-boot-id\n"));
        SingleInstance instance;
        try {
            instance.claim();
            QFAIL("the lock of another machine was taken or waited for");
        } catch (const Exception &e) {
            QCOMPARE(e.message(),
                     QString("Quillory Desktop is already running for you on "
                             "other-machine.example, which shares this data folder (%1). Close "
                             "it there first.")
                             .arg(QDir::toNativeSeparators(localDataFolder())));
        }
        QVERIFY(QFile::remove(lockFile));
    }

    // A lock that this machine's program left behind when it ended without removing it.
    void lockOfEndedProgramIsTakenOver()
    {
        QProcess ended;
        ended.start("true", {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QVERIFY(writeFile(QDir(localDataFolder()).filePath("instance.lock"),
                          QByteArray::number(pid) + "\nquillory-desktop\n"
                                  + thisMachineName().toUtf8() + "\n" + QSysInfo::machineUniqueId()
                                  + "\n" + QSysInfo::bootUniqueId() + "\n"));
        SingleInstance instance;
        QVERIFY(instance.claim());
    }

    // The browser profile and the lock share the machine's local data folder. Qt's own folder
    // below it is kept, so that nothing moves where the local and the roaming folder are one.
    void browserDataStaysInLocalDataFolder()
    {
        BrowserProfile profile;
        const QString expected = QDir(localDataFolder()).filePath("QtWebEngine/QuilloryDesktop");
        QCOMPARE(profile.engine()->persistentStoragePath(), expected);
        QWebEngineProfile byDefault("QuilloryProbe");
        QCOMPARE(byDefault.persistentStoragePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                         .filePath("QtWebEngine/QuilloryProbe"));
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
        QCOMPARE(socket.absolutePath(), localDataFolder());

        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(activations.wait(10000));
#endif
    }

    // On Windows pipe names are one for the whole machine: the same user signed in twice on a
    // terminal server, or another user, must not reach this user's program of this session.
    void windowsPipeNamePerUserSessionAndFolder_data()
    {
        QTest::addColumn<QString>("sid");
        QTest::addColumn<quint32>("session");
        QTest::addColumn<QString>("folder");
        QTest::newRow("same user, other session") << kSid << quint32(3) << kFolder;
        QTest::newRow("other user, same session")
                << "S-1-5-21-1004336348-1177238915-682003330-1104" << quint32(2) << kFolder;
        QTest::newRow("same user and session, other data folder")
                << kSid << quint32(2) << "0123456789abcdef";
    }

    void windowsPipeNamePerUserSessionAndFolder()
    {
        QFETCH(QString, sid);
        QFETCH(quint32, session);
        QFETCH(QString, folder);
        const QString mine = windowsPipeName(kSid, 2, kFolder);
        QCOMPARE(windowsPipeName(kSid, 2, kFolder), mine);
        QVERIFY(windowsPipeName(sid, session, folder) != mine);
        // A pipe's name is what follows \\.\pipe\: no backslash, at most 256 characters.
        QVERIFY2(!mine.contains('\\') && mine.size() <= 256, qPrintable(mine));
    }

private:
    static inline const QString kSid = "S-1-5-21-1004336348-1177238915-682003330-1103";
    static inline const QString kFolder = "9f86d081884c7d65";
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
