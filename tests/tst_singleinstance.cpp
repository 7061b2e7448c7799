#include "datafolder.h"
#include "singleinstance.h"
#include "testsupport.h"

#include "browser.h"

#include <QLocalServer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWebEngineProfile>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

#include <memory>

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
    // the program there, and only the user can tell whether it still runs there. "Close" ends this
    // start and leaves the lock alone; "Start here" takes it over and starts as usual.
    void lockOfAnotherMachineOffersToStartHere_data()
    {
        QTest::addColumn<bool>("startHere");
        QTest::newRow("Close") << false;
        QTest::newRow("Start here") << true;
    }

    void lockOfAnotherMachineOffersToStartHere()
    {
        QFETCH(bool, startHere);
        const QByteArray otherLock = "4242\nquillory-desktop\nother-machine.example\n"
                                     "other-machine-id\nother-boot-id\n";
        QVERIFY(writeFile(lockFile(), otherLock));
        const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2).addSecs(-600);
        QVERIFY(setModified(lockFile(), twoDaysAgo));
        const auto removeLock = qScopeGuard([this] { QFile::remove(lockFile()); });

        std::optional<LockElsewhere> asked;
        SingleInstance instance([&](const LockElsewhere &lock) {
            asked = lock;
            return startHere;
        });
        QCOMPARE(instance.claim(), startHere);
        QVERIFY(asked);
        QCOMPARE(asked->machine, QString("other-machine.example"));
        QCOMPARE(asked->since.toSecsSinceEpoch(), twoDaysAgo.toSecsSinceEpoch());
        QCOMPARE(asked->folder, localDataFolder());
        if (!startHere) {
            QCOMPARE(readFile(lockFile()), otherLock);
            return;
        }
        qint64 pid = 0;
        QString machine;
        QVERIFY(QLockFile(lockFile()).getLockInfo(&pid, &machine, nullptr));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(machine, thisMachineName());
        // A later start here reaches this one.
        QSignalSpy activations(&instance, &SingleInstance::activationRequested);
        SingleInstance second([](const LockElsewhere &) -> bool {
            throw std::logic_error("asked about this machine's own lock");
        });
        QVERIFY(!second.claim());
        QVERIFY(activations.wait(10000));
    }

    // The question names the machine, the folder and since when, says what starting anyway would
    // do, and does nothing unless "Start here" is chosen: Enter and Esc close.
    void startHereQuestionIsNotTheDefault_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("startHere");
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("Close") << "Close" << false;
        QTest::newRow("Start here") << "Start here" << true;
    }

    void startHereQuestionIsNotTheDefault()
    {
        QFETCH(QString, answer);
        QFETCH(bool, startHere);
        const QDateTime since(QDate(2026, 12, 30), QTime(7, 45));
        const LockElsewhere lock { "desk-07", since, "/home/staff/.local/share/Corvane" };
        const std::unique_ptr<QMessageBox> question = startHereQuestion(lock);
        QCOMPARE(question->windowTitle(), QString("Quillory Desktop"));
        QVERIFY2(question->text().contains(" on desk-07, "), qPrintable(question->text()));
        QVERIFY2(question->text().contains(QDir::toNativeSeparators(lock.folder)),
                 qPrintable(question->text()));
        QVERIFY2(question->text().contains(QLocale().toString(since, QLocale::ShortFormat)),
                 qPrintable(question->text()));
        QVERIFY2(question->informativeText().contains(
                         "If it still runs there, starting here as well would damage the browser "
                         "data"),
                 qPrintable(question->informativeText()));
        QStringList buttons;
        for (QAbstractButton *button : question->buttons())
            buttons << button->text();
        buttons.sort();
        QCOMPARE(buttons, QStringList({ "Close", "Start here" }));
        QCOMPARE(question->defaultButton()->text(), QString("Close"));
        QCOMPARE(question->escapeButton()->text(), QString("Close"));

        QTimer::singleShot(0, this, [answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            if (answer == "Enter" || answer == "Esc") {
                QTest::keyClick(box, answer == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        });
        QCOMPARE(askToStartHere(lock), startHere);
    }

    // A program of this user holds the lock on this machine and its socket answers nobody (it
    // listens elsewhere, hangs, or runs in another session, which on Windows has a pipe of its
    // own): the start says so instead of ending without a word.
    void liveLockHolderThatDoesNotAnswerIsSaid_data()
    {
        QTest::addColumn<bool>("anotherSession");
        QTest::addColumn<QString>("message");
        QTest::newRow("this session")
                << false
                << "Quillory Desktop is already running for you on this computer (process %1), "
                   "but it does not answer. Close it, or end that process if it does not close.";
        QTest::newRow("another session")
                << true
                << "Quillory Desktop is already running for you in another session on this "
                   "computer. Close it there first.";
    }

    void liveLockHolderThatDoesNotAnswerIsSaid()
    {
#ifndef Q_OS_UNIX
        QSKIP("The holder is put into a session of its own with setsid()");
#else
        QFETCH(bool, anotherSession);
        QFETCH(QString, message);
        QProcess holder;
        if (anotherSession)
            holder.setChildProcessModifier([] { setsid(); });
        holder.start("sleep", { "60" });
        QVERIFY(holder.waitForStarted());
        const auto endHolder = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
            QFile::remove(lockFile());
        });
        // As QLockFile writes it: the process's name tells a live holder from a reused pid.
        QVERIFY(writeFile(lockFile(),
                          QByteArray::number(holder.processId()) + "\nsleep\n"
                                  + thisMachineName().toUtf8() + "\n" + QSysInfo::machineUniqueId()
                                  + "\n" + QSysInfo::bootUniqueId() + "\n"));
        SingleInstance instance([](const LockElsewhere &) -> bool {
            throw std::logic_error("asked about this machine's own lock");
        });
        try {
            instance.claim();
            QFAIL("the start ended without a word, or took a live program's lock");
        } catch (const Exception &e) {
            if (message.contains("%1"))
                message = message.arg(holder.processId());
            QCOMPARE(e.message(), message);
        }
#endif
    }

    // A lock file that names no program (cut short by a power failure) is never stale for Qt:
    // the start says which file it is instead of ending without a word.
    void lockWithoutProgramIsNamed()
    {
        QVERIFY(writeFile(lockFile(), "\n"));
        const auto removeLock = qScopeGuard([] { QFile::remove(lockFile()); });
        SingleInstance instance;
        try {
            instance.claim();
            QFAIL("the start ended without a word, or took the lock");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(lockFile())),
                     qPrintable(e.message()));
        }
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
    static QString lockFile()
    {
        return QDir(localDataFolder()).filePath("instance.lock");
    }

    static bool setModified(const QString &path, const QDateTime &time)
    {
        QFile file(path);
        return file.open(QIODevice::ReadWrite)
                && file.setFileTime(time, QFileDevice::FileModificationTime);
    }

    static inline const QString kSid = "S-1-5-21-1004336348-1177238915-682003330-1103";
    static inline const QString kFolder = "9f86d081884c7d65";
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
