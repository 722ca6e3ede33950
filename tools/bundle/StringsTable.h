#pragma once
// Reads a "Localizable.strings" table as the bundle tool checks it: UTF-8 lines of
// "key" = "value"; with /* */ and // comments and the escapes \" \\ \n \t.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bundle {

// The table; nothing, with *error naming the line, when the text breaks the syntax or
// repeats a key.
std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text,
                                                                     std::string* error);

}  // namespace bundle
