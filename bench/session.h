#pragma once

#include "proctree.h"
#include "program.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// One start of one program: its throwaway home, its process and the processes it started.
class Session
{
public:
    Session(const Program &program, int id, const QString &workDir);
    ~Session() { stop(); }

    const Program &program() const { return m_program; }
    int id() const { return m_id; }
    const QProcess &process() const { return m_process; }
    int pid() const { return int(m_process.processId()); }
    // Found in the command line of every helper the program starts, detached ones included.
    QByteArray marker() const { return m_home->path().toLocal8Bit(); }
    QList<ProcTree::Process> sample() const { return ProcTree::sample(pid(), marker()); }

    // Starts the program on the installation at `base`; returns when, on `clock`, in ns.
    qint64 start(const QUrl &base, const QElapsedTimer &clock);
    QString commandLine() const;
    // The program's window that takes the keyboard, found once.
    QString window();
    // Ends the program and whatever it started: asked first, then killed.
    void stop();

private:
    Program m_program;
    int m_id;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_process;
    QString m_window;
};

// Engine processes on the machine that are not `ours`' (any Chromium-based engine). They share
// the engine's libraries with the measured ones, lowering their PSS, and take CPU time.
int foreignEngineProcesses(const Session *ours);
