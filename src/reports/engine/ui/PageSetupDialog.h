#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QRadioButton;

namespace reports::engine {

class ReportTemplate;

// 页面设置 of the preview: the orientation and margins of the report's pages, taken from its first page and
// given to every page. The paper keeps its size; turning it swaps its width and height.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const ReportTemplate& report, QWidget* parent = nullptr);

    // Writes the choices into the report's pages; false when nothing changes.
    bool apply(ReportTemplate* report) const;

private:
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QDoubleSpinBox* m_margins[4]; // left, right, top, bottom
};

} // namespace reports::engine
