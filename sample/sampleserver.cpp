#include "sampleserver.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerResponse>
#include <QSslServer>
#include <QTcpServer>
#include <QUrlQuery>

#include <memory>

void SampleServer::writeResponse(QHttpServerResponder &&responder, const QByteArray &body,
                                 const SampleServer::Headers &headers,
                                 QHttpServerResponder::StatusCode status)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QHttpHeaders all;
    for (const auto &[name, value] : headers)
        all.append(name, value);
    responder.write(body, all, status);
#else
    QHttpServerResponse response(body, status);
    response.clearHeaders();
    for (const auto &[name, value] : headers)
        response.addHeader(name, value);
    response.write(std::move(responder));
#endif
}

SampleServer::SampleServer(QObject *parent) : QObject(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    m_server.setMissingHandler(
            this, [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
                respond(request, std::move(responder));
            });
#else
    m_server.setMissingHandler(
            [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                respond(request, std::move(responder));
            });
#endif
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void SampleServer::sslSetup(const QSslCertificate &certificate, const QSslKey &key)
{
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setLocalCertificate(certificate);
    m_ssl.setPrivateKey(key);
    m_scheme = "https";
}

bool SampleServer::listen(quint16 port)
{
    std::unique_ptr<QTcpServer> socket;
    if (m_scheme == "https") {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(m_ssl);
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpServer>();
    }
    if (!socket->listen(QHostAddress::LocalHost, port))
        return false;
    socket->setParent(&m_server);
    if (!m_server.bind(socket.get()))
        return false;
    m_port = socket.release()->serverPort();
    return true;
}
#else
void SampleServer::sslSetup(const QSslCertificate &certificate, const QSslKey &key)
{
    m_server.sslSetup(certificate, key);
    m_scheme = "https";
}

bool SampleServer::listen(quint16 port)
{
    m_port = m_server.listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}
#endif

QUrl SampleServer::url(const QString &path) const
{
    return QUrl(QString("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path));
}

void SampleServer::setHandler(const QString &path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

void SampleServer::setResponse(const QString &path, const QByteArray &body, const Headers &headers,
                               QHttpServerResponder::StatusCode status)
{
    setHandler(
            path,
            [body, headers, status](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                writeResponse(std::move(responder), body, headers, status);
            });
}

void SampleServer::setPage(const QString &path, const QByteArray &html)
{
    setResponse(path, html, { { "Content-Type", "text/html; charset=utf-8" } });
}

int SampleServer::requestCount(const QString &path) const
{
    return std::count_if(m_requests.cbegin(), m_requests.cend(),
                         [&](const Request &r) { return r.path == path; });
}

void SampleServer::respond(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString path = request.url().path();
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    m_requests.append({ isPost ? "POST" : "GET", path, request.url().query(), request.body(),
                        request.value("Content-Type"), request.value("Cookie") });

    const auto handler = m_handlers.constFind(path);
    if (handler != m_handlers.cend())
        (*handler)(request, std::move(responder));
    else
        serveSample(request, std::move(responder));
    emit requestReceived(path);
}

static QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The sample pages live under any installation path: /quillory/staff.php, /app/staff.php, ...
void SampleServer::serveSample(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString name = QFileInfo(request.url().path()).fileName();
    if (name == "message.php") {
        const QUrlQuery form(QString::fromUtf8(request.body()).replace('+', ' '));
        QByteArray page = "<!doctype html><title>Message sent</title>"
                          "<body style='font-family:sans-serif'><h2>Message sent</h2><p>To "
                + htmlEscaped(form.queryItemValue("client", QUrl::FullyDecoded)) + ": <q id=text>"
                + htmlEscaped(form.queryItemValue("text", QUrl::FullyDecoded))
                + "</q></p><p><small>Sample installation</small></p></body>";
        responder.write(page, "text/html; charset=utf-8");
        return;
    }
    if (name == "transcript.php") {
        QByteArray text = "Chat transcript (sample installation)\n";
        for (int line = 1; line <= 2000; ++line)
            text += "Line " + QByteArray::number(line) + ": nothing real was said here.\n";
        writeResponse(std::move(responder), text,
                      { { "Content-Type", "text/plain; charset=utf-8" },
                        { "Content-Disposition", "attachment; filename=\"transcript.txt\"" } });
        return;
    }
    QFile file(":/www/" + name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        responder.write("<!doctype html><title>Not found</title><h1>Not found</h1>",
                        "text/html; charset=utf-8", QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    const QByteArray type = name.endsWith(".png") ? "image/png"
            : name.endsWith(".css")               ? "text/css"
                                                  : "text/html; charset=utf-8";
    responder.write(file.readAll(), type);
}
