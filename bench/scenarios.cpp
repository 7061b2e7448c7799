#include "scenarios.h"
#include "benchserver.h"
#include "files.h"
#include "pages.h"
#include "results.h"
#include "session.h"
#include "xdotool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const int kStartTimeoutMs = 60000;
const int kLoadTimeoutMs = 120000;
const int kCycleTimeoutMs = 30000;
// How long a keyboard close may take before the context menu is tried instead.
const int kCloseTimeoutMs = 3000;

class Bench
{
public:
    Bench(const Options &options, const QList<Program> &programs)
        : m_options(options), m_programs(programs), m_results(options, programs)
    {
        m_quietWaitLeftMs = options.quietWaitSeconds * 1000;
    }

    int run()
    {
        if (!m_server.listen()) {
            err() << "cannot listen on 127.0.0.1\n";
            return 1;
        }
        QDir().mkpath(m_options.workDir);
        m_results.start();
        try {
            for (int round = 1; round <= m_options.rounds; ++round) {
                for (const Program &program : m_programs)
                    m_results.record(measureOpen(program, 0, round, 0));
                for (int count : m_options.counts) {
                    const bool idle = count == m_options.idleCount && round <= m_options.idleRounds
                            && m_options.idleSeconds > 0;
                    for (const Program &program : m_programs)
                        m_results.record(measureOpen(program, count, round,
                                                     idle ? m_options.idleSeconds : 0));
                }
            }
            if (m_options.cycles > 0) {
                for (const Program &program : m_programs)
                    m_results.record(measureCycles(program));
            }
        } catch (const Failure &failure) {
            err() << "FAILED: " << failure.message << Qt::endl;
            m_results.fail(failure.message);
            return 1;
        }
        return 0;
    }

private:
    using Condition = std::function<bool()>;

    // Runs the event loop, and with it the bench server, until `done` or the timeout. A program
    // that ends meanwhile has crashed.
    bool waitFor(const Condition &done, int timeoutMs, const Session &session)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            checkRunning(session);
            if (deadline.hasExpired())
                return false;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    void checkRunning(const Session &session) const
    {
        if (session.process().state() == QProcess::NotRunning)
            throw Failure { QString("%1 ended during the run (exit code %2; see %3/run-%4-%5.log)")
                                    .arg(session.program().label)
                                    .arg(session.process().exitCode())
                                    .arg(m_options.workDir)
                                    .arg(session.id())
                                    .arg(session.program().key),
                            true };
    }

    // Lets the program run for `ms` without the bench waking up meanwhile (idle CPU is measured
    // during such pauses), unless the program ends.
    void pause(int ms, const Session &session)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        QObject::connect(&session.process(), &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        checkRunning(session);
    }

    // Starts `program` on a new run's pages and waits for the staff page to load.
    std::unique_ptr<Session> launch(const Program &program, Events *events,
                                    const QByteArray &staffPage, QJsonObject *result)
    {
        waitForQuietMachine(result);
        const int id = m_nextRun++;
        const QUrl base = m_server.serve(id, events, staffPage);
        auto session = std::make_unique<Session>(program, id, m_options.workDir);
        events->launchNs = session->start(base, m_server.clock());
        if (!waitFor([events] { return events->staffRequestMs >= 0; }, kStartTimeoutMs, *session))
            throw Failure { program.label + " does not open the staff page", true };
        m_results.noteCommandLine(program, session->commandLine());
        (*result)["staffRequestMs"] = events->staffRequestMs;
        if (!waitFor([events] { return events->staffLoadMs >= 0; }, kLoadTimeoutMs, *session))
            throw Failure { program.label + ": the staff page does not finish loading" };
        (*result)["staffLoadMs"] = events->staffLoadMs;
        return session;
    }

    void waitForQuietMachine(const Session &session)
    {
        bool told = false;
        while (foreignEngineProcesses(&session) > 0 && m_quietWaitLeftMs > 0) {
            if (!told) {
                err() << "(waiting for other engine processes to end) ";
                err().flush();
                told = true;
            }
            pause(500, session);
            m_quietWaitLeftMs -= 500;
        }
    }

    void waitForQuietMachine(QJsonObject *result)
    {
        QElapsedTimer waited;
        waited.start();
        bool told = false;
        while (foreignEngineProcesses(nullptr) > 0 && m_quietWaitLeftMs > 0) {
            if (!told) {
                err() << "(waiting for other engine processes to end) ";
                err().flush();
                told = true;
            }
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
            m_quietWaitLeftMs -= 500;
        }
        if (told)
            (*result)["waitedForQuietSeconds"] = waited.elapsed() / 1000.0;
        (*result)["foreignEngineProcessesAtLaunch"] = int(ProcTree::engineProcesses().size());
        (*result)["loadAverage"]
                = QString::fromLatin1(readFile("/proc/loadavg")).section(QLatin1Char(' '), 0, 2);
    }

    // The median of three samples a moment apart, after the program had time to settle.
    QList<ProcTree::Process> settledMemory(const Session &session, int settleMs)
    {
        pause(settleMs, session);
        waitForQuietMachine(session);
        QList<QList<ProcTree::Process>> samples;
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                pause(500, session);
            samples.append(session.sample());
        }
        std::sort(samples.begin(), samples.end(), [](const auto &a, const auto &b) {
            return ProcTree::totalPssKb(a) < ProcTree::totalPssKb(b);
        });
        return samples.at(1);
    }

    // Launch, staff page, `count` client windows opened by its load event, memory, idle CPU.
    QJsonObject measureOpen(const Program &program, int count, int round, int idleSeconds)
    {
        QJsonObject result { { "program", program.key },
                             { "scenario", "open" },
                             { "clients", count },
                             { "round", round } };
        err() << QString("[round %1/%2] %3, %4 client pages: ")
                         .arg(round)
                         .arg(m_options.rounds)
                         .arg(program.label)
                         .arg(count);
        err().flush();
        Events *e = m_server.newEvents();
        std::unique_ptr<Session> session;
        try {
            session = launch(program, e,
                             BenchPages::staffPage(BenchPages::Mode::OpenAll, count, false,
                                                   program.opensOneByOne),
                             &result);
            if (!waitFor([e, count] { return e->clientLoadMs.size() >= count; }, kLoadTimeoutMs,
                         *session))
                throw Failure {
                    QString("%1 of %2 client pages loaded").arg(e->clientLoadMs.size()).arg(count)
                };
            if (count > 0)
                result["clientsLoadedMs"]
                        = *std::max_element(e->clientLoadMs.cbegin(), e->clientLoadMs.cend());
            const QList<ProcTree::Process> memory
                    = settledMemory(*session,
                                    count > 0 ? std::max(m_options.settleMs, m_options.hiddenMs)
                                              : m_options.settleMs);
            result["memory"] = memoryJson(memory);
            if (idleSeconds > 0) {
                const QList<ProcTree::Process> before = session->sample();
                const qint64 start = m_server.clock().nsecsElapsed();
                pause(idleSeconds * 1000, *session);
                const QList<ProcTree::Process> after = session->sample();
                const double seconds = (m_server.clock().nsecsElapsed() - start) / 1e9;
                const double cpuSeconds = double(ProcTree::cpuTicksBetween(before, after))
                        / ProcTree::ticksPerSecond();
                result["idleSeconds"] = seconds;
                result["idleCpuPercent"] = 100 * cpuSeconds / seconds;
                QJsonObject byKind;
                const auto ticks = ProcTree::cpuTicksByKind(before, after);
                for (auto it = ticks.cbegin(); it != ticks.cend(); ++it)
                    byKind[QString::fromLatin1(it.key())]
                            = 100.0 * *it / ProcTree::ticksPerSecond() / seconds;
                result["idleCpuPercentByKind"] = byKind;
            }
            session->stop();
        } catch (const Failure &failure) {
            if (failure.fatal)
                throw;
            result["error"] = failure.message;
        }
        printResult(result);
        return result;
    }

    // Client windows opened and closed one after another; memory at the checkpoints.
    QJsonObject measureCycles(const Program &program)
    {
        QJsonObject result { { "program", program.key },
                             { "scenario", "cycles" },
                             { "cycles", m_options.cycles } };
        err() << QString("[cycles] %1, %2 client pages opened and closed: ")
                         .arg(program.label)
                         .arg(m_options.cycles);
        err().flush();
        Events *e = m_server.newEvents();
        std::unique_ptr<Session> session;
        QJsonArray checkpoints;
        try {
            session = launch(program, e,
                             BenchPages::staffPage(BenchPages::Mode::Cycle, 0,
                                                   program.close == Program::ByPage, false),
                             &result);
            QElapsedTimer cycling;
            cycling.start();
            qint64 measuring = 0;
            for (int i = 0;; ++i) {
                if (m_options.checkpoints.contains(i)) {
                    QElapsedTimer measure;
                    measure.start();
                    const QList<ProcTree::Process> memory
                            = settledMemory(*session, m_options.settleMs);
                    checkpoints.append(QJsonObject { { "cycles", i },
                                                     { "pssKb", ProcTree::totalPssKb(memory) },
                                                     { "memory", memoryJson(memory) } });
                    measuring += measure.elapsed();
                }
                if (i == m_options.cycles)
                    break;
                e->allowed = i + 1;
                if (!waitFor([e, i] { return e->clientLoadMs.contains(i); }, kCycleTimeoutMs,
                             *session))
                    throw Failure { QString("client page %1 did not load").arg(i) };
                if (i == 0) {
                    // Measured while the first client tab is still open.
                    QElapsedTimer measure;
                    measure.start();
                    result["oneClientOpenPssKb"]
                            = ProcTree::totalPssKb(settledMemory(*session, m_options.settleMs));
                    measuring += measure.elapsed();
                }
                if (program.close == Program::Keyboard)
                    closeActiveTab(*session, e, i);
                if (!waitFor([e, i] { return e->closed.contains(i); }, kCycleTimeoutMs, *session))
                    throw Failure { QString("client page %1 was not closed").arg(i) };
            }
            e->ended = true;
            // Opening, loading and closing only, without the pauses for the memory samples.
            result["cyclingSeconds"] = (cycling.elapsed() - measuring) / 1000.0;
            session->stop();
        } catch (const Failure &failure) {
            if (failure.fatal)
                throw;
            result["error"] = failure.message;
        }
        result["checkpoints"] = checkpoints;
        if (program.close == Program::Keyboard)
            result["closedWith"] = m_keyboardCloseWorks.value(program.key, true)
                    ? "Ctrl+W"
                    : "the tab bar's context menu (Ctrl+W closed nothing)";
        else
            result["closedWith"] = "w.close() from the staff page";
        printResult(result);
        return result;
    }

    // Ctrl+W as a user presses it; where that closes nothing, the tab bar's context menu.
    void closeActiveTab(Session &session, Events *events, int i)
    {
        const QString window = session.window();
        if (window.isEmpty())
            throw Failure { session.program().label + ": no window for the keyboard" };
        auto closed = [events, i] { return events->closed.contains(i); };
        if (m_keyboardCloseWorks.value(session.program().key, true)) {
            runTool("xdotool", { "windowfocus", window });
            runTool("xdotool", { "key", "--window", "0", "ctrl+w" });
            if (waitFor(closed, kCloseTimeoutMs, session))
                return;
            err() << "(Ctrl+W closed nothing; using the context menu) ";
            err().flush();
            m_keyboardCloseWorks[session.program().key] = false;
        }
        // A right-click on the tab bar beside the tabs, then the menu's only entry, "Close".
        runTool("xdotool", { "mousemove", "--window", window, "700", "34", "click", "3" });
        pause(100, session);
        runTool("xdotool", { "key", "Down", "Return" });
        if (!waitFor(closed, kCloseTimeoutMs, session))
            throw Failure { QString("client tab %1 could not be closed").arg(i) };
    }

    Options m_options;
    QList<Program> m_programs;
    BenchServer m_server;
    Results m_results;
    int m_nextRun = 1;
    QMap<QString, bool> m_keyboardCloseWorks;
    int m_quietWaitLeftMs = 0;
};

} // namespace

int runBench(const Options &options, const QList<Program> &programs)
{
    return Bench(options, programs).run();
}
