/*
 * Holds the session's operator and rights. SetOperator replaces both and emits operatorChanged.
 * LoadRights splits the rights text into lines, and GetRight and CheckRight look keys up in those
 * lines.
 */
#include "AppContext.h"

#include "DataCon.h"
#include "ui/Prompt.h"

#include <QRegularExpression>

AppContext::AppContext(TDataFrmCon& dataModule, Prompt& prompt_, AppSettings& settings_,
                       const QString& folder)
    : DataFrmCon(dataModule), prompt(prompt_), settings(settings_), programFolder(folder) {}

Database& AppContext::connection() const { return DataFrmCon.ADOConData; }

void AppContext::LoadRights(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Empty text gives no lines at all rather than one empty line. A trailing break still leaves
    // an empty last line, which GetRight skips because it has no '='.
    m_rights = text.isEmpty() ? QStringList() : text.split(lineBreak);
}

QString AppContext::GetRight(const QString& key) const {
    for (const QString& line : m_rights) {
        // Only the first '=' splits a line, so "P1=a=b" gives "a=b" for P1. Lines without '=' are
        // ignored.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QStringLiteral("0");
}

bool AppContext::CheckRight(const QString& key, QWidget* parent) {
    if (GetRight(key) == QLatin1String("1"))
        return true;
    prompt.information(QStringLiteral("当前操作员：“") + CurrentOperator + QStringLiteral("”  您没有操作此功能的权限?"),
                       QStringLiteral("提示"), parent);
    return false;
}

void AppContext::SetOperator(const QString& name, const QString& rightsText) {
    CurrentOperator = name;
    LoadRights(rightsText);
    emit operatorChanged(name);
}
