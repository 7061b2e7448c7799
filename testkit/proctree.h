#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

// What Linux's /proc tells about a process and everything it started.
namespace ProcTree {

struct Process
{
    int pid = 0;
    // "main" for the root, else Chromium's --type (renderer, zygote, gpu-process, utility:...)
    // or the executable's name.
    QByteArray kind;
    qint64 pssKb = 0;
    qint64 pssAnonKb = 0;
    qint64 pssFileKb = 0;
    qint64 pssShmemKb = 0;
    // utime + stime, in clock ticks.
    qint64 cpuTicks = 0;
};

// `root` and all its descendants that are still alive (zombies left out).
QList<int> pids(int root);

// Memory and CPU time of `root`, its descendants and the processes whose command line holds
// `marker` (helpers that a program starts detached, such as Chromium's crash handler).
QList<Process> sample(int root, const QByteArray &marker);

// Processes of any Chromium-based engine on the machine. Other programs' engine processes map
// the same libraries and so lower the PSS measured here.
QList<int> engineProcesses();

qint64 totalPssKb(const QList<Process> &processes);

// CPU time used by the tree between two samples, in ticks; processes started in between count
// from zero. Time of processes that ended in between is lost (none do while the tree idles).
qint64 cpuTicksBetween(const QList<Process> &before, const QList<Process> &after);
// The same by process kind.
QHash<QByteArray, qint64> cpuTicksByKind(const QList<Process> &before, const QList<Process> &after);
long ticksPerSecond();

bool isAlive(int pid);
// When the process started, in clock ticks after boot: tells a process from a later one that
// got the same id.
qint64 startTime(int pid);

} // namespace ProcTree
