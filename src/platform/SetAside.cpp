/*
 * Moves an unusable file to a free ".bad" name without ever replacing anything. renameNoReplace
 * asks for a rename that refuses an existing target, else makes the new name with link, which
 * refuses one too, and removes the old. setAside tries the names in turn, going on only while the
 * failure is EEXIST.
 */
#include "platform/SetAside.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr int kLastSetAsideName = 999;
std::atomic<bool> g_noReplaceUnsupported{false};

}  // namespace

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (!g_noReplaceUnsupported.load()) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        // Only EINVAL is taken as the flag being unsupported; any other errno, EEXIST among them,
        // goes back to the caller.
        if (errno != EINVAL) {
            return false;
        }
    }
    // A file system without the flag: a second name is made only where there is none.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    // If the old name cannot be removed, the new link is removed again and the unlink's errno
    // restored, so the file keeps one name and the caller sees why.
    if (::unlink(from.c_str()) != 0) {
        const int failure = errno;
        ::unlink(to.c_str());
        errno = failure;
        return false;
    }
    return true;
}

SetAside setAside(const std::string& path) {
    for (int n = 1; n <= kLastSetAsideName; ++n) {
        const std::string aside = path + ".bad" + (n == 1 ? "" : std::to_string(n));
        if (renameNoReplace(path, aside)) {
            return {aside, {}};
        }
        if (errno != EEXIST) {
            return {std::nullopt, std::strerror(errno)};
        }
    }
    return {std::nullopt, "every name from " + path + ".bad to " + path + ".bad" +
                              std::to_string(kLastSetAsideName) + " is taken"};
}

void setRenameNoReplaceUnsupportedForTesting(bool unsupported) {
    g_noReplaceUnsupported = unsupported;
}

}  // namespace platform
