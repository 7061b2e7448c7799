#include "installationhosts.h"

#include "errors.h"
#include "registry.h"

#include <QSettings>
#include <QUrl>

static QSettings userStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Corvane",
                     "QuilloryInstallation");
}

// A settings key, so never with a slash.
static QString servedFromKey(const QString &baseHost)
{
    return "ServedFrom/" + QString(baseHost).replace('/', '_');
}

static QString storedBaseHost()
{
    try {
        Registry registry;
        if (!registry.valueExists("BaseURL"))
            return QString();
        // Written without a scheme, a base URL is opened as http.
        const QString written = registry.readString("BaseURL").trimmed();
        return QUrl(written.contains("://") ? written : "http://" + written, QUrl::TolerantMode)
                .host();
    } catch (const Exception &) {
        return QString();
    }
}

QStringList InstallationHosts::atStart()
{
    const QString baseHost = storedBaseHost();
    if (baseHost.isEmpty())
        return {};
    QStringList hosts { baseHost };
    const QString served = userStore().value(servedFromKey(baseHost)).toString();
    if (!served.isEmpty() && served != baseHost)
        hosts << served;
    return hosts;
}

void InstallationHosts::rememberServedHost(const QString &baseHost, const QString &servedHost)
{
    if (baseHost.isEmpty())
        return;
    QSettings store = userStore();
    if (store.value(servedFromKey(baseHost)).toString() != servedHost)
        store.setValue(servedFromKey(baseHost), servedHost);
}
