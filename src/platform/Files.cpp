#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/Log.h"

namespace platform {
namespace {

std::mutex g_dirMutex;
std::string g_bundleDir = "bundle";
std::string g_documentsDir;

std::string defaultDocumentsDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/qorj5";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/share/qorj5";
    }
    return "qorj5-documents";
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Why something at the path cannot be read as a file, or nothing when it can or when nothing is
// there at all (an absent file is no surprise to a caller that looks one up).
std::optional<std::string> oddFileReason(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0) {
        return std::nullopt;
    }
    const std::string through = S_ISLNK(link.st_mode) ? "a link to " : "";
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? std::string("a link to nothing")
                               : std::string(std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return through + "a folder, not a file";
    }
    if (S_ISFIFO(info.st_mode)) {
        return through + "a FIFO, not a file";
    }
    if (S_ISSOCK(info.st_mode)) {
        return through + "a socket, not a file";
    }
    if (!S_ISREG(info.st_mode)) {
        return through + "not a regular file";
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return "unreadable (" + std::string(std::strerror(errno)) + ")";
    }
    return std::nullopt;
}

// The path when a regular file is there; anything else there is logged with why.
std::optional<std::string> bundleFile(std::string path) {
    if (const auto why = oddFileReason(path)) {
        logf("bundle file %s cannot be used: %s", path.c_str(), why->c_str());
        return std::nullopt;
    }
    if (!isRegularFile(path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

void setBundleDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    g_bundleDir = dir;
}

void setDocumentsDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    g_documentsDir = dir;
}

const std::string& bundleDir() {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    return g_bundleDir;
}

const std::string& documentsDir() {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (g_documentsDir.empty()) {
        g_documentsDir = defaultDocumentsDir();
    }
    return g_documentsDir;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    return true;
}

std::optional<std::string> bundlePath(std::string_view name) {
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    return bundleFile(bundleDir() + "/" + std::string(name));
}

std::optional<std::string> bundlePath(std::string_view base, std::string_view type) {
    if (type.empty()) {
        return bundlePath(base);
    }
    return bundlePath(std::string(base) + "." + std::string(type));
}

std::optional<std::string> bundlePathForLanguage(std::string_view language, std::string_view name) {
    if (!isPlainFileName(language) || !isPlainFileName(name)) {
        return std::nullopt;
    }
    return bundleFile(bundleDir() + "/" + std::string(language) + "/" + std::string(name));
}

std::optional<std::string> documentsPath(std::string_view name) {
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    const std::string& dir = documentsDir();
    makeDirectories(dir);
    return dir + "/" + std::string(name);
}

bool fileExists(const std::string& path) { return isRegularFile(path); }

bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> unreadableDirectoryReason(const std::string& dir) {
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::string("not a folder");
    }
    if (::access(dir.c_str(), R_OK | X_OK) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

namespace {

std::string tooLargeReason(std::uint64_t size, const ReadBound& bound) {
    return std::to_string(size) + " bytes, larger than the " + std::to_string(bound.maxBytes) +
           " " + bound.kind + " may be";
}

// A caller that asks for the failure tells it; for one that does not, a refusal by size (which
// no caller could tell from a missing file) is logged here.
void refuse(const std::string& path, ReadFailure::Kind kind, std::string reason,
            ReadFailure* failure) {
    if (!failure && kind == ReadFailure::Kind::TooLarge) {
        logf("%s is not read: %s", path.c_str(), reason.c_str());
    }
    if (failure) {
        failure->kind = kind;
        failure->reason = std::move(reason);
    }
}

// The file opened for reading when it is a regular file (links followed) no larger than the
// bound. The open never waits: a FIFO is opened without waiting for a writer and then refused as
// any other kind. -1 with the failure otherwise (a refusal by size is logged).
int openBounded(const std::string& path, const ReadBound& bound, struct stat& info,
                ReadFailure* failure) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refuse(path, ReadFailure::Kind::Unreadable, std::strerror(errno), failure);
        return -1;
    }
    std::string reason;
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > bound.maxBytes) {
        ::close(fd);
        refuse(path, ReadFailure::Kind::TooLarge,
               tooLargeReason(static_cast<std::uint64_t>(info.st_size), bound), failure);
        return -1;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
            return fd;
        }
        reason = std::strerror(errno);
    }
    ::close(fd);
    refuse(path, ReadFailure::Kind::Unreadable, std::move(reason), failure);
    return -1;
}

}  // namespace

std::optional<ReadFailure> readFileFailure(const std::string& path, const ReadBound& bound) {
    struct stat info;
    ReadFailure failure;
    const int fd = openBounded(path, bound, info, &failure);
    if (fd < 0) {
        return failure;
    }
    ::close(fd);
    return std::nullopt;
}

int openFileForReading(const std::string& path, const ReadBound& bound, ReadFailure* failure) {
    struct stat info;
    return openBounded(path, bound, info, failure);
}

namespace {

const char* kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "a file";
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
        case S_IFBLK:
            return "a device";
        default:
            return "neither file nor folder";
    }
}

}  // namespace

std::optional<std::string> describeUnreadable(const std::string& path, const std::string& reason) {
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        return "out of reach (" + reason + ")";
    }
    std::string kind = kindOf(named.st_mode);
    if (S_ISLNK(named.st_mode)) {
        struct stat target;
        if (::stat(path.c_str(), &target) == 0) {
            kind = std::string("a link to ") + kindOf(target.st_mode);
        } else if (errno == ELOOP) {
            kind = "a link loop";
        } else if (errno == ENOENT || errno == ENOTDIR) {
            kind = "a link to nothing";
        } else {
            kind = "a link that cannot be followed";
        }
    }
    return kind + " (" + reason + ")";
}

namespace {

// Whole regular file within the bound; nothing on any open, read, kind or size failure. Holds
// at most the bound: a file that grows past it while read is refused.
template <typename Out>
std::optional<Out> readWhole(const std::string& path, const ReadBound& bound,
                             ReadFailure* failure) {
    struct stat info;
    const int fd = openBounded(path, bound, info, failure);
    if (fd < 0) {
        return std::nullopt;
    }
    Out out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the bound is enough to tell the file has grown beyond it.
        const std::uint64_t left = bound.maxBytes - out.size() + 1;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, left));
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            refuse(path, ReadFailure::Kind::Unreadable, std::strerror(error), failure);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (static_cast<std::uint64_t>(n) > bound.maxBytes - out.size()) {
            ::close(fd);
            refuse(path, ReadFailure::Kind::TooLarge,
                   "grew while read to more than the " + std::to_string(bound.maxBytes) + " " +
                       bound.kind + " may be",
                   failure);
            return std::nullopt;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return out;
}

bool isInterruptedWriteName(const std::string& name) {
    // "NAME.tmp-XXXXXX": what mkstemp leaves of an atomic write that did not finish.
    constexpr std::string_view kMark = ".tmp-";
    if (name.size() < kMark.size() + 6 + 1) {
        return false;
    }
    const std::size_t at = name.size() - 6 - kMark.size();
    if (name.compare(at, kMark.size(), kMark) != 0) {
        return false;
    }
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Bytes> readFile(const std::string& path, const ReadBound& bound,
                              ReadFailure* failure) {
    return readWhole<Bytes>(path, bound, failure);
}

std::optional<std::string> readTextFile(const std::string& path, const ReadBound& bound,
                                        ReadFailure* failure) {
    return readWhole<std::string>(path, bound, failure);
}

namespace {

// Removes a temporary file whose write has ended (finished or killed): its lock is free. One
// still locked is another write's, running in this or another copy, and stays.
bool removeUnlessWritten(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            logf("cannot look at the leftover %s: %s", path.c_str(), std::strerror(errno));
        }
        return false;
    }
    bool removed = false;
    struct stat opened;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            logf("cannot lock the leftover %s: %s", path.c_str(), std::strerror(errno));
        }
    } else if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
               ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino) {
        removed = ::unlink(path.c_str()) == 0;
        if (!removed) {
            logf("cannot remove the leftover %s: %s", path.c_str(), std::strerror(errno));
        }
    }
    ::close(fd);
    return removed;
}

}  // namespace

std::vector<std::string> removeInterruptedWrites(const std::string& dir) {
    std::vector<std::string> removed;
    std::error_code ec;
    // Symbolic links are not followed: only the game's own folders are swept.
    std::filesystem::recursive_directory_iterator it(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) {
        return removed;
    }
    const std::filesystem::recursive_directory_iterator end;
    for (; it != end; it.increment(ec)) {
        if (ec) {
            logf("cannot look through %s for leftovers: %s", dir.c_str(), ec.message().c_str());
            break;
        }
        const auto& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code kindError;
        if (!isInterruptedWriteName(name) || !entry.is_regular_file(kindError) ||
            entry.is_symlink(kindError)) {
            continue;
        }
        if (!removeUnlessWritten(entry.path().string())) {
            continue;
        }
        removed.push_back(entry.path().lexically_relative(dir).string());
    }
    return removed;
}

namespace {

std::mutex g_writeStepMutex;
std::function<void(const std::string&)> g_writeStep;

void runWriteStep(const std::string& temp) {
    std::function<void(const std::string&)> step;
    {
        std::lock_guard<std::mutex> lock(g_writeStepMutex);
        step = g_writeStep;
    }
    if (step) {
        step(temp);
    }
}

std::string randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kChars[random() % (sizeof kChars - 1)]);
    }
    return suffix;
}

// An unnamed file in the target's folder, locked, then given a "PATH.tmp-XXXXXX" name once
// whole: no moment without the lock. Where the file system has no unnamed files, the name comes
// first (mkostemp) and the lock right after.
int createLockedTemp(const std::string& path, std::string& temp, bool& named) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // Naming it later goes through /proc.
    int fd = ::access("/proc/self/fd", X_OK) == 0
                 ? ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                 : -1;
    named = fd < 0;
    if (fd < 0) {
        temp = path + ".tmp-XXXXXX";
        // mkostemp makes the file 0600: never wider than a private target while it fills.
        fd = mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);  // an unnamed file is nobody else's; a named one at once
    }
    return fd;
}

bool nameTemp(int fd, const std::string& path, std::string& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".tmp-" + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool writeAtomically(const std::string& path, const void* data, std::size_t size, unsigned mode,
                     const FileOwner* owner) {
    std::string temp;
    bool named = false;
    int fd = createLockedTemp(path, temp, named);
    if (fd < 0) {
        const int failure = errno;
        logf("cannot create a temporary file for %s: %s", path.c_str(), std::strerror(failure));
        errno = failure;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    bool ok = true;
    while (written < size) {
        ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
    }
    // An owner that is not ours to give: the group alone, where it may be given.
    if (ok && owner && ::fchown(fd, owner->uid, owner->gid) != 0 &&
        ::fchown(fd, uid_t(-1), owner->gid) != 0) {
        // Neither: the file stays this process's own.
    }
    // After the owner: a change of owner clears the set-id bits.
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
        ok = false;
    }
    if (ok && !named) {
        ok = named = nameTemp(fd, path, temp);
    }
    if (ok) {
        runWriteStep(temp);
    }
    // Renamed while still locked: a sweep in another copy never takes it half way.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
    }
    const int failure = errno;
    if (::close(fd) != 0 && ok) {
        logf("closing %s: %s", path.c_str(), std::strerror(errno));
    }
    if (!ok) {
        logf("cannot write %s: %s", path.c_str(), std::strerror(failure));
        if (named) {
            ::unlink(temp.c_str());
        }
        errno = failure;
        return false;
    }
    // Make the rename itself durable.
    std::string dir = std::filesystem::path(path).parent_path().string();
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

void setAtomicWriteStepForTesting(std::function<void(const std::string& temp)> step) {
    std::lock_guard<std::mutex> lock(g_writeStepMutex);
    g_writeStep = std::move(step);
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         unsigned mode) {
    return writeAtomically(path, data, size, mode, nullptr);
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, unsigned mode,
                         const FileOwner& owner) {
    return writeAtomically(path, data, size, mode, &owner);
}

bool writeFileAtomically(const std::string& path, std::string_view text, unsigned mode) {
    return writeFileAtomically(path, text.data(), text.size(), mode);
}

bool makeDirectories(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return !ec && std::filesystem::is_directory(dir, ec);
}

}  // namespace platform
