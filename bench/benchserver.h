#pragma once

#include "sampleserver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <memory>
#include <vector>

// What the bench server saw of one run, in milliseconds since the program was started.
struct Events
{
    qint64 launchNs = 0;
    double staffRequestMs = -1;
    double staffLoadMs = -1;
    QMap<int, double> clientLoadMs;
    QSet<int> closed;
    int allowed = 0;
    bool ended = false;
};

// The loopback server of the bench installation: each run gets its own pages, which report
// to it what happens to them (see pages.h). Times are taken on its clock.
class BenchServer
{
public:
    BenchServer() { m_clock.start(); }

    bool listen() { return m_server.listen(); }
    const QElapsedTimer &clock() const { return m_clock; }

    // The events of a new run; they live as long as the server, as do the handlers that fill them.
    Events *newEvents();
    // Serves the pages of run `id` under /b/<id>/ and records what they report in `events`.
    // Returns the run's base URL.
    QUrl serve(int id, Events *events, const QByteArray &staffPage);

private:
    double sinceLaunch(const Events &events) const
    {
        return (m_clock.nsecsElapsed() - events.launchNs) / 1e6;
    }

    SampleServer m_server;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Events>> m_events;
};
