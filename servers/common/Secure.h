#pragma once
// Small safety helpers shared by the servers: digests, UTF-8 checks, private files, and the
// one-time migration of a stored column to its digests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

struct sqlite3;

namespace servercommon {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);
// HMAC-SHA256 of the message under the key, hexadecimal.
std::string hmacSha256Hex(const std::string& key, const std::string& message);
// Equal strings, compared in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(const std::string& text);
// Well-formed UTF-8 of characters XML 1.0 allows: no control characters but tab, line feed and
// carriage return, no U+FFFE or U+FFFF.
bool isXmlText(const std::string& text);
// The text with every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string asUtf8(const std::string& text);

// Creates the file readable and writable by the owner only when it does not exist yet; false
// when it cannot be created.
bool createPrivateFile(const std::string& path);

// Replaces every value of the columns (table, column) by its sha256Hex, once: the database's
// user_version goes from `fromVersion` to `fromVersion + 1` in the same transaction. True when
// done or not needed.
bool hashColumnsOnce(sqlite3* db,
                     std::initializer_list<std::pair<const char*, const char*>> columns,
                     int fromVersion);

}  // namespace servercommon
