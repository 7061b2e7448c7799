#include "useractivation.h"

#include "errors.h"

#include <QEvent>
#include <QWidget>

UserActivation::UserActivation(QWidget *view) : QObject(view)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(kActivationMs);
    connect(&m_expiry, &QTimer::timeout, this, guardedSlot([this] { emit changed(); }));
    // The engine draws the page in a child widget of the view, which gets the input; it is made
    // anew when the page's renderer is.
    view->installEventFilter(this);
    for (QObject *child : view->children())
        child->installEventFilter(this);
}

void UserActivation::reset()
{
    if (!m_expiry.isActive())
        return;
    m_expiry.stop();
    emit changed();
}

bool UserActivation::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == parent())
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        if (watched != parent()) {
            m_expiry.start();
            emit changed();
        }
        break;
    default:
        break;
    }
    return false;
}
