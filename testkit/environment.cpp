#include "environment.h"

#include <QDir>
#include <utility>

namespace {
// clang-format off
const std::pair<const char *, const char *> kXdgFolders[] = {
    { "XDG_CONFIG_HOME", "config" },
    { "XDG_DATA_HOME",   "data" },
    { "XDG_CACHE_HOME",  "cache" },
    { "XDG_CONFIG_DIRS", "etc-xdg" },
};
// clang-format on
} // namespace

QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Absolute, whatever `home` is: Qt 6.8 ignores a relative XDG folder and falls back to the
    // user's own.
    for (const auto &[name, folder] : kXdgFolders)
        environment.insert(name, QDir(home).absoluteFilePath(folder));
    return environment;
}

void isolateThisProcess(const QString &home)
{
    const QProcessEnvironment environment = isolatedEnvironment(home);
    for (const auto &[name, folder] : kXdgFolders)
        qputenv(name, environment.value(name).toLocal8Bit());
}
