#include "GzipCodec.h"

#include <zlib.h>

#include <algorithm>

namespace reports::engine {

namespace {

// Inflates into `target` when given (exactly `*size` bytes of room), otherwise only counts into *size.
GzipCodec::Result inflateAll(const QByteArray& data, char* target, qsizetype* size, qsizetype limit) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return GzipCodec::Result::Damaged;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    char scratch[65536];
    qsizetype total = 0;
    int rc = Z_OK;
    for (;;) {
        // Once the target is full, what follows must be only the stream's end: it goes to the scratch.
        const bool intoTarget = target && total < *size;
        const qsizetype room =
            intoTarget ? std::min<qsizetype>(*size - total, 1 << 30) : qsizetype(sizeof scratch);
        zs.next_out = reinterpret_cast<Bytef*>(intoTarget ? target + total : scratch);
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = room - qsizetype(zs.avail_out);
        if (target && !intoTarget && produced > 0) {
            rc = Z_DATA_ERROR; // more than the counting pass found
            break;
        }
        total += produced;
        // Counted before the stream's own verdict: a bomb need not end well to be refused as one.
        if (total > limit)
            break;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            rc = Z_DATA_ERROR; // the input ended before the stream did
            break;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&zs);
    if (total > limit)
        return GzipCodec::Result::TooLarge;
    if (rc != Z_STREAM_END)
        return GzipCodec::Result::Damaged;
    *size = total;
    return GzipCodec::Result::Ok;
}

} // namespace

// Two passes: the first counts, so that the second fills a buffer of the right size once. Growing the buffer
// instead would hold the old and the new copy at once, twice the limit in the worst case.
GzipCodec::Result GzipCodec::decompress(const QByteArray& data, QByteArray* out, qsizetype limit) {
    out->clear();
    qsizetype size = 0;
    Result result = inflateAll(data, nullptr, &size, limit);
    if (result != Result::Ok)
        return result;
    out->resize(size);
    result = inflateAll(data, out->data(), &size, limit);
    if (result != Result::Ok || size != out->size()) {
        out->clear();
        return result == Result::Ok ? Result::Damaged : result;
    }
    return Result::Ok;
}

QByteArray GzipCodec::compress(const QByteArray& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace reports::engine
