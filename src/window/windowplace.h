#pragma once

#include <QRect>

class QScreen;
class QWidget;

// The main window's place and outer size as the program has always opened it.
inline constexpr QRect kFirstMainWindowFrame(301, 230, 737, 590);

// The main window's place and outer size when it first shows, on a screen whose free area
// (without panels and taskbars) is `available`, both in the screen's logical pixels: the first
// frame where the area holds it; otherwise as large as fits and moved into the area.
QRect firstMainWindowFrame(const QRect &available);

// Moves `window` to the middle of the free area of `screen`.
void centerOnScreen(QWidget *window, const QScreen *screen);
