#pragma once

#include "startherequestion.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>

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
    // Asked whether to take over the lock of another machine; true to start here.
    using StartHereQuestion = std::function<bool(const LockElsewhere &)>;

    explicit SingleInstance(StartHereQuestion startHere = askToStartHere,
                            QObject *parent = nullptr);

    // True when this process is the one to run; false when another already runs (it has been
    // asked to come forward), or another machine holds the lock and the user chose not to take it
    // over. Throws when the data folder cannot be written, when another machine's lock cannot be
    // taken over, and when the program that runs on this machine cannot be reached.
    bool claim();
    // Why later starts cannot ask this one to come forward; empty when they can.
    QString problem() const { return m_problem; }
    QString serverName() const { return m_server.fullServerName(); }

signals:
    void activationRequested();

private:
    void listen();
    void acceptRequests();
    void readRequest(QLocalSocket *socket);
    bool startHereInstead(const QString &machine);
    bool askRunningInstanceToShow(qint64 pid);
    QString unansweredMessage(qint64 pid) const;

    StartHereQuestion m_startHere;
    QString m_serverName;
    QString m_problem;
    QLockFile m_lock;
    QLocalServer m_server;
};
