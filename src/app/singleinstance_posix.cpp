#include "singleinstance_platform.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

// In the user's runtime folder (mode 0700): no other user can put a socket there first, as one
// could under the shared temporary folder. Without a usable runtime folder the user's own data
// folder serves; a bare name would land in the shared temporary folder.
QString instanceServerName(const QString &folder, const QString &folderHash)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? folder : runtime)
            .absoluteFilePath("quillory-desktop-" + folderHash);
}

std::optional<qint64> sessionOfProcess(qint64 pid)
{
    const pid_t session = getsid(pid_t(pid));
    if (session < 0)
        return std::nullopt;
    return qint64(session);
}

const bool kServerReachesOtherSessions = true;

void allowToComeForward(qint64) { }
