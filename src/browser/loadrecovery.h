#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

// What a browser does when its page cannot be shown: a message page in its place, for a server
// that cannot be reached or a page that crashed, and, for a browser that keeps trying, the next
// attempt. Attempts to reach a server come after growing pauses (2, 4, 8 ... 60 seconds); a
// crashed page is loaded again once a minute at most. The browser shows and loads what this
// asks for.
class LoadRecovery : public QObject
{
    Q_OBJECT

public:
    explicit LoadRecovery(QObject *parent);

    void setKeepTrying(bool keepTrying) { m_keepTrying = keepTrying; }
    // The page the browser shows or, while it shows a message instead, the one it stands for.
    QUrl address() const { return m_address; }
    bool showsMessage() const { return m_showsMessage; }

    // The program opens `url`: pending attempts are dropped.
    void startOver(const QUrl &url);
    // The page's address changed to `url`.
    void followUrl(const QUrl &url);
    // A page navigated on its own: the message is gone, and with it the attempt it announced.
    void leaveMessage();
    void loadFinished(bool ok);
    void serverUnreachable(const QString &failure);
    void rendererTerminated(bool crashed);
    // Shows `html` in place of the page at `url`.
    void showInstead(const QString &html, const QUrl &url);
    // Loads the page again at once, or the page at `url`.
    void retry();
    void retryAt(const QUrl &url);

signals:
    // The browser shows this message page in place of its page.
    void pageToShow(const QString &html);
    // The browser loads `url` again.
    void loadRequested(const QUrl &url);
    // The page left for an address of its own: what the last message offered is gone.
    void messageLeft();

private:
    void showMessage(const QString &title, const QString &text);
    void show(const QString &html);
    void stopPendingLoads();

    QUrl m_address;
    bool m_showsMessage = false;
    bool m_keepTrying = false;
    QElapsedTimer m_sinceCrashReload;
    QTimer m_retryTimer;
    int m_nextRetryMs;
    QTimer m_crashReloadTimer;
};
