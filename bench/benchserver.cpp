#include "benchserver.h"
#include "pages.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>

Events *BenchServer::newEvents()
{
    m_events.push_back(std::make_unique<Events>());
    return m_events.back().get();
}

QUrl BenchServer::serve(int id, Events *events, const QByteArray &staffPage)
{
    const QString dir = QString("/b/%1/").arg(id);
    m_server.setHandler(dir + "staff.php",
                        [this, events, staffPage](const QHttpServerRequest &,
                                                  QHttpServerResponder &&responder) {
                            if (events->staffRequestMs < 0)
                                events->staffRequestMs = sinceLaunch(*events);
                            responder.write(staffPage, "text/html; charset=utf-8");
                        });
    m_server.setPage(dir + "client.php", BenchPages::clientPage());
    m_server.setHandler(
            dir + "loaded",
            [this, events](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                const double now = sinceLaunch(*events);
                const QUrlQuery query(request.url());
                if (query.queryItemValue("p") == "staff") {
                    if (events->staffLoadMs < 0)
                        events->staffLoadMs = now;
                } else {
                    const int i = query.queryItemValue("i").toInt();
                    if (!events->clientLoadMs.contains(i))
                        events->clientLoadMs.insert(i, now);
                }
                responder.write(QHttpServerResponder::StatusCode::NoContent);
            });
    m_server.setHandler(
            dir + "go",
            [events](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                const int i = QUrlQuery(request.url()).queryItemValue("i").toInt();
                const QByteArray answer = events->ended ? "end"
                        : i < events->allowed           ? "open"
                                                        : "wait";
                responder.write(answer, "text/plain");
            });
    m_server.setHandler(
            dir + "closed",
            [events](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                events->closed.insert(QUrlQuery(request.url()).queryItemValue("i").toInt());
                responder.write(QHttpServerResponder::StatusCode::NoContent);
            });
    return m_server.url(dir);
}
