#pragma once

#include <QIcon>

// The program's icon, 16 x 16 up to 256 x 256.
QIcon programIcon();

// The notification area's image with a dot in its corner, in each of its sizes: something is
// waiting for the hidden window.
QIcon waitingIcon(const QIcon &image);
