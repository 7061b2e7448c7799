#include "errors.h"
#include "testsupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

using Body = std::function<void()>;
Q_DECLARE_METATYPE(Body)

class TestErrors : public QObject
{
    Q_OBJECT

private slots:
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("letter") << "Cannot open"
                                << "Cannot open.";
        QTest::newRow("quote sorts before") << "Invalid data type for 'BaseURL'"
                                            << "Invalid data type for 'BaseURL'";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation sorts before") << "Stop!"
                                                  << "Stop!";
        QTest::newRow("parenthesis sorts before") << "(x)"
                                                  << "(x)";
        QTest::newRow("hyphen sorts before") << "a-"
                                             << "a-";
        QTest::newRow("slash sorts after") << "http://a/"
                                           << "http://a/.";
        QTest::newRow("digit") << "port 80"
                               << "port 80.";
        QTest::newRow("non-ASCII") << "Größe"
                                   << "Größe.";
        QTest::newRow("single dot") << "."
                                    << ".";
    }

    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(standardErrorText(message), shown);
    }

    void guardShowsWhatEscapes_data()
    {
        QTest::addColumn<Body>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing thrown") << Body([] {}) << QStringList();
        QTest::newRow("program exception")
                << Body([] { throw ERegistryException("Failed to get data for 'BaseURL'"); })
                << QStringList { "Failed to get data for 'BaseURL'" };
        QTest::newRow("standard exception") << Body([] { throw std::runtime_error("disk full"); })
                                            << QStringList { "disk full." };
        QTest::newRow("anything else has an empty message")
                << Body([] { throw 42; }) << QStringList { "" };
    }

    void guardShowsWhatEscapes()
    {
        QFETCH(Body, body);
        QFETCH(QStringList, shown);
        ErrorRecorder errors;
        guarded(body);
        QCOMPARE(errors.texts, shown);
        for (const QString &caption : std::as_const(errors.captions))
            QCOMPARE(caption, QString("Quillory Desktop"));
    }

    void guardedSlotRunsTheMethod()
    {
        struct Counter
        {
            int total = 0;
            void add(int n)
            {
                if (n < 0)
                    throw Exception("negative");
                total += n;
            }
        } counter;
        ErrorRecorder errors;
        auto slot = guardedSlot(&counter, &Counter::add);
        slot(2);
        slot(-1);
        slot(3);
        QCOMPARE(counter.total, 5);
        QCOMPARE(errors.texts, QStringList { "negative." });
    }

    void handlerThrowingInTheEventLoopIsShownAndTheLoopGoesOn()
    {
        ErrorRecorder errors;
        QTimer failing, next;
        failing.setSingleShot(true);
        next.setSingleShot(true);
        int ticks = 0;
        connect(&failing, &QTimer::timeout, &failing, guardedSlot([] { throw Exception("tick"); }));
        connect(&next, &QTimer::timeout, &next, guardedSlot([&ticks] { ++ticks; }));
        failing.start(0);
        next.start(1);
        QTRY_COMPARE(ticks, 1);
        QCOMPARE(errors.texts, QStringList { "tick." });
    }

    // The real error box shows a message that quotes a server or the operator as it is.
    void errorBoxShowsTheMessageAsText()
    {
        const QString message = "Cannot open \"<img width=900 height=900>\"";
        QString shown;
        int height = 0;
        QTimer answer;
        connect(&answer, &QTimer::timeout, &answer, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            const auto *label = box->findChild<QLabel *>("qt_msgbox_label");
            shown = label->text();
            height = label->sizeHint().height();
            box->accept();
        });
        answer.start(10);
        showStandardError(message);
        QCOMPARE(shown, message);
        // As markup the message would hold an empty picture of 900 x 900 pixels.
        QVERIFY(height < 100);
    }
};

QTEST_MAIN(TestErrors)
#include "tst_errors.moc"
