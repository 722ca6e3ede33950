// The record store's loader on arbitrary bytes: the property-list reader, the writer of what it
// read, and the whole load from the documents folder (a broken file is moved aside).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ShmDir.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

std::string g_docs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    // In memory: rewriting a file on disk for every input is most of a run's time.
    g_docs = fuzzshm::makeFolder();
    platform::setDocumentsDir(g_docs);
    platform::setBundleDir(g_docs + "/no-bundle");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto dict = RMSManager::dictionaryFromPropertyList(data, size);
    if (dict) {
        // Whatever was read can be written, and reads back as the same dictionary.
        auto text = RMSManager::propertyListFromDictionary(*dict);
        if (!text) {
            std::abort();
        }
        auto back = RMSManager::dictionaryFromPropertyList(
            reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
        if (!back || !(*back == *dict)) {
            std::abort();
        }
    }

    std::string path = g_docs + "/RMS.txt";
    if (!fuzzshm::writeInput(path, data, size)) {
        return 0;
    }
    RMSManager store;
    store.loadFromRMS();
    for (const auto& key : store.getAllKeyFromRecord()) {
        (void)store.getIntByKey(key);
    }
    (void)store.getCGRectByKey("r");
    // A store that did not load must have been kept aside, never lost.
    bool kept = std::filesystem::exists(path) || std::filesystem::exists(path + ".bad");
    if (!kept || (dict.has_value() != std::filesystem::exists(path))) {
        std::abort();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + ".bad", ec);
    return 0;
}
