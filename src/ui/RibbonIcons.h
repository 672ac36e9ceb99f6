#pragma once

#include <QIcon>
#include <QString>

// Icons for the ribbon and its menus come from the breeze theme, looked up by name. Breeze is not the
// desktop's theme everywhere (and there is no desktop at all under the offscreen platform), so the lookup is
// pointed at it here; a name the installed theme lacks gets a drawn tile instead, so no command is ever shown
// without a picture.
namespace RibbonIcons {

// Makes QIcon::fromTheme find breeze: adds the usual icon folders (and an "icons" folder beside the
// executable, for builds that ship the theme) to the search path and selects the theme. Cheap after the first
// call. False when no breeze theme was found; lookups then fall back to drawn tiles.
bool installTheme();

// The theme icon called `name`, or fallback(caption) when the theme has none by that name.
QIcon themed(const QString& name, const QString& caption = QString());

// A drawn blue tile carrying the first character of `caption` (a plain page when it is empty).
QIcon fallback(const QString& caption);

} // namespace RibbonIcons
