#pragma once

#include "registry.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QSettings>
#endif

// Where the store's values live on this platform: places read one after the other, the first
// of them written to. Defined in registry_win.cpp on Windows, in registry_files.cpp elsewhere.
class Registry::Places
{
public:
    Places();
    ~Places();
    Places(const Places &) = delete;
    Places &operator=(const Places &) = delete;

    int count() const;
    // What place `index` holds for `name`: a QString for text, any other type for other data.
    // Throws ERegistryException when the place cannot be read.
    std::optional<QVariant> value(int index, const QString &name) const;
    // Whether an empty value gives way to one in a later place. The user's file on Linux holds
    // the empty value of a first start, which must not hide what an administrator deploys
    // machine-wide afterwards; on Windows the later place is the old program's copy of the same
    // key, which a value in the key, even an empty one, replaces.
    bool emptyValueGivesWay() const;
    bool canWrite() const;
    // False when the text did not end up in the first place.
    bool write(const QString &name, const QString &text);
    QString location() const;

private:
#ifdef Q_OS_WIN
    struct Key
    {
        HKEY handle = nullptr;
        LONG openResult = ERROR_FILE_NOT_FOUND;
        bool writable = false;
    };
    std::vector<Key> m_keys;
#else
    // QSettings keeps one status for all the files it reads, so each is opened separately to
    // tell which one failed.
    std::vector<std::unique_ptr<QSettings>> m_files;
#endif
};
