#pragma once

#include "certificatetrust.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QWebEngineNewWindowRequest;
#include <optional>

class CertificateBar;
class PageDialogs;
class PagePrinter;
class UserActivation;
class QWebEngineCertificateError;
class QWebEnginePage;
class QWebEngineProfile;

// Scheme, host and port of `url`, the port left out where it is the scheme's default, as the
// engine writes origins.
QUrl originOf(const QUrl &url);

// The program's web profile and what it allows. The engine's profile is named and disk-backed
// (persistent cookies and cache survive a restart). Create one before the first browser and
// destroy it after the last; every browser uses it.
class BrowserProfile : public QObject
{
    Q_OBJECT

public:
    BrowserProfile();
    ~BrowserProfile() override;

    // For browsers that are built with nothing but a parent.
    static BrowserProfile *current();
    QWebEngineProfile *engine() const { return m_engine; }

    // The installation is where the staff page is served: every http or https origin on the
    // base URL's host, and the origin where the program's own load of the staff page ended after
    // the server's redirects. Its pages may show notifications and open windows by themselves;
    // every other permission is denied to everybody.
    void setInstallation(const QUrl &baseUrl);
    // Where a load of "Admin Area" that the program started ended; a staff page there is the
    // installation, any other page moves nothing.
    void programLoadEnded(const QUrl &url);
    bool isInstallation(const QUrl &url) const;
    bool allowsNotifications(const QUrl &origin) const { return isInstallation(origin); }

    // The certificates the user trusts, kept per user.
    CertificateTrust &trustedCertificates() { return m_trustedCertificates; }

    // How many windows one page may open without a click within a minute.
    int mostWindowsWithoutClick() const { return m_mostWindowsWithoutClick; }
    void setMostWindowsWithoutClick(int perMinute) { m_mostWindowsWithoutClick = perMinute; }

    // Says something in the program's status line: what was refused to a page, how printing went.
    void showStatus(const QString &text) { emit statusMessage(text); }

signals:
    void installationChanged();
    void statusMessage(const QString &text);

private:
    QWebEngineProfile *m_engine;
    QString m_baseHost;
    QUrl m_servedOrigin;
    CertificateTrust m_trustedCertificates;
    int m_mostWindowsWithoutClick = 10;
};

// An embedded browser: created in a container, told where to go, reporting load progress, and
// letting a handler supply another browser for a page's new window.
class WebBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // A browser that fills `parent`.
    static WebBrowser *createFilling(QWidget *parent);

    // Reads `address` as an address bar does, except that an address naming its scheme is taken
    // as written; only http and https are opened. Pending retries and reloads are dropped.
    void Navigate(const QString &address);
    // Every reason why Navigate() would refuse `address`; none for an address it opens.
    static QStringList addressProblems(const QString &address);
    // The address Navigate() opens for `address`; throws where Navigate() would refuse it.
    static QUrl urlToOpen(const QString &address);

    // The object a NewWindow2 handler hands back.
    WebBrowser *Application() { return this; }

    // What a staff member expects of any browser window.
    void reload();
    void zoomBy(int steps);
    void resetZoom();
    void find(const QString &text, bool backward = false);
    // Prints the page after asking for the printer, as the page's window.print() does.
    void print();

    // A browser that keeps trying: when the server cannot be reached it says so and tries again
    // with growing pauses, and after its page crashed it reloads once.
    void setKeepTrying(bool keepTrying) { m_keepTrying = keepTrying; }
    // The page the browser shows or, while it shows a message instead, the one it stands for.
    QUrl address() const { return m_address; }
    bool showsMessage() const { return m_showsMessage; }

    QWebEnginePage *page() const { return m_page; }
    // The bar above the page that names where a page from outside the installation comes from.
    const QLabel *originBar() const { return m_originBar; }
    // While NewWindow2 is emitted: whether the page asked for the new window on a click. A window
    // that a page opens by itself stays in the background.
    bool windowRequestedOnClick() const { return m_windowRequestedOnClick; }
    // The program's main window: the one this browser is in, or that owns its window.
    QWidget *mainWindow() const;

    // Asks the page whether it may go: the engine runs its beforeunload handler, which may have
    // the user confirm leaving first. closeAgreed() or closeRefused() tells the answer; a page
    // that gives none within a few seconds, nor asks the user, counts as agreeing.
    void requestClose();

    // The browser that shows `page`, if one of this program's does.
    static WebBrowser *showing(const QWebEnginePage *page);
    // Whether the page may bring up a dialog for files now: only while it is in view, and a page
    // from elsewhere only right after a click or key press in it (for the file chooser, the engine
    // sees to that). When not, the status line says so.
    enum class FileDialog { SaveDownload, ChooseFiles };
    bool mayAskForFiles(FileDialog dialog) const;

signals:
    void ProgressChange(int progress, int progressMax);
    // Emitted when a page asks for a new window. A handler that stores another browser in
    // `ppDisp` and leaves `cancel` false gets the new window's page loaded there.
    void NewWindow2(WebBrowser *&ppDisp, bool &cancel);
    // The page agreed to close when asked.
    void closeAgreed();
    // The user chose to stay on the page when asked to confirm leaving it.
    void closeRefused();
    // The page is about to show a dialog (the question whether to leave it, a login prompt):
    // it should be brought into view first.
    void dialogShowing();
    // The page closed its window itself (window.close()).
    void closeRequestedByPage();
    // A load that the program started (not the page nor its user) arrived at `url`, after the
    // server's own redirects.
    void programLoadArrived(const QUrl &url);
    // The page waits with a dialog until its browser comes into view, or no longer does.
    void dialogWaiting(bool waiting);

private:
    friend class BrowserPage;
    void newWindowRequested(QWebEngineNewWindowRequest &request);
    bool mayOpenWindowWithoutClick();
    WebBrowser *browserForNewWindow();
    WebBrowser *openSeparateWindow();
    void askToLaunch(const QUrl &url);
    void updateOriginBar();
    void updateClipboardAccess();

    void reportProgress(int progress);
    void loadFinished(bool ok);
    void followUrl(const QUrl &url);
    void followNavigation(const QUrl &url, bool byProgramOrServer);
    void startProgramLoad(bool fromInstallation);
    void leaveMessage();
    void loadFailed(const QString &failure);
    void rendererTerminated(bool crashed);
    void answerCertificateError(QWebEngineCertificateError &error);
    void refuseCertificate(const QWebEngineCertificateError &error, const QString &fingerprint,
                           const QString &trustedBefore);
    void trustOfferedCertificate();
    void withdrawTrustOffer();
    void showMessage(const QString &title, const QString &text, int retryInSeconds = 0);
    void showMessageHtml(const QString &title, const QString &bodyHtml);
    void stopPendingLoads();
    void retry();
    void windowCloseRequested();
    void closeUnanswered();
    bool waitForDialogToReturn(void (WebBrowser::*then)());
    void printForPage();

    QWebEnginePage *m_page;
    QLabel *m_originBar;
    QUrl m_address;
    bool m_showsMessage = false;
    bool m_keepTrying = false;
    bool m_closeRequested = false;
    // While a load the program started goes on, where the server has sent it last.
    bool m_programLoad = false;
    QUrl m_programLoadTarget;
    QElapsedTimer m_sinceCrashReload;
    QTimer m_retryTimer;
    int m_nextRetryMs;
    QTimer m_crashReloadTimer;
    QTimer m_closeAnswerTimer;
    bool m_windowRequestedOnClick = false;
    // A page opened on a click carries that click for as long as a click counts: the download a
    // link opens in a new window comes from the new, empty page.
    QDeadlineTimer m_openedOnClick;
    // When each window that the page opened without a click in the last minute stops counting.
    QList<QDeadlineTimer> m_windowsWithoutClick;

    // The certificate that the refusal page shows and the bar above it offers to trust.
    struct TrustOffer
    {
        QUrl url;
        QString fingerprint;
    };
    CertificateBar *m_certificateBar;
    PagePrinter *m_printer;
    UserActivation *m_userActivation;
    // The origin of the page shown: a click or key press in it counts for that site only.
    QUrl m_activatedOrigin;
    PageDialogs *m_dialogs = nullptr;
    std::optional<TrustOffer> m_trustOffer;
};
