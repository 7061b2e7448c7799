#pragma once

#include "browser.h"
#include "cfg.h"
#include "main.h"
#include "registry.h"
#include "sampleserver.h"
#include "testsupport.h"

#include <QWebEnginePage>
#include <QtTest>

constexpr int kLoadTimeout = 20000;

inline QWebEnginePage *pageOf(QWidget *widget)
{
    return widget->findChild<QWebEnginePage *>();
}

// Runs `script` in `page` and waits for its result.
QVariant evaluate(QWebEnginePage *page, const QString &script);

// Kills the renderer of `page` from outside, as a crash would end it.
bool killRenderer(QWebEnginePage *page);

void storeBaseUrl(const QString &baseUrl);

// Runs `answer` on the configuration dialog as soon as it is shown, from inside its modal loop.
void whenConfigDialogShows(std::function<void(TCfgDlg *)> answer);

// Base of the suites that drive a whole main window: one web profile for the process, the
// sample server, and for each test a fresh store, window and configuration dialog, with
// errors recorded instead of shown.
class FormTest : public QObject
{
    Q_OBJECT

protected:
    // Shows the window on the sample installation and waits until the staff page is there.
    bool showStaffPage();

    QWebEnginePage *adminPage() const { return m_form->WebBrowser1->page(); }

    std::unique_ptr<BrowserProfile> m_profile;
    SampleServer m_server;
    std::unique_ptr<TemporaryStore> m_store;
    std::unique_ptr<ErrorRecorder> m_errors;
    std::unique_ptr<TCfgDlg> m_dialog;
    std::unique_ptr<TQuilloryDeskForm> m_form;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
};
