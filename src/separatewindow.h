#pragma once

class QWidget;
class WebBrowser;

// The program's main window: the window of the window ... that `widget` is in.
QWidget *mainWindowOf(QWidget *widget);

// A window of its own for a page's new window, over `owner` (the main window), with a browser
// that fills it; null when so many are open that no more may be. Closing the window asks its
// page first.
WebBrowser *openSeparateWindow(QWidget *owner);
