#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include <functional>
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

// The store's keys on Windows in the order they are read: the machine's key (a deployment for
// this program wins), then the user's own choices (their own key, where a user who may not write
// the machine's key saves, and the copy Windows made of the old program's saves), and last the
// machine's key as the old 32-bit program kept it.
std::vector<RegistryKey> windowsStoreKeys();

// The value that counts among places read one after the other: the first one's that has a value,
// passing over empty texts where they give way (then the first empty one when nothing else is
// found). valueAt(index) may throw for a place that cannot be read; places after the one found
// are not read.
struct FoundValue
{
    int place;
    QVariant value;
};
std::optional<FoundValue> findValue(int count, bool emptyValueGivesWay,
                                    const std::function<std::optional<QVariant>(int)> &valueAt);

// The program's one persistent key. On Windows it is HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Quillory,
// and the same key under HKEY_CURRENT_USER for a user who cannot write that one; elsewhere the
// per-user Corvane/Quillory.conf, read with the machine-wide file as fallback. An accessor lives
// for one store operation; errors are ERegistryException.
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
    // Writes the value. False, with the reason in `whyNotRead`, when it is not the one read from
    // now on: the store cannot be written at all, or a place read first holds a value of its own.
    bool writeString(const QString &name, const QString &value, QString *whyNotRead = nullptr);

    // Where the values are stored, for messages.
    QString location() const;
    // Whether what is written goes to the first place read, the one for everybody on this
    // machine, and not to one that only this user reads.
    bool writesFirstPlace() const;

    // The files (or keys) of this platform, in registry_files.cpp or registry_win.cpp.
    class Places;

private:
    std::optional<QVariant> find(const QString &name) const;
    QString whyHidden(const QString &name, const QString &text) const;

    std::unique_ptr<Places> m_places;
};
