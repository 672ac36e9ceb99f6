#pragma once

class AppContext;

// Start-up: the automatic backup on exit follows the stored setting ([System] BakData = 1), so the switch
// of the settings dialog lasts beyond the run in which it was set.
void LoadAutoBackupSwitch(AppContext& ctx);

// The automatic backup when the program is closed: with the switch on, Backup/系统自动备份.bak becomes a
// checked copy of the database. Shows nothing and never keeps the program from closing; a failure only leaves
// the earlier copy as it was, and is logged.
void AutoBackup(AppContext& ctx);
