#pragma once

#include "environment.h"
#include "errors.h"
#include "files.h"
#include "selfsignedcertificate.h"
#include "xdotool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

// A part of a window or dialog, found by the name it has in the window's .ui file. A name that
// is not there stops the run: every test after it would only fail for the same reason.
template<typename T>
T *part(const QObject *owner, const char *name)
{
    T *found = owner->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", owner->metaObject()->className(),
               T::staticMetaObject.className(), name);
    return found;
}

// Keeps every test away from the user's own settings and browser data. Call from initMain(),
// before the application object exists.
inline void initTestEnvironment()
{
    static QTemporaryDir home;
    isolateThisProcess(home.path());
#ifdef Q_OS_UNIX
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

// Points the settings store at a fresh temporary directory for as long as it lives.
class TemporaryStore
{
public:
    TemporaryStore()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userDir());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemDir());
    }
    QString userDir() const { return m_dir.filePath("user"); }
    QString systemDir() const { return m_dir.filePath("system"); }
    QString userFile() const { return userDir() + "/Corvane/Quillory.conf"; }
    QString systemFile() const { return systemDir() + "/Corvane/Quillory.conf"; }

    // Puts a file where the user's settings folder should be: not even root can write there.
    bool blockUserFolder() const
    {
        const QString folder = userDir() + "/Corvane";
        return QDir(folder).removeRecursively() && writeFile(folder, "not a folder");
    }

    // A folder where the machine-wide file should be: it cannot be read, not even by root.
    bool makeSystemFileUnreadable() const
    {
        QFile::remove(systemFile());
        return QDir().mkpath(systemFile());
    }

private:
    QTemporaryDir m_dir;
};

#ifdef Q_OS_UNIX
// While it lives, no file of this process grows beyond `bytes`: writes fail as on a full disk,
// whatever the rights of the user.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old;
};
#endif

// Records what the standard error display would show, instead of a modal box.
class ErrorRecorder
{
public:
    ErrorRecorder()
    {
        setErrorDisplay([this](const QString &caption, const QString &text) {
            captions << caption;
            texts << text;
        });
    }
    ~ErrorRecorder() { setErrorDisplay({}); }

    QStringList captions;
    QStringList texts;
};
