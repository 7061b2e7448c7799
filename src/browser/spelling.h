#pragma once

#include <QStringList>

// Spell-checking in the text fields of every page, with the dictionaries that come with the
// program (`<language>.bdic`, converted from Hunspell's at build time).
namespace Spelling {

// Tells the engine where the program's dictionaries are, unless QTWEBENGINE_DICTIONARIES_PATH
// already does. Call before the first web profile exists.
void locateDictionaries();

// The languages that have a dictionary, such as "en-US".
QStringList availableLanguages();

// Of the user's languages (most preferred first), those with a dictionary: the same language and
// region, else the same language in another region; English (US) when none has one.
QStringList choose(const QStringList &userLanguages, const QStringList &available);

} // namespace Spelling
