/*
 * Answers the macro names that templates print. A fixed table maps each name to a source row, a
 * field and a kind of formatting. frxReportRefGetValue looks the name up, reads the field as text
 * and formats it by kind: plain text, a date in capitals or digits, a validity in days, or an
 * amount in figures or capitals. Values that cannot be converted are reported through *error. The
 * list functions give the same names grouped for the template's variable list and for the
 * designer's tree.
 */
#include "ReportMacros.h"

#include "ChineseCapitals.h"
#include "db/RecordSet.h"
#include "reports/engine/ReportTemplate.h"

#include <QHash>
#include <QLocale>

namespace ReportMacros {

namespace {

// The row a macro reads: the company row or the current letter.
enum class Source { Company, Letter };
// How the field text becomes printed text; each kind has its own case in frxReportRefGetValue.
enum class Kind { Plain, DateCapitals, DateDigits, Validity, AmountDigits, AmountCapitals };

struct Macro {
    Source source;
    const char* field;
    Kind kind = Kind::Plain;
};

const QHash<QString, Macro>& macroTable() {
    // The table is built once on first use and shared by every later lookup.
    static const QHash<QString, Macro> table = [] {
        QHash<QString, Macro> t;
        // The kind defaults to Plain, so most entries give only the source and field.
        auto add = [&t](const char* name, Source s, const char* field, Kind k = Kind::Plain) {
            t.insert(QString::fromUtf8(name), Macro{s, field, k});
        };
        add("{公司名称}", Source::Company, "CorpName");
        add("{公司电话}", Source::Company, "CorpTel");
        add("{传真}", Source::Company, "CorpFax");
        add("{公司地址}", Source::Company, "CorpAddress");
        add("{编号简称}", Source::Company, "RefCodeShort");
        add("{法人姓名}", Source::Company, "LicenceName");
        add("{介绍信编号}", Source::Letter, "RefNumber");
        add("{建设单位}", Source::Letter, "BuildUnits");
        add("{工程名称}", Source::Letter, "ProjectName");
        add("{介绍人}", Source::Letter, "Introducer");
        add("{介绍人数}", Source::Letter, "IntUserCount");
        add("{介绍人电话}", Source::Letter, "IntContact");
        add("{介绍信状态}", Source::Letter, "Status");
        add("{审批人}", Source::Letter, "Auditing");
        // Both date forms and the validity read the same two fields; only the kind differs.
        add("{开具日期大写}", Source::Letter, "DateStart", Kind::DateCapitals);
        add("{作废日期大写}", Source::Letter, "DateEnd", Kind::DateCapitals);
        add("{开具日期小写}", Source::Letter, "DateStart", Kind::DateDigits);
        add("{作废日期小写}", Source::Letter, "DateEnd", Kind::DateDigits);
        add("{有效期}", Source::Letter, "DateStart", Kind::Validity);
        add("{工程类型}", Source::Letter, "BuildType");
        add("{项目经理}", Source::Letter, "XMJL");
        add("{招标公告}", Source::Letter, "Affiche");
        add("{招标代理}", Source::Letter, "Supply");
        add("{申请单位}", Source::Letter, "AppUnit");
        add("{业务主办人}", Source::Letter, "Transactor");
        add("{主办人电话}", Source::Letter, "TraTel");
        add("{报名地址}", Source::Letter, "SignUpAddres");
        add("{报名费}", Source::Letter, "SignUpCost");
        add("{其他费}", Source::Letter, "ElseCost");
        // Figures and capitals read the same CountCost field, so one stored amount gives both
        // texts.
        add("{金额小写}", Source::Letter, "CountCost", Kind::AmountDigits);
        add("{金额大写}", Source::Letter, "CountCost", Kind::AmountCapitals);
        add("{备注}", Source::Letter, "Memo");
        add("{技术负责人}", Source::Letter, "JSFZR");
        add("{施工员}", Source::Letter, "SGR");
        add("{质检员}", Source::Letter, "ZJR");
        add("{安全员}", Source::Letter, "AQR");
        add("{是否中标}", Source::Letter, "ISZhongbiao");
        add("{中标造价}", Source::Letter, "ZBCost");
        add("{委托代理人}", Source::Letter, "ArtName");
        add("{性别}", Source::Letter, "A_Sex");
        add("{年龄}", Source::Letter, "A_age");
        add("{部门}", Source::Letter, "A_Bumen");
        add("{职务}", Source::Letter, "A_ZhiWu");
        add("{代理人所属单位}", Source::Letter, "A_DW");
        add("{代理人身份证号}", Source::Letter, "A_CardCode");
        add("{委托备注}", Source::Letter, "A_Memo");
        return t;
    }();
    return table;
}

// A field's text; a missing row, a closed list or a NULL all read as the empty text.
QString fieldText(const RecordSet* rows, const char* field) {
    if (!rows || !rows->isOpen() || rows->currentRow() < 0)
        return QString();
    return rows->fieldByName(QLatin1String(field)).asString();
}

bool toDate(const QString& text, const QString& macro, QDate* date, QString* error) {
    *date = FieldValue::parseDate(text);
    if (date->isValid())
        return true;
    if (error)
        *error = QStringLiteral("宏变量%1：“%2”不是有效的日期。").arg(macro, text);
    return false;
}

// A letter's period as it prints: its end must not lie before its start, or the paper says both
// "valid for 30 days" and an end a month before the issue. Only letters stored before the editor checked
// this can hold such a period; they are refused until the clerk mends them.
bool periodOf(const RecordSet* letter, const QString& macro, QDate* start, QDate* end, QString* error) {
    // If either date cannot be read, the function stops here with that date's error already
    // written.
    if (!toDate(fieldText(letter, "DateStart"), macro, start, error) ||
        !toDate(fieldText(letter, "DateEnd"), macro, end, error))
        return false;
    // An end on the start day is accepted and gives a validity of 0 days.
    if (*end >= *start)
        return true;
    if (error)
        *error = QStringLiteral("作废日期（%1）早于开具日期（%2），有效期不能为负数，请在介绍信中改正有效期后再打印。")
                     .arg(end->toString(QStringLiteral("yyyy-MM-dd")), start->toString(QStringLiteral("yyyy-MM-dd")));
    return false;
}

// Letters brought in from the old program mostly carry no end date, and some none at all: an empty date prints
// as an empty text and the rest of the letter prints. Only a text that is not a date stops the report.
bool isBlank(const QString& text) {
    // Only blanks count: "  " is blank, but "0" is not and goes on to the date check.
    return text.trimmed().isEmpty();
}

} // namespace

QVariant frxReportRefGetValue(const QString& name, const RecordSet* company, const RecordSet* letter,
                              int currentItemYear, QString* error) {
    // The two program values are answered before the table lookup, so they need no row and never
    // set *error.
    if (name == QStringLiteral("{软件名称}"))
        return QStringLiteral("栎川介绍信管理系统");
    if (name == QStringLiteral("{帐套年度}"))
        return currentItemYear;
    const auto it = macroTable().constFind(name);
    // An unknown name gives an invalid QVariant without touching *error, so the caller can tell a
    // name that is not a macro from a macro that failed.
    if (it == macroTable().constEnd())
        return {};
    const Macro& m = *it;
    const QString text = fieldText(m.source == Source::Company ? company : letter, m.field);
    switch (m.kind) {
    case Kind::Plain:
        return text;
    case Kind::DateCapitals:
    case Kind::DateDigits: {
        // A blank date prints empty, with no error.
        if (isBlank(text))
            return QString();
        QDate date;
        if (!toDate(text, name, &date, error))
            return {};
        // The end date is printed only for a period that runs forward; without a start there is nothing to check.
        QDate start, end;
        // Only the end-date macros check the period, and only when a start exists. An end on the
        // 1st after a start on the 10th of the same month fails, but the same end with an empty
        // start prints.
        if (qstrcmp(m.field, "DateEnd") == 0 && !isBlank(fieldText(letter, "DateStart")) &&
            !periodOf(letter, name, &start, &end, error))
            return {};
        // The digit form pads month and day to two digits each.
        return m.kind == Kind::DateCapitals ? DateToCapitals(date) : date.toString(QStringLiteral("yyyy年MM月dd日"));
    }
    case Kind::Validity: {
        const QString startText = fieldText(letter, "DateStart"), endText = fieldText(letter, "DateEnd");
        // If either date is blank the validity prints empty, but a non-blank text that is not a
        // date still fails with its error.
        if (isBlank(startText) || isBlank(endText)) {
            QDate date;
            for (const QString& t : {startText, endText})
                if (!isBlank(t) && !toDate(t, name, &date, error))
                    return {};
            return QString();
        }
        QDate start, end;
        if (!periodOf(letter, name, &start, &end, error))
            return {};
        // daysTo counts whole days, so a start on the 1st and an end on the 31st of the same month
        // gives "30".
        return QString::number(start.daysTo(end));
    }
    case Kind::AmountDigits:
    case Kind::AmountCapitals: {
        bool ok = false;
        // Parsing uses the C locale, so a stored "1234.5" reads the same on every system. Text
        // with group separators or a comma as decimal point fails to parse.
        double amount = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok)
            amount = 0; // text that is not a number counts as nothing
        if (m.kind == Kind::AmountDigits) {
            // The figures come from the same fen count as the capitals, so a letter never shows 9.99 beside
            // 壹拾元整.
            qint64 fen = 0;
            // RoundToFen gives whole fen for the figures. When it fails, the amount is printed
            // with two decimals in the system locale, with group separators removed.
            if (RoundToFen(amount, &fen))
                return FenToFigures(fen, QLocale::system().decimalPoint().front());
            return QLocale::system().toString(amount, 'f', 2).remove(QLocale::system().groupSeparator());
        }
        QString capitals, why;
        // AmountToCapitals returns its reason in why when it refuses an amount; the macro then
        // gives no value, and the reason is reported prefixed with the macro name.
        if (!AmountToCapitals(amount, &capitals, &why)) {
            if (error)
                *error = QStringLiteral("宏变量%1：%2").arg(name, why);
            return {};
        }
        return capitals;
    }
    }
    // Every listed kind returns inside the switch, so this is reached only by a kind outside the
    // enum.
    return {};
}

QStringList companyMacros() {
    return {QStringLiteral("{公司名称}"), QStringLiteral("{公司电话}"), QStringLiteral("{传真}"),
            QStringLiteral("{公司地址}"), QStringLiteral("{编号简称}"), QStringLiteral("{法人姓名}")};
}

QStringList letterMacros() {
    return {QStringLiteral("{介绍信编号}"),   QStringLiteral("{建设单位}"),     QStringLiteral("{工程名称}"),
            QStringLiteral("{介绍人}"),       QStringLiteral("{介绍人数}"),     QStringLiteral("{介绍人电话}"),
            QStringLiteral("{介绍信状态}"),   QStringLiteral("{审批人}"),       QStringLiteral("{开具日期大写}"),
            QStringLiteral("{作废日期大写}"), QStringLiteral("{开具日期小写}"), QStringLiteral("{作废日期小写}"),
            QStringLiteral("{有效期}"),       QStringLiteral("{工程类型}"),     QStringLiteral("{项目经理}"),
            QStringLiteral("{招标公告}"),     QStringLiteral("{招标代理}"),     QStringLiteral("{申请单位}"),
            QStringLiteral("{业务主办人}"),   QStringLiteral("{主办人电话}"),   QStringLiteral("{报名地址}"),
            QStringLiteral("{报名费}"),       QStringLiteral("{其他费}"),       QStringLiteral("{金额小写}"),
            QStringLiteral("{金额大写}"),     QStringLiteral("{备注}")};
}

QStringList attorneyMacros() {
    return {QStringLiteral("{委托代理人}"), QStringLiteral("{性别}"),   QStringLiteral("{年龄}"),
            QStringLiteral("{部门}"),       QStringLiteral("{职务}"),   QStringLiteral("{代理人所属单位}"),
            QStringLiteral("{代理人身份证号}"), QStringLiteral("{委托备注}")};
}

void RegisterReportVariables(reports::engine::ReportTemplate& report) {
    // Clearing first means a repeated call replaces the list instead of adding the same names
    // twice.
    report.clearVariables();
    auto category = [&report](const QString& title, const QStringList& names) {
        report.addCategory(title);
        for (const QString& n : names)
            report.addVariable(n, QStringLiteral("''"));
    };
    category(QStringLiteral("公司信息变量"), companyMacros());
    category(QStringLiteral("介绍信报表变量"), letterMacros());
    category(QStringLiteral("委托书报表变量"), attorneyMacros());
}

QStringList allMacros() {
    // The table's keys come in hash order, not in the designer's order; callers that need the
    // order use the category lists.
    QStringList names = macroTable().keys();
    names << QStringLiteral("{软件名称}") << QStringLiteral("{帐套年度}");
    return names;
}

QList<QPair<QString, QStringList>> designerCategories() {
    // Answered for every letter, though not registered in the template's variable list.
    const QStringList letterExtras = {QStringLiteral("{技术负责人}"), QStringLiteral("{施工员}"),
                                      QStringLiteral("{质检员}"),     QStringLiteral("{安全员}"),
                                      QStringLiteral("{是否中标}"),   QStringLiteral("{中标造价}")};
    return {{QStringLiteral("公司信息变量"), companyMacros()},
            {QStringLiteral("介绍信报表变量"), letterMacros() + letterExtras},
            {QStringLiteral("委托书报表变量"), attorneyMacros()},
            {QStringLiteral("程序变量"), {QStringLiteral("{软件名称}"), QStringLiteral("{帐套年度}")}}};
}

} // namespace ReportMacros
