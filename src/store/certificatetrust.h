#pragma once

#include <QCoreApplication>
#include <QString>

class QSslCertificate;

// The certificates the user chose to trust, one per host and port, kept per user across restarts
// (Windows: HKEY_CURRENT_USER\Software\Corvane\QuilloryCertificates; elsewhere the user's
// configuration folder, Corvane/QuilloryCertificates.conf). Apart from the machine-wide store of
// the base URL.
class CertificateTrust
{
    Q_DECLARE_TR_FUNCTIONS(CertificateTrust)

public:
    // SHA-256 of the certificate's DER bytes as upper-case hex pairs, "AB:CD:...".
    static QString fingerprint(const QSslCertificate &certificate);

    // The fingerprint trusted for `host` and `port`; empty when none is.
    QString trustedFingerprint(const QString &host, int port) const;
    // Trusts exactly the certificate with `fingerprint` for `host` and `port`, in place of any
    // trusted before. Throws when it cannot be stored.
    void trust(const QString &host, int port, const QString &fingerprint);
};
