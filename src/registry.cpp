#include "registry.h"

#include "errors.h"
#include "registryplaces.h"

std::vector<RegistryKey> windowsStoreKeys()
{
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Quillory");
    return { { key, RegistryView::Bits64 }, { key, RegistryView::Bits32 } };
}

// A string value ends at its first zero, as a REG_SZ does.
static QString upToFirstZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar::Null);
    return zero < 0 ? text : text.left(zero);
}

static bool isEmptyText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString && upToFirstZero(value.toString()).isEmpty();
}

Registry::Registry() : m_places(std::make_unique<Places>()) { }

Registry::~Registry() = default;

bool Registry::canWrite() const
{
    return m_places->canWrite();
}

// The value of the first place that has one, passing over empty ones where they give way. A
// place that cannot be read may hold the value: then nothing can be said about it.
std::optional<QVariant> Registry::find(const QString &name) const
{
    std::optional<QVariant> empty;
    for (int index = 0; index < m_places->count(); ++index) {
        std::optional<QVariant> value = m_places->value(index, name);
        if (!value)
            continue;
        if (!isEmptyText(*value) || !m_places->emptyValueGivesWay())
            return value;
        if (!empty)
            empty = value;
    }
    return empty;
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
    if (!m_places->write(name, upToFirstZero(value)))
        throw ERegistryException(failure(tr("write error")));
}

QString Registry::location() const
{
    return m_places->location();
}
