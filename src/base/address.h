#pragma once

#include <QStringList>
#include <QUrl>

// Scheme, host and port of `url`, the port left out where it is the scheme's default, as the
// engine writes origins.
QUrl originOf(const QUrl &url);

// http or https: the only schemes the program opens itself.
bool isWebScheme(const QString &scheme);

// Schemes the engine shows itself; any other belongs to another program.
bool isShownHere(const QString &scheme);

// Free text is read as an address bar reads it; an address that names its scheme is never
// guessed at, so that what the operator wrote is what is opened, or refused saying why.
// Every reason why `address` is refused; none for an address that is opened.
QStringList addressProblems(const QString &address);
// The address to open for `address`; throws an Exception that names every reason it is refused.
QUrl addressToOpen(const QString &address);
