#pragma once

#include <QObject>

class QMenu;
class QMenuBar;
class QWidget;

// Opens a window's menu from the keyboard, as desktops do: F10, or Alt pressed and released on
// its own, wherever the focus is. The menu's items keep having no shortcuts of their own.
class MenuKeys : public QObject
{
public:
    MenuKeys(QMenuBar *bar, QMenu *menu, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();

    QMenuBar *m_bar;
    QMenu *m_menu;
    QWidget *m_window;
    // Alt is down, and nothing else has happened since it went down.
    bool m_altAlone = false;
};
