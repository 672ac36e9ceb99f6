#pragma once

#include <QString>

// The seven roles a letter names, numbered as the staff-list commands number them. Each role keeps its people
// in a table of its own; these are the only names of those tables that reach SQL text.
enum class StaffRole { Transactor = 1, Auditing, XMJL, JSFZR, SGR, ZJR, AQR };

constexpr int StaffRoleCount = 7;

// The role's table (E_Transactor ...) and its caption (业务主办人 ...); empty for a number outside 1 to 7.
QString StaffTable(int role);
QString StaffCaption(int role);

inline QString StaffTable(StaffRole role) {
    return StaffTable(int(role));
}
