#include "singleinstance.h"

#include "datafolder.h"
#include "errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <sddl.h>

#include <vector>
#endif

static const char kActivate[] = "activate\n";

QString windowsPipeName(const QString &userSid, quint32 sessionId, const QString &folderHash)
{
    return QString("quillory-desktop-%1-%2-%3").arg(userSid).arg(sessionId).arg(folderHash);
}

#ifdef Q_OS_WIN
// The string form of the SID of the user this process runs as; empty when it cannot be had.
static QString currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    wchar_t *text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

static quint32 currentSessionId()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}
#endif

// One name per data folder, and so per user; on Windows also per session, as the same user may
// be signed in twice on one terminal server, where the pipe names are one for the whole machine.
static QString serverNameFor(const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(QDir(folder).canonicalPath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    const QString folderHash = QString::fromLatin1(hash.toHex().left(16));
#ifdef Q_OS_WIN
    return windowsPipeName(currentUserSid(), currentSessionId(), folderHash);
#else
    const QString name = "quillory-desktop-" + folderHash;
    // In the user's runtime folder (mode 0700): no other user can put a socket there first, as
    // one could under the shared temporary folder. Without a usable runtime folder the user's own
    // data folder serves; a bare name would land in the shared temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? folder : runtime).absoluteFilePath(name);
#endif
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent), m_serverName(serverNameFor(localDataFolder())),
      m_lock(QDir(localDataFolder()).filePath("instance.lock"))
{
    // A lock left by a crashed process is taken over: its process is gone.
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

bool SingleInstance::claim()
{
    if (m_lock.tryLock(0)) {
        // A socket left by a crash would block listening.
        QLocalServer::removeServer(m_serverName);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(m_serverName))
            m_problem = tr("Another start of the program cannot reach this one (%1): it would "
                           "not come forward.")
                                .arg(m_server.errorString());
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError)
        throw Exception(tr("Quillory Desktop cannot start: its data folder %1 cannot be written")
                                .arg(QDir::toNativeSeparators(localDataFolder())));
    // No socket of this machine reaches a program on another one: waiting for it would only
    // end in silence.
    const QString otherMachine = lockingMachineElsewhere();
    if (!otherMachine.isEmpty())
        throw Exception(tr("Quillory Desktop is already running for you on %1, which shares this "
                           "data folder (%2). Close it there first.")
                                .arg(otherMachine, QDir::toNativeSeparators(localDataFolder())));
    askRunningInstanceToShow();
    return false;
}

// The machine named in the lock when it is not this one (a roaming profile or a home folder on
// the network); empty otherwise.
QString SingleInstance::lockingMachineElsewhere() const
{
    qint64 pid = 0;
    QString machine;
    if (!m_lock.getLockInfo(&pid, &machine, nullptr) || machine.isEmpty())
        return QString();
    return machine == thisMachineName() ? QString() : machine;
}

void SingleInstance::askRunningInstanceToShow()
{
#ifdef Q_OS_WIN
    // Windows lets only the process in the foreground hand it on: without this the first one
    // would only flash its taskbar button.
    qint64 pid = 0;
    if (m_lock.getLockInfo(&pid, nullptr, nullptr) && pid > 0)
        AllowSetForegroundWindow(DWORD(pid));
#endif
    // The running program may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}
