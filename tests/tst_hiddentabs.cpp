#include "formtesting.h"
#include "startup.h"

// A chat page: a reply field, enough text to scroll, and a timer that counts its ticks.
static const QByteArray kChatPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Chat</title></head>
<body>
<textarea id="reply" rows="3" cols="40"></textarea>
<div style="height: 5000px">Conversation</div>
<p id="end">The latest message</p>
<script>
window.ticks = 0;
setInterval(() => window.ticks++, 100);
window.loadedOnce = (window.loadedOnce || 0) + 1;
</script>
</body></html>)html";

// A client tab out of sight keeps its page as it was and running: what was typed, where it was
// scrolled to, its zoom and selection, and its timers, without being loaded again. Runs with the
// program's own engine switches, as the program does.
class TestHiddenTabs : public FormTest
{
    Q_OBJECT

private:
    // Runs the page's timers for at least `ticks` more ticks of 100 ms, or fails.
    bool timersRun(QWebEnginePage *page, int ticks)
    {
        const int start = evaluate(page, "window.ticks").toInt();
        // Throttled, a hidden page's timers would run once a second or less: ten ticks would take
        // ten seconds, longer than this waits.
        return QTest::qWaitFor(
                [&] { return evaluate(page, "window.ticks").toInt() >= start + ticks; }, 5000);
    }

private slots:
    void hiddenClientTabKeepsItsPageAcrossTabSwitches()
    {
        m_server.setPage("/quillory/chat.php", kChatPage);
        QWebEnginePage *page = openIn(Place::ClientTab, "/quillory/chat.php");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Chat"), kLoadTimeout);
        QWidget *tab = tabs()->currentWidget();
        QVERIFY(tab != tabs()->widget(0));
        QTRY_COMPARE(evaluate(page, "document.visibilityState").toString(), QString("visible"));

        QVERIFY(typeReply(page, "Your invoice is fixed"));
        evaluate(page, "reply.setSelectionRange(5, 12)");
        page->setZoomFactor(1.5);
        evaluate(page, "document.getElementById('end').scrollIntoView()");
        QTRY_VERIFY(page->scrollPosition().y() > 1000);
        const QPointF scrolled = page->scrollPosition();
        const double scrollY = evaluate(page, "window.scrollY").toDouble();

        for (int round = 0; round < 3; ++round) {
            tabs()->setCurrentIndex(0);
            QTRY_COMPARE(evaluate(page, "document.visibilityState").toString(), QString("hidden"));
            QVERIFY(timersRun(page, 10));

            tabs()->setCurrentWidget(tab);
            QTRY_COMPARE(evaluate(page, "document.visibilityState").toString(), QString("visible"));
            QCOMPARE(evaluate(page, "reply.value").toString(), QString("Your invoice is fixed"));
            QCOMPARE(evaluate(page, "[reply.selectionStart, reply.selectionEnd]").toList(),
                     QVariantList({ 5, 12 }));
            QCOMPARE(page->zoomFactor(), 1.5);
            QTRY_COMPARE(page->scrollPosition(), scrolled);
            QCOMPARE(evaluate(page, "window.scrollY").toDouble(), scrollY);
        }
        // Never loaded again.
        QCOMPARE(evaluate(page, "window.loadedOnce").toInt(), 1);
        QCOMPARE(m_server.requestCount("/quillory/chat.php"), 1);
    }
};

int main(int argc, char *argv[])
{
    initTestEnvironment();
    ApplicationArguments arguments(argv[0]);
    QApplication app(arguments.argc(), arguments.argv());
    TestHiddenTabs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hiddentabs.moc"
