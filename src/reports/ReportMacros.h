#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class RecordSet;
namespace reports::engine {
class ReportTemplate;
}

// The macro variables templates print: "{工程名称}" and its siblings, answered from the company row, the
// current letter (with its power of attorney) and the open account set's year.
namespace ReportMacros {

// The answer for a name, compared whole and exactly (braces, case and blanks count). An invalid QVariant
// when the name is not a macro; *error set when it is one but the letter's value cannot be converted (an
// empty or unreadable date, an amount the capitals cannot write).
QVariant frxReportRefGetValue(const QString& name, const RecordSet* company, const RecordSet* letter,
                              int currentItemYear, QString* error);

// Replaces the template's variable list by the three categories of macros the designer offers.
void RegisterReportVariables(reports::engine::ReportTemplate& report);

// The names in each category, in the designer's order.
QStringList companyMacros();
QStringList letterMacros();
QStringList attorneyMacros();

// Every name frxReportRefGetValue answers.
QStringList allMacros();
// What the designer's tree offers: every macro that prints, by category. The three registered categories
// with the letter macros that are answered but not registered (技术负责人 … 中标造价) after the letter's
// own, and the program's values (软件名称, 帐套年度) in a category of their own.
QList<QPair<QString, QStringList>> designerCategories();

} // namespace ReportMacros
