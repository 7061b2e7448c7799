#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// Loads the program's catalog and Qt's own for the user's languages, where there are any: Qt's
// from its translations folder unless qtCatalogs names another.
void installTranslations(QCoreApplication *app, const QLocale &locale = QLocale(),
                         const QString &qtCatalogs = QString());
