#include "certificatetrust.h"

#include "errors.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSslCertificate>

static const char kGroup[] = "TrustedCertificates";

namespace {
// The user's own store and nothing else: a trust read from an organisation-wide or machine-wide
// fallback (Corvane.conf, $XDG_CONFIG_DIRS, HKEY_LOCAL_MACHINE) would survive deleting its line
// from the user's store.
class UserStore : public QSettings
{
public:
    UserStore() : QSettings(NativeFormat, UserScope, "Corvane", "QuilloryCertificates")
    {
        setFallbacksEnabled(false);
    }
};
} // namespace

// "host:port"; a settings key, so never with a slash.
static QString key(const QString &host, int port)
{
    return QString("%1/%2:%3").arg(kGroup, QString(host).replace('/', '_')).arg(port);
}

QString CertificateTrust::fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return QString();
    const QByteArray digest
            = QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QString CertificateTrust::trustedFingerprint(const QString &host, int port) const
{
    return UserStore().value(key(host, port)).toString();
}

void CertificateTrust::trust(const QString &host, int port, const QString &fingerprint)
{
    UserStore store;
    store.setValue(key(host, port), fingerprint);
    store.sync();
    if (store.status() != QSettings::NoError || trustedFingerprint(host, port) != fingerprint)
        throw Exception(tr("The trusted certificate for %1 could not be stored in %2")
                                .arg(host, store.fileName()));
}
