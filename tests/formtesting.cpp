#include "formtesting.h"

#include <QPointer>
#include <QWebEngineView>

#include <csignal>

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, kLoadTimeout);
    return result->value_or(QVariant());
}

bool killRenderer(QWebEnginePage *page)
{
    const qint64 pid = page->renderProcessPid();
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

bool repeatInputUntil(const std::function<void()> &input, const std::function<bool()> &arrived)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        input();
        if (QTest::qWaitFor(arrived, 3000))
            return true;
    }
    return false;
}

bool typeReply(QWebEnginePage *page, const QString &text)
{
    QWidget *input = QWebEngineView::forPage(page)->focusProxy();
    return repeatInputUntil(
            [&] {
                evaluate(page, "reply.value = ''; reply.focus()");
                QTest::keyClicks(input, text);
            },
            [&] { return evaluate(page, "reply.value").toString() == text; });
}

void storeBaseUrl(const QString &baseUrl)
{
    // A test that could not set up its store fails, rather than run on another address.
    QString whyNotRead;
    if (!Registry().writeString("BaseURL", baseUrl, &whyNotRead))
        throw ERegistryException(whyNotRead);
}

namespace {
class ShowWatcher : public QObject
{
public:
    ShowWatcher(TCfgDlg *dialog, ConfigAnswer answer) : QObject(dialog), m_answer(std::move(answer))
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            auto *dialog = static_cast<TCfgDlg *>(watched);
            QMetaObject::invokeMethod(
                    dialog, [dialog, answer = m_answer] { answer(dialog); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    ConfigAnswer m_answer;
};
} // namespace

ConfigAnswer enterBaseUrl(const QString &text, Confirm confirm, Entry entry)
{
    return [text, confirm, entry](TCfgDlg *dialog) {
        QLineEdit *field = part<QLineEdit>(dialog, "BaseURL");
        if (entry == Entry::Pasted) {
            field->setText(text);
        } else {
            field->selectAll();
            if (text.isEmpty())
                QTest::keyClick(field, Qt::Key_Delete);
            else
                QTest::keyClicks(field, text);
        }
        if (confirm == Confirm::Enter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(part<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    };
}

bool FormTest::answerConfig(const ConfigAnswer &answer)
{
    bool shown = false;
    QPointer<ShowWatcher> watcher = new ShowWatcher(CfgDlg, [&shown, answer](TCfgDlg *dialog) {
        shown = true;
        answer(dialog);
    });
    formPart<QAction>("Config1")->trigger();
    // A dialog that never showed must not be answered later by this call.
    delete watcher;
    return shown && !CfgDlg->isVisible();
}

QObject *repeatEveryFewMs(std::function<bool()> step)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (!step())
            timer->stop();
    });
    timer->start();
    return timer;
}

QObject *answerModalDialogs(std::function<bool(QWidget *)> answer)
{
    return repeatEveryFewMs([answer = std::move(answer), answered = QPointer<QWidget>()]() mutable {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == answered || !dialog->isVisible())
            return true;
        answered = dialog;
        return answer(dialog);
    });
}

void addPlaceRows()
{
    QTest::addColumn<Place>("place");
    QTest::newRow("Admin Area") << Place::AdminArea;
    QTest::newRow("Client tab") << Place::ClientTab;
    QTest::newRow("separate window") << Place::SeparateWindow;
}

QWebEnginePage *FormTest::pageOpenedBy(QWebEnginePage *opener, const QString &script) const
{
    const QList<QWebEnginePage *> before = pages();
    opener->runJavaScript(script);
    QWebEnginePage *opened = nullptr;
    (void)QTest::qWaitFor(
            [&] {
                for (QWebEnginePage *page : pages()) {
                    if (!before.contains(page))
                        opened = page;
                }
                return opened != nullptr;
            },
            kLoadTimeout);
    return opened;
}

bool FormTest::clickCurrentTab(QWebEnginePage *page)
{
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        return false;
    auto *view = tabs()->currentWidget()->findChild<QWebEngineView *>();
    return repeatInputUntil(
            [view] { QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 50)); },
            [page] { return page->title() == "clicked"; });
}

QWebEnginePage *FormTest::openIn(Place place, const QUrl &url)
{
    if (!showStaffPage())
        return nullptr;
    const QString open = QString("window.open('%1', '_blank', 'width=600,height=400')")
                                 .arg(url.toString(QUrl::FullyEncoded));
    switch (place) {
    case Place::AdminArea:
        adminPage()->load(url);
        return adminPage();
    case Place::ClientTab: {
        QWebEnginePage *page = pageOpenedBy(adminPage(), open);
        // A page elsewhere that the staff page opens by itself waits behind "Admin Area" until
        // the staff choose it.
        if (page)
            tabs()->setCurrentWidget(tabs()->widget(1));
        return page;
    }
    case Place::SeparateWindow: {
        QWebEnginePage *client = pageOpenedBy(adminPage(), "window.open('client.php?id=opener')");
        if (!client
            || !QTest::qWaitFor([&] { return client->title() == chatTitle("opener"); },
                                kLoadTimeout))
            return nullptr;
        QWebEnginePage *page = pageOpenedBy(client, open);
        // A separate window, not a tab.
        return page && !tabs()->isAncestorOf(qobject_cast<QWidget *>(page->parent())) ? page
                                                                                      : nullptr;
    }
    }
    return nullptr;
}

bool FormTest::showStaffPage()
{
    storeBaseUrl(m_server.baseUrl().toString());
    QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
    m_form->show();
    return loaded.wait(kLoadTimeout) && loaded.first().first().toBool();
}

void FormTest::initTestCase()
{
    m_profile = std::make_unique<BrowserProfile>();
    QVERIFY(m_server.listen());
}

void FormTest::init()
{
    m_store = std::make_unique<TemporaryStore>();
    m_errors = std::make_unique<ErrorRecorder>();
    m_dialog = std::make_unique<TCfgDlg>();
    CfgDlg = m_dialog.get();
    m_form = std::make_unique<TQuilloryDeskForm>();
}

void FormTest::cleanup()
{
    m_form.reset();
    CfgDlg = nullptr;
    m_dialog.reset();
    m_errors.reset();
}

void FormTest::cleanupTestCase()
{
    m_profile.reset();
}
