#include "windowplace.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

// The start of a span of `length` as near `wanted` as it goes without leaving [first, last].
static int within(int wanted, int length, int first, int last)
{
    return std::clamp(wanted, first, std::max(first, last - length + 1));
}

QRect firstMainWindowFrame(const QRect &available)
{
    QRect frame(kFirstMainWindowFrame.topLeft(),
                kFirstMainWindowFrame.size().boundedTo(available.size()));
    frame.moveTo(within(frame.left(), frame.width(), available.left(), available.right()),
                 within(frame.top(), frame.height(), available.top(), available.bottom()));
    return frame;
}

void centerOnScreen(QWidget *window, const QScreen *screen)
{
    // Before its first showing a window still has the size its layout will change.
    window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
