#pragma once

#include "DrawItem.h"
#include "PreparedPage.h"
#include "ReportTemplate.h"

#include <QSizeF>
#include <QStringList>

namespace reports::engine {

// A mark laid over the whole of every prepared page, above what the template prints: the host's way of
// saying something about the document itself (a voided letter's 作废) without touching its template.
namespace PageStamp {

// The text large and slanted across the middle of a page of this size, as big as fits with a margin, in
// the given colour. The colour's alpha is kept, so that the page stays readable under the mark.
DrawItem item(const QSizeF& pageSize, const QString& text, const QColor& color);
// The same within one area of a page.
DrawItem item(const QRectF& area, const QString& text, const QColor& color);

// The parts of a page that are torn apart after printing (a letter and its counterfoil): the strips between
// dashed or dotted lines that run across most of the page, each from the page's top or a cut line to the next
// cut line or the page's bottom, keeping only strips that print something. One part, the whole page, when
// there is no cut line.
QList<QRectF> parts(const PreparedPage& page);

// The datasets whose records the template walks: those of its data bands and of pages printed once per
// record, as the template names them. A template that walks none prints one record, the current one.
QStringList iteratedDatasets(const ReportTemplate& report);

} // namespace PageStamp

} // namespace reports::engine
