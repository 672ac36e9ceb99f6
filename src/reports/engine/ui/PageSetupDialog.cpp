/*
 * Builds a dialog that shows the orientation and four margins of a template's first TfrxReportPage
 * node, then writes those choices to every such page. The constructor reads the starting values
 * once from that first page. When the template has no page, it starts at portrait with 10 mm
 * margins. apply walks the root's top-level children again, so it works on whichever report it is
 * given. It only rewrites values that differ, and its result tells the caller whether anything was
 * touched.
 */
#include "PageSetupDialog.h"

#include "reports/engine/ReportTemplate.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace reports::engine {

namespace {

// Margin property names in left, right, top, bottom order, matching m_margins; the constructor and
// apply index both arrays with the same i.
const char* const MarginNames[4] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};

// Pages are recognised only by class name; the constructor and apply skip every other top-level
// node.
bool isPage(const TemplateNode& n) {
    return n.isClass(QStringLiteral("TfrxReportPage"));
}

// Any other Orientation, including a missing one, counts as portrait; the comparison ignores case.
bool isLandscape(const TemplateNode& page) {
    return page.value(QStringLiteral("Orientation")).compare(QLatin1String("poLandscape"), Qt::CaseInsensitive) == 0;
}

// Up to ten significant digits in 'g' form without trailing zeros, so 12.5 is written as "12.5"
// and 10 as "10".
QString number(double v) {
    return QString::number(v, 'g', 10);
}

} // namespace

PageSetupDialog::PageSetupDialog(const ReportTemplate& report, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    // Only the first page seeds the dialog; this stays null when the template has no page, and
    // each use below falls back.
    const TemplateNode* first = nullptr;
    for (const TemplateNode& n : report.root().children())
        if (isPage(n)) {
            first = &n;
            break;
        }
    auto* layout = new QVBoxLayout(this);
    auto* turn = new QGroupBox(QStringLiteral("方向"), this);
    auto* turnLayout = new QHBoxLayout(turn);
    m_portrait = new QRadioButton(QStringLiteral("纵向"), turn);
    m_portrait->setObjectName(QStringLiteral("RbPortrait"));
    m_landscape = new QRadioButton(QStringLiteral("横向"), turn);
    m_landscape->setObjectName(QStringLiteral("RbLandscape"));
    // Both buttons share the group box, so Qt's auto-exclusivity keeps one checked. Landscape is
    // preselected only when a first page exists and is landscape.
    turnLayout->addWidget(m_portrait);
    turnLayout->addWidget(m_landscape);
    (first && isLandscape(*first) ? m_landscape : m_portrait)->setChecked(true);
    layout->addWidget(turn);
    auto* margins = new QGroupBox(QStringLiteral("页边距（毫米）"), this);
    auto* form = new QFormLayout(margins);
    const char* captions[4] = {"左", "右", "上", "下"};
    const char* names[4] = {"SpinLeftMargin", "SpinRightMargin", "SpinTopMargin", "SpinBottomMargin"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new QDoubleSpinBox(margins);
        m_margins[i]->setObjectName(QLatin1String(names[i]));
        // The spin box clamps to 0–100 mm and rounds to one decimal. A stored 12.34 therefore
        // shows as 12.3, and apply then sees a difference and writes 12.3 back.
        m_margins[i]->setRange(0, 100);
        m_margins[i]->setDecimals(1);
        // The same fallback of 10 is passed here and in apply's comparison, so a page without a
        // margin shows 10 and an unchanged dialog does not add one.
        m_margins[i]->setValue(first ? first->number(QLatin1String(MarginNames[i]), 10) : 10);
        form->addRow(QString::fromUtf8(captions[i]), m_margins[i]);
    }
    layout->addWidget(margins);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Gives every page node the same orientation and margins, not only the first page the dialog was
// filled from.
bool PageSetupDialog::apply(ReportTemplate* report) const {
    bool changed = false;
    const bool landscape = m_landscape->isChecked();
    for (TemplateNode& page : report->root().children()) {
        if (!isPage(page))
            continue;
        if (isLandscape(page) != landscape) {
            // The paper turns: its width and height change places where the page gives them.
            const QString w = page.value(QStringLiteral("PaperWidth"));
            const QString h = page.value(QStringLiteral("PaperHeight"));
            page.setValue(QStringLiteral("Orientation"), landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
            // Width and height are swapped only when both are given; a page with just one keeps
            // it, while its Orientation still changes.
            if (!w.isEmpty() && !h.isEmpty()) {
                page.setValue(QStringLiteral("PaperWidth"), h);
                page.setValue(QStringLiteral("PaperHeight"), w);
            }
            changed = true;
        }
        for (int i = 0; i < 4; ++i) {
            const QString name = QLatin1String(MarginNames[i]);
            // A tolerance of 1e-6 keeps floating noise from counting as a change; a stored "12.5"
            // against a spin value of 12.5 writes nothing.
            if (std::abs(page.number(name, 10) - m_margins[i]->value()) > 1e-6) {
                page.setValue(name, number(m_margins[i]->value()));
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace reports::engine
