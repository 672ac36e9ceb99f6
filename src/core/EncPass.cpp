/*
 * Stores and checks login passwords in two forms. New passwords become Argon2id strings through
 * libsodium, which is initialised once on first use. CheckPassword recognises a stored hash by its
 * $argon2id$ prefix. Anything else it decodes with the older reversible codec and compares as
 * plain text. EncodePass and DecodePass are inverses for a given key: encoding turns the password
 * into GBK bytes, XORs them with the repeating key and writes two hex digits per byte, and
 * decoding undoes each step in reverse.
 */
#include "EncPass.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <sodium.h>

namespace {

// sodium_init runs once, on the first call, through a function-local static. If it fails, every
// later call returns false, so hashing gives an empty string and a stored hash never matches.
bool ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Accepts both letter cases, although EncodePass writes upper case. -1 marks a character that is
// not a hex digit.
int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString EncodePass(const QString& password, const QByteArray& key) {
    // With an empty key the result is empty text, and the modulo by key.size() below is never
    // reached.
    if (key.isEmpty())
        return {};
    QStringEncoder toGbk("GBK");
    const QByteArray bytes = toGbk.encode(password);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Example with key byte 0x12 and GBK byte 0x41 ('A'): 0x41 ^ 0x12 = 0x53, written as "53".
        const auto v = static_cast<unsigned char>(bytes.at(i) ^ key.at(i % key.size()));
        out += QLatin1Char(hex[v >> 4]);
        out += QLatin1Char(hex[v & 0x0F]);
    }
    return out;
}

QString DecodePass(const QString& stored, const QByteArray& key, bool* ok) {
    if (ok)
        *ok = true;
    if (key.isEmpty())
        return {};
    QByteArray bytes;
    // Integer division drops a last odd character: "5341A" gives two pairs.
    const qsizetype pairs = stored.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const int hi = hexDigit(stored.at(2 * i));
        const int lo = hexDigit(stored.at(2 * i + 1));
        if (hi < 0 || lo < 0) {
            if (ok)
                *ok = false;
            break;
        }
        // Each pair is XORed with the same key position i % key.size() that encoding used, which
        // restores the original byte.
        bytes.append(char((hi << 4 | lo) ^ static_cast<unsigned char>(key.at(i % key.size()))));
    }
    QStringDecoder fromGbk("GBK");
    // When decoding stopped at a bad pair, only the bytes decoded before it are returned.
    return fromGbk.decode(bytes);
}

QString HashPassword(const QString& password) {
    if (!ensureSodium())
        return {};
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES is the buffer size libsodium requires for the string form, including
    // the terminating zero.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The Argon2id string is plain ASCII, so Latin-1 reproduces it exactly.
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

PasswordMatch CheckPassword(const QString& stored, const QString& typed, const QByteArray& codecKey) {
    if (IsPasswordHash(stored)) {
        if (!ensureSodium())
            return PasswordMatch::No;
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size())) == 0
                   ? PasswordMatch::Yes
                   : PasswordMatch::No;
    }
    bool ok = false;
    const QString decoded = DecodePass(stored, codecKey, &ok);
    // A partial decode (ok false) never matches, even when the decoded prefix equals the typed
    // text.
    return ok && decoded == typed ? PasswordMatch::YesLegacy : PasswordMatch::No;
}
