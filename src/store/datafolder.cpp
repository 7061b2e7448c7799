#include "datafolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

QString localDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString thisMachineName()
{
#ifdef Q_OS_WIN
    // What QLockFile writes there: the name without a lookup on the network.
    return qEnvironmentVariable("COMPUTERNAME");
#else
    return QSysInfo::machineHostName();
#endif
}
