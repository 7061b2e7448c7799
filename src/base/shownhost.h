#pragma once

#include <QString>
#include <QUrl>

// Host names as the program shows them to the staff: in ASCII, international names in their
// punycode form ("xn--pypal-4ve.de"), so that a name spelt with look-alike letters of another
// script cannot pass for a familiar one.
QString shownHost(const QUrl &url);
// A host name that comes without its URL, such as a proxy's.
QString shownHost(const QString &host);
// Host and port, the port only where the URL names one.
QString shownAuthority(const QUrl &url);
// "scheme://host:port", the port always written, so that a left-out port cannot make one
// server pass for another.
QString shownOrigin(const QUrl &url);
// The whole address, without a password.
QString shownUrl(const QUrl &url);
