#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rows of a result set, packed. A row is one run of bytes: per cell a tag byte and its payload, integers
// and doubles unboxed, text as the engine's UTF-8, ISO dates and date-times as day (and second) numbers, and
// short texts that repeat down a column (staff, units, types) as an index into one table of shared strings.
// Rows live in large blocks, so a 100,000-row set costs a few hundred allocations, not millions of QVariants.
// A cell becomes a QVariant or a QString only when it is asked for; a shared string comes back as an
// implicitly shared QString, without copying its characters.
class RowStore {
public:
    enum class Tag : uint8_t {
        Null,
        EmptyText,
        Int8,
        Int16,
        Int32,
        Int64,
        Double,
        WholeDouble, // a double holding a whole number that fits 32 bits, stored in 4 bytes
        Date,        // text "yyyy-MM-dd", kept as its day number
        DateTime,    // text "yyyy-MM-dd HH:mm:ss", kept as its day number and second of the day
        Shared,
        Text,
        Blob
    };

    // One cell as it is stored; bytes point into the store and stay valid until the row changes.
    struct Cell {
        Tag tag = Tag::Null;
        const char* bytes = nullptr; // Text, Blob
        size_t size = 0;             // Text, Blob
        qint64 number = 0;           // integers, the day or second of Date and DateTime, the Shared index
        double real = 0;             // Double, WholeDouble
        bool isText() const {
            return tag == Tag::EmptyText || tag == Tag::Text || tag == Tag::Shared || tag == Tag::Date ||
                   tag == Tag::DateTime;
        }
    };

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    // Forgets every row and shared string; the next rows have this many cells.
    void reset(int columns);
    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }

    // A row is built cell by cell, in column order, then appended or put in place of an existing row.
    void beginRow();
    void addNull();
    void addInteger(qint64 v);
    void addDouble(double v);
    void addText(int col, const char* utf8, size_t size);
    void addBlob(const char* data, size_t size);
    // A program value: null, integers, doubles and byte arrays keep their type, everything else is text.
    void addValue(int col, const QVariant& v);
    void appendRow();
    void replaceRow(int row);
    void removeRow(int row);

    Cell cell(int row, int col) const;
    QVariant value(int row, int col) const;
    QVariantList rowValues(int row) const;
    QVariant valueOf(const Cell& c) const;
    // The text of a text cell (see Cell::isText); empty for any other.
    QString textOf(const Cell& c) const;

    // Bytes of the rows themselves, and of the blocks that hold them (with replaced rows not yet reclaimed).
    size_t rowBytes() const { return m_live; }
    size_t heldBytes() const { return m_held; }
    int sharedCount() const { return int(m_shared.size()); }

private:
    struct SharedString {
        QByteArray utf8;
        QString text;
        uint64_t hash;
    };
    struct Slot {
        uint32_t entry = 0; // index + 1 into m_shared; 0 for a free slot
        uint32_t check = 0; // upper half of the hash
    };
    struct Sharing {
        uint32_t tries = 0;
        uint32_t added = 0;
        bool off = false;
    };
    const char* skip(const char* p) const;
    Cell read(const char* p) const;
    size_t rowSize(const char* row) const;
    const char* store(const std::string& bytes);
    void compactIfWasteful();
    bool share(int col, const char* utf8, size_t size);

    int m_columns = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    size_t m_left = 0;
    std::vector<const char*> m_rows;
    size_t m_live = 0; // bytes of the rows in m_rows
    size_t m_dead = 0; // bytes of replaced and removed rows still inside blocks
    size_t m_held = 0; // bytes of all blocks
    std::string m_building;
    int m_built = 0;

    std::vector<SharedString> m_shared;
    std::vector<Slot> m_slots; // a power of two in size, at most half full
    std::vector<Sharing> m_sharing;
};
