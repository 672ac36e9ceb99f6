#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// One captioned group of a ribbon page: its buttons side by side, the caption drawn centred underneath and a
// thin separator on the right edge. Made by Ribbon::addGroup; buttons come through Ribbon::addButton.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    // In the order they were added, left to right.
    QList<QToolButton*> buttons() const;
    // Puts the button (which becomes the group's child) at the right end of the row.
    void addButton(QToolButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int captionBandHeight() const;
    int captionWidth() const;
    void updateMargins();

    QString m_caption;
    QHBoxLayout* m_row;
};
