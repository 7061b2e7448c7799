#pragma once

#include <QSettings>
#include <QString>

// The program's one persistent key. On Windows it is HKEY_LOCAL_MACHINE\Software\Corvane\Quillory;
// elsewhere the per-user Corvane/Quillory.conf, read with the machine-wide file as fallback.
// An accessor lives for one store operation; errors are ERegistryException.
class Registry
{
public:
    Registry();

    bool canWrite() const;
    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;
    void writeString(const QString &name, const QString &value);

    // Where the values are stored, for messages.
    QString location() const;

private:
    QSettings m_settings;
};
