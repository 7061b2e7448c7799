/*
 * Feeds suggested file names to cleanDownloadName and compares the whole result with the expected
 * name, one table row at a time. The rows fix the rules: invisible format characters vanish,
 * control characters and those Windows refuses become underscores, dots and spaces at the end are
 * cut, device names get an underscore in front, and a name with nothing left becomes "download".
 * It works on strings alone, so it runs without an application object.
 */
#include "downloadname.h"

#include <QtTest>

// Names that servers suggest for downloads, as the save dialog and the status line get them.
class TestDownloadName : public QObject
{
    Q_OBJECT

private slots:
    void cleaned_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("cleaned");
        // clang-format off
        QTest::newRow("plain")                   << "report.pdf"                     << "report.pdf";
        QTest::newRow("non-ASCII letters")       << QStringLiteral("Größe ÄÖÜ 報告.txt") << QStringLiteral("Größe ÄÖÜ 報告.txt");
        // U+202E shows the text after it reversed, so this .desktop file would appear to end in
        // "potksed.pdf".
        QTest::newRow("right-to-left override")  << QStringLiteral("chat-transcript-2041\u202Efdp.desktop")
                                                 << "chat-transcript-2041fdp.desktop";
        QTest::newRow("bidi isolates and marks") << QStringLiteral("a\u2066b\u2069c\u200Fd\u061C.txt") << "abcd.txt";
        QTest::newRow("zero width and BOM")      << QStringLiteral("in\u200Bvoice\uFEFF.pdf")  << "invoice.pdf";
        // This character takes two QChars, so looking at single QChars would miss it.
        QTest::newRow("format outside the BMP")  << QStringLiteral("tag\U000E0041.txt")        << "tag.txt";
        QTest::newRow("time in the name")        << "chat 10:40.txt"                 << "chat 10_40.txt";
        QTest::newRow("characters Windows refuses") << "a*b?c\"d<e>f|g.txt"          << "a_b_c_d_e_f_g.txt";
        // Both kinds of slash are replaced, so the result is one name and no path; the leading
        // dots may stay.
        QTest::newRow("path separators")         << "..\\..\\etc/passwd"             << ".._.._etc_passwd";
        // Control characters are replaced, not removed, and 0x7f counts as one.
        QTest::newRow("control characters")      << "line\nbreak\tand\x7f.txt"       << "line_break_and_.txt";
        QTest::newRow("C1 control")              << QStringLiteral("a\u0085b.txt")               << "a_b.txt";
        // Dots and spaces are cut in whatever order they come.
        QTest::newRow("trailing dots and spaces") << "notes.txt. . "                 << "notes.txt";
        QTest::newRow("leading space kept")      << " notes.txt"                     << " notes.txt";
        // Cutting the dots leaves nothing, hence the fallback name.
        QTest::newRow("only dots")               << ".."                             << "download";
        QTest::newRow("only format characters")  << QStringLiteral("\u202E\u202C")              << "download";
        QTest::newRow("empty")                   << ""                               << "download";
        QTest::newRow("device name")             << "CON"                            << "_CON";
        QTest::newRow("device name, lower case") << "nul"                            << "_nul";
        QTest::newRow("device with extension")   << "NUL.txt"                        << "_NUL.txt";
        // The part before the first dot decides, here "aux".
        QTest::newRow("device, two extensions")  << "aux.tar.gz"                     << "_aux.tar.gz";
        // The space is ignored when comparing with "PRN" but kept in the result.
        QTest::newRow("device, space before dot") << "PRN .txt"                      << "_PRN .txt";
        QTest::newRow("device, trailing dot")    << "COM1."                          << "_COM1";
        QTest::newRow("serial ports")            << "com9.log"                       << "_com9.log";
        QTest::newRow("printer ports")           << "LPT1"                           << "_LPT1";
        QTest::newRow("superscript port")        << QStringLiteral("COM\u00B9.txt")              << QStringLiteral("_COM\u00B9.txt");
        QTest::newRow("port 0 is a name")        << "COM0.txt"                       << "COM0.txt";
        QTest::newRow("longer word is a name")   << "CONSOLE.txt"                    << "CONSOLE.txt";
        QTest::newRow("device inside a name")    << "my-con.txt"                     << "my-con.txt";
        // The format character has to go before the check for device names, or "NUL" would not be
        // recognised.
        QTest::newRow("hidden by format char")   << QStringLiteral("N\u200BUL.txt")              << "_NUL.txt";
        // clang-format on
    }

    void cleaned()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanDownloadName(suggested), cleaned);
    }
};

QTEST_APPLESS_MAIN(TestDownloadName)
#include "tst_downloadname.moc"
