/*
 * Serves small pages from the sample server, opens them in the form's places and checks what the
 * engine does with them: sound without input, and spelling suggestions in the context menu. The
 * page must be set on the server before openIn() asks for it, and a page reports back through its
 * title. The choice of spelling languages is checked separately, as a plain function on lists.
 */
#include "formtesting.h"
#include "spelling.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

// What pages do by themselves, in every place a page can be shown.
class TestPageFeatures : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private slots:
    void soundPlaysWithoutAClick_data() { addPlaceRows(); }

    // A staff page rings for a waiting visitor as soon as it has loaded, before any input.
    void soundPlaysWithoutAClick()
    {
        QFETCH(Place, place);
        // The title carries the outcome: "loading" until the promise settles, then "played" or
        // "refused: " with the error's name, so a failed comparison shows the engine's reason.
        m_server.setPage("/quillory/ring.html",
                         "<!doctype html><title>loading</title><script>"
                         "new Audio('ring.wav').play().then(() => document.title = 'played',"
                         "  e => document.title = 'refused: ' + e.name);</script>");
        QWebEnginePage *page = openIn(place, "/quillory/ring.html");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("played"), kLoadTimeout);
    }

    void spellingLanguages_data()
    {
        QTest::addColumn<QStringList>("user");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("chosen");
        const QStringList some = { "de-DE", "en-GB", "en-US", "fr-FR" };
        QTest::newRow("exact, in the user's order")
                << QStringList { "fr-FR", "en-GB" } << some << QStringList { "fr-FR", "en-GB" };
        // No en-AU dictionary exists, so that entry falls back to its language; the result is
        // en-GB once, neither repeated for the second entry nor joined by en-US.
        QTest::newRow("region first, then the language")
                << QStringList { "en-AU", "en-GB" } << some << QStringList { "en-GB" };
        QTest::newRow("language only") << QStringList { "de" } << some << QStringList { "de-DE" };
        QTest::newRow("underscores") << QStringList { "de_AT" } << some << QStringList { "de-DE" };
        QTest::newRow("none has one")
                << QStringList { "ja-JP", "C" } << some << QStringList { "en-US" };
        // en-US is the answer even though it is not in the available list, so a caller can't
        // assume that the chosen languages have dictionaries.
        QTest::newRow("no dictionaries")
                << QStringList { "fr-FR" } << QStringList {} << QStringList { "en-US" };
    }

    void spellingLanguages()
    {
        QFETCH(QStringList, user);
        QFETCH(QStringList, available);
        QFETCH(QStringList, chosen);
        QCOMPARE(Spelling::choose(user, available), chosen);
    }

    // A misspelt word in a reply box gets suggestions in the page's context menu.
    void misspeltWordOffersSuggestions()
    {
        QVERIFY2(Spelling::availableLanguages().contains("en-US"),
                 "the build converts the system's en_US Hunspell dictionary");
        m_server.setPage("/quillory/reply.html",
                         "<!doctype html><title>Reply</title><textarea id=reply spellcheck=true "
                         "style='font-size:30px;width:500px;height:90px'>qestion</textarea>");
        QWebEnginePage *page = openIn(Place::AdminArea, "/quillory/reply.html");
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Reply"), kLoadTimeout);
        auto *view = qobject_cast<QWebEngineView *>(QWebEngineView::forPage(page));
        QVERIFY(view);
        evaluate(page, "document.getElementById('reply').focus()");
        // The script's array arrives as a list of numbers; if the script fails, the size check
        // below stops the test before the elements are read.
        const QVariantList box = evaluate(page,
                                          "(r => [r.left, r.top, r.height])("
                                          "document.getElementById('reply')"
                                          ".getBoundingClientRect())")
                                         .toList();
        QCOMPARE(box.size(), 3);
        // 40 pixels in from the left edge and halfway down: a box at 8, 8 that is 96 high gives
        // (48, 56).
        const QPoint word(box[0].toInt() + 40, box[1].toInt() + box[2].toInt() / 2);

        // The checker marks the word a moment after the field has the focus: ask until it has.
        QStringList suggestions;
        QStringList menu;
        QVERIFY(QTest::qWaitFor(
                [&] {
                    // Mouse input has to go to the view's focus proxy, the child widget that takes
                    // the page's events.
                    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, word);
                    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, 5000))
                        return false;
                    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    menu.clear();
                    for (const QAction *action : popup->actions())
                        menu << action->text();
                    // Each attempt closes its menu, otherwise the next one would find the old
                    // popup still active and read stale entries.
                    popup->close();
                    suggestions = view->lastContextMenuRequest()->spellCheckerSuggestions();
                    return !suggestions.isEmpty();
                },
                kLoadTimeout));
        // The engine's suggestions and the menu's entries come from the same click, so these two
        // checks tell a missing suggestion from a menu that leaves it out.
        QVERIFY2(suggestions.contains("question"), qPrintable(suggestions.join(", ")));
        QVERIFY2(menu.contains("question"), qPrintable(menu.join(", ")));
    }
};

QTEST_MAIN(TestPageFeatures)
#include "tst_pagefeatures.moc"
