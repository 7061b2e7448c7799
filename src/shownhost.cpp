#include "shownhost.h"

QString shownHost(const QUrl &url)
{
    return url.host(QUrl::EncodeUnicode);
}

QString shownHost(const QString &host)
{
    const QByteArray ascii = QUrl::toAce(host);
    return ascii.isEmpty() ? host : QString::fromLatin1(ascii);
}

QString shownAuthority(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::EncodeUnicode);
}

QString shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::EncodeUnicode);
}
