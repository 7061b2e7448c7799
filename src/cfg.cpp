#include "cfg.h"

#include "errors.h"

TCfgDlg *CfgDlg = nullptr;

TCfgDlg::TCfgDlg(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    AddressProblems->hide();
    connect(OKBtn, &QPushButton::clicked, this, guardedSlot(this, &TCfgDlg::accept));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // What was said about the last text no longer holds for the edited one.
    connect(BaseURL, &QLineEdit::textEdited, this, guardedSlot([this] { showProblems({}); }));
}

void TCfgDlg::edit(const QString &baseUrl)
{
    showProblems({});
    BaseURL->setText(baseUrl);
    BaseURL->selectAll();
    BaseURL->setFocus();
}

void TCfgDlg::accept()
{
    const QStringList problems = m_check ? m_check(BaseURL->text()) : QStringList();
    if (!problems.isEmpty()) {
        showProblems(problems);
        BaseURL->setFocus();
        return;
    }
    QDialog::accept();
}

void TCfgDlg::showProblems(const QStringList &problems)
{
    QStringList lines;
    for (const QString &problem : problems)
        lines << QChar(0x2022) + QLatin1Char(' ') + problem;
    const QString text = problems.isEmpty()
            ? QString()
            : tr("This address cannot be opened:") + QLatin1Char('\n') + lines.join('\n');
    AddressProblems->setText(text);
    AddressProblems->setVisible(!problems.isEmpty());
    // Screen readers read the problems with the field.
    BaseURL->setAccessibleDescription(text);
}
