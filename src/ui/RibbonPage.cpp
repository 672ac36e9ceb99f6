/*
 * Lays groups out left to right in one horizontal row that ends in a stretch, so the groups pack
 * to the left; groups() recovers them by scanning the row's widgets.
 */
#include "RibbonPage.h"

#include "RibbonGroup.h"

#include <QHBoxLayout>

RibbonPage::RibbonPage(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_row(new QHBoxLayout(this)) {
    setAccessibleName(caption);
    m_row->setContentsMargins(2, 1, 2, 1);
    m_row->setSpacing(0);
    m_row->addStretch(1);
}

RibbonGroup* RibbonPage::addGroup(const QString& caption) {
    auto* group = new RibbonGroup(caption, this);
    // Inserting at count() - 1 keeps the constructor's stretch as the last item, so each new group
    // lands right of the ones before it.
    m_row->insertWidget(m_row->count() - 1, group);
    return group;
}

QList<RibbonGroup*> RibbonPage::groups() const {
    QList<RibbonGroup*> result;
    for (int i = 0; i < m_row->count(); ++i) {
        if (auto* group = qobject_cast<RibbonGroup*>(m_row->itemAt(i)->widget()))
            result.append(group);
    }
    return result;
}
