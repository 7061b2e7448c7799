#include "config.h"

#include "address.h"
#include "errors.h"
#include "registry.h"

static const char kBaseUrlValue[] = "BaseURL";
// The address goes through a buffer of this many UTF-16 units, the terminating zero included.
static const int kAddressBufferUnits = 10240;

static QString withFinalSlash(const QString &baseUrl)
{
    return baseUrl.endsWith(QLatin1Char('/')) ? baseUrl : baseUrl + QLatin1Char('/');
}

static QString staffPageOf(const QString &baseUrl)
{
    return withFinalSlash(baseUrl) + "staff.php";
}

static QString lengthProblem(const QString &address)
{
    if (address.size() < kAddressBufferUnits)
        return QString();
    return Config::tr("The address of the staff page is too long: %1 characters, at most %2 can "
                      "be opened")
            .arg(address.size())
            .arg(kAddressBufferUnits - 1);
}

bool Config::load()
{
    Registry registry;
    if (!registry.valueExists(kBaseUrlValue)) {
        if (!registry.canWrite())
            return false;
        registry.writeString(kBaseUrlValue, QString());
    }
    baseUrl = registry.readString(kBaseUrlValue);
    return true;
}

Config::Saved Config::save() const
{
    Registry registry;
    QString whyNotRead;
    if (!registry.writeString(kBaseUrlValue, baseUrl, &whyNotRead))
        return { Kept::ForThisRunOnly, registry.location(), whyNotRead };
    return { registry.writesFirstPlace() ? Kept::ForEverybody : Kept::ForThisUser,
             registry.location(), QString() };
}

bool Config::isConfigured(const QString &baseUrl)
{
    return baseUrl.size() >= 4;
}

void Config::normalize()
{
    baseUrl = withFinalSlash(baseUrl);
}

QString Config::staffPageUrl() const
{
    const QString address = staffPageOf(baseUrl);
    const QString tooLong = lengthProblem(address);
    if (!tooLong.isEmpty())
        throw Exception(tooLong);
    return address;
}

QUrl Config::staffPageOpened() const
{
    return addressToOpen(staffPageUrl());
}

void Config::openStaffPage()
{
    emit staffPageOpening(staffPageOpened());
}

QUrl Config::storedStaffPage()
{
    try {
        Registry registry;
        if (!registry.valueExists(kBaseUrlValue))
            return QUrl();
        Config stored;
        stored.baseUrl = registry.readString(kBaseUrlValue);
        return stored.isConfigured() ? stored.staffPageOpened() : QUrl();
    } catch (const Exception &) {
        return QUrl();
    }
}

QStringList Config::problemsOf(const QString &baseUrl)
{
    if (!isConfigured(baseUrl))
        return {};
    const QString address = staffPageOf(baseUrl);
    const QString tooLong = lengthProblem(address);
    if (!tooLong.isEmpty())
        return { tooLong };
    return addressProblems(address);
}
