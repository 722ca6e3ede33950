#pragma once
// A folder in memory (/dev/shm when there is one) for fuzz targets whose reader takes a path,
// removed at exit.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzshm {

inline std::string& folder() {
    static std::string path;
    return path;
}

inline void removeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
}

inline const std::string& makeFolder() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qorj5-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    folder() = pattern;
    std::atexit(removeFolder);
    return folder();
}

// The bytes as the whole file at path; false when it cannot be written.
inline bool writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            break;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    return done == size;
}

}  // namespace fuzzshm
