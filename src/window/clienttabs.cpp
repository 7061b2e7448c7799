#include "clienttabs.h"

#include "browser.h"
#include "errors.h"
#include "separatewindow.h"
#include "shownhost.h"
#include "topwindow.h"

#include <QStyle>
#include <QWebEnginePage>

ClientTabs::ClientTabs(QWidget *parent) : QTabWidget(parent) { }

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

WebBrowser *ClientTabs::openClientTab(bool onClick)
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
    // A tab the staff asked for comes forward; one a page opened by itself waits behind.
    if (onClick)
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
