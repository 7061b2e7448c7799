#pragma once

#include "ui_cfg.h"

#include <QDialog>

// The configuration dialog: the base URL, edited as free text.
class TCfgDlg : public QDialog, public Ui::TCfgDlg
{
    Q_OBJECT

public:
    explicit TCfgDlg(QWidget *parent = nullptr) : QDialog(parent)
    {
        setupUi(this);
        connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
        connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    }
};

extern TCfgDlg *CfgDlg;
