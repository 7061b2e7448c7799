#pragma once

#include "browser.h"
#include "cfg.h"
#include "clienttabs.h"
#include "main.h"
#include "registry.h"
#include "sampleserver.h"
#include "testsupport.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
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

// Gives a page mouse or key input again until `arrived` says it got there, at most five times.
// Input can be lost when it reaches a view before the engine has drawn the freshly loaded page,
// or (Qt 6.8) too soon after the view was first clicked.
bool repeatInputUntil(const std::function<void()> &input, const std::function<bool()> &arrived);

// Types `text` into the page's field with the id "reply" as a user would, again until the page
// has all of it.
bool typeReply(QWebEnginePage *page, const QString &text);

// Writes the base URL into the store; throws when the store does not keep it.
void storeBaseUrl(const QString &baseUrl);

// The title of the sample's chat page client.php?id=`id` when the sample has no visitor by
// that number.
inline QString chatTitle(const QString &id)
{
    return QString("Chat #%1 - Quillory").arg(id);
}

// What a test does in the configuration dialog while it is shown.
using ConfigAnswer = std::function<void(TCfgDlg *)>;

// How a base URL goes into the dialog's field: typed key by key as a user types, or pasted whole
// (which keeps what no key types, such as line breaks and NUL).
enum class Entry { Typed, Pasted };
enum class Confirm { OkButton, Enter };

// Replaces the field's text with `text` and confirms the dialog.
ConfigAnswer enterBaseUrl(const QString &text, Confirm confirm = Confirm::OkButton,
                          Entry entry = Entry::Typed);

// Calls `step` every few milliseconds until it returns false, also from inside the event loop of
// a dialog; the returned object (which the caller owns) stops it when deleted.
QObject *repeatEveryFewMs(std::function<bool()> step);

// Calls `answer` with each modal dialog that comes up, from inside its modal loop, until
// `answer` returns false or the returned object (which the caller owns) is deleted.
QObject *answerModalDialogs(std::function<bool(QWidget *)> answer);

// Where a page can be shown: every feature of the program works in all three.
enum class Place { AdminArea, ClientTab, SeparateWindow };
Q_DECLARE_METATYPE(Place)

// Adds one row per place to a data-driven test, with the column "place".
void addPlaceRows();

// Base of the suites that drive a whole main window: one web profile for the process, the
// sample server, and for each test a fresh store, window and configuration dialog, with
// errors recorded instead of shown.
class FormTest : public QObject
{
    Q_OBJECT

protected:
    // Shows the window on the sample installation and waits until the staff page is there.
    bool showStaffPage();

    // The window's parts, found by the names they have in main.ui.
    template<typename T>
    T *formPart(const char *name) const
    {
        return part<T>(m_form.get(), name);
    }
    ClientTabs *tabs() const { return formPart<ClientTabs>("PageControl1"); }
    QWidget *adminTab() const { return formPart<QWidget>("TabSheet1"); }
    WebBrowser *adminBrowser() const { return formPart<WebBrowser>("WebBrowser1"); }
    QWebEnginePage *adminPage() const { return adminBrowser()->page(); }
    // What the status line says.
    QString status() const { return formPart<QLabel>("Panel3")->text(); }

    // Chooses "Config" and runs `answer` on its dialog once shown, from inside its modal loop.
    // True when the dialog was shown and is closed again.
    bool answerConfig(const ConfigAnswer &answer);
    bool answerConfig(const QString &baseUrl) { return answerConfig(enterBaseUrl(baseUrl)); }
    // The window answers: "Config" opens its dialog and Cancel closes it again.
    bool menuAnswers()
    {
        return answerConfig([](TCfgDlg *dialog) { dialog->reject(); });
    }
    // Waits for the next tick of the timer that loads the staff page, if it runs.
    bool waitForTick()
    {
        QSignalSpy ticks(m_form->Timer1, &QTimer::timeout);
        return m_form->Timer1->isActive() && ticks.wait(kLoadTimeout);
    }

    // Shows the staff page, then opens `url` in `place`: in "Admin Area" itself, in a "Client"
    // tab the staff page opens, or in a separate window that a client page opens. Returns the
    // page that loads it, or null.
    QWebEnginePage *openIn(Place place, const QUrl &url);
    QWebEnginePage *openIn(Place place, const QString &path)
    {
        return openIn(place, m_server.url(path));
    }
    // The sample server's `path` under the host name "localhost": another origin than the
    // installation's 127.0.0.1, on the same server.
    QUrl elsewhere(const QString &path) const
    {
        QUrl url = m_server.url(path);
        url.setHost("localhost");
        return url;
    }
    // Runs `script` in `opener` and waits for the page of the window it opens; null if none.
    QWebEnginePage *pageOpenedBy(QWebEnginePage *opener, const QString &script) const;
    // Clicks the top of the current tab until `page` has seen it (its title says "clicked").
    bool clickCurrentTab(QWebEnginePage *page);
    // Every page of the window and of the windows it owns.
    QList<QWebEnginePage *> pages() const { return m_form->findChildren<QWebEnginePage *>(); }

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
