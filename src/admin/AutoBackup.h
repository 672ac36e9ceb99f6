#pragma once

#include <QString>

class AppContext;
class QDate;
class QWidget;

// Daily copies the automatic backup keeps: today's and those of the six most recent earlier days.
constexpr int kAutoBackupDays = 7;

// Start-up: the automatic backup on exit follows the stored setting ([System] BakData = 1), so the switch
// of the settings dialog lasts beyond the run in which it was set.
void LoadAutoBackupSwitch(AppContext& ctx);

// Backup/系统自动备份yyyy-MM-dd.bak: the automatic copy of an earlier day.
QString autoBackupDayPath(const QString& programFolder, const QDate& day);

// Before today's copy is written: the copy under the fixed name, when it is of an earlier day, moves to that
// day's name, and of the dated copies only the newest kAutoBackupDays - 1 stay.
void rotateAutoBackups(const QString& programFolder, const QDate& today);

// The automatic backup when the program is closed: with the switch on, Backup/系统自动备份.bak becomes a
// checked copy of the database (with the templates of Report inside it), after the copy of an earlier day has
// moved aside (rotateAutoBackups), so a mistake made today never reaches the copies of the days before.
// Shows only its progress (over parent) and never keeps the program from closing; a failure only leaves the
// earlier copy as it was, and is logged.
void AutoBackup(AppContext& ctx, QWidget* parent = nullptr);
