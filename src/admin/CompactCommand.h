#pragma once

class AppContext;
class MainHost;
class QWidget;

// The compaction command (压缩修复): closes the connection, compacts (or, for a damaged database and with the
// operator's consent, rescues) the database file, opens the connection again, reloads the letter list of the
// open account set, and tells the outcome. Any operator may run it.
void RunCompactCommand(AppContext& ctx, MainHost& host, QWidget* parent = nullptr);
