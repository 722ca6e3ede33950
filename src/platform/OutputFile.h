#pragma once
// Files a run writes because its command line names them (captures, layout records, the audio
// levels log). Each is a regular file (links followed) or a new one; nothing else is opened for
// writing and no open waits, so a FIFO, socket, folder or device there is refused with why.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class OutputUse {
    Whole,     // written whole, atomically: the target's folder must take new files
    Appended,  // opened and written in place
};

// Why the path cannot be written as an output, or nothing when it can: a regular file that can
// be written, or nothing yet in a folder that takes new files. Changes nothing.
std::optional<std::string> outputFailure(const std::string& path, OutputUse use);

// The output opened for writing in place (close-on-exec, O_APPEND when `append`), made when
// missing, emptied when `truncate`; -1 and why when it is no regular file or cannot be opened.
int openOutputFile(const std::string& path, bool append, bool truncate, std::string& why);

// The whole output written atomically (as writeFileAtomically does) at the file a link names;
// false and why when it is no regular file or the write fails (the old file is then untouched).
bool writeOutputFile(const std::string& path, const void* data, std::size_t size, std::string& why);
bool writeOutputFile(const std::string& path, std::string_view text, std::string& why);

}  // namespace platform
