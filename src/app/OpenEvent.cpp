#include "app/OpenEvent.h"

#include <algorithm>
#include <iterator>

#include "game/modes/ConeRules.h"
#include "game/modes/TSPLevel.h"

namespace {

// The events that take a number, with its range.
struct NumberedEvent {
    const char* name;
    const char* what;
    int first;
    int last;
};

constexpr NumberedEvent kNumbered[] = {
    {"cone", "a level number", 1, cone::kLevelCount},
    {"tjm", "a level number", 0, TSPLevel::kLevelCount - 1},
    {"color", "its game mode", 2, 3},
};

std::optional<int> numberOf(const std::string& value) {
    if (value.empty() || value.size() > 5 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(value);
}

}  // namespace

std::optional<std::string> openEventProblem(const std::string& open) {
    const auto colon = open.find(':');
    const std::string name = open.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : open.substr(colon + 1);
    static const char* const kScreens[] = {"mainMenu", "videosplash", "customize", "artworkdrive",
                                           "freedrive", "makingof",    "gallery",   "media",
                                           "option",    "about"};
    if (std::find(std::begin(kScreens), std::end(kScreens), name) != std::end(kScreens)) {
        if (colon != std::string::npos) {
            return name + " takes no value, got '" + open + "'";
        }
        return std::nullopt;
    }
    for (const NumberedEvent& e : kNumbered) {
        if (name != e.name) {
            continue;
        }
        const auto n = numberOf(value);
        if (n && *n >= e.first && *n <= e.last) {
            return std::nullopt;
        }
        return name + " needs " + e.what + " from " + std::to_string(e.first) +
               " to " + std::to_string(e.last) + " (" + name + ":" + std::to_string(e.first) +
               "), got '" + open + "'";
    }
    return "unknown screen event '" + name +
           "' (mainMenu, videosplash, customize, artworkdrive, freedrive, makingof, gallery, "
           "media, option, about, cone:1-5, color:2-3, tjm:0-29)";
}
