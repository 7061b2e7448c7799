#pragma once

#include <QObject>
#include <QUrl>

// Follows a load that the program started (not the page nor its user) through the server's
// redirects: where its document arrives, and whether the server's page is shown there.
class ProgramLoad : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A load begins. A reload or retry of a page that is not the installation's is not the
    // program's to vouch for: it is not followed.
    void start(bool fromInstallation);

    // The page's main frame goes to `url`, by the program or the server, or else by the page or
    // its user.
    void followNavigation(const QUrl &url, bool byProgramOrServer);
    // The page's document is at `url`.
    void followArrival(const QUrl &url);
    // A load of the main frame ended at `url`, with the server's page shown or not.
    void followEnd(const QUrl &url, bool shown);

signals:
    // The document of the load arrived at `url`, after the server's own redirects.
    void arrived(const QUrl &url);
    // That load then ended with the server's page shown at `url` (HTTP 2xx, no error page).
    void succeeded(const QUrl &url);

private:
    // While the load goes on, where the server has sent it last; once its document has arrived
    // elsewhere than it was asked to go, where, until the load ends.
    bool m_going = false;
    QUrl m_target;
    QUrl m_arrived;
};
