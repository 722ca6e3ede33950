// The dotted-key reader on arbitrary bytes, with and without special-character mapping.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/DataLoader.h"
#include "platform/Log.h"

namespace {

std::string g_file;

void removeFile() {
    std::error_code ec;
    std::filesystem::remove(g_file, ec);
}

// The input as a file (no need to reach the disk).
bool writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);  // parser messages of broken inputs
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qorj5-fuzz-XXXXXX.xml").string();
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    g_file = pattern;
    std::atexit(removeFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeInput(g_file, data, size)) {
        return 0;
    }
    bool mapped = size > 0 && (data[0] & 1);
    std::vector<std::string> special = {"\xC3\xA4", "\xC3\xB6", "\xC3\x9F", "\xE2\x82\xAC"};
    auto replace = DataLoader::generateReplaceStr(static_cast<int>(special.size()));
    DataLoader loader = mapped ? DataLoader(g_file, &special, &*replace) : DataLoader(g_file);
    for (const auto& [key, value] : loader.createDictionaryWithResults()) {
        // Every key is a path from the root; no value is empty.
        if (key.empty() || key[0] != '.' || (value.empty() && !mapped)) {
            std::abort();
        }
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)loader.repleaceStrToMutiLang(text);
    return 0;
}
