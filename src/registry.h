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
};

// The store's key on Windows in the order it is read; the first is the one written to.
std::vector<RegistryKey> windowsStoreKeys();

// The program's one persistent key. On Windows it is HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Quillory;
// elsewhere the per-user Corvane/Quillory.conf, read with the machine-wide file as fallback.
// An accessor lives for one store operation; errors are ERegistryException, and
// EStoreNotWritable when the store cannot be written at all.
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

    // The files (or keys) of this platform, in registry_files.cpp or registry_win.cpp.
    class Places;

private:
    std::optional<QVariant> find(const QString &name) const;

    std::unique_ptr<Places> m_places;
};
