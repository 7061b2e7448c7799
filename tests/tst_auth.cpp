#include "formtesting.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>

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
    // A prompt takes the keyboard: a page the staff cannot see (behind another tab, in a hidden
    // window) waits with its tab marked, and its prompt opens when they bring it forward. The
    // staff page's own login comes up at once and brings "Admin Area" forward.
    void promptWaitsUntilItsPageIsSeen_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("atOnce");
        // clang-format off
        QTest::newRow("page elsewhere behind Admin Area")        << "localhost" << false << false;
        QTest::newRow("page elsewhere, window hidden")           << "localhost" << true  << false;
        QTest::newRow("installation's chat behind Admin Area")   << "127.0.0.1" << false << false;
        QTest::newRow("staff page behind a client tab")          << "staff"     << false << true;
        // clang-format on
    }

    void promptWaitsUntilItsPageIsSeen()
    {
        QFETCH(QString, asker);
        QFETCH(bool, hidden);
        QFETCH(bool, atOnce);
        if (hidden
            && !QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            QSKIP("needs a notification area");
        // The engine keeps accepted logins for the run: each row gets a place and realm of its
        // own.
        const QString folder = QString("/waits-%1/")
                                       .arg(QTest::currentDataTag())
                                       .remove(QRegularExpression("[^a-z/-]"));
        m_server.requireLogin(folder, Scheme::Basic, folder, "dana", "Secret 1");
        m_server.setPage(folder + "data.txt", "secret data");
        QVERIFY(showStaffPage());
        QWebEnginePage *asking = adminPage();
        int askingTab = 0;
        if (asker != "staff") {
            QUrl page = m_server.url("/quillory/client.php?id=1");
            page.setHost(asker);
            adminPage()->runJavaScript(QString("window.open('%1')").arg(page.toString()));
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
            asking = pageOf(tabs()->widget(1));
            askingTab = 1;
        } else {
            adminPage()->runJavaScript("window.open('client.php?id=1')");
            QTRY_COMPARE_WITH_TIMEOUT(tabs()->count(), 2, kLoadTimeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(tabs()->widget(1))->title(), chatTitle("1"), kLoadTimeout);
        const int front = hidden ? askingTab : 1 - askingTab;
        tabs()->setCurrentIndex(front);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        if (hidden) {
            formPart<QAction>("Minimizetotray1")->trigger();
            QTRY_VERIFY(!m_form->isVisible());
        }

        // While the page waits nothing changes; then the staff bring it forward.
        bool waited = false;
        bool nothingChanged = true;
        std::unique_ptr<QObject> bringingForward(repeatEveryFewMs([&] {
            if (tabs()->tabIcon(askingTab).isNull())
                return true;
            waited = true;
            nothingChanged = !QApplication::activeModalWidget() && tabs()->currentIndex() == front
                    && m_form->isVisible() != hidden;
            if (hidden)
                m_form->restoreFromTray();
            tabs()->setCurrentIndex(askingTab);
            return false;
        }));
        int promptedOnTab = -1;
        std::unique_ptr<QObject> answering(answerModalDialogs([&](QWidget *dialog) {
            promptedOnTab = m_form->isVisible() ? tabs()->currentIndex() : -2;
            QTest::keyClicks(dialog->findChild<QLineEdit *>("UserName"), "dana");
            QTest::keyClicks(dialog->findChild<QLineEdit *>("Password"), "Secret 1");
            QTest::keyClick(dialog->findChild<QLineEdit *>("Password"), Qt::Key_Return);
            return false;
        }));
        QUrl data = m_server.url(folder + "data.txt");
        if (asker != "staff")
            data.setHost(asker);
        asking->runJavaScript(
                QString("fetch('%1').then(r => r.text()).then(t => document.title = t)")
                        .arg(data.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(asking->title(), QString("secret data"), kLoadTimeout);
        QCOMPARE(waited, !atOnce);
        QVERIFY(nothingChanged);
        QCOMPARE(promptedOnTab, askingTab);
        QVERIFY(tabs()->tabIcon(askingTab).isNull());
    }
};

QTEST_MAIN(TestAuth)
#include "tst_auth.moc"
