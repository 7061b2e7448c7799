#include "loadrecovery.h"

#include "errors.h"
#include "messagepage.h"
#include "shownhost.h"

#include <QCoreApplication>

// Pauses between attempts to reach a server that does not answer.
static const int kFirstRetryMs = 2000;
static const int kLongestRetryMs = 60000;
// Long enough to read that the page crashed before it comes back.
static const int kCrashReloadDelayMs = 3000;
// A page that crashes again this soon after being reloaded for a crash is not reloaded again.
static const int kCrashLoopWindowMs = 60000;

LoadRecovery::LoadRecovery(QObject *parent) : QObject(parent), m_nextRetryMs(kFirstRetryMs)
{
    m_retryTimer.setSingleShot(true);
    m_crashReloadTimer.setSingleShot(true);
    m_crashReloadTimer.setInterval(kCrashReloadDelayMs);
    connect(&m_retryTimer, &QTimer::timeout, this, guardedSlot(this, &LoadRecovery::retry));
    connect(&m_crashReloadTimer, &QTimer::timeout, this, guardedSlot(this, &LoadRecovery::retry));
}

void LoadRecovery::startOver(const QUrl &url)
{
    stopPendingLoads();
    m_showsMessage = false;
    m_address = url;
}

void LoadRecovery::followUrl(const QUrl &url)
{
    // The program's messages are data: pages, which no page may open in a main frame.
    if (url.scheme() != QLatin1String("data"))
        leaveMessage();
    if (!m_showsMessage)
        m_address = url;
}

void LoadRecovery::leaveMessage()
{
    emit messageLeft();
    if (std::exchange(m_showsMessage, false))
        stopPendingLoads();
}

void LoadRecovery::loadFinished(bool ok)
{
    if (ok && !m_showsMessage)
        m_nextRetryMs = kFirstRetryMs;
}

// The texts are the browser's, under its name in the catalog.
void LoadRecovery::serverUnreachable(const QString &failure)
{
    if (!m_keepTrying || m_showsMessage || m_address.isEmpty())
        return;
    const int delay = m_nextRetryMs;
    // A typing error in the address shows here first: the whole address, and where to change it.
    show(MessagePage::message(
            QCoreApplication::translate("WebBrowser", "Cannot reach the server"),
            QCoreApplication::translate("WebBrowser", "%1 cannot be reached: %2.")
                    .arg(shownHost(m_address), failure),
            delay / 1000,
            QCoreApplication::translate(
                    "WebBrowser", "The address tried: %1. To change it, choose Quillory > Config.")
                    .arg(shownUrl(m_address))));
    m_retryTimer.start(delay);
    m_nextRetryMs = qMin(delay * 2, kLongestRetryMs);
}

void LoadRecovery::rendererTerminated(bool crashed)
{
    const bool reloading = m_keepTrying
            && (!m_sinceCrashReload.isValid() || m_sinceCrashReload.hasExpired(kCrashLoopWindowMs));
    const QString page = shownUrl(m_address);
    showMessage(
            QCoreApplication::translate("WebBrowser", "This page stopped working"),
            (crashed ? QCoreApplication::translate("WebBrowser", "The page %1 crashed.")
                     : QCoreApplication::translate("WebBrowser", "The page %1 was ended."))
                            .arg(page)
                    + QLatin1Char(' ')
                    + (reloading ? QCoreApplication::translate("WebBrowser", "It is loaded again.")
                                 : QCoreApplication::translate("WebBrowser",
                                                               "Press F5 to load it again.")));
    if (reloading) {
        m_sinceCrashReload.start();
        m_crashReloadTimer.start();
    }
}

void LoadRecovery::showInstead(const QString &html, const QUrl &url)
{
    show(html);
    m_address = url;
}

void LoadRecovery::showMessage(const QString &title, const QString &text)
{
    show(MessagePage::message(title, text, 0));
}

void LoadRecovery::show(const QString &html)
{
    m_showsMessage = true;
    emit pageToShow(html);
}

void LoadRecovery::stopPendingLoads()
{
    m_retryTimer.stop();
    m_crashReloadTimer.stop();
}

void LoadRecovery::retry()
{
    stopPendingLoads();
    if (m_address.isEmpty())
        return;
    m_showsMessage = false;
    emit loadRequested(m_address);
}

void LoadRecovery::retryAt(const QUrl &url)
{
    m_address = url;
    retry();
}
