/*
 * Reads a navigation level from property-list bytes into TSPLevelData and builds the level's file
 * and map names. parse bounds the byte count and runs the shared property-list check before
 * libplist parses anything. It then turns every root-array item into a double with number and
 * checks the layout: item 0 is N, then N x/y pairs, then N tour indices, with the shortest length
 * last. load finds the file in the bundle, reads it within the navigation-level bound, and logs
 * why it was missing or refused.
 */
#include "game/modes/TSPLevel.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kit/GCDebugLog.h"
#include "kit/PropertyListCheck.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

// Deleter for the unique_ptr that owns the parsed tree, so every early return from parse frees it.
// A null root is skipped.
struct PlistFree {
    void operator()(void* node) const {
        if (node) {
            plist_free(static_cast<plist_t>(node));
        }
    }
};

// The item as a number (integer, real, or a string that is one whole number); nothing otherwise.
std::optional<double> number(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist keeps negative integers in the same 64 bits.
            return static_cast<double>(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            // Infinities and NaN are refused, so the range checks and float conversions in parse
            // only ever see finite values.
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        case PLIST_STRING: {
            // Read in place: the library's copy stops the program on a text holding a NUL.
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            // memchr over the reported length finds an embedded NUL, which would otherwise
            // silently cut the number short once the text is read as a C string.
            if (!s || std::memchr(s, 0, length)) {
                return std::nullopt;
            }
            const std::string text(s, length);
            const char* begin = text.c_str();
            char* end = nullptr;
            double d = std::strtod(begin, &end);
            // strtod skips leading whitespace itself; this skips trailing spaces, tabs and
            // newlines. So " 12.5\n" gives 12.5, while "12abc" stops at 'a' and is refused.
            while (end && (*end == ' ' || *end == '\t' || *end == '\n')) {
                ++end;
            }
            if (end == begin || !end || *end != '\0' || !std::isfinite(d)) {
                return std::nullopt;
            }
            return d;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

int TSPLevel::clampLevelCode(int code) {
    return code < 0 ? 0 : (code >= kLevelCount ? kLevelCount - 1 : code);
}

std::string TSPLevel::fileName(int stage, int level) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d_%d.ts", stage, level);
    return buf;
}

std::string TSPLevel::mapName(int stage) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "tsmap%d.png", stage);
    return buf;
}

std::optional<TSPLevelData> TSPLevel::parse(const std::vector<std::uint8_t>& bytes,
                                            std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<TSPLevelData> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    // The size is later narrowed to uint32 for plist_from_memory; this limit keeps that cast from
    // wrapping.
    if (bytes.empty() || bytes.size() > 0x7fffffff) {
        return fail("empty or oversized level file");
    }
    if (auto why = plistcheck::refusal(bytes.data(), bytes.size())) {
        return fail("not read: " + *why);
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &raw);
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_ARRAY) {
        return fail("not a property-list array");
    }
    const std::uint32_t count = plist_array_get_size(raw);
    std::vector<double> items;
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto v = number(plist_array_get_item(raw, i));
        if (!v) {
            return fail("item " + std::to_string(i) + " is not a number");
        }
        items.push_back(*v);
    }
    // Checked on the double, before the int cast, so N must satisfy 3N + 2 <= count. With 11
    // items, N may be at most (11 - 2) / 3 = 3. A fractional N such as 2.5 passes and is truncated
    // to 2.
    if (items.empty() || items[0] < 1 || items[0] > (double(count) - 2) / 3) {
        return fail("city count does not fit the " + std::to_string(count) + " items");
    }
    const int n = static_cast<int>(items[0]);
    if (count < std::uint32_t(3 * n + 2)) {
        return fail("too few items for " + std::to_string(n) + " cities");
    }
    TSPLevelData level;
    for (int k = 0; k < n; ++k) {
        // City k's coordinates are items[1 + 2k] and items[2 + 2k].
        level.cities.push_back({float(items[1 + 2 * k]), float(items[2 + 2 * k])});
    }
    for (int k = 0; k < n; ++k) {
        // The tour starts right after the pairs, at item 2N + 1. A fractional index such as 1.7
        // passes the range check and truncates to 1.
        const double index = items[2 * n + 1 + k];
        if (index < 0 || index >= n) {
            return fail("tour index " + std::to_string(index) + " out of range");
        }
        level.citySequence.push_back(static_cast<int>(index));
    }
    // The length is read from the last item rather than item 3N + 1. With N = 3 and 12 items, item
    // 10 is ignored and item 11 is the length.
    level.shortDistance = static_cast<float>(items.back());
    return level;
}

std::optional<TSPLevelData> TSPLevel::load(int stage, int level) {
    const std::string name = fileName(stage, level);
    // When the bundle has no such file, readFile is skipped and the level is reported missing,
    // exactly as for an unreadable file.
    auto path = platform::bundlePath(name);
    std::optional<platform::Bytes> bytes =
        path ? platform::readFile(*path, platform::bounds::kNavigationLevel) : std::nullopt;
    if (!bytes) {
        debuglog("navigation: level file " + name + " missing");
        return std::nullopt;
    }
    std::string error;
    auto data = parse(*bytes, &error);
    if (!data) {
        debuglog("navigation: level file " + name + " refused: " + error);
    }
    return data;
}
