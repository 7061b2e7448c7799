#include "authdialog.h"

#include <QAuthenticator>

AuthDialog::AuthDialog(const QString &who, const QString &realm, bool rejectedBefore,
                       QWidget *owner)
    : QDialog(owner)
{
    setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Prompt->setText(
            realm.isEmpty()
                    ? tr("%1 asks for a user name and password.").arg(who)
                    : tr("%1 asks for a user name and password for \"%2\".").arg(who, realm));
    RejectedNotice->setVisible(rejectedBefore);
    UserName->setFocus();
}

bool AuthDialog::ask(QAuthenticator *authenticator, const QString &who, bool rejectedBefore,
                     QWidget *owner)
{
    AuthDialog dialog(who, authenticator->realm(), rejectedBefore, owner);
    // After a refused answer only the password is typed again.
    dialog.UserName->setText(authenticator->user());
    if (!authenticator->user().isEmpty())
        dialog.Password->setFocus();
    if (dialog.exec() != QDialog::Accepted) {
        *authenticator = QAuthenticator();
        return false;
    }
    authenticator->setUser(dialog.UserName->text());
    authenticator->setPassword(dialog.Password->text());
    dialog.Password->clear();
    return true;
}
