#include "MemoryDataset.h"

namespace reports::engine {

void MemoryDataset::setCurrentRow(int row) {
    m_current = m_rows.isEmpty() ? 0 : std::clamp(row, 0, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
}

void MemoryDataset::first() {
    m_current = 0;
    m_eof = m_rows.isEmpty();
}

void MemoryDataset::next() {
    if (m_current + 1 < m_rows.size())
        ++m_current;
    else
        m_eof = true;
}

bool MemoryDataset::prior() {
    if (m_eof && !m_rows.isEmpty()) {
        // eof keeps the last record current; stepping back from there lands on the one before it.
        m_eof = false;
    }
    if (m_current == 0)
        return false;
    --m_current;
    return true;
}

int MemoryDataset::indexOf(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemoryDataset::value(const QString& name) const {
    const int col = indexOf(name);
    if (col < 0)
        return {};
    if (m_rows.isEmpty())
        return QVariant(QMetaType::fromType<QString>()); // a known field without records reads as null
    return m_rows.at(m_current).value(col);
}

} // namespace reports::engine
