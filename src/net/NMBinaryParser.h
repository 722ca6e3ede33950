#pragma once
// Codec number 0: the binary message of the high-score protocol.
//
// Message: codec byte, delimiter, then per event its block length as decimal text, the
// delimiter and the block. Block: "1", name, target count, targets, item count, then per item
// its length, the delimiter, its bytes and the delimiter; every field ends with the delimiter.
// The reader checks every length, delimiter and count against the bytes it has: any defect,
// trailing bytes included, rejects the whole message.

#include <cstddef>
#include <cstdint>

#include "net/NMParser.h"

class NMBinaryParser : public NMParser {
  public:
    // Larger messages are refused whole.
    static constexpr std::size_t kMaxMessageBytes = 1024 * 1024;

    NMBinaryParser() : NMParser(0) {}

    std::int8_t delimiter() const { return m_delimiter; }
    void setDelimiter(std::int8_t delimiter) { m_delimiter = delimiter; }

    std::optional<platform::Bytes> encodeFrom(const std::vector<GCEventPtr>& events) override;
    std::optional<std::vector<GCEventPtr>> decodeFrom(const platform::Bytes& bytes) override;

    // One block; the event's data must be HSItems (anything else writes no items).
    platform::Bytes eventToNSData(const GCEvent& event) const;
    // One block without its frame length, or nothing when malformed.
    GCEventPtr nsdataToEvent(const platform::Bytes& block) const;

  private:
    std::int8_t m_delimiter = 10;
};
