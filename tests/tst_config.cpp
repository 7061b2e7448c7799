/*
 * Drives the Config dialog through its widgets, as a user would, and checks what follows in the
 * stored BaseURL, in the form's CurrentBaseURL and in Timer1, whose tick brings the reload. Tests
 * that need a loaded page call showStaffPage first, then hand answerConfig a callback that works
 * on the open dialog and has to end it. What the callback sees is kept in locals and compared
 * after answerConfig returns, because a failing QVERIFY inside the callback would leave just the
 * callback and not the test. Counts of requests at the test server tell whether a page was really
 * loaded.
 */
#include "formtesting.h"

// Test tables carry these two types in their columns, which needs them known to QVariant.
Q_DECLARE_METATYPE(ConfigAnswer)
Q_DECLARE_METATYPE(Confirm)

// The "Config" command and its dialog.
class TestConfig : public FormTest
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so the environment is in
    // place when Qt starts up.
    static void initMain() { initTestEnvironment(); }

private:
    // Reads through a Registry of its own and not from the form, so a test can tell an address
    // that was stored from one that is merely in use.
    QString stored() const { return Registry().readString("BaseURL"); }

private slots:
    // The dialog object exists, hidden, before anybody opens it, so its layout is read here
    // without answerConfig.
    void dialogAsLaidOut()
    {
        QVERIFY(!CfgDlg->isVisible());
        QCOMPARE(CfgDlg->windowTitle(), QString("Configuration"));
        QCOMPARE(part<QGroupBox>(CfgDlg, "GroupBox1")->title(), QString(" Base URL "));
        QCOMPARE(part<QLabel>(CfgDlg, "Label1")->text(), QString("Base URL of Quillory:"));
        QVERIFY(part<QLabel>(CfgDlg, "Label2")
                        ->text()
                        .contains("/quillory/admin.php then base URL will be: "));
        QVERIFY(part<QLabel>(CfgDlg, "Label2")->text().endsWith("/quillory"));
        QVERIFY(part<QPushButton>(CfgDlg, "OKBtn")->isDefault());
        // Fixed size: at least the designed 477 x 148, larger where the font needs it.
        CfgDlg->adjustSize();
        QCOMPARE(CfgDlg->minimumSize(), CfgDlg->maximumSize());
        QVERIFY(CfgDlg->width() >= 477 && CfgDlg->height() >= 148);
        // Tab moves from OK to Cancel.
        QCOMPARE(part<QPushButton>(CfgDlg, "OKBtn")->nextInFocusChain(),
                 part<QPushButton>(CfgDlg, "CancelBtn"));
    }

    void opensCentredOnScreenFromTheFirstTime()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The second round checks that a dialog already shown once is centred again, not just on
        // its first showing.
        for (int opening = 1; opening <= 2; ++opening) {
            QPoint offCentre;
            QVERIFY(answerConfig([&](TCfgDlg *dialog) {
                const QRect screen = dialog->screen()->availableGeometry();
                // The frame counts, title bar included, not just the area inside it.
                offCentre = dialog->frameGeometry().center() - screen.center();
                dialog->reject();
            }));
            // The distance is |x| + |y|: an offset of 1, -1 gives 2 and passes, 2, 1 gives 3 and
            // fails. The small allowance covers halves rounded to whole pixels.
            QVERIFY2(offCentre.manhattanLength() <= 2,
                     qPrintable(QString("opening %1: off centre by %2, %3")
                                        .arg(opening)
                                        .arg(offCentre.x())
                                        .arg(offCentre.y())));
        }
    }

    // However the last opening ended, typing replaces the address and Enter confirms it.
    void reopensReadyToType_data()
    {
        // Each row holds the action that ends the first opening; the test body then opens the
        // dialog a second time.
        QTest::addColumn<ConfigAnswer>("lastOpening");
        QTest::newRow("after Cancel clicked") << ConfigAnswer([](TCfgDlg *d) {
            QTest::mouseClick(part<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
        });
        QTest::newRow("after OK clicked") << ConfigAnswer([](TCfgDlg *d) {
            QTest::mouseClick(part<QPushButton>(d, "OKBtn"), Qt::LeftButton);
        });
        // The added "x" must be gone at the next opening, which has to show the address in use
        // again.
        QTest::newRow("after Esc with the text edited") << ConfigAnswer([](TCfgDlg *d) {
            QTest::keyClicks(part<QLineEdit>(d, "BaseURL"), "x");
            QTest::keyClick(part<QLineEdit>(d, "BaseURL"), Qt::Key_Escape);
        });
    }

    void reopensReadyToType()
    {
        QFETCH(ConfigAnswer, lastOpening);
        QVERIFY(showStaffPage());
        QVERIFY(answerConfig(lastOpening));
        // Taken after the first opening has ended, so it is the address that the second opening
        // has to offer.
        const QString shown = m_form->CurrentBaseURL;
        const QString typed = m_server.url("/desk/").toString();

        QWidget *focused = nullptr;
        QString selected;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            focused = dialog->focusWidget();
            selected = part<QLineEdit>(dialog, "BaseURL")->selectedText();
            // Without a focused widget the keys would go nowhere and the dialog would stay open.
            // Rejecting it lets the comparison of the focus below report the failure.
            if (!focused) {
                dialog->reject();
                return;
            }
            // Nothing is clicked or selected here. If the old address were not selected already,
            // the typed one would be added to it and the comparisons below would fail.
            QTest::keyClicks(focused, typed);
            QTest::keyClick(focused, Qt::Key_Return);
        }));
        QCOMPARE(focused, part<QLineEdit>(CfgDlg, "BaseURL"));
        QCOMPARE(selected, shown);
        QCOMPARE(m_form->CurrentBaseURL, typed);
        QCOMPARE(stored(), typed);
    }

    void enterIsOkAndEscIsCancelWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        // Three widgets with three keys each give nine rows. The notable ones are Enter on
        // CancelBtn, which still has to accept.
        for (const char *focus : { "BaseURL", "OKBtn", "CancelBtn" }) {
            QTest::addRow("Enter on %s", focus) << focus << int(Qt::Key_Return) << true;
            QTest::addRow("keypad Enter on %s", focus) << focus << int(Qt::Key_Enter) << true;
            QTest::addRow("Esc on %s", focus) << focus << int(Qt::Key_Escape) << false;
        }
    }

    void enterIsOkAndEscIsCancelWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QVERIFY(showStaffPage());
        const QString before = m_form->CurrentBaseURL;
        const QString typed = m_server.url("/desk/").toString();

        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            // Set directly, not typed, so that the focus can then go to the widget under test
            // without a further edit.
            part<QLineEdit>(dialog, "BaseURL")->setText(typed);
            // Looked up as a plain QWidget because the names stand for a line edit and for
            // buttons.
            auto *target = dialog->findChild<QWidget *>(focus);
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key));
        }));
        QCOMPARE(m_form->CurrentBaseURL, accepted ? typed : before);
        // The running timer is the sign of a reload to come, so it must run after OK and stay
        // still after Esc.
        QCOMPARE(m_form->Timer1->isActive(), accepted);
    }

    void okStoresAndReloadsInAdminArea_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Confirm>("confirm");
        QTest::addColumn<QString>("loaded");
        // clang-format off
        QTest::newRow("OK button")        << "/desk/" << Confirm::OkButton << "/desk/staff.php";
        // The address is stored without its final slash as typed, yet the page asked for is
        // /desk/staff.php.
        QTest::newRow("Enter")            << "/desk"  << Confirm::Enter    << "/desk/staff.php";
        // An empty address and one of three characters are accepted and stored but load nothing,
        // unlike the four spaces that a later test expects to be refused.
        QTest::newRow("empty")            << ""       << Confirm::OkButton << "";
        QTest::newRow("three characters") << "abc"    << Confirm::OkButton << "";
        // clang-format on
    }

    void okStoresAndReloadsInAdminArea()
    {
        QFETCH(QString, path);
        QFETCH(Confirm, confirm);
        QFETCH(QString, loaded);
        QVERIFY(showStaffPage());
        // The address that must still stand at the end in the rows that load nothing.
        const QUrl staffPage = adminPage()->url();
        // With another tab in front, the test shows that the reload goes to the admin page and
        // does not bring its tab forward.
        tabs()->addTab(new QWidget, "Client");
        tabs()->setCurrentIndex(1);
        // A path becomes a full address on the test server; other texts, such as "abc", are typed
        // as they are.
        const QString typed = path.startsWith('/') ? m_server.url(path).toString() : path;

        QVERIFY(answerConfig(enterBaseUrl(typed, confirm)));
        QCOMPARE(stored(), typed);
        QCOMPARE(m_form->CurrentBaseURL, typed);
        QVERIFY(m_form->Timer1->isActive());
        // No events are handled between the check of the timer and this line, so the tick cannot
        // slip by before the spy listens.
        QSignalSpy ticks(m_form->Timer1, &QTimer::timeout);
        QVERIFY(ticks.wait(kLoadTimeout));

        const QUrl expected = loaded.isEmpty() ? staffPage : m_server.url(loaded);
        // Compares the address asked for, so the test need not wait for the server's answer.
        QCOMPARE(adminPage()->requestedUrl(), expected);
        QCOMPARE(tabs()->currentIndex(), 1);
        QVERIFY(m_errors->texts.isEmpty());
    }

    // OK on an address that cannot be opened keeps the dialog open with every problem under the
    // field; nothing is stored or loaded until the address is one the program can open.
    void okOnAddressThatCannotOpenSaysWhyAndStaysOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("problems");
        // Filled in per row: port.arg("8o") gives the port "8o" is not a number from 1 to 65535.
        const QString port = "the port \"%1\" is not a number from 1 to 65535";
        // clang-format off
        QTest::newRow("space in the host and port out of range")
                << "http://exa mple.com:99999/q"
                << QStringList { "the host name \"exa mple.com\" contains a space",
                                 port.arg("99999") };
        // Two faults in one address have to give two problems; the check must not stop at the
        // first.
        QTest::newRow("no host, port not a number")
                << "https://:8o/" << QStringList { "it has no host name", port.arg("8o") };
        QTest::newRow("other scheme") << "ftp://ftp.example.invalid/"
                                      << QStringList { "only http and https" };
        QTest::newRow("scheme without //") << "https:quillory.invalid"
                                           << QStringList { "\"//\" after the scheme is missing" };
        // Spaces are not trimmed down to an empty address, which would be accepted.
        QTest::newRow("four spaces") << "    " << QStringList { "only http and https" };
        QTest::newRow("too long") << "http://h.invalid/" + QString(10240, 'a')
                                  << QStringList { "is too long: 10267 characters, at most 10239 can be opened" };
        // clang-format on
    }

    void okOnAddressThatCannotOpenSaysWhyAndStaysOpen()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, problems);
        QVERIFY(showStaffPage());
        const QString before = m_form->CurrentBaseURL;
        const int loadsBefore = m_server.requestCount("/quillory/staff.php");
        const QString repaired = m_server.url("/desk/").toString();

        // The flags start at the values that fail the test, so a callback that never ran cannot
        // pass for a success.
        bool stayedOpen = false;
        QString shown;
        bool shownWhileEditing = true;
        bool storedMeanwhile = true;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            // enterBaseUrl returns an action. Calling it here on the open dialog allows a second
            // entry during the same opening.
            enterBaseUrl(typed, Confirm::OkButton, Entry::Pasted)(dialog);
            stayedOpen = dialog->isVisible();
            // A hidden label counts as no text, since it may still hold an old message that nobody
            // sees.
            shown = part<QLabel>(dialog, "AddressProblems")->isVisible()
                    ? part<QLabel>(dialog, "AddressProblems")->text()
                    : QString();
            storedMeanwhile = stored() != before;
            // End drops a selection and puts the cursor last, so Backspace takes away one
            // character. That small edit alone has to hide the problems.
            QTest::keyClick(part<QLineEdit>(dialog, "BaseURL"), Qt::Key_End);
            QTest::keyClick(part<QLineEdit>(dialog, "BaseURL"), Qt::Key_Backspace);
            shownWhileEditing = part<QLabel>(dialog, "AddressProblems")->isVisible();
            // This address is accepted, which closes the dialog and lets answerConfig return.
            enterBaseUrl(repaired)(dialog);
        }));
        QVERIFY(stayedOpen);
        QVERIFY(!storedMeanwhile);
        for (const QString &problem : std::as_const(problems))
            QVERIFY2(shown.contains(problem), qPrintable(shown));
        // Each problem has one bullet, U+2022. The loop above finds the expected ones; this count
        // also catches a problem too many.
        QCOMPARE(shown.count(QChar(0x2022)), problems.size());
        QVERIFY(!shownWhileEditing);
        // The old page was not loaded again while the dialog refused the address.
        QCOMPARE(m_server.requestCount("/quillory/staff.php"), loadsBefore);
        QCOMPARE(stored(), repaired);
        QCOMPARE(m_form->CurrentBaseURL, repaired);
        QVERIFY(m_errors->texts.isEmpty());
    }

    void reopensWithoutTheLastProblems()
    {
        QVERIFY(answerConfig([](TCfgDlg *dialog) {
            // OK is refused for this scheme, so the dialog is still open with its message when
            // reject ends it.
            enterBaseUrl("ftp://ftp.example.invalid/")(dialog);
            dialog->reject();
        }));
        bool shown = true;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            shown = part<QLabel>(dialog, "AddressProblems")->isVisible();
            dialog->reject();
        }));
        QVERIFY(!shown);
    }

    void okUnchangedStillStoresAndReloads()
    {
        QVERIFY(showStaffPage());
        // With the file gone, the comparison of stored() below shows that OK writes even an
        // unchanged address; the old file could otherwise pass for a new one.
        QVERIFY(QFile::remove(m_store->userFile()));
        const int before = m_server.requestCount("/quillory/staff.php");

        QVERIFY(answerConfig([](TCfgDlg *dialog) { part<QPushButton>(dialog, "OKBtn")->click(); }));
        QCOMPARE(stored(), m_server.baseUrl().toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/quillory/staff.php"), before + 1,
                                  kLoadTimeout);
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<ConfigAnswer>("cancel");
        // clang-format off
        QTest::newRow("Cancel")       << ConfigAnswer([](TCfgDlg *d) { QTest::mouseClick(part<QPushButton>(d, "CancelBtn"), Qt::LeftButton); });
        QTest::newRow("Esc")          << ConfigAnswer([](TCfgDlg *d) { QTest::keyClick(part<QLineEdit>(d, "BaseURL"), Qt::Key_Escape); });
        // QDialog takes a close as a rejection, so this row must end like Cancel.
        QTest::newRow("close button") << ConfigAnswer([](TCfgDlg *d) { d->close(); });
        // clang-format on
    }

    void cancelChangesNothing()
    {
        QFETCH(ConfigAnswer, cancel);
        QVERIFY(showStaffPage());
        const QString before = m_form->CurrentBaseURL;

        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            // Typed before the dialog ends, so that there is an edit to be thrown away.
            QTest::keyClicks(part<QLineEdit>(dialog, "BaseURL"), "http://elsewhere.invalid/");
            cancel(dialog);
        }));
        QCOMPARE(m_form->CurrentBaseURL, before);
        QCOMPARE(stored(), before);
        QVERIFY(!m_form->Timer1->isActive());
    }

    void slashAddedByLoadIsShownAndStored()
    {
        const QString withoutSlash = m_server.url("/quillory").toString();
        storeBaseUrl(withoutSlash);
        // Must listen before show, which sets off the first load.
        QSignalSpy loaded(adminPage(), &QWebEnginePage::loadFinished);
        m_form->show();
        QVERIFY(loaded.wait(kLoadTimeout));
        // Loading does not write: the slash it adds is in use but not stored until OK.
        QCOMPARE(stored(), withoutSlash);

        QString shown;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            shown = part<QLineEdit>(dialog, "BaseURL")->text();
            part<QPushButton>(dialog, "OKBtn")->click();
        }));
        // The dialog shows the address in use, slash included, and not the stored one.
        QCOMPARE(shown, withoutSlash + "/");
        QCOMPARE(stored(), withoutSlash + "/");
    }

    // Without the right to store it, the new address is still used until the program ends.
    void failedWriteSaysSoAndSkipsReload()
    {
        QVERIFY(showStaffPage());
        const QByteArray storedBefore = readFile(m_store->userFile());

        // Longer than the stored address, so the file would have to grow past the limit set below,
        // which is its present size.
        const QString typed = m_server.url("/a-new-and-much-longer-address/").toString();
        // The disk fills up only for the moment of saving: the engine writes files too.
        std::optional<FileSizeLimit> diskFull;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            diskFull.emplace(storedBefore.size());
            enterBaseUrl(typed)(dialog);
        }));
        // Lifted at once, before the test does anything else that may write.
        diskFull.reset();
        QCOMPARE(m_errors->texts.size(), 1);
        QVERIFY2(m_errors->texts.first().contains("write error"),
                 qPrintable(m_errors->texts.first()));
        // The old file has to survive byte for byte, not be cut short or emptied by the failed
        // attempt.
        QCOMPARE(readFile(m_store->userFile()), storedBefore);
        QCOMPARE(m_form->CurrentBaseURL, typed);
        QVERIFY(!m_form->Timer1->isActive());
    }

    void okWhileLoadIsPendingLoadsOnceFromNewBase()
    {
        storeBaseUrl(m_server.baseUrl().toString());
        const int oldBefore = m_server.requestCount("/quillory/staff.php");
        const int newBefore = m_server.requestCount("/desk/staff.php");
        m_form->show();
        // Showing the form starts the timer, so the first load is still to come when the dialog
        // opens.
        QVERIFY(m_form->Timer1->isActive());
        const int remaining = m_form->Timer1->remainingTime();

        QVERIFY(answerConfig(m_server.url("/desk/").toString()));
        // A timer started afresh would have more time left than before; the wait already begun has
        // to go on instead.
        QVERIFY(m_form->Timer1->remainingTime() <= remaining);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/desk/staff.php"), newBefore + 1,
                                  kLoadTimeout);
        // One tick served both the first load and OK, so no second load is waiting.
        QVERIFY(!m_form->Timer1->isActive());
        QCOMPARE(m_server.requestCount("/quillory/staff.php"), oldBefore);
    }
};

QTEST_MAIN(TestConfig)
#include "tst_config.moc"
