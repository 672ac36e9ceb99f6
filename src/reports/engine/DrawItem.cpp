/*
 * Returns the item's text, stripping tags through MemoTextLayout only for HTML.
 */
#include "DrawItem.h"

#include "MemoTextLayout.h"

namespace reports::engine {

QString DrawItem::plainText() const {
    return html ? MemoTextLayout::stripHtml(text) : text;
}

} // namespace reports::engine
