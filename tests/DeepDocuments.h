#pragma once
// Deeply nested documents made in the test: property lists (XML and binary) and plain XML.

#include <cstdint>
#include <string>
#include <vector>

namespace deepdoc {

// `levels` arrays inside one another around the number 1, as XML.
inline std::string xmlArrays(int levels) {
    std::string text;
    text.reserve(static_cast<std::size_t>(levels) * 15 + 32);
    for (int i = 0; i < levels; ++i) {
        text += "<array>";
    }
    text += "<integer>1</integer>";
    for (int i = 0; i < levels; ++i) {
        text += "</array>";
    }
    return text;
}

// A record store as XML: RMS_SV 42, and "deep" holding `levels` nested arrays.
inline std::string xmlStore(int levels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>RMS_SV</key>\n\t<integer>42</integer>\n\t<key>deep</key>\n" +
           xmlArrays(levels) + "\n</dict>\n</plist>\n";
}

// A binary property list of the given objects (each its marker and contents, references
// `refSize` bytes wide) with the first object on top.
inline std::string binaryList(const std::vector<std::string>& objects, int refSize) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::uint64_t table = out.size();
    int offsetSize = 1;
    while (offsetSize < 8 && (table >> (8 * offsetSize)) != 0) {
        ++offsetSize;
    }
    auto put = [&out](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    for (auto offset : offsets) {
        put(offset, offsetSize);
    }
    out += std::string(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    put(objects.size(), 8);
    put(0, 8);
    put(table, 8);
    return out;
}

// A reference to object `index`, `refSize` bytes wide.
inline std::string ref(std::uint64_t index, int refSize) {
    std::string out;
    for (int i = refSize - 1; i >= 0; --i) {
        out += static_cast<char>((index >> (8 * i)) & 0xFF);
    }
    return out;
}

// A record store as a binary list: RMS_SV 42, and "deep" holding `levels` nested arrays, each
// holding `fan` references to the next (fan 2 doubles the tree the reader builds per level);
// `container` 0xC0 makes them sets.
inline std::string binaryStore(int levels, int fan = 1, int container = 0xA0) {
    const std::size_t count = 4 + static_cast<std::size_t>(levels) + 1;
    const int r = count < 0x100 ? 1 : count < 0x10000 ? 2 : 4;
    std::vector<std::string> objects;
    objects.push_back(std::string("\xD2").append(ref(1, r)) + ref(2, r) + ref(3, r) + ref(4, r));
    objects.push_back("\x56RMS_SV");
    objects.push_back(
        "\x54"
        "deep");
    objects.push_back(std::string("\x10\x2A", 2));
    for (int i = 0; i < levels; ++i) {
        std::string array(1, static_cast<char>(container | fan));
        for (int k = 0; k < fan; ++k) {
            array += ref(5 + static_cast<std::uint64_t>(i), r);
        }
        objects.push_back(array);
    }
    objects.push_back(std::string("\x10\x01", 2));
    return binaryList(objects, r);
}

// A record store of `values` values (at least 5), counted as the library builds them: the
// dictionary, its keys "RMS_SV" and "many", the number 42 and an array of `values` - 5 trues.
inline std::string xmlStoreOfValues(std::uint64_t values) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>RMS_SV</key>\n\t<integer>42</integer>\n\t<key>many</key>\n<array>";
    text.reserve(text.size() + static_cast<std::size_t>(values) * 7 + 32);
    for (std::uint64_t i = 5; i < values; ++i) {
        text += "<true/>";
    }
    return text + "</array>\n</dict>\n</plist>\n";
}

// The same store as a binary list, the array's items all references to one true.
inline std::string binaryStoreOfValues(std::uint64_t values) {
    const std::uint64_t items = values - 5;
    std::string array = "\xAF\x13" + ref(items, 8);
    array.reserve(array.size() + static_cast<std::size_t>(items));
    array.append(static_cast<std::size_t>(items), '\x05');
    return binaryList({"\xD2" + ref(1, 1) + ref(2, 1) + ref(3, 1) + ref(4, 1), "\x56RMS_SV",
                       "\x54many", std::string("\x10\x2A", 2), array, "\x09"},
                      1);
}

// `levels` elements <a> inside one another, opening `root` (which closes the document).
inline std::string xmlElements(int levels, const std::string& root = "a") {
    std::string text = "<" + root + ">";
    for (int i = 1; i < levels; ++i) {
        text += "<a>";
    }
    for (int i = 1; i < levels; ++i) {
        text += "</a>";
    }
    return text + "</" + root + ">";
}

}  // namespace deepdoc
