#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// One program the bench measures, and all that differs from one program to the next.
struct Program
{
    enum Close {
        // Ctrl+W on the program's window (the staff page cannot close a tab there).
        Keyboard,
        // The staff page closes the window it opened: w.close().
        ByPage,
    };
    QString key;
    QString label;
    QString executable;
    int designedDelayMs = 0;
    Close close = ByPage;
    // The title of the window that takes Ctrl+W.
    QString windowName;
    // Makes the program's throwaway `home` ready for a run on the installation at `base` and
    // returns the arguments that start it there.
    std::function<QStringList(const QString &home, const QUrl &base)> prepare;
    // The bench clicks the staff page for each client window, so that each client tab comes to
    // the front once, as a chat the staff answer does; a window the staff page opens by itself
    // waits behind "Admin Area" and is never drawn.
    bool opensOnClick = false;
    // Where the tab bar is, from the window's top, for the clicks that bring the staff page's
    // tab back.
    int tabBarY = 0;
};

struct Failure
{
    QString message;
    // A crash or a program that does not start; anything else is recorded and the bench goes on.
    bool fatal = false;
};

// The program itself: its base URL goes into its settings, like a user's.
Program quilloryProgram(const QString &executable);
// chromium --app on the staff page, with `extraFlags` added.
Program chromiumProgram(const QString &executable, const QStringList &extraFlags);
// The bare Qt WebEngine window.
Program bareProgram(const QString &executable);
