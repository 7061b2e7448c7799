#include "browser.h"
#include "cfg.h"
#include "main.h"
#include "testsupport.h"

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
        QCOMPARE(form.Config1->text(), QString("Einstellungen"));
        QCOMPARE(dialog.CancelBtn->text(), QString("Abbrechen"));
        // What the catalog leaves out stays in English.
        QCOMPARE(form.Exit1->text(), QString("Exit"));
    }

private:
    std::unique_ptr<BrowserProfile> m_profile;
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
