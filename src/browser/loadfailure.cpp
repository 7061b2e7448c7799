/*
 * Sorts a failed load by its error domain and puts the failure into translated words, with the
 * engine's own code behind them.
 */
#include "loadfailure.h"

#include <QCoreApplication>

// An HTTP error counts here along with a failed connection or name lookup; a certificate error
// does not.
bool isUnreachable(QWebEngineLoadingInfo::ErrorDomain domain)
{
    return domain == QWebEngineLoadingInfo::ConnectionErrorDomain
            || domain == QWebEngineLoadingInfo::DnsErrorDomain
            || domain == QWebEngineLoadingInfo::HttpErrorDomain;
}

QString failureInWords(const QWebEngineLoadingInfo &info)
{
    // clang-format off
    static const std::pair<const char *, const char *> known[] = {
        { "net::ERR_CONNECTION_REFUSED", QT_TRANSLATE_NOOP("WebBrowser", "the connection was refused") },
        { "net::ERR_NAME_NOT_RESOLVED", QT_TRANSLATE_NOOP("WebBrowser", "the server name was not found") },
        { "net::ERR_NAME_RESOLUTION_FAILED", QT_TRANSLATE_NOOP("WebBrowser", "the server name was not found") },
        { "net::ERR_CONNECTION_TIMED_OUT", QT_TRANSLATE_NOOP("WebBrowser", "the connection timed out") },
        { "net::ERR_TIMED_OUT", QT_TRANSLATE_NOOP("WebBrowser", "the connection timed out") },
        { "net::ERR_EMPTY_RESPONSE", QT_TRANSLATE_NOOP("WebBrowser", "the server closed the connection without an answer") },
        { "net::ERR_CONNECTION_CLOSED", QT_TRANSLATE_NOOP("WebBrowser", "the server closed the connection") },
        { "net::ERR_CONNECTION_RESET", QT_TRANSLATE_NOOP("WebBrowser", "the connection was reset") },
        { "net::ERR_ADDRESS_UNREACHABLE", QT_TRANSLATE_NOOP("WebBrowser", "the network cannot reach the server") },
        { "net::ERR_INTERNET_DISCONNECTED", QT_TRANSLATE_NOOP("WebBrowser", "this computer is not connected to a network") },
    };
    // clang-format on
    const QString code = info.errorString();
    // Stays when the engine's code is not in the table.
    QString words = QCoreApplication::translate("WebBrowser", "the connection failed");
    // The table holds untranslated texts that are only marked for the catalog, so the one that
    // matches is translated here, at the time of the call.
    for (const auto &[name, description] : known) {
        if (code == QLatin1String(name))
            words = QCoreApplication::translate("WebBrowser", description);
    }
    // A status replaces any words found so far: 503 gives "the server answered with HTTP error
    // 503".
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain && info.errorCode() > 0)
        words = QCoreApplication::translate("WebBrowser", "the server answered with HTTP error %1")
                        .arg(info.errorCode());
    // Both texts go in with one arg() call, so a percent sign in either is not taken for a place
    // marker. An empty code leaves the brackets off.
    return code.isEmpty() ? words : QString("%1 (%2)").arg(words, code);
}
