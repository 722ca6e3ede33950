/*
 * Gives the network code its shared text helpers: an MD5 hex digest, URL splitting and origins,
 * percent escaping and query parsing, JSON string and flat-object building, and random hex.
 * snParseQuery is built on snPercentUnescape, snQueryValue on snParseQuery, and snJsonObject on
 * snJsonQuote; the others stand alone.
 */
#include "net/SNUtil.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// The per-step additive constants, one for each of the 64 steps in md5Block.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
// The left-rotation amount for each of the 64 steps, four values repeating within each group of
// sixteen.
constexpr std::array<int, 64> kShift = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Every shift passed in is between 4 and 23, so neither shift count reaches 0 or 32.
std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void md5Block(std::uint32_t state[4], const std::uint8_t* block) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Reads the block as sixteen little-endian 32-bit words, whatever the host's byte order.
        m[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) |
               (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            // Each group of sixteen steps uses its own mixing function and its own order of
            // message words, given by g.
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = next;
    }
    // Adds the block's result to the running state, which chains consecutive blocks.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

bool unreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string snMD5Hex(std::string_view bytes) {
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const std::uint64_t bitLength = std::uint64_t(bytes.size()) * 8;
    std::size_t offset = 0;
    // Full 64-byte blocks are hashed straight from the input; only the remainder is copied.
    while (bytes.size() - offset >= 64) {
        md5Block(state, reinterpret_cast<const std::uint8_t*>(bytes.data() + offset));
        offset += 64;
    }
    std::uint8_t tail[128] = {};
    const std::size_t rest = bytes.size() - offset;
    std::memcpy(tail, bytes.data() + offset, rest);
    tail[rest] = 0x80;
    // The 0x80 marker and the 8-byte length must fit after the remainder. 55 bytes leave room in
    // one block, while 56 to 63 bytes need a second block.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) {
        // Stores the message length in bits as a little-endian 64-bit value at the end of the
        // padded tail.
        tail[tailSize - 8 + i] = std::uint8_t(bitLength >> (8 * i));
    }
    md5Block(state, tail);
    if (tailSize == 128) {
        md5Block(state, tail + 64);
    }
    std::string hex;
    char buffer[3];
    for (std::uint32_t word : state) {
        for (int i = 0; i < 4; ++i) {
            // Each state word is printed low byte first, giving 32 lower-case hex characters.
            std::snprintf(buffer, sizeof buffer, "%02x", unsigned((word >> (8 * i)) & 0xff));
            hex += buffer;
        }
    }
    return hex;
}

std::optional<SNUrl> snParseUrl(const std::string& url) {
    const std::size_t colon = url.find("://");
    // Requires "://" and a non-empty scheme, so "host/x" and "://x" are refused.
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    SNUrl parts;
    for (char c : url.substr(0, colon)) {
        parts.scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t hostStart = colon + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos
                                                                                : hostEnd - hostStart);
    // URLs with a user part before '@' are refused outright.
    if (authority.find('@') != std::string::npos) {
        return std::nullopt;
    }
    // Any scheme other than https gets port 80 unless a port is given.
    parts.port = parts.scheme == "https" ? 443 : 80;
    const std::size_t portColon = authority.rfind(':');
    // A bracketed authority containing ']' gets no port split off. Otherwise the text after the
    // last ':' must be one to five digits, or the URL is refused.
    if (portColon != std::string::npos && authority.find(']') == std::string::npos) {
        const std::string portText = authority.substr(portColon + 1);
        if (portText.empty() || portText.size() > 5 ||
            portText.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        parts.port = std::stoi(portText);
        authority.resize(portColon);
    }
    for (char c : authority) {
        parts.host += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (hostEnd != std::string::npos) {
        std::string rest = url.substr(hostEnd);
        const std::size_t hash = rest.find('#');
        if (hash != std::string::npos) {
            rest.resize(hash);
        }
        const std::size_t question = rest.find('?');
        parts.path = rest.substr(0, question);
        if (question != std::string::npos) {
            parts.query = rest.substr(question + 1);
        }
    }
    return parts;
}

std::string snOrigin(const std::string& url) {
    const auto parts = snParseUrl(url);
    if (!parts || parts->host.empty()) {
        return {};
    }
    return parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port);
}

std::string snPercentEscape(std::string_view text) {
    std::string out;
    char buffer[4];
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += char(c);
        } else {
            // Every other byte becomes '%' with two upper-case hex digits, so a space becomes
            // "%20" and byte 0xC3 becomes "%C3".
            std::snprintf(buffer, sizeof buffer, "%%%02X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

std::string snPercentUnescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as is, so "%zz" stays "%zz".
        if (text[i] == '%' && i + 2 < text.size() &&
            hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> snParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The "<=" lets a trailing item with no '&' after it be read. Empty items are skipped, so
    // "a=1&&b" gives ("a","1") and ("b","").
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(snPercentUnescape(item), std::string());
            } else {
                // The split is at the first '=', done before unescaping, so "%3D" in a name or
                // value stays part of it; "k=a=b" gives ("k","a=b").
                pairs.emplace_back(snPercentUnescape(item.substr(0, eq)),
                                   snPercentUnescape(item.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

// The first pair with the name wins, and a name given without '=' yields an empty value.
std::optional<std::string> snQueryValue(std::string_view query, std::string_view name) {
    for (auto& [key, value] : snParseQuery(query)) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string snJsonQuote(std::string_view text) {
    std::string out = "\"";
    char buffer[8];
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                    out += buffer;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
    return out;
}

// Every value is written as a JSON string; no numbers, booleans or nesting are produced.
std::string snJsonObject(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) {
            out += ",";
        }
        out += snJsonQuote(fields[i].first) + ":" + snJsonQuote(fields[i].second);
    }
    return out + "}";
}

std::string snRandomHex(std::size_t bytes) {
    std::vector<std::uint8_t> buffer(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        // getrandom may fill fewer bytes than asked, so the loop keeps going from where it
        // stopped.
        const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
        // On an error or a zero return, the remaining bytes are taken from std::random_device, one
        // byte per call.
        if (got <= 0) {
            std::random_device device;
            for (; filled < bytes; ++filled) {
                buffer[filled] = std::uint8_t(device());
            }
            break;
        }
        filled += std::size_t(got);
    }
    std::string hex;
    char text[3];
    // The result has two lower-case hex characters per byte; zero bytes give an empty string.
    for (std::uint8_t b : buffer) {
        std::snprintf(text, sizeof text, "%02x", unsigned(b));
        hex += text;
    }
    return hex;
}
