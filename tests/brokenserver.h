#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// A server that promises `promised` bytes, sends `sent` of them and then resets the
// connection, as a server that dies in the middle of a response does. It sends an attachment,
// or a page.
class BrokenServer : public QTcpServer
{
public:
    enum Content { Attachment, Page };

    BrokenServer(qint64 promised, qint64 sent, Content content = Attachment)
        : m_promised(promised), m_sent(sent), m_content(content)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

private:
    void answer(QTcpSocket *socket)
    {
        if (!socket->readAll().contains("\r\n\r\n"))
            return;
        socket->write(m_content == Attachment
                              ? "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Disposition: attachment; filename=\"broken.bin\"\r\n"
                              : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n");
        socket->write("Content-Length: " + QByteArray::number(m_promised) + "\r\n\r\n");
        socket->write(m_content == Attachment
                              ? QByteArray(m_sent, 'x')
                              : "<!doctype html><title>Half</title><p>" + QByteArray(m_sent, 'x'));
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) { }
        socket->abort();
    }

    qint64 m_promised;
    qint64 m_sent;
    Content m_content;
};
