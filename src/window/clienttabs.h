#pragma once

#include <QList>
#include <QPointer>
#include <QTabWidget>

class WebBrowser;

// The tabs of the main window: "Admin Area" first, with the staff page, and beside it the
// "Client" tabs that the staff page opens. Every client tab has the same caption; its tooltip
// tells them apart.
class ClientTabs : public QTabWidget
{
    Q_OBJECT

public:
    // Client tabs that pages may have open at once, "Admin Area" not counted.
    static constexpr int kMostClientTabs = 100;

    explicit ClientTabs(QWidget *parent = nullptr);

    // Names the first tab "Admin Area" and pins it against "Close".
    void pinAdminArea();
    bool isPinned(int index) const { return isPinned(widget(index)); }
    bool isPinned(const QWidget *page) const { return page && page == m_pinned; }

    // Follows the browser that fills `tab`: its page in the tooltip, a waiting dialog in the icon,
    // and the tab comes forward when the page is about to show a dialog.
    void watch(QWidget *tab, WebBrowser *browser);

    // A new "Client" tab for a window a page asked for, the active tab when `inFront`; null (and
    // the reason in the status line) when no more tabs may be opened. A client tab that another
    // window opens again by its name comes forward too.
    WebBrowser *openClientTab(bool inFront);
    // Asks the page of the active client tab whether it may go; the tab goes once it agrees.
    // "Admin Area" stays.
    void closeActiveClientTab();

    // The browser that fills a tab, null on a tab without one.
    static WebBrowser *browserOn(QWidget *page);
    WebBrowser *activeBrowser() const { return browserOn(currentWidget()); }

    // Asks the pages of `windowBrowsers` (every browser of the window and of the windows it owns)
    // one after the other whether they may go: the client tabs in their order, then the separate
    // windows, then "Admin Area" last. Each tab goes as soon as its page agrees; allPagesAgreed()
    // tells the end, a page that refuses ends the round. Asking again starts over.
    void askPagesToClose(const QList<WebBrowser *> &windowBrowsers);

signals:
    void statusMessage(const QString &text);
    void allPagesAgreed();

private:
    void closeClientTab(QWidget *page);
    void showPageInToolTip(QWidget *tab, WebBrowser *browser);
    void markWaitingDialog(QWidget *tab, WebBrowser *browser);
    void comeForwardWhenReopened(QWidget *tab, WebBrowser *browser);
    void comeForwardWithFocus(QWidget *now);
    void askNextPageToClose();
    void pageAgreedToClose(WebBrowser *browser);
    void stopAskingPagesToClose();

    QPointer<QWidget> m_pinned;
    QList<QPointer<WebBrowser>> m_pagesToClose;
    // Holds the connections of one round of asking the pages.
    QObject *m_closeRound = nullptr;
};
