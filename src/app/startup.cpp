#include "startup.h"

#include <QProcess>
#include <QRegularExpression>

static const char kEngineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
static const char kEngineArgumentsMarker[] = "--webEngineArgs";

QStringList engineSwitches()
{
    return {
        // Timers of hidden pages would fire at most once a second...
        "--disable-background-timer-throttling",
        // ...and after five minutes hidden at most once a minute.
        "--disable-features=IntensiveWakeUpThrottling",
        // Renderers of hidden pages would run at a lower priority, and starve on a busy machine.
        "--disable-renderer-backgrounding",
        // Windows hidden behind others count as hidden where the engine tracks that.
        "--disable-backgrounding-occluded-windows",
    };
}

QStringList integratedLoginSwitches(const QStringList &hosts)
{
    // A host goes on the engine's list as it is; anything else could widen the list.
    static const QRegularExpression plainHost("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])$");
    QStringList listed;
    for (QString host : hosts) {
        // An IPv6 address is listed as it is written in an address.
        if (host.contains(':') && !host.startsWith('['))
            host = '[' + host + ']';
        if (plainHost.match(host).hasMatch() && !listed.contains(host))
            listed << host;
    }
    if (listed.isEmpty())
        return {};
    const QString list = listed.join(',');
    // Qt 6.4's engine reads the older name; newer engines the newer one and ignore the other.
    return { "--auth-server-whitelist=" + list, "--auth-server-allowlist=" + list };
}

static bool isFeatureList(const QString &name)
{
    return name == QLatin1String("--enable-features")
            || name == QLatin1String("--disable-features");
}

QStringList mergeSwitches(const QStringList &switches, const QStringList &added)
{
    QStringList merged = switches;
    for (const QString &addedSwitch : added) {
        const QString name = addedSwitch.section('=', 0, 0);
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const QString &s) {
            return s.section('=', 0, 0) == name;
        });
        if (same == merged.end())
            merged << addedSwitch;
        else if (isFeatureList(name))
            *same += ',' + addedSwitch.section('=', 1);
        else
            *same = addedSwitch;
    }
    return merged;
}

ApplicationArguments::ApplicationArguments(const char *programName, const QStringList &switches)
{
    m_arguments << QByteArray(programName);
    if (qEnvironmentVariableIsSet(kEngineFlagsVariable)) {
        const QStringList flags
                = QProcess::splitCommand(qEnvironmentVariable(kEngineFlagsVariable));
        qputenv(kEngineFlagsVariable, mergeSwitches(flags, switches).join(' ').toLocal8Bit());
    } else if (!switches.isEmpty()) {
        m_arguments << kEngineArgumentsMarker;
        for (const QString &engineSwitch : switches)
            m_arguments << engineSwitch.toLocal8Bit();
    }
    for (QByteArray &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_argc = int(m_arguments.size());
}

QStringList ApplicationArguments::arguments() const
{
    QStringList arguments;
    for (const QByteArray &argument : m_arguments)
        arguments << QString::fromLocal8Bit(argument);
    return arguments;
}
