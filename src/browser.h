#pragma once

#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The program's web profile: named and disk-backed (persistent cookies and cache survive a
// restart). Create one before the first browser and destroy it after the last; every browser
// uses it.
class BrowserProfile
{
public:
    BrowserProfile();
    ~BrowserProfile();
    BrowserProfile(const BrowserProfile &) = delete;
    BrowserProfile &operator=(const BrowserProfile &) = delete;

    static QWebEngineProfile *current();

private:
    QWebEngineProfile *m_profile;
};

// An embedded browser: created in a container, told where to go, reporting load progress, and
// letting a handler supply another browser for a page's new window.
class WebBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit WebBrowser(QWidget *parent = nullptr);

    // A browser that fills `parent`.
    static WebBrowser *createFilling(QWidget *parent);

    // Reads `address` as an address bar does; only http and https are opened.
    void Navigate(const QString &address);

    // The object a NewWindow2 handler hands back.
    WebBrowser *Application() { return this; }

signals:
    void ProgressChange(int progress, int progressMax);
    // Emitted when a page asks for a new window. A handler that stores another browser in
    // `ppDisp` and leaves `cancel` false gets the new window's page loaded there.
    void NewWindow2(WebBrowser *&ppDisp, bool &cancel);

private:
    friend class BrowserPage;
    WebBrowser *browserForNewWindow();
    WebBrowser *openSeparateWindow();

    QWebEngineView *m_view;
};
