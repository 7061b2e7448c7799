/*
 * Keeps one SHA-256 fingerprint per host and port in the user's own settings. fingerprint() makes
 * the text form that trust() stores and trustedFingerprint() returns, so the two can be compared
 * as strings.
 */
#include "certificatetrust.h"

#include "errors.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSslCertificate>

static const char kGroup[] = "TrustedCertificates";

static QSettings userStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Corvane",
                     "QuilloryCertificates");
}

// "host:port"; a settings key, so never with a slash.
static QString key(const QString &host, int port)
{
    // QSettings reads a slash as a group separator. Host "example.org" with port 8443 gives
    // "TrustedCertificates/example.org:8443".
    return QString("%1/%2:%3").arg(kGroup, QString(host).replace('/', '_')).arg(port);
}

QString CertificateTrust::fingerprint(const QSslCertificate &certificate)
{
    // An unknown host also yields an empty string from trustedFingerprint(), so equality alone
    // does not mean trust.
    if (certificate.isNull())
        return QString();
    const QByteArray digest
            = QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QString CertificateTrust::trustedFingerprint(const QString &host, int port) const
{
    return userStore().value(key(host, port)).toString();
}

void CertificateTrust::trust(const QString &host, int port, const QString &fingerprint)
{
    QSettings store = userStore();
    store.setValue(key(host, port), fingerprint);
    // setValue() returns no result; a failed write shows in status() only after sync().
    store.sync();
    if (store.status() != QSettings::NoError || trustedFingerprint(host, port) != fingerprint)
        throw Exception(tr("The trusted certificate for %1 could not be stored in %2")
                                .arg(host, store.fileName()));
}
