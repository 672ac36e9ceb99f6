/*
 * Reads and writes the rights text kept for a user. valueOf finds a key's value line by line, and
 * ticked turns a text into sixteen flags through grants and keyOf. textOf writes sixteen flags
 * back as a complete text.
 */
#include "UserRights.h"

#include <QRegularExpression>

namespace UserRights {

QStringList captions() {
    return {QStringLiteral("介绍信修改"),     QStringLiteral("介绍信打印"),     QStringLiteral("介绍信查找"),
            QStringLiteral("介绍信分析"),     QStringLiteral("介绍信人员维护"), QStringLiteral("介绍信帐套维护"),
            QStringLiteral("介绍信报表设计"), QStringLiteral("委托书打印"),     QStringLiteral("委托书查找"),
            QStringLiteral("委托书报表设计"), QStringLiteral("公司信息修改"),   QStringLiteral("更改密码"),
            QStringLiteral("用户管理"),       QStringLiteral("权限管理"),       QStringLiteral("备份与恢复"),
            QStringLiteral("系统设置")};
}

QString valueOf(const QString& text, const QString& key) {
    // The CR LF alternative comes first, so a CR LF pair ends one line rather than leaving an
    // empty line between two breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    for (const QString& line : lines) {
        // Only the first '=' splits a line: "P2=a=b" gives key "P2" and value "a=b". A line
        // without '=' names no key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Because the compare ignores case, the default text's "p12=1" answers for key "P12".
        if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QList<bool> ticked(const QString& text) {
    QList<bool> result;
    for (int i = 0; i < kCount; ++i)
        result << grants(text, keyOf(i));
    return result;
}

QString textOf(const QList<bool>& ticked) {
    QString text;
    for (int i = 0; i < kCount; ++i)
        text += keyOf(i) + (i < ticked.size() && ticked.at(i) ? QStringLiteral("=1\r\n") : QStringLiteral("=0\r\n"));
    return text;
}

} // namespace UserRights
