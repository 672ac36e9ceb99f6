#pragma once

#include <QString>

namespace reports::engine {

// One attribute of a template element as the file spelled it: the name is a property path such as
// "Font.Name", the value is already decoded text (entities resolved, code page applied).
struct TemplateAttribute {
    QString name;
    QString value;

    bool operator==(const TemplateAttribute&) const = default;
};

} // namespace reports::engine
