#pragma once

#include "registry.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QSettings>
#endif

// Where the store's values live on this platform: places read one after the other, one of them
// written to. Defined in registry_win.cpp on Windows, in registry_files.cpp elsewhere.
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
    // Whether an empty value gives way to one in a later place. The place written first holds
    // the empty value of a first start, which must not hide what an administrator deploys
    // machine-wide afterwards (Linux), nor what a user who may not write the machine's key saves
    // for themselves (Windows).
    bool emptyValueGivesWay() const;
    // The place written to; -1 when none can be.
    int writtenPlace() const;
    // False when the text did not end up in the written place.
    bool write(const QString &name, const QString &text);
    QString location(int index) const;

private:
#ifdef Q_OS_WIN
    struct Key
    {
        HKEY handle = nullptr;
        LONG openResult = ERROR_FILE_NOT_FOUND;
    };
    std::vector<Key> m_keys;
    int m_written = -1;
#else
    // QSettings keeps one status for all the files it reads, so each is opened separately to
    // tell which one failed.
    std::vector<std::unique_ptr<QSettings>> m_files;
#endif
};
