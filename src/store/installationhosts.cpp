#include "installationhosts.h"

#include "errors.h"
#include "registry.h"

#include <QSettings>
#include <QUrl>

namespace {
// The user's own file only: a machine-wide one, or the organisation's, must not add a host that
// the engine answers with the user's credentials.
class UserStore : public QSettings
{
public:
    UserStore() : QSettings(NativeFormat, UserScope, "Corvane", "QuilloryInstallation")
    {
        setFallbacksEnabled(false);
    }
};
} // namespace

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
    const QString served = UserStore().value(servedFromKey(baseHost)).toString();
    if (!served.isEmpty() && served != baseHost)
        hosts << served;
    return hosts;
}

void InstallationHosts::rememberServedHost(const QString &baseHost, const QString &servedHost)
{
    if (baseHost.isEmpty())
        return;
    UserStore store;
    if (store.value(servedFromKey(baseHost)).toString() != servedHost)
        store.setValue(servedFromKey(baseHost), servedHost);
}
