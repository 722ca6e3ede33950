#include "platform/Device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <mutex>
#include <random>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_identifier;

bool isIdentifier(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string randomIdentifier() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        id.push_back(digits[random() & 15u]);
    }
    return id;
}

// The identifier file is its owner's only: a file that an older version left readable by others
// is narrowed to 0600 (a link is left alone).
void keepPrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0) {
        ::fchmod(fd, 0600);
    }
    ::close(fd);
}

}  // namespace

std::string deviceSystemName() {
    utsname name{};
    return uname(&name) == 0 ? name.sysname : "Linux";
}

std::string deviceSystemVersion() {
    utsname name{};
    return uname(&name) == 0 ? name.release : "";
}

// The id kept in the documents folder. A missing file, or a file that holds no id, gets a new
// one; a file there that cannot be read (or is no file) may hold the id and is never replaced:
// this run uses an id of its own.
std::string deviceUniqueIdentifier() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_identifier.empty()) {
        return g_identifier;
    }
    const std::optional<std::string> path = documentsPath("device-id");
    if (path) {
        ReadFailure failure;
        if (auto text = readTextFile(*path, bounds::kDeviceId, &failure)) {
            while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
                text->pop_back();
            }
            if (isIdentifier(*text)) {
                keepPrivate(*path);
                g_identifier = *text;
                return g_identifier;
            }
            log("device id file " + *path + " holds no device id; a new one is written");
        } else if (failure.kind == ReadFailure::Kind::TooLarge) {
            // Far larger than an id: a broken file, replaced as one.
            log("device id file " + *path + " holds no device id (" + failure.reason +
                "); a new one is written");
        } else if (const auto odd = describeUnreadable(*path, failure.reason)) {
            log("device id file " + *path + " cannot be read: it is " + *odd +
                "; this run uses an id of its own, the file is left as it is");
            g_identifier = randomIdentifier();
            return g_identifier;
        }
    }
    g_identifier = randomIdentifier();
    if (path && !writeFileAtomically(*path, g_identifier + "\n", 0600)) {
        log("device id file " + *path + " cannot be written; this run uses an id of its own");
    }
    return g_identifier;
}

void setDeviceUniqueIdentifier(const std::string& id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_identifier = id;
}

}  // namespace platform
