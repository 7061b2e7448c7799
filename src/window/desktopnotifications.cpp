#include "desktopnotifications.h"

#if defined(QUILLORY_HAS_DBUS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

// A desktop that does not answer at once does not hold the window up for long.
static const int kDBusTimeoutMs = 1000;

static QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kDBusTimeoutMs);
}

bool trayIsStatusNotifierHost()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()
        || !bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value())
        return false;
    const QDBusReply<QDBusVariant> registered
            = call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                   "org.freedesktop.DBus.Properties", "Get",
                   { QString("org.kde.StatusNotifierWatcher"),
                     QString("IsStatusNotifierHostRegistered") });
    return registered.isValid() && registered.value().variant().toBool();
}

static bool notificationServerReadsMarkup()
{
    const QDBusReply<QStringList> capabilities
            = call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                   "org.freedesktop.Notifications", "GetCapabilities");
    return capabilities.isValid() && capabilities.value().contains("body-markup");
}
#else
bool trayIsStatusNotifierHost()
{
    return false;
}

static bool notificationServerReadsMarkup()
{
    return false;
}
#endif

// Only these three: the servers' markup is a small subset of HTML, and some know no other
// entities.
static QString escapeMarkup(const QString &text)
{
    QString escaped = text;
    escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return escaped;
}

QString notificationBody(const QString &text)
{
    return trayIsStatusNotifierHost() && notificationServerReadsMarkup() ? escapeMarkup(text)
                                                                         : text;
}
