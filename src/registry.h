#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The program's one persistent key. On Windows it is HKEY_LOCAL_MACHINE\Software\Corvane\Quillory;
// elsewhere the per-user Corvane/Quillory.conf, read with the machine-wide file as fallback.
// An accessor lives for one store operation; errors are ERegistryException, and
// EStoreNotWritable when the store cannot be written at all.
class Registry
{
    Q_DECLARE_TR_FUNCTIONS(Registry)

public:
    Registry();

    bool canWrite() const;
    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;
    void writeString(const QString &name, const QString &value);

    // Where the values are stored, for messages.
    QString location() const;

private:
    std::optional<QVariant> find(const QString &name) const;

    // Every file (or key) the store reads, each on its own, in the order values are looked up;
    // the first is the one written to. QSettings keeps one status for all the files it reads,
    // so each is opened separately to tell which one failed.
    std::vector<std::unique_ptr<QSettings>> m_files;
};
