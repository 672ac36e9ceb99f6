#pragma once

#include <QByteArray>

namespace reports::engine {

// gzip streams, as templates saved with ReportOptions.Compressed="True" are stored.
class GzipCodec {
public:
    static bool isGzip(const QByteArray& data) {
        return data.size() >= 2 && quint8(data.at(0)) == 0x1F && quint8(data.at(1)) == 0x8B;
    }
    // No template comes near this; a stream that unpacks to more is refused rather than filling memory.
    static constexpr qsizetype MaxUnpacked = 64 * 1024 * 1024;

    enum class Result { Ok, Damaged, TooLarge };
    // Damaged covers truncated streams too; out is unspecified unless the result is Ok.
    static Result decompress(const QByteArray& data, QByteArray* out, qsizetype limit = MaxUnpacked);
    static QByteArray compress(const QByteArray& data);
};

} // namespace reports::engine
