// What start-up sets up before the first window: the program's name without a display name, Qt's own texts
// in Chinese, and the splash out of the way of a fatal message.
#include "support/TestEnv.h"

#include "core/Splash.h"
#include "core/Startup.h"
#include "ui/Localisation.h"
#include "ui/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class TestAppSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void titlesAreTheCaptionsAlone();
    void qtTextsInChinese_data();
    void qtTextsInChinese();
    void contextMenuAndCalendarInChinese();
    void installingTwiceKeepsOneTranslator();
    void fileDialogColumnsInChinese();
    void fatalMessageAfterTheSplash_data();
    void fatalMessageAfterTheSplash();
};

namespace {

// Notes, when a box is shown, whether a splash is still on the screen.
class SplashWatch : public PromptScript {
public:
    QList<bool> splashUp;
    Prompt::Button message(const Prompt::Message& m) override {
        bool up = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            up = up || (qobject_cast<TFrmSplash*>(w) && w->isVisible());
        splashUp << up;
        return PromptScript::message(m);
    }
};

} // namespace

void TestAppSetup::initTestCase() {
    Startup::setUpApplication(*qApp);
}

// Qt appends an application display name to every window title; the program sets none, so the window
// manager shows the caption and nothing more. Without a display name, Qt reports the application name.
void TestAppSetup::titlesAreTheCaptionsAlone() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("栎川介绍信管理系统"));
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("probe"));
    const QString display = QApplication::applicationDisplayName();
    QApplication::setApplicationName(name);
    QCOMPARE(display, QStringLiteral("probe"));
}

void TestAppSetup::qtTextsInChinese_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("chinese"); // a part of the translation
    QTest::newRow("edit field's copy") << "QLineEdit" << "&Copy" << "复制";
    QTest::newRow("edit field's paste") << "QLineEdit" << "&Paste" << "粘贴";
    QTest::newRow("file dialog") << "QFileDialog" << "File &name:" << "文件名";
    QTest::newRow("standard button") << "QPlatformTheme" << "Cancel" << "取消";
}

void TestAppSetup::qtTextsInChinese() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, chinese);
    const QString text = QCoreApplication::translate(qPrintable(context), qPrintable(source));
    QVERIFY2(text.contains(chinese), qPrintable(text));
}

// The widgets themselves, as the user meets them.
void TestAppSetup::contextMenuAndCalendarInChinese() {
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << a->text();
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("全选")), qPrintable(texts.join(' ')));

    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().language(), QLocale::Chinese);
    QCOMPARE(calendar.locale().monthName(3), QStringLiteral("三月"));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

void TestAppSetup::installingTwiceKeepsOneTranslator() {
    QVERIFY(Localisation::install(*qApp));
    QCOMPARE(qApp->findChildren<QTranslator*>(QStringLiteral("qtbase_zh_CN"), Qt::FindDirectChildrenOnly).size(), 1);
}

// Qt's own file dialog, as Prompt opens it: its columns, the kind of a folder and the sizes in Chinese, as
// far as Qt's Chinese translation has them.
void TestAppSetup::fileDialogColumnsInChinese() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    for (const auto& [name, size] : {std::pair{"小.txt", 500}, std::pair{"大.fr3", 5000}}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    QStringList headers, rows;
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* m = tree ? tree->model() : nullptr;
        if (!m || m->rowCount(tree->rootIndex()) < 3)
            return; // the folder is still being read
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c, tree->rootIndex()).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        seen = true;
        dialog->reject();
    });
    poll.start(50);
    Prompt prompt;
    prompt.getOpenFileName(nullptr, QStringLiteral("打开"), dir.path(), QStringLiteral("全部文件 (*)"));
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(headers.mid(0, 4), (QStringList{"名称", "体积", "类型", "修改日期"}));
    const QString all = rows.join(QLatin1Char('\n'));
    QVERIFY2(rows.filter(QStringLiteral("子文件夹|")).value(0).contains(QStringLiteral("|文件夹|")), qPrintable(all));
    QVERIFY2(rows.filter(QStringLiteral("小.txt|")).value(0).contains(QStringLiteral("500 字节")), qPrintable(all));
    for (const char* english : {"Folder", "bytes", "KiB", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                "Oct", "Nov", "Dec"})
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
}

void TestAppSetup::fatalMessageAfterTheSplash_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("opens");
    QTest::newRow("database missing") << "missing" << false;
    QTest::newRow("database unreadable") << "text" << false;
    QTest::newRow("database fine") << "" << true;
}

void TestAppSetup::fatalMessageAfterTheSplash() {
    QFETCH(QString, damage);
    QFETCH(bool, opens);
    TestEnv env;
    QVERIFY(env.ok());
    env.db().close();
    if (damage == QLatin1String("missing")) {
        QVERIFY(QFile::remove(env.databasePath()));
    } else if (damage == QLatin1String("text")) {
        QFile f(env.databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("这不是数据库。").repeated(400));
    }
    SplashWatch watch;
    env.prompt.setBackend(&watch);
    auto splash = std::make_unique<TFrmSplash>();
    splash->Timer1.start(10); // the second it stands is not what this test is about
    QPointer<TFrmSplash> seen = splash.get();
    TDataFrmCon data;
    QCOMPARE(Startup::openDatabaseAfterSplash(std::move(splash), data, env.folder(), env.settings, env.prompt), opens);
    QVERIFY(seen.isNull());
    QCOMPARE(watch.splashUp, opens ? QList<bool>{} : QList<bool>{false});
    if (!opens)
        QVERIFY(watch.lastText().contains(QStringLiteral("系统停止运行")));
    env.prompt.setBackend(&env.script);
}

QTEST_MAIN(TestAppSetup)
#include "tst_appsetup.moc"
