#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A self-signed certificate for 127.0.0.1 with its key, made with openssl for one run, and the
// SHA-256 fingerprint openssl reports for it ("AB:CD:..."). Null when openssl failed.
struct SelfSignedCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString fingerprint;

    bool isNull() const { return certificate.isNull() || key.isNull() || fingerprint.isEmpty(); }
    static SelfSignedCertificate make();
};
