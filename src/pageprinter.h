#pragma once

#include <QObject>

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

signals:
    // What became of a request, for the status line.
    void finished(const QString &status);

private:
    void printFinished(bool ok);
    void pdfWritten(const QString &filePath, bool ok);

    QWebEngineView *m_view;
    // Lives until the engine has finished printing to it.
    std::unique_ptr<QPrinter> m_printer;
};
