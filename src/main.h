#pragma once

#include "ui_main.h"

#include <QMainWindow>

class QMenu;
class QTimer;

// The main window: the staff page on the permanent "Admin Area" tab, the client tabs beside it
// and the load progress in the status line.
class TQuilloryDeskForm : public QMainWindow, public Ui::TQuilloryDeskForm {
    Q_OBJECT

public:
    explicit TQuilloryDeskForm(QWidget *parent = nullptr);

    QTimer *Timer1;
    QMenu *PopupMenu1;

    // The base URL this run works with; the stored copy is the registry's.
    QString CurrentBaseURL;

    bool LoadConfig();
    bool SaveConfig();

    // The page tag: non-zero pins a tab against "Close".
    static int tag(const QWidget *page);
    static void setTag(QWidget *page, int tag);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void Timer1Timer();
    void Exit1Click();
    void WebBrowser1ProgressChange(int progress, int progressMax);

    bool m_shownBefore = false;
};

extern TQuilloryDeskForm *QuilloryDeskForm;

// The program's icon, 16 x 16 up to 256 x 256.
QIcon programIcon();
