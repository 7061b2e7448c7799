#include "registry_places.h"

#include "errors.h"

#include <string>

static HKEY hiveOf(const QString &path)
{
    const QString hive = path.section('\\', 0, 0);
    Q_ASSERT(hive == QLatin1String("HKEY_LOCAL_MACHINE")
             || hive == QLatin1String("HKEY_CURRENT_USER"));
    return hive == QLatin1String("HKEY_CURRENT_USER") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

static REGSAM viewFlag(RegistryView view)
{
    return view == RegistryView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

static bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The first key meant to be written that this process may write is opened to read and write, and
// created when missing; where writing is refused (the machine's key without an administrator's
// rights), a key is opened only to read. The others are only ever read, and never created.
Registry::Places::Places()
{
    for (const RegistryKey &where : windowsStoreKeys()) {
        const HKEY hive = hiveOf(where.path);
        const std::wstring subKey = where.path.section('\\', 1).toStdWString();
        const REGSAM view = viewFlag(where.view);
        Key key;
        bool writable = false;
        if (where.written && m_written < 0) {
            key.openResult
                    = RegCreateKeyExW(hive, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_READ | KEY_WRITE | view, nullptr, &key.handle, nullptr);
            writable = key.openResult == ERROR_SUCCESS;
            if (writable)
                m_written = int(m_keys.size());
        }
        if (!writable)
            key.openResult = RegOpenKeyExW(hive, subKey.c_str(), 0, KEY_READ | view, &key.handle);
        if (key.openResult != ERROR_SUCCESS)
            key.handle = nullptr;
        m_keys.push_back(key);
    }
}

Registry::Places::~Places()
{
    for (const Key &key : m_keys) {
        if (key.handle)
            RegCloseKey(key.handle);
    }
}

int Registry::Places::count() const
{
    return int(m_keys.size());
}

// Strings are read as they are stored: an expandable string keeps its %VARIABLES%. Any other
// type comes back as its type number, which is no text.
std::optional<QVariant> Registry::Places::value(int index, const QString &name) const
{
    const Key &key = m_keys[index];
    const auto readFailure = [&] {
        return ERegistryException(Registry::tr("Failed to get data for '%1'").arg(name));
    };
    if (key.openResult == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (key.openResult != ERROR_SUCCESS)
        throw readFailure();

    const std::wstring valueName = name.toStdWString();
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key.handle, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (result != ERROR_SUCCESS)
        throw readFailure();
    if (!isText(type))
        return QVariant(qint64(type));

    // One character more than announced: a string stored without its final zero still ends.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = DWORD(data.size() * sizeof(wchar_t));
    result = RegQueryValueExW(key.handle, valueName.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE *>(data.data()), &read);
    if (result != ERROR_SUCCESS || !isText(type))
        throw readFailure();
    return QVariant(QString::fromStdWString(data.substr(0, read / sizeof(wchar_t))));
}

bool Registry::Places::emptyValueGivesWay() const
{
    return true;
}

int Registry::Places::writtenPlace() const
{
    return m_written;
}

bool Registry::Places::write(const QString &name, const QString &text)
{
    const std::wstring data = text.toStdWString();
    const DWORD size = DWORD((data.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_keys[m_written].handle, name.toStdWString().c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(data.c_str()), size)
            == ERROR_SUCCESS;
}

QString Registry::Places::location(int index) const
{
    const RegistryKey key = windowsStoreKeys()[index];
    if (key.path.startsWith(QLatin1String("HKEY_LOCAL_MACHINE"))
        && key.view == RegistryView::Bits32)
        return Registry::tr("%1 (32-bit view)").arg(key.path);
    return key.path;
}
