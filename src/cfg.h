#pragma once

#include "ui_cfg.h"

#include <QDialog>

#include <functional>

// The configuration dialog: the base URL, edited as free text. OK closes it only on an address
// that the check finds no problem with; the problems are listed under the field.
class TCfgDlg : public QDialog, public Ui::TCfgDlg
{
    Q_OBJECT

public:
    using AddressCheck = std::function<QStringList(const QString &baseUrl)>;

    explicit TCfgDlg(QWidget *parent = nullptr);

    void setAddressCheck(AddressCheck check) { m_check = std::move(check); }
    // Puts `baseUrl` in the field, selected and focused, with no problems shown.
    void edit(const QString &baseUrl);

    void accept() override;

private:
    void showProblems(const QStringList &problems);

    AddressCheck m_check;
};

extern TCfgDlg *CfgDlg;
