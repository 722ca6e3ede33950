#pragma once
// A whole file read into memory, followed by one zero byte.

#include <cstddef>
#include <string>

#include "platform/ReadBounds.h"

class CResourceFile {
  public:
    // Reads s_DataPath + name, refused when larger than the bound; IsOpen() tells whether every
    // byte was read.
    CResourceFile(const char* name, const platform::ReadBound& bound);
    ~CResourceFile();
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

    bool IsOpen() const { return m_bOpen; }
    unsigned Size() const { return m_nSize; }
    const unsigned char* DataPtr() const { return m_pData; }
    const char* StringPtr() const { return reinterpret_cast<const char*>(m_pData); }

    static std::string s_DataPath;

  private:
    bool m_bOpen = false;
    unsigned m_nSize = 0;
    unsigned char* m_pData = nullptr;
};
