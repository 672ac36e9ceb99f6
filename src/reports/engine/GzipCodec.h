#pragma once

#include <QByteArray>

namespace reports::engine {

// gzip streams, as templates saved with ReportOptions.Compressed="True" are stored.
class GzipCodec {
public:
    static bool isGzip(const QByteArray& data) {
        return data.size() >= 2 && quint8(data.at(0)) == 0x1F && quint8(data.at(1)) == 0x8B;
    }
    // False for a damaged or truncated stream; out is then unspecified.
    static bool decompress(const QByteArray& data, QByteArray* out);
    static QByteArray compress(const QByteArray& data);
};

} // namespace reports::engine
