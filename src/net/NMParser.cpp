/*
 * Base codec whose encode and decode return nothing, which callers can tell apart from an empty
 * message; splitNSDataWithDelimiter cuts bytes at each delimiter byte.
 */
#include "net/NMParser.h"

std::optional<platform::Bytes> NMParser::encodeFrom(const std::vector<GCEventPtr>&) {
    return std::nullopt;
}

std::optional<std::vector<GCEventPtr>> NMParser::decodeFrom(const platform::Bytes&) {
    return std::nullopt;
}

std::vector<platform::Bytes> NMParser::splitNSDataWithDelimiter(const platform::Bytes& bytes,
                                                                std::uint8_t delimiter) {
    std::vector<platform::Bytes> pieces;
    std::size_t start = 0;
    // E.g. "a,b,,c" split at ',' gives "a", "b" and ""; "c" has no closing delimiter and is
    // dropped.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == delimiter) {
            pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                bytes.begin() + static_cast<std::ptrdiff_t>(i));
            start = i + 1;
        }
    }
    return pieces;
}
