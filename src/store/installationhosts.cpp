#include "installationhosts.h"

#include "config.h"

#include <QSettings>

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

QStringList InstallationHosts::atStart()
{
    const QString baseHost = Config::storedStaffPage().host();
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
