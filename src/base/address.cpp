#include "address.h"

#include "errors.h"

#include <QCoreApplication>
#include <QRegularExpression>

QUrl originOf(const QUrl &url)
{
    QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                               | QUrl::RemoveUserInfo);
    const int defaultPort = origin.scheme() == QLatin1String("https") ? 443
            : origin.scheme() == QLatin1String("http")                ? 80
                                                                      : -1;
    if (origin.port() == defaultPort)
        origin.setPort(-1);
    return origin;
}

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isShownHere(const QString &scheme)
{
    static const QStringList schemes { "http", "https",  "about",        "data",
                                       "blob", "file",   "filesystem",   "view-source",
                                       "qrc",  "chrome", "chrome-error", "devtools" };
    // The comparison is case-sensitive; QUrl::scheme() already gives lower case, other sources
    // must be lowered first.
    return schemes.contains(scheme);
}

// The texts are the browser's: they keep its place in the catalogs.
static const char kOnlyWeb[]
        = QT_TRANSLATE_NOOP("WebBrowser", "only http and https addresses are supported");

// The problems with the host and port of an address written with its scheme.
static QStringList authorityProblems(QString authority)
{
    // Without an "@" lastIndexOf() gives -1, so mid(0) keeps the whole text.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    // An IPv6 address has colons of its own, so its host runs to the closing bracket: "[::1]:80"
    // splits into "[::1]" and ":80". If the bracket is never closed, hostEnd is 0: the host is
    // empty and the whole text counts as the port, which reports both problems.
    const qsizetype hostEnd = authority.startsWith(QLatin1Char('['))
            ? authority.indexOf(QLatin1Char(']')) + 1
            : authority.indexOf(QLatin1Char(':'));
    const QString host = hostEnd < 0 ? authority : authority.left(hostEnd);
    const QString port = hostEnd < 0 ? QString() : authority.mid(hostEnd);
    QStringList problems;
    if (host.isEmpty())
        problems << QCoreApplication::translate("WebBrowser", "it has no host name");
    if (host.contains(QRegularExpression("\\s")))
        problems << QCoreApplication::translate("WebBrowser",
                                                "the host name \"%1\" contains a space")
                            .arg(host);
    // No port and a bare ":" both pass. Five digits at most keep toInt() from overflowing, and the
    // range check then refuses 0 and 65536 to 99999. An empty capture also reads as 0, hence the
    // separate test for it.
    static const QRegularExpression portPattern("^(:(\\d{1,5})?)?$");
    const QRegularExpressionMatch portMatch = portPattern.match(port);
    const int number = portMatch.captured(2).toInt();
    if (!portMatch.hasMatch()
        || (!portMatch.captured(2).isEmpty() && (number < 1 || number > 65535)))
        problems << QCoreApplication::translate("WebBrowser",
                                                "the port \"%1\" is not a number from 1 to 65535")
                            .arg(port.mid(1));
    return problems;
}

// The user info ends at the last "@" of the authority, as browsers read it; QUrl ends it at the
// first and would find no valid host.
static QString withUserInfoEncoded(const QString &text, const QRegularExpressionMatch &written)
{
    QString authority = written.captured(2);
    const qsizetype lastAt = authority.lastIndexOf(QLatin1Char('@'));
    if (lastAt < 0)
        return text;
    // "a@b:pw@host" becomes "a%40b:pw@host": the part before the last "@" is encoded, and that "@"
    // stays as the separator.
    authority = authority.left(lastAt).replace(QLatin1Char('@'), QLatin1String("%40"))
            + authority.mid(lastAt);
    return text.left(written.capturedStart(2)) + authority + text.mid(written.capturedEnd(2));
}

// Every reason to refuse `address` is added to `problems`.
static QUrl readAddress(const QString &address, QStringList &problems)
{
    // Callers pass an empty list, since any entry in it counts below as a reason to refuse.
    const QString text = address.trimmed();
    static const QRegularExpression withScheme("^([a-z][a-z0-9+.-]*)://([^/?#]*)",
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namesWebScheme("^https?:",
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch written = withScheme.match(text);
    if (!written.hasMatch()) {
        // Must come before fromUserInput(), which would guess at "https:example.com" instead of
        // refusing it.
        if (namesWebScheme.match(text).hasMatch()) {
            problems << QCoreApplication::translate(
                    "WebBrowser", "it has no host name (\"//\" after the scheme is missing)");
            return QUrl();
        }
        const QUrl url = QUrl::fromUserInput(text);
        if (!url.isValid() || !isWebScheme(url.scheme())) {
            problems << QCoreApplication::translate("WebBrowser", kOnlyWeb);
            return QUrl();
        }
        return url;
    }
    // The host and port of another scheme's address do not matter: it is not opened anyway.
    if (!isWebScheme(written.captured(1).toLower())) {
        problems << QCoreApplication::translate("WebBrowser", kOnlyWeb);
        return QUrl();
    }
    problems << authorityProblems(written.captured(2));
    if (!problems.isEmpty())
        return QUrl();
    const QUrl url(withUserInfoEncoded(text, written), QUrl::TolerantMode);
    if (!url.isValid())
        problems << url.errorString();
    return url;
}

QStringList addressProblems(const QString &address)
{
    QStringList problems;
    readAddress(address, problems);
    return problems;
}

QUrl addressToOpen(const QString &address)
{
    QStringList problems;
    const QUrl url = readAddress(address, problems);
    // Both values go into one arg() call, so percent signs in the address, such as "%20", are not
    // taken for places to fill.
    if (!problems.isEmpty())
        throw Exception(QCoreApplication::translate("WebBrowser", "Cannot open \"%1\": %2")
                                .arg(address, problems.join(QLatin1String("; "))));
    return url;
}
