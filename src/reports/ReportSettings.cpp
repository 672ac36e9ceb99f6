/*
 * Passes the configured legacy code page to the template reader; if the reader refuses it, resets
 * the reader to the program's default and returns a message naming the value and that default.
 */
#include "ReportSettings.h"

#include "core/AppSettings.h"
#include "reports/engine/Fr3Reader.h"

namespace ReportSettings {

QString apply(const AppSettings& settings) {
    const int codePage = settings.legacyCodePage();
    if (reports::engine::Fr3Reader::setDefaultLegacyCodePage(codePage))
        return QString();
    reports::engine::Fr3Reader::setDefaultLegacyCodePage(AppSettings::defaultLegacyCodePage());
    // A code page of 0 is reported as not a number rather than as 0.
    const QString given = codePage != 0 ? QStringLiteral("%1").arg(codePage) : QStringLiteral("不是数字");
    return QStringLiteral(
               "%1 中 [Report] LegacyCodePage 的值（%2）不是本程序能识别的代码页（如 936、950、1251），"
               "模板中的旧编码文字按 %3 读取。")
        .arg(AppSettings::fileName(), given)
        .arg(AppSettings::defaultLegacyCodePage());
}

} // namespace ReportSettings
