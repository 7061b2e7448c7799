#include "registry_places.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>

static const char kOrganization[] = "Corvane";
static const char kApplication[] = "Quillory";

// The application's file before the organisation's, the user's before the machine's, as
// QSettings falls back. A file is parsed by the first accessor that reads it and not again until
// it changes, and only that accessor reports a damaged file: the names are found through the
// organisation's settings, so that the application's file is first read by the accessor that
// judges it.
static QStringList storeFiles()
{
    QStringList files;
    for (QSettings::Scope scope : { QSettings::UserScope, QSettings::SystemScope }) {
        const QString organizationFile
                = QSettings(QSettings::NativeFormat, scope, kOrganization).fileName();
        const QString suffix = QFileInfo(organizationFile).completeSuffix();
        const QString extension = suffix.isEmpty() ? QString() : "." + suffix;
        files << organizationFile.chopped(extension.size()) + '/' + kApplication + extension
              << organizationFile;
    }
    return files;
}

Registry::Places::Places()
{
    for (const QString &file : storeFiles())
        m_files.push_back(std::make_unique<QSettings>(file, QSettings::NativeFormat));
}

Registry::Places::~Places() = default;

int Registry::Places::count() const
{
    return int(m_files.size());
}

std::optional<QVariant> Registry::Places::value(int index, const QString &name) const
{
    const QSettings &file = *m_files[index];
    if (file.status() != QSettings::NoError)
        throw ERegistryException(Registry::tr("Failed to get data for '%1'").arg(name));
    if (!file.contains(name))
        return std::nullopt;
    return file.value(name);
}

bool Registry::Places::emptyValueGivesWay() const
{
    return true;
}

int Registry::Places::writtenPlace() const
{
    return m_files.front()->isWritable() ? 0 : -1;
}

bool Registry::Places::write(const QString &name, const QString &text)
{
    QSettings &file = *m_files.front();
    file.setValue(name, text);
    file.sync();
    // A format error found when the old file was read is no write failure: the file is rewritten.
    return file.status() != QSettings::AccessError && file.value(name) == text;
}

QString Registry::Places::location(int index) const
{
    return QDir::toNativeSeparators(m_files[index]->fileName());
}
