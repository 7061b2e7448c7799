#pragma once

#include <QString>

// Whether the notification area is a StatusNotifierItem host (KDE, GNOME with an extension),
// reached over D-Bus. Its icon reports single activations only, never a double-click, and
// messages through it go to the desktop's notification server.
bool trayIsStatusNotifierHost();

// A notification's text as the desktop must get it to show it as typed. Where the message goes
// to a freedesktop notification server that reads markup in the body ("body-markup"), `<`, `>`
// and `&` are escaped; where Qt shows the message itself, it is plain text already.
QString notificationBody(const QString &text);
