#include "loadrecovery.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

static const QUrl kStaffPage("https://quillory.example/staff/");

namespace {
// The recovery of the staff page's browser, and what it asks its browser to show and load.
struct StaffPageRecovery
{
    explicit StaffPageRecovery(bool keepTrying = true)
    {
        recovery.setKeepTrying(keepTrying);
        recovery.startOver(kStaffPage);
    }
    QString lastPage() const { return shown.isEmpty() ? QString() : shown.last().at(0).toString(); }
    // The seconds the message page counts down before the next attempt; 0 when it announces none.
    int announcedSeconds() const
    {
        static const QRegularExpression countdown("data-left=(\\d+)");
        return countdown.match(lastPage()).captured(1).toInt();
    }

    LoadRecovery recovery { nullptr };
    QSignalSpy shown { &recovery, &LoadRecovery::pageToShow };
    QSignalSpy loads { &recovery, &LoadRecovery::loadRequested };
};
} // namespace

// The timing of what a browser does when its page cannot be shown, without an engine: the
// browser's suites show the pages themselves.
class tst_LoadRecovery : public QObject
{
    Q_OBJECT

private slots:
    void pausesDoubleUpToAMinute()
    {
        StaffPageRecovery staff;
        QList<int> pauses;
        for (int attempt = 0; attempt < 7; ++attempt) {
            staff.recovery.serverUnreachable("connection refused");
            QVERIFY(staff.recovery.showsMessage());
            QCOMPARE(staff.recovery.address(), kStaffPage);
            pauses << staff.announcedSeconds();
            staff.recovery.retry();
            QVERIFY(!staff.recovery.showsMessage());
            QCOMPARE(staff.loads.takeLast().at(0).toUrl(), kStaffPage);
        }
        QCOMPARE(pauses, (QList<int> { 2, 4, 8, 16, 32, 60, 60 }));
    }

    // A page that came back starts the pauses anew; the message page itself is no such page.
    void pageShownStartsThePausesAnew()
    {
        StaffPageRecovery staff;
        staff.recovery.serverUnreachable("connection refused");
        staff.recovery.loadFinished(true);
        staff.recovery.retry();
        staff.recovery.serverUnreachable("connection refused");
        QCOMPARE(staff.announcedSeconds(), 4);
        staff.recovery.retry();
        staff.recovery.loadFinished(true);
        staff.recovery.serverUnreachable("connection refused");
        QCOMPARE(staff.announcedSeconds(), 2);
    }

    void crashedPageIsReloadedOnceAMinute()
    {
        StaffPageRecovery staff;
        staff.recovery.rendererTerminated(true);
        QVERIFY(staff.lastPage().contains("It is loaded again."));
        QTRY_COMPARE(staff.loads.size(), 1);
        QCOMPARE(staff.loads.last().at(0).toUrl(), kStaffPage);
        staff.recovery.rendererTerminated(true);
        QVERIFY(staff.lastPage().contains("Press F5 to load it again."));
    }

    void browserThatDoesNotKeepTryingWaitsForTheUser()
    {
        StaffPageRecovery staff(false);
        staff.recovery.serverUnreachable("connection refused");
        QVERIFY(staff.shown.isEmpty());
        QVERIFY(!staff.recovery.showsMessage());
        staff.recovery.rendererTerminated(false);
        QVERIFY(staff.lastPage().contains("Press F5 to load it again."));
        QCOMPARE(staff.announcedSeconds(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_LoadRecovery)
#include "tst_loadrecovery.moc"
