#pragma once
// Helpers of the social-network client: MD5, addresses, queries, JSON text, random tokens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal digits.
std::string snMD5Hex(std::string_view bytes);

struct SNUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;
    std::string path;    // with its leading "/" (may be empty)
    std::string query;   // after "?", without it
};
// http and https addresses (and any scheme with "//" authority). None when malformed.
std::optional<SNUrl> snParseUrl(const std::string& url);
// scheme://host:port of an address; empty when malformed.
std::string snOrigin(const std::string& url);

// Percent-escapes everything but unreserved characters (UTF-8 bytes as they are).
std::string snPercentEscape(std::string_view text);
std::string snPercentUnescape(std::string_view text);
// "a=1&b=2" into pairs (names and values unescaped), in order.
std::vector<std::pair<std::string, std::string>> snParseQuery(std::string_view query);
// The value of a whole parameter of a query; none when absent.
std::optional<std::string> snQueryValue(std::string_view query, std::string_view name);

// A JSON string literal (quotes included), with control characters, quotes and backslashes
// escaped.
std::string snJsonQuote(std::string_view text);
// A JSON object of text fields, in the given order.
std::string snJsonObject(const std::vector<std::pair<std::string, std::string>>& fields);

// Hexadecimal text of random bytes from the system's random source.
std::string snRandomHex(std::size_t bytes);
