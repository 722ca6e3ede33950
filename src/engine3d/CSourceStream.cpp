#include "engine3d/CSourceStream.h"

#include <cstring>
#include <limits>

CSourceStream::~CSourceStream() {
    delete m_pFile;
}

void CSourceStream::drop() {
    delete m_pFile;
    m_pFile = nullptr;
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nPosition = 0;
}

bool CSourceStream::Init(const char* name) {
    drop();
    auto* file = new CResourceFile(name, platform::bounds::kPodModel);
    if (!file->IsOpen()) {
        delete file;
        return false;
    }
    m_pFile = file;
    m_pBytes = file->DataPtr();
    m_nSize = file->Size();
    return true;
}

bool CSourceStream::InitFromMemory(const void* data, std::size_t size) {
    drop();
    if (size >= std::numeric_limits<unsigned>::max() || (!data && size > 0)) {
        return false;
    }
    m_pBytes = static_cast<const unsigned char*>(data);
    m_nSize = static_cast<unsigned>(size);
    return true;
}

unsigned CSourceStream::Remaining() const {
    return m_nSize - m_nPosition;
}

const unsigned char* CSourceStream::Peek(unsigned len) const {
    return len <= Remaining() && m_pBytes ? m_pBytes + m_nPosition : nullptr;
}

bool CSourceStream::Read(void* dst, unsigned len) {
    if (len > Remaining()) {
        return false;
    }
    if (len > 0) {
        std::memcpy(dst, m_pBytes + m_nPosition, len);
    }
    m_nPosition += len;
    return true;
}

bool CSourceStream::Skip(unsigned len) {
    if (len > Remaining()) {
        return false;
    }
    m_nPosition += len;
    return true;
}
