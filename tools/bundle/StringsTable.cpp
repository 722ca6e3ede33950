/*
 * Parses a strings table with a small cursor that skips blanks and comments, reads one quoted
 * string with its escapes, and counts lines as it goes. parseStringsTable repeats skip, key, '=',
 * value, ';' until the text ends, collecting pairs in a sorted map, and stops at the first break
 * with the cursor's line in the message.
 */
#include "StringsTable.h"

namespace bundle {

namespace {

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    // One-based; advance raises it on each newline it steps over, so an error names the line where
    // the cursor stopped.
    int line = 1;

    bool atEnd() const { return pos >= text.size(); }
    // Returns '\0' past the end, so lookahead such as peek(1) on the last character never reads
    // outside the text.
    char peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }
    void advance() {
        // Reads text[pos] unchecked, so the cursor must not be at the end.
        if (text[pos] == '\n') {
            ++line;
        }
        ++pos;
    }
    // Skips blanks and comments; false on an unclosed comment.
    bool skip() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                advance();
                advance();
                while (!atEnd() && !(peek() == '*' && peek(1) == '/')) {
                    advance();
                }
                if (atEnd()) {
                    return false;
                }
                advance();
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') {
                    advance();
                }
            } else {
                break;
            }
        }
        return true;
    }
    // Nothing when the cursor is not on a quote, the string meets a line break or the end of the
    // text, or an escape is not one of n t " \\. Example: the characters "a\"b" give a"b.
    std::optional<std::string> quoted() {
        if (peek() != '"') {
            return std::nullopt;
        }
        advance();
        std::string out;
        while (!atEnd() && peek() != '"') {
            char c = peek();
            if (c == '\n') {
                return std::nullopt;
            }
            if (c == '\\') {
                // A backslash as the last character makes peek return '\0', which falls to the
                // default and fails.
                advance();
                switch (peek()) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case '"': c = '"'; break;
                    case '\\': c = '\\'; break;
                    default: return std::nullopt;
                }
            }
            out += c;
            advance();
        }
        if (atEnd()) {
            return std::nullopt;
        }
        advance();
        return out;
    }
};

}  // namespace

std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text,
                                                                     std::string* error) {
    std::map<std::string, std::string> table;
    Cursor c{text};
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(c.line) + ": " + what;
        return std::nullopt;
    };
    while (true) {
        if (!c.skip()) {
            return fail("unclosed comment");
        }
        if (c.atEnd()) {
            break;
        }
        auto key = c.quoted();
        if (!key) {
            return fail("expected a quoted key");
        }
        c.skip();
        if (c.peek() != '=') {
            return fail("expected '=' after \"" + *key + "\"");
        }
        c.advance();
        c.skip();
        auto value = c.quoted();
        if (!value) {
            return fail("expected a quoted value for \"" + *key + "\"");
        }
        c.skip();
        if (c.peek() != ';') {
            return fail("expected ';' after the value of \"" + *key + "\"");
        }
        c.advance();
        // A repeated key fails even when both values agree.
        if (!table.emplace(*key, *value).second) {
            return fail("key \"" + *key + "\" given twice");
        }
    }
    return table;
}

}  // namespace bundle
