#include "formtesting.h"

#include <QMessageBox>
#include <QWebEngineView>

// A reply half typed: the page asks to be consulted before it goes, as chat pages do.
static const QByteArray kDraftPage
        = "<!doctype html><title>Draft</title>"
          "<textarea id=reply></textarea><script>"
          "addEventListener('beforeunload', e => {"
          "  if (reply.value) { e.preventDefault(); e.returnValue = ''; }"
          "});</script>";
static const QByteArray kPlainPage = "<!doctype html><title>Plain</title><textarea id=reply>"
                                     "</textarea>";

namespace {
// Answers the message boxes, from inside their modal loops, with `answers` in turn (the last one
// again once they run out), and records the page in front of each.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer(QTabWidget *tabs, QList<QMessageBox::StandardButton> answers)
        : m_tabs(tabs), m_answers(std::move(answers))
    {
        qApp->installEventFilter(this);
    }

    QStringList texts;
    // The query of the address in the active tab when each box showed.
    QStringList inFront;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            texts << box->text();
            inFront << pageOf(m_tabs->currentWidget())->url().query();
            const QMessageBox::StandardButton answer
                    = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.first();
            QMetaObject::invokeMethod(
                    box, [box, answer] { box->button(answer)->click(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QTabWidget *m_tabs;
    QList<QMessageBox::StandardButton> m_answers;
};
} // namespace

// Closing tabs, separate windows and the program lets each page keep what was typed in it; pages
// may close their own window.
class TestClosing : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

    TestClosing()
    {
        m_server.setPage("/quillory/draft.php", kDraftPage);
        m_server.setPage("/quillory/plain.php", kPlainPage);
    }

private:
    // Opens `path` from the staff page in a client tab and waits until it has loaded there.
    QWidget *openClientTab(const QString &path)
    {
        const int count = tabs()->count();
        adminPage()->runJavaScript(QString("window.open('%1')").arg(path));
        if (!QTest::qWaitFor([&] { return tabs()->count() == count + 1; }, kLoadTimeout))
            return nullptr;
        QWidget *tab = tabs()->widget(count);
        // A page elsewhere opened by a script waits behind the tab in front until the staff
        // choose it.
        tabs()->setCurrentWidget(tab);
        return loaded(pageOf(tab), path) ? tab : nullptr;
    }

    // Lets the page in the active client tab open `path` in a separate window, with the
    // `window.open` features given.
    QWidget *openSeparateWindow(const QString &path, const QString &features = QString())
    {
        pageOf(tabs()->currentWidget())
                ->runJavaScript(QString("window.open('%1', '_blank', '%2')").arg(path, features));
        QWidget *window = nullptr;
        const auto appeared = [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget != m_form.get() && widget->isVisible() && pageOf(widget))
                    window = widget;
            }
            return window != nullptr;
        };
        return QTest::qWaitFor(appeared, kLoadTimeout) && loaded(pageOf(window), path) ? window
                                                                                       : nullptr;
    }

    bool loaded(QWebEnginePage *page, const QString &path)
    {
        const QUrl url = m_server.url("/quillory/" + path);
        return QTest::qWaitFor([&] { return page->url() == url && !page->title().isEmpty(); },
                               kLoadTimeout);
    }

    // Types into the page's reply box as a user would: the engine consults a page's
    // beforeunload handler only after the user has done something there. On Qt 6.8 the view
    // passes keys on to the page only after it has been clicked, as a user does before typing.
    bool typeDraft(QWidget *container, const QString &text)
    {
        QWebEnginePage *page = pageOf(container);
        container->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(container->window()))
            return false;
        QTest::mouseClick(QWebEngineView::forPage(page)->focusProxy(), Qt::LeftButton, {},
                          QPoint(20, 20));
        return typeReply(page, text);
    }

    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < tabs()->count(); ++i)
            titles << pageOf(tabs()->widget(i))->title();
        return titles;
    }

private slots:
    // The sample installation's chat, as the README has it tried: its title names the visitor,
    // and closing asks only when a reply was typed. Its client details window shows "End chat"
    // without scrolling.
    void sampleChatProtectsATypedReply_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("reply typed") << true;
        QTest::newRow("nothing typed") << false;
    }

    void sampleChatProtectsATypedReply()
    {
        QFETCH(bool, typed);
        QVERIFY(showStaffPage());
        QPointer<QWidget> tab = openClientTab("client.php?id=1042");
        QVERIFY(tab);
        QTRY_COMPARE(pageOf(tab)->title(), QString("Chat with Kofi Mensah - Quillory"));
        // As its button opens it.
        QWidget *details
                = openSeparateWindow("client.php?id=details&of=1042", "width=500,height=400");
        QVERIFY(details);
        QTRY_COMPARE(pageOf(details)->title(), QString("Kofi Mensah: client details - Quillory"));
        QTRY_COMPARE(evaluate(pageOf(details), "document.readyState"), QVariant("complete"));
        // Scrolled nowhere, the button is inside the window.
        QCOMPARE(evaluate(pageOf(details),
                          "const end = document.getElementById('close');"
                          "end.getBoundingClientRect().bottom <= innerHeight"
                          " && end.offsetParent !== null"),
                 QVariant(true));
        if (typed) {
            QVERIFY(typeDraft(tab, "On my way"));
        } else {
            // A click in the page, which lets it ask, but nothing typed.
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            QTest::mouseClick(QWebEngineView::forPage(pageOf(tab))->focusProxy(), Qt::LeftButton,
                              {}, QPoint(20, 20));
        }
        BoxAnswerer answerer(tabs(), { QMessageBox::Cancel });

        formPart<QAction>("NCloseTab")->trigger();
        if (typed) {
            QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, kLoadTimeout);
            QCOMPARE(evaluate(pageOf(tab), "reply.value"), QVariant("On my way"));
            QVERIFY(tab);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), kLoadTimeout);
            QCOMPARE(answerer.texts, QStringList());
        }
    }

    void closeAsksAPageWithADraft_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Close, Cancel") << false << false << QMessageBox::Cancel;
        QTest::newRow("Close, OK") << false << false << QMessageBox::Ok;
        QTest::newRow("Ctrl+W, Cancel") << false << true << QMessageBox::Cancel;
        QTest::newRow("separate window, Cancel") << true << false << QMessageBox::Cancel;
        QTest::newRow("separate window, OK") << true << false << QMessageBox::Ok;
    }

    void closeAsksAPageWithADraft()
    {
        QFETCH(bool, separate);
        QFETCH(bool, byKey);
        QFETCH(QMessageBox::StandardButton, answer);
        QVERIFY(showStaffPage());
        QPointer<QWidget> tab = openClientTab(separate ? "plain.php" : "draft.php");
        QVERIFY(tab);
        QPointer<QWidget> window = separate ? openSeparateWindow("draft.php") : nullptr;
        QWidget *container = separate ? window.data() : tab.data();
        QVERIFY(container);
        QVERIFY(typeDraft(container, "On my way"));
        BoxAnswerer answerer(tabs(), { answer });

        if (separate)
            window->close();
        else if (byKey)
            QTest::keyClick(m_form.get(), Qt::Key_W, Qt::ControlModifier);
        else
            formPart<QAction>("NCloseTab")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, kLoadTimeout);
        QVERIFY2(answerer.texts.first().contains("leave this page"),
                 qPrintable(answerer.texts.first()));

        QPointer<QWidget> closing = separate ? window : tab;
        if (answer == QMessageBox::Ok) {
            QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), kLoadTimeout);
            if (!separate)
                QCOMPARE(tabs()->currentIndex(), 0);
        } else {
            // A round trip to the page after the answer: it is still there, draft and all.
            QCOMPARE(evaluate(pageOf(container), "reply.value"), QVariant("On my way"));
            QVERIFY(!closing.isNull());
            QVERIFY(closing->isVisible());
            if (!separate)
                QCOMPARE(tabs()->currentWidget(), tab.data());
        }
        QVERIFY(!separate || tab);
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(m_errors->texts.isEmpty());
    }

    // The engine asks only when the handler objects and the user did something on the page.
    void closeIsAtOnceWhenThePageDoesNotObject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("typed");
        QTest::newRow("no handler, typed into") << "plain.php" << true;
        QTest::newRow("handler, nothing typed") << "draft.php" << false;
    }

    void closeIsAtOnceWhenThePageDoesNotObject()
    {
        QFETCH(QString, path);
        QFETCH(bool, typed);
        QVERIFY(showStaffPage());
        QPointer<QWidget> tab = openClientTab(path);
        QVERIFY(tab);
        if (typed)
            QVERIFY(typeDraft(tab, "Hello"));
        BoxAnswerer answerer(tabs(), { QMessageBox::Cancel });

        formPart<QAction>("NCloseTab")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), kLoadTimeout);
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->currentIndex(), 0);
        QVERIFY(answerer.texts.isEmpty());
    }

    void exitAsksEachPageInTurn_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("Exit") << false;
        QTest::newRow("close button") << true;
    }

    // Two drafts: the first page is asked, agrees and goes; the second is asked, and Cancel keeps
    // it and the program. Asked again, both agree and the program ends.
    void exitAsksEachPageInTurn()
    {
        QFETCH(bool, closeButton);
        QVERIFY(showStaffPage());
        QPointer<QWidget> first = openClientTab("draft.php?n=1");
        QVERIFY(first);
        QVERIFY(typeDraft(first, "first"));
        QPointer<QWidget> plain = openClientTab("plain.php");
        QVERIFY(plain);
        QPointer<QWidget> second = openClientTab("draft.php?n=2");
        QVERIFY(second);
        QVERIFY(typeDraft(second, "second"));
        tabs()->setCurrentWidget(plain);
        const auto exit = [&] {
            closeButton ? void(m_form->close()) : formPart<QAction>("Exit1")->trigger();
        };

        auto answerer = std::make_unique<BoxAnswerer>(
                tabs(),
                QList<QMessageBox::StandardButton> { QMessageBox::Ok, QMessageBox::Cancel });
        exit();
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts.size(), 2, kLoadTimeout);
        // Each question shows its own page.
        QCOMPARE(answerer->inFront, QStringList({ "n=1", "n=2" }));
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && plain.isNull(), kLoadTimeout);
        QCOMPARE(evaluate(pageOf(second), "reply.value"), QVariant("second"));
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->TrayIcon1->isVisible());
        QCOMPARE(tabTitles(), QStringList({ "Quillory - Staff panel", "Draft" }));

        answerer = std::make_unique<BoxAnswerer>(
                tabs(), QList<QMessageBox::StandardButton> { QMessageBox::Ok });
        exit();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), kLoadTimeout);
        QVERIFY(second.isNull());
        QVERIFY(!m_form->TrayIcon1->isVisible());
        QCOMPARE(answerer->texts.size(), 1);
        QVERIFY(m_errors->texts.isEmpty());
    }

    void pageClosingItselfClosesItsClientTab_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("activeAfter");
        QTest::newRow("its tab active") << 1 << 0;
        QTest::newRow("another client tab active") << 2 << 1;
        QTest::newRow("Admin Area active") << 0 << 0;
    }

    void pageClosingItselfClosesItsClientTab()
    {
        QFETCH(int, active);
        QFETCH(int, activeAfter);
        QVERIFY(showStaffPage());
        QPointer<QWidget> closing = openClientTab("plain.php?n=1");
        QVERIFY(closing);
        QVERIFY(openClientTab("plain.php?n=2"));
        tabs()->setCurrentIndex(active);

        pageOf(closing)->runJavaScript("window.close()");
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), kLoadTimeout);
        QCOMPARE(tabTitles(), QStringList({ "Quillory - Staff panel", "Plain" }));
        QCOMPARE(tabs()->currentIndex(), activeAfter);
        QVERIFY(m_errors->texts.isEmpty());
    }

    void staffPageCannotCloseAdminArea()
    {
        QVERIFY(showStaffPage());
        QVERIFY(openClientTab("plain.php"));
        tabs()->setCurrentIndex(0);
        QSignalSpy asked(adminPage(), &QWebEnginePage::windowCloseRequested);

        adminPage()->runJavaScript("window.close()");
        QVERIFY(asked.wait(kLoadTimeout));
        QCoreApplication::processEvents();
        QCOMPARE(tabTitles(), QStringList({ "Quillory - Staff panel", "Plain" }));
        QCOMPARE(tabs()->currentIndex(), 0);
        QVERIFY(m_form->isVisible());
        // Nor does it count as agreeing when the program is closed later.
        formPart<QAction>("NCloseTab")->trigger();
        QCOMPARE(adminPage()->url(), m_server.url("/quillory/staff.php"));
        QVERIFY(m_errors->texts.isEmpty());
    }
};

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
