#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the bench runs, and where it writes.
struct Options
{
    bool quick = false;
    int rounds = 5;
    // 100 is as many client tabs as the program opens at once.
    QList<int> counts = { 10, 20, 50, 100 };
    int idleCount = 10;
    int idleSeconds = 30;
    int idleRounds = 3;
    int cycles = 200;
    QList<int> checkpoints = { 0, 1, 50, 100, 150, 200 };
    int settleMs = 3000;
    // With client pages open, memory is read once the client tabs have been out of sight this
    // long: engines give up some of a hidden tab's memory only after a while.
    int hiddenMs = 10000;
    // How long in all the bench may wait for other programs' engine processes to end.
    int quietWaitSeconds = 300;
    QStringList chromiumFlags;
    QString workDir;
    QString output;
};
