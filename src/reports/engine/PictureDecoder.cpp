#include "PictureDecoder.h"

#include "PropDataStream.h"

#include <QtEndian>

namespace reports::engine {

QImage PictureDecoder::fromPropData(const QString& hex, QString* className) {
    QList<PropDataStream::Entry> entries;
    if (!PropDataStream::decodeHex(hex, &entries))
        return {};
    for (const PropDataStream::Entry& e : entries)
        if (e.first.compare("Data", Qt::CaseInsensitive) == 0 && e.second.tag == PropValue::Binary)
            return fromBytes(e.second.bytes, className);
    return {};
}

QImage PictureDecoder::fromBytes(const QByteArray& data, QString* className) {
    if (data.isEmpty())
        return {};
    // Raw image files (a picture field) load as they are.
    QImage direct = QImage::fromData(data);
    if (!direct.isNull())
        return direct;
    const int nameLength = quint8(data.at(0));
    if (nameLength == 0 || 1 + nameLength > data.size())
        return {};
    const QByteArray name = data.mid(1, nameLength);
    if (className)
        *className = QString::fromLatin1(name);
    QByteArray payload = data.mid(1 + nameLength);
    if (payload.size() >= 4) {
        // Bitmaps and JPEGs carry their length first; PNG classes do not. Trust the length only when it fits.
        const quint32 length = qFromLittleEndian<quint32>(payload.constData());
        if (length > 0 && qsizetype(length) <= payload.size() - 4) {
            const QImage img = QImage::fromData(payload.mid(4, length));
            if (!img.isNull())
                return img;
        }
    }
    return QImage::fromData(payload);
}

} // namespace reports::engine
