// The high-score message decoder on arbitrary bytes: whole messages, bare blocks and every
// reply converter on what decodes. What decodes must encode back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/HighScoreResponseParser.h"
#include "net/NMBinaryParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + size);
    NMBinaryParser parser;
    HighScoreResponseParser responses;
    const auto events = parser.decodeFrom(bytes);
    if (events) {
        if (*parser.encodeFrom(*events) != bytes) {
            std::abort();  // a message that decodes is exactly what its events encode to
        }
        for (const GCEventPtr& event : *events) {
            responses.createHSRegistrationResponseFromGCEvent(*event);
            responses.createHSScoreHistoryResponseFromGCEvent(*event);
            responses.createHSRegisterSocialNetworkResponseFromGCEvent(*event);
            responses.createHSGeneralErrorResponseFromGCEvent(*event);
            responses.createHSRankResponseFromGCEvent(*event);
            responses.createHSSocialNetworkRankResponseFromGCEvent(*event);
        }
    }
    if (GCEventPtr block = parser.nsdataToEvent(bytes)) {
        if (parser.eventToNSData(*block) != bytes) {
            std::abort();
        }
    }
    return 0;
}
