/*
 * Runs one program in its own temporary home and later ends it with its helpers. The constructor
 * only sets up the home and the log; start() has to succeed before commandLine() or window() has a
 * process id to work with. stop() is also called by the destructor and returns at once if the
 * process is not running.
 */
#include "session.h"
#include "environment.h"
#include "files.h"
#include "results.h"
#include "xdotool.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <signal.h>

namespace {
// Limits only the wait for the process to start, not for its window to appear.
const int kStartTimeoutMs = 60000;
} // namespace

Session::Session(const Program &program, int id, const QString &workDir)
    : m_program(program), m_id(id)
{
    m_home = std::make_unique<QTemporaryDir>(workDir + "/home-XXXXXX");
    const QString log = QString("%1/run-%2-%3.log").arg(workDir).arg(id).arg(program.key);
    m_process.setStandardOutputFile(log);
    // Appending lets stderr share the file with stdout instead of truncating it.
    m_process.setStandardErrorFile(log, QIODevice::Append);
}

qint64 Session::start(const QUrl &base, const QElapsedTimer &clock)
{
    m_process.setProcessEnvironment(isolatedEnvironment(m_home->path()));
    const QStringList arguments = m_program.prepare(m_home->path(), base);
    // Read after prepare(), so that setting up the home is not counted in the launch time.
    const qint64 launchNs = clock.nsecsElapsed();
    m_process.start(m_program.executable, arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs))
        throw Failure {
            QString("%1 does not start: %2").arg(m_program.executable, m_process.errorString()),
            true
        };
    return launchNs;
}

QString Session::commandLine() const
{
    // The kernel separates the arguments with NUL bytes and ends the last with one, which becomes
    // the blank that trimmed() removes.
    QByteArray line = readFile(QString("/proc/%1/cmdline").arg(pid()));
    line.replace('\0', ' ');
    return QString::fromLocal8Bit(line).trimmed();
}

QString Session::window()
{
    // An empty result is not kept, so a call made before the window shows simply searches again
    // next time.
    if (m_window.isEmpty())
        m_window = visibleWindow(pid(), m_program.windowName).section('\n', 0, 0);
    return m_window;
}

void Session::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Each helper with its start time, so that a later process with a reused id is spared.
    QHash<int, qint64> helpers;
    // Collected while the program still runs, because pid() is 0 once it has ended.
    for (const ProcTree::Process &process : sample()) {
        if (process.pid != pid())
            helpers.insert(process.pid, ProcTree::startTime(process.pid));
    }
    ::kill(pid(), SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        ::kill(pid(), SIGKILL);
        m_process.waitForFinished(5000);
    }
    QDeadlineTimer askDeadline(5000);
    QDeadlineTimer giveUp(15000);
    // Signals the remaining helpers about every 100 ms: SIGTERM for the first 5 seconds, then
    // SIGKILL until 15 seconds have passed.
    while (!giveUp.hasExpired()) {
        QList<int> alive;
        for (auto it = helpers.cbegin(); it != helpers.cend(); ++it) {
            if (ProcTree::isAlive(it.key()) && ProcTree::startTime(it.key()) == *it)
                alive.append(it.key());
        }
        if (alive.isEmpty())
            return;
        for (int helper : alive)
            ::kill(helper, askDeadline.hasExpired() ? SIGKILL : SIGTERM);
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    err() << "(some helper processes of " << m_program.label << " did not end) ";
}

int foreignEngineProcesses(const Session *ours)
{
    const QList<int> tree = ours ? ProcTree::pids(ours->pid()) : QList<int>();
    int foreign = 0;
    // Adds 1 for each engine process outside our tree; without a session the tree is empty and all
    // of them count.
    for (int pid : ProcTree::engineProcesses())
        foreign += !tree.contains(pid);
    return foreign;
}
