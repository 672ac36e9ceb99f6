#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class RibbonGroup;

// One page of a ribbon: its groups from left to right. The ribbon paints the background behind it.
class RibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPage(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    RibbonGroup* addGroup(const QString& caption);
    QList<RibbonGroup*> groups() const;

private:
    QString m_caption;
    QHBoxLayout* m_row;
};
