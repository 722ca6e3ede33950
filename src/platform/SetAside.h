#pragma once
// Files the game cannot use, moved out of its way and kept for the player.

#include <optional>
#include <string>

namespace platform {

// Where a file was set aside, or why it was not.
struct SetAside {
    std::optional<std::string> path;  // the name the file now has
    std::string reason;               // why it is still where it was
};
// Moves a file the game cannot use out of its way and keeps it: to path + ".bad", else the first
// free one of ".bad2" to ".bad999". Each name is taken in one step only while nothing is there
// (a file, a folder, a link, even a dangling one): nothing is ever replaced. When no name can be
// taken (every one in use, a folder that cannot be written...), the file stays where it was and
// whoever asked must not save over it.
SetAside setAside(const std::string& path);
// Renames `from` to `to` only while nothing is at `to` (a file, a folder, a link, even a dangling
// one): false with errno (EEXIST when the name is taken). Nothing is ever replaced.
bool renameNoReplace(const std::string& from, const std::string& to);
// Tests only: sets files aside as on a file system whose rename cannot refuse to replace.
void setRenameNoReplaceUnsupportedForTesting(bool unsupported);

}  // namespace platform
