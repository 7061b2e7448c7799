#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// The base URL of the installation: the copy this run works with, its place in the store, and
// the staff page under it. Whoever needs the staff page that is opened (the browser, the
// profile) takes it from staffPageOpened(); nothing else reads or parses the base URL.
class Config : public QObject
{
    Q_OBJECT

public:
    // Where save() kept the base URL: in the place for everybody on this computer, in one that
    // only this user reads, or nowhere the next start reads it: then only this run uses it.
    enum class Kept { ForEverybody, ForThisUser, ForThisRunOnly };
    struct Saved
    {
        Kept kept;
        // The place written to, or the one that could not be.
        QString location;
        // Why the store did not keep it, for ForThisRunOnly.
        QString whyThisRunOnly;

        bool inStore() const { return kept != Kept::ForThisRunOnly; }
    };

    // The base URL this run works with; the stored copy is the store's.
    QString baseUrl;

    // Reads the stored base URL, storing an empty one first where there is none. False, with the
    // base URL left as it was, when there is none and none can be stored.
    bool load();
    // Stores the base URL and says where it was kept; a store that fails to write throws
    // ERegistryException.
    Saved save() const;

    // A base URL this short counts as not configured: nothing is loaded.
    bool isConfigured() const { return isConfigured(baseUrl); }
    // Ends the base URL with a slash, as the staff page's address needs.
    void normalize();
    // The address of the staff page under the base URL; throws when it is too long to open.
    QString staffPageUrl() const;
    // The address the staff page is opened at, as the browser reads it; throws where the browser
    // would refuse it.
    QUrl staffPageOpened() const;
    // Announces that the staff page is opened at staffPageOpened(), to whoever follows it.
    void openStaffPage();

    // The staff page of the stored base URL, read without storing anything; empty when none is
    // configured, or it cannot be read or opened. For what must be known before the window is.
    static QUrl storedStaffPage();

    // Every reason why the staff page under `baseUrl` cannot be opened. A base URL too short to
    // count as configured has none: it loads nothing.
    static QStringList problemsOf(const QString &baseUrl);

signals:
    void staffPageOpening(const QUrl &staffPage);

private:
    static bool isConfigured(const QString &baseUrl);
};
