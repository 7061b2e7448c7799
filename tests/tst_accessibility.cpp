#include "formtesting.h"

#include <QAccessible>
#include <QWebEngineView>

// What a screen reader finds: every control it can reach has a name.
class TestAccessibility : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    static bool needsName(QAccessible::Role role)
    {
        switch (role) {
        case QAccessible::Button:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ProgressBar:
        case QAccessible::PageTab:
            return true;
        default:
            return false;
        }
    }

    struct Controls
    {
        QStringList named;
        // As "role (object name)".
        QStringList unnamed;
    };

    // The visible controls under `root`; the web content of a view is the page's own.
    static void collectControls(QAccessibleInterface *root, Controls &controls)
    {
        if (!root || root->state().invisible)
            return;
        const QObject *object = root->object();
        const QString name = root->text(QAccessible::Name).trimmed();
        if (needsName(root->role())) {
            if (name.isEmpty())
                controls.unnamed << QString("%1 (%2)")
                                            .arg(root->role())
                                            .arg(object ? object->objectName()
                                                        : QString("no object"));
            else
                controls.named << name;
        }
        if (qobject_cast<const QWebEngineView *>(object))
            return;
        for (int i = 0; i < root->childCount(); ++i)
            collectControls(root->child(i), controls);
    }

    static Controls controlsOf(QWidget *window)
    {
        Controls controls;
        collectControls(QAccessible::queryAccessibleInterface(window), controls);
        return controls;
    }

private slots:
    void mainWindowWithFindBarAndCertificateBar()
    {
        const SelfSignedCertificate certificate = SelfSignedCertificate::make();
        SampleServer secure;
        secure.sslSetup(certificate.certificate, certificate.key);
        QVERIFY(secure.listen());
        QWebEnginePage *page = openIn(Place::AdminArea, secure.url("/quillory/staff.php"));
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Certificate refused"), kLoadTimeout);
        formPart<QWidget>("FindBar")->show();
        formPart<QLineEdit>("FindEdit")->setText("x");
        QTest::keyClick(formPart<QLineEdit>("FindEdit"), Qt::Key_Return);

        const Controls controls = controlsOf(m_form.get());
        QCOMPARE(controls.unnamed, QStringList());
        for (const char *control :
             { "Find in page:", "Clear", "Close the find bar", "Page loading progress",
               "Trust this certificate", "Admin Area" })
            QVERIFY2(controls.named.contains(control), qPrintable(controls.named.join(", ")));

        const auto *bar = m_form->findChild<QWidget *>("CertificateBar");
        QVERIFY(bar && bar->isVisible());
        QAccessibleInterface *barInterface
                = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(bar));
        QVERIFY(!barInterface->text(QAccessible::Name).isEmpty());
        QVERIFY2(barInterface->text(QAccessible::Description).contains(certificate.fingerprint),
                 qPrintable(barInterface->text(QAccessible::Description)));
    }

    void configurationDialog()
    {
        QVERIFY(showStaffPage());
        Controls controls;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            enterBaseUrl("ftp://ftp.example.invalid/")(dialog);
            controls = controlsOf(dialog);
            dialog->reject();
        }));
        QCOMPARE(controls.unnamed, QStringList());
        controls.named.sort();
        QCOMPARE(controls.named, QStringList({ "Base URL of Quillory:", "Cancel", "OK" }));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
