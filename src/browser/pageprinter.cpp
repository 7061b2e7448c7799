#include "pageprinter.h"

#include "downloadname.h"

#include "errors.h"
#include "shownhost.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

// The printer that is being asked for or printed to, wherever that happens in the program.
static const PagePrinter *g_busy = nullptr;

// Windows' own print dialog writes a file only through a port named "FILE:", and its PDF printer
// writes the pages as images: there the program offers its own PDF output, which keeps the text.
#ifdef Q_OS_WIN
static bool g_offersSaveAsPdf = true;
#else
static bool g_offersSaveAsPdf = false;
#endif

// The documents folder, else the download folder, else home.
static QString folderForPrintedFiles()
{
    for (auto location : { QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation }) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

// A file name made of the page's title, cleaned as a download's name is: a page chooses its
// title as a server chooses a download's name.
static QString fileNameFor(const QString &title)
{
    QString name = title.simplified().left(100);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return cleanDownloadName((name.isEmpty() ? PagePrinter::tr("page") : name) + ".pdf");
}

// Qt's own dialog on Linux suggests the home folder; the field shows where the name is.
static void suggestFile(QPrintDialog *dialog, const QString &title)
{
    auto *field = dialog->findChild<QLineEdit *>("filename");
    if (!field)
        return;
    field->setText(QDir(folderForPrintedFiles()).filePath(fileNameFor(title)));
    field->setCursorPosition(field->text().size());
    field->setToolTip(field->text());
}

PagePrinter::PagePrinter(QWebEngineView *view) : QObject(view), m_view(view)
{
    connect(view, &QWebEngineView::printFinished, this,
            guardedSlot(this, &PagePrinter::printFinished));
    connect(view->page(), &QWebEnginePage::pdfPrintingFinished, this,
            guardedSlot(this, &PagePrinter::pdfWritten));
}

PagePrinter::~PagePrinter()
{
    if (g_busy == this)
        g_busy = nullptr;
}

void PagePrinter::setSaveAsPdfOffered(bool offered)
{
    g_offersSaveAsPdf = offered;
}

void PagePrinter::print()
{
    if (g_busy) {
        emit finished(tr("Already printing: wait until the page being printed is done, then try "
                         "again."));
        return;
    }
    g_busy = this;
    QPointer<PagePrinter> alive(this);
    const Choice choice = g_offersSaveAsPdf ? askPrintOrPdf() : Choice::Print;
    if (!alive)
        return;
    if (choice == Choice::Cancel)
        cancelled();
    else if (choice == Choice::SaveAsPdf)
        saveAsPdf();
    else
        printWithDialog();
}

void PagePrinter::printForPage(bool fromInstallation)
{
    const QString origin = shownOrigin(m_view->url());
    if (!m_view->isVisible()) {
        emit finished(tr("A page out of view (%1) asked to print; it was not printed").arg(origin));
        return;
    }
    if (fromInstallation) {
        print();
        return;
    }
    // Asked in a world of the program's own, where the page's script cannot answer for the
    // browser.
    QPointer<PagePrinter> self(this);
    m_view->page()->runJavaScript(
            "navigator.userActivation.isActive", QWebEngineScript::ApplicationWorld,
            [self, origin](const QVariant &clicked) {
                guarded([&] {
                    if (!self)
                        return;
                    if (clicked.toBool())
                        self->print();
                    else
                        emit self->finished(tr("A page from %1 asked to print without a click; "
                                               "it was not printed")
                                                    .arg(origin));
                });
            });
}

void PagePrinter::cancelled()
{
    g_busy = nullptr;
    emit finished(tr("Printing cancelled."));
}

// The printer may have gone with its window while the dialog was open.
bool PagePrinter::goesOnAfterDialog(const QPointer<PagePrinter> &printer, bool accepted)
{
    if (!printer)
        return false;
    if (!accepted)
        printer->cancelled();
    return accepted;
}

PagePrinter::Choice PagePrinter::askPrintOrPdf()
{
    QPointer<QMessageBox> box(new QMessageBox(QMessageBox::Question, tr("Print"),
                                              tr("Print the page, or save it as a PDF file?"),
                                              QMessageBox::Cancel, m_view->window()));
    box->setInformativeText(tr("A PDF file saved here keeps the page's text, to search and copy. "
                               "A PDF printer writes the pages as images."));
    QPushButton *print = box->addButton(tr("Print..."), QMessageBox::AcceptRole);
    QPushButton *pdf = box->addButton(tr("Save as PDF..."), QMessageBox::AcceptRole);
    box->setDefaultButton(print);
    box->exec();
    if (!box)
        return Choice::Cancel;
    const QAbstractButton *clicked = box->clickedButton();
    delete box;
    return clicked == print ? Choice::Print : clicked == pdf ? Choice::SaveAsPdf : Choice::Cancel;
}

void PagePrinter::saveAsPdf()
{
    QPointer<PagePrinter> alive(this);
    QPointer<QFileDialog> dialog(new QFileDialog(m_view->window(), tr("Save as PDF")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(tr("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(folderForPrintedFiles());
    dialog->selectFile(fileNameFor(m_view->title()));
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString file = accepted ? dialog->selectedFiles().constFirst() : QString();
    delete dialog;
    if (!goesOnAfterDialog(alive, accepted))
        return;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(file);
    m_view->page()->printToPdf(file, m_printer->pageLayout());
}

void PagePrinter::printWithDialog()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(m_view->title());
    // The window, and this printer with it, may go while the dialog is open.
    QPointer<PagePrinter> alive(this);
    QPointer<QPrintDialog> dialog(new QPrintDialog(printer.get(), m_view->window()));
    dialog->setWindowTitle(tr("Print"));
    // Saving as PDF was offered before.
    if (g_offersSaveAsPdf)
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    suggestFile(dialog, m_view->title());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!goesOnAfterDialog(alive, accepted))
        return;
    m_printer = std::move(printer);
    // The engine prints to a printer as page images; a PDF file it writes itself keeps the text
    // searchable and copyable.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty())
        m_view->page()->printToPdf(m_printer->outputFileName(), m_printer->pageLayout(),
                                   m_printer->pageRanges());
    else
        m_view->print(m_printer.get());
}

void PagePrinter::pdfWritten(const QString &, bool ok)
{
    printFinished(ok);
}

void PagePrinter::printFinished(bool ok)
{
    if (!m_printer)
        return;
    const QString file = m_printer->outputFileName();
    m_printer.reset();
    g_busy = nullptr;
    if (ok)
        emit finished(file.isEmpty() ? tr("Printed.") : tr("Printed to %1.").arg(file));
    else
        emit finished(tr("Printing failed: the printer or file could not be written, or the page "
                         "could not be printed."));
}
