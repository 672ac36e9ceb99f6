#pragma once

#include "EditMode.h"
#include "StoreResult.h"

#include <QString>

class RecordSet;

// The register of client agents (E_Client, 委托代理人) a power of attorney names.
namespace ClientAgents {

struct Agent {
    QString name;
    QString sex;
    QString age;
    QString branch;
    QString duty;
    QString company;
    QString cardId;
};

// Writes an agent through the register's list: a new row (Add) or the current one (Modify; on a list with no
// current row that adds, as the register always has). An agent needs a name.
StoreResult save(RecordSet& rows, EditMode mode, const Agent& agent);

// What to ask before an agent leaves the register.
QString deleteQuestion(const QString& name);
StoreResult remove(RecordSet& rows);

} // namespace ClientAgents
