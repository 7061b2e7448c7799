/*
 * Formats hosts and URLs for display. Functions that take a QUrl rely on its EncodeUnicode option
 * for the ASCII form; a bare host goes through toAce().
 */
#include "shownhost.h"

QString shownHost(const QUrl &url)
{
    return url.host(QUrl::EncodeUnicode);
}

QString shownHost(const QString &host)
{
    const QByteArray ascii = QUrl::toAce(host);
    // toAce() returns nothing for a name it cannot convert, which is then shown as given.
    return ascii.isEmpty() ? host : QString::fromLatin1(ascii);
}

QString shownAuthority(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::EncodeUnicode);
}

QString shownOrigin(const QUrl &url)
{
    QString host = url.host(QUrl::EncodeUnicode);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QString("%1://%2:%3").arg(url.scheme(), host).arg(url.port(defaultPort));
}

QString shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::EncodeUnicode);
}
