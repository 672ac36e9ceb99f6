#pragma once

#include <QString>

namespace reports::engine {

// The one rule for a file a template names (the template it inherits from, a picture's FileLink, a picture
// a script loads): the name is taken relative to the template's folder and must stay inside it. Absolute
// names, a way up through "..", and links that lead out of the folder are refused, whatever produced the
// name (the template's text, an expression, a value from the data).
namespace TemplateFolder {

enum class Verdict {
    Inside,     // *path is the file, canonical
    NoFolder,   // the template was not read from a folder
    Absolute,   // "/x", "C:\x", "\\server\x"
    ParentStep, // "..", "../x", "a/../../x"
    Missing,    // nothing of that name
    Outside,    // a link that leads out of the folder
    NotFile,    // a folder, a device, a pipe
};

// True for "/x", "C:x", "\\server\x" and whatever the system counts as absolute.
bool isAbsoluteName(const QString& name);

// Resolves name (with "\" or "/" between its parts) against baseDir; the file must lie inside rootDir (the
// folder of the template that was opened; baseDir when empty). Only Inside sets *path.
Verdict resolve(const QString& name, const QString& baseDir, const QString& rootDir, QString* path);

} // namespace TemplateFolder

} // namespace reports::engine
