/*
 * Hands the web engine its dictionary folder through an environment variable and matches the
 * user's languages to the files in it. That variable is the only state shared here:
 * locateDictionaries() sets it and availableLanguages() reads it, so the first has to run before
 * the second. choose() works on nothing but the two lists it is given.
 */
#include "spelling.h"

#include <QCoreApplication>
#include <QDir>

static const char kPathVariable[] = "QTWEBENGINE_DICTIONARIES_PATH";
static const char kFolder[] = "qtwebengine_dictionaries";

void Spelling::locateDictionaries()
{
    // A variable that is set but empty counts too: no folder is searched for then.
    if (qEnvironmentVariableIsSet(kPathVariable))
        return;
    const QString program = QCoreApplication::applicationDirPath();
    // Beside the program (Windows), in its data folder (installed under a prefix), or at the top
    // of the build tree.
    for (const QString &candidate :
         { QString("%1/%2").arg(program, kFolder),
           QString("%1/../share/quillory-desktop/%2").arg(program, kFolder),
           QString("%1/../%2").arg(program, kFolder) }) {
        const QDir folder(candidate);
        if (folder.exists()) {
            qputenv(kPathVariable, QDir::toNativeSeparators(folder.canonicalPath()).toLocal8Bit());
            return;
        }
    }
}

QStringList Spelling::availableLanguages()
{
    QStringList languages;
    const QDir folder(qEnvironmentVariable(kPathVariable));
    // QDir takes an empty path for the working directory, whose files must not be listed.
    if (!qEnvironmentVariableIsEmpty(kPathVariable)) {
        for (const QFileInfo &file : folder.entryInfoList({ "*.bdic" }, QDir::Files))
            languages << file.completeBaseName();
    }
    return languages;
}

static QString languageOnly(const QString &name)
{
    return name.section(QLatin1Char('-'), 0, 0).toLower();
}

QStringList Spelling::choose(const QStringList &userLanguages, const QStringList &available)
{
    QStringList chosen;
    for (QString wanted : userLanguages) {
        wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
        QString match;
        // An exact match replaces a same-language one found earlier: for "en_GB", "en-US" is taken
        // first, then "en-GB". Without an exact one, the first of the language stays.
        for (const QString &language : available) {
            if (language.compare(wanted, Qt::CaseInsensitive) == 0) {
                match = language;
                break;
            }
            if (match.isEmpty() && languageOnly(language) == languageOnly(wanted))
                match = language;
        }
        if (!match.isEmpty() && !chosen.contains(match))
            chosen << match;
    }
    return chosen.isEmpty() ? QStringList { "en-US" } : chosen;
}
