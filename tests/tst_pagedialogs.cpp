#include "formtesting.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWebEngineView>

static QWidget *visiblePageDialog()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == "PageDialog" && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The dialogs of alert(), confirm() and prompt() belong to their page: they block nothing else,
// wait for a page behind another tab to come forward, can be stopped, and give way to closing.
class TestPageDialogs : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

    TestPageDialogs()
    {
        m_server.setPage("/foreign/alerts.html",
                         "<!doctype html><title>Alerts</title><script>"
                         "function nag() { for (;;) alert('Your account is locked'); }</script>");
        m_server.setPage("/foreign/questions.html",
                         "<!doctype html><title>Questions</title><script>"
                         "function ask() {"
                         "  alert('one'); alert('two');"
                         "  document.title = 'confirmed ' + confirm('three');"
                         "}</script>");
        m_server.setPage("/foreign/printing.html",
                         "<!doctype html><title>Printing</title><body style='margin:0'>"
                         "<button style='width:100%;height:200px' "
                         "onclick=\"document.title = 'clicked'; print()\">Print</button>");
        m_server.setPage("/foreign/asks.html",
                         "<!doctype html><title>Asks</title><script>"
                         "onmessage = () => alert('Shall I?')</script>");
        m_server.setPage("/foreign/upload.html",
                         "<!doctype html><title>Upload</title><body style='margin:0'>"
                         "<button style='width:100%;height:200px' "
                         "onclick=\"document.title = 'clicked'\">Here</button>"
                         "<input type=file id=file>");
    }

private:
    // Closes every modal dialog that comes up, noting its class in `seen`.
    std::unique_ptr<QObject> closeModalDialogs(QStringList *seen)
    {
        return std::unique_ptr<QObject>(answerModalDialogs([seen](QWidget *dialog) {
            *seen << dialog->metaObject()->className();
            QMetaObject::invokeMethod(dialog, &QWidget::close, Qt::QueuedConnection);
            return true;
        }));
    }

    // The message the notification area shows beside its icon (Qt's own balloon, as on a
    // desktop with an XEmbed notification area); null while there is none.
    static QWidget *trayMessage()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0
                && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    static QString textOf(const QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts << label->text();
        return texts.join('\n');
    }

private slots:
    // A page behind another tab that asks again and again: its tab says it waits, the dialog
    // shows only in that tab, and Exit ends the program.
    void alertLoopBehindAnotherTabLetsExitThrough()
    {
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/alerts.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Alerts"), kLoadTimeout);
        QTabWidget *tabs = this->tabs();
        tabs->setCurrentIndex(0);
        bool waitedOutOfSight = false;
        bool shownInItsTab = false;
        bool waitsAgainBehind = false;
        std::unique_ptr<QObject> exiting(repeatEveryFewMs([&] {
            if (tabs->tabIcon(1).isNull())
                return true;
            waitedOutOfSight = !visiblePageDialog();
            tabs->setCurrentIndex(1);
            QWidget *dialog = visiblePageDialog();
            shownInItsTab = dialog && tabs->widget(1)->isAncestorOf(dialog);
            tabs->setCurrentIndex(0);
            waitsAgainBehind = !visiblePageDialog() && !tabs->tabIcon(1).isNull();
            formPart<QAction>("Exit1")->trigger();
            return false;
        }));
        foreign->runJavaScript("setTimeout(nag, 0)");
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), kLoadTimeout);
        QVERIFY(waitedOutOfSight);
        QVERIFY(shownInItsTab);
        QVERIFY(waitsAgainBehind);
    }

    // A question of the staff page is seen: "Admin Area" comes forward, and a window hidden in
    // the notification area says so through its icon and a message that brings it back. Every
    // other page's dialog waits for the staff to bring it forward.
    void staffPageDialogIsSeen_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("seenAtOnce");
        // clang-format off
        QTest::newRow("staff page, behind a client tab")        << "staff"     << false << true;
        QTest::newRow("staff page, window hidden")              << "staff"     << true  << true;
        QTest::newRow("page elsewhere in Admin Area")           << "elsewhere" << false << false;
        QTest::newRow("frame from elsewhere in the staff page") << "frame"     << false << false;
        QTest::newRow("chat, behind Admin Area")                << "chat"      << false << false;
        QTest::newRow("chat, window hidden")                    << "chat"      << true  << false;
        // clang-format on
    }

    void staffPageDialogIsSeen()
    {
        QFETCH(QString, asker);
        QFETCH(bool, hidden);
        QFETCH(bool, seenAtOnce);
        if (hidden
            && !QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            QSKIP("needs a notification area");
        m_server.setPage("/quillory/framing.php",
                         "<!doctype html><title>Framing</title><iframe src='"
                                 + elsewhere("/foreign/asks.html").toEncoded() + "'></iframe>");
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript("window.open('client.php?id=1')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        QWebEnginePage *chat = pageOf(tabs()->widget(1));
        QTRY_COMPARE_WITH_TIMEOUT(chat->title(), chatTitle("1"), kLoadTimeout);
        QWebEnginePage *asking = asker == "chat" ? chat : adminPage();
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        if (asker == "elsewhere")
            adminPage()->load(elsewhere("/foreign/asks.html"));
        else if (asker == "frame")
            adminPage()->load(m_server.url("/quillory/framing.php"));
        if (asker == "elsewhere" || asker == "frame")
            QVERIFY(loaded.wait(kLoadTimeout));
        const int askingTab = asking == chat ? 1 : 0;
        tabs()->setCurrentIndex(1 - askingTab);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        if (hidden) {
            formPart<QAction>("Minimizetotray1")->trigger();
            QTRY_VERIFY(!m_form->isVisible());
        }
        const qint64 plainIcon = m_form->TrayIcon1->icon().cacheKey();

        struct Seen
        {
            int frontTab = -1;
            bool dialogInView = false;
            bool trayIconMarked = false;
            QString trayMessage;
            bool focusedAfterwards = false;
        } seen;
        bool answered = false;
        std::unique_ptr<QObject> answering(repeatEveryFewMs([&] {
            QWidget *dialog = visiblePageDialog();
            if (!dialog && tabs()->tabIcon(askingTab).isNull())
                return true;
            if (seen.frontTab < 0) {
                seen.frontTab = tabs()->currentIndex();
                seen.dialogInView = dialog != nullptr;
                seen.trayIconMarked = m_form->notificationWaiting()
                        && m_form->TrayIcon1->icon().cacheKey() != plainIcon;
                if (QWidget *message = trayMessage()) {
                    seen.trayMessage = textOf(message);
                    // The message brings the window back.
                    QTest::mouseClick(message, Qt::LeftButton);
                } else if (hidden) {
                    m_form->restoreFromTray();
                }
                tabs()->setCurrentIndex(askingTab);
                return true;
            }
            if (!dialog)
                return true;
            // The window's focus, which has the keyboard whenever the window is active.
            seen.focusedAfterwards = dialog->isAncestorOf(m_form->focusWidget());
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            answered = true;
            return false;
        }));
        if (asker == "frame")
            asking->runJavaScript("frames[0].postMessage('ask', '*')");
        else
            asking->runJavaScript("setTimeout(() => alert('Ada Moreno is waiting'), 0)");
        QTRY_VERIFY_WITH_TIMEOUT(answered, kLoadTimeout);

        QCOMPARE(seen.frontTab, seenAtOnce ? 0 : 1 - askingTab);
        QCOMPARE(seen.dialogInView, seenAtOnce && !hidden);
        QCOMPARE(seen.trayIconMarked, seenAtOnce && hidden);
        QCOMPARE(seen.trayMessage.contains("The staff page asks something."), seenAtOnce && hidden);
        QVERIFY(seen.focusedAfterwards);
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->notificationWaiting());
    }

    // From the second dialog in a row on, the page can be stopped; its next ones are answered
    // at once, Cancel for a question. None of them blocks the main window.
    void pageCanBeStoppedFromItsSecondDialog()
    {
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/questions.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Questions"), kLoadTimeout);
        QStringList seen;
        std::unique_ptr<QObject> answering(repeatEveryFewMs([&] {
            QWidget *dialog = visiblePageDialog();
            if (!dialog)
                return true;
            auto *stop = dialog->findChild<QCheckBox *>("StopDialogs");
            seen << QString("%1 %2 %3")
                            .arg(dialog->findChild<QLabel *>("Asker")->text(),
                                 stop->isVisible() ? "stop" : "-",
                                 QApplication::activeModalWidget() ? "modal" : "-");
            if (stop->isVisible())
                stop->setChecked(true);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return true;
        }));
        foreign->runJavaScript("setTimeout(ask, 0)");
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("confirmed false"), kLoadTimeout);
        const QString says = QString("http://localhost:%1 says").arg(m_server.port());
        QCOMPARE(seen, QStringList({ says + " - -", says + " stop -" }));
    }

    // Closing a tab whose page shows a dialog answers it Cancel and closes the tab.
    void closeAnswersTheOpenDialog_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Close") << false;
        QTest::newRow("Ctrl+W") << true;
    }

    void closeAnswersTheOpenDialog()
    {
        QFETCH(bool, byKey);
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/alerts.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Alerts"), kLoadTimeout);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        int closeAttempts = 0;
        std::unique_ptr<QObject> closing(repeatEveryFewMs([&] {
            QWidget *dialog = visiblePageDialog();
            if (!dialog)
                return closeAttempts == 0;
            // A close that did not answer the dialog: answer it, or the test would wait forever.
            if (closeAttempts++ > 0) {
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
                return false;
            }
            if (byKey)
                QTest::keyClick(m_form.get(), Qt::Key_W, Qt::ControlModifier);
            else
                formPart<QAction>("NCloseTab")->trigger();
            return true;
        }));
        foreign->runJavaScript("setTimeout(() => document.title = prompt('Card number?'), 0)");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 1, kLoadTimeout);
        QCOMPARE(closeAttempts, 1);
    }

    // A page behind another tab cannot bring up the print dialog over the staff page.
    void printFromAPageOutOfViewIsRefused()
    {
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/printing.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Printing"), kLoadTimeout);
        tabs()->setCurrentIndex(0);
        QStringList modal;
        const auto recording = closeModalDialogs(&modal);
        foreign->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("asked to print; it was not printed"),
                                 kLoadTimeout);
        QVERIFY2(status().contains(QString("localhost:%1").arg(m_server.port())),
                 qPrintable(status()));
        QVERIFY2(modal.isEmpty(), qPrintable(modal.join(", ")));
    }

    // A page from elsewhere in view may open the print dialog on a click in it, not by itself.
    void printFromAPageOfElsewhereNeedsAClick()
    {
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/printing.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Printing"), kLoadTimeout);
        QStringList modal;
        const auto recording = closeModalDialogs(&modal);
        foreign->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("asked to print without a click"), kLoadTimeout);
        QVERIFY2(modal.isEmpty(), qPrintable(modal.join(", ")));

        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        auto *view = tabs()->currentWidget()->findChild<QWebEngineView *>();
        QVERIFY(repeatInputUntil(
                [view] {
                    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 50));
                },
                [foreign] { return foreign->title() == "clicked"; }));
        QTRY_COMPARE_WITH_TIMEOUT(modal, QStringList("QPrintDialog"), kLoadTimeout);
    }

    // A page behind another tab cannot bring up the file chooser, even right after a click in
    // it; in view, it can after a click.
    void fileChooserOnlyForThePageInView()
    {
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/upload.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Upload"), kLoadTimeout);
        QStringList modal;
        const auto recording = closeModalDialogs(&modal);
        QVERIFY(clickCurrentTab(foreign));
        tabs()->setCurrentIndex(0);
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        // Qt 6.4's engine asks the program, which refuses a page out of view and says so.
        foreign->runJavaScript("document.getElementById('file').click()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("out of view"), kLoadTimeout);
        QVERIFY2(status().contains(QString("localhost:%1").arg(m_server.port())),
                 qPrintable(status()));
#else
        // Newer engines refuse a hidden page's chooser themselves, without asking the program.
        QCOMPARE(evaluate(foreign, "document.getElementById('file').click(); 'clicked'"),
                 QVariant("clicked"));
#endif
        QVERIFY2(modal.isEmpty(), qPrintable(modal.join(", ")));

        tabs()->setCurrentIndex(1);
        foreign->runJavaScript("document.title = 'Upload'");
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Upload"), kLoadTimeout);
        QVERIFY(clickCurrentTab(foreign));
        foreign->runJavaScript("document.getElementById('file').click()");
        QTRY_COMPARE_WITH_TIMEOUT(modal, QStringList("QFileDialog"), kLoadTimeout);
    }
};

QTEST_MAIN(TestPageDialogs)
#include "tst_pagedialogs.moc"
