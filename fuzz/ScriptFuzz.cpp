// The timed-input script reader of the command line (--script FILE) on arbitrary text: either the
// actions, each well formed and in line order, or an error naming the line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Script.h"

namespace {

bool printable(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return !text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto actions = platform::parseScript(text, error);
    if (!actions) {
        if (error.rfind("line ", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    using Kind = platform::ScriptAction::Kind;
    int line = 0;
    for (const auto& action : *actions) {
        if (action.frame < 0 || action.line <= line || action.touchId < 0 || action.touchId > 9) {
            __builtin_trap();
        }
        line = action.line;
        switch (action.kind) {
            case Kind::Down:
            case Kind::Move:
            case Kind::Up:
                if (!std::isfinite(action.point.x) || !std::isfinite(action.point.y)) {
                    __builtin_trap();
                }
                break;
            case Kind::Tilt:
                for (float t : action.tilt) {
                    if (!std::isfinite(t)) {
                        __builtin_trap();
                    }
                }
                break;
            case Kind::Type:
                if (!printable(action.text)) {
                    __builtin_trap();
                }
                break;
            case Kind::Key:
                if (action.text != "return" && action.text != "backspace") {
                    __builtin_trap();
                }
                break;
            default:
                break;
        }
    }
    return 0;
}
