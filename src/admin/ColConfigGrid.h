#pragma once

#include <QTableView>

class ColConfigModel;

// The column-layout grid of the settings dialog: the program's 19-pixel rows and whole-row selection, but
// with the check box and the width editable in place. A row's edits are stored when the focus leaves it;
// a refused row keeps the focus and its edits, and the reason goes out through storeFailed.
class ColConfigGrid : public QTableView {
    Q_OBJECT
public:
    explicit ColConfigGrid(QWidget* parent = nullptr);

    void setConfigModel(ColConfigModel* model);
    ColConfigModel* configModel() const { return m_model; }
    void setEmptyText(const QString& text) { m_emptyText = text; }
    QString emptyText() const { return m_emptyText; }

    // Ends an open cell editor, handing its value to the model.
    void commitOpenEditor();

signals:
    void storeFailed(const QString& reason);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColConfigModel* m_model = nullptr;
    QString m_emptyText;
    bool m_reverting = false;
};
