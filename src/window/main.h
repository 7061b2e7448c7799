#pragma once

#include "config.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class Downloads;
class WebBrowser;
class QMenu;
class QTimer;
class QWebEngineNotification;

namespace Ui {
class TQuilloryDeskForm;
}

// The main window: the staff page on the permanent "Admin Area" tab, the client tabs beside it
// and the load progress in the status line.
class TQuilloryDeskForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TQuilloryDeskForm(QWidget *parent = nullptr);
    ~TQuilloryDeskForm() override;

    QTimer *Timer1;
    QMenu *PopupMenu1;
    QSystemTrayIcon *TrayIcon1;
    // The notification-area icon's image, in the program icon's sizes for every scale factor.
    QIcon ImageList1;
    // Whether the notification area shows messages; Windows shows none where balloon tips are
    // off by policy.
    bool (*trayShowsMessages)() = &QSystemTrayIcon::supportsMessages;

    // Loads, saves and normalizes the base URL, and names the staff page under it.
    Config config;
    // The base URL this run works with; the stored copy is the store's.
    QString &CurrentBaseURL = config.baseUrl;

    bool LoadConfig();
    // Saves the base URL and says in the status line where. False, with the store's reason in
    // `whyThisRunOnly` and nothing said, when the store did not keep it: this run still uses it.
    bool SaveConfig(QString *whyThisRunOnly = nullptr);

    // Hides the program behind its notification-area icon, or minimizes it normally where
    // there is no notification area.
    void minimizeToTray();
    void restoreFromTray();

    // Shows `text` in the status line for a while, then the notice again.
    void showStatus(const QString &text);
    // True while the icon tells that a notification is waiting for the hidden window.
    bool notificationWaiting() const { return m_notificationWaiting; }
    Downloads *downloads() const { return m_downloads; }
    WebBrowser *activeBrowser() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Config1Click();
    bool saveChosenAddress(QString *whyThisRunOnly);
    void FormShow();
    void Timer1Timer();
    void Exit1Click();
    void Minimizetotray1Click();
    void WebBrowser1ProgressChange(int progress, int progressMax);
    WebBrowser *WebBrowser1NewWindow2(bool inFront);
    void NCloseTabClick();

    void TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);
    bool hasNotificationArea() const;

    void showTabMenu(const QPoint &pos);
    void addShortcuts();
    void placeOnScreen();

    void presentNotification(std::unique_ptr<QWebEngineNotification> notification);
    void notificationClicked();
    void staffPageAsks();
    void markWaitingInTray();

    bool m_shownBefore = false;
    // Closing the window waits until every page has agreed to go.
    bool m_pagesAgreedToClose = false;
    bool m_notificationWaiting = false;
    // The last message of the icon says that the staff page asks something.
    bool m_staffPageAsked = false;
    QString m_notice;
    QTimer *m_statusTimer;
    Downloads *m_downloads;
    std::unique_ptr<QWebEngineNotification> m_notification;
    // Windows opened by pages that went into the notification area with the main window.
    QList<QPointer<QWidget>> m_hiddenWindows;
    std::unique_ptr<Ui::TQuilloryDeskForm> ui;
};

extern TQuilloryDeskForm *QuilloryDeskForm;
