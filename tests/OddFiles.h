#pragma once
// The odd things a player's file system can hold where the game expects one of its files: each
// kind, made at a path, named as the game's lines name it, and a footprint that shows whether it
// was left as it was.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

struct OddFile {
    const char* kind;  // as the game's line names it: "a FIFO", "a link to nothing"...
    std::function<bool(const std::string& at)> make;
};

inline bool makeSocketAt(const std::string& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || at.size() >= sizeof address.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    at.copy(address.sun_path, at.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket's name stays
    return bound;
}

// Every kind but an unreadable file (that one needs FileModesHold where tests run as root).
inline std::vector<OddFile> oddFiles() {
    const auto fifo = [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; };
    const auto folder = [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; };
    const auto linkTo = [](std::function<bool(const std::string&)> target) {
        return [target](const std::string& at) {
            const std::string aim = at + "-target";
            return target(aim) && ::symlink(aim.c_str(), at.c_str()) == 0;
        };
    };
    return {
        {"a FIFO", fifo},
        {"a socket", makeSocketAt},
        {"a folder", folder},
        {"a link to a FIFO", linkTo(fifo)},
        {"a link to a socket", linkTo(makeSocketAt)},
        {"a link to a folder", linkTo(folder)},
        {"a link to nothing",
         [](const std::string& at) { return ::symlink((at + "-none").c_str(), at.c_str()) == 0; }},
        {"a link loop",
         [](const std::string& at) { return ::symlink(at.c_str(), at.c_str()) == 0; }},
    };
}

// What is at a path, down to its inode, a link's target and a file's bytes.
inline std::string footprint(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::string print = std::to_string(info.st_mode) + ":" + std::to_string(info.st_ino);
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        print += "->" + std::string(target, n > 0 ? std::size_t(n) : 0);
    } else if (S_ISREG(info.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        print += "=" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return print;
}
