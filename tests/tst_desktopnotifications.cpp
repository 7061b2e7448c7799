#include "desktopnotifications.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtTest>

// A desktop's notification server, as far as the notification area uses it: it tells whether it
// reads markup, and keeps the bodies it was given.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    void setReadsMarkup(bool readsMarkup)
    {
        QMutexLocker locker(&m_mutex);
        m_readsMarkup = readsMarkup;
    }
    QStringList bodies() const
    {
        QMutexLocker locker(&m_mutex);
        return m_bodies;
    }

public slots:
    QStringList GetCapabilities() const
    {
        QMutexLocker locker(&m_mutex);
        return m_readsMarkup ? QStringList { "body", "body-markup" } : QStringList { "body" };
    }
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        QMutexLocker locker(&m_mutex);
        m_bodies << body;
        return uint(m_bodies.size());
    }
    void CloseNotification(uint) { }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = "Tests";
        version = "1";
        specVersion = "1.2";
        return "fake";
    }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    mutable QMutex m_mutex;
    bool m_readsMarkup = true;
    QStringList m_bodies;
};

// A notification area of the StatusNotifierItem kind, with a host: Qt's icon goes through D-Bus.
class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return {}; }

public slots:
    void RegisterStatusNotifierItem(const QString &) { }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
};

// Notification texts reach the desktop's notification server shown as typed: escaped where the
// server reads markup, as they are where it does not. Runs on a session bus of its own
// (dbus-run-session), where this test plays the desktop in a thread of its own.
class TestDesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    QThread m_desktopThread;
    FakeNotificationServer *m_server = nullptr;
    FakeStatusNotifierWatcher *m_watcher = nullptr;

    bool serve(QObject *object, const QString &service, const QString &path)
    {
        QDBusConnection desktop
                = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
        const bool served = desktop.registerObject(path, object,
                                                   QDBusConnection::ExportAllSlots
                                                           | QDBusConnection::ExportAllSignals
                                                           | QDBusConnection::ExportAllProperties)
                && desktop.registerService(service);
        // Calls are answered in the object's thread, free while this one waits for an answer.
        object->moveToThread(&m_desktopThread);
        return served;
    }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus of its own: run it with dbus-run-session");
        m_server = new FakeNotificationServer;
        m_watcher = new FakeStatusNotifierWatcher;
        m_desktopThread.start();
        QVERIFY(serve(m_server, "org.freedesktop.Notifications", "/org/freedesktop/Notifications"));
        QVERIFY(serve(m_watcher, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"));
        QVERIFY(trayIsStatusNotifierHost());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("desktop");
        // Deleted in their own thread, as it ends.
        m_server->deleteLater();
        m_watcher->deleteLater();
        m_desktopThread.quit();
        m_desktopThread.wait();
    }

    void textArrivesAsTyped_data()
    {
        QTest::addColumn<bool>("readsMarkup");
        QTest::addColumn<QString>("arrives");
        const QString typed = "Ada <b>Moreno</b> & <img src=x> waits";
        QTest::newRow("server reads markup")
                << true << "Ada &lt;b&gt;Moreno&lt;/b&gt; &amp; &lt;img src=x&gt; waits";
        QTest::newRow("server reads text") << false << typed;
    }

    void textArrivesAsTyped()
    {
        QFETCH(bool, readsMarkup);
        QFETCH(QString, arrives);
        const QString typed = "Ada <b>Moreno</b> & <img src=x> waits";
        m_server->setReadsMarkup(readsMarkup);
        const int before = m_server->bodies().size();
        QSystemTrayIcon icon(QIcon(":/icons/quillory-16.png"));
        icon.show();
        icon.showMessage("Waiting", notificationBody(typed));
        QTRY_COMPARE(m_server->bodies().size(), before + 1);
        QCOMPARE(m_server->bodies().last(), arrives);
    }
};

QTEST_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
