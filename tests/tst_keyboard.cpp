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
        for (QAction *action : m_form->File1->actions())
            QVERIFY(action->shortcut().isEmpty());
        QVERIFY(m_form->NCloseTab->shortcut().isEmpty());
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
        QTRY_COMPARE_WITH_TIMEOUT(m_form->PageControl1->count(), 2, kLoadTimeout);
        // Opened by a script, the tab waits behind "Admin Area" until the staff choose it.
        QCOMPARE(m_form->PageControl1->currentIndex(), 0);
        m_form->PageControl1->setCurrentIndex(1);

        press(Qt::CTRL | Qt::Key_W);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->PageControl1->count(), 1, kLoadTimeout);
        press(Qt::CTRL | Qt::Key_W);
        QCOMPARE(m_form->PageControl1->count(), 1);
        QCOMPARE(m_form->PageControl1->tabText(0), QString("Admin Area"));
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
        QVERIFY(m_form->FindBar->isVisible());
        QTRY_VERIFY(m_form->FindEdit->hasFocus());

        QTest::keyClicks(m_form->FindEdit, "Kofi");
        const auto matches = [&] {
            return found.isEmpty()
                    ? -1
                    : found.last().first().value<QWebEngineFindTextResult>().numberOfMatches();
        };
        QTRY_COMPARE_WITH_TIMEOUT(matches(), 1, kLoadTimeout);

        QTest::keyClick(m_form->FindEdit, Qt::Key_Escape);
        QVERIFY(!m_form->FindBar->isVisible());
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
        const QColor normal = m_form->FindEdit->palette().color(QPalette::Base);
        press(Qt::CTRL | Qt::Key_F);
        QTRY_VERIFY(m_form->FindEdit->hasFocus());

        QTest::keyClicks(m_form->FindEdit, "plum");
        QTRY_COMPARE_WITH_TIMEOUT(m_form->FindCount->text(), QString("1 of 3"), kLoadTimeout);
        QTest::keyClick(m_form->FindEdit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->FindCount->text(), QString("2 of 3"), kLoadTimeout);
        QTest::keyClick(m_form->FindEdit, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->FindCount->text(), QString("1 of 3"), kLoadTimeout);

        QTest::keyClicks(m_form->FindEdit, "s");
        QTRY_COMPARE_WITH_TIMEOUT(m_form->FindCount->text(), QString("No matches"), kLoadTimeout);
        QVERIFY(m_form->FindEdit->palette().color(QPalette::Base) != normal);
        QCOMPARE(m_form->FindEdit->accessibleDescription(), QString("No matches"));

        QTest::keyClick(m_form->FindEdit, Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(m_form->FindCount->text().endsWith(" of 3"), kLoadTimeout);
        QCOMPARE(m_form->FindEdit->palette().color(QPalette::Base), normal);

        QTest::mouseClick(m_form->FindClose, Qt::LeftButton);
        QVERIFY(!m_form->FindBar->isVisible());
        QCOMPARE(m_form->FindCount->text(), QString());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
