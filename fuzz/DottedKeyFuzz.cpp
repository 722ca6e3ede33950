// The dotted-key reader on arbitrary bytes, with and without special-character mapping.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShmDir.h"
#include "kit/DataLoader.h"
#include "platform/Log.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);  // parser messages of broken inputs
    // In memory: rewriting a file on disk for every input is most of a run's time.
    g_file = fuzzshm::makeFolder() + "/input.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzshm::writeInput(g_file, data, size)) {
        return 0;
    }
    bool mapped = size > 0 && (data[0] & 1);
    std::vector<std::string> special = {"\xC3\xA4", "\xC3\xB6", "\xC3\x9F", "\xE2\x82\xAC"};
    auto replace = DataLoader::generateReplaceStr(static_cast<int>(special.size()));
    DataLoader loader = mapped ? DataLoader(g_file, platform::bounds::kXmlFile, &special, &*replace)
                               : DataLoader(g_file, platform::bounds::kXmlFile);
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
