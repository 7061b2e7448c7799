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
    // The staff page opens each client window once the one before has been drawn. In a window
    // of tabs each chat comes to the front over the one before, as the staff see chats come in,
    // and is drawn there; opened all at once, the tabs before the last would be in front only
    // before their pages had loaded. Chromium's pop-ups are windows of their own, all in sight.
    bool opensOneByOne = false;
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
