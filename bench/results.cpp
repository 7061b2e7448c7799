#include "results.h"

#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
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

void printResult(const QJsonObject &result)
{
    QStringList parts;
    if (result.contains("staffRequestMs"))
        parts << QString("staff request %1 ms").arg(result["staffRequestMs"].toDouble(), 0, 'f', 0);
    if (result.contains("staffLoadMs"))
        parts << QString("loaded %1 ms").arg(result["staffLoadMs"].toDouble(), 0, 'f', 0);
    if (result.contains("clientsLoadedMs"))
        parts << QString("clients loaded %1 ms")
                         .arg(result["clientsLoadedMs"].toDouble(), 0, 'f', 0);
    if (result.contains("memory"))
        parts << QString("PSS %1 MiB")
                         .arg(result.value("memory").toObject().value("pssKb").toDouble() / 1024, 0,
                              'f', 1);
    if (result.contains("idleCpuPercent"))
        parts << QString("idle CPU %1 %").arg(result["idleCpuPercent"].toDouble(), 0, 'f', 2);
    for (const QJsonValue &checkpoint : result.value("checkpoints").toArray())
        parts << QString("%1: %2 MiB")
                         .arg(checkpoint.toObject().value("cycles").toInt())
                         .arg(checkpoint.toObject().value("pssKb").toDouble() / 1024, 0, 'f', 1);
    if (result.contains("error"))
        parts << "WARNING: " + result["error"].toString();
    err() << parts.join(", ") << Qt::endl;
}

void Results::write()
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
        { "hiddenMs", m_options.hiddenMs },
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
