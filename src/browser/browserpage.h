#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

#include <functional>

class PageDialogs;
class QAuthenticator;
struct LoginAsker;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
class QWebEnginePermission;
#endif

// The page of a browser in the program's profile. It answers the engine's questions for its page
// (permissions, certificates, logins, the page's own dialogs, new windows, links to other
// programs) and tells its browser what happened through signals.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // The page's alert(), confirm() and prompt() are shown by `dialogs`.
    BrowserPage(PageDialogs *dialogs, QObject *parent);

    // Whether the page may bring up its file chooser now; it may when none is set.
    void setFileChooserAllowed(std::function<bool()> allowed);
    // The installation's login prompt comes up at once, also while the page is out of view: the
    // page is the staff page, which cannot load without it.
    void setInstallationLoginAtOnce(bool atOnce) { m_installationLoginAtOnce = atOnce; }

    // Asks the page whether it may go: the engine runs its beforeunload handler, which may have
    // the user confirm leaving first. closeAgreed() or closeRefused() tells the answer; a page
    // that gives none within a few seconds, nor asks the user, counts as agreeing.
    void requestClose();

    // The program loads a document of its own now (a load, a reload, a retry).
    void startProgramLoad();

    // Whether the page may open one more window without a click off the installation within the
    // minute; when it may, that window is counted.
    bool mayOpenWindowWithoutClick();

signals:
    void closeAgreed();
    void closeRefused();
    // The page closed its window itself (window.close()).
    void closeRequestedByPage();
    // A dialog about the page (the question whether to leave it, a login prompt) comes up: the
    // page should be brought into view first.
    void dialogShowing();
    // The main frame goes to `url`. `byProgramOrServer`: the program's own load, or the server's
    // redirect of it before its document arrived, as opposed to a page's or its user's
    // navigation.
    void mainFrameNavigating(const QUrl &url, bool byProgramOrServer);
    // The main frame's load ended at `url`; `shown`: with the server's page (HTTP 2xx), not an
    // error page.
    void mainFrameLoaded(const QUrl &url, bool shown);
    // The main frame's document at `url` has arrived, told where the page may use it before the
    // engine reports its address (urlChanged).
    void documentArrived(const QUrl &url);
    // The main frame goes somewhere the program did not send it (a redirect, a link, a reload).
    void mainFrameLeftForItself();
    // The certificate of the main frame's server was refused; `trustedBefore` is the fingerprint
    // that was trusted for the server, if any.
    void certificateRefused(const QWebEngineCertificateError &error, const QString &fingerprint,
                            const QString &trustedBefore);
    // The main frame's server could not be reached; `failure` says why, in words.
    void serverUnreachable(const QString &failure);
    // The page asked for a new window that it may have.
    void newWindowAllowed(QWebEngineNewWindowRequest &request);
    // A frame of `securityOrigin` is about to show alert(), confirm() or prompt().
    void pageDialogComing(const QUrl &securityOrigin);

protected:
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                          const QString &defaultValue, QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    QWebEnginePage *createWindow(WebWindowType) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void answerPermission(QWebEnginePermission permission);
#else
    void answerPermission(const QUrl &origin, QWebEnginePage::Feature feature);
#endif
    void answerCertificateError(QWebEngineCertificateError error);
    bool isMainFrameLoad(const QWebEngineCertificateError &error) const;
    void askForLogin(const QUrl &url, QAuthenticator *authenticator);
    void askForProxyLogin(const QUrl &, QAuthenticator *authenticator, const QString &proxyHost);
    bool isPageOrigin(const QUrl &url) const;
    void askForCredentials(QAuthenticator *authenticator, const LoginAsker &who);
    QWidget *mainWindow() const;
    void loadingChanged(const QWebEngineLoadingInfo &info);
    bool isProgramOrServer(NavigationType type) const;
    void noticeArrivedDocument();
    void answerNewWindow(QWebEngineNewWindowRequest &request);
    void windowCloseRequested();
    void closeUnanswered();
    bool waitForDialogToReturn(void (BrowserPage::*then)());

    PageDialogs *m_dialogs;
    std::function<bool()> m_fileChooserAllowed;
    bool m_installationLoginAtOnce = false;
    bool m_closeRequested = false;
    QTimer m_closeAnswerTimer;
    // Where the main frame is going: certificate errors elsewhere belong to frames in the page.
    QUrl m_mainFrameTarget;
    // When the program's last load of its own started.
    QDateTime m_programLoadStarted;
    // Where the last user name and password went, until the engine asks there again.
    QString m_lastLogin;
    QString m_lastUser;
    // When each window that the page opened without a click in the last minute stops counting.
    QList<QDeadlineTimer> m_windowsWithoutClick;
};
