#include "registry.h"

#include "errors.h"

#include <QDir>

static QSettings::Scope storeScope()
{
#ifdef Q_OS_WIN
    return QSettings::SystemScope;
#else
    return QSettings::UserScope;
#endif
}

// A string value ends at its first zero, as a REG_SZ does.
static QString upToFirstZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar::Null);
    return zero < 0 ? text : text.left(zero);
}

Registry::Registry() : m_settings(QSettings::NativeFormat, storeScope(), "Corvane", "Quillory") { }

bool Registry::canWrite() const
{
    return m_settings.isWritable();
}

bool Registry::valueExists(const QString &name) const
{
    return m_settings.contains(name);
}

QString Registry::readString(const QString &name) const
{
    if (m_settings.status() != QSettings::NoError)
        throw ERegistryException(QString("Failed to get data for '%1'").arg(name));
    const QVariant value = m_settings.value(name);
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(QString("Invalid data type for '%1'").arg(name));
    return upToFirstZero(value.toString());
}

void Registry::writeString(const QString &name, const QString &value)
{
    const bool writable = canWrite();
    if (writable) {
        m_settings.setValue(name, upToFirstZero(value));
        m_settings.sync();
    }
    // A format error found when the old file was read is no write failure: the file is rewritten.
    if (!writable || m_settings.status() == QSettings::AccessError) {
        throw ERegistryException(
                QString("Failed to set data for '%1': it could not be saved in %2 (%3) and is "
                        "used only until the program ends")
                        .arg(name, location(), writable ? "write error" : "no write access"));
    }
}

QString Registry::location() const
{
    return QDir::toNativeSeparators(m_settings.fileName());
}
