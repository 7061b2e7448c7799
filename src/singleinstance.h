#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

// Keeps one running program per user and data folder, so that two processes never share one
// browser profile. A second start asks the first to come forward and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);

    // True when this process is the one to run; false when another already runs (it has been
    // asked to come forward).
    bool claim();

signals:
    void activationRequested();

private:
    void askRunningInstanceToShow();

    QString m_serverName;
    QLockFile m_lock;
    QLocalServer m_server;
};
