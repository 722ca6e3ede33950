#pragma once
// The files the game itself needs from the bundle, kept apart from what the generators say
// they make: every name the program looks up (a test compares this list with the names in the
// game's sources) and every file the game cannot do without.

#include <string>
#include <vector>

namespace bundle {

// Every required bundle path, patterns expanded, in list order.
const std::vector<std::string>& requiredBundleFiles();

// Expands "{a,b}" choices and "{1..5}" ranges (both may repeat in one name).
std::vector<std::string> expandBraces(const std::string& pattern);

// One gap per required file the bundle folder lacks: "\"skid4.wav\": required, missing".
std::vector<std::string> checkRequiredFiles(const std::string& dir);

}  // namespace bundle
