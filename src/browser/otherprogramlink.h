#pragma once

class QUrl;
class QWidget;

// Asks, over `parent`, whether to hand a link the browser cannot show (mailto:, tel:, ...) to the
// system's program for it; only Open does.
void askToOpenWithAnotherProgram(const QUrl &url, QWidget *parent);
