// The localised string-table reader on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto table = platform::StringsTable::parse(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (table) {
        for (const auto& [key, value] : table->entries()) {
            if (table->lookup(key) != value) {
                __builtin_trap();
            }
        }
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
