#include "proctree.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ProcTree {

namespace {

    struct Stat
    {
        int ppid = 0;
        char state = '?';
        qint64 cpuTicks = 0;
        qint64 startTime = 0;
    };

    // /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    bool readStat(int pid, Stat *stat)
    {
        const QByteArray text = readFile(QString("/proc/%1/stat").arg(pid));
        const int end = text.lastIndexOf(')');
        if (end < 0)
            return false;
        const QList<QByteArray> fields = text.mid(end + 2).split(' ');
        // After the comm: state(0) ppid(1) ... utime(11) stime(12) ... starttime(19).
        if (fields.size() < 20)
            return false;
        stat->state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
        stat->ppid = fields.at(1).toInt();
        stat->cpuTicks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        stat->startTime = fields.at(19).toLongLong();
        return true;
    }

    QHash<int, Stat> readAllStats()
    {
        QHash<int, Stat> stats;
        const QStringList names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            bool isPid = false;
            const int pid = name.toInt(&isPid);
            Stat stat;
            if (isPid && readStat(pid, &stat))
                stats.insert(pid, stat);
        }
        return stats;
    }

    QByteArray commandLine(int pid)
    {
        return readFile(QString("/proc/%1/cmdline").arg(pid));
    }

    // Chromium rewrites its helpers' command lines into one string with spaces, Qt leaves them
    // split by zeros: both are read as words.
    QByteArray kindOf(int pid)
    {
        QByteArray line = commandLine(pid);
        line.replace('\0', ' ');
        QByteArray type;
        QByteArray subType;
        for (const QByteArray &word : line.split(' ')) {
            if (word.startsWith("--type="))
                type = word.mid(7);
            else if (word.startsWith("--utility-sub-type="))
                subType = word.mid(19);
        }
        if (type.isEmpty())
            return QFileInfo(QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)))
                    .fileName()
                    .toLocal8Bit();
        if (!subType.isEmpty()) {
            // network.mojom.NetworkService -> utility:NetworkService
            type += ':' + subType.mid(subType.lastIndexOf('.') + 1);
        }
        return type;
    }

    void readMemory(Process *process)
    {
        const QList<QByteArray> lines
                = readFile(QString("/proc/%1/smaps_rollup").arg(process->pid)).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            const qint64 kb = parts.at(1).toLongLong();
            if (parts.at(0) == "Pss:")
                process->pssKb = kb;
            else if (parts.at(0) == "Pss_Anon:")
                process->pssAnonKb = kb;
            else if (parts.at(0) == "Pss_File:")
                process->pssFileKb = kb;
            else if (parts.at(0) == "Pss_Shmem:")
                process->pssShmemKb = kb;
        }
    }

    QList<int> descendants(int root, const QHash<int, Stat> &stats)
    {
        QHash<int, QList<int>> children;
        for (auto it = stats.cbegin(); it != stats.cend(); ++it) {
            if (it->state != 'Z')
                children[it->ppid].append(it.key());
        }
        QList<int> tree;
        if (!stats.contains(root) || stats.value(root).state == 'Z')
            return tree;
        tree.append(root);
        for (int i = 0; i < tree.size(); ++i)
            tree += children.value(tree.at(i));
        return tree;
    }

} // namespace

QList<int> pids(int root)
{
    return descendants(root, readAllStats());
}

QList<Process> sample(int root, const QByteArray &marker)
{
    const QHash<int, Stat> stats = readAllStats();
    QList<int> tree = descendants(root, stats);
    if (!marker.isEmpty()) {
        for (auto it = stats.cbegin(); it != stats.cend(); ++it) {
            if (it->state != 'Z' && !tree.contains(it.key())
                && commandLine(it.key()).contains(marker))
                tree.append(it.key());
        }
    }
    QList<Process> processes;
    QHash<int, QByteArray> kinds;
    for (int pid : tree) {
        Process process;
        process.pid = pid;
        process.kind = pid == root ? QByteArray("main") : kindOf(pid);
        // Qt WebEngine's renderers keep the command line of the zygote they are forked from.
        if (process.kind == "zygote" && kinds.value(stats.value(pid).ppid) == "zygote")
            process.kind = "renderer";
        kinds.insert(pid, process.kind);
        process.cpuTicks = stats.value(pid).cpuTicks;
        readMemory(&process);
        processes.append(process);
    }
    return processes;
}

QList<int> engineProcesses()
{
    static const QStringList engines { "QtWebEngineProcess", "chromium", "chrome" };
    QList<int> found;
    const QStringList names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (isPid
            && engines.contains(
                    QFileInfo(QFile::symLinkTarget("/proc/" + name + "/exe")).fileName()))
            found.append(pid);
    }
    return found;
}

qint64 totalPssKb(const QList<Process> &processes)
{
    qint64 total = 0;
    for (const Process &process : processes)
        total += process.pssKb;
    return total;
}

qint64 cpuTicksBetween(const QList<Process> &before, const QList<Process> &after)
{
    QHash<int, qint64> start;
    for (const Process &process : before)
        start.insert(process.pid, process.cpuTicks);
    qint64 ticks = 0;
    for (const Process &process : after)
        ticks += process.cpuTicks - start.value(process.pid, 0);
    return ticks;
}

QHash<QByteArray, qint64> cpuTicksByKind(const QList<Process> &before, const QList<Process> &after)
{
    QHash<int, qint64> start;
    for (const Process &process : before)
        start.insert(process.pid, process.cpuTicks);
    QHash<QByteArray, qint64> ticks;
    for (const Process &process : after)
        ticks[process.kind] += process.cpuTicks - start.value(process.pid, 0);
    return ticks;
}

long ticksPerSecond()
{
    return sysconf(_SC_CLK_TCK);
}

bool isAlive(int pid)
{
    Stat stat;
    return readStat(pid, &stat) && stat.state != 'Z';
}

qint64 startTime(int pid)
{
    Stat stat;
    return readStat(pid, &stat) ? stat.startTime : -1;
}

} // namespace ProcTree
