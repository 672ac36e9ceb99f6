// What the real message box puts on screen: the program's text as plain text, line breaks of every kind kept.
#include "support/PromptScript.h"
#include "ui/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <type_traits>

static_assert(!std::is_copy_constructible_v<Prompt> && !std::is_copy_assignable_v<Prompt>,
              "a copy would share, then twice delete, the real backend");

class TestPrompt : public QObject {
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void realBoxShowsTextAsWritten_data();
    void realBoxShowsTextAsWritten();
    void scriptSeesTheProgramsOwnWords();
    void cleanup();
};

void TestPrompt::lineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR alone") << QStringLiteral("删除吗？\r\r删除后将不能恢复。") << QStringLiteral("删除吗？\n\n删除后将不能恢复。");
    QTest::newRow("CR LF") << QStringLiteral("一行\r\n二行") << QStringLiteral("一行\n二行");
    QTest::newRow("LF") << QStringLiteral("一行\n二行") << QStringLiteral("一行\n二行");
    QTest::newRow("mixed") << QStringLiteral("a\r\n\rb\n\r\nc\r") << QStringLiteral("a\n\nb\n\nc\n");
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\n\nb");
    QTest::newRow("none") << QStringLiteral("没有换行") << QStringLiteral("没有换行");
}

void TestPrompt::lineBreaks() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Prompt::normalizeLineBreaks(text), shown);
}

void TestPrompt::realBoxShowsTextAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("project named like a tag") << QStringLiteral("Table") << QStringLiteral("Table");
    QTest::newRow("markup") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
    QTest::newRow("centre tag") << QStringLiteral("<center>工程</center>") << QStringLiteral("<center>工程</center>");
    QTest::newRow("entity") << QStringLiteral("甲&amp;乙 <br>") << QStringLiteral("甲&amp;乙 <br>");
    QTest::newRow("CR breaks") << QStringLiteral("你真的要删除:\"Center\"吗？\r\r删除后将不能恢复此信息。")
                               << QStringLiteral("你真的要删除:\"Center\"吗？\n\n删除后将不能恢复此信息。");
    QTest::newRow("CR LF breaks") << QStringLiteral("第一行\r\n第二行") << QStringLiteral("第一行\n第二行");
}

// The box is read while it is open, from a timer set before it runs, then answered.
void TestPrompt::realBoxShowsTextAsWritten() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Prompt prompt; // no backend set: the real boxes
    QString seenText, labelText;
    Qt::TextFormat boxFormat = Qt::AutoText, labelFormat = Qt::AutoText;
    bool found = false;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        found = true;
        seenText = box->text();
        boxFormat = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelText = label->text();
            labelFormat = label->textFormat();
        }
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(prompt.show({QStringLiteral("提示"), text, Prompt::Information, Prompt::Ok, Prompt::Ok, nullptr}),
             Prompt::Ok);
    QVERIFY(found);
    QCOMPARE(boxFormat, Qt::PlainText);
    QCOMPARE(seenText, shown);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(labelText, shown);
}

// Scripted tests compare messages with the words the program wrote, CR and all.
void TestPrompt::scriptSeesTheProgramsOwnWords() {
    PromptScript script;
    Prompt prompt;
    prompt.setBackend(&script);
    const QString text = QStringLiteral("吗？\r\r删除后");
    prompt.information(text);
    QCOMPARE(script.lastText(), text);
}

void TestPrompt::cleanup() {
    // A box left open by a failed step must not wait for a click that never comes.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
