/*
 * Reads localised string tables and the user's language list. parse finds the encoding from a BOM
 * (UTF-16 in either byte order, or UTF-8 with or without one), turns the text into UTF-8 and hands
 * it to Parser, which fills the table's map and stops at the first error with its line number.
 * load reads the file under its size bound and logs any failure. preferredLanguages answers from a
 * list set with setPreferredLanguages, else from the environment on each call.
 */
#include "platform/StringsTable.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace platform {
namespace {

// Encodes one code point in 1 to 4 bytes by its range; U+00E9 gives 0xC3 0xA9, as 0xE9 >> 6 = 3
// joins 0xC0 and 0xE9 & 0x3F = 0x29 joins 0x80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 with a BOM to UTF-8; false on an odd length or a broken surrogate pair.
bool utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    // Reads the 16-bit unit at byte i in the chosen byte order; the even-length check above keeps
    // i + 1 inside the bytes.
    auto unit = [&](std::size_t i) -> char16_t {
        auto b0 = static_cast<std::uint8_t>(bytes[i]);
        auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char16_t u = unit(i);
        // A high surrogate needs a low one right after it: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. A high one in the last unit, or a lone low one, fails.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= bytes.size()) {
                return false;
            }
            char16_t v = unit(i + 2);
            if (v < 0xDC00 || v > 0xDFFF) {
                return false;
            }
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
            // Skips the low surrogate; the loop's own step passes the high one.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            appendUtf8(out, u);
        }
    }
    return true;
}

// Checks the shape of each sequence: the lead byte gives how many continuation bytes follow
// (110xxxxx one, 1110xxxx two, 11110xxx three), and each must be 10xxxxxx. A stray continuation
// byte or a lead of 0xF8 or more gets 9 and fails.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<std::uint8_t>(s[i]);
        std::size_t extra = c < 0x80         ? 0
                            : (c >> 5) == 6  ? 1
                            : (c >> 4) == 14 ? 2
                            : (c >> 3) == 30 ? 3
                                             : 9;
        // s.size() - i counts the lead byte too, so a sequence fails when it would run past the
        // end: a lone 0xC3 as the last byte has extra 1 and 1 byte left.
        if (extra == 9 || extra >= s.size() - i) {
            if (extra != 0) {
                return false;
            }
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += 1 + extra;
    }
    return true;
}

// Reads the UTF-8 text as a series of "key" = "value"; or "key"; entries, with blanks and comments
// allowed between tokens. Failures write the caller's error string through fail.
class Parser {
  public:
    Parser(std::string_view text, std::string& error) : m_text(text), m_error(error) {}

    bool run(std::map<std::string, std::string>& entries) {
        while (true) {
            if (!skipSpace()) {
                return false;
            }
            // End of text after blanks ends the table, so empty text gives an empty table.
            if (m_pos >= m_text.size()) {
                return true;
            }
            std::string key, value;
            if (!readString(key)) {
                return false;
            }
            if (!skipSpace()) {
                return false;
            }
            if (peek() == ';') {  // "key"; means "key" = "key";
                ++m_pos;
                // As below, a later entry for the same key replaces an earlier one.
                entries[key] = key;
                continue;
            }
            if (peek() != '=') {
                return fail("'=' expected after a key");
            }
            ++m_pos;
            if (!skipSpace() || !readString(value) || !skipSpace()) {
                // skipSpace and readString set the error themselves when they fail; the fallback
                // message is written only if none was set.
                return !m_error.empty() ? false : fail("a quoted value expected");
            }
            if (peek() != ';') {
                return fail("';' expected after a value");
            }
            ++m_pos;
            entries[key] = std::move(value);
        }
    }

  private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    // Counts newlines before the current position to give a 1-based line; conversion to UTF-8
    // keeps every newline, so this matches the file's lines.
    bool fail(const std::string& why) {
        int line = 1;
        for (std::size_t i = 0; i < m_pos && i < m_text.size(); ++i) {
            line += m_text[i] == '\n';
        }
        m_error = "line " + std::to_string(line) + ": " + why;
        return false;
    }

    bool skipSpace() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_pos;
            } else if (m_text.substr(m_pos, 2) == "//") {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else if (m_text.substr(m_pos, 2) == "/*") {
                std::size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    return fail("unterminated comment");
                }
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool readString(std::string& out) {
        if (peek() != '"') {
            return fail("a quoted string expected");
        }
        ++m_pos;
        while (true) {
            if (m_pos >= m_text.size()) {
                return fail("unterminated string");
            }
            // Characters other than the quote and backslash, raw newlines included, are kept as
            // they are.
            char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) {
                return fail("unterminated string");
            }
            char e = m_text[m_pos++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'U':
                case 'u': {
                    char32_t code = 0;
                    // Exactly four hex digits follow, so the code is at most 0xFFFF: "\U00E9"
                    // gives é as 0xC3 0xA9. Surrogate values are refused, as they cannot stand
                    // alone in UTF-8.
                    for (int k = 0; k < 4; ++k) {
                        char h = peek();
                        int v = (h >= '0' && h <= '9')   ? h - '0'
                                : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                         : -1;
                        if (v < 0) {
                            return fail("bad \\U escape");
                        }
                        code = code * 16 + static_cast<char32_t>(v);
                        ++m_pos;
                    }
                    if (code >= 0xD800 && code <= 0xDFFF) {
                        return fail("bad \\U escape");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    out += e;
                    break;  // \" \\ \' and any other character as itself
            }
        }
    }

    std::string_view m_text;
    std::string& m_error;
    std::size_t m_pos = 0;
};

// The list set by setPreferredLanguages; while it is empty the environment is read instead.
// Guarded by g_languagesMutex.
std::mutex g_languagesMutex;
std::vector<std::string> g_languages;

// Turns a locale name into a language code: the codeset after '.' and the modifier after '@' are
// cut and '_' becomes '-', so "sr_RS@latin" gives "sr-RS". "C" and "POSIX", also as "C.UTF-8",
// give an empty string, which callers skip.
std::string languageOfLocale(std::string locale) {
    std::size_t cut = locale.find_first_of(".@");
    if (cut != std::string::npos) {
        locale.resize(cut);
    }
    for (char& c : locale) {
        if (c == '_') {
            c = '-';
        }
    }
    if (locale == "C" || locale == "POSIX") {
        return {};
    }
    return locale;
}

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view bytes, std::string& error) {
    // Cleared first, because the parser tells whether a failure already has a message by whether
    // this string is empty.
    error.clear();
    std::string text;
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[1]) == 0xFE) {
        if (!utf16ToUtf8(bytes.substr(2), false, text)) {
            error = "broken UTF-16 text";
            return std::nullopt;
        }
    } else if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
               static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
        if (!utf16ToUtf8(bytes.substr(2), true, text)) {
            error = "broken UTF-16 text";
            return std::nullopt;
        }
    } else {
        // Without a UTF-16 BOM the bytes must be UTF-8; a UTF-8 BOM is dropped so it does not
        // stick to the first token.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
        }
        if (!validUtf8(bytes)) {
            error = "not UTF-8 text";
            return std::nullopt;
        }
        text.assign(bytes);
    }
    StringsTable table;
    Parser parser(text, error);
    if (!parser.run(table.m_entries)) {
        return std::nullopt;
    }
    return table;
}

std::optional<StringsTable> StringsTable::load(const std::string& path) {
    ReadFailure failure;
    // A file above the strings-table bound is refused by its size before reading; the failure's
    // reason is logged.
    auto bytes = readFile(path, bounds::kStringsTable, &failure);
    if (!bytes) {
        log("strings table " + path + ": cannot be read (" + failure.reason + ")");
        return std::nullopt;
    }
    std::string error;
    auto table =
        parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    if (!table) {
        log("strings table " + path + ": " + error);
    }
    return table;
}

std::string StringsTable::lookup(const std::string& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? key : it->second;
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard<std::mutex> lock(g_languagesMutex);
        // The lock covers only the set list; the environment is read without it, on every call
        // while no list is set.
        if (!g_languages.empty()) {
            return g_languages;
        }
    }
    std::vector<std::string> out;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all(list);
        std::size_t start = 0;
        // The <= lets an empty last item after a trailing colon be read and skipped, and empty
        // items give no language: "de_DE::en:" yields "de-DE" then "en".
        while (start <= all.size()) {
            std::size_t end = all.find(':', start);
            std::string one =
                all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (std::string lang = languageOfLocale(one); !lang.empty()) {
                out.push_back(lang);
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    if (out.empty()) {
        // Only the first of these that is set and non-empty counts: an LC_ALL of "C" gives no
        // languages even when LANG names one.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                if (std::string lang = languageOfLocale(value); !lang.empty()) {
                    out.push_back(lang);
                }
                break;
            }
        }
    }
    return out;
}

void setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard<std::mutex> lock(g_languagesMutex);
    g_languages = std::move(languages);
}

}  // namespace platform
