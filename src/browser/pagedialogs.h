#pragma once

#include <QObject>
#include <QPointer>

class QFrame;
class QVBoxLayout;
class QWidget;

// The dialogs a page opens with alert(), confirm() and prompt(). Each is part of its page's
// browser, shown above the page inside it, not a window of the program: it blocks nothing but
// that page, it is out of sight with its browser (a page behind another tab waits until its tab
// comes forward), and a browser that is closing has it answered Cancel. From a page's second
// dialog on, the user may stop it from opening more until it loads another document.
//
// The engine wants each answer before the call returns, so each dialog runs an event loop of its
// own; the program goes on meanwhile.
class PageDialogs : public QObject
{
    Q_OBJECT

public:
    // Dialogs go into `layout` of `browser` at `position`.
    PageDialogs(QWidget *browser, QVBoxLayout *layout, int position);

    // `asker` names who asks.
    void alert(const QString &asker, const QString &text);
    bool confirm(const QString &asker, const QString &text);
    // True with the answer in `result` when the user chose OK.
    bool prompt(const QString &asker, const QString &text, const QString &defaultValue,
                QString *result);

    // Returns once the browser is in view, at once when it is already; meanwhile the page waits
    // as for one of its dialogs. False when the browser is to close instead.
    bool waitUntilSeen();

    // Answers the open dialog Cancel, and every later one at once, until stayOpen().
    void answerAllForClosing();
    void stayOpen() { m_closing = false; }
    // A new document: its dialogs are counted afresh and may be shown again.
    void pageNavigated();
    // A dialog's event loop is running: the browser must not go away under it.
    bool isRunning() const { return m_running || m_waitsToBeSeen > 0; }

signals:
    // The page waits for its dialog to be seen, or no longer does.
    void waiting(bool waiting);
    // Ends the event loop of the open dialog.
    void answered();
    // Ends the wait for the browser to come into view.
    void seenOrClosing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Alert, Confirm, Prompt };
    // True when the user answered OK; `value` is the prompt's text in and out.
    bool run(Kind kind, const QString &asker, const QString &text, QString *value);
    void answer(bool ok);
    void focusOpenDialog();

    QWidget *m_browser;
    QVBoxLayout *m_layout;
    int m_position;
    QPointer<QFrame> m_open;
    bool m_accepted = false;
    bool m_running = false;
    // Waits for the browser to come into view, one inside the other.
    int m_waitsToBeSeen = 0;
    int m_shownForThisDocument = 0;
    bool m_stoppedByUser = false;
    bool m_closing = false;
};
