#pragma once

#include <QByteArray>
#include <QString>

namespace reports::engine {

// One attribute of a template element as the file spelled it: the name is a property path such as
// "Font.Name", the value is already decoded text (entities resolved, code page applied).
struct TemplateAttribute {
    QString name;
    QString value;
    // The bytes as the file had them, kept only when they could not be decoded in their code page: the
    // writer puts these back, so that saving never replaces unreadable text by U+FFFD. A new value drops
    // them.
    QByteArray undecoded{};

    bool operator==(const TemplateAttribute&) const = default;
};

} // namespace reports::engine
