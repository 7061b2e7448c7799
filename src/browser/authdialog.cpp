/*
 * Runs a modal login prompt and carries its answer back through the caller's QAuthenticator. ask()
 * reads the realm and any user name from that object, shows the dialog, then writes either the
 * typed values or a blank object into it. The constructor settles what the prompt says about the
 * asker.
 */
#include "authdialog.h"

#include <QAuthenticator>

AuthDialog::AuthDialog(const LoginAsker &who, const QString &realm, bool rejectedBefore,
                       QWidget *owner)
    : QDialog(owner)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Prompt->setText(who.kind == LoginAsker::Proxy
                            ? tr("The proxy %1 asks for a user name and password.").arg(who.name)
                            : tr("%1 asks for a user name and password.").arg(who.name));
    Origin->setVisible(who.kind != LoginAsker::Proxy);
    // A proxy takes the else branch too, but its text stays unseen because Origin was hidden
    // above.
    if (who.kind == LoginAsker::Installation) {
        Origin->setText(tr("This is your Quillory installation."));
    } else {
        Origin->setText(tr("Not your Quillory installation."));
        Origin->setStyleSheet("background: #f5c542; color: #000; padding: 2px 4px");
    }
    Unencrypted->setVisible(who.unencrypted);
    // The realm is whatever the server chose to write: shown last, as its words.
    Realm->setText(tr("In the server's words: \"%1\"").arg(realm));
    Realm->setVisible(!realm.isEmpty());
    RejectedNotice->setVisible(rejectedBefore);
    UserName->setFocus();
}

bool AuthDialog::ask(QAuthenticator *authenticator, const LoginAsker &who, bool rejectedBefore,
                     QWidget *owner)
{
    AuthDialog dialog(who, authenticator->realm(), rejectedBefore, owner);
    // After a refused answer only the password is typed again.
    dialog.UserName->setText(authenticator->user());
    // Overrides the focus the constructor gave to UserName: with "anna" already filled in, typing
    // starts in Password.
    if (!authenticator->user().isEmpty())
        dialog.Password->setFocus();
    // Escape or closing the window counts as a refusal as well, since exec() then returns
    // Rejected.
    if (dialog.exec() != QDialog::Accepted) {
        *authenticator = QAuthenticator();
        return false;
    }
    authenticator->setUser(dialog.UserName->text());
    authenticator->setPassword(dialog.Password->text());
    // Must follow setPassword(), which reads this field.
    dialog.Password->clear();
    return true;
}
