#include "brokenserver.h"
#include "downloads.h"
#include "formtesting.h"

#include <QStandardPaths>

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
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_suggested;

    void chooseFolder(const QString &name)
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_suggested.clear();
        m_form->downloads()->setFileChooser([this, name](const QString &suggested) {
            m_suggested = suggested;
            return name.isEmpty() ? QString() : m_folder->filePath(name);
        });
    }

    void offer(const QString &url)
    {
        QVERIFY(showStaffPage());
        adminPage()->runJavaScript(QString("location.href = '%1'").arg(url));
    }

    QStringList folderContents() const { return QDir(m_folder->path()).entryList(QDir::Files); }

    void serveReport(const QByteArray &bytes)
    {
        m_server.setHandler("/files/report.pdf",
                            [bytes](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                                responder.write(bytes,
                                                { { "Content-Type", "application/pdf" },
                                                  { "Content-Disposition",
                                                    "attachment; filename=report.pdf" } });
                            });
    }

private slots:
    void savesExactlyTheBytesServed_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("new file") << QByteArray();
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

        QTRY_VERIFY_WITH_TIMEOUT(m_form->Panel3->text().startsWith(" Saved"), kLoadTimeout);
        QCOMPARE(readFile(m_folder->filePath("report.pdf")), bytes);
        QCOMPARE(folderContents(), QStringList { "report.pdf" });
        const QString downloads
                = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QCOMPARE(m_suggested, QDir(downloads).filePath("report.pdf"));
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

        QTRY_VERIFY_WITH_TIMEOUT(m_form->Panel3->text().contains("could not be saved"),
                                 kLoadTimeout);
        QVERIFY2(m_form->Panel3->text().contains("report.pdf.part"),
                 qPrintable(m_form->Panel3->text()));
        QCOMPARE(readFile(m_folder->filePath("report.pdf.part")), bytes);
        QCOMPARE(readFile(m_folder->filePath("report.pdf/kept.txt")), QByteArray("kept"));
    }

    void interruptedDownloadLeavesNothing()
    {
        BrokenServer broken(400 * 1024, 100 * 1024);
        chooseFolder("broken.bin");
        m_form->downloads()->setStallTimeout(3000);
        offer(broken.url("/attachment"));

        QTRY_VERIFY_WITH_TIMEOUT(m_form->Panel3->text().contains("failed"), kLoadTimeout);
        QVERIFY2(m_form->Panel3->text().contains("broken.bin"), qPrintable(m_form->Panel3->text()));
        QTRY_COMPARE_WITH_TIMEOUT(folderContents(), QStringList(), kLoadTimeout);
    }

    void cancelledInTheDialogLeavesNothing()
    {
        m_server.setHandler("/files/notes.txt",
                            [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                                responder.write("notes",
                                                { { "Content-Type", "text/plain" },
                                                  { "Content-Disposition",
                                                    "attachment; filename=notes.txt" } });
                            });
        chooseFolder(QString());
        offer("/files/notes.txt");

        QTRY_VERIFY_WITH_TIMEOUT(m_form->Panel3->text().contains("cancelled"), kLoadTimeout);
        QCOMPARE(m_suggested.section('/', -1), QString("notes.txt"));
        QCOMPARE(folderContents(), QStringList());
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
