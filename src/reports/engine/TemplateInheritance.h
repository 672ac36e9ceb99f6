#pragma once

#include "TemplateNode.h"

#include <QList>

namespace reports::engine {

// An inherited template holds only what differs from its parent: its own objects, and for an object of
// the parent only the attributes it changed. These two steps turn that form into the whole template and
// back, so that a template read and saved stays inherited and reads back the same.
//
// Elements are matched by Name within the matching parent element; elements without a Name by class and
// position among their unnamed siblings of that class.
namespace TemplateInheritance {

// Lays the child's element over the parent's: changed attributes in place, new ones last, new elements
// appended to the element they sit in. The child root's ParentReport is not copied.
void overlay(TemplateNode* base, const TemplateNode& derived);
// What overlay needs to make `merged` from `base`: the changed and new attributes, the changed and new
// elements; false when nothing differs.
bool difference(const TemplateNode& merged, const TemplateNode& base, TemplateNode* own);

// The dataset or variable list of the child over the parent's: an item of the same key replaces it in
// place, a new variable joins the end of the category it is listed under, a new category goes last.
QList<TemplateNode> mergeItems(const QList<TemplateNode>& parent, const QList<TemplateNode>& child);
// The items of `merged` that are not the parent's as they are, each variable with its category heading.
QList<TemplateNode> ownItems(const QList<TemplateNode>& merged, const QList<TemplateNode>& parent);

} // namespace TemplateInheritance

} // namespace reports::engine
