#include "browser.h"

#include "address.h"
#include "browserpage.h"
#include "certificatebar.h"
#include "errors.h"
#include "loadrecovery.h"
#include "messagepage.h"
#include "pagedialogs.h"
#include "pageprinter.h"
#include "programload.h"
#include "shownhost.h"
#include "statusmessages.h"
#include "useractivation.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

static const qreal kZoomStep = 0.1;

WebBrowser::WebBrowser(QWidget *parent)
    : QWidget(parent), m_originBar(new QLabel(this)), m_recovery(new LoadRecovery(this)),
      m_programLoad(new ProgramLoad(this)), m_certificateBar(new CertificateBar(this))
{
    m_originBar->setTextFormat(Qt::PlainText);
    m_originBar->setContentsMargins(6, 2, 6, 2);
    m_originBar->setStyleSheet("background: #f5c542; color: #000;");
    m_originBar->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_originBar);
    layout->addWidget(m_certificateBar);
    m_dialogs = new PageDialogs(this, layout, layout->count());
    m_page = new BrowserPage(m_dialogs, this);
    auto *view = new QWebEngineView(m_page, this);
    layout->addWidget(view, 1);
    setFocusProxy(view);
    m_userActivation = new UserActivation(view);
    m_printer = new PagePrinter(view);
    connectPage();
    connect(m_userActivation, &UserActivation::changed, this,
            guardedSlot(this, &WebBrowser::updateClipboardAccess));
    connect(m_certificateBar, &CertificateBar::trustClicked, this,
            guardedSlot(this, &WebBrowser::trustOfferedCertificate));
    connect(view, &QWebEngineView::printRequested, this, guardedSlot([this] {
                m_printer->printForPage(BrowserProfile::current()->isInstallation(m_page->url()));
            }));
    connect(m_dialogs, &PageDialogs::waiting, this, &WebBrowser::dialogWaiting);
    connect(m_printer, &PagePrinter::finished, StatusMessages::current(), &StatusMessages::show);
    connect(m_recovery, &LoadRecovery::pageToShow, this, guardedSlot(this, &WebBrowser::showPage));
    connect(m_recovery, &LoadRecovery::loadRequested, this, guardedSlot(this, &WebBrowser::load));
    connect(m_recovery, &LoadRecovery::messageLeft, this,
            guardedSlot(this, &WebBrowser::withdrawTrustOffer));
    connect(m_programLoad, &ProgramLoad::arrived, this, &WebBrowser::programLoadArrived);
    connect(m_programLoad, &ProgramLoad::succeeded, this, &WebBrowser::programLoadSucceeded);
    connect(BrowserProfile::current(), &BrowserProfile::installationChanged, this,
            guardedSlot(this, &WebBrowser::updateOriginBar));
    connect(BrowserProfile::current(), &BrowserProfile::installationChanged, this,
            guardedSlot(this, &WebBrowser::updateClipboardAccess));
}

void WebBrowser::connectPage()
{
    m_page->setFileChooserAllowed([this] { return mayAskForFiles(FileDialog::ChooseFiles); });
    connect(m_page, &QWebEnginePage::loadStarted, m_dialogs, &PageDialogs::pageNavigated);
    connect(m_page, &QWebEnginePage::loadProgress, this,
            guardedSlot(this, &WebBrowser::reportProgress));
    connect(m_page, &QWebEnginePage::loadFinished, this,
            guardedSlot(this, &WebBrowser::loadFinished));
    connect(m_page, &BrowserPage::mainFrameLoaded, m_programLoad,
            guardedSlot(m_programLoad, &ProgramLoad::followEnd));
    connect(m_page, &QWebEnginePage::urlChanged, this, guardedSlot(this, &WebBrowser::followUrl));
    connect(m_page, &BrowserPage::documentArrived, m_programLoad,
            guardedSlot(m_programLoad, &ProgramLoad::followArrival));
    connect(m_page, &BrowserPage::newWindowAllowed, this,
            [this](QWebEngineNewWindowRequest &request) {
                guarded([&] { openNewWindow(request); });
            });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                guarded([&] {
                    m_recovery->rendererTerminated(status
                                                   != QWebEnginePage::NormalTerminationStatus);
                });
            });
    connect(m_page, &BrowserPage::mainFrameNavigating, m_programLoad,
            guardedSlot(m_programLoad, &ProgramLoad::followNavigation));
    connect(m_page, &BrowserPage::mainFrameLeftForItself, m_recovery,
            guardedSlot(m_recovery, &LoadRecovery::leaveMessage));
    connect(m_page, &BrowserPage::certificateRefused, this,
            guardedSlot(this, &WebBrowser::refuseCertificate));
    connect(m_page, &BrowserPage::serverUnreachable, m_recovery,
            guardedSlot(m_recovery, &LoadRecovery::serverUnreachable));
    connect(m_page, &BrowserPage::dialogShowing, this, &WebBrowser::dialogShowing);
    connect(m_page, &BrowserPage::pageDialogComing, this, [this](const QUrl &origin) {
        guarded([&] {
            if (BrowserProfile::current()->isInstallation(origin))
                emit installationDialogComing();
        });
    });
    connect(m_page, &BrowserPage::closeAgreed, this, &WebBrowser::closeAgreed);
    connect(m_page, &BrowserPage::closeRefused, this, &WebBrowser::closeRefused);
    connect(m_page, &BrowserPage::closeRequestedByPage, this, &WebBrowser::closeRequestedByPage);
}

// A page copies only just after the staff clicked or typed in it, as in a browser, so that a
// page in a tab behind another or in a hidden window cannot replace what the staff copied. The
// installation's pages too: the engine does not say which frame writes, and a frame from
// elsewhere inside the staff page would write with the staff page's right.
void WebBrowser::updateClipboardAccess()
{
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                                     m_userActivation->isActive());
}

// Pages from anywhere but the installation say where they come from, so that a page from
// elsewhere cannot pass for one of the installation's own (a sign-in form, say).
void WebBrowser::updateOriginBar()
{
    const QUrl url = m_recovery->showsMessage() ? m_recovery->address() : m_page->url();
    const bool foreign = !url.isEmpty() && !BrowserProfile::current()->isInstallation(url);
    if (foreign) {
        const QString origin = url.host().isEmpty() ? url.scheme() + QLatin1Char(':')
                                                    : shownAuthority(originOf(url));
        m_originBar->setText(tr("Not your Quillory installation: %1").arg(origin));
    }
    m_originBar->setVisible(foreign);
}

WebBrowser::~WebBrowser()
{
    // Left to ~QWidget, the page would outlive this browser's members, still reporting to it.
    m_page->disconnect(this);
    m_page->disconnect(m_recovery);
    m_page->disconnect(m_programLoad);
    delete findChild<QWebEngineView *>();
    delete m_page;
}

void WebBrowser::setInstallationLoginAtOnce(bool atOnce)
{
    m_page->setInstallationLoginAtOnce(atOnce);
}

void WebBrowser::setKeepTrying(bool keepTrying)
{
    m_recovery->setKeepTrying(keepTrying);
}

QUrl WebBrowser::address() const
{
    return m_recovery->address();
}

bool WebBrowser::showsMessage() const
{
    return m_recovery->showsMessage();
}

void WebBrowser::reportProgress(int progress)
{
    emit ProgressChange(progress, 100);
}

void WebBrowser::print()
{
    m_printer->print();
}

QWebEnginePage *WebBrowser::page() const
{
    return m_page;
}

WebBrowser *WebBrowser::showing(const QWebEnginePage *page)
{
    return page ? qobject_cast<WebBrowser *>(page->parent()) : nullptr;
}

// A dialog for files would come up over whatever the staff member is working in, and a page (or
// a frame from elsewhere inside it: the engine does not say which) could use it to have a file
// saved that nobody asked for.
bool WebBrowser::mayAskForFiles(FileDialog dialog) const
{
    const bool download = dialog == FileDialog::SaveDownload;
    const QString origin = shownOrigin(m_page->url());
    if (!isVisible()) {
        StatusMessages::current()->show(
                (download ? tr("A page out of view (%1) started a download; it was cancelled")
                          : tr("A page out of view (%1) asked to choose files; none were given"))
                        .arg(origin));
        return false;
    }
    // The engine itself opens the file chooser only right after a click or key press in the page.
    if (!download || m_userActivation->isActive() || !m_openedOnClick.hasExpired())
        return true;
    StatusMessages::current()->show(
            tr("A page from %1 started a download without a click; it was cancelled").arg(origin));
    return false;
}

void WebBrowser::loadFinished(bool ok)
{
    // A finished load leaves the bar empty, as before the load.
    emit ProgressChange(0, 100);
    m_recovery->loadFinished(ok);
}

void WebBrowser::followUrl(const QUrl &url)
{
    m_recovery->followUrl(url);
    m_programLoad->followArrival(url);
    updateOriginBar();
    countWindowLeavingInstallation(url);
    // A click on one site lends nothing to the next.
    if (originOf(url) != m_activatedOrigin) {
        m_activatedOrigin = originOf(url);
        m_userActivation->reset();
    }
    updateClipboardAccess();
}

// A window opened without a click for one of the installation's pages, whose page then goes
// elsewhere without a click in it, is a window elsewhere after all (a frame from another site
// inside the staff page may have asked for it): it counts against its opener's limit, and goes
// when that is used up.
void WebBrowser::countWindowLeavingInstallation(const QUrl &url)
{
    if (!m_openedByItselfFrom || !isWebScheme(url.scheme())
        || BrowserProfile::current()->isInstallation(url))
        return;
    BrowserPage *opener = std::exchange(m_openedByItselfFrom, nullptr);
    if (m_userActivation->isActive() || opener->mayOpenWindowWithoutClick())
        return;
    StatusMessages::current()->show(
            tr("A page from %1 sent more than %2 windows elsewhere within a minute without a "
               "click; this one was closed")
                    .arg(shownAuthority(originOf(opener->url())))
                    .arg(BrowserProfile::current()->mostWindowsWithoutClick()));
    emit closeRequestedByPage();
}

void WebBrowser::startProgramLoad(bool fromInstallation)
{
    m_programLoad->start(fromInstallation);
    m_page->startProgramLoad();
}

WebBrowser *WebBrowser::createFilling(QWidget *parent)
{
    auto *browser = new WebBrowser(parent);
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    return browser;
}

void WebBrowser::Navigate(const QString &address)
{
    Navigate(addressToOpen(address));
}

void WebBrowser::Navigate(const QUrl &url)
{
    m_recovery->startOver(url);
    withdrawTrustOffer();
    startProgramLoad(true);
    m_page->load(url);
}

void WebBrowser::reload()
{
    if (m_recovery->showsMessage()) {
        m_recovery->retry();
        return;
    }
    startProgramLoad(BrowserProfile::current()->isInstallation(m_page->url()));
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebBrowser::zoomBy(int steps)
{
    m_page->setZoomFactor(qBound(0.25, m_page->zoomFactor() + steps * kZoomStep, 5.0));
}

void WebBrowser::resetZoom()
{
    m_page->setZoomFactor(1.0);
}

void WebBrowser::find(const QString &text, bool backward)
{
    m_page->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

// The staff page's chats come forward as it opens them; a window elsewhere that no click asked
// for waits behind.
void WebBrowser::openNewWindow(QWebEngineNewWindowRequest &request)
{
    const BrowserProfile *profile = BrowserProfile::current();
    const bool inFront = request.isUserInitiated()
            || (profile->isInstallation(m_page->url())
                && profile->isInstallation(request.requestedUrl()));
    if (WebBrowser *target = browserForNewWindow(inFront))
        target->adopt(request, m_page);
}

// A window that a page opened on a click carries that click; one that the installation's page
// opened by itself for one of its own pages remembers its opener.
void WebBrowser::adopt(QWebEngineNewWindowRequest &request, BrowserPage *opener)
{
    if (request.isUserInitiated())
        m_openedOnClick.setRemainingTime(UserActivation::kActivationMs);
    else if (BrowserProfile::current()->isInstallation(request.requestedUrl()))
        m_openedByItselfFrom = opener;
    request.openIn(m_page);
}

void WebBrowser::setNewWindowFactory(NewWindowFactory factory)
{
    m_newWindowFactory = std::move(factory);
}

// A browser that was given no factory opens no windows.
WebBrowser *WebBrowser::browserForNewWindow(bool inFront)
{
    WebBrowser *target = nullptr;
    if (m_newWindowFactory)
        guarded([&] { target = m_newWindowFactory(inFront); });
    return target;
}

void WebBrowser::refuseCertificate(const QWebEngineCertificateError &error,
                                   const QString &fingerprint, const QString &trustedBefore)
{
    const bool mayBeTrusted = error.isOverridable() && !fingerprint.isEmpty();
    m_recovery->showInstead(MessagePage::certificateRefusal(
                                    { shownHost(error.url()), error.url().port(443),
                                      error.description(), error.certificateChain().value(0),
                                      fingerprint, trustedBefore, mayBeTrusted }),
                            error.url());
    if (mayBeTrusted) {
        m_trustOffer = TrustOffer { error.url(), fingerprint };
        m_certificateBar->offer(QString("%1:%2")
                                        .arg(error.url().host(QUrl::EncodeUnicode))
                                        .arg(error.url().port(443)),
                                fingerprint, trustedBefore);
    }
}

void WebBrowser::trustOfferedCertificate()
{
    if (!m_trustOffer)
        return;
    const TrustOffer offer = *m_trustOffer;
    BrowserProfile::current()->trustedCertificates().trust(offer.url.host(), offer.url.port(443),
                                                           offer.fingerprint);
    m_recovery->retryAt(offer.url);
}

void WebBrowser::withdrawTrustOffer()
{
    m_trustOffer.reset();
    m_certificateBar->withdraw();
}

void WebBrowser::showPage(const QString &html)
{
    withdrawTrustOffer();
    m_page->setHtml(html);
}

void WebBrowser::requestClose()
{
    m_page->requestClose();
}

// Another attempt at the page, after a message in its place.
void WebBrowser::load(const QUrl &url)
{
    withdrawTrustOffer();
    startProgramLoad(BrowserProfile::current()->isInstallation(url));
    m_page->load(url);
}
