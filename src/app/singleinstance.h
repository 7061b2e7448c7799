#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

class QLocalSocket;

// The name of the pipe later starts reach the running program by on Windows: one per user (the
// string form of their SID), session and data folder (a hash of its path).
QString windowsPipeName(const QString &userSid, quint32 sessionId, const QString &folderHash);

// Keeps one running program per user and data folder, so that two processes never share one
// browser profile. A second start asks the first to come forward and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);

    // True when this process is the one to run; false when another already runs (it has been
    // asked to come forward). Throws when the data folder cannot be written, and when the
    // program runs on another machine that shares the data folder.
    bool claim();
    // Why later starts cannot ask this one to come forward; empty when they can.
    QString problem() const { return m_problem; }
    QString serverName() const { return m_server.fullServerName(); }

signals:
    void activationRequested();

private:
    void acceptRequests();
    void readRequest(QLocalSocket *socket);
    void askRunningInstanceToShow();
    QString lockingMachineElsewhere() const;

    QString m_serverName;
    QString m_problem;
    QLockFile m_lock;
    QLocalServer m_server;
};
