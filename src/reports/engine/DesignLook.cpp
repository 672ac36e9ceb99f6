/*
 * Forwards each designer query to LayoutPlanner, so designer draw items and band or object
 * classification come from the same code that prints.
 */
#include "DesignLook.h"

#include "LayoutPlanner.h"

namespace reports::engine::DesignLook {

DrawItem item(const TemplateNode& object, const QFont& inheritedFont, const QColor& inheritedColor,
              bool* unsupported) {
    return LayoutPlanner::designItem(object, inheritedFont, inheritedColor, unsupported);
}

bool isBandClass(const QString& className) {
    return LayoutPlanner::isBandClass(className);
}

bool isObjectClass(const QString& className) {
    return LayoutPlanner::isObjectClass(className);
}

} // namespace reports::engine::DesignLook
