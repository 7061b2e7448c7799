/*
 * Answers HTTP or HTTPS requests on loopback with built-in sample content or with replacements set
 * by the caller. No routes are registered: the missing handler passes requests to respond(), which
 * records them, checks the login of protected folders, then tries a handler for the exact path and
 * last serveSample(). That one generates a few replies and reads the rest from Qt resources. The
 * port in url() is known only after listen() has succeeded, and sslSetup() has to come before it.
 */
#include "sampleserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerResponse>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtEndian>

#include <cmath>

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
    // Drops the Content-Type the response object picked by itself, so that only the caller's
    // headers are sent.
    response.clearHeaders();
    for (const auto &[name, value] : headers)
        response.addHeader(name, value);
    response.write(std::move(responder));
#endif
}

SampleServer::SampleServer(QObject *parent) : QObject(parent)
{
    // Four 32-bit numbers give 16 random bytes, or 32 hex digits. The nonce stays the same for the
    // life of the server, since askForLogin() sends it and loginAccepted() compares against it.
    quint32 nonce[4];
    QRandomGenerator::system()->fillRange(nonce);
    m_nonce = QByteArray(reinterpret_cast<const char *>(nonce), sizeof nonce).toHex();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    m_server.setMissingHandler(
            this, [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
                // This Qt version passes the responder as an lvalue; moving it lets both variants
                // share respond().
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
    // Only stored here: listen() chooses the socket type by m_scheme and hands it this
    // configuration, so a later call does not change a socket that already listens.
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setLocalCertificate(certificate);
    m_ssl.setPrivateKey(key);
    m_scheme = "https";
}

bool SampleServer::listen(quint16 port)
{
    // The pointer owns the socket until bind() has succeeded, so both failure returns delete it.
    // Deleting it also detaches it from m_server, its parent by then.
    std::unique_ptr<QTcpServer> socket;
    if (m_scheme == "https") {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(m_ssl);
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpServer>();
    }
    // The socket has to listen before it is bound to the HTTP server.
    if (!socket->listen(QHostAddress::LocalHost, port))
        return false;
    socket->setParent(&m_server);
    if (!m_server.bind(socket.get()))
        return false;
    // Asks the socket for its port, because with `port` 0 the system has chosen one. After
    // release() the socket belongs to m_server.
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
    // Here listen() returns the port in use, or 0 on failure, so m_port is 0 after a failed call.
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
    // A second handler for the same path replaces the first.
    m_handlers.insert(path, std::move(handler));
}

void SampleServer::setResponse(const QString &path, const QByteArray &body, const Headers &headers,
                               QHttpServerResponder::StatusCode status)
{
    // The body and headers are captured by value, because the handler runs long after the caller's
    // arguments may be gone.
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

void SampleServer::requireLogin(const QString &folder, AuthScheme scheme, const QString &realm,
                                const QString &user, const QString &password)
{
    // respond() compares `folder` as a plain prefix, which is why its final slash matters:
    // "/app/admin/" leaves "/app/administrator.php" open, "/app/admin" would not. Calling this
    // again for the same folder replaces its login.
    m_logins.insert(folder, { scheme, realm, user, password });
}

static QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The name="value" and name=token pairs of a Digest authorization header.
static QHash<QByteArray, QByteArray> digestFields(const QByteArray &header)
{
    // Group 2 takes a quoted value, which may contain commas and blanks; group 3 takes a bare
    // token up to the next comma or blank. From `realm="a, b", nc=00000001` come realm = `a, b`
    // and nc = `00000001`.
    static const QRegularExpression pair(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
    QHash<QByteArray, QByteArray> fields;
    for (const auto &match : pair.globalMatch(QString::fromLatin1(header))) {
        // Group 2 is null when the value was not quoted.
        const QString value = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
        fields.insert(match.captured(1).toLatin1().toLower(), value.toLatin1());
    }
    return fields;
}

bool SampleServer::loginAccepted(const QHttpServerRequest &request, const QByteArray &method,
                                 const Login &login) const
{
    const QByteArray header = request.value("Authorization");
    const QByteArray user = login.user.toUtf8();
    const QByteArray password = login.password.toUtf8();
    // The whole header is compared: user "ann" with password "pw" has to arrive as "Basic
    // YW5uOnB3".
    if (login.scheme == AuthScheme::Basic)
        return header == "Basic " + (user + ':' + password).toBase64();

    if (!header.startsWith("Digest "))
        return false;
    // Skips the 7 characters of "Digest ".
    const auto fields = digestFields(header.mid(7));
    const QByteArray realm = login.realm.toUtf8();
    // The client's uri goes into the hash below, so its path has to be the one really requested;
    // otherwise a response computed for one page would also open another.
    if (fields.value("username") != user || fields.value("realm") != realm
        || fields.value("nonce") != m_nonce
        || QUrl(QString::fromLatin1(fields.value("uri"))).path() != request.url().path())
        return false;
    const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
    const QByteArray ha2 = md5Hex(method + ':' + fields.value("uri"));
    // With qop "auth" the request counter and the client's nonce are hashed too; a client that
    // leaves qop out uses the shorter form. The field order is fixed by the Digest scheme, and any
    // change makes correct passwords fail.
    const QByteArray expected = fields.value("qop") == "auth"
            ? md5Hex(ha1 + ':' + m_nonce + ':' + fields.value("nc") + ':' + fields.value("cnonce")
                     + ":auth:" + ha2)
            : md5Hex(ha1 + ':' + m_nonce + ':' + ha2);
    return fields.value("response") == expected;
}

void SampleServer::askForLogin(const Login &login, QHttpServerResponder &&responder) const
{
    const QByteArray realm = login.realm.toUtf8();
    // The nonce and realm sent here have to come back unchanged in the client's header, or
    // loginAccepted() refuses it.
    const QByteArray challenge = login.scheme == AuthScheme::Basic ? "Basic realm=\"" + realm + "\""
                                                                   : "Digest realm=\"" + realm
                    + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + m_nonce + "\"";
    writeResponse(
            std::move(responder),
            "<!doctype html><title>Login required</title><h1>Login required</h1>"
            "<p id=denied>This page needs a user name and password.</p>",
            { { "Content-Type", "text/html; charset=utf-8" }, { "WWW-Authenticate", challenge } },
            QHttpServerResponder::StatusCode::Unauthorized);
}

int SampleServer::requestCount(const QString &path) const
{
    // Requests answered with 401 are included, since respond() records them before the login
    // check. A browser that is first challenged and then logs in therefore counts twice.
    return std::count_if(m_requests.cbegin(), m_requests.cend(),
                         [&](const Request &r) { return r.path == path; });
}

void SampleServer::respond(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString path = request.url().path();
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    m_requests.append({ isPost ? "POST" : "GET", path, request.url().query(), request.body(),
                        request.value("Content-Type"), request.value("Cookie") });

    // Folders can be nested, and a request has to satisfy the login of each one that contains its
    // path. The first refusal answers it and ends the loop, as the responder can be used only
    // once.
    for (auto login = m_logins.cbegin(); login != m_logins.cend(); ++login) {
        if (path.startsWith(login.key())
            && !loginAccepted(request, m_requests.last().method, login.value())) {
            askForLogin(login.value(), std::move(responder));
            emit requestReceived(path);
            return;
        }
    }
    // Looked up after the login check, so a replaced page in a protected folder still needs the
    // login.
    const auto handler = m_handlers.constFind(path);
    if (handler != m_handlers.cend())
        (*handler)(request, std::move(responder));
    else
        serveSample(request, std::move(responder));
    // Emitted after the request was recorded and handed to its handler, so a slot already finds it
    // in requests().
    emit requestReceived(path);
}

static QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A short two-tone ring as 16-bit mono PCM WAV, the sound a staff page plays for a waiting visitor.
static QByteArray ringWav()
{
    const int rate = 16000;
    QByteArray samples;
    // 16000 * 6 / 10 = 9600 samples, which is 0.6 seconds and 19200 bytes.
    for (int i = 0; i < rate * 6 / 10; ++i) {
        const double t = double(i) / rate;
        const double tone = t < 0.3 ? 880.0 : 660.0;
        // Falls from 1 towards 0 within each 0.3 second tone and starts again with the second. At
        // t = 0.45 it is 0.5, so the peak there is 4500 instead of 9000.
        const double fade = 1.0 - std::fmod(t, 0.3) / 0.3;
        const qint16 value = qint16(9000 * fade * std::sin(2 * M_PI * tone * t));
        char bytes[2];
        qToLittleEndian(value, bytes);
        samples.append(bytes, 2);
    }
    // WAV numbers are little-endian whatever the byte order of the machine.
    const auto le32 = [](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    };
    const auto le16 = [](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        return QByteArray(b, 2);
    };
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus 19200
    // bytes of samples makes 19236. After the format block's length of 16 come PCM, one channel,
    // the sample rate, bytes per second, bytes per frame and bits per sample.
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
            + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(samples.size())
            + samples;
}

// The sample file a path names. The pages live under any installation path
// (/quillory/staff.php, /app/staff.php, ...), the supervisor area in its admin/ folder there.
static QString sampleFileName(const QString &path)
{
    // Only the last segment, and "admin" before it, count: "/app/staff.php" gives "staff.php" and
    // "/app/admin/" gives "admin/index.php". A path such as "/app/" gives an empty name, which
    // serveSample() answers with 404.
    const QStringList segments = path.split(QLatin1Char('/'));
    const QString name = segments.constLast();
    if (segments.size() >= 2 && segments.at(segments.size() - 2) == "admin")
        return "admin/" + (name.isEmpty() ? QString("index.php") : name);
    return name;
}

void SampleServer::serveSample(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString name = sampleFileName(request.url().path());
    if (name == "message.php") {
        // Forms send a blank as "+", which QUrlQuery leaves alone. It is replaced before the
        // percent-decoding so that a real plus survives: "a+b%2Bc" becomes "a b+c".
        const QUrlQuery form(QString::fromUtf8(request.body()).replace('+', ' '));
        // Posted values are escaped, so markup typed into a message shows as text.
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
        // "attachment" makes the browser download the text instead of showing it.
        writeResponse(std::move(responder), text,
                      { { "Content-Type", "text/plain; charset=utf-8" },
                        { "Content-Disposition", "attachment; filename=\"transcript.txt\"" } });
        return;
    }
    if (name == "ring.wav") {
        // Built on the first request and reused afterwards.
        static const QByteArray ring = ringWav();
        responder.write(ring, "audio/wav");
        return;
    }
    // Reads from the resources built into the program, not from disk.
    QFile file(":/www/" + name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        responder.write("<!doctype html><title>Not found</title><h1>Not found</h1>",
                        "text/html; charset=utf-8", QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    // Any other extension is sent as HTML, so a new kind of resource needs its own case here.
    const QByteArray type = name.endsWith(".png") ? "image/png"
            : name.endsWith(".css")               ? "text/css"
                                                  : "text/html; charset=utf-8";
    responder.write(file.readAll(), type);
}
