#include "programload.h"

#include <utility>

void ProgramLoad::start(bool fromInstallation)
{
    m_going = fromInstallation;
    m_target.clear();
    m_arrived.clear();
}

// The program's own loads, and the server's redirects of them, carry the load on; a page's or
// its user's navigation ends it.
void ProgramLoad::followNavigation(const QUrl &url, bool byProgramOrServer)
{
    if (!byProgramOrServer)
        m_going = false;
    else if (m_going)
        m_target = url.adjusted(QUrl::RemoveFragment);
}

// The load has arrived where the server sent it; what the page does from here on is its own.
void ProgramLoad::followArrival(const QUrl &url)
{
    if (std::exchange(m_going, false) && url.adjusted(QUrl::RemoveFragment) == m_target) {
        m_arrived = m_target;
        emit arrived(url);
    }
}

// A reload that stayed where it was never changes the address; it ends here. The end of a load
// the program replaced does not end the new one.
void ProgramLoad::followEnd(const QUrl &url, bool shown)
{
    const QUrl ended = url.adjusted(QUrl::RemoveFragment);
    if (ended == m_target)
        m_going = false;
    if (shown && !m_arrived.isEmpty() && ended == m_arrived)
        emit succeeded(url);
    m_arrived.clear();
}
