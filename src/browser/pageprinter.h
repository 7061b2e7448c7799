#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QPrinter;
class QWebEngineView;

// Prints the page of a view: Qt's print dialog owned by the view's window, then the engine
// prints to the chosen printer in the background. One print job runs at a time in the program.
class PagePrinter : public QObject
{
    Q_OBJECT

public:
    explicit PagePrinter(QWebEngineView *view);
    ~PagePrinter() override;

    // Asks for the printer, then prints; reports each outcome through finished().
    void print();
    // The page's own window.print(). The print dialog would come up over whatever the staff
    // member is working in: a page out of view (behind another tab, or with the program in the
    // notification area) does not get it; a page from elsewhere than the installation gets it
    // only right after a click in it.
    void printForPage(bool fromInstallation);

    // Whether print() first offers to save the page as a PDF file of the program's own, in place
    // of the print dialog's file output (on Windows).
    static void setSaveAsPdfOffered(bool offered);

signals:
    // What became of a request, for the status line.
    void finished(const QString &status);

private:
    enum class Choice { Print, SaveAsPdf, Cancel };
    Choice askPrintOrPdf();
    void saveAsPdf();
    void printWithDialog();
    void cancelled();
    static bool goesOnAfterDialog(const QPointer<PagePrinter> &printer, bool accepted);
    void printFinished(bool ok);
    void pdfWritten(const QString &filePath, bool ok);

    QWebEngineView *m_view;
    // Lives until the engine has finished printing to it.
    std::unique_ptr<QPrinter> m_printer;
};
