#include "engine3d/CResourceFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Files.h"

std::string CResourceFile::s_DataPath;

CResourceFile::CResourceFile(const char* name, const platform::ReadBound& bound) {
    if (!name) {
        return;
    }
    const std::string path = s_DataPath + name;
    // A regular file within the bound only: the open never waits (a FIFO there is refused).
    const int fd = platform::openFileForReading(path, bound);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    // The size again: the file may have grown since it was opened.
    if (size < 0 || static_cast<unsigned long>(size) >= std::numeric_limits<unsigned>::max() ||
        static_cast<std::uint64_t>(size) > bound.maxBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return;
    }
    m_pData = new (std::nothrow) unsigned char[static_cast<std::size_t>(size) + 1];
    if (!m_pData) {
        std::fclose(file);
        return;
    }
    const std::size_t got = std::fread(m_pData, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    if (got != static_cast<std::size_t>(size)) {
        delete[] m_pData;
        m_pData = nullptr;
        return;
    }
    m_pData[size] = 0;
    m_nSize = static_cast<unsigned>(size);
    m_bOpen = true;
}

CResourceFile::~CResourceFile() {
    delete[] m_pData;
}
