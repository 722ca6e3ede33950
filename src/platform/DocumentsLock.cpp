#include "platform/DocumentsLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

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
        m_problem = folder + " cannot be locked: " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat info;
    const bool statted = ::fstat(m_fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        m_problem = folder + " cannot be locked: " + path + ": " +
                    (statted ? "not a regular file" : std::strerror(errno));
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
