#include "formtesting.h"

#include <QClipboard>
#include <QWebEngineView>

// A copy button, a paste button and a button that reads the clipboard, each filling the page's
// top left corner in turn, and the outcome in the title.
static const QByteArray kClipboardPage
        = "<!doctype html><title>ready</title><style>button{position:fixed;left:0;top:0;"
          "width:300px;height:120px}</style>"
          "<button id=copy onclick=\"navigator.clipboard.writeText('Ada Moreno, room 4').then("
          "() => document.title = 'copied', e => document.title = 'refused: ' + e.name)\">Copy"
          "</button><script>"
          "function readOnClick() {"
          "  copy.onclick = () => navigator.clipboard.readText().then("
          "    t => document.title = 'read: ' + t, e => document.title = 'refused: ' + e.name); }"
          "function pasteOnClick() {"
          "  copy.onclick = () => {"
          "    const box = document.createElement('textarea'); document.body.append(box);"
          "    box.focus();"
          "    const pasted = document.execCommand('paste');"
          "    document.title = pasted || box.value ? 'read: ' + box.value : 'refused'; }; }"
          "</script>";

// Tries to replace the clipboard by itself, without a click, again and again; the title counts
// the attempts, and a frame tells its page.
static const QByteArray kClipboardOverwriter
        = "<!doctype html><title>tried 0</title><textarea id=text>overwritten</textarea><script>"
          "let tries = 0;"
          "setInterval(() => {"
          "  text.select(); document.execCommand('copy');"
          "  navigator.clipboard.writeText('overwritten by writeText').catch(() => {});"
          "  document.title = 'tried ' + ++tries;"
          "  parent.postMessage(document.title, '*');"
          "}, 100);"
          "</script>";

// Pages may write the clipboard when the user clicks; no page reads it from script.
class TestClipboard : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

    TestClipboard()
    {
        m_server.setPage("/quillory/staff.php", kClipboardPage);
        m_server.setPage("/quillory/clipboard.php", kClipboardPage);
        m_server.setPage("/quillory/overwriter.php", kClipboardOverwriter);
    }

private:
    // The page in the active tab, once it is there; an address of "localhost" is another origin
    // than the installation's 127.0.0.1.
    QWebEnginePage *showPageFrom(bool installation)
    {
        if (!showStaffPage())
            return nullptr;
        if (installation)
            return adminPage();
        QWebEnginePage *page = openClientTab("/quillory/clipboard.php", "ready");
        // Opened by a script, the tab waits behind "Admin Area" until the staff choose it.
        if (page)
            tabs()->setCurrentIndex(1);
        return page;
    }

    // A client tab of another origin that the staff page opens, once it has `title`.
    QWebEnginePage *openClientTab(const QString &path, const QString &title)
    {
        QUrl other = m_server.url(path);
        other.setHost("localhost");
        adminPage()->runJavaScript(QString("window.open('%1')").arg(other.toString()));
        if (!QTest::qWaitFor([this] { return tabs()->count() == 2; }, kLoadTimeout))
            return nullptr;
        QWebEnginePage *page = pageOf(tabs()->widget(1));
        return QTest::qWaitFor([&] { return page->url() == other && page->title() == title; },
                               kLoadTimeout)
                ? page
                : nullptr;
    }

    // Clicks the button with the mouse, as the staff would, until the page answers.
    bool clickButton(QWebEnginePage *page)
    {
        m_form->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form.get()))
            return false;
        auto *view = tabs()->currentWidget()->findChild<QWebEngineView *>();
        return repeatInputUntil(
                [view] {
                    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 50));
                },
                [page] { return page->title() != "ready"; });
    }

private slots:
    void clickCopies_data()
    {
        QTest::addColumn<bool>("installation");
        QTest::newRow("staff page") << true;
        QTest::newRow("page of another origin") << false;
    }

    void clickCopies()
    {
        QFETCH(bool, installation);
        QGuiApplication::clipboard()->setText("before");
        QWebEnginePage *page = showPageFrom(installation);
        QVERIFY(page);
        QVERIFY(clickButton(page));
        QCOMPARE(page->title(), QString("copied"));
        // The page hears "copied" before the engine has handed the text to the system.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                                  QString("Ada Moreno, room 4"), kLoadTimeout);
    }

    void noPageReadsTheClipboard_data()
    {
        QTest::addColumn<bool>("installation");
        QTest::addColumn<QString>("how");
        QTest::newRow("staff page, readText") << true << "readOnClick()";
        QTest::newRow("staff page, paste") << true << "pasteOnClick()";
        QTest::newRow("another origin, readText") << false << "readOnClick()";
        QTest::newRow("another origin, paste") << false << "pasteOnClick()";
    }

    void noPageReadsTheClipboard()
    {
        QFETCH(bool, installation);
        QFETCH(QString, how);
        QGuiApplication::clipboard()->setText("the password copied elsewhere");
        QWebEnginePage *page = showPageFrom(installation);
        QVERIFY(page);
        evaluate(page, how);
        QVERIFY(clickButton(page));
        QVERIFY2(page->title().startsWith("refused"), qPrintable(page->title()));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("the password copied elsewhere"));
    }

    // Without a click nothing replaces what the staff copied, neither with execCommand('copy')
    // nor with writeText: not a page from elsewhere in a tab behind "Admin Area", not a frame from
    // elsewhere inside the staff page in view, not the staff page itself.
    void nothingOverwritesWithoutAClick_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("page elsewhere, tab behind") << "tab";
        QTest::newRow("frame elsewhere inside the staff page") << "frame";
        QTest::newRow("staff page") << "staff";
    }

    void nothingOverwritesWithoutAClick()
    {
        QFETCH(QString, where);
        QUrl overwriter = m_server.url("/quillory/overwriter.php");
        overwriter.setHost("localhost");
        const QByteArray framing = "<!doctype html><title>tried 0</title><iframe src='"
                + overwriter.toEncoded()
                + "'></iframe><script>onmessage = e => document.title = e.data</script>";
        m_server.setPage("/quillory/staff.php",
                         where == "frame"           ? framing
                                 : where == "staff" ? kClipboardOverwriter
                                                    : kClipboardPage);
        QVERIFY(showStaffPage());
        QGuiApplication::clipboard()->setText("copied elsewhere");
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWebEnginePage *page = adminPage();
        if (where == "tab") {
            page = openClientTab("/quillory/overwriter.php", "tried 0");
            QVERIFY(page);
            QCOMPARE(tabs()->currentIndex(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page->title().section(" ", 1).toInt() >= 5, kLoadTimeout);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("copied elsewhere"));
    }
};

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
