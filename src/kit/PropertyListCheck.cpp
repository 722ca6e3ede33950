#include "kit/PropertyListCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace plistcheck {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

std::string tooDeep() {
    return "nested deeper than " + std::to_string(kMaxDepth) + " levels";
}

std::string tooMany() {
    return "more than " + std::to_string(kMaxNodes) + " values";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where markup from `from` ends with `close`. Quotes must close and hold no '<' or '>', and no
// '<' stands outside them, so a reader that honours quotes and one that does not end the markup
// at the same place. npos when it does not end so.
std::size_t markupEnd(std::string_view text, std::size_t from, std::string_view close) {
    char quote = 0;
    for (std::size_t k = from; k < text.size(); ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '<' || c == '>') {
                return npos;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return npos;
        } else if (text.compare(k, close.size(), close) == 0) {
            return k;
        }
    }
    return npos;
}

// Counts elements with a stack of the open names, never building a tree. The count never falls
// below what the library nests: what it skips (comments, CDATA, declarations) ends at the same
// place here, and an end tag that does not match the open element is refused.
std::optional<std::string> xmlRefusal(std::string_view text) {
    std::vector<std::string_view> open;
    std::uint64_t elements = 0;
    std::size_t i = 0;
    for (;;) {
        i = text.find('<', i);
        if (i == npos) {
            return std::nullopt;
        }
        const std::string_view rest = text.substr(i);
        std::size_t end = npos;
        if (rest.starts_with("<!--")) {
            end = text.find("-->", i + 4);
            if (end == npos) {
                return "a comment does not end";
            }
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            end = text.find("]]>", i + 9);
            if (end == npos) {
                return "a CDATA section does not end";
            }
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<?")) {
            end = markupEnd(text, i + 2, "?>");
            if (end == npos) {
                return "a processing instruction does not end";
            }
            i = end + 2;
            continue;
        }
        if (rest.starts_with("<!DOCTYPE")) {
            end = markupEnd(text, i + 9, ">");
            if (end == npos || text.substr(i, end - i).find('[') != npos) {
                return "a document type declaration that is not read";
            }
            i = end + 1;
            continue;
        }
        if (rest.starts_with("<!")) {
            return "a declaration that is not read";
        }
        const bool closing = rest.starts_with("</");
        const std::size_t nameBegin = i + (closing ? 2 : 1);
        end = markupEnd(text, nameBegin, ">");
        if (end == npos) {
            return "a tag does not end";
        }
        std::size_t nameEnd = nameBegin;
        while (nameEnd < end && !isBlank(text[nameEnd]) && text[nameEnd] != '/') {
            ++nameEnd;
        }
        const std::string_view name = text.substr(nameBegin, nameEnd - nameBegin);
        if (closing) {
            if (open.empty() || open.back() != name) {
                return "an end tag that does not match";
            }
            open.pop_back();
        } else {
            // The plist element around the values is no value of the list.
            const bool wrapper = open.empty() && name == "plist";
            if (!wrapper && ++elements > kMaxNodes) {
                return tooMany();
            }
            if (open.size() + 1 > static_cast<std::size_t>(kMaxDepth) + 1) {
                return tooDeep();
            }
            if (text[end - 1] != '/' || end - 1 < nameBegin) {
                open.push_back(name);
            }
        }
        i = end + 1;
    }
}

std::optional<std::string> binaryRefusal(const std::uint8_t* data, std::size_t size) {
    const std::string broken = "a binary list whose object table does not hold together";
    if (size < 8 + 32) {
        return broken;
    }
    const std::uint8_t* trailer = data + size - 32;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    const std::uint64_t objects = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    const std::uint64_t end = size - 32;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || table >= end ||
        objects > end || objects * offsetSize > end - table || top >= objects) {
        return broken;
    }
    auto offsetOf = [&](std::uint64_t object) {
        return bigEndian(data + table + object * offsetSize, offsetSize);
    };
    // The count of an object's items (or text units) and where they start: the marker's low
    // half, or the integer object after it.
    auto itemsAt = [&](std::uint64_t offset, std::uint64_t& count, std::uint64_t& start) {
        count = data[offset] & 0x0F;
        start = offset + 1;
        if (count != 0x0F) {
            return true;
        }
        if (start >= end || (data[start] >> 4) != 0x1) {
            return false;
        }
        const std::size_t intSize = std::size_t{1} << (data[start] & 0x0F);
        if (intSize > 8 || start + 1 + intSize > end) {
            return false;
        }
        count = bigEndian(data + start + 1, intSize);
        start += 1 + intSize;
        return count <= end;
    };

    // The library stops the program on a NUL in a string object.
    for (std::uint64_t i = 0; i < objects; ++i) {
        const std::uint64_t offset = offsetOf(i);
        if (offset < 8 || offset >= end) {
            return broken;
        }
        const int kind = data[offset] >> 4;
        if (kind != 0x5 && kind != 0x6) {
            continue;
        }
        std::uint64_t length = 0;
        std::uint64_t start = 0;
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (!itemsAt(offset, length, start) || start > end || length * unit > end - start) {
            return broken;
        }
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint8_t* p = data + start + k * unit;
            if (p[0] == 0 && (unit == 1 || p[1] == 0)) {
                return "a text holding a NUL character";
            }
        }
    }

    // The tree the library builds from the top object, walked with a stack of its own: every
    // object once, its height and size kept for the other references to it.
    constexpr std::uint8_t kOnPath = 0xFF;
    static_assert(kMaxDepth < kOnPath);
    std::vector<std::uint8_t> height(objects, 0);  // 0: not reached yet
    std::vector<std::uint32_t> nodes(objects, 0);
    struct Frame {
        std::uint64_t object;
        std::uint64_t refsAt;
        std::uint64_t refs;
        std::uint64_t next;
        std::uint64_t nodes;
        std::uint8_t childHeight;
    };
    std::vector<Frame> path;
    // A leaf is done at once; a container goes on the path.
    auto reach = [&](std::uint64_t object) -> std::optional<std::string> {
        const std::uint64_t offset = offsetOf(object);
        const int kind = data[offset] >> 4;
        // Arrays, sets (read as arrays) and dictionaries (keys, then values).
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            height[object] = 1;
            nodes[object] = 1;
            return std::nullopt;
        }
        if (path.size() + 1 > static_cast<std::size_t>(kMaxDepth)) {
            return tooDeep();
        }
        std::uint64_t count = 0;
        std::uint64_t start = 0;
        if (!itemsAt(offset, count, start)) {
            return broken;
        }
        const std::uint64_t refs = kind == 0xD ? 2 * count : count;
        if (start > end || refs > (end - start) / refSize) {
            return broken;
        }
        height[object] = kOnPath;
        path.push_back({object, start, refs, 0, 1, 0});
        return std::nullopt;
    };
    // Adds a finished child to the innermost open container.
    auto add = [&](std::uint8_t childHeight,
                   std::uint64_t childNodes) -> std::optional<std::string> {
        Frame& f = path.back();
        if (path.size() + childHeight > static_cast<std::size_t>(kMaxDepth)) {
            return tooDeep();
        }
        f.childHeight = std::max(f.childHeight, childHeight);
        f.nodes += childNodes;
        if (f.nodes > kMaxNodes) {
            return tooMany();
        }
        return std::nullopt;
    };
    if (auto why = reach(top)) {
        return why;
    }
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next == f.refs) {
            const std::uint8_t h = static_cast<std::uint8_t>(f.childHeight + 1);
            const std::uint64_t n = f.nodes;
            height[f.object] = h;
            nodes[f.object] = static_cast<std::uint32_t>(n);
            path.pop_back();
            if (!path.empty()) {
                if (auto why = add(h, n)) {
                    return why;
                }
            }
            continue;
        }
        const std::uint64_t child = bigEndian(data + f.refsAt + f.next * refSize, refSize);
        ++f.next;
        if (child >= objects) {
            return broken;
        }
        if (height[child] == kOnPath) {
            return "a container inside itself";
        }
        if (height[child] == 0) {
            if (auto why = reach(child)) {
                return why;
            }
            if (height[child] == kOnPath) {
                continue;  // added when it is done
            }
        }
        if (auto why = add(height[child], nodes[child])) {
            return why;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> refusal(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) {
        return "empty";
    }
    if (size > kMaxBytes) {
        return "larger than " + std::to_string(kMaxBytes) + " bytes";
    }
    if (size >= 8 && std::memcmp(data, "bplist00", 8) == 0) {
        return binaryRefusal(data, size);
    }
    if (std::memchr(data, 0, size) != nullptr) {
        return "a NUL character";
    }
    return xmlRefusal(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace plistcheck
