#pragma once

#include <QByteArray>
#include <QString>

// The reversible password codec of older databases: each GBK byte of the password XOR a byte of an eight-byte
// key table (repeating), written as two upper-case hex digits. New passwords are never stored this way; the
// codec stays so that the login can read, and then replace, what older databases hold.
QString EncodePass(const QString& password, const QByteArray& key);
// A last odd character is ignored; ok becomes false when a pair is not two hex digits (decoding stops there).
QString DecodePass(const QString& stored, const QByteArray& key, bool* ok = nullptr);

// What every writer of I_SysUser.Pass stores: an Argon2id string.
QString HashPassword(const QString& password);
bool IsPasswordHash(const QString& stored);

enum class PasswordMatch { No, Yes, YesLegacy };
// Checks a typed password against a stored one: an Argon2id string, or else a codec text of an older database
// (YesLegacy: the caller should store HashPassword(typed) in its place).
PasswordMatch CheckPassword(const QString& stored, const QString& typed, const QByteArray& codecKey);
