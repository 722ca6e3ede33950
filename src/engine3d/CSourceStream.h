#pragma once
// CStreamResource over a whole file held in memory.

#include <cstddef>

#include "engine3d/CResourceFile.h"
#include "engine3d/CStreamResource.h"

class CSourceStream : public CStreamResource {
  public:
    CSourceStream() = default;
    ~CSourceStream() override;
    CSourceStream(const CSourceStream&) = delete;
    CSourceStream& operator=(const CSourceStream&) = delete;

    // Opens the file; false (and no file kept) when it cannot be read whole.
    bool Init(const char* name);
    // Reads bytes in memory instead of a file; they are not copied and must outlive the reads.
    bool InitFromMemory(const void* data, std::size_t size);

    bool Read(void* dst, unsigned len) override;
    bool Skip(unsigned len) override;
    unsigned Remaining() const override;
    const unsigned char* Peek(unsigned len) const override;
    unsigned Position() const { return m_nPosition; }

  private:
    void drop();

    CResourceFile* m_pFile = nullptr;
    const unsigned char* m_pBytes = nullptr;
    unsigned m_nSize = 0;
    unsigned m_nPosition = 0;
};
