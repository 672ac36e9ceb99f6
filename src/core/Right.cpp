/*
 * Rights are numbered 1 to 16 and held as bits of one word; keys, captions and the rights text are
 * all walked in number order through Rights::all(), so fromText and text() agree line for line.
 */
#include "Right.h"

#include <QRegularExpression>
#include <QStringList>

namespace Rights {

const std::array<Right, kCount>& all() {
    // Built once on the first call, item i holding at(i), so the array runs from right 1 to right
    // 16.
    static const std::array<Right, kCount> rights = [] {
        std::array<Right, kCount> list{};
        for (int i = 0; i < kCount; ++i)
            list[std::size_t(i)] = at(i);
        return list;
    }();
    return rights;
}

QString key(Right right) { return QStringLiteral("P%1").arg(number(right)); }

QString caption(Right right) {
    static const char* const captions[kCount] = {
        "介绍信修改",   "介绍信打印",     "介绍信查找", "介绍信分析", "介绍信人员维护", "介绍信帐套维护",
        "介绍信报表设计", "委托书打印", "委托书查找", "委托书报表设计", "公司信息修改",   "更改密码",
        "用户管理",     "权限管理",       "备份与恢复", "系统设置"};
    const int n = number(right);
    // A number outside 1 to 16 gives an empty caption.
    return n >= 1 && n <= kCount ? QString::fromUtf8(captions[n - 1]) : QString();
}

bool fromKey(const QString& key, Right* right) {
    // Tries each of the sixteen keys in turn; "p3" matches P3, but " P3" with a leading space
    // matches nothing.
    for (Right r : all())
        if (key.compare(Rights::key(r), Qt::CaseInsensitive) == 0) {
            *right = r;
            return true;
        }
    return false;
}

} // namespace Rights

RightSet RightSet::all() {
    RightSet set;
    for (Right r : Rights::all())
        set.set(r, true);
    return set;
}

RightSet RightSet::fromText(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    RightSet set;
    std::uint32_t named = 0; // the first line of a name counts, a later one is never read
    for (const QString& line : text.split(lineBreak)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Right right;
        // Skipped: lines without "=", names that are no right, and any later line of a name
        // already read, so "P3=1" then "P3=0" leaves P3 granted.
        if (eq < 0 || !Rights::fromKey(line.left(eq), &right) || (named & bit(right)))
            continue;
        named |= bit(right);
        // Only the exact value "1" grants; "1 ", "01" and empty deny, and rights never named stay
        // denied.
        set.set(right, line.mid(eq + 1) == QLatin1String("1"));
    }
    return set;
}

QString RightSet::text() const {
    QString text;
    for (Right r : Rights::all())
        text += Rights::key(r) + (has(r) ? QStringLiteral("=1\r\n") : QStringLiteral("=0\r\n"));
    return text;
}

void RightSet::set(Right right, bool granted) {
    if (granted)
        m_bits |= bit(right);
    else
        m_bits &= ~bit(right);
}

QList<Right> RightSet::beyond(const RightSet& other) const {
    QList<Right> more;
    for (Right r : Rights::all())
        if (has(r) && !other.has(r))
            more << r;
    return more;
}

QString RightSet::captions(const QList<Right>& rights) {
    QStringList names;
    for (Right r : rights)
        names << QStringLiteral("“") + Rights::caption(r) + QStringLiteral("”");
    return names.join(QStringLiteral("、"));
}
