#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class ClientTabs;
class WebBrowser;

namespace Ui {
class PageFindBar;
}

// Finds text in the active tab's page: the count of matches beside the field, Enter for the
// next match, Shift+Enter for the previous one, Esc to close.
class PageFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit PageFindBar(QWidget *parent = nullptr);
    ~PageFindBar() override;

    // The bar searches the active page of `tabs` and forgets its count when the tab changes.
    void watch(ClientTabs *tabs);
    void open();
    void dismiss();

private:
    WebBrowser *activeBrowser() const;
    void findInActivePage(bool backward = false);
    void showResult(int active, int total);

    QPointer<ClientTabs> m_tabs;
    std::unique_ptr<Ui::PageFindBar> ui;
};
