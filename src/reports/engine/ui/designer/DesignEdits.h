#pragma once

#include "DesignDocument.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

namespace reports::engine::DesignEdits {

// Sizes in the files are 96-dpi pixels; the designer speaks millimetres. Written with at most five decimals
// and no trailing zeros, as the files themselves write them.
double toPx(double mm);
double toMm(double px);
QString pxText(double px);
QString mmAsPx(double mm);

// The page's paper (oriented) and margins, in millimetres.
struct PageFrame {
    QSizeF paper{210, 297};
    double left = 10, top = 10, right = 10, bottom = 10;
    QRectF printable() const { return QRectF(left, top, paper.width() - left - right, paper.height() - top - bottom); }
};
PageFrame pageFrame(const TemplateNode& page);

bool isBand(const TemplateNode& node);
bool isObject(const TemplateNode& node);
// A node's own rectangle in millimetres, relative to its parent (a band's to the printable area).
QRectF rectMm(const TemplateNode& node);
void setRectMm(TemplateNode& node, const QRectF& rect);
// Where a path lies on the page, in millimetres from the paper's top-left corner.
QRectF pageRectMm(const TemplateNode& page, const NodePath& path);
// The origin children of the path's node are placed from (the band's corner, or the printable area's).
QPointF childOrigin(const TemplateNode& page, const NodePath& bandPath);

// The kinds of band the designer adds, with their classes, name prefixes and captions.
enum class BandKind { ReportTitle, PageHeader, MasterData, GroupHeader, GroupFooter, PageFooter, ReportSummary, Child };
QString bandClass(BandKind kind);
QString bandCaption(const QString& className);
// An object's kind as the designer names it to the user: 文本框, 线条, 图片 …; 其他对象 for a kind it does
// not know.
QString objectCaption(const QString& className);

// Adds a band where its kind belongs in the designer's vertical order (which gives the report its
// structure): titles and page headers on top, a group header directly above the data band it groups (the
// selected one or the first), a group footer directly below it, a child below the selected band (which names
// it as Child), footers and summaries at the bottom. Then the bands are stacked again, each below the one
// before with room for its name strip. Returns the new band's path, empty when it cannot be added.
// Runs the band over `dataset` (empty for none) and lists the dataset in the report when it is new there.
void setBandDataset(ReportTemplate& report, TemplateNode& band, const QString& dataset);
NodePath addBand(ReportTemplate& report, int pageChild, BandKind kind, const NodePath& selectedBand,
                 const QString& dataset, const QString& condition);
// Places every band below the one before in their present order, keeping heights.
void restackBands(TemplateNode& page);
// Removes a band; a band that named it as Child loses that link.
void removeBand(TemplateNode& page, int index);
// Sets a band's height, moving every band below it by the same amount so none overlap.
void setBandHeight(TemplateNode& page, int index, double heightMm);

// New objects, named freely in the whole template.
TemplateNode makeMemo(const ReportTemplate& report, const QRectF& rectMm, const QString& text);
TemplateNode makeLine(const ReportTemplate& report, const QRectF& rectMm);
TemplateNode makeShape(const ReportTemplate& report, const QRectF& rectMm);
// The picture's file bytes in the form templates store (Picture.PropData). False when the bytes are no image.
bool makePicture(const ReportTemplate& report, const QRectF& rectMm, const QByteArray& imageFile, TemplateNode* out);

// The band (index on the page) whose rectangle holds the point (millimetres on the paper), or -1.
int bandAt(const TemplateNode& page, const QPointF& mm);

// Fonts: the font an object prints with (its own or inherited) and writing one as its own.
void effectiveFont(const TemplateNode& page, const NodePath& path, QFont* font, QColor* color);
void setFont(TemplateNode& node, const QFont& font, const QColor& color);

// Colours as the files write them (0x00BBGGRR, 536870911 for none).
QString colorText(const QColor& color);

// Objects copied out of a page and back: the nodes with their rectangles on the paper, so that a paste
// into another band lands where they were.
QByteArray copyNodes(const TemplateNode& page, const QList<NodePath>& paths);
// Inserts copies into the band (or the page when band < 0), renamed where their names are taken, moved by
// offset millimetres. Returns the new paths.
QList<NodePath> pasteNodes(ReportTemplate& report, int pageChild, const QByteArray& data, int band, QPointF offsetMm);

// Alignment of several objects to the first selected one.
enum class Align { Left, Right, Top, Bottom, CenterH, CenterV, SameWidth, SameHeight };
bool align(TemplateNode& page, const QList<NodePath>& paths, Align how);
// Z-order within each object's band; returns the objects' new paths.
QList<NodePath> bringToFront(TemplateNode& page, const QList<NodePath>& paths, bool front);
// Removes objects and bands (bands with their objects).
void removeNodes(TemplateNode& page, QList<NodePath> paths);

// Objects whose centre now lies in another band (or outside every band) move into it, keeping their place
// on the paper; returns the paths of all the given objects afterwards, in the same order.
QList<NodePath> settleIntoBands(TemplateNode& page, const QList<NodePath>& paths);

// The text that inserts a field or a variable into a memo.
QString fieldText(const QString& dataset, const QString& field);
QString variableText(const QString& variable);

} // namespace reports::engine::DesignEdits
