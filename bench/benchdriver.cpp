// Starts the program, chromium --app and the bare Qt WebEngine window against one loopback bench
// server, one run after another and interleaved (A, B, C, A, B, C, ...), measures them and
// writes every figure as JSON. scripts/bench runs it; bench/report.py makes the tables.
//
// Times are taken where the bench server receives a page's request or load report, counted
// from just before the program is started. Memory is the PSS summed over the program's whole
// process tree; CPU time is utime + stime of that tree, both from /proc.
#include "options.h"
#include "program.h"
#include "results.h"
#include "scenarios.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace {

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
            { "hidden-ms", "With client pages open, wait this long before memory is measured.",
              "ms" },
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
        options.hiddenMs = 1500;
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
    if (parser.isSet("hidden-ms"))
        options.hiddenMs = parser.value("hidden-ms").toInt();
    options.chromiumFlags = parser.values("chromium-flag");
    options.workDir = parser.value("work");
    options.output = parser.value("out");
    if (!parser.isSet("program") || !parser.isSet("bare") || options.workDir.isEmpty()
        || options.output.isEmpty()) {
        err() << "needs --program, --bare, --work and --out\n";
        return 2;
    }

    QList<Program> programs {
        quilloryProgram(parser.value("program")),
        chromiumProgram(parser.value("chromium"), options.chromiumFlags),
        bareProgram(parser.value("bare")),
    };
    if (parser.isSet("only")) {
        const QStringList only = parser.value("only").split(',');
        programs.erase(std::remove_if(programs.begin(), programs.end(),
                                      [&only](const Program &p) { return !only.contains(p.key); }),
                       programs.end());
    }
    return runBench(options, programs);
}
