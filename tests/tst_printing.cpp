/*
 * Drives printing through the real dialogs and judges it by the status text and by the PDF files
 * that come out. Each test serves a page from the test server, opens it in a window of the form
 * and waits for its title as the sign that it is loaded. An object that answers modal dialogs is
 * then put in place before the print request, since the dialog opens while the test is waiting. It
 * is held until the outcome shows in the status, and what its callback noted is checked
 * afterwards.
 */
#include "formtesting.h"

#include "pageprinter.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>

// The title is what the tests wait for and what the suggested file name is made from; the
// paragraph is what they look for in the PDF, so changing either means changing those checks.
static const QByteArray kTranscript = "<!doctype html><title>Transcript</title>"
                                      "<h1>Chat transcript</h1><p>Client 4711 asked about "
                                      "invoice Zebra-Quartz.</p>";

// Printing a page: the print dialog, then the engine writes to the chosen printer or file.
class TestPrinting : public FormTest
{
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object, so that settings Qt reads at its
    // start are already in place.
    static void initMain() { initTestEnvironment(); }

private:
    // One folder serves all tests of the class, so the file names must differ between them: a PDF
    // left by one test could otherwise pass for the result of another.
    QTemporaryDir m_output;

    // Answers the next print dialog with "print to file" at `path`, after `whileOpen` has run.
    QObject *printToFile(const QString &path, QWidget **owner, std::function<void()> whileOpen = {})
    {
        // Captures by value because the callback runs after this function has returned. `owner`
        // still points to the caller's variable, which must therefore outlive the returned object.
        return answerModalDialogs([=](QWidget *widget) {
            auto *dialog = qobject_cast<QPrintDialog *>(widget);
            if (!dialog)
                return true;
            *owner = dialog->parentWidget();
            // The first request is still open at this point: the dialog is accepted only after the
            // callback has returned.
            if (whileOpen)
                whileOpen();
            // What a user types into the dialog's file field.
            auto *file = dialog->findChild<QLineEdit *>("filename");
            // The field is found by its object name inside Qt's dialog. If it is not found, the
            // dialog is accepted without the path, and the tests' checks for that file fail.
            if (file)
                file->setText(path);
            dialog->accept();
            return false;
        });
    }

    // The "-" makes pdftotext write to its standard output. Simplifying turns line breaks into
    // single spaces, so a sentence wrapped on the page still matches. If the tool can't be started
    // the result is empty, and the caller's text check fails.
    static QString pdfText(const QString &path)
    {
        QProcess pdftotext;
        pdftotext.start("pdftotext", { path, "-" });
        pdftotext.waitForFinished(30000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    }

private slots:
    void printsToPdf_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("byKeyboard");
        for (bool byKeyboard : { false, true }) {
            const char *how = byKeyboard ? "Ctrl+P" : "window.print()";
            QTest::addRow("Admin Area, %s", how) << Place::AdminArea << byKeyboard;
            QTest::addRow("Client tab, %s", how) << Place::ClientTab << byKeyboard;
            QTest::addRow("separate window, %s", how) << Place::SeparateWindow << byKeyboard;
        }
    }

    void printsToPdf()
    {
        QFETCH(Place, place);
        QFETCH(bool, byKeyboard);
        m_server.setPage("/quillory/transcript.html", kTranscript);
        QWebEnginePage *page = openIn(place, "/quillory/transcript.html");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Transcript"), kLoadTimeout);
        // Each row writes its own file, named after its tag: "Admin Area, Ctrl+P" becomes
        // "Admin-Area-Ctrl+P.pdf".
        const QString pdf = m_output.filePath(QTest::currentDataTag() + QString(".pdf"))
                                    .replace(' ', '-')
                                    .remove(',');
        QWidget *owner = nullptr;
        std::unique_ptr<QObject> answering(printToFile(pdf, &owner));

        // The page's parent must be a widget; its top-level window is the one that gets the key
        // press and that has to own the print dialog.
        QWidget *window = qobject_cast<QWidget *>(page->parent())->window();
        if (byKeyboard) {
            // A busy X server now and then drops an activation request: ask until it is done.
            QVERIFY(QTest::qWaitFor(
                    [&] {
                        window->activateWindow();
                        // Each activation request gets one second to take effect before the outer
                        // wait asks again.
                        return QTest::qWaitFor([&] { return window->isActiveWindow(); }, 1000);
                    },
                    kLoadTimeout));
            QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        } else {
            page->runJavaScript("window.print()");
        }
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printed"), kLoadTimeout);
        // Filled in while the dialog was open; it is still null if no print dialog came up.
        QCOMPARE(owner, window);
        QVERIFY2(status().contains(pdf), qPrintable(status()));
        const QString text = pdfText(pdf);
        // The size in the message tells a missing or empty file (0 bytes) from a PDF whose text
        // can't be found.
        QVERIFY2(text.contains("Client 4711 asked about invoice Zebra-Quartz."),
                 qPrintable(QString("%1 (%2 bytes): %3")
                                    .arg(pdf)
                                    .arg(QFileInfo(pdf).size())
                                    .arg(text)));
    }

    // "Print to file" starts in the documents folder, else the download folder, else home, with
    // the page's title as the name, cleaned as a download's name is: a title chooses no device
    // name of Windows and hides nothing behind format characters.
    void suggestsAFileNamedAfterThePage_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The characters ':', '/' and '?' each become '_', while '#' and the spaces stay.
        const QString chat = "Chat #1040: A/B test?";
        const QString cleaned = "Chat #1040_ A_B test_.pdf";
        // clang-format off
        QTest::newRow("documents") << QStringList { "Documents", "Downloads" } << "Documents" << chat << cleaned;
        QTest::newRow("downloads") << QStringList { "Downloads" } << "Downloads" << chat << cleaned;
        QTest::newRow("neither") << QStringList() << "" << chat << cleaned;
        QTest::newRow("device name") << QStringList { "Documents" } << "Documents" << "CON" << "_CON.pdf";
        // U+202E makes the text after it display backwards, so "fdp.exe" would read as "exe.pdf".
        // The expected name has lost that character and shows its ".exe" before the added ".pdf".
        QTest::newRow("right-to-left override") << QStringList { "Documents" } << "Documents"
                << QString::fromUtf8("Invoice \u202Efdp.exe") << "Invoice fdp.exe.pdf";
        // clang-format on
    }

    void suggestsAFileNamedAfterThePage()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, suggested);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QTemporaryDir home;
        for (const QString &folder : std::as_const(folders))
            QVERIFY(QDir(home.path()).mkpath(folder));
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // The guard also runs when a check leaves the test early, so later tests don't inherit a
        // home folder that has been deleted.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
        // The title goes into the HTML unescaped, so a new row can't use '<' or '&' as they are.
        // The charset is needed for the row with a character outside ASCII.
        m_server.setPage("/quillory/chat.html",
                         "<!doctype html><meta charset=utf-8><title>" + title.toUtf8()
                                 + "</title><p>Hello</p>");
        QWebEnginePage *page = openIn(Place::AdminArea, "/quillory/chat.html");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), title, kLoadTimeout);

        QString shown;
        // No real cursor position is -1, so the last check fails if the file field was never
        // found.
        int cursor = -1;
        std::unique_ptr<QObject> answering(answerModalDialogs([&](QWidget *widget) {
            if (auto *file = widget->findChild<QLineEdit *>("filename")) {
                shown = file->text();
                cursor = file->cursorPosition();
            }
            // Closing the dialog counts as rejecting it, which leads to the "cancelled" status
            // awaited below.
            widget->close();
            return false;
        }));
        page->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("cancelled"), kLoadTimeout);
        // For the row "documents" this is the temporary home followed by "/Documents/Chat #1040_
        // A_B test_.pdf".
        QCOMPARE(shown, QDir(home.path()).filePath(suggested) + "/" + name);
        // With the cursor at the end, a field too narrow for the whole path shows the file name
        // rather than the first folders.
        QCOMPARE(cursor, shown.size());
    }

    // While one page is being printed, another request is refused with a message, and the
    // first still prints. (The second comes from the page in view: a page out of view may not
    // print at all.)
    void secondRequestIsRefusedWhileOneRuns()
    {
        m_server.setPage("/quillory/transcript.html", kTranscript);
        QWebEnginePage *client = openIn(Place::ClientTab, "/quillory/transcript.html");
        QVERIFY(client);
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("Transcript"), kLoadTimeout);
        const QString pdf = m_output.filePath("first.pdf");
        QWidget *owner = nullptr;
        bool refused = false;
        std::unique_ptr<QObject> answering(printToFile(pdf, &owner, [&] {
            client->runJavaScript("window.print()");
            // The refusal has to be caught here, while the first dialog is open, because the
            // status later changes to "Printed". The wait keeps events running, so the second
            // request can arrive.
            refused = QTest::qWaitFor([&] { return status().contains("Already printing"); },
                                      kLoadTimeout);
        }));
        client->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printed"), kLoadTimeout);
        // Checked here because a failing QVERIFY inside the callback would leave only the
        // callback, not the test.
        QVERIFY(refused);
        QVERIFY(pdfText(pdf).contains("Zebra-Quartz"));
    }

    void cancelledDialogPrintsNothing()
    {
        QVERIFY(showStaffPage());
        std::unique_ptr<QObject> answering(answerModalDialogs([](QWidget *dialog) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return false;
        }));
        adminPage()->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printing cancelled"), kLoadTimeout);
        // The next request is not refused as if one were still running.
        answering.reset(answerModalDialogs([](QWidget *dialog) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return false;
        }));
        // Without clearing the status, the text left by the first round would satisfy the next
        // wait at once.
        m_form->showStatus(QString());
        adminPage()->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printing cancelled"), kLoadTimeout);
    }

    // Where the print dialog's own file output is no use (Windows), the program first offers to
    // save a PDF file that keeps the text; "Print..." then opens the dialog without a file
    // output.
    void saveAsPdfInPlaceOfTheDialogsFileOutput_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("save as PDF") << "Save as PDF...";
        QTest::newRow("print") << "Print...";
    }

    void saveAsPdfInPlaceOfTheDialogsFileOutput()
    {
        QFETCH(QString, choice);
        PagePrinter::setSaveAsPdfOffered(true);
        // The switch is static and would otherwise stay on for tests that expect the print dialog
        // straight away.
        const auto restore = qScopeGuard([] { PagePrinter::setSaveAsPdfOffered(false); });
        m_server.setPage("/quillory/transcript.html", kTranscript);
        QWebEnginePage *page = openIn(Place::AdminArea, "/quillory/transcript.html");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Transcript"), kLoadTimeout);
        const QString pdf = m_output.filePath("saved.pdf");
        QString suggested;
        bool filledIn = false;
        // Starts with the value that fails, so the check holds only if a print dialog was really
        // seen without the option.
        bool dialogHadFileOutput = true;
        std::unique_ptr<QObject> answering(answerModalDialogs([&](QWidget *widget) {
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == choice)
                        button->click();
                }
                // True, unlike the other branches, because a second dialog follows: the file
                // dialog or the print dialog, depending on the button.
                return true;
            }
            if (auto *files = qobject_cast<QFileDialog *>(widget)) {
                // Read before the name is replaced below; value(0) gives an empty string if
                // nothing is selected, which fails the later name check.
                suggested = files->selectedFiles().value(0);
                // The dialog fills in its suggestion once it has read the folder: what a user
                // types comes after that.
                auto *name = files->findChild<QLineEdit *>("fileNameEdit");
                filledIn = name
                        && QTest::qWaitFor([&] { return name->text() == "Transcript.pdf"; },
                                           kLoadTimeout);
                if (name)
                    name->setText(pdf);
                // accept() is protected in QFileDialog but public in QDialog; being virtual, it
                // still runs the file dialog's own version.
                static_cast<QDialog *>(files)->accept();
            } else if (auto *print = qobject_cast<QPrintDialog *>(widget)) {
                dialogHadFileOutput = print->testOption(QAbstractPrintDialog::PrintToFile);
                print->reject();
            }
            return false;
        }));
        page->runJavaScript("window.print()");
        // This row ends with a rejected dialog and no file, so the checks of the saved PDF apply
        // only to the other row.
        if (choice == "Print...") {
            QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printing cancelled"), kLoadTimeout);
            QVERIFY(!dialogHadFileOutput);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("Printed"), kLoadTimeout);
        QVERIFY2(status().contains(pdf), qPrintable(status()));
        QCOMPARE(QFileInfo(suggested).fileName(), QString("Transcript.pdf"));
        QVERIFY(filledIn);
        QVERIFY(pdfText(pdf).contains("Client 4711 asked about invoice Zebra-Quartz."));
    }
};

// The class is declared in a source file, so the moc output has to be included here, after its
// definition.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
