#include "singleinstance.h"
#include "singleinstance_platform.h"

#include "datafolder.h"
#include "errors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <optional>

static const char kActivate[] = "activate\n";

QString windowsPipeName(const QString &userSid, quint32 sessionId, const QString &folderHash)
{
    return QString("quillory-desktop-%1-%2-%3").arg(userSid).arg(sessionId).arg(folderHash);
}

static bool inAnotherSession(qint64 pid)
{
    // No process: 0 would name the system's idle process on Windows and the caller elsewhere.
    if (pid <= 0)
        return false;
    const std::optional<qint64> holder = sessionOfProcess(pid);
    const std::optional<qint64> own = sessionOfProcess(QCoreApplication::applicationPid());
    return holder && own && *holder != *own;
}

// One name per data folder, and so per user.
static QString serverNameFor(const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(QDir(folder).canonicalPath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    return instanceServerName(folder, QString::fromLatin1(hash.toHex().left(16)));
}

SingleInstance::SingleInstance(StartHereQuestion startHere, QObject *parent)
    : QObject(parent), m_startHere(std::move(startHere)),
      m_serverName(serverNameFor(localDataFolder())),
      m_lock(QDir(localDataFolder()).filePath("instance.lock"))
{
    // A lock left by a crashed process is taken over: its process is gone. A lock of another
    // machine is never stale by itself: only the user can tell that it no longer runs there.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this,
            guardedSlot(this, &SingleInstance::acceptRequests));
}

void SingleInstance::acceptRequests()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this,
                guardedSlot([this, socket] { readRequest(socket); }));
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->readAll().contains(kActivate))
        emit activationRequested();
}

void SingleInstance::listen()
{
    // A socket left by a crash would block listening.
    QLocalServer::removeServer(m_serverName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_serverName))
        m_problem = tr("Another start of the program cannot reach this one (%1): it would "
                       "not come forward.")
                            .arg(m_server.errorString());
}

bool SingleInstance::claim()
{
    // The second try is for a lock that its holder removed between the two looks at it.
    qint64 pid = 0;
    QString machine;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_lock.tryLock(0)) {
            listen();
            return true;
        }
        if (m_lock.error() != QLockFile::LockFailedError)
            throw Exception(
                    tr("Quillory Desktop cannot start: its data folder %1 cannot be written")
                            .arg(QDir::toNativeSeparators(localDataFolder())));
        if (m_lock.getLockInfo(&pid, &machine, nullptr))
            break;
    }
    // No socket of this machine reaches a program on another one: waiting for it would only
    // end in silence.
    if (!machine.isEmpty() && machine != thisMachineName())
        return startHereInstead(machine);
    if (askRunningInstanceToShow(pid))
        return false;
    throw Exception(unansweredMessage(pid));
}

// Another machine that shares the data folder holds the lock. The user may know that it no
// longer runs there; then this start takes the lock over.
bool SingleInstance::startHereInstead(const QString &machine)
{
    const LockElsewhere lock { machine, QFileInfo(m_lock.fileName()).lastModified(),
                               localDataFolder() };
    if (!m_startHere(lock))
        return false;
    // Removing fails where the program there still holds the file open (Windows) or locked
    // (NFS): then it still runs after all.
    if (!m_lock.removeStaleLockFile() || !m_lock.tryLock(0))
        throw Exception(tr("Quillory Desktop cannot start here: %1 still holds its data folder "
                           "(%2). Close it there first.")
                                .arg(machine, QDir::toNativeSeparators(localDataFolder())));
    listen();
    return true;
}

// True when the program that holds the lock was reached and asked to come forward.
bool SingleInstance::askRunningInstanceToShow(qint64 pid)
{
    if (!kServerReachesOtherSessions && inAnotherSession(pid))
        return false;
    if (pid > 0)
        allowToComeForward(pid);
    // The running program may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Why the program that holds the lock on this machine could not be reached; a start never ends
// without a word.
QString SingleInstance::unansweredMessage(qint64 pid) const
{
    if (pid <= 0)
        return tr("Quillory Desktop cannot start: the lock file %1 names no program. If Quillory "
                  "Desktop does not run for you anywhere, delete that file.")
                .arg(QDir::toNativeSeparators(m_lock.fileName()));
    if (inAnotherSession(pid))
        return tr("Quillory Desktop is already running for you in another session on this "
                  "computer. Close it there first.");
    return tr("Quillory Desktop is already running for you on this computer (process %1), but it "
              "does not answer. Close it, or end that process if it does not close.")
            .arg(pid);
}
