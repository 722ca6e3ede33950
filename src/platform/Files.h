#pragma once
// The application bundle (a read-only folder of assets) and the documents folder
// (where the player's files live), plus whole-file reads and atomic writes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// Folder settings. The documents folder is created on first use.
void setBundleDir(const std::string& dir);
void setDocumentsDir(const std::string& dir);
const std::string& bundleDir();
// $XDG_DATA_HOME/qorj5 (or ~/.local/share/qorj5) unless set.
const std::string& documentsDir();

// A plain file name: not empty, no '/', no '\0', not "." or "..", no "..".
bool isPlainFileName(std::string_view name);

// Full path of a bundle file by name, when the name is plain and the file exists. Something
// there that cannot be read as a file (a FIFO, a folder, a link to one, an unreadable file) is
// logged with why, once per look-up; an absent file is not.
std::optional<std::string> bundlePath(std::string_view name);
// Same, with the name split into base and type ("PNGpackinglist", "txt").
std::optional<std::string> bundlePath(std::string_view base, std::string_view type);
// Path in a language folder of the bundle ("en", "Localizable.strings"), when it exists (odd
// kinds logged as above).
std::optional<std::string> bundlePathForLanguage(std::string_view language, std::string_view name);
// Full path in the documents folder for a plain name (whether or not the file exists).
std::optional<std::string> documentsPath(std::string_view name);

bool fileExists(const std::string& path);
// Something is at the path (a file, folder, link, even a dangling one).
bool pathExists(const std::string& path);
// Why a folder cannot be listed and read ("No such file or directory", "not a folder"...), or
// nothing when it can.
std::optional<std::string> unreadableDirectoryReason(const std::string& dir);
// The largest a file of one kind may be, and what the kind is called in the refusal
// ("a record store"). Every read names one: see platform/ReadBounds.h.
struct ReadBound {
    std::uint64_t maxBytes;
    const char* kind;
};

// Why a read gave nothing: the file cannot be opened or read as a regular file, or it is
// larger than its bound (refused by its size before anything is read).
struct ReadFailure {
    enum class Kind { Unreadable, TooLarge };
    Kind kind = Kind::Unreadable;
    std::string reason;
};

// Why a file cannot be opened for reading as a regular file within the bound, or nothing
// when it can.
std::optional<ReadFailure> readFileFailure(const std::string& path, const ReadBound& bound);
// A regular file opened for reading (close-on-exec, reads block as usual), or -1 with why not.
// The open itself never waits: a FIFO is refused as any other kind; a file larger than the bound
// is refused by its size. Whoever reads from it stops at the bound.
int openFileForReading(const std::string& path, const ReadBound& bound,
                       ReadFailure* failure = nullptr);
// Whole regular file, or nothing when it cannot be opened or read (a folder included) or is
// larger than the bound. A file is refused by its size before anything is allocated or read,
// and the read stops once it passes the bound (a file that grows while read). Never holds more
// than the bound. A refusal by size is logged unless `failure` is given (the caller tells it).
std::optional<Bytes> readFile(const std::string& path, const ReadBound& bound,
                              ReadFailure* failure = nullptr);
std::optional<std::string> readTextFile(const std::string& path, const ReadBound& bound,
                                        ReadFailure* failure = nullptr);
// What is at a path that could not be read, for the line that tells it: nothing when nothing is
// there (not even a dangling link), else the kind of thing there with `reason` (a read failure's):
// "a FIFO (not a regular file)", "a link to nothing (No such file or directory)", "a file
// (Permission denied)".
std::optional<std::string> describeUnreadable(const std::string& path, const std::string& reason);
// Writes to a temporary file in the same folder, flushes it to disk and renames it over the
// target: a crash at any moment leaves the old or the new file whole. False on any failure
// (the old file is then untouched), errno then saying why. The file gets `mode` (umask not applied); the temporary file
// is made readable by its owner only and gets that mode only once it is whole.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         unsigned mode = 0644);
bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode = 0644);
// Same, the file also given an owner and group: both where this process may give them, else the
// group alone where it may, else its own.
struct FileOwner {
    unsigned uid;
    unsigned gid;
};
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, unsigned mode,
                         const FileOwner& owner);
// Tests only: runs at the last step of every atomic write that gets that far, with its temporary
// file's name, while the write still holds it (written, synced, named, not yet renamed). Empty:
// none.
void setAtomicWriteStepForTesting(std::function<void(const std::string& temp)> step);
// Removes the "NAME.tmp-XXXXXX" files that interrupted atomic writes left in the folder and in
// every folder below it (links not followed); answers their paths relative to dir. A temporary
// file is locked (flock) while its write runs, in any process: a locked one is left alone.
std::vector<std::string> removeInterruptedWrites(const std::string& dir);
// Creates the folder and its parents. False when it cannot.
bool makeDirectories(const std::string& dir);

}  // namespace platform
