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
    parser.process(app);

    SampleServer server;
    if (!server.listen(parser.value("port").toUShort())) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    QTextStream(stdout) << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
