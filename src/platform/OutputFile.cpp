#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace platform {
namespace {

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "it is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device";
    }
    return "it is not a regular file";
}

// What is at the path when it is no regular file (links followed); nothing when a regular file
// is there, or nothing at all (then `missing`).
std::optional<std::string> kindProblem(const std::string& path, bool& missing) {
    missing = false;
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            missing = true;
            return std::nullopt;
        }
        return std::string(std::strerror(errno));
    }
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) {
        if (errno == ELOOP) {
            return std::string("it is a loop of links");
        }
        if (errno == ENOENT && S_ISLNK(named.st_mode)) {
            return std::string("it is a link to nothing");
        }
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(target.st_mode)) {
        return kindOf(target.st_mode);
    }
    return std::nullopt;
}

// Why no new file can be made beside `file`, or nothing when one can.
std::optional<std::string> folderProblem(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return "its folder " + folder + " is not a folder";
    }
    // Effective ids, as the write itself will have.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return "its folder " + folder + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

std::string realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        return path;
    }
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

std::optional<std::string> outputFailure(const std::string& path, OutputUse use) {
    bool missing = false;
    if (auto problem = kindProblem(path, missing)) {
        return problem;
    }
    if (missing) {
        return folderProblem(path);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) {
        return std::string("it is not a regular file");
    }
    return use == OutputUse::Whole ? folderProblem(realPath(path)) : std::nullopt;
}

int openOutputFile(const std::string& path, bool append, bool truncate, std::string& why) {
    bool missing = false;
    if (auto problem = kindProblem(path, missing)) {
        why = *problem;  // never opened: some kinds act on open
        return -1;
    }
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0);
    // O_EXCL: a link that appeared meanwhile is not followed to make its target.
    int fd = missing ? ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644)
                     : ::open(path.c_str(), flags);
    if (fd < 0) {
        const int failure = errno;
        bool gone = false;
        auto problem = kindProblem(path, gone);
        if (!problem && gone) {
            problem = folderProblem(path);
        }
        why = problem.value_or(std::strerror(failure));
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = kindOf(info.st_mode);  // swapped in after the look: closed unwritten
        ::close(fd);
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if ((truncate && ::ftruncate(fd, 0) != 0) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeOutputFile(const std::string& path, const void* data, std::size_t size,
                     std::string& why) {
    if (auto problem = outputFailure(path, OutputUse::Whole)) {
        why = *problem;
        return false;
    }
    // A link's target is written, not replaced by a file of its own, and a file that was there
    // keeps its permissions and, where it may, its owner; a new one gets the default.
    const std::string target = realPath(path);
    struct stat kept;
    const bool existing = ::stat(target.c_str(), &kept) == 0 && S_ISREG(kept.st_mode);
    errno = 0;
    // The set-id bits are not kept: a write over a file clears them as well.
    if (!(existing ? writeFileAtomically(target, data, size, kept.st_mode & 0777,
                                         FileOwner{kept.st_uid, kept.st_gid})
                   : writeFileAtomically(target, data, size))) {
        why = errno ? std::strerror(errno) : "the write failed";
        return false;
    }
    return true;
}

bool writeOutputFile(const std::string& path, std::string_view text, std::string& why) {
    return writeOutputFile(path, text.data(), text.size(), why);
}

}  // namespace platform
