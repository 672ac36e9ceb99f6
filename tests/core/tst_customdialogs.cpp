// The run-time text entry dialog and the combo-box filler.
#include "support/Modal.h"
#include "support/TestEnv.h"

#include "core/CustomDialogs.h"
#include "core/PubModule.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

// Each slot drives the dialog through runDialog, or calls FillComboFromTable against its own fresh
// TestEnv; Qt Test runs cleanup, and so closeLeftovers, after every test function, whether it
// passed or failed.
class TestCustomDialogs : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { closeLeftovers(); }
    void cancelLeavesValue_data();
    void cancelLeavesValue();
    void confirmReturnsLinesWithCrLf_data();
    void confirmReturnsLinesWithCrLf();
    void layoutFollowsFont();
    void averageCharSizeGrowsWithFont();
    void fillComboInIdOrder();
    void fillComboEmptyTable();
    void fillComboRefusesUnknownNames_data();
    void fillComboRefusesUnknownNames();
    void trimBlanks_data();
    void trimBlanks();

private:
    // Runs InputMemoQuery while act works on the open dialog.
    static bool runDialog(QString& value, const std::function<void(QDialog*)>& act,
                          const QString& prompt = QStringLiteral("请输入新增人员姓名：")) {
        // The handler is set up before InputMemoQuery is called, because the query only returns
        // once act has closed the dialog; act therefore runs while the dialog is open.
        whenModal([act](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            // QVERIFY in a lambda returns from the lambda only, so a window that is not a QDialog
            // records a failure and skips act; it does not end the test function.
            QVERIFY(dialog);
            act(dialog);
        });
        // value is passed by reference: the callers check it after return, both when the dialog is
        // confirmed and when it is cancelled.
        return InputMemoQuery(QStringLiteral("新增"), prompt, value);
    }
};

void TestCustomDialogs::cancelLeavesValue_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close") << "close";
}

// Each of the three ways of dismissing the dialog (Cancel button, Escape, closing the window) must
// return false and leave value as it was.
void TestCustomDialogs::cancelLeavesValue() {
    QFETCH(QString, how);
    QString value = QStringLiteral("原来的");
    const bool answer = runDialog(value, [how](QDialog* d) {
        // The memo is edited before dismissing, so the test proves that an edit is thrown away,
        // not just that nothing was typed.
        d->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("改过的"));
        if (how == "button")
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->close();
    });
    QVERIFY(!answer);
    QCOMPARE(value, QStringLiteral("原来的"));
}

void TestCustomDialogs::confirmReturnsLinesWithCrLf_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed"); // null: leave the memo as it came
    QTest::addColumn<QString>("result");
    // The result always ends each line with CRLF: an untouched "张三" comes back as "张三\r\n", and a
    // typed trailing break adds no empty line ("王五\n" gives "王五\r\n"); an empty memo gives an
    // empty string.
    QTest::newRow("unchanged one line") << QStringLiteral("张三") << QString() << QStringLiteral("张三\r\n");
    QTest::newRow("two lines") << QString() << QStringLiteral("张三\n李四") << QStringLiteral("张三\r\n李四\r\n");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("ends with break") << QString() << QStringLiteral("王五\n") << QStringLiteral("王五\r\n");
}

void TestCustomDialogs::confirmReturnsLinesWithCrLf() {
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QString value = initial;
    const bool answer = runDialog(value, [typed, initial](QDialog* d) {
        auto* memo = d->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        QCOMPARE(memo->toPlainText(), initial);
        // The whole initial text must be selected when the dialog opens; with an empty initial
        // value both sides are empty.
        QCOMPARE(memo->textCursor().selectedText(), initial); // all of it selected
        // A null typed value, not an empty one, means the memo is left as the dialog filled it.
        if (!typed.isNull())
            memo->setPlainText(typed);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    QVERIFY(answer);
    QCOMPARE(value, result);
}

void TestCustomDialogs::layoutFollowsFont() {
    QString value;
    QRect memoGeometry, okGeometry, cancelGeometry;
    QSize client;
    QString caption, okText, cancelText;
    runDialog(value, [&](QDialog* d) {
        memoGeometry = d->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->geometry();
        okGeometry = d->findChild<QPushButton*>(QStringLiteral("BtnOK"))->geometry();
        cancelGeometry = d->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->geometry();
        okText = d->findChild<QPushButton*>(QStringLiteral("BtnOK"))->text();
        cancelText = d->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->text();
        client = d->size();
        caption = d->windowTitle();
        d->reject();
    });
    // The expected sizes are computed from 9-point 宋体, so these comparisons hold only if the
    // dialog lays itself out with that same font.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    const QSize unit = AverageCharSize(font);
    // m computes a*b/c rounded half up, in 64 bits so the product cannot overflow; for example
    // m(14, 13, 8) = (364 + 8) / 16 = 23, where 182/8 = 22.75.
    auto m = [](int a, int b, int c) { return int((qint64(a) * b * 2 + c) / (2 * c)); };
    QCOMPARE(caption, QStringLiteral("新增"));
    QCOMPARE(okText, QStringLiteral("确定(&O)"));
    QCOMPARE(cancelText, QStringLiteral("取消(&C)"));
    // Horizontal sizes are in quarters of the average character width and the button height is in
    // eighths of its height; the memo height of 160 and the 10-pixel gaps do not scale with the
    // font.
    QCOMPARE(client.width(), m(200, unit.width(), 4));
    QCOMPARE(memoGeometry.left(), m(8, unit.width(), 4));
    QCOMPARE(memoGeometry.width(), m(184, unit.width(), 4));
    QCOMPARE(memoGeometry.height(), 160);
    // QRect::bottom() is top + height - 1, hence the + 1 before adding the 10-pixel gap.
    QCOMPARE(okGeometry.top(), memoGeometry.bottom() + 1 + 10);
    QCOMPARE(okGeometry.left(), m(90, unit.width(), 4));
    QCOMPARE(cancelGeometry.left(), m(143, unit.width(), 4));
    QCOMPARE(okGeometry.width(), m(50, unit.width(), 4));
    QCOMPARE(okGeometry.height(), m(14, unit.height(), 8));
    QCOMPARE(client.height(), cancelGeometry.bottom() + 1 + 10);
}

void TestCustomDialogs::averageCharSizeGrowsWithFont() {
    QFont small(QStringLiteral("宋体"));
    small.setPointSize(9);
    QFont large = small;
    large.setPointSize(18);
    const QSize a = AverageCharSize(small);
    const QSize b = AverageCharSize(large);
    QVERIFY(a.width() > 0 && a.height() > 0);
    QVERIFY(b.width() > a.width());
    QVERIFY(b.height() > a.height());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width is the integer average advance over the 52 Latin letters, truncated, not rounded.
    QCOMPARE(a.width(), QFontMetrics(small).horizontalAdvance(letters) / 52);
}

void TestCustomDialogs::fillComboInIdOrder() {
    TestEnv env;
    QVERIFY(env.ok());
    // The rows are inserted out of ID order, so the expected list proves ordering by ID rather
    // than by insertion or by name.
    env.exec(QStringLiteral("INSERT INTO E_Auditing (ID, Name) VALUES (3, '丙'), (1, '甲'), (2, '乙')"));
    QComboBox combo;
    // A leftover item shows that the filler clears the combo before adding rows.
    combo.addItem(QStringLiteral("旧的"));
    QVERIFY(FillComboFromTable(env.ctx(), &combo, QStringLiteral("E_Auditing"), QStringLiteral("Name")));
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    QVERIFY(env.script.shown.isEmpty());
}

void TestCustomDialogs::fillComboEmptyTable() {
    TestEnv env;
    QVERIFY(env.ok());
    QComboBox combo;
    combo.addItem(QStringLiteral("旧的"));
    // A success with no rows must still remove the old item.
    QVERIFY(FillComboFromTable(env.ctx(), &combo, QStringLiteral("E_AQR"), QStringLiteral("Name")));
    QCOMPARE(combo.count(), 0);
}

void TestCustomDialogs::fillComboRefusesUnknownNames_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("unknown table") << QStringLiteral("E_Nobody") << QStringLiteral("Name");
    QTest::newRow("unknown field") << QStringLiteral("E_XMJL") << QStringLiteral("Nom");
    // The names that carry SQL must be refused before any query runs, not spliced into one.
    QTest::newRow("SQL in table name") << QStringLiteral("E_XMJL; DELETE FROM E_XMJL") << QStringLiteral("Name");
    QTest::newRow("SQL in field name") << QStringLiteral("E_XMJL") << QStringLiteral("Name from E_XMJL --");
}

void TestCustomDialogs::fillComboRefusesUnknownNames() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('甲')"));
    QComboBox combo;
    combo.addItem(QStringLiteral("旧的"));
    QString error;
    // Passing the optional error string checks that a refusal fills it in.
    QVERIFY(!FillComboFromTable(env.ctx(), &combo, table, field, &error));
    QCOMPARE(combo.count(), 0);
    QVERIFY(!error.isEmpty());
    // E_XMJL still holds its one row, so no statement hidden in a name was executed.
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM E_XMJL")).toInt(), 1);
}

void TestCustomDialogs::trimBlanks_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blanks") << QStringLiteral("  张三  ") << QStringLiteral("张三");
    QTest::newRow("line breaks") << QStringLiteral("\r\n张三\r\n") << QStringLiteral("张三");
    // Only the ends are trimmed; the CRLF between the two names stays.
    QTest::newRow("inner break kept") << QStringLiteral(" 张三\r\n李四\r\n") << QStringLiteral("张三\r\n李四");
    QTest::newRow("tab") << QStringLiteral("\t张三") << QStringLiteral("张三");
    // Input made only of blanks trims to an empty string.
    QTest::newRow("only blanks") << QStringLiteral(" \r\n ") << QString();
}

void TestCustomDialogs::trimBlanks() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TrimBlanks(in), out);
}

QTEST_MAIN(TestCustomDialogs)
#include "tst_customdialogs.moc"
