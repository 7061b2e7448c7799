#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The registry views a key is read in on 64-bit Windows: the program's own, and the 32-bit one
// (WOW6432Node) where 32-bit programs, the old one among them, keep their values.
enum class RegistryView { Bits64, Bits32 };

struct RegistryKey
{
    QString path;
    RegistryView view;
    // Written to when it is the first such key this process has the right to write.
    bool written;
};

// The store's keys on Windows in the order they are read: the machine's key (HKLM wins when it
// has a value), then the user's own, for a standard user who cannot write the machine's.
std::vector<RegistryKey> windowsStoreKeys();

// The program's one persistent key. On Windows it is HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Quillory,
// and the same key under HKEY_CURRENT_USER for a user who cannot write that one; elsewhere the
// per-user Corvane/Quillory.conf, read with the machine-wide file as fallback. An accessor lives
// for one store operation; errors are ERegistryException, and EStoreNotWritable when the store
// cannot be written at all.
class Registry
{
    Q_DECLARE_TR_FUNCTIONS(Registry)

public:
    Registry();
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    bool canWrite() const;
    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;
    void writeString(const QString &name, const QString &value);

    // Where the values are stored, for messages.
    QString location() const;
    // Whether what is written goes to the first place read, the one for everybody on this
    // machine, and not to one that only this user reads.
    bool writesFirstPlace() const;

    // The files (or keys) of this platform, in registry_files.cpp or registry_win.cpp.
    class Places;

private:
    std::optional<QVariant> find(const QString &name) const;
    void throwWhenHidden(const QString &name, const QString &text) const;

    std::unique_ptr<Places> m_places;
};
