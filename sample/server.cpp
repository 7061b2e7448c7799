// Serves the sample installation on loopback. Prints its base URL on the first line, then how to
// log in to its supervisor area and, with --https, the fingerprint of its certificate. With
// --redirect the base URL printed is on a second port, whose staff page redirects to the first.
#include "sampleserver.h"
#include "selfsignedcertificate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

// A password made for this run, so that none is written into the sample.
static QString randomPassword()
{
    static const char letters[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 12; ++i)
        password += QLatin1Char(
                letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return password;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The sample Quillory installation, on 127.0.0.1.");
    parser.addHelpOption();
    parser.addOption({ "port", "Port to listen on (default: a free one).", "port", "0" });
    parser.addOption({ "https", "Serve https with a self-signed certificate made at start." });
    parser.addOption({ "redirect",
                       "Also listen on a second port whose staff page redirects to the "
                       "installation under the name localhost; print that base URL." });
    parser.addOption(
            { "log-requests", "Print each request's method and path after the base URL." });
    parser.process(app);

    SampleServer server;
    SelfSignedCertificate certificate;
    if (parser.isSet("https")) {
        certificate = SelfSignedCertificate::make();
        if (certificate.isNull()) {
            QTextStream(stderr) << "cannot make a certificate: is openssl installed?\n";
            return 1;
        }
        server.sslSetup(certificate.certificate, certificate.key);
    }
    if (!server.listen(parser.value("port").toUShort())) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    const QString user = "supervisor";
    const QString password = randomPassword();
    const QString supervisorArea = server.baseUrl().path() + "admin/";
    server.requireLogin(supervisorArea, SampleServer::AuthScheme::Digest, "Quillory supervisors",
                        user, password);

    // The installation as companies often publish it: an address that the server redirects
    // to its canonical name, scheme and port.
    SampleServer entry;
    QUrl baseUrl = server.baseUrl();
    if (parser.isSet("redirect")) {
        if (!entry.listen()) {
            QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
            return 1;
        }
        QUrl served = server.url(server.baseUrl().path() + "staff.php");
        served.setHost("localhost");
        entry.setResponse(entry.baseUrl().path() + "staff.php", QByteArray(),
                          { { "Location", served.toEncoded() } },
                          QHttpServerResponder::StatusCode::Found);
        baseUrl = entry.baseUrl();
    }

    // One write, so that whoever reads the first line finds the rest there too.
    QString started = baseUrl.toString() + '\n';
    QTextStream(&started) << "Supervisor area " << supervisorArea << ": user " << user
                          << ", password " << password << '\n';
    if (!certificate.isNull())
        started += "Certificate SHA-256 fingerprint: " + certificate.fingerprint + '\n';
    if (parser.isSet("redirect"))
        started += "Its staff page redirects to "
                + server.baseUrl().toString().replace("127.0.0.1", "localhost") + '\n';
    QTextStream(stdout) << started << Qt::flush;

    if (parser.isSet("log-requests")) {
        QObject::connect(&server, &SampleServer::requestReceived, &server, [&server] {
            const SampleServer::Request &request = server.requests().constLast();
            QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
        });
    }
    return app.exec();
}
