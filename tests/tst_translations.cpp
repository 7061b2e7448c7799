#include "browser.h"
#include "catalogs.h"
#include "cfg.h"
#include "main.h"
#include "testsupport.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

// The tests carry a German catalog of their own under :/i18n, where the program's catalogs are.
class TestTranslations : public QObject
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private slots:
    void initTestCase() { m_profile = std::make_unique<BrowserProfile>(); }
    void cleanupTestCase() { m_profile.reset(); }

    void windowsShowTheCatalogOfTheUsersLanguage()
    {
        installTranslations(QCoreApplication::instance(),
                            QLocale(QLocale::German, QLocale::Germany));
        TQuilloryDeskForm form;
        TCfgDlg dialog;
        QCOMPARE(part<QAction>(&form, "Config1")->text(), QString("Einstellungen"));
        QCOMPARE(part<QPushButton>(&dialog, "CancelBtn")->text(), QString("Abbrechen"));
        // What the catalog leaves out stays in English.
        QCOMPARE(part<QAction>(&form, "Exit1")->text(), QString("Exit"));
    }

    // Qt's own texts come from its merged catalog qt_xx (what windeployqt ships) and from its
    // base catalog qtbase_xx (what Linux distributions ship).
    void qtTextsComeFromBothOfQtsCatalogs()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char *name : { "qt_de.qm", "qtbase_de.qm" })
            QVERIFY(QFile::copy(QString(":/qtcatalogs/%1").arg(name), folder.filePath(name)));
        installTranslations(QCoreApplication::instance(),
                            QLocale(QLocale::German, QLocale::Germany), folder.path());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Discard"), QString("Verwerfen"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Reset"), QString("Zurücksetzen"));
    }

private:
    std::unique_ptr<BrowserProfile> m_profile;
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
