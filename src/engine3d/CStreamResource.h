#pragma once
// A bounded sequential byte source with the POD marker reader.

#include <new>

class CStreamResource {
  public:
    virtual ~CStreamResource() = default;
    // Copies len bytes and advances; false (nothing copied, position kept) past the end.
    virtual bool Read(void* dst, unsigned len) = 0;
    // Advances len bytes; false (position kept) past the end.
    virtual bool Skip(unsigned len) = 0;
    // Bytes left to read.
    virtual unsigned Remaining() const = 0;
    // The next len bytes in place, without reading them; null when the source cannot show them.
    virtual const unsigned char* Peek(unsigned len) const {
        (void)len;
        return nullptr;
    }

    // A 4-byte tag, then a 4-byte length (little-endian).
    bool ReadMarker(unsigned& tag, unsigned& length);

    // len > 0: p receives a new array holding the next len bytes (rounded up to whole elements,
    // the extra bytes zero). len 0: p unchanged, nothing read. False (p unchanged) when the
    // bytes are not there.
    template <typename T>
    bool ReadAfterAlloc(T*& p, unsigned len) {
        if (len == 0) {
            return true;
        }
        if (len > Remaining()) {
            return false;
        }
        const unsigned count = (len + sizeof(T) - 1) / sizeof(T);
        // Not value-initialised: the bytes are read over at once; only the tail is cleared.
        T* array = new (std::nothrow) T[count];
        if (!array) {
            return false;
        }
        if (count * sizeof(T) > len) {
            array[count - 1] = T{};
        }
        if (!Read(array, len)) {
            delete[] array;
            return false;
        }
        p = array;
        return true;
    }

    // A text of len bytes as a new zero-terminated array (a zero is always appended).
    bool ReadText(char*& p, unsigned len);
};
