#pragma once

#include "address.h"
#include "browserprofile.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class BrowserPage;
class CertificateBar;
class LoadRecovery;
class PageDialogs;
class PagePrinter;
class ProgramLoad;
class UserActivation;
class QLabel;
class QWebEngineCertificateError;
class QWebEngineNewWindowRequest;
class QWebEnginePage;

// An embedded browser: created in a container, told where to go, reporting load progress, and
// letting a factory supply another browser for a page's new window.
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
    // Opens an address read already (`addressToOpen`).
    void Navigate(const QUrl &url);

    // The object a new window's factory hands back.
    WebBrowser *Application() { return this; }

    // Shows a window the page opens: returns the browser that shows it, or null when none may
    // be opened (the page's request is then refused). `inFront` says whether it comes forward:
    // a window opened on a click does, and so does one of the installation's pages that the
    // installation's page opens by itself; any other stays in the background. Whoever creates a
    // browser gives it its factory; a browser without one opens no windows.
    using NewWindowFactory = std::function<WebBrowser *(bool inFront)>;
    void setNewWindowFactory(NewWindowFactory factory);
    // Shows the page of a new window that `opener`, another browser's page, asked for.
    void adopt(QWebEngineNewWindowRequest &request, BrowserPage *opener);

    // What a staff member expects of any browser window.
    void reload();
    void zoomBy(int steps);
    void resetZoom();
    void find(const QString &text, bool backward = false);
    // Prints the page after asking for the printer, as the page's window.print() does.
    void print();

    // A browser that keeps trying: when the server cannot be reached it says so and tries again
    // with growing pauses, and after its page crashed it reloads once.
    void setKeepTrying(bool keepTrying);
    // The browser of the staff page: the installation's login comes up at once, in view or not.
    void setInstallationLoginAtOnce(bool atOnce);
    // The page the browser shows or, while it shows a message instead, the one it stands for.
    QUrl address() const;
    bool showsMessage() const;

    QWebEnginePage *page() const;
    // The bar above the page that names where a page from outside the installation comes from.
    const QLabel *originBar() const { return m_originBar; }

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
    // The page agreed to close when asked.
    void closeAgreed();
    // The user chose to stay on the page when asked to confirm leaving it.
    void closeRefused();
    // The page is about to show a dialog (the question whether to leave it, a login prompt):
    // it should be brought into view first.
    void dialogShowing();
    // The page closed its window itself (window.close()).
    void closeRequestedByPage();
    // The document of a load that the program started (not the page nor its user) arrived at
    // `url`, after the server's own redirects.
    void programLoadArrived(const QUrl &url);
    // That load then ended with the server's page shown at `url` (HTTP 2xx, no error page).
    void programLoadSucceeded(const QUrl &url);
    // The page waits with a dialog until its browser comes into view, or no longer does.
    void dialogWaiting(bool waiting);
    // A frame of the installation is about to show alert(), confirm() or prompt().
    void installationDialogComing();

private:
    void connectPage();
    void openNewWindow(QWebEngineNewWindowRequest &request);
    WebBrowser *browserForNewWindow(bool inFront);
    void updateOriginBar();
    void updateClipboardAccess();

    void reportProgress(int progress);
    void loadFinished(bool ok);
    void followUrl(const QUrl &url);
    void countWindowLeavingInstallation(const QUrl &url);
    void startProgramLoad(bool fromInstallation);
    void load(const QUrl &url);
    void showPage(const QString &html);
    void refuseCertificate(const QWebEngineCertificateError &error, const QString &fingerprint,
                           const QString &trustedBefore);
    void trustOfferedCertificate();
    void withdrawTrustOffer();

    BrowserPage *m_page;
    QLabel *m_originBar;
    LoadRecovery *m_recovery;
    ProgramLoad *m_programLoad;
    // The page that opened this one without a click, on one of the installation's pages.
    QPointer<BrowserPage> m_openedByItselfFrom;
    // A page opened on a click carries that click for as long as a click counts: the download a
    // link opens in a new window comes from the new, empty page.
    QDeadlineTimer m_openedOnClick;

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
    NewWindowFactory m_newWindowFactory;
};
