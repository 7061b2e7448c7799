#include "registry.h"

#include "errors.h"
#include "registry_places.h"

#include <algorithm>

// The old 32-bit program, without a manifest, was redirected by Windows (UAC virtualisation) to
// a copy of the machine's key under the user's VirtualStore when it had no right to write it, and
// Windows gave that copy precedence over the machine's value for that user: a standard user's
// save overrode the machine's 32-bit value, and still does. The machine's 64-bit value is written
// only by a deployment for this program (or its Config run by an administrator) and comes first.
std::vector<RegistryKey> windowsStoreKeys()
{
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Quillory");
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\Software\\Corvane\\Quillory");
    const QString virtualStore
            = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE\\"
                             "SOFTWARE\\WOW6432Node\\Corvane\\Quillory");
    return { { machine, RegistryView::Bits64, true },
             { user, RegistryView::Bits64, true },
             { virtualStore, RegistryView::Bits64, false },
             { machine, RegistryView::Bits32, false } };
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
    return m_places->writtenPlace() >= 0;
}

std::optional<FoundValue> findValue(int count, bool emptyValueGivesWay,
                                    const std::function<std::optional<QVariant>(int)> &valueAt)
{
    std::optional<FoundValue> empty;
    for (int index = 0; index < count; ++index) {
        std::optional<QVariant> value = valueAt(index);
        if (!value)
            continue;
        if (!isEmptyText(*value) || !emptyValueGivesWay)
            return FoundValue { index, *value };
        if (!empty)
            empty = FoundValue { index, *value };
    }
    return empty;
}

// A place that cannot be read may hold the value: then nothing can be said about it.
std::optional<QVariant> Registry::find(const QString &name) const
{
    const std::optional<FoundValue> found
            = findValue(m_places->count(), m_places->emptyValueGivesWay(),
                        [&](int index) { return m_places->value(index, name); });
    if (!found)
        return std::nullopt;
    return found->value;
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

bool Registry::writeString(const QString &name, const QString &value, QString *whyNotRead)
{
    const auto failure = [&](const QString &why) {
        return tr("Failed to set data for '%1': it could not be saved in %2 (%3)")
                .arg(name, location(), why);
    };
    const auto notRead = [whyNotRead](const QString &why) {
        if (whyNotRead)
            *whyNotRead = why;
        return false;
    };
    if (!canWrite())
        return notRead(failure(tr("no write access")));
    const QString text = upToFirstZero(value);
    if (!m_places->write(name, text))
        throw ERegistryException(failure(tr("write error")));
    const QString hidden = whyHidden(name, text);
    if (!hidden.isEmpty())
        return notRead(hidden);
    return true;
}

// A value saved for this user only is not read while the machine's place has one. Only places
// read before the written one are looked at: the written one may still hold the damage that the
// write has just repaired.
QString Registry::whyHidden(const QString &name, const QString &text) const
{
    if (text.isEmpty())
        return QString();
    const int written = m_places->writtenPlace();
    for (int place = 0; place < written; ++place) {
        const std::optional<QVariant> value = m_places->value(place, name);
        if (value && !isEmptyText(*value))
            return tr("'%1' was saved in %2, but the value in %3 comes first")
                    .arg(name, location(), m_places->location(place));
    }
    return QString();
}

QString Registry::location() const
{
    return m_places->location(std::max(m_places->writtenPlace(), 0));
}

bool Registry::writesFirstPlace() const
{
    return m_places->writtenPlace() == 0;
}
