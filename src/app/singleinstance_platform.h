#pragma once

#include <QString>

#include <optional>

// What keeping one instance needs of the system: in singleinstance_win.cpp on Windows, in
// singleinstance_posix.cpp elsewhere.

// The name later starts reach the running program by, for the data folder `folder` whose path
// hashes to `folderHash`.
QString instanceServerName(const QString &folder, const QString &folderHash);

// The session process `pid` (> 0) runs in: on Windows the Remote Desktop Services session (one
// per sign-in), elsewhere the process's session; none when that cannot be told.
std::optional<qint64> sessionOfProcess(qint64 pid);

// Whether the server name reaches the program from another session of the same user.
extern const bool kServerReachesOtherSessions;

// Lets process `pid` (> 0) take the foreground when it is asked to come forward.
void allowToComeForward(qint64 pid);
