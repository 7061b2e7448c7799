// Starts the program, chromium --app and the bare Qt WebEngine window against one loopback bench
// server, one run after another and interleaved (A, B, C, A, B, C, ...), measures them and
// writes every figure as JSON. scripts/bench runs it; bench/report.py makes the tables.
//
// Times are taken where the bench server receives a page's request or load report, counted
// from just before the program is started. Memory is the PSS summed over the program's whole
// process tree; CPU time is utime + stime of that tree, both from /proc.
#include "pages.h"
#include "proctree.h"
#include "sampleserver.h"
#include "xdotool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>

namespace {

const int kStartTimeoutMs = 60000;
const int kLoadTimeoutMs = 120000;
const int kCycleTimeoutMs = 30000;
// How long a keyboard close may take before the context menu is tried instead.
const int kCloseTimeoutMs = 3000;

struct Options
{
    bool quick = false;
    int rounds = 5;
    QList<int> counts = { 10, 50 };
    int idleCount = 10;
    int idleSeconds = 30;
    int idleRounds = 3;
    int cycles = 200;
    QList<int> checkpoints = { 0, 1, 50, 100, 150, 200 };
    int settleMs = 3000;
    // How long in all the bench may wait for other programs' engine processes to end.
    int quietWaitSeconds = 300;
    QStringList chromiumFlags;
    QString workDir;
    QString output;
};

struct Program
{
    enum Close {
        // Ctrl+W on the program's window (the staff page cannot close a tab there).
        Keyboard,
        // The staff page closes the window it opened: w.close().
        ByPage,
    };
    QString key;
    QString label;
    QString executable;
    int designedDelayMs = 0;
    Close close = ByPage;
    // The title of the window that takes Ctrl+W.
    QString windowName;
};

struct Failure
{
    QString message;
    // A crash or a program that does not start; anything else is recorded and the bench goes on.
    bool fatal = false;
};

// What the bench server saw of one run, in milliseconds since the program was started.
struct Events
{
    qint64 launchNs = 0;
    double staffRequestMs = -1;
    double staffLoadMs = -1;
    QMap<int, double> clientLoadMs;
    QSet<int> closed;
    int allowed = 0;
    bool ended = false;
};

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

QByteArray readFirstLine(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
}

QJsonObject memoryJson(const QList<ProcTree::Process> &processes)
{
    QMap<QString, QJsonObject> kinds;
    for (const ProcTree::Process &process : processes) {
        QJsonObject kind = kinds.value(process.kind);
        kind["count"] = kind["count"].toInt() + 1;
        kind["pssKb"] = kind["pssKb"].toInteger() + process.pssKb;
        kind["anonKb"] = kind["anonKb"].toInteger() + process.pssAnonKb;
        kind["fileKb"] = kind["fileKb"].toInteger() + process.pssFileKb;
        kind["shmemKb"] = kind["shmemKb"].toInteger() + process.pssShmemKb;
        kinds.insert(process.kind, kind);
    }
    QJsonObject byKind;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        byKind[it.key()] = *it;
    int foreign = 0;
    for (int pid : ProcTree::engineProcesses()) {
        if (std::none_of(processes.cbegin(), processes.cend(),
                         [pid](const ProcTree::Process &process) { return process.pid == pid; }))
            ++foreign;
    }
    return QJsonObject { { "pssKb", ProcTree::totalPssKb(processes) },
                         { "processes", int(processes.size()) },
                         { "byKind", byKind },
                         { "foreignEngineProcesses", foreign } };
}

// One start of one program: its throwaway home, its process, what the server saw.
class Session
{
public:
    Session(const Program &program, int id, const QString &workDir,
            const QStringList &extraArguments)
        : m_program(program), m_id(id), m_extraArguments(extraArguments)
    {
        m_home = std::make_unique<QTemporaryDir>(workDir + "/home-XXXXXX");
        m_process.setStandardOutputFile(
                QString("%1/run-%2-%3.log").arg(workDir).arg(id).arg(program.key));
        m_process.setStandardErrorFile(
                QString("%1/run-%2-%3.log").arg(workDir).arg(id).arg(program.key),
                QIODevice::Append);
    }
    ~Session() { stop(); }

    const Program &program() const { return m_program; }
    int id() const { return m_id; }
    const QProcess &process() const { return m_process; }
    int pid() const { return int(m_process.processId()); }
    // Found in the command line of every helper the program starts, detached ones included.
    QByteArray marker() const { return m_home->path().toLocal8Bit(); }
    QList<ProcTree::Process> sample() const { return ProcTree::sample(pid(), marker()); }

    void start(const QUrl &base, Events *events, const QElapsedTimer &clock)
    {
        const QString home = m_home->path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("XDG_CONFIG_DIRS", home + "/etc-xdg");
        m_process.setProcessEnvironment(env);

        const QString staff = base.resolved(QUrl("staff.php")).toString();
        QStringList arguments;
        if (m_program.key == "quillory") {
            QDir().mkpath(home + "/config/Corvane");
            QFile config(home + "/config/Corvane/Quillory.conf");
            if (!config.open(QIODevice::WriteOnly))
                throw Failure { "cannot write " + config.fileName(), true };
            config.write("[General]\nBaseURL=" + base.toEncoded() + "\n");
        } else if (m_program.key == "chromium") {
            arguments = QStringList { "--no-sandbox",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-popup-blocking",
                                      "--no-default-browser-check",
                                      "--password-store=basic",
                                      "--window-size=729,556",
                                      "--window-position=301,230",
                                      "--user-data-dir=" + home + "/chromium" };
            arguments += m_extraArguments;
            arguments += "--app=" + staff;
        } else {
            arguments = QStringList { staff };
        }
        events->launchNs = clock.nsecsElapsed();
        m_process.start(m_program.executable, arguments);
        if (!m_process.waitForStarted(kStartTimeoutMs))
            throw Failure {
                QString("%1 does not start: %2").arg(m_program.executable, m_process.errorString()),
                true
            };
    }

    QString commandLine() const
    {
        QFile file(QString("/proc/%1/cmdline").arg(pid()));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QByteArray line = file.readAll();
        line.replace('\0', ' ');
        return QString::fromLocal8Bit(line).trimmed();
    }

    // The program's window that takes the keyboard, found once.
    QString window()
    {
        if (m_window.isEmpty()) {
            m_window = runTool("xdotool",
                               { "search", "--all", "--onlyvisible", "--pid",
                                 QString::number(pid()), "--name", m_program.windowName })
                               .section('\n', 0, 0);
        }
        return m_window;
    }

    // Ends the program and whatever it started: asked first, then killed.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Each helper with its start time, so that a later process with a reused id is spared.
        QHash<int, qint64> helpers;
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

private:
    Program m_program;
    int m_id;
    QStringList m_extraArguments;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_process;
    QString m_window;
};

class Bench
{
public:
    Bench(const Options &options, const QList<Program> &programs)
        : m_options(options), m_programs(programs)
    {
        m_clock.start();
        m_quietWaitLeftMs = options.quietWaitSeconds * 1000;
    }

    int run()
    {
        if (!m_server.listen()) {
            err() << "cannot listen on 127.0.0.1\n";
            return 1;
        }
        QDir().mkpath(m_options.workDir);
        m_startedAt = QDateTime::currentDateTime();
        try {
            for (int round = 1; round <= m_options.rounds; ++round) {
                for (const Program &program : m_programs)
                    record(measureOpen(program, 0, round, 0));
                for (int count : m_options.counts) {
                    const bool idle = count == m_options.idleCount && round <= m_options.idleRounds
                            && m_options.idleSeconds > 0;
                    for (const Program &program : m_programs)
                        record(measureOpen(program, count, round,
                                           idle ? m_options.idleSeconds : 0));
                }
            }
            if (m_options.cycles > 0) {
                for (const Program &program : m_programs)
                    record(measureCycles(program));
            }
        } catch (const Failure &failure) {
            err() << "FAILED: " << failure.message << Qt::endl;
            m_failures.append(failure.message);
            write();
            return 1;
        }
        write();
        return 0;
    }

private:
    using Condition = std::function<bool()>;

    Events *newEvents()
    {
        m_events.push_back(std::make_unique<Events>());
        return m_events.back().get();
    }

    double sinceLaunch(const Events &events) const
    {
        return (m_clock.nsecsElapsed() - events.launchNs) / 1e6;
    }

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

    // Serves the pages of run `id` under /b/<id>/ and records what they report.
    QUrl serve(int id, Events *events, const QByteArray &staffPage)
    {
        const QString dir = QString("/b/%1/").arg(id);
        m_server.setHandler(dir + "staff.php",
                            [this, events, staffPage](const QHttpServerRequest &,
                                                      QHttpServerResponder &&responder) {
                                if (events->staffRequestMs < 0)
                                    events->staffRequestMs = sinceLaunch(*events);
                                responder.write(staffPage, "text/html; charset=utf-8");
                            });
        m_server.setPage(dir + "client.php", BenchPages::clientPage());
        m_server.setHandler(dir + "loaded",
                            [this, events](const QHttpServerRequest &request,
                                           QHttpServerResponder &&responder) {
                                const double now = sinceLaunch(*events);
                                const QUrlQuery query(request.url());
                                if (query.queryItemValue("p") == "staff") {
                                    if (events->staffLoadMs < 0)
                                        events->staffLoadMs = now;
                                } else {
                                    const int i = query.queryItemValue("i").toInt();
                                    if (!events->clientLoadMs.contains(i))
                                        events->clientLoadMs.insert(i, now);
                                }
                                responder.write(QHttpServerResponder::StatusCode::NoContent);
                            });
        m_server.setHandler(
                dir + "go",
                [events](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                    const int i = QUrlQuery(request.url()).queryItemValue("i").toInt();
                    const QByteArray answer = events->ended ? "end"
                            : i < events->allowed           ? "open"
                                                            : "wait";
                    responder.write(answer, "text/plain");
                });
        m_server.setHandler(
                dir + "closed",
                [events](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                    events->closed.insert(QUrlQuery(request.url()).queryItemValue("i").toInt());
                    responder.write(QHttpServerResponder::StatusCode::NoContent);
                });
        return m_server.url(dir);
    }

    // Starts `program` on a new run's pages and waits for the staff page to load.
    std::unique_ptr<Session> launch(const Program &program, Events *events,
                                    const QByteArray &staffPage, QJsonObject *result)
    {
        waitForQuietMachine(result);
        const int id = m_nextRun++;
        const QUrl base = serve(id, events, staffPage);
        auto session = std::make_unique<Session>(program, id, m_options.workDir,
                                                 program.key == "chromium" ? m_options.chromiumFlags
                                                                           : QStringList());
        session->start(base, events, m_clock);
        if (!waitFor([events] { return events->staffRequestMs >= 0; }, kStartTimeoutMs, *session))
            throw Failure { program.label + " does not open the staff page", true };
        if (!m_commandLines.contains(program.key))
            m_commandLines[program.key] = session->commandLine();
        (*result)["staffRequestMs"] = events->staffRequestMs;
        if (!waitFor([events] { return events->staffLoadMs >= 0; }, kLoadTimeoutMs, *session))
            throw Failure { program.label + ": the staff page does not finish loading" };
        (*result)["staffLoadMs"] = events->staffLoadMs;
        return session;
    }

    // Other programs' engine processes share the engine's libraries with the measured ones
    // (lowering their PSS) and take CPU time: the bench waits a while for them to end.
    int foreignEngineProcesses(const Session *session)
    {
        QList<int> ours;
        if (session)
            ours = ProcTree::pids(session->pid());
        int foreign = 0;
        for (int pid : ProcTree::engineProcesses())
            foreign += !ours.contains(pid);
        return foreign;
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
        (*result)["loadAverage"] = QString::fromLatin1(readFirstLine("/proc/loadavg"))
                                           .section(QLatin1Char(' '), 0, 2);
    }

    // The median of three samples a moment apart, after the program had time to settle.
    QList<ProcTree::Process> settledMemory(const Session &session)
    {
        pause(m_options.settleMs, session);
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
        Events *e = newEvents();
        std::unique_ptr<Session> session;
        try {
            session = launch(program, e,
                             BenchPages::staffPage(BenchPages::Mode::OpenAll, count, false),
                             &result);
            if (!waitFor([e, count] { return e->clientLoadMs.size() >= count; }, kLoadTimeoutMs,
                         *session))
                throw Failure {
                    QString("%1 of %2 client pages loaded").arg(e->clientLoadMs.size()).arg(count)
                };
            if (count > 0)
                result["clientsLoadedMs"]
                        = *std::max_element(e->clientLoadMs.cbegin(), e->clientLoadMs.cend());
            const QList<ProcTree::Process> memory = settledMemory(*session);
            result["memory"] = memoryJson(memory);
            if (idleSeconds > 0) {
                const QList<ProcTree::Process> before = session->sample();
                const qint64 start = m_clock.nsecsElapsed();
                pause(idleSeconds * 1000, *session);
                const QList<ProcTree::Process> after = session->sample();
                const double seconds = (m_clock.nsecsElapsed() - start) / 1e9;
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
        Events *e = newEvents();
        std::unique_ptr<Session> session;
        QJsonArray checkpoints;
        try {
            session = launch(program, e,
                             BenchPages::staffPage(BenchPages::Mode::Cycle, 0,
                                                   program.close == Program::ByPage),
                             &result);
            QElapsedTimer cycling;
            cycling.start();
            qint64 measuring = 0;
            for (int i = 0;; ++i) {
                if (m_options.checkpoints.contains(i)) {
                    QElapsedTimer measure;
                    measure.start();
                    const QList<ProcTree::Process> memory = settledMemory(*session);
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
                    result["oneClientOpenPssKb"] = ProcTree::totalPssKb(settledMemory(*session));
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

    void printResult(const QJsonObject &result)
    {
        QStringList parts;
        if (result.contains("staffRequestMs"))
            parts << QString("staff request %1 ms")
                             .arg(result["staffRequestMs"].toDouble(), 0, 'f', 0);
        if (result.contains("staffLoadMs"))
            parts << QString("loaded %1 ms").arg(result["staffLoadMs"].toDouble(), 0, 'f', 0);
        if (result.contains("clientsLoadedMs"))
            parts << QString("clients loaded %1 ms")
                             .arg(result["clientsLoadedMs"].toDouble(), 0, 'f', 0);
        if (result.contains("memory"))
            parts << QString("PSS %1 MiB")
                             .arg(result.value("memory").toObject().value("pssKb").toDouble()
                                          / 1024,
                                  0, 'f', 1);
        if (result.contains("idleCpuPercent"))
            parts << QString("idle CPU %1 %").arg(result["idleCpuPercent"].toDouble(), 0, 'f', 2);
        for (const QJsonValue &checkpoint : result.value("checkpoints").toArray())
            parts << QString("%1: %2 MiB")
                             .arg(checkpoint.toObject().value("cycles").toInt())
                             .arg(checkpoint.toObject().value("pssKb").toDouble() / 1024, 0, 'f',
                                  1);
        if (result.contains("error"))
            parts << "WARNING: " + result["error"].toString();
        err() << parts.join(", ") << Qt::endl;
    }

    void record(const QJsonObject &result)
    {
        m_runs.append(result);
        write();
    }

    void write()
    {
        QJsonArray programs;
        for (const Program &program : m_programs)
            programs.append(QJsonObject {
                    { "key", program.key },
                    { "label", program.label },
                    { "designedDelayMs", program.designedDelayMs },
                    { "commandLine", m_commandLines.value(program.key) },
            });
        QJsonArray counts;
        for (int count : m_options.counts)
            counts.append(count);
        QJsonArray checkpoints;
        for (int checkpoint : m_options.checkpoints)
            checkpoints.append(checkpoint);
        const QJsonObject document {
            { "quick", m_options.quick },
            { "rounds", m_options.rounds },
            { "counts", counts },
            { "idleCount", m_options.idleCount },
            { "idleSeconds", m_options.idleSeconds },
            { "idleRounds", m_options.idleRounds },
            { "cycles", m_options.cycles },
            { "checkpoints", checkpoints },
            { "settleMs", m_options.settleMs },
            { "quietWaitSeconds", m_options.quietWaitSeconds },
            { "chromiumFlags", QJsonArray::fromStringList(m_options.chromiumFlags) },
            { "programs", programs },
            { "startedAt", m_startedAt.toString(Qt::ISODate) },
            { "durationSeconds", m_clock.elapsed() / 1000.0 },
            { "runs", m_runs },
            { "failures", QJsonArray::fromStringList(m_failures) },
        };
        QSaveFile file(m_options.output);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(document).toJson());
            file.commit();
        }
    }

    Options m_options;
    QList<Program> m_programs;
    SampleServer m_server;
    QElapsedTimer m_clock;
    QDateTime m_startedAt;
    int m_nextRun = 1;
    QJsonArray m_runs;
    QStringList m_failures;
    QMap<QString, QString> m_commandLines;
    QMap<QString, bool> m_keyboardCloseWorks;
    int m_quietWaitLeftMs = 0;
    // The events of every run stay alive with the server's handlers that point at them.
    std::vector<std::unique_ptr<Events>> m_events;
};

QList<int> numbers(const QString &text)
{
    QList<int> list;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts))
        list.append(part.toInt());
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
            "Measures the program, chromium --app and a bare Qt WebEngine window against a "
            "loopback bench server. Needs an X display and xdotool.");
    parser.addHelpOption();
    parser.addOptions({
            { "program", "The program to measure.", "path" },
            { "bare", "The bare Qt WebEngine window.", "path" },
            { "chromium", "Chromium.", "path", "chromium" },
            { "quick", "One small round of everything." },
            { "rounds", "Rounds of launch and client-page runs.", "n" },
            { "counts", "Client pages opened at once, comma-separated.", "list" },
            { "idle-seconds", "Idle CPU is measured over this long.", "s" },
            { "idle-rounds", "Rounds that measure idle CPU.", "n" },
            { "cycles", "Client pages opened and closed one after another.", "n" },
            { "checkpoints", "Cycles after which memory is measured, comma-separated.", "list" },
            { "settle-ms", "Wait before memory is measured.", "ms" },
            { "chromium-flag", "One more flag for chromium (repeatable).", "flag" },
            { "only", "Only these programs: quillory, chromium, bare (comma-separated).", "list" },
            { "quiet-wait", "At most this long in all, wait for other engine processes to end.",
              "s" },
            { "work", "Folder for logs and throwaway homes.", "path" },
            { "out", "The JSON file to write.", "path" },
    });
    parser.process(app);

    Options options;
    if (parser.isSet("quick")) {
        options.quick = true;
        options.rounds = 1;
        options.counts = { 3 };
        options.idleCount = 3;
        options.idleSeconds = 5;
        options.idleRounds = 1;
        options.cycles = 10;
        options.checkpoints = { 0, 1, 10 };
        options.settleMs = 1500;
        options.quietWaitSeconds = 30;
    }
    if (parser.isSet("rounds"))
        options.rounds = parser.value("rounds").toInt();
    if (parser.isSet("counts"))
        options.counts = numbers(parser.value("counts"));
    if (!options.counts.isEmpty() && !options.counts.contains(options.idleCount))
        options.idleCount = options.counts.first();
    if (parser.isSet("idle-seconds"))
        options.idleSeconds = parser.value("idle-seconds").toInt();
    if (parser.isSet("idle-rounds"))
        options.idleRounds = parser.value("idle-rounds").toInt();
    if (parser.isSet("cycles"))
        options.cycles = parser.value("cycles").toInt();
    if (parser.isSet("checkpoints"))
        options.checkpoints = numbers(parser.value("checkpoints"));
    if (parser.isSet("quiet-wait"))
        options.quietWaitSeconds = parser.value("quiet-wait").toInt();
    if (parser.isSet("settle-ms"))
        options.settleMs = parser.value("settle-ms").toInt();
    options.chromiumFlags = parser.values("chromium-flag");
    options.workDir = parser.value("work");
    options.output = parser.value("out");
    if (!parser.isSet("program") || !parser.isSet("bare") || options.workDir.isEmpty()
        || options.output.isEmpty()) {
        err() << "needs --program, --bare, --work and --out\n";
        return 2;
    }

    QList<Program> programs {
        { "quillory", "Quillory Desktop", parser.value("program"), 2000, Program::Keyboard,
          "^Quillory Desktop" },
        { "chromium", "chromium --app", parser.value("chromium"), 0, Program::ByPage, QString() },
        { "bare", "bare Qt WebEngine", parser.value("bare"), 0, Program::Keyboard,
          "^Bare browser$" },
    };
    if (parser.isSet("only")) {
        const QStringList only = parser.value("only").split(',');
        programs.erase(std::remove_if(programs.begin(), programs.end(),
                                      [&only](const Program &p) { return !only.contains(p.key); }),
                       programs.end());
    }
    Bench bench(options, programs);
    return bench.run();
}
