/*
 * Climbs through parent windows until one has no parent; `widget` must not be null.
 */
#include "topwindow.h"

#include <QWidget>

QWidget *mainWindowOf(QWidget *widget)
{
    QWidget *window = widget->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}
