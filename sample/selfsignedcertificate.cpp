#include "selfsignedcertificate.h"
#include "files.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

static QByteArray openssl(const QStringList &arguments)
{
    QProcess process;
    process.start("openssl", arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0
            ? process.readAllStandardOutput()
            : QByteArray();
}

SelfSignedCertificate SelfSignedCertificate::make()
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    openssl({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-days", "2", "-subj", "/O=Quillory sample installation/CN=127.0.0.1", "-addext",
              "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert });
    const QByteArray fingerprint
            = openssl({ "x509", "-noout", "-fingerprint", "-sha256", "-in", cert });
    return { QSslCertificate(readFile(cert)), QSslKey(readFile(key), QSsl::Ec),
             QString::fromLatin1(fingerprint).section(QLatin1Char('='), 1).trimmed() };
}
