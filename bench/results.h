#pragma once

#include "options.h"
#include "proctree.h"
#include "program.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

// Progress lines for the terminal.
QTextStream &err();

// Memory of a sampled process tree, in all and by process kind.
QJsonObject memoryJson(const QList<ProcTree::Process> &processes);

// One line on the terminal for a run's result.
void printResult(const QJsonObject &result);

// Every run's figures and the bench's settings, written as one JSON document after each run
// so that an interrupted bench leaves what it measured.
class Results
{
public:
    Results(const Options &options, const QList<Program> &programs)
        : m_options(options), m_programs(programs)
    { }

    void start()
    {
        m_startedAt = QDateTime::currentDateTime();
        m_clock.start();
    }
    void record(const QJsonObject &run)
    {
        m_runs.append(run);
        write();
    }
    void fail(const QString &message)
    {
        m_failures.append(message);
        write();
    }
    // The command line of `program` as its first run shows it.
    void noteCommandLine(const Program &program, const QString &line)
    {
        if (!m_commandLines.contains(program.key))
            m_commandLines[program.key] = line;
    }

private:
    void write();

    Options m_options;
    QList<Program> m_programs;
    QDateTime m_startedAt;
    QElapsedTimer m_clock;
    QJsonArray m_runs;
    QStringList m_failures;
    QMap<QString, QString> m_commandLines;
};
