// Serves the sample installation on loopback and prints its base URL.
#include "sampleserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The sample Quillory installation, on 127.0.0.1.");
    parser.addHelpOption();
    parser.addOption({ "port", "Port to listen on (default: a free one).", "port", "0" });
    parser.addOption(
            { "log-requests", "Print each request's method and path after the base URL." });
    parser.process(app);

    SampleServer server;
    if (!server.listen(parser.value("port").toUShort())) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    QTextStream(stdout) << server.baseUrl().toString() << Qt::endl;
    if (parser.isSet("log-requests")) {
        QObject::connect(&server, &SampleServer::requestReceived, &server, [&server] {
            const SampleServer::Request &request = server.requests().constLast();
            QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
        });
    }
    return app.exec();
}
