// The company dialog: its checks, where it stores, and how each way of closing behaves.
#include "support/TestEnv.h"

#include "refdata/CorpInfo.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {

// The six edits, in the same order as the columns of ColumnList, so index i of EditNames matches
// column i of each row corpRows returns; the tests that fill or read all six fields rely on that
// pairing.
const char* const EditNames[] = {"TxtCorpName",   "TxtTel",         "TxtFax",
                                 "TxtCorpAddres", "TxtLicenceName", "TxtRefID"};
// Spliced with arg into the SELECT of corpRows and into every INSERT here, so rows are written and
// read back in one column order.
const QString ColumnList =
    QStringLiteral("CorpName, CorpTel, CorpFax, CorpAddress, LicenceName, RefCodeShort");
// The two refusal texts; each checksRefuse row expects exactly one of them as the only prompt
// shown.
const QString NameMessage = QStringLiteral("错误：公司名称不能为空，请重新输入?");
const QString PrefixMessage = QStringLiteral("错误：介绍信编号简称不能为空，请重新输入?");

// Stops the whole run with qFatal when no edit has that object name, so callers use the pointer
// unchecked.
QLineEdit* edit(QWidget& dialog, const char* name) {
    auto* e = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    if (!e)
        qFatal("no edit %s", name);
    return e;
}

// The six stored values of every R_Corp row, in table order.
QList<QStringList> corpRows(TestEnv& env) {
    // Reads through its own query on the test database, not the dialog's, so each call shows what
    // is stored at that moment.
    TADOClass q(env.db(), env.prompt);
    q.Search(QStringLiteral("Select %1 From R_Corp").arg(ColumnList));
    QList<QStringList> rows;
    for (int r = 0; r < q.Query().recordCount(); ++r) {
        QStringList row;
        // A NULL column becomes the marker <null>, so comparing with a list that holds an empty
        // string also proves the column was not left NULL.
        for (int c = 0; c < 6; ++c)
            row << (q.Query().value(r, c).isNull() ? QStringLiteral("<null>") : q.Query().text(r, c));
        rows << row;
    }
    return rows;
}

// Show alone does not make the window active; the Escape key clicks and focus checks below need an
// active window, so this waits until Qt reports it active.
void showActive(QDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

} // namespace

class TestCorpInfo : public QObject {
    Q_OBJECT

private slots:
    void looksAsDescribed();
    void emptyTableCreatesFirstRow();
    void firstRowLoadedAndUpdated();
    void checksRefuse_data();
    void checksRefuse();
    void closeButtonClosesWhenFilled();
    void closeBoxClosesWithoutChecks();
    void failedPostKeepsDialog();
    void fieldsTakeTheirColumnsSize();
};

void TestCorpInfo::looksAsDescribed() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmCorpInfo dialog(env.ctx());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("资料"));
    // The hint carries a CR followed by spaces; the edit and the suffix label share it verbatim,
    // and the tooltip check below expects the CR shown as a line break.
    const QString refHint = QStringLiteral("说明：如果在<编号简称>中输入\"浙建介NO：\"那么在\r     "
                                           "介绍信输出中显示\"浙建介NO：2009001号\"字样。");
    QCOMPARE(edit(dialog, "TxtRefID")->toolTip(), refHint);
    auto* suffix = dialog.findChild<QLabel*>(QStringLiteral("LblRefID"));
    QVERIFY(suffix);
    QCOMPARE(suffix->text(), QStringLiteral("号     说明：如\"浙建介NO\""));
    QCOMPARE(suffix->toolTip(), refHint);
    // The CR of the prefix hint shows as a line break.
    showActive(dialog);
    QLineEdit* prefix = edit(dialog, "TxtRefID");
    // A ToolTip help event at a point inside the prefix edit, with its matching global position,
    // makes the edit show its tooltip as hovering would; QTRY_VERIFY polls until it is visible.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), prefix->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(prefix, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString(refHint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    QToolTip::hideText();
    QCOMPARE(edit(dialog, "TxtTel")->toolTip(),
             QStringLiteral("提示：请在此处输入当前介绍信所属公司名称的联系电话。"));
    QVERIFY(edit(dialog, "TxtFax")->toolTip().isEmpty());
    // Every edit lies inside the dialog and clear of the buttons.
    const QRect client = dialog.rect();
    // The top of BtnOK marks where the buttons begin; each edit's rectangle, mapped into dialog
    // coordinates, must lie inside the dialog and end above it.
    const int buttonsTop = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->geometry().top();
    for (const char* name : EditNames) {
        QLineEdit* e = edit(dialog, name);
        const QRect r(e->mapTo(&dialog, QPoint(0, 0)), e->size());
        QVERIFY2(client.contains(r) && r.bottom() < buttonsTop, name);
    }
}

void TestCorpInfo::emptyTableCreatesFirstRow() {
    TestEnv env;
    QVERIFY(env.ok());
    // The table starts empty, so OK has to insert a first row rather than update one.
    QCOMPARE(corpRows(env).size(), 0);
    TFrmCorpInfo dialog(env.ctx());
    for (const char* name : EditNames)
        QVERIFY2(edit(dialog, name)->text().isEmpty(), name);
    // Leading and trailing blanks and an empty fax: the final comparison with these same strings
    // shows each value stored exactly as typed, untrimmed, and the empty fax as an empty string.
    const QStringList typed = {
        QStringLiteral(" 甲建设集团 "), QStringLiteral("0571-1234"), QString(),
        QStringLiteral("杭州 "),        QStringLiteral("  王五"),    QStringLiteral("浙建介NO：")};
    for (int i = 0; i < 6; ++i)
        edit(dialog, EditNames[i])->setText(typed[i]);
    showActive(dialog);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    QVERIFY(env.script.shown.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(corpRows(env), QList<QStringList>{typed});
}

void TestCorpInfo::firstRowLoadedAndUpdated() {
    TestEnv env;
    QVERIFY(env.ok());
    // Two rows exist; the dialog loads and updates only the first, and the second row's name is
    // checked unchanged at the end.
    env.exec(QStringLiteral("Insert Into R_Corp (%1) Values ('甲公司','1','2','地址','张三','甲介')")
                 .arg(ColumnList));
    env.exec(QStringLiteral("Insert Into R_Corp (%1) Values ('乙公司','9','9','别处','李四','乙介')")
                 .arg(ColumnList));
    TFrmCorpInfo dialog(env.ctx());
    const QStringList loaded = {QStringLiteral("甲公司"), QStringLiteral("1"),    QStringLiteral("2"),
                                QStringLiteral("地址"),   QStringLiteral("张三"), QStringLiteral("甲介")};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(edit(dialog, EditNames[i])->text(), loaded[i]);
    edit(dialog, "TxtCorpName")->setText(QStringLiteral("甲集团  "));
    edit(dialog, "TxtFax")->clear();
    // Called directly on the unshown dialog; it still saves and sets the result to Accepted.
    dialog.BtnOKClick();
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<QStringList> rows = corpRows(env);
    QCOMPARE(rows.size(), 2);
    QStringList expected = loaded;
    // Trailing blanks stay in the name and the cleared fax reads back empty, not <null>.
    expected[0] = QStringLiteral("甲集团  ");
    expected[2] = QString();
    QCOMPARE(rows[0], expected);
    QCOMPARE(rows[1][0], QStringLiteral("乙公司"));
}

// Every field takes at most the 255 characters of its column; what is stored is what the field shows.
void TestCorpInfo::fieldsTakeTheirColumnsSize() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmCorpInfo dialog(env.ctx());
    // 600 characters is more than twice the limit; setText cuts each edit to 255, and the saved
    // row holds those same 255 characters in all six columns.
    const QString tooLong(600, QChar(u'公'));
    for (const char* name : EditNames) {
        edit(dialog, name)->setText(tooLong);
        QCOMPARE(edit(dialog, name)->text().size(), 255);
    }
    dialog.BtnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<QStringList> rows = corpRows(env);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0], QStringList(6, QString(255, QChar(u'公'))));
}

void TestCorpInfo::checksRefuse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("how"); // ok, cancel or escape
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Three cases crossed with three ways of leaving give nine rows; the second case has both
    // fields blank and expects the name message, so the name is checked before the prefix and
    // blanks count as empty.
    const struct {
        const char* tag;
        QString name, prefix, message;
        const char* focus;
    } cases[] = {
        {"empty name", QString(), QStringLiteral("甲介"), NameMessage, "TxtCorpName"},
        {"blank name before blank prefix", QStringLiteral("   "), QString(), NameMessage, "TxtCorpName"},
        {"blank prefix", QStringLiteral("甲公司"), QStringLiteral("  "), PrefixMessage, "TxtRefID"},
    };
    for (const auto& c : cases)
        for (const char* how : {"ok", "cancel", "escape"})
            QTest::addRow("%s, %s", c.tag, how) << c.name << c.prefix << QString::fromLatin1(how) << c.message
                                                << QString::fromLatin1(c.focus);
}

void TestCorpInfo::checksRefuse() {
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TestEnv env;
    QVERIFY(env.ok());
    // An existing row, so comparing with before proves a refused attempt leaves the stored values
    // as they were.
    env.exec(QStringLiteral("Insert Into R_Corp (%1) Values ('旧名','','','','','旧介')").arg(ColumnList));
    const QList<QStringList> before = corpRows(env);
    TFrmCorpInfo dialog(env.ctx());
    edit(dialog, "TxtCorpName")->setText(name);
    edit(dialog, "TxtRefID")->setText(prefix);
    showActive(dialog);
    // Start from the other required edit, so that the check has to move the focus.
    QLineEdit* other = edit(dialog, focus == QLatin1String("TxtRefID") ? "TxtCorpName" : "TxtRefID");
    other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), other);
    // Cancel and Escape run the same required-field checks as OK: every row, whatever the way,
    // expects the same message and a dialog still open.
    if (how == QLatin1String("ok"))
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    // Exactly one prompt, with this title and the Information icon.
    QCOMPARE(env.script.texts(), QStringList{message});
    QCOMPARE(env.script.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(env.script.shown.first().icon, Prompt::Information);
    QVERIFY(dialog.isVisible());
    // The focus moves to the failing field; QTRY_COMPARE waits for the move away from the other
    // edit focused above.
    QTRY_COMPARE(QApplication::focusWidget(), edit(dialog, focus.toLatin1().constData()));
    QCOMPARE(corpRows(env), before);
    // The refused dialog is still open, so it is closed before it goes out of scope.
    dialog.close();
}

void TestCorpInfo::closeButtonClosesWhenFilled() {
    TestEnv env;
    QVERIFY(env.ok());
    env.exec(QStringLiteral("Insert Into R_Corp (%1) Values ('旧名','','','','','旧介')").arg(ColumnList));
    const QList<QStringList> before = corpRows(env);
    // Two fresh dialogs on one database, one left with 取消 and one with Escape: with a name typed
    // and the prefix loaded from the row, each closes as Rejected, shows no prompt and stores
    // nothing typed.
    for (const bool escape : {false, true}) {
        TFrmCorpInfo dialog(env.ctx());
        edit(dialog, "TxtCorpName")->setText(QStringLiteral("新名"));
        edit(dialog, "TxtTel")->setText(QStringLiteral("123"));
        showActive(dialog);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(corpRows(env), before);
}

void TestCorpInfo::closeBoxClosesWithoutChecks() {
    TestEnv env;
    QVERIFY(env.ok());
    TFrmCorpInfo dialog(env.ctx());
    edit(dialog, "TxtTel")->setText(QStringLiteral("123"));
    showActive(dialog);
    // close() takes the close box's way: it succeeds with name and prefix empty, shows no prompt
    // and stores no row.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QVERIFY(env.script.shown.isEmpty());
    QCOMPARE(corpRows(env).size(), 0);
}

void TestCorpInfo::failedPostKeepsDialog() {
    TestEnv env;
    QVERIFY(env.ok());
    // From here the database refuses INSERTs into R_Corp, so saving fails; the dialog shows one
    // message, stays open and keeps the typed name.
    QVERIFY(env.refuse(QStringLiteral("R_Corp"), QStringLiteral("INSERT")));
    TFrmCorpInfo dialog(env.ctx());
    edit(dialog, "TxtCorpName")->setText(QStringLiteral("甲公司"));
    edit(dialog, "TxtRefID")->setText(QStringLiteral("甲介"));
    showActive(dialog);
    dialog.BtnOKClick();
    QCOMPARE(env.script.shown.size(), 1);
    QVERIFY(env.script.lastText().startsWith(QStringLiteral("公司资料没有保存")));
    QVERIFY(dialog.isVisible());
    QCOMPARE(edit(dialog, "TxtCorpName")->text(), QStringLiteral("甲公司"));
    QCOMPARE(corpRows(env).size(), 0);
    // Once the database takes the row again, the same dialog stores it.
    QVERIFY(env.allow(QStringLiteral("R_Corp"), QStringLiteral("INSERT")));
    dialog.BtnOKClick();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(corpRows(env).size(), 1);
}

QTEST_MAIN(TestCorpInfo)
#include "tst_corpinfo.moc"
