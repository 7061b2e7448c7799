#pragma once

#include <QProcessEnvironment>
#include <QString>

// This environment with the XDG folders moved into the throwaway folder `home`: settings
// (home/config), data (home/data), cache (home/cache), and no system-wide settings
// (home/etc-xdg). A program started in it leaves the user's own settings and browser data alone.
QProcessEnvironment isolatedEnvironment(const QString &home);

// Moves this process's XDG folders into `home` the same way; call before anything reads them.
void isolateThisProcess(const QString &home);
