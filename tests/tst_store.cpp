#include "formtesting.h"

#include <QXmlStreamReader>

// The base URL's store, through Config and Registry on a temporary store of each test's own, and
// what the main window says and does with what the store did: the status line, the error display
// and the staff page.
class TestStore : public FormTest
{
    Q_OBJECT

public:
    static void initMain() { initTestEnvironment(); }

private slots:
    void firstRunCreatesEmptyValue()
    {
        Config config;
        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, QString());
        QSettings stored(m_store->userFile(), QSettings::IniFormat);
        QVERIFY(stored.contains("BaseURL"));
        QCOMPARE(stored.value("BaseURL"), QVariant(QString()));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("no final slash") << "http://server/app"
                                        << "http://server/app";
        QTest::newRow("final slash") << "http://server/app/"
                                     << "http://server/app/";
        QTest::newRow("spaces kept") << "  http://server/app  "
                                     << "  http://server/app  ";
        QTest::newRow("ini specials") << "http://s/a,b;c=d\\e\"f"
                                      << "http://s/a,b;c=d\\e\"f";
        QTest::newRow("non-ASCII") << "http://bücher.example/ストア"
                                   << "http://bücher.example/ストア";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("ends at the first zero")
                << QString::fromUtf8("http://a/\0b", 11) << "http://a/";
    }

    void roundTrip()
    {
        QFETCH(QString, saved);
        QFETCH(QString, loaded);
        Config config;
        config.baseUrl = saved;
        QVERIFY(config.save().inStore());
        const QByteArray file = readFile(m_store->userFile());

        config.baseUrl = "something else";
        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, loaded);
        QCOMPARE(readFile(m_store->userFile()), file);
    }

    // A damaged or unreadable store, read by Config itself or by the window as it shows:
    // loading refuses what it cannot read and keeps the run's base URL; the window says why and
    // still answers, and a save repairs the store unless it cannot be written at all, which it
    // then says. (Qt reads a settings file once per process while it is unchanged, so each way
    // has a row, and a store, of its own.)
    void damagedStore_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("error");
        const QString wrongType = "Invalid data type for 'BaseURL'";
        const QString unreadable = "Failed to get data for 'BaseURL'";
        for (bool shown : { false, true }) {
            const auto row = [shown](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", shown ? "window" : "Config", name) << shown;
            };
            row("empty file") << QByteArray() << false << "";
            row("truncated") << QByteArray("[Gen") << false << unreadable;
            row("binary garbage") << QByteArray("\xff\xfe\0[\x01=\x02\n", 9) << false << unreadable;
            row("integer") << QByteArray(
                    "[General]\nBaseURL=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                           << false << wrongType;
            row("byte array") << QByteArray("[General]\nBaseURL=@ByteArray(http://a/b)\n") << false
                              << wrongType;
            row("unquoted list") << QByteArray("[General]\nBaseURL=http://a/b, http://c/d\n")
                                 << false << wrongType;
            row("damaged file") << QByteArray("[General\nBaseURL=http://a/b\n=\n") << false
                                << unreadable;
            // The user's file may hold the value and cannot be read: nothing can be said about it.
            row("folder where the file should be") << QByteArray() << true << unreadable;
        }
    }

    void damagedStore()
    {
        QFETCH(bool, shown);
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QFETCH(QString, error);
        if (asFolder)
            QVERIFY(QDir().mkpath(m_store->userFile()));
        else
            QVERIFY(writeFile(m_store->userFile(), content));

        if (!shown) {
            Config config;
            config.baseUrl = "kept";
            try {
                config.load();
                if (!error.isEmpty())
                    QFAIL("Config::load accepted the value");
            } catch (const ERegistryException &e) {
                QCOMPARE(e.message(), error);
            }
            if (!error.isEmpty())
                QCOMPARE(config.baseUrl, QString("kept"));
            return;
        }

        m_form->show();
        if (error.isEmpty())
            QCOMPARE(m_errors->texts, QStringList());
        else
            QCOMPARE(m_errors->texts, QStringList { error });
        QVERIFY(menuAnswers());

        m_errors->texts.clear();
        const QString repaired = m_server.baseUrl().toString();
        QVERIFY(answerConfig(enterBaseUrl(repaired, Confirm::OkButton, Entry::Pasted)));
        if (asFolder) {
            QCOMPARE(m_errors->texts.size(), 1);
            QVERIFY(m_errors->texts.first().startsWith("Failed to set data for 'BaseURL'"));
        } else {
            QCOMPARE(m_errors->texts, QStringList());
            QCOMPARE(Registry().readString("BaseURL"), repaired);
        }
        QCOMPARE(m_form->CurrentBaseURL, repaired);
    }

    // A store that cannot be written says where it is, whether written by Registry, saved by
    // Config or through "Config"; the new address is still used for this run.
    void unwritableStoreSaysWhere_data()
    {
        QTest::addColumn<QString>("through");
        QTest::newRow("Registry") << "Registry";
        QTest::newRow("Config::save") << "Config::save";
        QTest::newRow("Config") << "dialog";
    }

    void unwritableStoreSaysWhere()
    {
        QFETCH(QString, through);
        const bool throughDialog = through == "dialog";
        if (throughDialog)
            QVERIFY(showStaffPage());
        QVERIFY(m_store->blockUserFolder());
        const int before = m_server.requestCount("/desk/staff.php");
        const QString typed = m_server.url("/desk/").toString();
        const QString userFile = QDir::toNativeSeparators(m_store->userFile());

        QString message;
        Config config;
        config.baseUrl = typed;
        if (throughDialog) {
            QVERIFY(answerConfig(typed));
            QCOMPARE(m_errors->texts.size(), 1);
            message = m_errors->texts.first();
            QCOMPARE(m_form->CurrentBaseURL, typed);
        } else if (through == "Registry") {
            QVERIFY2(!Registry().writeString("BaseURL", typed, &message),
                     "Registry::writeString reported success");
        } else {
            const Config::Saved saved = config.save();
            QCOMPARE(saved.kept, Config::Kept::ForThisRunOnly);
            QCOMPARE(saved.location, userFile);
            message = saved.whyThisRunOnly;
            QCOMPARE(config.baseUrl, typed);
        }
        QVERIFY2(message.startsWith("Failed to set data for 'BaseURL'"), qPrintable(message));
        QVERIFY2(message.contains(userFile), qPrintable(message));
        if (throughDialog)
            QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/desk/staff.php"), before + 1,
                                      kLoadTimeout);
    }

    // "Config" says what becomes of an address that the store did not keep: used until the
    // program ends, nothing loaded for an empty one, or nothing loaded at all after a failed
    // write. The load timer of an address used for this run already runs when the message
    // shows.
    void notKeptAddressSaysWhatHappens_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("consequence");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("timerStarted");
        QTest::newRow("no write access")
                << false << "/desk/"
                << "The new address is used only until the program ends." << true << true;
        QTest::newRow("no write access, empty address")
                << false << ""
                << "Nothing new is loaded; the next start uses the stored address." << false
                << true;
        // Longer than the address stored: it does not fit on the full disk.
        QTest::newRow("write error") << true << "/a-new-and-much-longer-address/"
                                     << "The staff page stays as it was; choose Config again to "
                                        "save the address."
                                     << false << false;
    }

    void notKeptAddressSaysWhatHappens()
    {
        QFETCH(bool, writable);
        QFETCH(QString, typed);
        QFETCH(QString, consequence);
        QFETCH(bool, loaded);
        QFETCH(bool, timerStarted);
        QVERIFY(showStaffPage());
        const QUrl shown = adminPage()->url();
        const QString staffPage = typed + "staff.php";
        const int before = m_server.requestCount(staffPage);
        const QString address = typed.isEmpty() ? typed : m_server.url(typed).toString();
        const QByteArray stored = readFile(m_store->userFile());
        if (!writable)
            QVERIFY(m_store->blockUserFolder());
        // A real message box waits in an event loop of its own, where the timer ticks. (The
        // recorder puts its own display back when the test ends.)
        const auto timerAtMessage = std::make_shared<QList<bool>>();
        setErrorDisplay([timerAtMessage, recorder = m_errors.get(),
                         timer = QPointer<QTimer>(m_form->Timer1)](const QString &caption,
                                                                   const QString &text) {
            *timerAtMessage << (timer && timer->isActive());
            recorder->captions << caption;
            recorder->texts << text;
        });

        // The disk fills up only for the moment of saving: the engine writes files too.
        std::optional<FileSizeLimit> diskFull;
        QVERIFY(answerConfig([&](TCfgDlg *dialog) {
            if (writable)
                diskFull.emplace(stored.size());
            enterBaseUrl(address)(dialog);
        }));
        diskFull.reset();
        QCOMPARE(m_errors->texts.size(), 1);
        const QString message = m_errors->texts.first();
        QVERIFY2(message.startsWith("Failed to set data for 'BaseURL': it could not be saved in "
                                    + QDir::toNativeSeparators(m_store->userFile()) + " ("),
                 qPrintable(message));
        QVERIFY2(message.endsWith("). " + consequence), qPrintable(message));
        QCOMPARE(*timerAtMessage, QList<bool> { timerStarted });
        QCOMPARE(m_form->CurrentBaseURL, address);
        if (loaded) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(staffPage), before + 1, kLoadTimeout);
        } else {
            // The load timer, where it was started, has had its tick.
            QTRY_VERIFY_WITH_TIMEOUT(!m_form->Timer1->isActive(), kLoadTimeout);
            QCOMPARE(adminPage()->url(), shown);
            QCOMPARE(m_server.requestCount(staffPage), before);
        }
    }

    void loadFromUnwritableStore()
    {
        QVERIFY(m_store->blockUserFolder());
        Config config;
        config.baseUrl = "kept";
        QVERIFY(!config.load());
        QCOMPARE(config.baseUrl, QString("kept"));
    }

    void readsValueDeployedMachineWide_data()
    {
        QTest::addColumn<bool>("userStoreWritable");
        QTest::newRow("user store writable") << true;
        QTest::newRow("user store not writable") << false;
    }

    void readsValueDeployedMachineWide()
    {
        QFETCH(bool, userStoreWritable);
        QVERIFY(writeFile(m_store->systemFile(), "[General]\nBaseURL=http://intranet/quillory\n"));
        if (!userStoreWritable)
            QVERIFY(m_store->blockUserFolder());
        Config config;
        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, QString("http://intranet/quillory"));
        QCOMPARE(QFileInfo(m_store->userFile()).isFile(), false);
    }

    // The empty value of the first start is no choice of the user's: a base URL that the
    // administrator deploys machine-wide afterwards is used from the next start on.
    void emptyUserValueDoesNotHideLaterMachineWideValue()
    {
        Config config;
        QVERIFY(config.load());
        QVERIFY(readFile(m_store->userFile()).contains("BaseURL="));
        QVERIFY(writeFile(m_store->systemFile(), "[General]\nBaseURL=http://intranet/quillory\n"));

        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, QString("http://intranet/quillory"));

        config.baseUrl = "http://server/own";
        QVERIFY(config.save().inStore());
        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, QString("http://server/own"));
    }

    // On Windows the store is the machine's key, where a deployment for this program puts the
    // address, then the user's own key, written when the machine's cannot be, then the copy of the
    // machine's key that Windows gave the old 32-bit program when it could not write the machine's
    // key itself, and last the machine's key as the old program kept it (the 32-bit view).
    void windowsKeys()
    {
        const QString machine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Quillory";
        const std::vector<RegistryKey> keys = windowsStoreKeys();
        QCOMPARE(keys.size(), size_t(4));
        QCOMPARE(keys[0].path, machine);
        QCOMPARE(keys[0].view, RegistryView::Bits64);
        QVERIFY(keys[0].written);
        QCOMPARE(keys[1].path, QString("HKEY_CURRENT_USER\\Software\\Corvane\\Quillory"));
        QVERIFY(keys[1].written);
        QCOMPARE(keys[2].path,
                 QString("HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\"
                         "WOW6432Node\\Corvane\\Quillory"));
        QVERIFY(!keys[2].written);
        QCOMPARE(keys[3].path, machine);
        QCOMPARE(keys[3].view, RegistryView::Bits32);
        QVERIFY(!keys[3].written);
    }

    // Which of the Windows keys' values counts, as the old program's users saw it: with UAC
    // virtualisation a standard user's save overrode the machine's 32-bit value for that user.
    // Each row names the keys holding a value ("machine", "user", "virtual store", "machine
    // 32-bit"), an empty one marked with a trailing "=".
    void windowsReadOrder_data()
    {
        QTest::addColumn<QStringList>("holding");
        QTest::addColumn<QString>("counts");
        QTest::newRow("32-bit machine value and VirtualStore")
                << QStringList { "machine 32-bit", "virtual store" } << "virtual store";
        QTest::newRow("user key and VirtualStore")
                << QStringList { "user", "virtual store" } << "user";
        QTest::newRow("64-bit machine value and user key")
                << QStringList { "machine", "user" } << "machine";
        QTest::newRow("64-bit machine value and VirtualStore")
                << QStringList { "machine", "virtual store", "machine 32-bit" } << "machine";
        QTest::newRow("32-bit machine value only (an upgraded machine)")
                << QStringList { "machine 32-bit" } << "machine 32-bit";
        QTest::newRow("the user's empty first-start value gives way")
                << QStringList { "user=", "machine 32-bit" } << "machine 32-bit";
        QTest::newRow("an empty 64-bit machine value gives way")
                << QStringList { "machine=", "virtual store" } << "virtual store";
    }

    void windowsReadOrder()
    {
        QFETCH(QStringList, holding);
        QFETCH(QString, counts);
        const auto nameOf = [](const RegistryKey &key) {
            if (key.path.contains("VirtualStore"))
                return QString("virtual store");
            if (key.path.startsWith("HKEY_CURRENT_USER"))
                return QString("user");
            return QString(key.view == RegistryView::Bits32 ? "machine 32-bit" : "machine");
        };
        const std::vector<RegistryKey> keys = windowsStoreKeys();
        const auto valueAt = [&](int index) -> std::optional<QVariant> {
            const QString name = nameOf(keys[size_t(index)]);
            if (holding.contains(name))
                return QVariant("http://" + name.section(' ', 0, 0) + "/");
            if (holding.contains(name + "="))
                return QVariant(QString(""));
            return std::nullopt;
        };
        const std::optional<FoundValue> found = findValue(int(keys.size()), true, valueAt);
        QVERIFY(found);
        QCOMPARE(nameOf(keys[size_t(found->place)]), counts);
    }

    // "Config" says where the address went; an address kept for this run only is left to
    // "Config" to tell, with what becomes of it.
    void saveNamesThePlace_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("saved") << true;
        QTest::newRow("for this run only") << false;
    }

    void saveNamesThePlace()
    {
        QFETCH(bool, writable);
        if (!writable)
            QVERIFY(m_store->blockUserFolder());
        const QString userFile = QDir::toNativeSeparators(m_store->userFile());
        const QString before = status();
        m_form->CurrentBaseURL = "http://server/app";
        QString whyThisRunOnly;
        QCOMPARE(m_form->SaveConfig(&whyThisRunOnly), writable);
        if (writable) {
            QCOMPARE(status(), " The address is saved in " + userFile + ".");
            QCOMPARE(whyThisRunOnly, QString());
        } else {
            QCOMPARE(status(), before);
            QVERIFY2(whyThisRunOnly.startsWith("Failed to set data for 'BaseURL'"),
                     qPrintable(whyThisRunOnly));
            QVERIFY2(whyThisRunOnly.contains(userFile), qPrintable(whyThisRunOnly));
        }
        QCOMPARE(m_errors->texts, QStringList());
    }

    // The file that administrators import names the key and value the program reads.
    void deployedRegFileNamesTheKey()
    {
        const QString file = QUILLORY_SOURCE_DIR "/docs/deploy/base-url.reg";
        const QStringList lines = QString::fromLatin1(readFile(file)).split("\r\n");
        QCOMPARE(lines.value(0), QString("Windows Registry Editor Version 5.00"));
        const qsizetype key = lines.indexOf("[" + windowsStoreKeys().front().path + "]");
        QVERIFY2(key > 0, qPrintable(file));
        QVERIFY2(lines.value(key + 1).startsWith("\"BaseURL\"=\""),
                 qPrintable(lines.value(key + 1)));
    }

    // The Group Policy template writes the machine's key and value that the program reads first,
    // and its texts hold every string and presentation it refers to.
    void groupPolicyTemplateNamesTheKey()
    {
        const QString admx = QUILLORY_SOURCE_DIR "/packaging/windows/quillory.admx";
        const QString adml = QUILLORY_SOURCE_DIR "/packaging/windows/en-US/quillory.adml";
        QString key, policyClass, valueName, textId;
        QSet<QString> referenced, defined;
        QXmlStreamReader policies(readFile(admx));
        while (!policies.atEnd()) {
            if (policies.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = policies.attributes();
            if (policies.name() == u"policy") {
                key = attributes.value("key").toString();
                policyClass = attributes.value("class").toString();
            } else if (policies.name() == u"text") {
                valueName = attributes.value("valueName").toString();
                textId = attributes.value("id").toString();
            }
            for (const QXmlStreamAttribute &attribute : attributes) {
                static const QRegularExpression reference(R"(^\$\((string|presentation)\.(.+)\)$)");
                const QRegularExpressionMatch match = reference.match(attribute.value().toString());
                if (match.hasMatch())
                    referenced << match.captured(1) + "." + match.captured(2);
            }
        }
        QVERIFY2(!policies.hasError(), qPrintable(policies.errorString()));
        const RegistryKey machine = windowsStoreKeys().front();
        QCOMPARE(machine.view, RegistryView::Bits64);
        QCOMPARE("HKEY_LOCAL_MACHINE\\" + key, machine.path);
        QCOMPARE(policyClass, QString("Machine"));
        QCOMPARE(valueName, QString("BaseURL"));

        QString textBoxRef;
        QXmlStreamReader texts(readFile(adml));
        while (!texts.atEnd()) {
            if (texts.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString id = texts.attributes().value("id").toString();
            if (texts.name() == u"string")
                defined << "string." + id;
            else if (texts.name() == u"presentation")
                defined << "presentation." + id;
            else if (texts.name() == u"textBox")
                textBoxRef = texts.attributes().value("refId").toString();
        }
        QVERIFY2(!texts.hasError(), qPrintable(texts.errorString()));
        QVERIFY(!referenced.isEmpty());
        QCOMPARE(referenced - defined, QSet<QString>());
        QCOMPARE(textBoxRef, textId);
    }

    void failedWriteToWritableStore()
    {
        Config config;
        config.baseUrl = "http://server/old";
        QVERIFY(config.save().inStore());
        const QByteArray before = readFile(m_store->userFile());
        config.baseUrl = "http://server/a-new-and-much-longer-address/";
        try {
            FileSizeLimit diskFull(before.size());
            const Config::Saved saved = config.save();
            QFAIL(qPrintable(saved.inStore() ? QString("Config::save reported success")
                                             : "A writable store reported as not writable: "
                                             + saved.whyThisRunOnly));
        } catch (const ERegistryException &e) {
            QVERIFY2(e.message().startsWith("Failed to set data for 'BaseURL'"),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains("write error"), qPrintable(e.message()));
        }
        QCOMPARE(readFile(m_store->userFile()), before);
    }

    // An unreadable machine-wide file fails only what could be in it.
    void unreadableMachineWideFile_data()
    {
        QTest::addColumn<QByteArray>("userFile");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("value in the user file")
                << QByteArray("[General]\nBaseURL=http://mine/\n") << "http://mine/";
        QTest::newRow("no user file") << QByteArray() << QString();
        QTest::newRow("user file without the value")
                << QByteArray("[General]\nOther=1\n") << QString();
        // The empty value of a first start would not hide the administrator's.
        QTest::newRow("empty value in the user file")
                << QByteArray("[General]\nBaseURL=\n") << QString();
    }

    void unreadableMachineWideFile()
    {
        QFETCH(QByteArray, userFile);
        QFETCH(QString, loaded);
        if (!userFile.isEmpty())
            QVERIFY(writeFile(m_store->userFile(), userFile));
        QVERIFY(m_store->makeSystemFileUnreadable());

        Config config;
        config.baseUrl = "kept";
        try {
            QVERIFY(config.load());
            QVERIFY2(!loaded.isNull(), "a value that may be in the unreadable file was read");
            QCOMPARE(config.baseUrl, loaded);
        } catch (const ERegistryException &e) {
            QVERIFY2(loaded.isNull(), qPrintable(e.message()));
            QCOMPARE(e.message(), QString("Failed to get data for 'BaseURL'"));
            QCOMPARE(config.baseUrl, QString("kept"));
            // No empty value in the user file hides the one the administrator deployed.
            QCOMPARE(readFile(m_store->userFile()), userFile);
        }

        config.baseUrl = "http://server/saved";
        QVERIFY(config.save().inStore());
        QVERIFY(readFile(m_store->userFile()).contains("BaseURL=http://server/saved\n"));
    }

    void saveRepairsDamagedFile()
    {
        QVERIFY(writeFile(m_store->userFile(),
                          QByteArray("[General\nBaseURL=\x01\x02\xff\n=\n", 24)));
        Config config;
        config.baseUrl = "http://server/app/";
        QVERIFY(config.save().inStore());
        config.baseUrl.clear();
        QVERIFY(config.load());
        QCOMPARE(config.baseUrl, QString("http://server/app/"));
    }
};

QTEST_MAIN(TestStore)
#include "tst_store.moc"
