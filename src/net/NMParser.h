#pragma once
// The base codec (number 255): writes and reads nothing.

#include <cstdint>

#include "net/NetworkManagerParser.h"

class NMParser : public NetworkManagerParser {
  public:
    NMParser() = default;
    std::uint8_t parserProtocol() const { return m_parserProtocol; }

    std::optional<platform::Bytes> encodeFrom(const std::vector<GCEventPtr>& events) override;
    std::optional<std::vector<GCEventPtr>> decodeFrom(const platform::Bytes& bytes) override;

    // The pieces before each delimiter; bytes after the last delimiter are dropped.
    static std::vector<platform::Bytes> splitNSDataWithDelimiter(const platform::Bytes& bytes,
                                                                 std::uint8_t delimiter);

  protected:
    explicit NMParser(std::uint8_t parserProtocol) : m_parserProtocol(parserProtocol) {}

  private:
    std::uint8_t m_parserProtocol = 255;
};
