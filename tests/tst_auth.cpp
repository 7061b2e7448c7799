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
    // Another service on the installation's host, on a port of its own.
    SampleServer m_otherPort;

    // What the prompt says, line by line: every label the user can see.
    static QString shownText(QWidget *dialog)
    {
        QStringList lines;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->isVisibleTo(dialog) && !label->buddy())
                lines << label->text();
        }
        return lines.join('\n');
    }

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
            seen->append({ shownText(dialog), again, user->text() });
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
            QVERIFY2(prompts[i].text.contains(server)
                             && prompts[i].text.contains(QString("\"%1\"").arg(realm)),
                     qPrintable(prompts[i].text));
            // Only an answer that was refused makes the prompt say so.
            QCOMPARE(prompts[i].saysRejected, i > 0);
            // A refused answer's user name is kept; its password is typed again.
            QCOMPARE(prompts[i].userShown, i > 0 ? answers[i - 1].section(':', 0, 0) : QString());
        }
    }
    // The prompt says which server asks and whether it is the installation, whatever the realm
    // claims; a frame from elsewhere inside a page gets no prompt at all.
    void promptSaysWhoAsks_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("pageHost");
        QTest::addColumn<QString>("frameHost");
        QTest::addColumn<QString>("saysWho");
        // An empty "saysWho": no prompt.
        QTest::newRow("installation") << Place::AdminArea << "127.0.0.1"
                                      << ""
                                      << "installation";
        QTest::newRow("elsewhere, client tab") << Place::ClientTab << "localhost"
                                               << ""
                                               << "elsewhere";
        QTest::newRow("elsewhere, separate window") << Place::SeparateWindow << "localhost"
                                                    << ""
                                                    << "elsewhere";
        QTest::newRow("frame from elsewhere in the staff page") << Place::AdminArea << "127.0.0.1"
                                                                << "localhost"
                                                                << "";
        // The installation is an origin: its host's other services are elsewhere.
        QTest::newRow("frame from another port in the staff page")
                << Place::AdminArea << "127.0.0.1"
                << "127.0.0.1:other port"
                << "";
        QTest::newRow("installation's frame in a page from elsewhere")
                << Place::ClientTab << "localhost"
                << "127.0.0.1"
                << "installation";
    }

    void promptSaysWhoAsks()
    {
        QFETCH(Place, place);
        QFETCH(QString, pageHost);
        QFETCH(QString, frameHost);
        QFETCH(QString, saysWho);
        const QString folder = QString("/who-%1/")
                                       .arg(QTest::currentDataTag())
                                       .remove(QRegularExpression("[^a-z/-]"));
        const QString realm = "Your Quillory installation - supervisors";
        const bool otherPort = frameHost.endsWith(":other port");
        if (otherPort && m_otherPort.port() == 0)
            QVERIFY(m_otherPort.listen());
        SampleServer &asking = otherPort ? m_otherPort : m_server;
        asking.requireLogin(folder, Scheme::Basic, realm, "dana", "Secret 1");
        const QString asker = (frameHost.isEmpty() ? pageHost : frameHost).section(':', 0, 0);
        QUrl protectedPage = asking.url(folder + "page.html");
        protectedPage.setHost(asker);
        QUrl page = protectedPage;
        if (!frameHost.isEmpty()) {
            // The frame's load event tells the page, also when it shows the server's 401 page.
            const QString framing = "/framing" + folder.chopped(1) + ".html";
            m_server.setPage(framing,
                             QString("<!doctype html><title>Framing</title><iframe src='%1' "
                                     "onload=\"document.title='Frame loaded'\"></iframe>")
                                     .arg(protectedPage.toString())
                                     .toUtf8());
            page = m_server.url(framing);
            page.setHost(pageHost);
        }
        QList<Prompt> prompts;
        std::unique_ptr<QObject> answering(answerPrompts({ "cancel" }, &prompts));

        QWebEnginePage *shown = openIn(place, page);
        QVERIFY(shown);
        QTRY_COMPARE_WITH_TIMEOUT(shown->title(),
                                  QString(frameHost.isEmpty() ? "Login required" : "Frame loaded"),
                                  kLoadTimeout);
        QVERIFY(asking.requestCount(folder + "page.html") >= 1);
        if (saysWho.isEmpty()) {
            QCOMPARE(prompts.size(), 0);
            return;
        }
        QCOMPARE(prompts.size(), 1);
        const QString text = prompts.first().text;
        QVERIFY2(text.contains(QString("http://%1:%2 asks").arg(asker).arg(m_server.port())),
                 qPrintable(text));
        QCOMPARE(text.contains("Not your Quillory installation"), saysWho == "elsewhere");
        QCOMPARE(text.contains("This is your Quillory installation"), saysWho == "installation");
        QVERIFY2(text.contains("The password is sent unencrypted"), qPrintable(text));
        // The realm comes after what the program says, as the server's words.
        QVERIFY2(text.indexOf(QString("\"%1\"").arg(realm)) > text.indexOf("installation."),
                 qPrintable(text));
    }
    // A page behind another tab that asks for a login is brought into view before its prompt.
    void promptBringsItsTabForward()
    {
        m_server.requireLogin("/forward/", Scheme::Basic, "Forward", "dana", "Secret 1");
        QWebEnginePage *client = openIn(Place::ClientTab, "/quillory/client.php?id=forward");
        QVERIFY(client);
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("Quillory - Client"), kLoadTimeout);
        tabs()->setCurrentIndex(0);
        int currentTabAtPrompt = -1;
        std::unique_ptr<QObject> answering(answerModalDialogs([&](QWidget *dialog) {
            currentTabAtPrompt = tabs()->currentIndex();
            QTest::keyClick(dialog, Qt::Key_Escape);
            return false;
        }));
        client->runJavaScript("location = '/forward/page.html'");
        QTRY_COMPARE_WITH_TIMEOUT(client->title(), QString("Login required"), kLoadTimeout);
        QCOMPARE(currentTabAtPrompt, 1);
    }
};

QTEST_MAIN(TestAuth)
#include "tst_auth.moc"
