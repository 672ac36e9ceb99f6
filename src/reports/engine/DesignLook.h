#pragma once

#include "DrawItem.h"
#include "TemplateNode.h"

#include <QColor>
#include <QFont>

namespace reports::engine {

// How the designer draws a template object: the same draw item the layout starts from, so that what the
// page shows while designing is what prints, with the memo's text as written ([{工程名称}], not its value).
namespace DesignLook {

// rect is relative to the object's band (or the page's printable area). unsupported: a class the layout
// does not print (bar codes, charts …), which the designer draws as a labelled placeholder.
DrawItem item(const TemplateNode& object, const QFont& inheritedFont, const QColor& inheritedColor,
              bool* unsupported = nullptr);

// What the layout takes for a band and for a printable object.
bool isBandClass(const QString& className);
bool isObjectClass(const QString& className);

} // namespace DesignLook
} // namespace reports::engine
