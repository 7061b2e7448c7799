#include "menukeys.h"

#include "errors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <utility>

MenuKeys::MenuKeys(QMenuBar *bar, QMenu *menu, QWidget *window)
    : QObject(window), m_bar(bar), m_menu(menu), m_window(window)
{
    connect(new QShortcut(Qt::Key_F10, window), &QShortcut::activated, this,
            guardedSlot(this, &MenuKeys::open));
    qApp->installEventFilter(this);
}

void MenuKeys::open()
{
    if (!m_menu->isVisible())
        m_bar->setActiveAction(m_menu->menuAction());
}

// The window's own platform window sees every key once, before it goes to the widget that has
// the focus (a page, say) and whatever that forwards it to. A page takes Alt for itself, so the
// menu bar's own Alt handling never sees it.
bool MenuKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window->windowHandle())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            break;
        m_altAlone = key->key() == Qt::Key_Alt
                && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // After the menu bar's own handling, where the style has one: it only marks the menu,
        // and only when no page has taken the key.
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && std::exchange(m_altAlone, false))
            QTimer::singleShot(0, this, guardedSlot(this, &MenuKeys::open));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::FocusOut:
        m_altAlone = false;
        break;
    default:
        break;
    }
    return false;
}
