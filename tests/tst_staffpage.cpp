/*
 * Drives the program's main window against a local test server and checks how the staff page gets
 * into the first tab. Most tests store a base URL, show the window, let Timer1 tick once, then
 * compare what the server was asked for with what the form, the browser page, the progress bar and
 * the error recorder hold. The form, server, store and recorder come from FormTest, so a test must
 * write its store before show(), which is when the stored value is read. Tests with a _data
 * partner run once per row. The address tests share a length limit and two private helpers, one
 * that types in the "Config" dialog and one that builds a base URL of an exact length.
 */
#include "formtesting.h"

#include "version.h"

#include <QProgressBar>

// Showing the main window, loading the staff page after the delay, and the progress bar.
class TestStaffPage : public FormTest
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so settings the application
    // reads as it starts can still take effect.
    static void initMain() { initTestEnvironment(); }

private slots:
    void windowBeforeAndAfterShow()
    {
        // project()'s version, "Quillory Desktop - v1.0" for 1.0.
        QCOMPARE(m_form->windowTitle(), QString("Quillory Desktop - v" QUILLORY_VERSION));
        QCOMPARE(formPart<QMenu>("File1")->title(), QString("Quillory"));
        QStringList items;
        // Separators become "-", so one comparison checks the texts, their order and where the
        // separator stands.
        for (QAction *action : formPart<QMenu>("File1")->actions())
            items << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(items, QStringList({ "Config", "Minimize to tray", "-", "Exit" }));
        QVERIFY(status().startsWith(" Quillory Desktop " QUILLORY_VERSION " - "));
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->minimum(), 0);
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->maximum(), 100);
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->value(), 0);
        // loadWaitsForTheTimerAndRunsOnce measures against the same 2000 ms; a new interval has to
        // be changed in both places.
        QCOMPARE(m_form->Timer1->interval(), 2000);
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->tabText(0), QString("TabSheet1"));
        QVERIFY(!tabs()->isPinned(adminTab()));
        // Naming the tab, pinning it and starting the timer all belong to showing the window, so
        // none of them may have happened yet.
        QVERIFY(!m_form->Timer1->isActive());

        m_form->show();
        QCOMPARE(tabs()->tabText(0), QString("Admin Area"));
        QVERIFY(tabs()->isPinned(adminTab()));
        QVERIFY(m_form->Timer1->isActive());
        QVERIFY(m_errors->texts.isEmpty());
    }

    void staffPageAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("current");
        // The page must be looked for below the base's last segment. Resolved as a plain relative
        // link, staff.php against "/quillory" would give "/staff.php", so the form's current base
        // gains the slash first.
        QTest::newRow("no final slash") << "/quillory"
                                        << "/quillory/staff.php"
                                        << "/quillory/";
        QTest::newRow("final slash") << "/quillory/"
                                     << "/quillory/staff.php"
                                     << "/quillory/";
        QTest::newRow("deeper path") << "/apps/help/desk"
                                     << "/apps/help/desk/staff.php"
                                     << "/apps/help/desk/";
    }

    void staffPageAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, requested);
        QFETCH(QString, current);
        const QString stored = m_server.url(base).toString();
        storeBaseUrl(stored);
        // Only the difference counts, so requests the server has already answered for this path do
        // not disturb the check.
        const int before = m_server.requestCount(requested);

        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(requested), before + 1, kLoadTimeout);
        QCOMPARE(m_form->CurrentBaseURL, m_server.url(current).toString());
        // The added slash belongs to the running form only: the store keeps the address exactly as
        // it was written, "/quillory" in the first row.
        QCOMPARE(Registry().readString("BaseURL"), stored);
    }

    // A base URL shorter than four characters counts as not configured; four are enough.
    void baseUrlNeedsFourCharacters_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QUrl>("opened");
        // A null QString means that the test stores nothing at all, which is not the same as
        // storing an empty value.
        QTest::newRow("first run: nothing") << QString() << QUrl();
        QTest::newRow("three characters: nothing") << "a/b" << QUrl();
        // "a/b" has three characters and "a/b/" has four, so the slash alone tips it over. The row
        // also shows that an address without a scheme is opened as http.
        QTest::newRow("four characters: loads") << "a/b/" << QUrl("http://a/b/staff.php");
    }

    void baseUrlNeedsFourCharacters()
    {
        QFETCH(QString, base);
        QFETCH(QUrl, opened);
        if (!base.isNull())
            storeBaseUrl(base);
        QSignalSpy ticks(m_form->Timer1, &QTimer::timeout);

        m_form->show();
        // The timer ticks even when there is nothing to load. Waiting for the tick makes an empty
        // requested URL mean "decided not to load" and not "did not get that far".
        QVERIFY(ticks.wait(kLoadTimeout));
        QCOMPARE(adminPage()->requestedUrl(), opened);
        QVERIFY(!m_form->Timer1->isActive());
        QVERIFY(m_errors->texts.isEmpty());
    }

    void loadWaitsForTheTimerAndRunsOnce()
    {
        storeBaseUrl(m_server.baseUrl().toString());
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        const int before = m_server.requestCount("/quillory/staff.php");
        // Started before show(), so the measured time covers the whole wait and not just what is
        // left of it after the window is up.
        QElapsedTimer sinceShow;
        sinceShow.start();

        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), before + 1,
                                  kLoadTimeout);
        QVERIFY2(sinceShow.elapsed() >= 2000, qPrintable(QString::number(sinceShow.elapsed())));
        QVERIFY(loaded.wait(kLoadTimeout));
        QVERIFY(!m_form->Timer1->isActive());
        // Counted again once the load has finished, so that a second request made in the meantime
        // would show.
        QCOMPARE(m_server.requestCount("/quillory/staff.php"), before + 1);
    }

    void loadGoesToAdminAreaWhicheverTabIsActive()
    {
        storeBaseUrl(m_server.baseUrl().toString());
        m_form->show();
        // With another tab in front, a load that went to the current tab instead of the staff
        // page's would leave adminPage() without the expected address.
        tabs()->addTab(new QWidget, "Client");
        tabs()->setCurrentIndex(1);

        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), m_server.url("/quillory/staff.php"),
                                  kLoadTimeout);
        QCOMPARE(tabs()->currentIndex(), 1);
    }

    void progressBarFollowsTheLoad()
    {
        storeBaseUrl(m_server.baseUrl().toString());
        // The bar is back at 0 once the load is over, so its final value proves nothing; the spy
        // keeps the values it passed through. It has to exist before show() to miss none.
        QSignalSpy values(formPart<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged);
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);

        m_form->show();
        QVERIFY(loaded.wait(kLoadTimeout));
        // The signal's argument tells whether the load succeeded; a failed load would make the
        // progress values meaningless.
        QVERIFY(loaded.first().first().toBool());
        QTRY_COMPARE(formPart<QProgressBar>("ProgressBar1")->value(), 0);
        QList<int> seen;
        for (const QList<QVariant> &value : std::as_const(values))
            seen << value.first().toInt();
        // The bar has to reach its full value before the reset; which steps come before that
        // depends on the engine, so they are only printed on failure.
        QVERIFY2(seen.contains(100), qPrintable(QDebug::toString(seen)));
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->maximum(), 100);
    }

    void progressIsPassedOnUnscaled_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("progressMax");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::newRow("within 100") << 40 << 100 << 40 << 100;
        // Scaled to 100, this would read 30 of 100. QProgressBar ignores a value outside its
        // range, so 3000 only appears if the maximum is raised to 10000 before the value is set.
        QTest::newRow("larger maximum") << 3000 << 10000 << 3000 << 10000;
        // A maximum of -1 is not passed on: the bar stays at 100 and still takes the value 5.
        QTest::newRow("negative maximum keeps the bar's") << 5 << -1 << 5 << 100;
    }

    void progressIsPassedOnUnscaled()
    {
        QFETCH(int, progress);
        QFETCH(int, progressMax);
        QFETCH(int, value);
        QFETCH(int, maximum);
        // The browser's signal is emitted by hand, so the exact numbers reach the bar without any
        // page being loaded.
        emit adminBrowser()->ProgressChange(progress, progressMax);
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->minimum(), 0);
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->maximum(), maximum);
        QCOMPARE(formPart<QProgressBar>("ProgressBar1")->value(), value);
    }

    void wrongStoredTypeStopsTheShowHandler()
    {
        // A number where the program expects text.
        QSettings(m_store->userFile(), QSettings::IniFormat).setValue("BaseURL", 5);
        m_form->show();
        QCOMPARE(m_errors->texts, QStringList { "Invalid data type for 'BaseURL'" });
        QCOMPARE(m_errors->captions, QStringList { "Quillory Desktop" });
        // The handler ends at the failed read: the tab keeps its first name, stays unpinned and no
        // load is scheduled.
        QCOMPARE(tabs()->tabText(0), QString("TabSheet1"));
        QVERIFY(!tabs()->isPinned(adminTab()));
        QVERIFY(!m_form->Timer1->isActive());

        // Unpinned or not, the first page holds the staff page's browser: "Close" keeps it, and
        // a base URL confirmed later still loads there.
        formPart<QAction>("NCloseTab")->trigger();
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->widget(0), adminTab());
        const QUrl base = m_server.baseUrl();
        QVERIFY(answerConfig(base.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), base.resolved(QUrl("staff.php")),
                                  kLoadTimeout);
    }

    // A base URL that cannot be opened is refused, saying why, whether it was stored (the error
    // display, when the staff page is due) or typed in "Config" (under the field, nothing saved).
    // Hostile text that can be opened is taken from the dialog as typed.
    void refusedAddresses_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("error");
        const QString onlyWeb = "only http and https addresses are supported.";
        // Fills the first column and returns the row, so each use goes on with the base and then
        // the error, in the order of the columns above.
        const auto stored = [](const char *name) -> QTestData & {
            return QTest::addRow("stored %s", name) << false;
        };
        const auto typed = [](const char *name) -> QTestData & {
            return QTest::addRow("typed %s", name) << true;
        };
        stored("javascript") << "javascript:alert(1)//" << onlyWeb;
        stored("file") << "file:///etc/" << onlyWeb;
        stored("local path") << "/etc/" << onlyWeb;
        stored("data") << "data:text/html,<h1>x</h1>" << onlyWeb;
        stored("ftp") << "ftp://127.0.0.1/pub" << onlyWeb;
        // An address written with its scheme is never guessed into another.
        stored("space in the host") << "https://ho st/"
                                    << "the host name \"ho st\" contains a space";
        stored("port out of range") << "https://h.invalid:99999/"
                                    << "the port \"99999\" is not a number from 1 to 65535";
        stored("port not a number") << "http://h.invalid:80a/"
                                    << "the port \"80a\" is not a number from 1 to 65535";
        // A stored address with more than one fault names every one.
        stored("space in the host and port out of range")
                << "http://exa mple.com:99999/q"
                << "the host name \"exa mple.com\" contains a space; the port \"99999\" is "
                   "not a number from 1 to 65535";
        stored("no host") << "https:///quillory/"
                          << "it has no host name";
        stored("no slashes") << "http:h.invalid/quillory/"
                             << "it has no host name";
        // One unit over the limit, counted with staff.php included. longestAddressIsOpened covers
        // the other side of the boundary.
        stored("address of 10240 units")
                << baseForAddressLength(m_server, kAddressLimit + 1) << "too long";

        const QString local = m_server.url("/").toString();
        typed("javascript") << "javascript:alert(document.cookie)"
                            << "only http and https";
        typed("file") << "file:///etc/passwd#"
                      << "only http and https";
        // These lengths are those of the typed text alone. Even 10239, which equals the limit, is
        // too long because the page's name still has to be added to it.
        for (int length : { 10239, 10240, 10241 })
            QTest::addRow("typed %d units", length)
                    << true << local + QString(length - local.size(), 'a') << "too long";
        // Taken: an empty error.
        typed("empty") << ""
                       << "";
        typed("spaces around") << "  " + local + "quillory  "
                               << "";
        typed("non-ASCII path") << local + "bücher/ñ"
                                << "";
        typed("IDN host") << "http://bücher.invalid/quillory"
                          << "";
        typed("emoji") << local + "😀/"
                       << "";
        typed("CR LF") << local + "a\r\nSet-Cookie: x=1/"
                       << "";
        // The length is given because the conversion would otherwise stop at the zero: 8
        // characters of "quillory", the zero and 5 of "/evil" make 14.
        typed("NUL") << local + QString::fromUtf8("quillory\0/evil", 14) << "";
    }

    void refusedAddresses()
    {
        QFETCH(bool, typed);
        QFETCH(QString, base);
        QFETCH(QString, error);
        // A failed check inside the helper leaves only the helper, so nothing may follow it here.
        if (typed) {
            typeInConfig(base, error);
            return;
        }
        storeBaseUrl(base);
        QSignalSpy ticks(m_form->Timer1, &QTimer::timeout);

        m_form->show();
        // A stored address is judged when the page is due and not while the window shows, so the
        // message can only be expected after the tick.
        QVERIFY(ticks.wait(kLoadTimeout));
        QCOMPARE(m_errors->texts.size(), 1);
        QVERIFY2(m_errors->texts.first().contains(error), qPrintable(m_errors->texts.first()));
        // Beyond the message, the page must not even have been asked to open the address.
        QCOMPARE(adminPage()->requestedUrl(), QUrl());
    }

    // The staff page is opened through the address rules, which tst_address tests row by row.
    void addressOpenedAsWritten()
    {
        // Scheme and host come out in lower case; port and path stay as written.
        adminBrowser()->Navigate(QString("HTTPS://Desk.invalid:8443/q/staff.php"));
        QCOMPARE(adminBrowser()->address(), QUrl("https://desk.invalid:8443/q/staff.php"));
    }

    void longestAddressIsOpened()
    {
        const QString base = baseForAddressLength(m_server, kAddressLimit);
        storeBaseUrl(base);
        // The server counts requests by path, so the scheme, host and port are taken off.
        const QString path = QUrl(base + "staff.php").path();
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(path), 1, kLoadTimeout);
        QVERIFY(m_errors->texts.isEmpty());
    }

private:
    // Types `text` in "Config" over the staff page: refused saying `error`, or taken as typed
    // when `error` is empty. The window answers either way.
    void typeInConfig(const QString &text, const QString &error)
    {
        QVERIFY(showStaffPage());
        const QString before = m_form->CurrentBaseURL;

        QString refusal;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            enterBaseUrl(text, Confirm::OkButton, Entry::Pasted)(dialog);
            // A dialog still open after OK has refused the text. The reason is read while it is on
            // show, then the dialog is rejected, since a refusal does not close it.
            if (dialog->isVisible()) {
                refusal = part<QLabel>(dialog, "AddressProblems")->text();
                dialog->reject();
            }
        }));
        if (!error.isEmpty()) {
            QVERIFY2(refusal.contains(error), qPrintable(refusal));
            // A refusal must leave both the running form and the store at the address they had
            // before.
            QCOMPARE(m_form->CurrentBaseURL, before);
            QCOMPARE(Registry().readString("BaseURL"), before);
            QCOMPARE(m_errors->texts, QStringList());
            QVERIFY(menuAnswers());
            return;
        }
        QCOMPARE(refusal, QString());
        const QString kept = m_form->CurrentBaseURL;
        // Compared with the field and not with `text`, so that whatever the field makes of pasted
        // control characters does not count as a difference.
        QCOMPARE(kept, part<QLineEdit>(CfgDlg, "BaseURL")->text());
        // The store ends a value at its first zero: "quillory\0/evil" is kept as "quillory", while
        // the form holds the full text. Without a zero indexOf gives -1, and left(-1) returns the
        // whole string.
        QCOMPARE(Registry().readString("BaseURL"), kept.left(kept.indexOf(QChar::Null)));
        // Shorter addresses count as not configured and load nothing. For the others the errors
        // are checked after the tick, when a late refusal would have shown.
        if (kept.size() >= 4)
            QVERIFY(waitForTick());
        QCOMPARE(m_errors->texts, QStringList());
        QVERIFY(menuAnswers());
    }

    // The longest address that still fits the browser's address buffer with its terminating zero.
    static const int kAddressLimit = 10239;

    // Returns a base that makes an address of exactly `length` characters once "staff.php" is
    // added. With a server root of 22 characters and a length of 10239, 10239 - 22 - 10 = 10207
    // letters are added; with the slash that makes 10230, and the 9 of "staff.php" complete 10239.
    // The length must leave room for the root and those 10 characters.
    static QString baseForAddressLength(const SampleServer &server, int length)
    {
        QString base = server.url("/").toString();
        base += QString(length - base.size() - int(strlen("/staff.php")), 'a') + '/';
        return base;
    }
};

// The window needs a full widget application, which this macro creates when widgets are in use.
// The include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStaffPage)
#include "tst_staffpage.moc"
