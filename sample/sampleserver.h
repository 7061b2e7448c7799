#pragma once

#include <QHash>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

#include <functional>
#include <utility>

// The sample Quillory installation: a small staff panel and client pages served on loopback.
// Tests use it as their fixture server and can replace or add pages.
class SampleServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QByteArray body;
        QByteArray contentType;
        QByteArray cookie;
    };
    using Handler = std::function<void(const QHttpServerRequest &, QHttpServerResponder &&)>;
    // Header names and values, in order; a name may come more than once (Set-Cookie).
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    enum class AuthScheme { Basic, Digest };

    explicit SampleServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1, on `port` or a free one.
    bool listen(quint16 port = 0);
    // Serves https with this certificate; call before listen().
    void sslSetup(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const { return m_port; }
    QUrl url(const QString &path) const;
    // The installation's base URL, http://127.0.0.1:<port>/quillory/
    QUrl baseUrl() const { return url("/quillory/"); }

    // Serves `handler` at exactly `path` in place of the sample content.
    void setHandler(const QString &path, Handler handler);
    // Answers every request for exactly `path` with `body` and these headers.
    void setResponse(const QString &path, const QByteArray &body, const Headers &headers,
                     QHttpServerResponder::StatusCode status
                     = QHttpServerResponder::StatusCode::Ok);
    void setPage(const QString &path, const QByteArray &html);
    // Answers a request with `body` and these headers, for handlers that decide per request.
    static void
    writeResponse(QHttpServerResponder &&responder, const QByteArray &body, const Headers &headers,
                  QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok);

    // Answers 401 with the server's own page for everything under `folder` (a path ending in
    // "/") until the request carries this user name and password.
    void requireLogin(const QString &folder, AuthScheme scheme, const QString &realm,
                      const QString &user, const QString &password);

    const QList<Request> &requests() const { return m_requests; }
    int requestCount(const QString &path) const;

signals:
    void requestReceived(const QString &path);

private:
    struct Login
    {
        AuthScheme scheme;
        QString realm;
        QString user;
        QString password;
    };
    bool loginAccepted(const QHttpServerRequest &request, const QByteArray &method,
                       const Login &login) const;
    void askForLogin(const Login &login, QHttpServerResponder &&responder) const;
    void respond(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void serveSample(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    QHttpServer m_server;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QSslConfiguration m_ssl;
#endif
    quint16 m_port = 0;
    QString m_scheme = "http";
    QHash<QString, Handler> m_handlers;
    QHash<QString, Login> m_logins;
    QByteArray m_nonce;
    QList<Request> m_requests;
};
