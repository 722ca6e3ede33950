// The navigation puzzle's level reader on arbitrary bytes (XML or binary property lists): a
// level it takes has a city for every place on the tour and a tour that names only those cities.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/modes/TSPLevel.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    const auto level = TSPLevel::parse(bytes, &error);
    if (!level) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const std::size_t n = level->cities.size();
    if (n == 0 || level->citySequence.size() != n) {
        __builtin_trap();
    }
    for (int index : level->citySequence) {
        if (index < 0 || std::size_t(index) >= n) {
            __builtin_trap();
        }
    }
    return 0;
}
