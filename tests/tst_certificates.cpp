#include "formtesting.h"

#include "certificatebar.h"

#include <QLabel>
#include <QPushButton>

// Certificates that do not check out: refused, trusted only by the staff member's own click on
// the program's button for the certificate the refusal shows, remembered across restarts.
class TestCertificates : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    // Serves a page at /secure/page.html over https with `certificate`, on `port` or a free one.
    std::unique_ptr<SampleServer> serveSecurely(const SelfSignedCertificate &certificate,
                                                quint16 port = 0)
    {
        auto server = std::make_unique<SampleServer>();
        server->sslSetup(certificate.certificate, certificate.key);
        server->setPage("/secure/page.html", "<!doctype html><title>Secure page</title>");
        return server->listen(port) ? std::move(server) : nullptr;
    }

    static WebBrowser *browserOf(QWebEnginePage *page)
    {
        return qobject_cast<WebBrowser *>(page->parent());
    }
    static QPushButton *trustButton(QWebEnginePage *page)
    {
        return browserOf(page)->findChild<QPushButton *>("TrustCertificate");
    }
    static bool offersTrust(QWebEnginePage *page)
    {
        return trustButton(page)->isVisibleTo(browserOf(page));
    }
    // The bar is as high as its text needs; the page below it gets the rest of the window.
    static bool barFitsItsText(QWebEnginePage *page)
    {
        const QWidget *bar = trustButton(page)->parentWidget();
        const int needed = bar->hasHeightForWidth() ? bar->heightForWidth(bar->width())
                                                    : bar->sizeHint().height();
        return bar->height() == needed;
    }
    static QString barText(QWebEnginePage *page)
    {
        return trustButton(page)->parentWidget()->findChild<QLabel *>()->text();
    }
    static bool showsOriginBar(QWebEnginePage *page)
    {
        return browserOf(page)->originBar()->isVisibleTo(browserOf(page));
    }
    // Waits until the button takes clicks, which it does only a moment after the offer appears.
    static bool clickTrust(QWebEnginePage *page)
    {
        if (!QTest::qWaitFor([&] { return trustButton(page)->isEnabled(); }, kLoadTimeout))
            return false;
        QTest::mouseClick(trustButton(page), Qt::LeftButton);
        return true;
    }
    static QString text(QWebEnginePage *page, const QString &id)
    {
        return evaluate(page, QString("document.getElementById('%1')?.textContent ?? ''").arg(id))
                .toString();
    }

    void restart()
    {
        m_form.reset();
        m_profile.reset();
        m_profile = std::make_unique<BrowserProfile>();
        m_form = std::make_unique<TQuilloryDeskForm>();
    }

private slots:
    void refusedThenTrustedByTheButton_data() { addPlaceRows(); }

    void refusedThenTrustedByTheButton()
    {
        QFETCH(Place, place);
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        QVERIFY(!certificate.fingerprint.isEmpty());
        const auto secure = serveSecurely(certificate);
        QVERIFY(secure);

        QWebEnginePage *page = openIn(place, secure->url("/secure/page.html"));
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Certificate refused"), kLoadTimeout);
        QCOMPARE(text(page, "fingerprint"), certificate.fingerprint);
        QCOMPARE(text(page, "host"), QString("127.0.0.1:%1").arg(secure->port()));
        QVERIFY(text(page, "subject").contains("127.0.0.1"));
        QCOMPARE(text(page, "issuer"), text(page, "subject"));
        QVERIFY(text(page, "validity")
                        .contains(certificate.certificate.expiryDate().toUTC().toString(
                                "yyyy-MM-dd")));
        QVERIFY(text(page, "changed").isEmpty());
        QVERIFY(offersTrust(page));
        QTRY_VERIFY(barFitsItsText(page));
        QCOMPARE(secure->requestCount("/secure/page.html"), 0);
        const QString server = QString("127.0.0.1:%1").arg(secure->port());
        QVERIFY2(barText(page).contains(server) && barText(page).contains(certificate.fingerprint),
                 qPrintable(barText(page)));
        // Inert at first: a click meant for the page before cannot trust it.
        QVERIFY(!trustButton(page)->isEnabled());

        QVERIFY(clickTrust(page));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Secure page"), kLoadTimeout);
        QVERIFY(!offersTrust(page));
        QCOMPARE(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()),
                 certificate.fingerprint);
    }

    // At the window's own size the refusal wraps, the fingerprint too: nothing needs scrolling
    // sideways.
    void refusalFitsTheWindowsWidth()
    {
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        const auto secure = serveSecurely(certificate);
        QVERIFY(secure);
        QWebEnginePage *page = openIn(Place::AdminArea, secure->url("/secure/page.html"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(offersTrust(page), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(text(page, "fingerprint"), certificate.fingerprint, kLoadTimeout);
        const QString widths = evaluate(page,
                                        "document.documentElement.scrollWidth + ' > ' + "
                                        "document.documentElement.clientWidth")
                                       .toString();
        const QStringList both = widths.split(" > ");
        QVERIFY2(both.value(0).toInt() <= both.value(1).toInt() && both.value(1).toInt() > 0,
                 qPrintable(widths));
    }

    void trustedAgainAfterRestartWithoutAsking()
    {
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        const auto secure = serveSecurely(certificate);
        QVERIFY(secure);
        QWebEnginePage *page = openIn(Place::AdminArea, secure->url("/secure/page.html"));
        QTRY_VERIFY_WITH_TIMEOUT(offersTrust(page), kLoadTimeout);
        QVERIFY(clickTrust(page));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Secure page"), kLoadTimeout);

        // A new profile forgets what the engine accepted in this run; only the store remains.
        restart();
        QSignalSpy asked(adminPage(), &QWebEnginePage::certificateError);
        storeBaseUrl(secure->url("/secure/").toString());
        secure->setPage("/secure/staff.php", "<!doctype html><title>Staff over https</title>");
        m_form->show();
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Staff over https"), kLoadTimeout);
        QVERIFY(asked.size() >= 1);
        QVERIFY(!offersTrust(adminPage()));
    }

    void changedCertificateIsRefusedWithBothFingerprints()
    {
        const SelfSignedCertificate trusted = SelfSignedCertificate::make();
        const SelfSignedCertificate changed = SelfSignedCertificate::make();
        const auto secure = serveSecurely(changed);
        QVERIFY(secure);
        CertificateTrust().trust("127.0.0.1", secure->port(), trusted.fingerprint);

        QWebEnginePage *page = openIn(Place::AdminArea, secure->url("/secure/page.html"));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Certificate refused"), kLoadTimeout);
        const QString warning = text(page, "changed");
        QVERIFY2(warning.contains("changed") && warning.contains(trusted.fingerprint)
                         && warning.contains(changed.fingerprint),
                 qPrintable(warning));
        QCOMPARE(text(page, "fingerprint"), changed.fingerprint);
        // The bar, which no page can write, says it too.
        QVERIFY(offersTrust(page));
        QVERIFY2(barText(page).contains(
                         QString("This certificate is not the one you trusted for 127.0.0.1:%1 "
                                 "(was %2)")
                                 .arg(secure->port())
                                 .arg(trusted.fingerprint))
                         && barText(page).contains(changed.fingerprint),
                 qPrintable(barText(page)));
        QCOMPARE(secure->requestCount("/secure/page.html"), 0);
        // The old trust stays until the staff member trusts the new certificate.
        QCOMPARE(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()),
                 trusted.fingerprint);
    }

    // Nothing a page does can trust a certificate: not a frame with the untrusted certificate
    // inside it, not a button of its own that looks like ours, not its own next load.
    void pageCannotTrustACertificate()
    {
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        const auto secure = serveSecurely(certificate);
        QVERIFY(secure);
        const QString target = secure->url("/secure/page.html").toString();
        m_server.setPage("/hostile/page.html",
                         QString("<!doctype html><title>Hostile</title>"
                                 "<h2>Certificate refused</h2><p id=fingerprint>%1</p>"
                                 "<button id=trust onclick=\"location='%2'\">Trust this "
                                 "certificate</button><iframe src='%2'></iframe>")
                                 .arg(certificate.fingerprint, target)
                                 .toUtf8());
        QWebEnginePage *page = openIn(Place::AdminArea, "/hostile/page.html");
        QSignalSpy frameRefused(page, &QWebEnginePage::certificateError);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Hostile"), kLoadTimeout);
        // The frame's certificate is refused without replacing the page.
        QTRY_VERIFY_WITH_TIMEOUT(frameRefused.size() >= 1, kLoadTimeout);
        QVERIFY(!offersTrust(page));
        QCOMPARE(page->title(), QString("Hostile"));
        QVERIFY(!browserOf(page)->showsMessage());

        // Its own "trust" button only loads the page, which is refused like any other.
        page->runJavaScript("document.getElementById('trust').click()");
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Certificate refused"), kLoadTimeout);
        QVERIFY(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()).isEmpty());
        QCOMPARE(secure->requestCount("/secure/page.html"), 0);

        // The offer belongs to that refusal: gone once the browser has moved on.
        QVERIFY(offersTrust(page));
        page->load(m_server.url("/hostile/page.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!offersTrust(page), kLoadTimeout);
        QVERIFY(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()).isEmpty());
    }

    // A dark palette (Windows' dark mode) gives labels light text; the bar's is dark on its pale
    // background all the same.
    void barTextStaysDarkInADarkPalette()
    {
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);

        CertificateBar bar;
        bar.offer("desk.example:443", "AB:CD", QString());
        bar.ensurePolished();
        const QLabel *text = bar.findChild<QLabel *>();
        QVERIFY(text);
        QCOMPARE(QLabel().palette().color(QPalette::WindowText), QColor(Qt::white));
        const QColor color = text->palette().color(text->foregroundRole());
        QVERIFY2(color.lightness() < 64, qPrintable(color.name()));
    }

    // Only the user's own store trusts: a line in a file the user cannot see or delete there
    // (machine-wide, or for every program of the maker) is not read.
    void pinOutsideTheUsersOwnFileIsNotUsed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("machine-wide file") << "system/Corvane/QuilloryCertificates.conf";
        QTest::newRow("machine-wide, every program") << "system/Corvane.conf";
        QTest::newRow("user's, every program") << "user/Corvane.conf";
    }

    void pinOutsideTheUsersOwnFileIsNotUsed()
    {
        QFETCH(QString, file);
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        const auto secure = serveSecurely(certificate);
        QVERIFY(secure);
        const QString path = QFileInfo(m_store->userDir()).dir().filePath(file);
        QSettings(path, QSettings::IniFormat)
                .setValue(QString("TrustedCertificates/127.0.0.1:%1").arg(secure->port()),
                          certificate.fingerprint);
        QVERIFY(QFileInfo::exists(path));

        QCOMPARE(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()), QString());
        QWebEnginePage *page = openIn(Place::AdminArea, secure->url("/secure/page.html"));
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Certificate refused"), kLoadTimeout);
        QCOMPARE(secure->requestCount("/secure/page.html"), 0);
    }

    // A page that opened a window from "Admin Area" sends it to a server whose certificate
    // changed, then to a blank page of its own that it writes into: the offer is gone with the
    // refusal, and what is shown instead says where it comes from.
    void openerCannotSpeakForTheOffer()
    {
        const SelfSignedCertificate trusted = SelfSignedCertificate::make();
        const SelfSignedCertificate changed = SelfSignedCertificate::make();
        const auto secure = serveSecurely(changed);
        QVERIFY(secure);
        CertificateTrust().trust("127.0.0.1", secure->port(), trusted.fingerprint);
        m_server.setPage("/foreign/page.html", "<!doctype html><title>Foreign</title>");
        QWebEnginePage *foreign = openIn(Place::ClientTab, elsewhere("/foreign/page.html"));
        QVERIFY(foreign);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->title(), QString("Foreign"), kLoadTimeout);

        QCOMPARE(evaluate(foreign,
                          QString("opener.location = '%1'; 'sent'")
                                  .arg(secure->url("/secure/page.html").toString())),
                 QVariant("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Certificate refused"),
                                  kLoadTimeout);
        QVERIFY(offersTrust(adminPage()));
        QVERIFY(barText(adminPage()).contains("not the one you trusted"));
        QCOMPARE(evaluate(foreign, "opener.location = 'about:blank'; 'sent'"), QVariant("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->url(), QUrl("about:blank"), kLoadTimeout);
        QCOMPARE(evaluate(foreign,
                          "opener.document.write('<title>Certificate renewed</title>"
                          "Certificate renewed - press Trust this certificate');"
                          "opener.document.close(); 'written'"),
                 QVariant("written"));
        QTRY_COMPARE_WITH_TIMEOUT(adminPage()->title(), QString("Certificate renewed"),
                                  kLoadTimeout);

        QVERIFY(!offersTrust(adminPage()));
        QVERIFY(!browserOf(adminPage())->showsMessage());
        QTRY_VERIFY(showsOriginBar(adminPage()));
        QCOMPARE(CertificateTrust().trustedFingerprint("127.0.0.1", secure->port()),
                 trusted.fingerprint);
    }

    // A page swaps the offer in a window it opened for another one at once: the new offer is
    // inert again for a moment, and the bar names the new server and certificate.
    void swappedOfferIsInertAgain()
    {
        const SelfSignedCertificate first = SelfSignedCertificate::make();
        const SelfSignedCertificate second = SelfSignedCertificate::make();
        const auto firstServer = serveSecurely(first);
        const auto secondServer = serveSecurely(second);
        QVERIFY(firstServer && secondServer);
        QWebEnginePage *client = openIn(Place::ClientTab, "/quillory/client.php?id=swap");
        QVERIFY(client);
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), chatTitle("swap"), kLoadTimeout);
        QWebEnginePage *window = pageOpenedBy(
                client,
                QString("window.swapped = window.open('%1', '_blank', 'width=600,height=400')")
                        .arg(firstServer->url("/secure/page.html").toString()));
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(offersTrust(window), kLoadTimeout);
        QTRY_VERIFY(trustButton(window)->isEnabled());

        // Another host than the installation's: every port of its own host is the installation.
        QUrl secondUrl = secondServer->url("/secure/page.html");
        secondUrl.setHost("localhost");
        const QString secondPlace = QString("localhost:%1").arg(secondServer->port());
        client->runJavaScript(QString("window.swapped.location = '%1'").arg(secondUrl.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(offersTrust(window) && barText(window).contains(secondPlace),
                                 kLoadTimeout);
        QVERIFY(barText(window).contains(second.fingerprint));
        QVERIFY(!trustButton(window)->isEnabled());
        QTest::mouseClick(trustButton(window), Qt::LeftButton);
        QTRY_VERIFY(trustButton(window)->isEnabled());

        QVERIFY(CertificateTrust().trustedFingerprint("127.0.0.1", firstServer->port()).isEmpty());
        QVERIFY(CertificateTrust().trustedFingerprint("localhost", secondServer->port()).isEmpty());
        QVERIFY(showsOriginBar(window));
        QCOMPARE(browserOf(window)->originBar()->text(),
                 QString("Not your Quillory installation: %1").arg(secondPlace));
    }
};

QTEST_MAIN(TestCertificates)
#include "tst_certificates.moc"
