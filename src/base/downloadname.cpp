/*
 * Builds a file name in one pass over the suggestion, dropping or replacing characters, and then
 * repairs the result as a whole. The order matters: trimming can uncover a reserved name, as "CON.
 * " becomes "CON" and then "_CON".
 */
#include "downloadname.h"

#include <QRegularExpression>

static const char32_t kReplacement = U'_';

static bool isRefusedByWindows(char32_t c)
{
    // The range test comes first because QChar cannot hold code points above 0xFFFF.
    return QChar::category(c) == QChar::Other_Control
            || (c < 0x80 && QStringView(u":*?\"<>|\\/").contains(QChar(c)));
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (also with superscript digits), with or without an
// extension and trailing spaces before it.
static bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(
            QStringLiteral("^(CON|PRN|AUX|NUL|(COM|LPT)[1-9\u00B9\u00B2\u00B3]) *(\\..*)?$"),
            QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

QString cleanDownloadName(const QString &suggested)
{
    QString name;
    // Whole code points are read, so a surrogate pair is judged as one character.
    for (const char32_t c : suggested.toUcs4()) {
        if (QChar::category(c) != QChar::Other_Format)
            name += QChar::fromUcs4(isRefusedByWindows(c) ? kReplacement : c);
    }
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // A suggestion of "..." ends up here.
    if (name.isEmpty())
        return QStringLiteral("download");
    if (isReservedDeviceName(name))
        name.prepend(QChar(kReplacement));
    return name;
}
