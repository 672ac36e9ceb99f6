/*
 * Builds and drives the designer's property side panel. build() creates the widgets once,
 * refresh() copies the selected objects' or band's values into them, and each widget's signal
 * calls a public setter that writes back through DesignDocument as one undoable change. m_updating
 * is raised across refresh() and setCatalog(), so filling the widgets from code does not come back
 * as edits. Object setters go through editObjects(), which runs one edit on every selected object
 * inside a single m_doc.change. Band setters act on the lone band that chosenBand() returns. The
 * document's selectionChanged and changed signals both lead back to refresh().
 */
#include "PropertyPanel.h"

#include "DesignEdits.h"

#include "reports/engine/TemplateStyle.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace reports::engine {

using namespace DesignEdits;

namespace {

// Each value list pairs index for index with its caption list. choice() stores the value as item
// data, and refresh() maps a node's property back to an index through the same list, so the order
// here is also the combo order.
const QStringList HAligns = {"haLeft", "haRight", "haCenter", "haBlock"};
const QStringList HAlignCaptions = {"左对齐", "右对齐", "居中", "两端对齐"};
const QStringList VAligns = {"vaTop", "vaBottom", "vaCenter"};
const QStringList VAlignCaptions = {"顶端", "底端", "居中"};
const QStringList Stretches = {"smDontStretch", "smActualHeight", "smMaxHeight"};
const QStringList StretchCaptions = {"不伸展", "按内容高度", "伸展到带区底部"};
const QStringList Kinds = {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"};
const QStringList KindCaptions = {"文本", "数字", "日期时间", "是/否"};

// Keyboard tracking is off, so valueChanged fires once when a typed value is committed rather than
// on each keystroke, and one typed value makes one undo step. min defaults to -1000 for positions;
// callers pass 0 for sizes.
QDoubleSpinBox* mmSpin(QWidget* parent, const char* name, double min = -1000) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, 5000);
    s->setDecimals(2);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    return s;
}

// Captions and values are read pairwise by index and must have the same length.
QComboBox* choice(QWidget* parent, const char* name, const QStringList& captions, const QStringList& values) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (int i = 0; i < captions.size(); ++i)
        c->addItem(captions.at(i), values.at(i));
    return c;
}

// An invalid colour stands for no colour: the button shows the no-colour caption and loses its
// style sheet. Otherwise it shows the #rrggbb name with black text on light colours (lightness
// above 128) and white on dark ones. For example, #ffffff with lightness 255 gets black text, and
// #000080 with lightness 64 gets white.
void paintSwatch(QPushButton* button, const QColor& color) {
    button->setText(color.isValid() ? color.name() : QStringLiteral("无"));
    button->setStyleSheet(color.isValid() ? QStringLiteral("background:%1;color:%2")
                                                .arg(color.name(), color.lightness() > 128 ? "black" : "white")
                                          : QString());
}

} // namespace

// The closing refresh() fills the widgets from whatever the document already has selected.
PropertyPanel::PropertyPanel(DesignDocument& doc, QWidget* parent) : QScrollArea(parent), m_doc(doc) {
    setObjectName(QStringLiteral("PropertyPanel"));
    setWidgetResizable(true);
    build();
    connect(&m_doc, &DesignDocument::selectionChanged, this, &PropertyPanel::refresh);
    connect(&m_doc, &DesignDocument::changed, this, &PropertyPanel::refresh);
    refresh();
}

// The catalog's datasets are refilled under m_updating. The first entry is empty and stands for no
// dataset, which setBandDataset() treats as removing the band's dataset. Clearing loses the
// current choice, so the closing refresh() selects the band's dataset again.
void PropertyPanel::setCatalog(const DesignCatalog& catalog) {
    m_catalog = catalog;
    m_updating = true;
    m_dataset->clear();
    m_dataset->addItem(QString());
    for (const DesignCatalog::Dataset& d : catalog.datasets)
        m_dataset->addItem(d.name);
    m_updating = false;
    refresh();
}

void PropertyPanel::build() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    m_what = new QLabel(body);
    m_what->setObjectName(QStringLiteral("PropWhat"));
    m_what->setWordWrap(true);
    layout->addWidget(m_what);

    m_objectBox = new QGroupBox(QStringLiteral("位置和大小"), body);
    auto* geo = new QFormLayout(m_objectBox);
    m_name = new QLineEdit(m_objectBox);
    m_name->setObjectName(QStringLiteral("PropName"));
    geo->addRow(QStringLiteral("名称"), m_name);
    const char* names[4] = {"PropLeft", "PropTop", "PropWidth", "PropHeight"};
    const char* captions[4] = {"左", "上", "宽", "高"};
    // Left and top may go down to -1000 mm, while width and height start at 0. Each lambda
    // captures its own i, so each box edits its own coordinate in setGeometryMm().
    for (int i = 0; i < 4; ++i) {
        m_geometry[i] = mmSpin(m_objectBox, names[i], i >= 2 ? 0 : -1000);
        geo->addRow(QString::fromUtf8(captions[i]), m_geometry[i]);
        connect(m_geometry[i], &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            if (!m_updating)
                setGeometryMm(i, v);
        });
    }
    m_visible = new QCheckBox(QStringLiteral("可见"), m_objectBox);
    m_visible->setObjectName(QStringLiteral("PropVisible"));
    geo->addRow(QString(), m_visible);
    auto* frameRow = new QWidget(m_objectBox);
    auto* frameLayout = new QHBoxLayout(frameRow);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    const char* sides[4] = {"左", "右", "上", "下"};
    const char* sideNames[4] = {"PropFrameLeft", "PropFrameRight", "PropFrameTop", "PropFrameBottom"};
    // Box i toggles bit 1<<i of Frame.Typ: left 1, right 2, top 4, bottom 8. This is the same bit
    // order refresh() reads back.
    for (int i = 0; i < 4; ++i) {
        m_frame[i] = new QCheckBox(QString::fromUtf8(sides[i]), frameRow);
        m_frame[i]->setObjectName(QLatin1String(sideNames[i]));
        frameLayout->addWidget(m_frame[i]);
        connect(m_frame[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!m_updating)
                setFrameSide(1 << i, on);
        });
    }
    geo->addRow(QStringLiteral("边框"), frameRow);
    m_frameWidth = new QDoubleSpinBox(m_objectBox);
    m_frameWidth->setObjectName(QStringLiteral("PropFrameWidth"));
    // The spin box keeps the width between 0.1 and 20 pixels, so a zero-width frame cannot be
    // entered here.
    m_frameWidth->setRange(0.1, 20);
    m_frameWidth->setSingleStep(0.5);
    m_frameWidth->setSuffix(QStringLiteral(" 像素"));
    m_frameWidth->setKeyboardTracking(false);
    geo->addRow(QStringLiteral("线宽"), m_frameWidth);
    m_fill = new QPushButton(m_objectBox);
    m_fill->setObjectName(QStringLiteral("PropFill"));
    geo->addRow(QStringLiteral("填充色"), m_fill);
    layout->addWidget(m_objectBox);

    m_textBox = new QGroupBox(QStringLiteral("文本"), body);
    auto* text = new QFormLayout(m_textBox);
    auto* textRow = new QWidget(m_textBox);
    auto* textLayout = new QHBoxLayout(textRow);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit(textRow);
    m_text->setObjectName(QStringLiteral("PropText"));
    m_textButton = new QPushButton(QStringLiteral("编辑…"), textRow);
    m_textButton->setObjectName(QStringLiteral("PropTextEdit"));
    textLayout->addWidget(m_text);
    textLayout->addWidget(m_textButton);
    text->addRow(QStringLiteral("内容"), textRow);
    m_face = new QComboBox(m_textBox);
    m_face->setObjectName(QStringLiteral("PropFont"));
    // The face combo is editable, so any family name can be typed; the listed faces are only
    // offered.
    m_face->setEditable(true);
    m_face->addItems({"宋体", "黑体", "楷体", "仿宋", "Arial", "Times New Roman", "Courier New", "Tahoma"});
    text->addRow(QStringLiteral("字体"), m_face);
    m_size = new QDoubleSpinBox(m_textBox);
    m_size->setObjectName(QStringLiteral("PropFontSize"));
    m_size->setRange(4, 200);
    m_size->setDecimals(1);
    m_size->setSuffix(QStringLiteral(" 磅"));
    m_size->setKeyboardTracking(false);
    text->addRow(QStringLiteral("字号"), m_size);
    auto* styleRow = new QWidget(m_textBox);
    auto* styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    m_bold = new QCheckBox(QStringLiteral("粗体"), styleRow);
    m_bold->setObjectName(QStringLiteral("PropBold"));
    m_italic = new QCheckBox(QStringLiteral("斜体"), styleRow);
    m_italic->setObjectName(QStringLiteral("PropItalic"));
    m_underline = new QCheckBox(QStringLiteral("下划线"), styleRow);
    m_underline->setObjectName(QStringLiteral("PropUnderline"));
    for (QCheckBox* c : {m_bold, m_italic, m_underline})
        styleLayout->addWidget(c);
    text->addRow(QStringLiteral("字形"), styleRow);
    m_fontColor = new QPushButton(m_textBox);
    m_fontColor->setObjectName(QStringLiteral("PropFontColor"));
    text->addRow(QStringLiteral("颜色"), m_fontColor);
    m_hAlign = choice(m_textBox, "PropHAlign", HAlignCaptions, HAligns);
    text->addRow(QStringLiteral("水平对齐"), m_hAlign);
    m_vAlign = choice(m_textBox, "PropVAlign", VAlignCaptions, VAligns);
    text->addRow(QStringLiteral("垂直对齐"), m_vAlign);
    m_wordWrap = new QCheckBox(QStringLiteral("自动换行"), m_textBox);
    m_wordWrap->setObjectName(QStringLiteral("PropWordWrap"));
    text->addRow(QString(), m_wordWrap);
    m_stretch = choice(m_textBox, "PropStretch", StretchCaptions, Stretches);
    text->addRow(QStringLiteral("伸展"), m_stretch);
    m_formatKind = choice(m_textBox, "PropFormatKind", KindCaptions, Kinds);
    text->addRow(QStringLiteral("显示格式"), m_formatKind);
    m_format = new QLineEdit(m_textBox);
    m_format->setObjectName(QStringLiteral("PropFormat"));
    m_format->setPlaceholderText(QStringLiteral("如 #,##0.00 或 yyyy-mm-dd"));
    text->addRow(QStringLiteral("格式串"), m_format);
    layout->addWidget(m_textBox);

    m_bandBox = new QGroupBox(QStringLiteral("带区"), body);
    auto* band = new QFormLayout(m_bandBox);
    m_bandHeight = mmSpin(m_bandBox, "PropBandHeight", 0);
    band->addRow(QStringLiteral("高度"), m_bandHeight);
    m_dataset = new QComboBox(m_bandBox);
    m_dataset->setObjectName(QStringLiteral("PropDataset"));
    band->addRow(QStringLiteral("数据集"), m_dataset);
    m_condition = new QLineEdit(m_bandBox);
    m_condition->setObjectName(QStringLiteral("PropCondition"));
    m_condition->setPlaceholderText(QStringLiteral("如 frxDBDatasetRef.\"Transactor\""));
    band->addRow(QStringLiteral("分组条件"), m_condition);
    layout->addWidget(m_bandBox);
    layout->addStretch();
    setWidget(body);

    // Line edits apply on editingFinished (Enter or focus loss), so typing produces one edit, not
    // one per key.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating)
            setName(m_name->text());
    });
    connect(m_visible, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            setFlag(QStringLiteral("Visible"), on);
    });
    connect(m_frameWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating)
            setFrameWidth(v);
    });
    connect(m_fill, &QPushButton::clicked, this, [this] { chooseColor(true); });
    connect(m_fontColor, &QPushButton::clicked, this, [this] { chooseColor(false); });
    // A read-only text field never writes back. It is read-only when the text has line breaks or
    // several objects are chosen, and such text is changed through the edit button instead.
    connect(m_text, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating && !m_text->isReadOnly())
            setText(m_text->text());
    });
    // The editor opens on the first selected object's Text, and an accepted result goes to every
    // selected object through setText(). Without an editor given through setTextEditor(), the
    // button does nothing.
    connect(m_textButton, &QPushButton::clicked, this, [this] {
        const QList<NodePath> objects = m_doc.selectedObjects();
        if (objects.isEmpty() || !m_textEditor)
            return;
        QString text = m_doc.node(objects.first())->value(QStringLiteral("Text"));
        if (m_textEditor(&text))
            setText(text);
    });
    // Both picking a listed face and finishing a typed one call setFontFace(). A blank entry is
    // refused there.
    connect(m_face, &QComboBox::activated, this, [this] {
        if (!m_updating)
            setFontFace(m_face->currentText());
    });
    connect(m_face->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_updating)
            setFontFace(m_face->currentText());
    });
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating)
            setFontSize(v);
    });
    // The bits 1, 2 and 4 match the bold, italic and underline branches of setFontStyle().
    const QList<QPair<QCheckBox*, int>> styles = {{m_bold, 1}, {m_italic, 2}, {m_underline, 4}};
    for (const auto& s : styles)
        connect(s.first, &QCheckBox::toggled, this, [this, bit = s.second](bool on) {
            if (!m_updating)
                setFontStyle(bit, on);
        });
    // These connections carry no m_updating test of their own: activated is emitted only by user
    // interaction, and setEnum() checks the flag itself.
    connect(m_hAlign, &QComboBox::activated, this, [this] { setEnum(QStringLiteral("HAlign"), m_hAlign->currentData().toString()); });
    connect(m_vAlign, &QComboBox::activated, this, [this] { setEnum(QStringLiteral("VAlign"), m_vAlign->currentData().toString()); });
    connect(m_stretch, &QComboBox::activated, this,
            [this] { setEnum(QStringLiteral("StretchMode"), m_stretch->currentData().toString()); });
    connect(m_wordWrap, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            setFlag(QStringLiteral("WordWrap"), on);
    });
    // Changing the kind writes the current format string with it, so both keys change in one step.
    connect(m_formatKind, &QComboBox::activated, this,
            [this] { setFormat(m_formatKind->currentData().toString(), m_format->text()); });
    connect(m_format, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating)
            setFormat(m_formatKind->currentData().toString(), m_format->text());
    });
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_updating)
            setBandHeight(v);
    });
    // The visible text is passed on; the empty first entry clears the band's dataset.
    connect(m_dataset, &QComboBox::activated, this, [this] { setBandDataset(m_dataset->currentText()); });
    connect(m_condition, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating)
            setBandCondition(m_condition->text());
    });
}

// Returns the page-child index of the band only when exactly one path is selected, that path has
// length 1, and it names a band. Any other selection gives -1, for example a band plus an object,
// two bands, or an object inside a band.
int PropertyPanel::chosenBand() const {
    const QList<NodePath>& sel = m_doc.selection();
    if (sel.size() == 1 && sel.first().size() == 1)
        if (const TemplateNode* n = m_doc.node(sel.first()); n && isBand(*n))
            return sel.first().first();
    return -1;
}

void PropertyPanel::refresh() {
    m_updating = true;
    const QList<NodePath> objects = m_doc.selectedObjects();
    const int band = chosenBand();
    m_objectBox->setVisible(!objects.isEmpty());
    m_bandBox->setVisible(band >= 0);
    const TemplateNode* first = objects.isEmpty() ? nullptr : m_doc.node(objects.first());
    // The text, font and format widgets appear only when the first selected object is one of the
    // two memo classes. Other objects show only name, geometry, visibility, frame and fill.
    const bool memo = first && (first->isClass(QStringLiteral("TfrxMemoView")) || first->isClass(QStringLiteral("TfrxSysMemoView")));
    m_textBox->setVisible(memo);
    if (first) {
        // With several objects, the caption reports the count, and the name field shows the first
        // object's name but is disabled, since a name is set on one object only.
        m_what->setText(objects.size() == 1 ? QStringLiteral("%1（%2）").arg(first->name(), objectCaption(first->className()))
                                            : QStringLiteral("已选 %1 个对象，修改对全部生效").arg(objects.size()));
        m_name->setText(first->name());
        m_name->setEnabled(objects.size() == 1);
        const QRectF r = rectMm(*first);
        const double values[4] = {r.left(), r.top(), r.width(), r.height()};
        for (int i = 0; i < 4; ++i)
            m_geometry[i]->setValue(values[i]);
        m_visible->setChecked(first->flag(QStringLiteral("Visible"), true));
        // Frame.Typ is a bit set. For example, 5 ticks left (1) and top (4), and 15 ticks all four
        // sides.
        const qint64 typ = first->integer(QStringLiteral("Frame.Typ"), 0);
        for (int i = 0; i < 4; ++i)
            m_frame[i]->setChecked(typ & (1 << i));
        m_frameWidth->setValue(first->number(QStringLiteral("Frame.Width"), 1));
        // The fill colour comes from Fill.BackColor, or from Color when the first is missing or
        // invalid. If neither is valid, the swatch shows no fill.
        QColor fill = TemplateStyle::color(*first, QStringLiteral("Fill.BackColor"), QColor());
        if (!fill.isValid())
            fill = TemplateStyle::color(*first, QStringLiteral("Color"), QColor());
        paintSwatch(m_fill, fill);
    } else if (band >= 0) {
        const TemplateNode* b = m_doc.node({band});
        m_what->setText(QStringLiteral("%1：%2").arg(bandCaption(b->className()), b->name()));
    } else {
        m_what->setText(QStringLiteral("未选择对象。单击页面上的对象或带区标题即可选中。"));
    }
    if (memo) {
        const QString text = first->value(QStringLiteral("Text"));
        // Text with any CR or LF cannot be edited in the one-line field. CR LF pairs are shown as
        // ⏎ and the field turns read-only. The field is also read-only with several objects
        // selected.
        const bool multiLine = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
        m_text->setText(multiLine ? QString(text).replace(QLatin1String("\r\n"), QStringLiteral(" ⏎ ")) : text);
        m_text->setReadOnly(multiLine || objects.size() > 1);
        QFont f;
        QColor c;
        // effectiveFont() resolves the font and colour the first object prints with. The face
        // combo prefers the node's own Font.Name and falls back to the resolved family; size,
        // styles and colour all come from the resolved font.
        effectiveFont(*m_doc.page(), objects.first(), &f, &c);
        m_face->setCurrentText(first->value(QStringLiteral("Font.Name"), f.family()));
        m_size->setValue(f.pointSizeF());
        m_bold->setChecked(f.bold());
        m_italic->setChecked(f.italic());
        m_underline->setChecked(f.underline());
        paintSwatch(m_fontColor, c);
        m_hAlign->setCurrentIndex(TemplateStyle::enumValue(*first, QStringLiteral("HAlign"), HAligns, 0));
        m_vAlign->setCurrentIndex(TemplateStyle::enumValue(*first, QStringLiteral("VAlign"), VAligns, 0));
        m_wordWrap->setChecked(first->flag(QStringLiteral("WordWrap"), true));
        m_stretch->setCurrentIndex(TemplateStyle::enumValue(*first, QStringLiteral("StretchMode"), Stretches, 0));
        // A DisplayFormat.Kind not in Kinds gives indexOf -1, which max clamps to 0, the text
        // kind.
        m_formatKind->setCurrentIndex(std::max(0, int(Kinds.indexOf(first->value(QStringLiteral("DisplayFormat.Kind"), "fkText")))));
        m_format->setText(first->value(QStringLiteral("DisplayFormat.FormatStr")));
    }
    if (band >= 0) {
        const TemplateNode* b = m_doc.node({band});
        m_bandHeight->setValue(rectMm(*b).height());
        // Only bands whose class name ends in Data (any case) take a dataset. For other bands the
        // combo stays visible but disabled.
        const bool data = b->className().endsWith(QLatin1String("Data"), Qt::CaseInsensitive);
        m_dataset->setEnabled(data);
        // DataSetName is preferred and DataSet is used when it is absent. A name the combo lacks
        // is added so the band's current value can be shown, and it stays in the list until the
        // next setCatalog().
        const QString dataset = b->value(QStringLiteral("DataSetName"), b->value(QStringLiteral("DataSet")));
        if (m_dataset->findText(dataset) < 0)
            m_dataset->addItem(dataset);
        m_dataset->setCurrentText(dataset);
        // Only group header bands have an editable condition.
        m_condition->setEnabled(b->isClass(QStringLiteral("TfrxGroupHeader")));
        m_condition->setText(b->value(QStringLiteral("Condition")));
    }
    m_updating = false;
}

// Runs edit on every selected object inside one m_doc.change, so a multi-object edit is a single
// undo step labelled text. Paths that no longer resolve in the page are skipped. The method
// returns false with nothing changed when no object is selected; otherwise it returns what
// m_doc.change returns.
bool PropertyPanel::editObjects(const QString& text, const NodeEdit& edit) {
    const QList<NodePath> objects = m_doc.selectedObjects();
    if (objects.isEmpty())
        return false;
    return m_doc.change(text, [&](TemplateNode& page) {
        for (const NodePath& p : objects)
            if (TemplateNode* n = DesignDocument::nodeIn(page, p))
                edit(*n, p, page);
        return true;
    });
}

// which picks the coordinate. Values 0 and 1 move the left or top edge and keep the size. Value 2
// sets the width and any other value sets the height, with negatives clamped to 0. With several
// objects, left 10 puts every one at 10 mm rather than shifting them together.
bool PropertyPanel::setGeometryMm(int which, double mm) {
    return editObjects(QStringLiteral("改变位置或大小"), [which, mm](TemplateNode& n, const NodePath&, TemplateNode&) {
        QRectF r = rectMm(n);
        switch (which) {
        case 0: r.moveLeft(mm); break;
        case 1: r.moveTop(mm); break;
        case 2: r.setWidth(std::max(0.0, mm)); break;
        default: r.setHeight(std::max(0.0, mm)); break;
        }
        setRectMm(n, r);
    });
}

bool PropertyPanel::setText(const QString& text) {
    return editObjects(QStringLiteral("修改文本"), [&text](TemplateNode& n, const NodePath&, TemplateNode&) {
        // A memo written by old versions keeps its text under Memo.Text; the writer reads Text first.
        n.remove(QStringLiteral("Memo.Text"));
        n.setValue(QStringLiteral("Text"), text);
    });
}

// A blank face is refused. Each object's own effective font is resolved and only its family
// replaced, so sizes and styles that differ between the selected objects stay as they were.
bool PropertyPanel::setFontFace(const QString& face) {
    if (face.trimmed().isEmpty())
        return false;
    return editObjects(QStringLiteral("修改字体"), [&face](TemplateNode& n, const NodePath& p, TemplateNode& page) {
        QFont f;
        QColor c;
        effectiveFont(page, p, &f, &c);
        f.setFamily(face.trimmed());
        DesignEdits::setFont(n, f, c);
    });
}

// As with the face, only the point size changes on each object's own resolved font.
bool PropertyPanel::setFontSize(double points) {
    return editObjects(QStringLiteral("修改字号"), [points](TemplateNode& n, const NodePath& p, TemplateNode& page) {
        QFont f;
        QColor c;
        effectiveFont(page, p, &f, &c);
        f.setPointSizeF(points);
        DesignEdits::setFont(n, f, c);
    });
}

bool PropertyPanel::setFontStyle(int bit, bool on) {
    // Index for the undo caption: bit 1 gives 0, bit 2 gives 1, and bit 4 gives 3, passing over
    // the empty entry at 2.
    static const QStringList captions = {"粗体", "斜体", "", "下划线"};
    return editObjects(QStringLiteral("设置") + captions.value(bit == 4 ? 3 : bit - 1),
                       [bit, on](TemplateNode& n, const NodePath& p, TemplateNode& page) {
                           QFont f;
                           QColor c;
                           effectiveFont(page, p, &f, &c);
                           if (bit == 1)
                               f.setBold(on);
                           else if (bit == 2)
                               f.setItalic(on);
                           else if (bit == 4)
                               f.setUnderline(on);
                           DesignEdits::setFont(n, f, c);
                       });
}

// Each object keeps its resolved font, which is written back together with the new colour.
bool PropertyPanel::setFontColor(const QColor& color) {
    return editObjects(QStringLiteral("修改文字颜色"), [&color](TemplateNode& n, const NodePath& p, TemplateNode& page) {
        QFont f;
        QColor c;
        effectiveFont(page, p, &f, &c);
        DesignEdits::setFont(n, f, color);
    });
}

// Refused while m_updating, since the combo connections that call it have no test of their own.
// The undo caption is built from the property key as it stands.
bool PropertyPanel::setEnum(const QString& property, const QString& value) {
    if (m_updating)
        return false;
    return editObjects(QStringLiteral("修改") + property,
                       [&](TemplateNode& n, const NodePath&, TemplateNode&) { n.setValue(property, value); });
}

bool PropertyPanel::setFlag(const QString& property, bool on) {
    // Booleans are stored as the strings True and False.
    return editObjects(QStringLiteral("修改") + property, [&](TemplateNode& n, const NodePath&, TemplateNode&) {
        n.setValue(property, on ? QStringLiteral("True") : QStringLiteral("False"));
    });
}

bool PropertyPanel::setFormat(const QString& kind, const QString& format) {
    if (m_updating)
        return false;
    // The kind is always written. An empty format string removes DisplayFormat.FormatStr instead
    // of storing an empty value.
    return editObjects(QStringLiteral("修改显示格式"), [&](TemplateNode& n, const NodePath&, TemplateNode&) {
        n.setValue(QStringLiteral("DisplayFormat.Kind"), kind);
        if (format.isEmpty())
            n.remove(QStringLiteral("DisplayFormat.FormatStr"));
        else
            n.setValue(QStringLiteral("DisplayFormat.FormatStr"), format);
    });
}

bool PropertyPanel::setFrameSide(int bit, bool on) {
    return editObjects(QStringLiteral("修改边框"), [bit, on](TemplateNode& n, const NodePath&, TemplateNode&) {
        // Sets or clears one side bit. For example, Typ 5 with bit 8 on becomes 13, and 13 with
        // bit 4 off becomes 9.
        qint64 typ = n.integer(QStringLiteral("Frame.Typ"), 0);
        typ = on ? (typ | bit) : (typ & ~qint64(bit));
        n.setValue(QStringLiteral("Frame.Typ"), QString::number(typ));
    });
}

bool PropertyPanel::setFrameWidth(double px) {
    return editObjects(QStringLiteral("修改线宽"), [px](TemplateNode& n, const NodePath&, TemplateNode&) {
        n.setValue(QStringLiteral("Frame.Width"), pxText(px));
    });
}

bool PropertyPanel::setFill(const QColor& color) {
    return editObjects(QStringLiteral("修改填充色"), [&color](TemplateNode& n, const NodePath&, TemplateNode&) {
        // Newer files say Fill.BackColor, older ones Color: the object keeps the form it came in.
        n.setValue(n.has(QStringLiteral("Fill.BackColor")) ? QStringLiteral("Fill.BackColor") : QStringLiteral("Color"),
                   colorText(color));
    });
}

// Applies only to a lone selected band, which DesignEdits::setBandHeight finds by its page-child
// index.
bool PropertyPanel::setBandHeight(double mm) {
    const int band = chosenBand();
    if (band < 0)
        return false;
    return m_doc.change(QStringLiteral("改变带区高度"), [&](TemplateNode& page) {
        DesignEdits::setBandHeight(page, band, mm);
        return true;
    });
}

// Works through changeReport on the whole report, because DesignEdits::setBandDataset is given the
// report as well as the band. The band is reached as page child pageChild, then child band. An
// empty name removes both DataSet and DataSetName. The method is refused while m_updating, without
// a lone band, or without a current page child.
bool PropertyPanel::setBandDataset(const QString& dataset) {
    const int band = chosenBand();
    const int pageChild = m_doc.pageChild();
    if (band < 0 || pageChild < 0 || m_updating)
        return false;
    return m_doc.changeReport(QStringLiteral("修改数据集"), [&](ReportTemplate& report) {
        TemplateNode& b = report.root().children()[pageChild].children()[band];
        if (dataset.isEmpty()) {
            b.remove(QStringLiteral("DataSet"));
            b.remove(QStringLiteral("DataSetName"));
            return true;
        }
        DesignEdits::setBandDataset(report, b, dataset);
        return true;
    });
}

bool PropertyPanel::setBandCondition(const QString& condition) {
    const int band = chosenBand();
    if (band < 0)
        return false;
    return m_doc.change(QStringLiteral("修改分组条件"), [&](TemplateNode& page) {
        // The condition is trimmed; a blank result is stored as an empty value, not removed.
        page.children()[band].setValue(QStringLiteral("Condition"), condition.trimmed());
        return true;
    });
}

// Only a single selected object can be renamed. A blank name or the name it already has does
// nothing.
bool PropertyPanel::setName(const QString& name) {
    const QList<NodePath> objects = m_doc.selectedObjects();
    const QString n = name.trimmed();
    if (objects.size() != 1 || n.isEmpty())
        return false;
    const TemplateNode* self = m_doc.node(objects.first());
    if (self->name() == n)
        return false;
    // Names tie bands to their children and footers to their sums: two alike would mix them up.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_\\x{4e00}-\\x{9fff}][A-Za-z0-9_\\x{4e00}-\\x{9fff}]*$"));
    // A name is refused if it fails the pattern or if some node in the report already has it. The
    // pattern needs a letter, underscore or CJK ideograph first, then any of those or digits.
    // refresh() then puts the current name back into the field.
    if (!valid.match(n).hasMatch() || m_doc.report().root().findByName(n)) {
        refresh();
        return false;
    }
    return editObjects(QStringLiteral("重命名对象"), [&n](TemplateNode& node, const NodePath&, TemplateNode&) {
        node.setValue(QStringLiteral("Name"), n);
    });
}

// Nothing happens with no object selected. The fill button first opens a menu below itself; the
// font colour button goes straight to the colour dialog.
void PropertyPanel::chooseColor(bool fill) {
    const QList<NodePath> objects = m_doc.selectedObjects();
    if (objects.isEmpty())
        return;
    if (fill) {
        // A fill can also be taken away again, which no colour dialog offers.
        QMenu menu(this);
        QAction* choose = menu.addAction(QStringLiteral("选择颜色…"));
        QAction* none = menu.addAction(QStringLiteral("无填充（透明）"));
        QAction* chosen = menu.exec(m_fill->mapToGlobal(QPoint(0, m_fill->height())));
        // The no-fill entry applies an invalid colour, meaning transparent, at once. Dismissing
        // the menu also returns here, and only the choose entry goes on to the dialog.
        if (chosen == none)
            setFill(QColor());
        if (chosen != choose)
            return;
    }
    QColorDialog dialog(this);
    dialog.setWindowTitle(fill ? QStringLiteral("填充色") : QStringLiteral("文字颜色"));
    // Cancelling the dialog leaves every object unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (fill)
        setFill(dialog.selectedColor());
    else
        setFontColor(dialog.selectedColor());
}

} // namespace reports::engine
