#include "formtesting.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>

using Scheme = SampleServer::AuthScheme;
Q_DECLARE_METATYPE(Scheme)

// What was seen of one login prompt.
struct Prompt
{
    QString text;
    bool saysRejected = false;
    QString userShown;
};

// Server logins asked for in a prompt that the main window owns.
class TestAuth : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private:
    // Answers each prompt with the next of `answers` ("user:password", or "cancel" for Esc),
    // after checking that it is laid out for typing at once.
    QObject *answerPrompts(QStringList answers, QList<Prompt> *seen)
    {
        return answerModalDialogs([this, answers, seen](QWidget *dialog) mutable {
            auto *user = dialog->findChild<QLineEdit *>("UserName");
            auto *password = dialog->findChild<QLineEdit *>("Password");
            auto *rejected = dialog->findChild<QLabel *>("RejectedNotice");
            if (!user || !password || !rejected || answers.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return false;
            }
            const bool again = rejected->isVisible();
            seen->append({ dialog->findChild<QLabel *>("Prompt")->text(), again, user->text() });
            // Owned by the main window, ready for the user name (after a refusal for the
            // password), the password hidden.
            if (dialog->parentWidget() != m_form.get())
                seen->last().text = "not owned by the main window";
            else if (dialog->focusWidget() != (again ? password : user))
                seen->last().text = "focus not where typing starts";
            else if (password->echoMode() != QLineEdit::Password || !password->text().isEmpty())
                seen->last().text = "password shown or kept";
            const QString answer = answers.takeFirst();
            if (answer == "cancel") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                user->selectAll();
                QTest::keyClicks(user, answer.section(':', 0, 0));
                QTest::keyClicks(password, answer.section(':', 1));
                // OK is the default button.
                QTest::keyClick(password, Qt::Key_Return);
            }
            return !answers.isEmpty();
        });
    }

private slots:
    void loginPrompt_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("title");
        const QStringList right = { "dana:Secret 1" };
        const QStringList wrongThenRight = { "dana:secret 1", "dana:Secret 1" };
        const QStringList cancel = { "cancel" };
        for (Scheme scheme : { Scheme::Basic, Scheme::Digest }) {
            const char *name = scheme == Scheme::Basic ? "Basic" : "Digest";
            QTest::addRow("%s, right", name) << scheme << Place::AdminArea << right << "Private";
            QTest::addRow("%s, wrong then right", name)
                    << scheme << Place::AdminArea << wrongThenRight << "Private";
            QTest::addRow("%s, cancelled", name)
                    << scheme << Place::AdminArea << cancel << "Login required";
        }
        QTest::newRow("Basic, Client tab")
                << Scheme::Basic << Place::ClientTab << right << "Private";
        QTest::newRow("Digest, separate window")
                << Scheme::Digest << Place::SeparateWindow << wrongThenRight << "Private";
    }

    void loginPrompt()
    {
        QFETCH(Scheme, scheme);
        QFETCH(Place, place);
        QFETCH(QStringList, answers);
        QFETCH(QString, title);
        // The engine keeps accepted logins for the run: each row gets a place of its own.
        const QString folder
                = QString("/private-%1/").arg(QTest::currentDataTag()).remove(' ').remove(',');
        const QString realm = QString("Staff only (%1)").arg(QTest::currentDataTag());
        m_server.requireLogin(folder, scheme, realm, "dana", "Secret 1");
        m_server.setPage(folder + "report.html", "<!doctype html><title>Private</title>");
        QList<Prompt> prompts;
        std::unique_ptr<QObject> answering(answerPrompts(answers, &prompts));

        QWebEnginePage *page = openIn(place, folder + "report.html");
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), title, kLoadTimeout);
        QCOMPARE(prompts.size(), answers.size());
        const QString server = QString("127.0.0.1:%1").arg(m_server.port());
        for (int i = 0; i < prompts.size(); ++i) {
            QVERIFY2(prompts[i].text.contains(server) && prompts[i].text.contains(realm),
                     qPrintable(prompts[i].text));
            // Only an answer that was refused makes the prompt say so.
            QCOMPARE(prompts[i].saysRejected, i > 0);
            // A refused answer's user name is kept; its password is typed again.
            QCOMPARE(prompts[i].userShown, i > 0 ? answers[i - 1].section(':', 0, 0) : QString());
        }
    }
};

QTEST_MAIN(TestAuth)
#include "tst_auth.moc"
