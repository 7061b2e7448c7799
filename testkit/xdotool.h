#pragma once

#include "version.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs an X tool such as xdotool and returns what it printed. xdotool gives up with an X error
// when a window goes away while it looks at it, as windows do while a program starts: then it
// is asked again.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    for (int attempt = 0;; ++attempt) {
        QProcess tool;
        tool.start(program, arguments);
        tool.waitForFinished(30000);
        const QByteArray errors = tool.readAllStandardError();
        if (!errors.contains("X Error") || attempt == 10)
            return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }
}

// The visible windows of process `pid` whose title matches `title`; "" if there are none.
inline QString visibleWindow(qint64 pid, const QString &title)
{
    return runTool(
            "xdotool",
            { "search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", title });
}

// The program's main window, if process `pid` shows it; "" otherwise.
inline QString visibleMainWindow(qint64 pid)
{
    const QString version = QString(QUILLORY_VERSION).replace(".", "\\.");
    return visibleWindow(pid, "^Quillory Desktop - v" + version + "$");
}
