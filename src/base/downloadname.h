#pragma once

#include <QString>

// The name a server suggests for a download, made safe to show and to save on any system:
// invisible format characters (such as right-to-left overrides that turn "fdp.exe" around) are
// removed, characters Windows refuses in names are replaced, trailing dots and spaces are
// trimmed, and device names Windows reserves (CON, NUL.txt, ...) get a prefix.
QString cleanDownloadName(const QString &suggested);
