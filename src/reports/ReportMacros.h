#pragma once

#include <QString>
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

} // namespace ReportMacros
