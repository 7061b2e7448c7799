#include "singleinstance.h"

#include "datafolder.h"
#include "errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

static const char kActivate[] = "activate\n";

// One name per data folder, and so per user.
static QString serverNameFor(const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(QDir(folder).canonicalPath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    const QString name = "quillory-desktop-" + QString::fromLatin1(hash.toHex().left(16));
#ifdef Q_OS_WIN
    return name;
#else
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
