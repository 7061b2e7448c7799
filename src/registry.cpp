#include "registry.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>

static const char kOrganization[] = "Corvane";
static const char kApplication[] = "Quillory";

// A string value ends at its first zero, as a REG_SZ does.
static QString upToFirstZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar::Null);
    return zero < 0 ? text : text.left(zero);
}

// The application's file before the organisation's, the user's before the machine's, as
// QSettings falls back. A file is parsed by the first accessor that reads it and not again until
// it changes, and only that accessor reports a damaged file: the names are found through the
// organisation's settings, so that the application's file is first read by the accessor that
// judges it.
static QStringList storeFiles()
{
#ifdef Q_OS_WIN
    const QList<QSettings::Scope> scopes { QSettings::SystemScope };
    const QChar separator('\\');
#else
    const QList<QSettings::Scope> scopes { QSettings::UserScope, QSettings::SystemScope };
    const QChar separator('/');
#endif
    QStringList files;
    for (QSettings::Scope scope : scopes) {
        const QString organizationFile
                = QSettings(QSettings::NativeFormat, scope, kOrganization).fileName();
        const QString suffix = QFileInfo(organizationFile).completeSuffix();
        const QString extension = suffix.isEmpty() ? QString() : "." + suffix;
        files << organizationFile.chopped(extension.size()) + separator + kApplication + extension
              << organizationFile;
    }
    return files;
}

Registry::Registry()
{
    for (const QString &file : storeFiles())
        m_files.push_back(std::make_unique<QSettings>(file, QSettings::NativeFormat));
}

bool Registry::canWrite() const
{
    return m_files.front()->isWritable();
}

// A file that cannot be read may hold the value: then nothing can be said about it.
std::optional<QVariant> Registry::find(const QString &name) const
{
    for (const auto &file : m_files) {
        if (file->status() != QSettings::NoError)
            throw ERegistryException(tr("Failed to get data for '%1'").arg(name));
        if (file->contains(name))
            return file->value(name);
    }
    return std::nullopt;
}

bool Registry::valueExists(const QString &name) const
{
    return find(name).has_value();
}

QString Registry::readString(const QString &name) const
{
    const QVariant value = find(name).value_or(QVariant());
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(tr("Invalid data type for '%1'").arg(name));
    return upToFirstZero(value.toString());
}

void Registry::writeString(const QString &name, const QString &value)
{
    const auto failure = [&](const QString &why) {
        return tr("Failed to set data for '%1': it could not be saved in %2 (%3) and is used "
                  "only until the program ends")
                .arg(name, location(), why);
    };
    if (!canWrite())
        throw EStoreNotWritable(failure(tr("no write access")));
    QSettings &file = *m_files.front();
    const QString stored = upToFirstZero(value);
    file.setValue(name, stored);
    file.sync();
    // A format error found when the old file was read is no write failure: the file is rewritten.
    if (file.status() == QSettings::AccessError || file.value(name) != stored)
        throw ERegistryException(failure(tr("write error")));
}

QString Registry::location() const
{
    return QDir::toNativeSeparators(m_files.front()->fileName());
}
