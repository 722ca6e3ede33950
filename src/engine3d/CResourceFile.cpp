#include "engine3d/CResourceFile.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

std::string CResourceFile::s_DataPath;

CResourceFile::CResourceFile(const char* name) {
    if (!name) {
        return;
    }
    const std::string path = s_DataPath + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    if (size < 0 || static_cast<unsigned long>(size) >= std::numeric_limits<unsigned>::max() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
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
