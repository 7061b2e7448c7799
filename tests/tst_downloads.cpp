/*
 * Runs downloads from end to end: the test server offers an attachment, a page is sent to it by a
 * mouse click or by script, and the status line, the target folder and the suggested name show
 * what came of it. Most tests replace the save dialog with a chooser that answers at once with a
 * path in a temporary folder, or with nothing, as if cancelled. The order matters: serve the file,
 * set the chooser, then start the download, because the answer has to be in place when the
 * download asks. The results come in asynchronously, so tests first wait for the status line and
 * then look at the files.
 */
#include "brokenserver.h"
#include "downloads.h"
#include "formtesting.h"

#include <QWebEngineView>

#include <QStandardPaths>

// Makes 307200 bytes in which a lost, doubled or swapped block shows. The term i * 7 alone would
// repeat after 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is (1792 + 1) & 0xff = 1.
// The whole pattern repeats after 256 * 251 = 64256 bytes, which is no multiple of a usual buffer
// size such as 4096.
static QByteArray attachmentBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300 * 1024; ++i)
        bytes.append(char((i * 7 + i / 251) & 0xff));
    return bytes;
}

// Attachments that pages offer are saved, never dropped, and never left half-written.
class TestDownloads : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    // Owns the folder of the current test. Assigning a new one deletes the old folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The path the chooser was last offered. It stays empty as long as the chooser is not called,
    // which is how tests tell that nobody was asked.
    QString m_suggested;

    // Answers the save dialog with `name` inside a fresh folder; an empty name stands for Cancel.
    // Call it before the download starts and before putting files into m_folder, since it replaces
    // the folder and clears m_suggested.
    void chooseFolder(const QString &name)
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_suggested.clear();
        m_form->downloads()->setFileChooser([this, name](const QString &suggested) {
            m_suggested = suggested;
            return name.isEmpty() ? QString() : m_folder->filePath(name);
        });
    }

    // The staff click into the page, which then goes to `url` as a link there would.
    static bool downloadOnClick(QWebEnginePage *page, const QString &url)
    {
        // Both listeners run in the capture phase, ahead of the page's own. Suppressing the
        // click's default keeps a link under the pointer from navigating as well, and `once` keeps
        // repeated presses from starting a second download. The title is set before the navigation
        // and survives it, because an attachment does not replace the page.
        page->runJavaScript(QString("addEventListener('click', e => e.preventDefault(), true);"
                                    "addEventListener('mousedown', () => {"
                                    "  document.title = 'clicked'; location.href = '%1' },"
                                    "  { capture: true, once: true })")
                                    .arg(url));
        QWebEngineView *view = QWebEngineView::forPage(page);
        view->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(view->window()))
            return false;
        // A press can be lost while the page is not yet ready for input, so the title, not the
        // sending of the event, decides whether the click arrived.
        return repeatInputUntil(
                [view] {
                    // The view itself does not handle the mouse: its focus proxy is the child
                    // widget that passes input to the engine.
                    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 50));
                },
                [page] { return page->title() == "clicked"; });
    }

    // A failing QVERIFY in here marks the test as failed but returns from this helper alone; the
    // calling test goes on to its own checks.
    void offer(const QString &url)
    {
        QVERIFY(showStaffPage());
        QVERIFY(downloadOnClick(adminPage(), url));
    }

    // Lists plain files sorted by name. Subfolders and hidden files are left out, so an empty list
    // does not rule those out.
    QStringList folderContents() const { return QDir(m_folder->path()).entryList(QDir::Files); }

    // Offers `bytes` at `path` as an attachment named after the path's last part.
    void serveAttachment(const QString &path, const QByteArray &bytes, const QByteArray &type)
    {
        // "/files/report.pdf" gives "report.pdf". The name goes into the header without quotes, so
        // it must not hold spaces or semicolons.
        const QByteArray name = path.section('/', -1).toUtf8();
        m_server.setResponse(path, bytes,
                             { { "Content-Type", type },
                               { "Content-Disposition", "attachment; filename=" + name } });
    }

    void serveReport(const QByteArray &bytes)
    {
        serveAttachment("/files/report.pdf", bytes, "application/pdf");
    }

    // A page from elsewhere that offers the report: by a click on the top of the page, where
    // the link fills it, and by script.
    QWebEnginePage *openOffer(const QString &target)
    {
        serveReport("report");
        // With no margin and a link 200 pixels high, a click near the top is sure to hit it. The
        // title changes on the press, so a test can see that the click arrived even though the
        // download leaves the page where it is.
        m_server.setPage("/foreign/offer.html",
                         QString("<!doctype html><title>Offer</title><body style='margin:0'>"
                                 "<a style='display:block;height:200px' target='%1' "
                                 "href='/files/report.pdf' "
                                 "onmousedown=\"document.title = 'clicked'\">Report</a>")
                                 .arg(target)
                                 .toUtf8());
        QWebEnginePage *page = openIn(Place::ClientTab, elsewhere("/foreign/offer.html"));
        // Waits for the title so that scripts and clicks do not reach a page that is still
        // loading. The outcome of the wait is dropped; callers check for a null page themselves.
        if (page)
            (void)QTest::qWaitFor([page] { return page->title() == "Offer"; }, kLoadTimeout);
        return page;
    }

private slots:
    void savesExactlyTheBytesServed_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("new file") << QByteArray();
        // 400 KiB against the 300 KiB served: writing over the old file without cutting it would
        // leave 100 KiB of 'x' at the end, and the comparison of the bytes would fail.
        QTest::newRow("replacing a longer file") << QByteArray(400 * 1024, 'x');
    }

    void savesExactlyTheBytesServed()
    {
        QFETCH(QByteArray, existing);
        const QByteArray bytes = attachmentBytes();
        serveReport(bytes);
        chooseFolder("report.pdf");
        if (!existing.isEmpty())
            QVERIFY(writeFile(m_folder->filePath("report.pdf"), existing));
        offer("/files/report.pdf");

        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(" Saved"), kLoadTimeout);
        QCOMPARE(readFile(m_folder->filePath("report.pdf")), bytes);
        // The finished file stands alone: no partial file is left beside it.
        QCOMPARE(folderContents(), QStringList { "report.pdf" });
        QCOMPARE(m_suggested.section('/', -1), QString("report.pdf"));
        // The page must still be the staff page, as going to an attachment may not navigate it
        // away.
        QCOMPARE(adminPage()->url(), m_server.url("/quillory/staff.php"));
    }

    void nameThatCannotBeTakenKeepsTheWholeDownload()
    {
        const QByteArray bytes = attachmentBytes();
        serveReport(bytes);
        chooseFolder("report.pdf");
        // A folder of that name, with something in it, cannot be replaced by a file.
        QVERIFY(writeFile(m_folder->filePath("report.pdf/kept.txt"), "kept"));
        offer("/files/report.pdf");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("could not be saved"), kLoadTimeout);
        // The pattern asks for something between the name and ".part", so it matches neither the
        // folder "report.pdf" nor a plain "report.pdf.part".
        const QStringList partial = QDir(m_folder->path()).entryList({ "report.pdf.*.part" });
        QCOMPARE(partial.size(), 1);
        // The user has to learn where the bytes went, so the message must give the partial file's
        // own name.
        QVERIFY2(status().contains(partial.first()), qPrintable(status()));
        QCOMPARE(readFile(m_folder->filePath(partial.first())), bytes);
        QCOMPARE(readFile(m_folder->filePath("report.pdf/kept.txt")), QByteArray("kept"));
    }

    // Files of the user's that look like the program's own are left alone, whatever the outcome.
    void filesOfTheUserSurvive_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("result");
        QTest::newRow("saved") << false << "Saved";
        QTest::newRow("failed") << true << "failed";
    }

    void filesOfTheUserSurvive()
    {
        QFETCH(bool, broken);
        QFETCH(QString, result);
        BrokenServer brokenServer(400 * 1024, 100 * 1024);
        serveReport(attachmentBytes());
        const QString name = broken ? "broken.bin" : "report.pdf";
        chooseFolder(name);
        // Names that a download to `name` could easily pick for its own temporary file. They exist
        // before it starts, so taking one of them would change its content or remove it.
        const QStringList mine = { name + ".part", name + ".part.download", name + ".download" };
        for (const QString &file : mine)
            QVERIFY(writeFile(m_folder->filePath(file), "mine"));
        m_form->downloads()->setStallTimeout(3000);
        offer(broken ? brokenServer.url("/attachment") : QString("/files/report.pdf"));

        QTRY_VERIFY_WITH_TIMEOUT(status().contains(result), kLoadTimeout);
        QStringList expected = mine;
        if (!broken)
            expected << name;
        // folderContents() comes sorted by name, while `mine` has ".download" last and the saved
        // file is appended after that.
        expected.sort();
        // Polls, because the partial file need not be gone yet when the status line tells the
        // result.
        QTRY_COMPARE_WITH_TIMEOUT(folderContents(), expected, kLoadTimeout);
        for (const QString &file : mine)
            QCOMPARE(readFile(m_folder->filePath(file)), QByteArray("mine"));
    }

    // A connection that breaks just before the end: one dialog, one result, told at once rather
    // than after the stall timeout.
    void brokenDownloadFailsOnceAtOnce()
    {
        // 65536 and 65528 bytes: the connection ends 8 bytes short, so a download that is nearly
        // complete must still count as failed.
        BrokenServer broken(64 * 1024, 64 * 1024 - 8);
        chooseFolder("broken.bin");
        int asked = 0;
        // Replaces the chooser that chooseFolder() has just set, to count the calls; the folder
        // made there stays in use.
        m_form->downloads()->setFileChooser([&](const QString &) {
            ++asked;
            return m_folder->filePath("broken.bin");
        });
        // Has to watch before the download starts. The status line shows just the latest text, so
        // a second result could hide the first one there.
        QSignalSpy messages(m_form->downloads(), &Downloads::statusMessage);
        offer(broken.url("/attachment"));

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("failed"), kLoadTimeout);
        QVERIFY2(status().contains("broken.bin"), qPrintable(status()));
        QTRY_COMPARE_WITH_TIMEOUT(folderContents(), QStringList(), kLoadTimeout);
        QCOMPARE(asked, 1);
        int results = 0;
        for (const QList<QVariant> &message : std::as_const(messages)) {
            const QString text = message.first().toString();
            // Adds 1 for a message that tells an outcome, even if it holds two of the words, and 0
            // for others such as progress.
            results += text.contains("failed") || text.contains("Saved")
                    || text.contains("cancelled");
        }
        QCOMPARE(results, 1);
    }

    void saveDialogStartsInTheDownloadFolderElseHome_data()
    {
        QTest::addColumn<bool>("hasDownloadFolder");
        QTest::newRow("download folder") << true;
        QTest::newRow("no download folder") << false;
    }

    void saveDialogStartsInTheDownloadFolderElseHome()
    {
        QFETCH(bool, hasDownloadFolder);
        QTemporaryDir home;
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Runs on an early return from a failed check too, so later tests do not inherit the
        // temporary home. Declared after `home`, it puts HOME back before that folder is deleted.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
        // Without user-dirs.dirs the download folder is ~/Downloads.
        QVERIFY(!QFileInfo::exists(
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + "/user-dirs.dirs"));
        if (hasDownloadFolder)
            QVERIFY(QDir(home.path()).mkdir("Downloads"));
        serveReport(attachmentBytes());
        // Cancelling is enough here: the path offered to the chooser is what the test is about.
        chooseFolder(QString());
        offer("/files/report.pdf");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("cancelled"), kLoadTimeout);
        const QString folder = hasDownloadFolder ? home.filePath("Downloads") : home.path();
        QCOMPARE(m_suggested, QDir(folder).filePath("report.pdf"));
    }

    // A name a server chose is shown as it is, never read as markup by the status line.
    void nameFromTheServerShownAsText_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("result");
        QTest::newRow("saved") << true << " Saved";
        QTest::newRow("cancelled") << false << " Download of";
    }

    void nameFromTheServerShownAsText()
    {
        QFETCH(bool, save);
        QFETCH(QString, result);
        const QString name = "<img width=900 height=900>.txt";
        // The name holds spaces, so the header needs it in quotes; serveAttachment() would send it
        // without.
        m_server.setResponse(
                "/files/hostile", "hostile",
                { { "Content-Type", "text/plain" },
                  { "Content-Disposition", "attachment; filename=\"" + name.toUtf8() + "\"" } });
        chooseFolder(save ? name : QString());
        offer("/files/hostile");

        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(result), kLoadTimeout);
        // Without a chosen name the status line names the suggestion, which never holds < or >.
        const QString shown = save ? name : "_img width=900 height=900_.txt";
        QVERIFY2(status().contains(shown), qPrintable(status()));
        // As markup the name would be an empty picture of 900 x 900 pixels.
        QVERIFY(formPart<QLabel>("Panel3")->sizeHint().height() < 100);
    }

    // A name cannot turn itself around to pass for another type (".desktop" shown as ".pdf"),
    // nor hold what Windows refuses.
    void suggestedNameIsCleaned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suggested");
        // The override is dropped, not replaced. Displayed with it, "fdp.desktop" would run
        // backwards and the name would end in "potksed.pdf".
        QTest::newRow("right-to-left override")
                << QStringLiteral("chat-transcript-2041\u202Efdp.desktop")
                << "chat-transcript-2041fdp.desktop";
        // The colon becomes an underscore and the trailing dot and space go. "NUL" may stay,
        // because the name before the extension is "NUL 10_40" and not the bare device name.
        QTest::newRow("time and reserved name") << "NUL 10:40.txt. "
                                                << "NUL 10_40.txt";
        // Here the part before the extension is exactly a device name, in lower case too, so an
        // underscore is put in front.
        QTest::newRow("device name") << "con.txt"
                                     << "_con.txt";
    }

    void suggestedNameIsCleaned()
    {
        QFETCH(QString, name);
        QFETCH(QString, suggested);
        // The extended form of the parameter carries characters outside ASCII as percent-encoded
        // UTF-8: U+202E travels as %E2%80%AE and the colon as %3A.
        m_server.setResponse(
                "/files/named", "transcript",
                { { "Content-Type", "application/octet-stream" },
                  { "Content-Disposition",
                    "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name) } });
        chooseFolder(QString());
        offer("/files/named");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("cancelled"), kLoadTimeout);
        QCOMPARE(m_suggested.section('/', -1), suggested);
        QCOMPARE(status(), QString(" Download of %1 cancelled").arg(suggested));
    }

    // Unlike the break 8 bytes before the end, this one comes with most of the file outstanding.
    // It too must name the file and clear away what was written.
    void interruptedDownloadLeavesNothing()
    {
        BrokenServer broken(400 * 1024, 100 * 1024);
        chooseFolder("broken.bin");
        m_form->downloads()->setStallTimeout(3000);
        offer(broken.url("/attachment"));

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("failed"), kLoadTimeout);
        QVERIFY2(status().contains("broken.bin"), qPrintable(status()));
        QTRY_COMPARE_WITH_TIMEOUT(folderContents(), QStringList(), kLoadTimeout);
    }

    // A page in a tab behind another starts a download: nobody is asked, nothing is written.
    void downloadOutOfViewIsCancelled()
    {
        chooseFolder("report.pdf");
        QWebEnginePage *foreign = openOffer("_self");
        QVERIFY(foreign);
        // Brings "Admin Area" to the front before the script runs, so the page is already hidden
        // when its download begins.
        tabs()->setCurrentIndex(0);
        foreign->runJavaScript("location.href = '/files/report.pdf'");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("out of view"), kLoadTimeout);
        // The message names the page's host with its port, so the staff can tell which site tried.
        QVERIFY2(status().contains(QString("localhost:%1").arg(m_server.port())),
                 qPrintable(status()));
        QVERIFY(status().contains("cancelled"));
        QCOMPARE(m_suggested, QString());
        QCOMPARE(folderContents(), QStringList());
    }

    // A page from elsewhere in view gets the save dialog on a click, not by itself; also for a
    // link that opens the download in a new tab, whose new page has seen no click.
    void downloadFromElsewhereNeedsAClick_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("same tab") << "_self";
        QTest::newRow("new tab") << "_blank";
    }

    void downloadFromElsewhereNeedsAClick()
    {
        QFETCH(QString, target);
        chooseFolder("report.pdf");
        QWebEnginePage *foreign = openOffer(target);
        QVERIFY(foreign);
        // The script must come first, while the page has seen no click; after one, its download
        // could pass as asked for.
        foreign->runJavaScript("location.href = '/files/report.pdf'");
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
        QCOMPARE(m_suggested, QString());

        // The refused download left the page in its tab, so the same link can now be clicked for
        // real.
        QVERIFY(clickCurrentTab(foreign));
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(" Saved"), kLoadTimeout);
        QCOMPARE(readFile(m_folder->filePath("report.pdf")), QByteArray("report"));
    }

    // Nor does the installation's page in view get the save dialog by itself: the engine does
    // not say whether the page or a frame from elsewhere inside it started the download.
    void downloadInAdminAreaNeedsAClick_data()
    {
        QTest::addColumn<bool>("fromFrame");
        QTest::newRow("staff page") << false;
        QTest::newRow("frame from elsewhere inside it") << true;
    }

    void downloadInAdminAreaNeedsAClick()
    {
        QFETCH(bool, fromFrame);
        chooseFolder("report.pdf");
        serveReport("report");
        // Goes to the report as soon as it loads, so the frame starts the download without any
        // help from the page around it.
        m_server.setPage("/foreign/fetches.html",
                         "<!doctype html><script>location.href = '/files/report.pdf'</script>");
        m_server.setPage("/quillory/framed.html",
                         "<!doctype html><title>Framed</title><iframe src='"
                                 + elsewhere("/foreign/fetches.html").toEncoded() + "'></iframe>");
        QVERIFY(showStaffPage());
        if (fromFrame)
            adminPage()->load(m_server.url("/quillory/framed.html"));
        else
            adminPage()->runJavaScript("location.href = '/files/report.pdf'");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("without a click"), kLoadTimeout);
        QCOMPARE(m_suggested, QString());
        QCOMPARE(folderContents(), QStringList());
    }

    // A download from a page in a separate window asks over that window, not the main one.
    void saveDialogOverTheWindowOfThePage()
    {
        serveReport("report");
        QWebEnginePage *page = openIn(Place::SeparateWindow, "/quillory/client.php?id=1041");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Chat with Ada Moreno - Quillory"),
                                  kLoadTimeout);
        QWidget *parent = nullptr;
        // This test sets no chooser, since it needs the real dialog to see whose child it is. The
        // close is queued so that it happens after this callback has returned, not in the middle
        // of it. The object must live until the download has ended.
        std::unique_ptr<QObject> answering(answerModalDialogs([&](QWidget *dialog) {
            parent = dialog->parentWidget();
            QMetaObject::invokeMethod(dialog, &QWidget::close, Qt::QueuedConnection);
            return false;
        }));
        QVERIFY(downloadOnClick(page, "/files/report.pdf"));

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("cancelled"), kLoadTimeout);
        QVERIFY(parent);
        // The page's parent is the view that shows it, so this compares the dialog's window with
        // the one holding that view.
        QCOMPARE(parent->window(), qobject_cast<QWidget *>(page->parent())->window());
        QVERIFY(parent->window() != m_form.get());
    }

    void cancelledInTheDialogLeavesNothing()
    {
        // The engine could display plain text itself; it is the attachment header that turns this
        // into a download.
        serveAttachment("/files/notes.txt", "notes", "text/plain");
        chooseFolder(QString());
        offer("/files/notes.txt");

        QTRY_VERIFY_WITH_TIMEOUT(status().contains("cancelled"), kLoadTimeout);
        QCOMPARE(m_suggested.section('/', -1), QString("notes.txt"));
        QCOMPARE(folderContents(), QStringList());
    }
};

// The test class with its Q_OBJECT is declared in this source file and not in a header, so the moc
// output is included here, after the class.
QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
