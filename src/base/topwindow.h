#pragma once

class QWidget;

// The program's main window: the window of the window ... that `widget` is in.
QWidget *mainWindowOf(QWidget *widget);
