/*
 * Table-driven checks of the functions that list the problems of a typed address, turn it into a
 * URL, cut a URL down to its origin and classify schemes. Each test slot runs once per row that
 * the "_data" slot of its name adds, and fetches the row's columns by name. An address is expected
 * either to have no problems and open as one exact URL, or to give a list of problems that also
 * forms the text of the exception. Rows share no state, so one can be run or added without regard
 * to the others.
 */
#include "address.h"
#include "errors.h"

#include <QtTest>

// Addresses as the operator writes them: which are opened, as what, and why the others are not.
class TestAddress : public QObject
{
    Q_OBJECT

private slots:
    void opened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("opened");
        // clang-format off
        QTest::newRow("no scheme")            << "a/b/staff.php"                 << QUrl("http://a/b/staff.php");
        // Read as a plain URL, "localhost" would be the scheme here; the row pins that it is taken
        // as a host with a port.
        QTest::newRow("host and port")        << "localhost:8080/q/"             << QUrl("http://localhost:8080/q/");
        QTest::newRow("spaces around")        << "  https://desk.invalid/q/ \t"  << QUrl("https://desk.invalid/q/");
        QTest::newRow("upper-case https")     << "HTTPS://Desk.invalid:8443/q/"  << QUrl("https://desk.invalid:8443/q/");
        QTest::newRow("IPv6 with port")       << "http://[::1]:8080/q/"          << QUrl("http://[::1]:8080/q/");
        QTest::newRow("user and password")    << "https://u:p@desk.invalid/q/"   << QUrl("https://u:p@desk.invalid/q/");
        // Only the last "@" ends the user part. The one before it belongs to the name and is
        // expected encoded as %40.
        QTest::newRow("\"@\" in the user")    << "https://a@b@desk.invalid/q/"   << QUrl("https://a%40b@desk.invalid/q/");
        // A colon with nothing after it counts as no port given, unlike port 0, which is refused.
        QTest::newRow("empty port")           << "http://desk.invalid:/q/"       << QUrl("http://desk.invalid/q/");
        QTest::newRow("highest port")         << "http://desk.invalid:65535/"    << QUrl("http://desk.invalid:65535/");
        QTest::newRow("query and fragment")   << "https://desk.invalid/q/?a=b#c" << QUrl("https://desk.invalid/q/?a=b#c");
        // clang-format on
    }

    void opened()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, opened);
        // Checked before opening, so that a failing row prints its problems instead of ending in
        // the exception that addressToOpen() throws for them.
        QVERIFY2(addressProblems(address).isEmpty(),
                 qPrintable(addressProblems(address).join('|')));
        QCOMPARE(addressToOpen(address), opened);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("problems");
        const QStringList onlyWeb { "only http and https addresses are supported" };
        const QString space = "the host name \"%1\" contains a space";
        const QString port = "the port \"%1\" is not a number from 1 to 65535";
        const QStringList noHost { "it has no host name" };
        // clang-format off
        QTest::newRow("empty")                << ""                              << onlyWeb;
        // The slashes at the end are not enough to make this a web address.
        QTest::newRow("javascript")           << "javascript:alert(1)//"         << onlyWeb;
        QTest::newRow("file")                 << "file:///etc/"                  << onlyWeb;
        // The leading slash matters: "a/b/staff.php" opens with "a" as its host, this does not
        // open with "etc".
        QTest::newRow("local path")           << "/etc/"                         << onlyWeb;
        QTest::newRow("data")                 << "data:text/html,<h1>x</h1>"     << onlyWeb;
        QTest::newRow("ftp")                  << "ftp://127.0.0.1/pub"           << onlyWeb;
        // Another scheme's host and port are not looked at: it is not opened anyway.
        QTest::newRow("ftp with a bad port")  << "ftp://h st:0/"                 << onlyWeb;
        QTest::newRow("space in the host")    << "https://ho st/"                << QStringList { space.arg("ho st") };
        QTest::newRow("port out of range")    << "https://h.invalid:99999/"      << QStringList { port.arg("99999") };
        QTest::newRow("port zero")            << "https://h.invalid:0/"          << QStringList { port.arg("0") };
        QTest::newRow("port not a number")    << "http://h.invalid:80a/"         << QStringList { port.arg("80a") };
        // Its value, 80, is in range, but six digits are refused all the same, and the message
        // quotes them as typed.
        QTest::newRow("port of six digits")   << "http://h.invalid:000080/"      << QStringList { port.arg("000080") };
        // The colons inside the brackets belong to the host; only what follows "]:" is the port.
        QTest::newRow("IPv6 with a bad port") << "http://[::1]:x/"               << QStringList { port.arg("x") };
        // Both faults are reported at once. The lists are compared in order, so the host's problem
        // has to come before the port's.
        QTest::newRow("every fault")          << "http://exa mple.com:99999/q"   << QStringList { space.arg("exa mple.com"), port.arg("99999") };
        QTest::newRow("no host")              << "https:///quillory/"            << noHost;
        QTest::newRow("user but no host")     << "https://u:p@/quillory/"        << noHost;
        // The word before the colon is a web scheme, so the rest is not taken for a port as in
        // "localhost:8080/q/".
        QTest::newRow("no slashes")           << "http:h.invalid/quillory/"      << QStringList { "it has no host name (\"//\" after the scheme is missing)" };
        // clang-format on
    }

    void refused()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, problems);
        QCOMPARE(addressProblems(address), problems);
        try {
            addressToOpen(address);
            // QFAIL returns from the slot rather than throwing an Exception, so the handler below
            // does not swallow it.
            QFAIL("the address was opened");
        } catch (const Exception &refusal) {
            // Several problems are joined into one line, as in: the host name "exa mple.com"
            // contains a space; the port "99999" is not a number from 1 to 65535.
            QCOMPARE(refusal.message(),
                     QString("Cannot open \"%1\": %2").arg(address, problems.join("; ")));
        }
    }

    // The expected origins have no path at all: QUrl treats an empty path and "/" as different, so
    // a slash left over would fail the row.
    void origin_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QUrl>("origin");
        // clang-format off
        QTest::newRow("path, query, fragment") << QUrl("https://desk.invalid/q/staff.php?a=b#c") << QUrl("https://desk.invalid");
        QTest::newRow("user and password")     << QUrl("https://u:p@desk.invalid/")               << QUrl("https://desk.invalid");
        // QUrl itself keeps a written 443 and compares it as different from no port, so originOf()
        // has to drop it for both spellings to match.
        QTest::newRow("https default port")    << QUrl("https://desk.invalid:443/")               << QUrl("https://desk.invalid");
        QTest::newRow("http default port")     << QUrl("http://desk.invalid:80/")                 << QUrl("http://desk.invalid");
        QTest::newRow("other port kept")       << QUrl("https://desk.invalid:8443/")              << QUrl("https://desk.invalid:8443");
        QTest::newRow("http's port on https")  << QUrl("https://desk.invalid:80/")                << QUrl("https://desk.invalid:80");
        // Although 21 is the usual ftp port it stays; only the defaults of http and https are
        // dropped.
        QTest::newRow("other scheme's port")   << QUrl("ftp://desk.invalid:21/pub")              << QUrl("ftp://desk.invalid:21");
        // clang-format on
    }

    void origin()
    {
        QFETCH(QUrl, url);
        QFETCH(QUrl, origin);
        QCOMPARE(originOf(url), origin);
    }

    void schemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("shownHere");
        QTest::newRow("http") << "http" << true << true;
        QTest::newRow("https") << "https" << true << true;
        QTest::newRow("about") << "about" << false << true;
        QTest::newRow("data") << "data" << false << true;
        QTest::newRow("blob") << "blob" << false << true;
        QTest::newRow("mailto") << "mailto" << false << false;
        QTest::newRow("tel") << "tel" << false << false;
        // The comparison is case-sensitive. QUrl::scheme() gives lower case, but a scheme cut from
        // typed text must be lowered first.
        QTest::newRow("upper-case HTTP, as no URL writes it") << "HTTP" << false << false;
    }

    void schemes()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, web);
        QFETCH(bool, shownHere);
        QCOMPARE(isWebScheme(scheme), web);
        QCOMPARE(isShownHere(scheme), shownHere);
    }
};

// This main() creates no application object, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(TestAddress)
#include "tst_address.moc"
