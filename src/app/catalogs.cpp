#include "catalogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installTranslations(QCoreApplication *app, const QLocale &locale, const QString &qtCatalogs)
{
    const auto install = [app, &locale](const QString &name, const QString &folder) {
        auto *translator = new QTranslator(app);
        if (translator->load(locale, name, "_", folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    };
    install("quillory", ":/i18n");
    // The texts of Qt's own dialogs and buttons: qt_xx is the catalog windeployqt ships (Qt's
    // modules merged into one), qtbase_xx the one Linux distributions have.
    const QString folder = qtCatalogs.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                                : qtCatalogs;
    install("qt", folder);
    install("qtbase", folder);
}
