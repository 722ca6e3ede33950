#pragma once
// Localised string tables: ".strings" files of `"key" = "value";` lines (comments /* */ and //,
// escapes \" \\ \n \r \t \UXXXX), in UTF-8 (with or without BOM) or UTF-16 with a BOM. A lookup
// of a key without an entry gives the key itself.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringsTable {
  public:
    StringsTable() = default;
    // The table of the bytes; nothing and "line N: reason" in `error` when they are not a table.
    static std::optional<StringsTable> parse(std::string_view bytes, std::string& error);
    // The table of a file; nothing (and a console line) when it is missing or malformed.
    static std::optional<StringsTable> load(const std::string& path);

    // The value of the key, or the key when the table has no entry for it.
    std::string lookup(const std::string& key) const;
    bool contains(const std::string& key) const { return m_entries.count(key) != 0; }
    const std::map<std::string, std::string>& entries() const { return m_entries; }

  private:
    std::map<std::string, std::string> m_entries;
};

// The user's preferred languages, most wanted first, as language codes ("de-DE", "en"): from
// $LANGUAGE (a colon list), else $LC_ALL, $LC_MESSAGES or $LANG ("de_DE.UTF-8" -> "de-DE");
// "C" and "POSIX" are left out. Tests and the shell may set them with setPreferredLanguages.
std::vector<std::string> preferredLanguages();
// Replaces what the environment says (an empty list restores it).
void setPreferredLanguages(std::vector<std::string> languages);

}  // namespace platform
