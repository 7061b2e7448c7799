#pragma once

#include "certificatetrust.h"

#include <QObject>
#include <QUrl>

class QWebEngineProfile;

// The program's web profile and what it allows. The engine's profile is named and disk-backed
// (persistent cookies and cache survive a restart). Create one before the first browser and
// destroy it after the last; every browser uses it.
class BrowserProfile : public QObject
{
    Q_OBJECT

public:
    BrowserProfile();
    ~BrowserProfile() override;

    // For browsers that are built with nothing but a parent.
    static BrowserProfile *current();
    QWebEngineProfile *engine() const { return m_engine; }

    // The installation is where the staff page is served: the base URL's origin (scheme, host
    // and port), and the origin that the server redirected the program's own load of the staff
    // page to. Its pages may show notifications and open windows by themselves; every other
    // permission is denied to everybody.
    void setInstallation(const QUrl &baseUrl);
    // Where the server's redirects took a load of "Admin Area" that the program started, when its
    // document arrived there; a staff page there is the installation for this run, any other page
    // moves nothing.
    void programLoadEnded(const QUrl &url);
    // That load ended with the staff page shown (HTTP 2xx, no error page): the next start offers
    // integrated login to its host.
    void programLoadSucceeded(const QUrl &url);
    bool isInstallation(const QUrl &url) const;
    bool allowsNotifications(const QUrl &origin) const { return isInstallation(origin); }

    // The certificates the user trusts, kept per user.
    CertificateTrust &trustedCertificates() { return m_trustedCertificates; }

    // How many windows one page may open without a click within a minute.
    int mostWindowsWithoutClick() const { return m_mostWindowsWithoutClick; }
    void setMostWindowsWithoutClick(int perMinute) { m_mostWindowsWithoutClick = perMinute; }

signals:
    void installationChanged();

private:
    QWebEngineProfile *m_engine;
    QUrl m_baseOrigin;
    QUrl m_servedOrigin;
    CertificateTrust m_trustedCertificates;
    int m_mostWindowsWithoutClick = 10;
};
