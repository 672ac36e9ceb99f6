// Message boxes, file dialogs and the shell are reached only through Prompt, so that every one of them can
// be answered and read by the tests.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestPromptDoor : public QObject {
    Q_OBJECT

private slots:
    void onlyPromptCallsTheDesktop();
};

void TestPromptDoor::onlyPromptCallsTheDesktop() {
    const QString root = QStringLiteral(SOURCE_ROOT "/src");
    const QRegularExpression forbidden(QStringLiteral("QMessageBox|QFileDialog|QDesktopServices|QProcess::startDetached"));
    QStringList offenders;
    int scanned = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("/src/ui/Prompt.cpp")) || path.endsWith(QLatin1String("/src/ui/Prompt.h")))
            continue;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        ++scanned;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (forbidden.match(lines.at(i)).hasMatch())
                offenders << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(lines.at(i).trimmed());
    }
    QVERIFY(scanned > 10); // the scan really looked at the sources
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPromptDoor)
#include "tst_promptdoor.moc"
