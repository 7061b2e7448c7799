#pragma once

#include <QCoreApplication>
#include <QSslCertificate>
#include <QString>

// The pages a browser shows in place of the page it stands for: a message, a message that counts
// down to the next try, and a refused certificate. All are filled in from one template.
class MessagePage
{
    // The texts are the browser's and keep its place in the catalogs.
    Q_DECLARE_TR_FUNCTIONS(WebBrowser)

public:
    // `text` says what happened, as plain text; with `retryInSeconds` the page counts the seconds
    // down to the next try. A `note`, plain text too, follows in a paragraph of its own.
    static QString message(const QString &title, const QString &text, int retryInSeconds = 0,
                           const QString &note = QString());

    struct CertificateRefusal
    {
        // As the user knows the server.
        QString shownHost;
        int port;
        // The engine's words for what is wrong with the certificate.
        QString problem;
        QSslCertificate certificate;
        QString fingerprint;
        // The fingerprint trusted for this server before; empty when none was.
        QString trustedBefore;
        // Whether the user may trust the certificate.
        bool mayBeTrusted;
    };
    static QString certificateRefusal(const CertificateRefusal &refusal);

private:
    static QString fromTemplate(const QString &title, const QString &messageHtml,
                                const QString &detailsHtml = QString());
};
