#pragma once

#include "ui_authdialog.h"

#include <QDialog>

class QAuthenticator;

// Asks for the user name and password that a server or proxy wants, for one request.
class AuthDialog : public QDialog, private Ui::AuthDialog
{
    Q_OBJECT

public:
    // `who` names the server (host and port) or the proxy; `rejectedBefore` tells that the last
    // answer for the same place was not accepted.
    AuthDialog(const QString &who, const QString &realm, bool rejectedBefore, QWidget *owner);

    // Fills `authenticator` when the user answers OK; otherwise empties it, which cancels the
    // request and shows the server's own answer. A user name already in `authenticator` is
    // shown, and the password asked for.
    static bool ask(QAuthenticator *authenticator, const QString &who, bool rejectedBefore,
                    QWidget *owner);
};
