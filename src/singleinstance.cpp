#include "singleinstance.h"

#include "errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

static const char kActivate[] = "activate\n";

static QString dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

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
    : QObject(parent), m_serverName(serverNameFor(dataFolder())),
      m_lock(QDir(dataFolder()).filePath("instance.lock"))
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
                                .arg(QDir::toNativeSeparators(dataFolder())));
    askRunningInstanceToShow();
    return false;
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
