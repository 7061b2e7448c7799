/*
 * Drives the main form with xdotool clicks and compares Qt's view of it with what the display
 * shows. The first slot records whether a notification area is expected, and every later test
 * reads that flag to run or skip, so it must stay first: Qt Test runs slots in declaration order.
 * Minimizing must hide the form where there is a notification area and leave it an ordinary
 * minimized window where there is none. Window changes reach the display with a delay, so most
 * checks poll with a timeout.
 */
#include "formtesting.h"

#include <QSystemTrayIcon>

// Minimizing to the notification area and back, with real clicks on a real notification area.
// Runs twice: on a display with a notification area and on a bare one.
class TestTray : public FormTest
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, so settings read at
    // construction can still take effect.
    static void initMain() { initTestEnvironment(); }

private:
    bool m_expectTray = false;

    // Searches by process id instead of asking the form, because isVisible() changes before the
    // display has followed.
    bool mainWindowMapped() const
    {
        return !visibleMainWindow(QCoreApplication::applicationPid()).isEmpty();
    }

    // The icon is a small window of Qt's that the notification area embeds; "" until it is.
    QString iconWindow() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "QSystemTrayIconSys" && widget->isVisible())
                return QString::number(widget->winId());
        }
        return QString();
    }

    // A failed QVERIFY here returns from this helper only; the calling test runs on, already
    // marked as failed.
    void doubleClickIcon()
    {
        const QString icon = iconWindow();
        QVERIFY(!icon.isEmpty());
        // The coordinates are relative to the icon's window, hence the rectangle at the origin: a
        // 22 by 22 icon gives (10, 10).
        const QPoint centre = QRect(QPoint(), m_form->TrayIcon1->geometry().size()).center();
        runTool("xdotool",
                { "mousemove", "--window", icon, QString::number(centre.x()),
                  QString::number(centre.y()), "click", "--repeat", "2", "--delay", "80", "1" });
    }

private slots:
    void checkEnvironment()
    {
        if (QStandardPaths::findExecutable("xdotool").isEmpty()
            || QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X display and xdotool");
        // Unset or any value but "1" means a bare display. The comparison below fails on a
        // mismatch, so a missing notification area cannot pass as a row of skipped tests.
        m_expectTray = qEnvironmentVariable("QUILLORY_EXPECT_NOTIFICATION_AREA") == "1";
        QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), m_expectTray, 10000);
    }

    void iconIsThereFromStartUp()
    {
        if (!m_expectTray)
            QSKIP("this display has no notification area");
        QVERIFY(m_form->TrayIcon1->isVisible());
        // The pattern accepts a single-digit y only: "Position: 1200,4 " matches, "Position:
        // 1200,14 " does not.
        QTRY_VERIFY_WITH_TIMEOUT(!iconWindow().isEmpty(), 10000);
        // Embedded: its window now lies inside the notification area at the top of the screen.
        QTRY_VERIFY_WITH_TIMEOUT(runTool("xdotool", { "getwindowgeometry", iconWindow() })
                                         .contains(QRegularExpression("Position: \\d+,[0-9] ")),
                                 10000);
        QVERIFY(m_form->TrayIcon1->toolTip().isEmpty());
        QVERIFY(!m_form->TrayIcon1->contextMenu());
        QVERIFY(!status().contains("notification area"));
        // Sharp at every scale factor: the program icon's sizes, not one 16-pixel image.
        const QList<QSize> sizes = m_form->TrayIcon1->icon().availableSizes();
        for (int side : { 16, 32, 48 })
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    void minimizeHidesAndDoubleClickRestores_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("Minimize to tray") << true;
        QTest::newRow("minimize button") << false;
    }

    void minimizeHidesAndDoubleClickRestores()
    {
        QFETCH(bool, fromMenu);
        if (!m_expectTray)
            QSKIP("this display has no notification area");
        QVERIFY(showStaffPage());
        // A second, selected tab makes a lost tab or a reset selection show up after restoring.
        tabs()->addTab(new QWidget, "Client");
        tabs()->setCurrentIndex(1);
        const int staffLoads = m_server.requestCount("/quillory/staff.php");
        // Without this wait, the later check that the window is gone could pass before it had ever
        // appeared.
        QVERIFY(QTest::qWaitFor([this] { return mainWindowMapped(); }, 10000));

        if (fromMenu)
            formPart<QAction>("Minimizetotray1")->trigger();
        else
            m_form->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!m_form->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowMapped(), 10000);
        QVERIFY(m_form->TrayIcon1->isVisible());

        doubleClickIcon();
        // Qt counts a minimized window as visible, so both conditions are needed.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->isVisible() && !m_form->isMinimized(), 10000);
        QVERIFY(QTest::qWaitFor([this] { return mainWindowMapped(); }, 10000));
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->currentIndex(), 1);
        QCOMPARE(adminPage()->url(), m_server.url("/quillory/staff.php"));
        QVERIFY(!m_form->Timer1->isActive());
        // An unchanged count shows that restoring did not load the page again.
        QCOMPARE(m_server.requestCount("/quillory/staff.php"), staffLoads);
    }

    void doubleClickOnVisibleWindowChangesNothing()
    {
        if (!m_expectTray)
            QSKIP("this display has no notification area");
        m_form->show();
        QVERIFY(QTest::qWaitFor([this] { return mainWindowMapped(); }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!iconWindow().isEmpty(), 10000);
        QSignalSpy activations(m_form->TrayIcon1, &QSystemTrayIcon::activated);

        doubleClickIcon();
        // Looks through all recorded activations, since the first click of the pair may be
        // reported separately as a single one.
        QTRY_VERIFY(activations.contains({ QVariant::fromValue(QSystemTrayIcon::DoubleClick) }));
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->isMinimized());
        QCOMPARE(tabs()->count(), 1);
    }

    void closingRemovesIcon()
    {
        m_form->show();
        formPart<QAction>("Exit1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 10000);
        // Unlike minimizing, which also hides the form but keeps the icon, exiting must take both
        // away.
        QVERIFY(!m_form->TrayIcon1->isVisible());
    }

    void withoutNotificationAreaMinimizesNormally_data()
    {
        minimizeHidesAndDoubleClickRestores_data();
    }

    void withoutNotificationAreaMinimizesNormally()
    {
        QFETCH(bool, fromMenu);
        if (m_expectTray)
            QSKIP("this display has a notification area");
        QVERIFY(status().contains("no notification area"));
        m_form->show();
        QVERIFY(QTest::qWaitFor([this] { return mainWindowMapped(); }, 10000));

        if (fromMenu)
            formPart<QAction>("Minimizetotray1")->trigger();
        else
            m_form->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        // Minimized and still visible together tell an ordinary minimize from hiding, which would
        // leave no icon to bring the window back.
        QVERIFY(m_form->isMinimized());
        QVERIFY(m_form->isVisible());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
