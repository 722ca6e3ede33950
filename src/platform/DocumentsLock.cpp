#include "platform/DocumentsLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"

namespace platform {
namespace {

// What is at the lock's path when it is no regular file (a link is never followed to one), as
// the line tells it: "a link to nothing (...)", "a FIFO (...)"; nothing for a regular file.
std::optional<std::string> notTheLock(const std::string& path) {
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode)) {
        return std::nullopt;
    }
    return describeUnreadable(path, S_ISLNK(named.st_mode) ? "a link is not followed"
                                                           : "not a regular file");
}

}  // namespace

DocumentsLock::DocumentsLock(const std::string& dir) {
    const std::string folder = "the documents folder " + dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        m_problem = folder + " cannot be made: " + (ec ? ec.message() : "not a folder");
        return;
    }
    const std::string path = dir + "/.lock";
    // Never waits on the open (a FIFO there): only a regular file is taken as the lock.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // Not writable: a lock file already there is locked through a read-only opening.
        m_fd = ::open(path.c_str(), O_RDONLY | kFlags);
        if (m_fd < 0 && errno == ENOENT) {
            return;
        }
    }
    if (m_fd < 0) {
        const std::string reason = std::strerror(errno);
        const auto odd = notTheLock(path);
        m_problem = folder + " cannot be locked: " + path + (odd ? " is " + *odd : ": " + reason);
        return;
    }
    struct stat info;
    const bool statted = ::fstat(m_fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        const std::string reason = statted ? "not a regular file" : std::strerror(errno);
        const auto odd = notTheLock(path);
        m_problem = folder + " cannot be locked: " + path + (odd ? " is " + *odd : ": " + reason);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_problem = errno == EWOULDBLOCK
                        ? folder + " is in use by another copy of the game"
                        : folder + " cannot be locked: " + path + ": " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
    }
}

DocumentsLock::~DocumentsLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

}  // namespace platform
