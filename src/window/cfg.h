#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TCfgDlg;
}

// The configuration dialog: the base URL, edited as free text. OK closes it only on an address
// that the check finds no problem with; the problems are listed under the field.
class TCfgDlg : public QDialog
{
    Q_OBJECT

public:
    using AddressCheck = std::function<QStringList(const QString &baseUrl)>;

    explicit TCfgDlg(QWidget *parent = nullptr);
    ~TCfgDlg() override;

    void setAddressCheck(AddressCheck check) { m_check = std::move(check); }
    // Puts `baseUrl` in the field, selected and focused, with no problems shown.
    void edit(const QString &baseUrl);
    // The base URL as the field holds it.
    QString baseUrl() const;

    void accept() override;

private:
    void showProblems(const QStringList &problems);

    std::unique_ptr<Ui::TCfgDlg> ui;
    AddressCheck m_check;
};

extern TCfgDlg *CfgDlg;
