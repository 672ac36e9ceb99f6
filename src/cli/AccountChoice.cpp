/*
 * Resolves a command's --account text to one account set. load reads every R_Item row and sorts
 * the sets, choose collects the sets the text fits and accepts exactly one, and find chains the
 * two. describe and listing format sets for output, and each refusal message lists candidates
 * through listed.
 */
#include "AccountChoice.h"

#include "db/Database.h"
#include "db/RecordSet.h"

#include <QRegularExpression>
#include <algorithm>

namespace AccountChoice {

namespace {

QString listed(const QList<AccountSet>& sets) {
    QStringList lines;
    for (const AccountSet& s : sets)
        lines << QStringLiteral("  ") + describe(s);
    return lines.join(QLatin1Char('\n'));
}

// The year and company of a set are what identify it for a clerk; a set without a name still has its year.
QString yearAndCompany(const AccountSet& s) {
    // Year 2026 with company " 某某公司 " gives "2026年 - 某某公司"; a blank company gives just "2026年".
    return s.company.trimmed().isEmpty() ? QStringLiteral("%1年").arg(s.year)
                                         : QStringLiteral("%1年 - %2").arg(s.year).arg(s.company.trimmed());
}

} // namespace

bool load(Database& db, QList<AccountSet>* sets, QString* error) {
    RecordSet rows(db);
    if (!rows.open(QStringLiteral("SELECT ItemID, Year, CorpName FROM R_Item"), {}, error))
        return false;
    sets->clear();
    // The loop also checks eof, so an empty result adds nothing. Because sets is cleared first, a
    // reused list holds only this load's sets.
    for (bool more = rows.first(); more && !rows.eof(); more = rows.next())
        sets->append({int(rows.fieldByName(QStringLiteral("ItemID")).asInteger()),
                      int(rows.fieldByName(QStringLiteral("Year")).asInteger()),
                      rows.fieldByName(QStringLiteral("CorpName")).asString()});
    // Sorting by year, then company, then ItemID gives listing and every error list a fixed order,
    // whatever order the query returns.
    std::sort(sets->begin(), sets->end(), [](const AccountSet& a, const AccountSet& b) {
        if (a.year != b.year)
            return a.year < b.year;
        if (a.company != b.company)
            return a.company < b.company;
        return a.itemId < b.itemId;
    });
    return true;
}

QString describe(const AccountSet& set) {
    return QStringLiteral("ID:%1  %2").arg(set.itemId).arg(yearAndCompany(set));
}

QString listing(const QList<AccountSet>& sets) {
    if (sets.isEmpty())
        return QStringLiteral("帐套：还没有");
    return QStringLiteral("帐套（--account 可以写 年度、年度/公司名称 或 ID:帐套号）：\n") + listed(sets);
}

bool choose(const QList<AccountSet>& sets, const QString& text, AccountSet* chosen, QString* error) {
    const QString wanted = text.trimmed();
    // Accepts the prefix in the four case spellings of ID, with an ASCII or full-width colon and
    // blanks allowed after it: "id：3" captures "3".
    static const QRegularExpression byId(QStringLiteral("^(?:ID|id|Id|iD)[:：]\\s*(\\d+)$"));
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    static const QRegularExpression yearSlash(QStringLiteral("^(\\d+)\\s*[/／]\\s*(.+)$"));
    QList<AccountSet> fits;
    if (const auto m = byId.match(wanted); m.hasMatch()) {
        for (const AccountSet& s : sets)
            if (QString::number(s.itemId) == m.captured(1))
                fits << s;
    } else if (number.match(wanted).hasMatch()) {
        // A bare number matches a set's year or its ItemID. With sets {ID 3, 2026} and {ID 5,
        // 2025}, both "3" and "2026" find only the first set. If one set had year 3 and another
        // had ItemID 3, "3" would fit both and be refused as ambiguous.
        const int n = wanted.toInt();
        for (const AccountSet& s : sets)
            if (s.year == n || s.itemId == n)
                fits << s;
    } else if (const auto m = yearSlash.match(wanted); m.hasMatch()) {
        const int year = m.captured(1).toInt();
        for (const AccountSet& s : sets)
            if (s.year == year && s.company.trimmed() == m.captured(2).trimmed())
                fits << s;
    } else {
        *error = QStringLiteral("--account 的值“%1”看不懂：请写 年度（如 2026）、年度/公司名称（如 2026/某某公司）"
                                "或 ID:帐套号。")
                     .arg(text);
        if (!sets.isEmpty())
            *error += QStringLiteral("\n现有的帐套：\n") + listed(sets);
        return false;
    }
    if (fits.size() == 1) {
        *chosen = fits.first();
        return true;
    }
    if (fits.isEmpty()) {
        *error = sets.isEmpty() ? QStringLiteral("没有与“%1”相符的帐套：数据库中还没有帐套。").arg(text)
                                : QStringLiteral("没有与“%1”相符的帐套。现有的帐套：\n").arg(text) + listed(sets);
        return false;
    }
    *error = QStringLiteral("“%1”可以指下面几个帐套，请用 年度/公司名称 或 ID:帐套号 指明其中一个：\n").arg(text) +
             listed(fits);
    return false;
}

bool find(Database& db, const QString& text, AccountSet* chosen, QString* error) {
    QList<AccountSet> sets;
    return load(db, &sets, error) && choose(sets, text, chosen, error);
}

} // namespace AccountChoice
