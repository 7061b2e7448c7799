#include "formtesting.h"
#include "windowplace.h"

// The free area of a screen of `pixels` at `scale`, in the logical pixels windows are placed in,
// less a panel of `panel` logical pixels at the bottom.
static QRect available(QSize pixels, qreal scale, int panel = 0)
{
    const QSize logical = (QSizeF(pixels) / scale).toSize();
    return QRect(QPoint(0, 0), logical - QSize(0, panel));
}

// The main window opens where the program has always opened it, at its size, unless the screen
// cannot hold it there: then it is made to fit and moved onto the screen. The suite runs at
// twice the scale, as on a screen at 200 %.
class TestFirstWindow : public FormTest
{
    Q_OBJECT

public:
    static void initMain()
    {
        initTestEnvironment();
        qputenv("QT_SCALE_FACTOR", "2");
    }

private slots:
    void fitsTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("1920x1080 at 1x")
                << available({ 1920, 1080 }, 1) << QRect(301, 230, 737, 590);
        QTest::newRow("1280x1024 at 1x, panel")
                << available({ 1280, 1024 }, 1, 40) << QRect(301, 230, 737, 590);
        QTest::newRow("1024x768 at 1x") << available({ 1024, 768 }, 1) << QRect(287, 178, 737, 590);
        QTest::newRow("1366x768 at 1x, panel")
                << available({ 1366, 768 }, 1, 48) << QRect(301, 130, 737, 590);
        QTest::newRow("1440x900 at 2x") << available({ 1440, 900 }, 2) << QRect(0, 0, 720, 450);
        QTest::newRow("1920x1080 at 1.5x")
                << available({ 1920, 1080 }, 1.5) << QRect(301, 130, 737, 590);
        QTest::newRow("2560x1600 at 2x")
                << available({ 2560, 1600 }, 2) << QRect(301, 210, 737, 590);
        QTest::newRow("800x600 at 1x") << available({ 800, 600 }, 1) << QRect(63, 10, 737, 590);
        QTest::newRow("640x480 at 1x") << available({ 640, 480 }, 1) << QRect(0, 0, 640, 480);
        QTest::newRow("panel at the top") << QRect(0, 32, 1024, 736) << QRect(287, 178, 737, 590);
        QTest::newRow("screen right of another")
                << QRect(1920, 0, 1024, 768) << QRect(1920, 178, 737, 590);
    }

    void fitsTheScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, frame);
        QCOMPARE(firstMainWindowFrame(area), frame);
    }

    // This display is 1280 x 900 at twice the scale: 640 x 450, too small for the first frame.
    void windowFitsItsScreen()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QRect area = m_form->screen()->availableGeometry();
        QCOMPARE(area.size(), QSize(640, 450));
        QTRY_VERIFY2(area.contains(m_form->frameGeometry()),
                     qPrintable(QString("%1,%2 %3 x %4")
                                        .arg(m_form->frameGeometry().x())
                                        .arg(m_form->frameGeometry().y())
                                        .arg(m_form->frameGeometry().width())
                                        .arg(m_form->frameGeometry().height())));
        QCOMPARE(m_form->frameGeometry().topLeft(), firstMainWindowFrame(area).topLeft());
    }
};

QTEST_MAIN(TestFirstWindow)
#include "tst_firstwindow.moc"
