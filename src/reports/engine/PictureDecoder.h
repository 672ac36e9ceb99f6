#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace reports::engine {

// Pictures stored in templates (Picture.PropData) or in binary fields: a class name, for bitmaps and JPEGs
// a length, then the image file itself.
class PictureDecoder {
public:
    // An empty image when the property holds no picture or one in a form Qt cannot read (metafiles).
    static QImage fromPropData(const QString& hex, QString* className = nullptr);
    // The payload of the "Data" property, or raw file bytes from a field.
    static QImage fromBytes(const QByteArray& data, QString* className = nullptr);
};

} // namespace reports::engine
