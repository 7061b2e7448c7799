#pragma once

#include "ui_authdialog.h"

#include <QDialog>

class QAuthenticator;

// Who asks for a user name and password, as the prompt names them. What it says about the
// asker is the program's own judgement; only the realm is the server's text.
struct LoginAsker
{
    enum Kind { Installation, Elsewhere, Proxy };
    // "scheme://host:port" of a server, or the host and port of a proxy.
    QString name;
    Kind kind = Elsewhere;
    // The password would cross the network as it is typed (plain http).
    bool unencrypted = false;
};

// Asks for the user name and password that a server or proxy wants, for one request.
class AuthDialog : public QDialog, private Ui::AuthDialog
{
    Q_OBJECT

public:
    // `rejectedBefore` tells that the last answer for the same place was not accepted.
    AuthDialog(const LoginAsker &who, const QString &realm, bool rejectedBefore, QWidget *owner);

    // Fills `authenticator` when the user answers OK; otherwise empties it, which cancels the
    // request and shows the server's own answer. A user name already in `authenticator` is
    // shown, and the password asked for.
    static bool ask(QAuthenticator *authenticator, const LoginAsker &who, bool rejectedBefore,
                    QWidget *owner);
};
