#pragma once

#include <QString>
#include <QStringList>

// The hosts the engine may answer integrated login for, decided once at start: the host of the
// stored base URL's staff page as it is opened and the host it was last served from after the
// server's redirects. The latter
// is kept per user (Windows: HKEY_CURRENT_USER\Software\Corvane\QuilloryInstallation; elsewhere
// Corvane/QuilloryInstallation.conf in the user's configuration folder), for that base URL's
// host only.
namespace InstallationHosts {

// Empty when the store has no base URL or cannot be read (the main window reports that itself).
QStringList atStart();

// Remembers that the installation on `baseHost` was served from `servedHost`, for the next start.
// A store that cannot be written only costs integrated login on that host.
void rememberServedHost(const QString &baseHost, const QString &servedHost);

} // namespace InstallationHosts
