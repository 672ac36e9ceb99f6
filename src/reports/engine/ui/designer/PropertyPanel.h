#pragma once

#include "DesignDocument.h"
#include "DesignerHost.h"

#include <QColor>
#include <QScrollArea>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace reports::engine {

// The properties of the selection: place and size in millimetres, text, font, alignment, word wrap,
// stretching, display format, frame and fill, visibility; for a band its height, dataset and condition.
// With several objects chosen it shows the first one's values and an edit goes to all of them, as one undo
// step.
class PropertyPanel : public QScrollArea {
    Q_OBJECT
public:
    PropertyPanel(DesignDocument& doc, QWidget* parent = nullptr);
    void setCatalog(const DesignCatalog& catalog);
    // The editor that a memo's 编辑… button opens; returns the new text or nothing when cancelled.
    void setTextEditor(std::function<bool(QString* text)> editor) { m_textEditor = std::move(editor); }

    // Each edit of the panel, callable as a user's edit would be (one undo step, to every chosen object).
    bool setGeometryMm(int which, double mm); // 0 left, 1 top, 2 width, 3 height
    bool setText(const QString& text);
    bool setFontFace(const QString& face);
    bool setFontSize(double points);
    bool setFontStyle(int bit, bool on); // 1 bold, 2 italic, 4 underline
    bool setFontColor(const QColor& color);
    bool setEnum(const QString& property, const QString& value);
    bool setFlag(const QString& property, bool on);
    bool setFormat(const QString& kind, const QString& format);
    bool setFrameSide(int bit, bool on);
    bool setFrameWidth(double px);
    bool setFill(const QColor& color); // invalid: transparent
    bool setBandHeight(double mm);
    bool setBandDataset(const QString& dataset);
    bool setBandCondition(const QString& condition);
    bool setName(const QString& name);

    // Reads the selection into the fields again.
    void refresh();

private:
    using NodeEdit = std::function<void(TemplateNode& node, const NodePath& path, TemplateNode& page)>;
    bool editObjects(const QString& text, const NodeEdit& edit);
    int chosenBand() const;
    void build();
    void chooseColor(bool fill);

    DesignDocument& m_doc;
    DesignCatalog m_catalog;
    std::function<bool(QString*)> m_textEditor;
    bool m_updating = false;

    QLabel* m_what;
    QGroupBox* m_objectBox;
    QGroupBox* m_textBox;
    QGroupBox* m_bandBox;
    QLineEdit* m_name;
    QDoubleSpinBox* m_geometry[4];
    QLineEdit* m_text;
    QPushButton* m_textButton;
    QComboBox* m_face;
    QDoubleSpinBox* m_size;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
    QPushButton* m_fontColor;
    QComboBox* m_hAlign;
    QComboBox* m_vAlign;
    QCheckBox* m_wordWrap;
    QComboBox* m_stretch;
    QComboBox* m_formatKind;
    QLineEdit* m_format;
    QCheckBox* m_frame[4];
    QDoubleSpinBox* m_frameWidth;
    QPushButton* m_fill;
    QCheckBox* m_visible;
    QDoubleSpinBox* m_bandHeight;
    QComboBox* m_dataset;
    QLineEdit* m_condition;
};

} // namespace reports::engine
