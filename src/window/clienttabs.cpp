#include "clienttabs.h"

#include "browser.h"
#include "errors.h"
#include "separatewindow.h"
#include "shownhost.h"
#include "topwindow.h"

#include <QApplication>
#include <QStyle>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

ClientTabs::ClientTabs(QWidget *parent) : QTabWidget(parent)
{
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { guarded([&] { comeForwardWithFocus(now); }); });
}

void ClientTabs::pinAdminArea()
{
    setTabText(0, tr("Admin Area"));
    m_pinned = widget(0);
}

WebBrowser *ClientTabs::browserOn(QWidget *page)
{
    return page ? page->findChild<WebBrowser *>() : nullptr;
}

void ClientTabs::watch(QWidget *tab, WebBrowser *browser)
{
    showPageInToolTip(tab, browser);
    markWaitingDialog(tab, browser);
    connect(browser, &WebBrowser::dialogShowing, tab,
            guardedSlot([this, tab] { setCurrentWidget(tab); }));
}

WebBrowser *ClientTabs::openClientTab(bool inFront)
{
    if (count() - 1 >= kMostClientTabs) {
        emit statusMessage(
                tr("The staff page asked for another client tab; %1 are open, no more can be")
                        .arg(kMostClientTabs));
        return nullptr;
    }
    auto *page = new QWidget;
    addTab(page, tr("Client"));
    WebBrowser *browser = WebBrowser::createFilling(page);
    // A client tab's own new windows are windows of their own, as in a browser.
    browser->setNewWindowFactory(separateWindowFactory(mainWindowOf(this)));
    watch(page, browser);
    const auto closeTab = guardedSlot([this, page] { closeClientTab(page); });
    connect(browser, &WebBrowser::closeAgreed, page, closeTab);
    connect(browser, &WebBrowser::closeRequestedByPage, page, closeTab);
    comeForwardWhenReopened(page, browser);
    if (inFront)
        setCurrentWidget(page);
    return browser;
}

void ClientTabs::closeActiveClientTab()
{
    QWidget *page = currentWidget();
    // The first tab holds the staff page's browser even when a failed start left it unpinned.
    if (!page || isPinned(page) || indexOf(page) == 0)
        return;
    // The page may keep what the user typed: the tab goes once the page agrees.
    if (WebBrowser *browser = browserOn(page))
        browser->requestClose();
    else
        closeClientTab(page);
}

void ClientTabs::closeClientTab(QWidget *page)
{
    const int index = indexOf(page);
    if (index <= 0)
        return;
    if (currentWidget() == page)
        setCurrentIndex(0);
    removeTab(index);
    // Its page may be the sender of the signal that closes it.
    page->deleteLater();
}

void ClientTabs::showPageInToolTip(QWidget *tab, WebBrowser *browser)
{
    const auto update = [this, tab, browser] {
        const QWebEnginePage *page = browser->page();
        // Markup of our own around the page's text, so the tooltip never reads the title as
        // markup.
        setTabToolTip(indexOf(tab),
                      QString("<p style='white-space:pre'>%1<br>%2</p>")
                              .arg(page->title().toHtmlEscaped(),
                                   shownHost(page->url()).toHtmlEscaped()));
    };
    connect(browser->page(), &QWebEnginePage::titleChanged, tab, guardedSlot(update));
    connect(browser->page(), &QWebEnginePage::urlChanged, tab, guardedSlot(update));
}

// A page behind another tab that waits with a dialog says so on its tab.
void ClientTabs::markWaitingDialog(QWidget *tab, WebBrowser *browser)
{
    connect(browser, &WebBrowser::dialogWaiting, tab, [this, tab](bool waiting) {
        guarded([&] {
            const QIcon icon
                    = waiting ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : QIcon();
            setTabIcon(indexOf(tab), icon);
        });
    });
}

// Another window opens a client tab again by its name (window.open(url, 'chat-7'), a link with
// that target). Without a click the engine says no more than that the tab's main frame follows a
// link, as it says when the tab's own script sends it on. A page of the installation sent to
// the installation's page while the staff page is in "Admin Area" is taken for the staff page
// reopening its chat; anywhere else the tab stays where it is.
void ClientTabs::comeForwardWhenReopened(QWidget *tab, WebBrowser *browser)
{
    // On a click the engine asks to focus the window; comeForwardWithFocus() answers.
    browser->page()->settings()->setAttribute(
            QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
    connect(browser->page(), &QWebEnginePage::navigationRequested, tab,
            [this, tab, browser](QWebEngineNavigationRequest &request) {
                guarded([&] {
                    const BrowserProfile *profile = BrowserProfile::current();
                    const WebBrowser *staff = browserOn(widget(0));
                    if (currentWidget() != tab && request.isMainFrame()
                        && request.navigationType()
                                == QWebEngineNavigationRequest::LinkClickedNavigation
                        && profile->isInstallation(request.url())
                        && profile->isInstallation(browser->page()->url()) && staff
                        && profile->isInstallation(staff->page()->url()))
                        setCurrentWidget(tab);
                });
            });
}

// The keyboard is never left in a page out of sight. The engine gives it to a client tab that
// a page asked to focus after a click (window.open('', 'chat-7'), chat.focus()): that tab comes
// forward. The page clicked in takes it back after its click, behind the tab now in front: it
// goes to the tab in front.
void ClientTabs::comeForwardWithFocus(QWidget *now)
{
    for (int i = 0; now && i < count(); ++i) {
        if (i == currentIndex() || !widget(i)->isAncestorOf(now))
            continue;
        if (i > 0)
            setCurrentIndex(i);
        else if (WebBrowser *front = activeBrowser())
            front->setFocus();
        return;
    }
}

void ClientTabs::askPagesToClose(const QList<WebBrowser *> &windowBrowsers)
{
    // Asking again starts over, should an earlier round have lost its answer.
    stopAskingPagesToClose();
    m_closeRound = new QObject(this);
    WebBrowser *adminBrowser = browserOn(widget(0));
    QList<WebBrowser *> browsers;
    for (int i = 1; i < count(); ++i) {
        if (WebBrowser *browser = browserOn(widget(i)))
            browsers << browser;
    }
    for (WebBrowser *browser : windowBrowsers) {
        if (!browsers.contains(browser) && browser != adminBrowser)
            browsers << browser;
    }
    browsers << adminBrowser;
    for (WebBrowser *browser : std::as_const(browsers)) {
        m_pagesToClose << browser;
        connect(browser, &WebBrowser::closeAgreed, m_closeRound,
                guardedSlot([this, browser] { pageAgreedToClose(browser); }));
        connect(browser, &WebBrowser::closeRefused, m_closeRound,
                guardedSlot(this, &ClientTabs::stopAskingPagesToClose));
        // A window that went by other means has nothing more to say.
        connect(browser, &QObject::destroyed, m_closeRound, guardedSlot([this] {
                    if (!m_pagesToClose.isEmpty() && m_pagesToClose.first().isNull())
                        askNextPageToClose();
                }));
    }
    askNextPageToClose();
}

void ClientTabs::askNextPageToClose()
{
    while (!m_pagesToClose.isEmpty() && m_pagesToClose.first().isNull())
        m_pagesToClose.removeFirst();
    if (!m_pagesToClose.isEmpty()) {
        m_pagesToClose.first()->requestClose();
        return;
    }
    stopAskingPagesToClose();
    emit allPagesAgreed();
}

void ClientTabs::pageAgreedToClose(WebBrowser *browser)
{
    if (m_pagesToClose.isEmpty() || m_pagesToClose.first() != browser)
        return;
    m_pagesToClose.removeFirst();
    askNextPageToClose();
}

void ClientTabs::stopAskingPagesToClose()
{
    m_pagesToClose.clear();
    delete std::exchange(m_closeRound, nullptr);
}
