// The texture packing list reader on arbitrary text: every name it maps leads to one file name,
// a word without blanks or line breaks, and no more names are kept than there are lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/PackingList.h"
#include "platform/Log.h"

namespace {

bool isWord(const std::string& text) {
    return !text.empty() && text.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PackingList list = PackingList::parse(text);
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        ++lines;
        const std::string name(line.substr(0, line.find_first_of(" \t")));
        const std::string file = list.fileFor(name);
        if (file != name && !isWord(file)) {
            __builtin_trap();
        }
    }
    if (list.size() > lines) {
        __builtin_trap();
    }
    return 0;
}
