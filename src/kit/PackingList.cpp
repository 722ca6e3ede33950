#include "kit/PackingList.h"

#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

bool isNewline(char c) {
    return c == '\n' || c == '\r';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

PackingList PackingList::parse(std::string_view text) {
    PackingList list;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isNewline(text[end])) {
            ++end;
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::size_t first = 0;
        while (first < line.size() && !isBlank(line[first])) {
            ++first;
        }
        const std::string name(line.substr(0, first));
        std::size_t second = first < line.size() ? first + 1 : first;
        std::size_t secondEnd = second;
        while (secondEnd < line.size() && !isBlank(line[secondEnd])) {
            ++secondEnd;
        }
        const std::string file(line.substr(second, secondEnd - second));
        if (file.empty()) {
            debuglog("PackingList: no file name on the line \"" + std::string(line) + "\"");
            list.m_files.erase(name);
            continue;
        }
        list.m_files[name] = file;
    }
    return list;
}

PackingList PackingList::readFromBundle() {
    const auto path = platform::bundlePath("PNGpackinglist", "txt");
    if (!path) {
        return {};
    }
    const auto text = platform::readTextFile(*path, platform::bounds::kPackingList);
    return text ? parse(*text) : PackingList{};
}

std::string PackingList::fileFor(const std::string& name) const {
    auto found = m_files.find(name);
    return found == m_files.end() ? name : found->second;
}
