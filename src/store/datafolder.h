#pragma once

#include <QString>

// The program's own data folder on this machine, created when missing: the browser profile and
// the instance lock. It is the local application data folder (%LOCALAPPDATA% on Windows), never
// the roaming one that companies copy between machines or serve from a network share.
QString localDataFolder();

// The name of the machine as lock files name it.
QString thisMachineName();
