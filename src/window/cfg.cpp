/*
 * Lets the user edit the base URL and keeps the dialog open while the address check objects to it.
 * OK runs accept(), which passes the field's text to the check; showProblems() lists the
 * objections, and an edit clears them.
 */
#include "cfg.h"

#include "errors.h"
#include "ui_cfg.h"

TCfgDlg *CfgDlg = nullptr;

TCfgDlg::TCfgDlg(QWidget *parent) : QDialog(parent), ui(new Ui::TCfgDlg)
{
    ui->setupUi(this);
    ui->AddressProblems->hide();
    connect(ui->OKBtn, &QPushButton::clicked, this, guardedSlot(this, &TCfgDlg::accept));
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // What was said about the last text no longer holds for the edited one.
    connect(ui->BaseURL, &QLineEdit::textEdited, this, guardedSlot([this] { showProblems({}); }));
}

// Defined here because unique_ptr needs the complete Ui::TCfgDlg to delete it, and the header only
// declares that type.
TCfgDlg::~TCfgDlg() = default;

QString TCfgDlg::baseUrl() const
{
    return ui->BaseURL->text();
}

void TCfgDlg::edit(const QString &baseUrl)
{
    // setText() does not emit textEdited, so earlier problems must be cleared here.
    showProblems({});
    ui->BaseURL->setText(baseUrl);
    ui->BaseURL->selectAll();
    ui->BaseURL->setFocus();
}

void TCfgDlg::accept()
{
    // With no check set, any text is accepted, even an empty one.
    const QStringList problems = m_check ? m_check(ui->BaseURL->text()) : QStringList();
    if (!problems.isEmpty()) {
        showProblems(problems);
        ui->BaseURL->setFocus();
        return;
    }
    QDialog::accept();
}

void TCfgDlg::showProblems(const QStringList &problems)
{
    QStringList lines;
    for (const QString &problem : problems)
        lines << QChar(0x2022) + QLatin1Char(' ') + problem;
    // Two problems give three lines: the heading, then one bullet each.
    const QString text = problems.isEmpty()
            ? QString()
            : tr("This address cannot be opened:") + QLatin1Char('\n') + lines.join('\n');
    ui->AddressProblems->setText(text);
    ui->AddressProblems->setVisible(!problems.isEmpty());
    // Screen readers read the problems with the field.
    ui->BaseURL->setAccessibleDescription(text);
}
