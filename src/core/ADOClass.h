#pragma once

#include "db/RecordSet.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class Database;
class Prompt;

// The one way the program runs SQL. It owns a result set (Query, also the data source that grids bind to),
// keeps the text of its last SetSQL, and turns a database failure into one fixed message instead of an
// error that reaches the window. Values never enter the SQL text: statements carry "?" and the values travel
// beside them.
class TADOClass {
public:
    TADOClass(Database& connection, Prompt& prompt);
    ~TADOClass();
    TADOClass(const TADOClass&) = delete;
    TADOClass& operator=(const TADOClass&) = delete;

    void SetSQL(const QString& sql, const QVariantList& params = {});
    QString GetSQL() const { return SQLText; }
    QVariantList GetParams() const { return m_params; }

    // Runs sql the way action names it: "Search" opens a result set (and runs nothing that is not a query),
    // "ExecSQL" runs a command, "Add", "Mod" and "Del" run an update; anything else (compared
    // case-sensitively) is refused with a message. Returns whether it succeeded; the user has already been
    // told when it did not.
    bool Execute(const QString& sql, const QString& action, const QVariantList& params = {});
    bool ExecQuery(const QString& sql, const QVariantList& params = {});
    bool ExecUpdate(const QString& sql, const QVariantList& params = {});
    bool ExecCommand(const QString& sql, const QVariantList& params = {});

    // SetSQL followed by Execute(GetSQL(), "Search"): the pattern of nearly every caller.
    bool Search(const QString& sql, const QVariantList& params = {});
    // Runs the kept statement again, for a list that must show rows changed elsewhere.
    bool Reload();
    // Reload, then back on the row that was current (by its row id) when it is still there.
    bool ReloadKeepingRow();
    // Runs a query and hands each row's first column to row, without keeping the rows: for a pass over many
    // rows that needs one value of each. A failure is told as a search's is. The kept statement and the
    // result set are not touched.
    bool ForEachValue(const QString& sql, const QVariantList& params, const std::function<void(const QVariant&)>& row);

    // From now on the rows of this helper's searches are read on a worker, through a connection of its own
    // opened with key on what this helper's connection is connected to, while the window goes on painting
    // (a list of a whole account set). A search inside an open transaction still reads through the helper's
    // own connection, which alone sees what the transaction wrote.
    void ReadAside(const QByteArray& key) { m_asideKey = key; m_aside = true; }

    // A const helper hands out its rows to read only: moving or editing them changes the helper.
    RecordSet& Query() { return *m_query; }
    const RecordSet& Query() const { return *m_query; }
    RecordSet& DataSource() { return *m_query; }
    const RecordSet& DataSource() const { return *m_query; }
    Database& Connection() const { return m_connection; }

private:
    bool run(const QString& sql, const QVariantList& params, bool opensResult, const QString& failureText);
    bool openAside(const QString& sql, const QVariantList& params, DbError* why);
    void report(const DbError& why, const QString& failureText);

    QString SQLText;
    QVariantList m_params;
    Database& m_connection;
    Prompt& m_prompt;
    std::unique_ptr<RecordSet> m_query;
    QByteArray m_asideKey;
    bool m_aside = false;
};
