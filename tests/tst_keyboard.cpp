#include "formtesting.h"

#include <QWebEngineFindTextResult>

// Keys a browser user expects; the menu items themselves have none.
class TestKeyboard : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    bool showActiveStaffPage()
    {
        if (!showStaffPage())
            return false;
        m_form->activateWindow();
        return QTest::qWaitForWindowActive(m_form.get());
    }

    void press(QKeyCombination keys)
    {
        QTest::keyClick(m_form.get(), keys.key(), keys.keyboardModifiers());
    }

private slots:
    void menuItemsHaveNoShortcuts()
    {
        for (QAction *action : formPart<QMenu>("File1")->actions())
            QVERIFY(action->shortcut().isEmpty());
        QVERIFY(formPart<QAction>("NCloseTab")->shortcut().isEmpty());
    }

    // F10 and Alt on its own open the menu, as on desktops, typed on the X server's keyboard into
    // the page that has the focus. Alt with another key is that key's, and F5 after it shows that
    // the keys before it have arrived.
    void menuOpensFromTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("inFindField");
        QTest::addColumn<bool>("opens");
        QTest::newRow("F10") << QStringList { "F10" } << false << true;
        QTest::newRow("Alt") << QStringList { "alt" } << false << true;
        // Where the menu bar's own Alt handling sees the key too.
        QTest::newRow("Alt in the find field") << QStringList { "alt" } << true << true;
        QTest::newRow("F10 in the find field") << QStringList { "F10" } << true << true;
        QTest::newRow("Alt with another key") << QStringList { "alt+k" } << false << false;
        QTest::newRow("Alt and Shift") << QStringList { "alt+shift" } << false << false;
    }

    void menuOpensFromTheKeyboard()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, inFindField);
        QFETCH(bool, opens);
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        QVERIFY(showActiveStaffPage());
        if (inFindField) {
            press(Qt::CTRL | Qt::Key_F);
            QTRY_VERIFY(formPart<QLineEdit>("FindEdit")->hasFocus());
        }
        auto *menu = formPart<QMenu>("File1");
        const QString window = QString::number(m_form->winId());
        runTool("xdotool", QStringList { "windowfocus", "--sync", window, "key" } + keys);
        if (opens) {
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(QApplication::activePopupWidget(), menu);
            runTool("xdotool", { "key", "Escape" });
            QTRY_VERIFY(!menu->isVisible());
            return;
        }
        const int loads = m_server.requestCount("/quillory/staff.php");
        runTool("xdotool", { "key", "F5" });
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), loads + 1,
                                  kLoadTimeout);
        QVERIFY(!menu->isVisible());
    }

    void f5ReloadsTheActiveTab()
    {
        QVERIFY(showActiveStaffPage());
        const int loads = m_server.requestCount("/quillory/staff.php");
        press(Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), loads + 1,
                                  kLoadTimeout);
    }

    void ctrlWClosesLikeClose()
    {
        QVERIFY(showActiveStaffPage());
        adminPage()->runJavaScript("window.open('client.php?id=4')");
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        // The staff page's chat comes forward.
        QCOMPARE(tabs()->currentIndex(), 1);

        press(Qt::CTRL | Qt::Key_W);
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 1, kLoadTimeout);
        press(Qt::CTRL | Qt::Key_W);
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->tabText(0), QString("Admin Area"));
    }

    void zoomKeys()
    {
        QVERIFY(showActiveStaffPage());
        press(Qt::CTRL | Qt::Key_Plus);
        press(Qt::CTRL | Qt::Key_Equal);
        QTRY_COMPARE(adminPage()->zoomFactor(), 1.2);
        press(Qt::CTRL | Qt::Key_Minus);
        QTRY_COMPARE(adminPage()->zoomFactor(), 1.1);
        press(Qt::CTRL | Qt::Key_0);
        QTRY_COMPARE(adminPage()->zoomFactor(), 1.0);
    }

    void ctrlFFindsInThePage()
    {
        QVERIFY(showActiveStaffPage());
        QSignalSpy found(adminPage(), &QWebEnginePage::findTextFinished);
        press(Qt::CTRL | Qt::Key_F);
        QVERIFY(formPart<QWidget>("FindBar")->isVisible());
        QTRY_VERIFY(formPart<QLineEdit>("FindEdit")->hasFocus());

        QTest::keyClicks(formPart<QLineEdit>("FindEdit"), "Kofi");
        const auto matches = [&] {
            return found.isEmpty()
                    ? -1
                    : found.last().first().value<QWebEngineFindTextResult>().numberOfMatches();
        };
        QTRY_COMPARE_WITH_TIMEOUT(matches(), 1, kLoadTimeout);

        QTest::keyClick(formPart<QLineEdit>("FindEdit"), Qt::Key_Escape);
        QVERIFY(!formPart<QWidget>("FindBar")->isVisible());
    }

    // The find bar tells which match is selected of how many, and marks a text not found.
    void findBarCountsMatches()
    {
        QVERIFY(showActiveStaffPage());
        m_server.setPage("/fruit.html",
                         "<!doctype html><title>Fruit</title><p>plum, pear, plum</p><p>Plum</p>");
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        adminPage()->load(m_server.url("/fruit.html"));
        QVERIFY(loaded.wait(kLoadTimeout));
        const QColor normal = formPart<QLineEdit>("FindEdit")->palette().color(QPalette::Base);
        press(Qt::CTRL | Qt::Key_F);
        QTRY_VERIFY(formPart<QLineEdit>("FindEdit")->hasFocus());

        QTest::keyClicks(formPart<QLineEdit>("FindEdit"), "plum");
        QTRY_COMPARE_WITH_TIMEOUT(formPart<QLabel>("FindCount")->text(), QString("1 of 3"),
                                  kLoadTimeout);
        QTest::keyClick(formPart<QLineEdit>("FindEdit"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(formPart<QLabel>("FindCount")->text(), QString("2 of 3"),
                                  kLoadTimeout);
        QTest::keyClick(formPart<QLineEdit>("FindEdit"), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(formPart<QLabel>("FindCount")->text(), QString("1 of 3"),
                                  kLoadTimeout);

        QTest::keyClicks(formPart<QLineEdit>("FindEdit"), "s");
        QTRY_COMPARE_WITH_TIMEOUT(formPart<QLabel>("FindCount")->text(), QString("No matches"),
                                  kLoadTimeout);
        QVERIFY(formPart<QLineEdit>("FindEdit")->palette().color(QPalette::Base) != normal);
        QCOMPARE(formPart<QLineEdit>("FindEdit")->accessibleDescription(), QString("No matches"));

        QTest::keyClick(formPart<QLineEdit>("FindEdit"), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(formPart<QLabel>("FindCount")->text().endsWith(" of 3"),
                                 kLoadTimeout);
        QCOMPARE(formPart<QLineEdit>("FindEdit")->palette().color(QPalette::Base), normal);

        QTest::mouseClick(formPart<QToolButton>("FindClose"), Qt::LeftButton);
        QVERIFY(!formPart<QWidget>("FindBar")->isVisible());
        QCOMPARE(formPart<QLabel>("FindCount")->text(), QString());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
