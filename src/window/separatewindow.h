#pragma once

#include "browser.h"

class QWidget;

// A window of its own for a page's new window, over `owner` (the main window), with a browser
// that fills it; null when so many are open that no more may be. Closing the window asks its
// page first.
WebBrowser *openSeparateWindow(QWidget *owner);

// Opens a page's new windows as separate windows over `owner`.
WebBrowser::NewWindowFactory separateWindowFactory(QWidget *owner);
