// Long work on a worker thread: its result comes back to the window's thread, 取消 stops it, a failure comes
// back as a value, questions reach the clerk on the window's thread, and the window's event loop keeps running.
#include "support/TestEnv.h"

#include "db/Database.h"
#include "db/SecondConnection.h"
#include "ui/BackgroundTask.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace {

struct Outcome {
    bool ok = false;
    QString error;
    int steps = 0;
};

// Sleeps in small steps on the worker until ms have passed or 取消 was pressed.
Outcome busyFor(WorkControl& control, int ms) {
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (control.cancelled()) {
            out.error = QStringLiteral("已取消");
            return out;
        }
        control.setProgress(clock.elapsed(), ms);
        QThread::msleep(5);
        ++out.steps;
    }
    out.ok = true;
    return out;
}

ProgressWindow* shownProgress() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<ProgressWindow*>(top); w && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestBackgroundTask : public QObject {
    Q_OBJECT
private slots:
    void theWorkRunsOnAWorkerAndItsResultComesBackHere() {
        QThread* workedOn = nullptr;
        const Outcome out = BackgroundTask::run({}, [&](WorkControl& control) {
            workedOn = QThread::currentThread();
            return busyFor(control, 50);
        });
        QVERIFY(out.ok);
        QVERIFY(out.steps > 0);
        QVERIFY(workedOn != nullptr);
        QVERIFY(workedOn != QThread::currentThread());
        QVERIFY(!BackgroundTask::isRunning());
    }

    // The window's thread answers a timer every 10 ms; while the work takes 600 ms, no gap is as long as
    // the work (with the work run on this thread, the gap would be all of it).
    void theWindowsEventLoopKeepsRunning() {
        QTimer tick;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        int ticks = 0;
        connect(&tick, &QTimer::timeout, this, [&] {
            longest = qMax(longest, sinceTick.restart());
            ++ticks;
        });
        tick.start(10);
        sinceTick.start();
        const Outcome out = BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在工作……"), false, 100},
                                                [](WorkControl& control) { return busyFor(control, 600); });
        longest = qMax(longest, sinceTick.elapsed());
        QVERIFY(out.ok);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(longest < 300, qPrintable(QStringLiteral("longest stall %1 ms").arg(longest)));
    }

    void cancelStopsTheWork() {
        bool clicked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            ProgressWindow* w = shownProgress();
            if (!w)
                return;
            auto* cancel = w->findChild<QPushButton*>(QStringLiteral("BtnCancel"));
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked = true;
            poll.stop();
        });
        poll.start(10);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在工作……"), true, 0},
                                                [](WorkControl& control) { return busyFor(control, 20000); });
        QVERIFY(clicked);
        QVERIFY(!out.ok);
        QCOMPARE(out.error, QStringLiteral("已取消"));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!shownProgress());
    }

    // Without 取消 the window offers no button, and neither Esc nor closing it ends it or the work.
    void workThatMustNotStopOffersNoCancel() {
        bool looked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            ProgressWindow* w = shownProgress();
            if (!w)
                return;
            poll.stop();
            looked = true;
            QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("BtnCancel")));
            QTest::keyClick(w, Qt::Key_Escape);
            w->close();
            QVERIFY(w->isVisible());
        });
        poll.start(10);
        const Outcome out = BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在备份……"), false, 0},
                                                [](WorkControl& control) { return busyFor(control, 500); });
        QVERIFY(looked);
        QVERIFY(out.ok);
    }

    void theWindowShowsTheWorksTextAndProgress() {
        QString seenText;
        int seenValue = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (ProgressWindow* w = shownProgress()) {
                seenText = w->labelText();
                seenValue = qMax(seenValue, w->value());
            }
        });
        poll.start(20);
        BackgroundTask::run({nullptr, QStringLiteral("提示"), QStringLiteral("正在准备……"), false, 0}, [](WorkControl& control) {
            control.setText(QStringLiteral("正在复制第二张表"));
            for (int i = 0; i <= 40; ++i) {
                control.setProgress(i, 40);
                QThread::msleep(10);
            }
        });
        QCOMPARE(seenText, QStringLiteral("正在复制第二张表"));
        QVERIFY2(seenValue > 500, qPrintable(QString::number(seenValue)));
    }

    void aFailureComesBackAsTheWorksValue() {
        const Outcome out = BackgroundTask::run({}, [](WorkControl&) {
            Outcome o;
            o.error = QStringLiteral("磁盘已满");
            return o;
        });
        QVERIFY(!out.ok);
        QCOMPARE(out.error, QStringLiteral("磁盘已满"));
    }

    void anExceptionOfTheWorkIsThrownHere() {
        bool caught = false;
        try {
            BackgroundTask::run({}, [](WorkControl&) -> int { throw std::runtime_error("no memory"); });
        } catch (const std::runtime_error& e) {
            caught = QByteArray(e.what()) == "no memory";
        }
        QVERIFY(caught);
        QVERIFY(!BackgroundTask::isRunning());
    }

    // A question in the middle of the work is asked on the window's thread while the worker waits for it.
    void aQuestionIsAskedOnTheWindowsThread() {
        QThread* askedOn = nullptr;
        const bool answer = BackgroundTask::run({}, [&](WorkControl& control) {
            bool yes = false;
            control.onWindowThread([&] {
                askedOn = QThread::currentThread();
                yes = true;
            });
            return yes;
        });
        QVERIFY(answer);
        QCOMPARE(askedOn, QThread::currentThread());
    }

    // Whoever would change what the work reads (the letter list's reload after a colleague's save) can
    // tell that work is under way.
    void workInProgressIsKnown() {
        QVERIFY(!BackgroundTask::isRunning());
        bool runningInside = false;
        QTimer::singleShot(20, this, [&] { runningInside = BackgroundTask::isRunning(); });
        BackgroundTask::run({}, [](WorkControl& control) { busyFor(control, 200); });
        QVERIFY(runningInside);
        QVERIFY(!BackgroundTask::isRunning());
    }

    // The worker reads through a connection of its own, opened on what the window's is connected to.
    void theWorkerOpensAConnectionOfItsOwn() {
        TestEnv env;
        QVERIFY(env.ok());
        env.exec(QStringLiteral("Insert Into R_Item (ItemID, Year, YearText) Values (7, 2020, '2020年')"));
        const QByteArray key = env.settings.databaseKey();
        Database& window = env.db();
        const QVariant count = BackgroundTask::run({}, [&](WorkControl&) {
            Database own;
            QString error;
            if (!SecondConnection::open(own, window, key, &error))
                return QVariant(error);
            return own.scalar(QStringLiteral("SELECT COUNT(*) FROM R_Item WHERE ItemID = 7"), {}, &error);
        });
        QCOMPARE(count.toInt(), 1);
        // The window's connection is still its own and still works.
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM R_Item WHERE ItemID = 7")).toInt(), 1);
        Database closed;
        Database other;
        QString error;
        QVERIFY(!SecondConnection::open(other, closed, key, &error));
        QVERIFY(!other.isOpen());
    }

    void cleanup() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<ProgressWindow*>(top))
                top->close();
    }
};

QTEST_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
