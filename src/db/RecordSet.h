#pragma once

#include "DbError.h"
#include "FieldKind.h"
#include "FieldValue.h"
#include "RowStore.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <vector>

class Database;

// What a query leaves behind: every row in memory and a current row, walked like a data set of old
// (First/Next/Eof) and edited in place. Append/Edit/Post/Cancel/Delete write through to the single base table
// at once, by rowid, with bound parameters. Bound models follow through the signals, so two grids on one
// result set share its rows and its current row.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit RecordSet(Database& db, QObject* parent = nullptr);
    ~RecordSet() override;

    // Runs a query and keeps its rows. Only a statement that returns rows and cannot change the file is taken;
    // anything else is refused before it runs.
    bool open(const QString& sql, const QVariantList& params, DbErrorOut error);
    void close();
    // Takes over the rows another result set read, as if this one had run the same query on its own
    // connection: a large list is read on a worker with a connection of its own and handed over here. loaded
    // is left closed, without a signal. Writes still go through this set's connection.
    void takeRows(RecordSet& loaded);
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    Database& database() const { return m_db; }

    // Structure
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int col) const;
    FieldKind fieldKind(int col) const;
    int fieldIndex(const QString& name) const; // names compare without case; -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;
    QString baseTable() const { return m_table; }
    bool isUpdatable() const { return !m_table.isEmpty(); }

    // Navigation. Eof becomes true when Next runs past the last row (the current row stays on the last one)
    // and whenever there are no rows, exactly as loops of the form "while not Eof ... Next" expect.
    int recordCount() const { return m_store.rowCount(); }
    int currentRow() const { return m_current; } // -1 when there is no row
    // The stored row behind a row of a writable set, which stays the same over a reload; -1 when unknown.
    qint64 rowId(int row) const {
        return row >= 0 && row < int(m_rowIds.size()) ? m_rowIds[size_t(row)] : -1;
    }
    int recNo() const { return m_current + 1; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool first();
    bool last();
    bool next();
    bool prior();
    bool moveTo(int row);
    bool locate(const QString& field, const QVariant& value);

    // Reading: any row by index (for models), or the current row (the edit buffer while editing). Cells are
    // kept packed and made into a QVariant or QString only here, so read a cell once per use.
    QVariant value(int row, int col) const;
    QString text(int row, int col) const;
    FieldValue field(int row, int col) const;
    FieldValue fieldByName(const QString& name) const;

    // Writing through. Each returns false with failure() set when it is refused or the database fails;
    // a failed Post leaves the edit open so that nothing typed is lost. Navigation posts an open edit, so the
    // reason stays here for whoever moved.
    bool append();
    bool edit();
    bool setValue(const QString& field, const QVariant& value);
    bool setText(const QString& field, const QString& text);
    bool post();
    void cancel();
    bool deleteCurrent();
    const DbError& failure() const { return m_error; }
    // The reason in the words of the connection's describer.
    QString lastError() const;

signals:
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToChange(int row);
    void rowChanged(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentChanged(int row);

private:
    struct Field {
        QString name;   // as the query names it
        QString origin; // the base table's column
        FieldKind kind = FieldKind::Text;
    };
    bool fail(const DbError& error);
    bool fail(DbError::Kind kind) { return fail(DbError::of(kind)); }
    bool checkBrowse();
    bool readRow(qint64 rowid, QVariantList* row);
    // Empties the set after a failed open and reports why; always false.
    bool failedOpen(const DbError& why, DbErrorOut error);
    // The server engine's side (RecordSetServer.cpp): reading a result, and the condition that keeps a save
    // from overwriting what another seat changed since the row was read.
    bool openServer(const QString& sql, const QVariantList& params, DbErrorOut error);
    QString unchangedSince(int row, QVariantList* params) const;
    DbError whyNotSaved(qint64 rowid) const;
    void setCurrent(int row);
    void storeBuffer(const QVariantList& row);

    Database& m_db;
    State m_state = State::Inactive;
    std::vector<Field> m_fields;
    QString m_table;
    RowStore m_store;
    std::vector<qint64> m_rowIds;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    QVariantList m_buffer;
    QSet<int> m_dirty;
    DbError m_bufferError; // a refused value poisons the edit until Cancel
    DbError m_error;
};
