/*
 * Free functions that read and change a template page for the designer: geometry, bands, new
 * objects, fonts, clipboard, alignment, stacking order and moving objects between bands. Positions
 * are stored in the template's pixel unit and are read and written here in millimetres through
 * rectMm and setRectMm. An object's rect is relative to its band, and a band's to the page's
 * top-left margin corner; childOrigin and pageRectMm add these up into paper positions. Bands are
 * kept in vertical order by their Top values, which addBand and restackBands rebuild with a name
 * strip above each band. Clipboard data is itself a one-page template, written and read with
 * Fr3Writer and Fr3Reader.
 */
#include "DesignEdits.h"

#include "reports/engine/DesignLook.h"
#include "reports/engine/Fr3Reader.h"
#include "reports/engine/Fr3Writer.h"
#include "reports/engine/PropDataStream.h"
#include "reports/engine/TemplateStyle.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace reports::engine::DesignEdits {

namespace {

// Room above every band for its name strip, as the designer stacks them.
constexpr double StripMm = 5;

bool isClass(const TemplateNode& n, const char* cls) {
    return n.isClass(QLatin1String(cls));
}

// Only these three classes count as data bands, which is where addBand places group headers and
// footers.
bool isDataBand(const TemplateNode& n) {
    return isClass(n, "TfrxMasterData") || isClass(n, "TfrxDetailData") || isClass(n, "TfrxSubdetailData");
}

// Returns child indices of the page's bands sorted by Top; the stable sort keeps file order for
// equal tops, so two bands at the same height stay in the order the file gives them.
QList<int> bandsByTop(const TemplateNode& page) {
    QList<int> bands;
    for (int i = 0; i < page.children().size(); ++i)
        if (isBand(page.children().at(i)))
            bands.append(i);
    std::stable_sort(bands.begin(), bands.end(), [&page](int a, int b) {
        return page.children().at(a).number(QStringLiteral("Top")) < page.children().at(b).number(QStringLiteral("Top"));
    });
    return bands;
}

// TfrxMemoView gives Memo and TfrxMasterData gives MasterData; a class that is nothing but the
// prefix and the suffix, such as TfrxView, falls back to Object.
QString prefixOf(const QString& cls) {
    QString p = cls;
    if (p.startsWith(QLatin1String("Tfrx"), Qt::CaseInsensitive))
        p = p.mid(4);
    if (p.endsWith(QLatin1String("View"), Qt::CaseInsensitive))
        p.chop(4);
    return p.isEmpty() ? QStringLiteral("Object") : p;
}

// The name is the first free one for the class prefix in report, so the caller passes the template
// the object will join.
TemplateNode makeObject(const ReportTemplate& report, const QString& cls, const QRectF& rectMm) {
    TemplateNode n(cls);
    n.setValue(QStringLiteral("Name"), DesignDocument::freeName(report, prefixOf(cls)));
    setRectMm(n, rectMm);
    return n;
}

} // namespace

double toPx(double mm) {
    return mm * TemplateStyle::PixelsPerMm;
}

double toMm(double px) {
    return px / TemplateStyle::PixelsPerMm;
}

QString pxText(double px) {
    if (std::fabs(px) < 0.000005)
        return QStringLiteral("0");
    QString s = QString::number(px, 'f', 5);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString mmAsPx(double mm) {
    return pxText(toPx(mm));
}

// The standard size comes from the PaperSize code, defaulting to 210 x 297 mm when the code is
// absent or unlisted, and is turned for poLandscape; PaperWidth and PaperHeight override it. Code
// 8 in landscape with no width or height given yields paper of 420 x 297 mm.
PageFrame pageFrame(const TemplateNode& page) {
    PageFrame f;
    QSizeF standard(210, 297);
    switch (page.integer(QStringLiteral("PaperSize"), 9)) {
    case 8: standard = QSizeF(297, 420); break;
    case 11: standard = QSizeF(148, 210); break;
    case 13: standard = QSizeF(182, 257); break;
    default: break;
    }
    if (page.value(QStringLiteral("Orientation")).compare(QLatin1String("poLandscape"), Qt::CaseInsensitive) == 0)
        standard.transpose();
    f.paper = QSizeF(page.number(QStringLiteral("PaperWidth"), standard.width()),
                     page.number(QStringLiteral("PaperHeight"), standard.height()));
    // A hostile or broken size must not make a page nobody can draw.
    if (!(f.paper.width() > 1 && f.paper.width() < 5000 && f.paper.height() > 1 && f.paper.height() < 5000))
        f.paper = standard;
    // A missing margin reads as 10 mm, an infinite or NaN one becomes 10, and every other value is
    // held to 0 to 500 mm.
    auto margin = [&page](const char* name) {
        const double m = page.number(QLatin1String(name), 10);
        return std::isfinite(m) ? std::clamp(m, 0.0, 500.0) : 10.0;
    };
    f.left = margin("LeftMargin");
    f.top = margin("TopMargin");
    f.right = margin("RightMargin");
    f.bottom = margin("BottomMargin");
    return f;
}

bool isBand(const TemplateNode& node) {
    return DesignLook::isBandClass(node.className());
}

bool isObject(const TemplateNode& node) {
    return DesignLook::isObjectClass(node.className());
}

// A missing or non-finite value reads as 0 and every value is held to a million pixels either way
// before conversion, so later arithmetic never meets infinities.
QRectF rectMm(const TemplateNode& node) {
    auto num = [&node](const char* name) {
        const double v = node.number(QLatin1String(name), 0);
        return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0;
    };
    return QRectF(toMm(num("Left")), toMm(num("Top")), toMm(num("Width")), toMm(num("Height")));
}

// An attribute the node lacks is always written, so a new node gets all four even when a value is
// 0.
void setRectMm(TemplateNode& node, const QRectF& rect) {
    const QRectF old = rectMm(node);
    // Only what changed is written, so that a move leaves the size exactly as the file spelled it.
    auto put = [&node](const char* name, double oldMm, double newMm) {
        if (!node.has(QLatin1String(name)) || std::fabs(oldMm - newMm) > 1e-9)
            node.setValue(QLatin1String(name), mmAsPx(newMm));
    };
    put("Left", old.left(), rect.left());
    put("Top", old.top(), rect.top());
    put("Width", old.width(), rect.width());
    put("Height", old.height(), rect.height());
}

// Starts at the page's left and top margins and adds the top-left of each node along bandPath,
// stopping at the first bad index. With 10 mm margins and a band at Left 0, Top 5 mm, the band's
// objects have origin (10, 15).
QPointF childOrigin(const TemplateNode& page, const NodePath& bandPath) {
    const PageFrame f = pageFrame(page);
    QPointF origin(f.left, f.top);
    const TemplateNode* n = &page;
    for (int i : bandPath) {
        if (i < 0 || i >= n->children().size())
            break;
        n = &n->children().at(i);
        origin += rectMm(*n).topLeft();
    }
    return origin;
}

// Adds the origin of the node's parent chain to its own rect, so an object's result includes its
// band's place; an empty or invalid path gives a null rect.
QRectF pageRectMm(const TemplateNode& page, const NodePath& path) {
    if (path.isEmpty())
        return QRectF();
    const TemplateNode* n = DesignDocument::nodeIn(const_cast<TemplateNode&>(page), path);
    if (!n)
        return QRectF();
    return rectMm(*n).translated(childOrigin(page, path.mid(0, path.size() - 1)));
}

QString bandClass(BandKind kind) {
    switch (kind) {
    case BandKind::ReportTitle: return QStringLiteral("TfrxReportTitle");
    case BandKind::PageHeader: return QStringLiteral("TfrxPageHeader");
    case BandKind::MasterData: return QStringLiteral("TfrxMasterData");
    case BandKind::GroupHeader: return QStringLiteral("TfrxGroupHeader");
    case BandKind::GroupFooter: return QStringLiteral("TfrxGroupFooter");
    case BandKind::PageFooter: return QStringLiteral("TfrxPageFooter");
    case BandKind::ReportSummary: return QStringLiteral("TfrxReportSummary");
    case BandKind::Child: return QStringLiteral("TfrxChild");
    }
    return QString();
}

// Classes match without case; an unlisted class is shown by its own name.
QString bandCaption(const QString& cls) {
    static const QList<QPair<QString, QString>> captions = {
        {"TfrxReportTitle", "报表标题"},     {"TfrxReportSummary", "报表汇总"}, {"TfrxPageHeader", "页眉"},
        {"TfrxPageFooter", "页脚"},          {"TfrxHeader", "表头"},             {"TfrxFooter", "表尾"},
        {"TfrxMasterData", "主数据"},        {"TfrxDetailData", "明细数据"},     {"TfrxSubdetailData", "子明细数据"},
        {"TfrxGroupHeader", "分组页眉"},     {"TfrxGroupFooter", "分组页脚"},    {"TfrxChild", "子带区"},
        {"TfrxColumnHeader", "栏头"},        {"TfrxColumnFooter", "栏尾"},       {"TfrxOverlay", "覆盖层"}};
    for (const auto& c : captions)
        if (cls.compare(c.first, Qt::CaseInsensitive) == 0)
            return c.second;
    return cls;
}

// Unlisted band classes fall back to the band captions; any other unlisted class gets one generic
// caption.
QString objectCaption(const QString& cls) {
    static const QList<QPair<QString, QString>> captions = {
        {"TfrxMemoView", "文本框"},      {"TfrxSysMemoView", "系统文本框"}, {"TfrxDMPMemoView", "文本框"},
        {"TfrxLineView", "线条"},        {"TfrxShapeView", "形状"},         {"TfrxPictureView", "图片"},
        {"TfrxBarCodeView", "条形码"},   {"TfrxChartView", "图表"},         {"TfrxGradientView", "渐变"},
        {"TfrxRichView", "RTF文本"},     {"TfrxCheckBoxView", "复选框"},    {"TfrxSubreport", "子报表"},
        {"TfrxCrossView", "交叉表"},     {"TfrxDBCrossView", "交叉表"},     {"TfrxOLEView", "OLE对象"}};
    for (const auto& c : captions)
        if (cls.compare(c.first, Qt::CaseInsensitive) == 0)
            return c.second;
    if (isBand(TemplateNode(cls)))
        return bandCaption(cls);
    return QStringLiteral("其他对象");
}

// Lays the bands out in their current Top order, the first StripMm from the top and each next one
// StripMm below the previous bottom, heights kept. Bands 10 and 6 mm high end at Tops 5 and 20.
void restackBands(TemplateNode& page) {
    double top = StripMm;
    for (int i : bandsByTop(page)) {
        TemplateNode& b = page.children()[i];
        QRectF r = rectMm(b);
        r.moveTop(top);
        setRectMm(b, r);
        top = r.bottom() + StripMm;
    }
}

// Sets both DataSet and DataSetName on the band. A non-empty name not yet in the template's
// dataset list, compared without case, is appended there as an item.
void setBandDataset(ReportTemplate& report, TemplateNode& band, const QString& dataset) {
    band.setValue(QStringLiteral("DataSet"), dataset);
    band.setValue(QStringLiteral("DataSetName"), dataset);
    if (dataset.isEmpty())
        return;
    for (const TemplateNode& d : std::as_const(report.datasets()))
        if (d.value(QStringLiteral("DataSetName")).compare(dataset, Qt::CaseInsensitive) == 0)
            return;
    TemplateNode item(QStringLiteral("item"));
    item.setValue(QStringLiteral("DataSet"), dataset);
    item.setValue(QStringLiteral("DataSetName"), dataset);
    report.datasets().append(item);
}

// Returns the new band's path, or empty when the page index is bad, a one-of-a-kind band already
// exists, or a group or child band has no band to go with.
NodePath addBand(ReportTemplate& report, int pageChild, BandKind kind, const NodePath& selectedBand,
                 const QString& dataset, const QString& condition) {
    if (pageChild < 0 || pageChild >= report.root().children().size())
        return {};
    const QString cls = bandClass(kind);
    const QString name = DesignDocument::freeName(report, prefixOf(cls));
    TemplateNode& page = report.root().children()[pageChild];
    const PageFrame f = pageFrame(page);
    const QList<int> order = bandsByTop(page);
    // Gives a position in order, not a child index: the first band from the top that matches, or
    // -1.
    auto find = [&](auto pred) {
        for (int k = 0; k < order.size(); ++k)
            if (pred(page.children().at(order.at(k))))
                return k;
        return -1;
    };
    // Titles and one-of-a-kind bands: a second page header is no page header at all.
    auto only = [&](const char* c) { return find([c](const TemplateNode& n) { return isClass(n, c); }) >= 0; };
    if ((kind == BandKind::ReportTitle && only("TfrxReportTitle")) || (kind == BandKind::PageHeader && only("TfrxPageHeader")) ||
        (kind == BandKind::PageFooter && only("TfrxPageFooter")) || (kind == BandKind::ReportSummary && only("TfrxReportSummary")))
        return {};

    // The selection only counts when it is a single top-level path to a band; selected is then
    // that band's place in vertical order.
    const int selected = selectedBand.size() == 1 ? order.indexOf(selectedBand.first()) : -1;
    // Group bands go around the selected data band, or else around the first data band from the
    // top.
    int dataPos = -1;
    if (selected >= 0 && isDataBand(page.children().at(order.at(selected))))
        dataPos = selected;
    else
        dataPos = find([](const TemplateNode& n) { return isDataBand(n); });

    // Position in the vertical order: the new band goes before order[at].
    int at = int(order.size());
    // With bands from the top [title, master, page footer], a new master band goes at 2, before
    // the page footer, and a group header at 1, before the master band. A page header with no
    // title gives find -1, so at is 0.
    switch (kind) {
    case BandKind::ReportTitle: at = 0; break;
    case BandKind::PageHeader: at = find([](const TemplateNode& n) { return isClass(n, "TfrxReportTitle"); }) + 1; break;
    case BandKind::MasterData: {
        const int footer = find([](const TemplateNode& n) {
            return isClass(n, "TfrxPageFooter") || isClass(n, "TfrxReportSummary");
        });
        at = footer >= 0 ? footer : int(order.size());
        break;
    }
    case BandKind::GroupHeader:
        if (dataPos < 0)
            return {};
        at = dataPos;
        break;
    case BandKind::GroupFooter:
        if (dataPos < 0)
            return {};
        at = dataPos + 1;
        break;
    case BandKind::PageFooter: {
        const int summary = find([](const TemplateNode& n) { return isClass(n, "TfrxReportSummary"); });
        at = summary >= 0 ? summary : int(order.size());
        break;
    }
    case BandKind::ReportSummary: at = int(order.size()); break;
    case BandKind::Child:
        if (selected < 0)
            return {};
        at = selected + 1;
        break;
    }

    TemplateNode band(cls);
    band.setValue(QStringLiteral("Name"), name);
    // Master and child bands start 6 mm high, every other kind 10 mm.
    const double heightMm = kind == BandKind::MasterData || kind == BandKind::Child ? 6 : 10;
    // Placed just above the band it goes before, so that sorting by Top puts it there; the restack then
    // makes room.
    const double before = at < order.size() ? rectMm(page.children().at(order.at(at))).top() - 0.001 : 1e5;
    setRectMm(band, QRectF(0, before, f.printable().width(), heightMm));
    if (kind == BandKind::MasterData) {
        setBandDataset(report, band, dataset);
        band.setValue(QStringLiteral("RowCount"), dataset.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (kind == BandKind::GroupHeader)
        band.setValue(QStringLiteral("Condition"), condition);
    // Insert in file order after the band it follows, so the file reads top to bottom as well.
    int fileIndex = at > 0 ? order.at(at - 1) + 1 : (order.isEmpty() ? int(page.children().size()) : order.first());
    // With no bands the new band goes at the end of the children; with at 0 it goes at the topmost
    // band's file position, before that band.
    page.children().insert(fileIndex, band);
    // The parent's index moves up by one when the new band was inserted before it; the parent then
    // names the new band in its Child attribute.
    if (kind == BandKind::Child) {
        int parent = order.at(selected);
        if (parent >= fileIndex)
            ++parent;
        page.children()[parent].setValue(QStringLiteral("Child"), name);
    }
    // The restack closes the 0.001 mm gap and moves every later band down by the new height plus a
    // strip.
    restackBands(page);
    return {fileIndex};
}

// Objects inside the band go with it. Any band whose Child attribute named the removed band,
// compared without case, loses that attribute, so no band refers to one that is gone.
void removeBand(TemplateNode& page, int index) {
    if (index < 0 || index >= page.children().size())
        return;
    const QString name = page.children().at(index).name();
    page.children().removeAt(index);
    for (TemplateNode& b : page.children())
        if (!name.isEmpty() && b.value(QStringLiteral("Child")).compare(name, Qt::CaseInsensitive) == 0)
            b.remove(QStringLiteral("Child"));
}

void setBandHeight(TemplateNode& page, int index, double heightMm) {
    if (index < 0 || index >= page.children().size())
        return;
    TemplateNode& band = page.children()[index];
    QRectF r = rectMm(band);
    const double delta = std::max(0.0, heightMm) - r.height();
    const double oldBottom = r.bottom();
    r.setHeight(std::max(0.0, heightMm));
    setRectMm(band, r);
    if (std::fabs(delta) < 1e-9)
        return;
    for (int i = 0; i < page.children().size(); ++i) {
        if (i == index || !isBand(page.children().at(i)))
            continue;
        TemplateNode& other = page.children()[i];
        QRectF o = rectMm(other);
        if (o.top() >= oldBottom - 0.001) {
            o.moveTop(o.top() + delta);
            setRectMm(other, o);
        }
    }
}

TemplateNode makeMemo(const ReportTemplate& report, const QRectF& rectMm, const QString& text) {
    TemplateNode n = makeObject(report, QStringLiteral("TfrxMemoView"), rectMm);
    n.setValue(QStringLiteral("Text"), text);
    return n;
}

TemplateNode makeLine(const ReportTemplate& report, const QRectF& rect) {
    // A line is horizontal when wider than high: a flat drag makes a flat line.
    QRectF r = rect;
    // Equal width and height count as horizontal.
    if (r.width() >= r.height())
        r.setHeight(0);
    else
        r.setWidth(0);
    TemplateNode n = makeObject(report, QStringLiteral("TfrxLineView"), r);
    n.setValue(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
    return n;
}

TemplateNode makeShape(const ReportTemplate& report, const QRectF& rect) {
    return makeObject(report, QStringLiteral("TfrxShapeView"), rect);
}

// Returns false when Qt cannot decode the bytes, and writes out only on success. The stored data
// is a one-byte length and a class name, then for JPEG and BMP a four-byte little-endian length
// and the file's bytes, and for PNG the PNG bytes alone.
bool makePicture(const ReportTemplate& report, const QRectF& rect, const QByteArray& file, TemplateNode* out) {
    QBuffer buffer;
    buffer.setData(file);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    QImage image = QImage::fromData(file);
    if (image.isNull())
        return false;
    // PNG, JPEG and BMP keep their bytes; anything else is stored as PNG, which every reader of the format knows.
    QByteArray payload;
    auto shortString = [](const QByteArray& s) { return QByteArray(1, char(s.size())) + s; };
    auto sized = [](const QByteArray& data) {
        QByteArray length(4, '\0');
        qToLittleEndian<quint32>(quint32(data.size()), length.data());
        return length + data;
    };
    if (format == "jpeg" || format == "jpg") {
        payload = shortString("TJPEGImage") + sized(file);
    } else if (format == "bmp") {
        payload = shortString("TBitmap") + sized(file);
    } else {
        QByteArray png = file;
        if (format != "png") {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            image.save(&out, "PNG");
            png = out.data();
        }
        payload = shortString("TPngImage") + png;
    }
    PropValue data;
    data.tag = PropValue::Binary;
    data.bytes = payload;
    *out = makeObject(report, QStringLiteral("TfrxPictureView"), rect);
    out->setValue(QStringLiteral("Picture.PropData"), PropDataStream::encodeHex({{QByteArray("Data"), data}}));
    return true;
}

int bandAt(const TemplateNode& page, const QPointF& mm) {
    // The topmost drawn band wins: later children are drawn over earlier ones.
    for (int i = int(page.children().size()) - 1; i >= 0; --i)
        if (isBand(page.children().at(i)) && pageRectMm(page, {i}).contains(mm))
            return i;
    return -1;
}

// Starts from the default font in black, applies the page's font, then each node's along the path
// in turn; a bad index stops the walk with what was gathered so far.
void effectiveFont(const TemplateNode& page, const NodePath& path, QFont* font, QColor* color) {
    *font = TemplateStyle::defaultFont();
    *color = Qt::black;
    TemplateStyle::font(page, true, font, color);
    const TemplateNode* n = &page;
    for (int i : path) {
        if (i < 0 || i >= n->children().size())
            return;
        n = &n->children().at(i);
        TemplateStyle::font(*n, false, font, color);
    }
}

// Red fills the low byte, then green, then blue: pure red gives 255 and pure blue 16711680. An
// invalid or fully transparent colour gets one fixed value instead.
QString colorText(const QColor& color) {
    if (!color.isValid() || color.alpha() == 0)
        return QStringLiteral("536870911");
    return QString::number(qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16));
}

// Style bits are bold 1, italic 2, underline 4 and strike-out 8. The height is the negated pixel
// size at 96 per inch, so 12 pt gives -16, and a font with no point size counts as 10 pt. An
// existing Font.Charset is kept, and ParentFont is written False.
void setFont(TemplateNode& node, const QFont& font, const QColor& color) {
    int style = 0;
    if (font.bold())
        style |= 1;
    if (font.italic())
        style |= 2;
    if (font.underline())
        style |= 4;
    if (font.strikeOut())
        style |= 8;
    const double pt = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    if (!node.has(QStringLiteral("Font.Charset")))
        node.setValue(QStringLiteral("Font.Charset"), QStringLiteral("134"));
    node.setValue(QStringLiteral("Font.Color"), colorText(color.isValid() ? color : QColor(Qt::black)));
    node.setValue(QStringLiteral("Font.Height"), QString::number(-qRound(pt * 96.0 / 72.0)));
    node.setValue(QStringLiteral("Font.Name"), font.family());
    node.setValue(QStringLiteral("Font.Style"), QString::number(style));
    node.setValue(QStringLiteral("ParentFont"), QStringLiteral("False"));
}

// Only objects are copied; bands and paths that lead nowhere are skipped, and when nothing is left
// the result is empty data. Each copy's rect is set to its place on paper, which pasteNodes
// measures from again.
QByteArray copyNodes(const TemplateNode& page, const QList<NodePath>& paths) {
    // A template of one page holds the copies, each with its place on the paper: the clipboard is then
    // itself a template any reader of the format could open.
    ReportTemplate clip;
    TemplateNode holder(QStringLiteral("TfrxReportPage"));
    holder.setValue(QStringLiteral("Name"), QStringLiteral("Clipboard"));
    for (const NodePath& p : paths) {
        const TemplateNode* n = DesignDocument::nodeIn(const_cast<TemplateNode&>(page), p);
        if (!n || !isObject(*n))
            continue;
        TemplateNode copy = *n;
        // The copy carries the font it prints with, so that it looks the same in a band of another font.
        if (copy.flag(QStringLiteral("ParentFont"), true) && copy.isClass(QStringLiteral("TfrxMemoView"))) {
            QFont f;
            QColor c;
            effectiveFont(page, p, &f, &c);
            setFont(copy, f, c);
        }
        const QRectF onPaper = pageRectMm(page, p);
        setRectMm(copy, onPaper);
        holder.children().append(copy);
    }
    if (holder.children().isEmpty())
        return QByteArray();
    clip.root().children().append(holder);
    return Fr3Writer::write(clip);
}

// Reads objects from the clipboard template's first page and appends each at the end of the given
// band, or of the page when band is -1 or not a band. A name that is empty, already in the
// template or already used in this paste is replaced by a free one that avoids both. Returns the
// new paths in clipboard order.
QList<NodePath> pasteNodes(ReportTemplate& report, int pageChild, const QByteArray& data, int band, QPointF offset) {
    QList<NodePath> added;
    if (pageChild < 0 || pageChild >= report.root().children().size() || data.isEmpty())
        return added;
    ReportTemplate clip;
    Fr3Reader reader;
    if (!reader.readData(data, &clip) || clip.pages().isEmpty())
        return added;
    TemplateNode& page = report.root().children()[pageChild];
    if (band >= page.children().size() || (band >= 0 && !isBand(page.children().at(band))))
        band = -1;
    const QPointF origin = childOrigin(page, band >= 0 ? NodePath{band} : NodePath{});
    QStringList names;
    for (const TemplateNode& n : clip.pages().first()->children()) {
        if (!isObject(n))
            continue;
        TemplateNode copy = n;
        // Clipboard rects are on paper; subtracting the target's origin makes them relative to the
        // band or page, and offset shifts the whole paste.
        const QRectF r = rectMm(copy).translated(offset - origin);
        setRectMm(copy, r);
        QString name = copy.name();
        const QString prefix = prefixOf(copy.className());
        if (name.isEmpty() || report.root().findByName(name) || names.contains(name, Qt::CaseInsensitive))
            name = DesignDocument::freeName(report, prefix, names);
        copy.setValue(QStringLiteral("Name"), name);
        names << name;
        TemplateNode& parent = band >= 0 ? page.children()[band] : page;
        parent.children().append(copy);
        added.append(band >= 0 ? NodePath{band, int(parent.children().size()) - 1}
                               : NodePath{int(parent.children().size()) - 1});
    }
    return added;
}

// The first path is the anchor. The others are compared on paper, so objects in different bands
// still line up, and only the difference is applied to each node's own rect. Returns true when
// anything moved or changed size.
bool align(TemplateNode& page, const QList<NodePath>& paths, Align how) {
    if (paths.size() < 2)
        return false;
    const QRectF anchor = pageRectMm(page, paths.first());
    bool changed = false;
    for (int k = 1; k < paths.size(); ++k) {
        TemplateNode* n = DesignDocument::nodeIn(page, paths.at(k));
        if (!n)
            continue;
        const QRectF onPaper = pageRectMm(page, paths.at(k));
        QRectF r = onPaper;
        switch (how) {
        case Align::Left: r.moveLeft(anchor.left()); break;
        case Align::Right: r.moveRight(anchor.right()); break;
        case Align::Top: r.moveTop(anchor.top()); break;
        case Align::Bottom: r.moveBottom(anchor.bottom()); break;
        case Align::CenterH: r.moveCenter(QPointF(anchor.center().x(), r.center().y())); break;
        case Align::CenterV: r.moveCenter(QPointF(r.center().x(), anchor.center().y())); break;
        case Align::SameWidth: r.setWidth(anchor.width()); break;
        case Align::SameHeight: r.setHeight(anchor.height()); break;
        }
        if (r != onPaper) {
            // A node's parent origin does not change, so moving on paper by a distance moves the
            // stored rect by the same distance.
            setRectMm(*n, rectMm(*n).translated(r.topLeft() - onPaper.topLeft()).adjusted(0, 0, r.width() - onPaper.width(),
                                                                                          r.height() - onPaper.height()));
            changed = true;
        }
    }
    return changed;
}

QList<NodePath> bringToFront(TemplateNode& page, const QList<NodePath>& paths, bool front) {
    // Per parent: the chosen objects keep their order among themselves and go to the end (drawn last, on
    // top) or to the start of their parent's children.
    QList<NodePath> result;
    QList<NodePath> parents;
    for (const NodePath& p : paths)
        if (!p.isEmpty() && !parents.contains(p.mid(0, p.size() - 1)))
            parents.append(p.mid(0, p.size() - 1));
    for (const NodePath& parentPath : parents) {
        TemplateNode* parent = parentPath.isEmpty() ? &page : DesignDocument::nodeIn(page, parentPath);
        if (!parent)
            continue;
        QList<int> chosen;
        for (const NodePath& p : paths)
            if (p.mid(0, p.size() - 1) == parentPath && p.last() >= 0 && p.last() < parent->children().size() &&
                isObject(parent->children().at(p.last())))
                chosen.append(p.last());
        // Ascending indices are file order, which is drawing order, so the moved objects keep
        // their stacking among themselves.
        std::sort(chosen.begin(), chosen.end());
        QList<TemplateNode> moved, rest;
        for (int i = 0; i < parent->children().size(); ++i)
            (chosen.contains(i) ? moved : rest).append(parent->children().at(i));
        // On the page itself the bands stay where they are: only objects change places among the objects.
        QList<TemplateNode> all;
        int firstMoved = 0;
        if (front) {
            all = rest + moved;
            firstMoved = int(rest.size());
        } else {
            // Only non-objects ahead of the first remaining object stay in front. Children [band,
            // memo1, memo2] with memo2 sent back become [band, memo2, memo1].
            int firstObject = 0;
            while (firstObject < rest.size() && !isObject(rest.at(firstObject)))
                ++firstObject;
            all = rest.mid(0, firstObject) + moved + rest.mid(firstObject);
            firstMoved = firstObject;
        }
        parent->children() = all;
        // The returned paths lead to the moved objects in their new places, parent by parent, so
        // they can serve as the new selection.
        for (int k = 0; k < moved.size(); ++k)
            result.append(parentPath + NodePath{firstMoved + k});
    }
    return result;
}

void removeNodes(TemplateNode& page, QList<NodePath> paths) {
    // Deepest and last first, so that earlier paths stay valid while later ones go.
    std::sort(paths.begin(), paths.end(), [](const NodePath& a, const NodePath& b) { return b < a; });
    for (const NodePath& p : paths) {
        if (p.isEmpty())
            continue;
        TemplateNode* parent = p.size() == 1 ? &page : DesignDocument::nodeIn(page, p.mid(0, p.size() - 1));
        if (!parent || p.last() < 0 || p.last() >= parent->children().size())
            continue;
        // A top-level band goes through removeBand, which also clears Child attributes that named
        // it.
        if (p.size() == 1 && isBand(parent->children().at(p.last())))
            removeBand(page, p.last());
        else
            parent->children().removeAt(p.last());
    }
}

// Moves each chosen object whose centre on paper lies in another band, or on no band, into that
// band or onto the page, keeping its place on paper. Returns every input path rewritten for the
// new tree, in input order; a path that led nowhere stays empty.
QList<NodePath> settleIntoBands(TemplateNode& page, const QList<NodePath>& paths) {
    // Paths shift as nodes leave and join their parents, so the nodes are marked and found again by the mark.
    const QString mark = QStringLiteral("\x01designer-settle");
    struct Move {
        NodePath path;
        QRectF paper;
        int target;
    };
    QList<Move> moves;
    for (int k = 0; k < paths.size(); ++k) {
        TemplateNode* n = DesignDocument::nodeIn(page, paths.at(k));
        if (!n)
            continue;
        n->setValue(mark, QString::number(k));
        if (!isObject(*n))
            continue;
        const QRectF paper = pageRectMm(page, paths.at(k));
        // Only a two-step path is inside a band; a top-level object counts as on no band, -1, so
        // one whose centre is on no band stays put.
        const int current = paths.at(k).size() == 2 ? paths.at(k).first() : -1;
        const int target = bandAt(page, paper.center());
        if (target != current)
            moves.append({paths.at(k), paper, target});
    }
    // The target bands are marked as well, since taking objects off the page renumbers the bands.
    const QString bandMark = QStringLiteral("\x01designer-band");
    for (const Move& m : std::as_const(moves))
        if (m.target >= 0)
            page.children()[m.target].setValue(bandMark, QString::number(m.target));
    QList<Move> ordered = moves;
    // Taking the last and deepest paths first keeps the indices of the paths still to be taken
    // valid.
    std::sort(ordered.begin(), ordered.end(), [](const Move& a, const Move& b) { return b.path < a.path; });
    QList<QPair<TemplateNode, Move>> taken;
    for (const Move& m : std::as_const(ordered)) {
        TemplateNode* parent = m.path.size() == 1 ? &page : DesignDocument::nodeIn(page, m.path.mid(0, 1));
        taken.append({parent->children().takeAt(m.path.last()), m});
    }
    // Going through the taken nodes in reverse appends them in ascending order of their old paths.
    for (auto it = taken.crbegin(); it != taken.crend(); ++it) {
        TemplateNode node = it->first;
        int band = -1;
        if (it->second.target >= 0)
            for (int i = 0; i < page.children().size(); ++i)
                if (page.children().at(i).value(bandMark) == QString::number(it->second.target))
                    band = i;
        const QPointF origin = childOrigin(page, band >= 0 ? NodePath{band} : NodePath{});
        setRectMm(node, it->second.paper.translated(-origin));
        (band >= 0 ? page.children()[band] : page).children().append(node);
    }
    // Each marked node is found again by scanning the page and its bands, and both marks are
    // removed from every node on the way.
    QList<NodePath> result(paths.size());
    for (int i = 0; i < page.children().size(); ++i) {
        TemplateNode& c = page.children()[i];
        c.remove(bandMark);
        if (c.has(mark)) {
            result[c.value(mark).toInt()] = {i};
            c.remove(mark);
        }
        for (int j = 0; j < c.children().size(); ++j) {
            TemplateNode& o = c.children()[j];
            if (o.has(mark)) {
                result[o.value(mark).toInt()] = {i, j};
                o.remove(mark);
            }
        }
    }
    return result;
}

// Dataset Orders and field Total give [Orders."Total"].
QString fieldText(const QString& dataset, const QString& field) {
    return QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
}

QString variableText(const QString& variable) {
    return QLatin1Char('[') + variable + QLatin1Char(']');
}

} // namespace reports::engine::DesignEdits
