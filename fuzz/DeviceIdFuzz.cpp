// The installation's identifier file ("device-id" in the documents folder) on arbitrary bytes:
// a well-formed identifier is kept, anything else is replaced by a new one, written back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ShmDir.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace {

std::string g_path;

bool isIdentifier(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    const std::string& docs = fuzzshm::makeFolder();
    platform::setDocumentsDir(docs);
    g_path = docs + "/device-id";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzshm::writeInput(g_path, data, size)) {
        return 0;
    }
    std::string given(reinterpret_cast<const char*>(data), size);
    while (!given.empty() && (given.back() == '\n' || given.back() == '\r')) {
        given.pop_back();
    }
    platform::setDeviceUniqueIdentifier("");  // read the file again
    const std::string id = platform::deviceUniqueIdentifier();
    if (!isIdentifier(id) || (isIdentifier(given) && id != given)) {
        __builtin_trap();
    }
    if (!isIdentifier(given) &&
        platform::readTextFile(g_path, platform::bounds::kBundleFile) != id + "\n") {
        __builtin_trap();  // the new identifier is kept for the next run
    }
    return 0;
}
