#include "otherprogramlink.h"

#include "errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

// Another program is started for a link only when the user says so, in a question that shows
// the whole link. Cancel is the default.
void askToOpenWithAnotherProgram(const QUrl &url, QWidget *parent)
{
    auto *box = new QMessageBox(
            QMessageBox::Question, kApplicationTitle,
            QCoreApplication::translate("WebBrowser",
                                        "Open this link with another program?\n\n%1\n\nThis "
                                        "window cannot show \"%2:\" links; the program your "
                                        "system has for them would be started.")
                    .arg(url.toString(QUrl::EncodeUnicode), url.scheme()),
            QMessageBox::Open | QMessageBox::Cancel, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, url] {
        guarded([&] {
            if (box->clickedButton() == box->button(QMessageBox::Open))
                QDesktopServices::openUrl(url);
        });
    });
    box->open();
}
