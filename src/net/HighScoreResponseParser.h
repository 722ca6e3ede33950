#pragma once
// Reply events to responses. A reply with too few items, an integer item that is not 4 bytes
// or a rank reply whose last row is cut short gives no response (nullptr).
// The encode functions make reply events (the server and tests use them).

#include <cstdint>
#include <memory>
#include <optional>

#include "net/HSGeneralErrorResponse.h"
#include "net/HSRankResponse.h"
#include "net/HSRegisterSocialNetworkResponse.h"
#include "net/HSRegistrationResponse.h"
#include "net/HSScoreHistoryResponse.h"
#include "net/HSSocialNetworkRankResponse.h"
#include "net/NetworkManagerParser.h"

class HighScoreResponseParser {
  public:
    static std::optional<std::int32_t> getIntFromByteDataArrayAtIndex(const HSItems& items,
                                                                      std::size_t index);
    static std::optional<std::string> getStringFromByteDataArrayAtIndex(const HSItems& items,
                                                                        std::size_t index);

    std::unique_ptr<HSRegistrationResponse> createHSRegistrationResponseFromGCEvent(
        const GCEvent& event) const;
    std::unique_ptr<HSScoreHistoryResponse> createHSScoreHistoryResponseFromGCEvent(
        const GCEvent& event) const;
    std::unique_ptr<HSRegisterSocialNetworkResponse>
    createHSRegisterSocialNetworkResponseFromGCEvent(const GCEvent& event) const;
    std::unique_ptr<HSGeneralErrorResponse> createHSGeneralErrorResponseFromGCEvent(
        const GCEvent& event) const;
    std::unique_ptr<HSRankResponse> createHSRankResponseFromGCEvent(const GCEvent& event) const;
    std::unique_ptr<HSSocialNetworkRankResponse> createHSSocialNetworkRankResponseFromGCEvent(
        const GCEvent& event) const;

    static GCEventPtr eventFromResponse(const HSRegistrationResponse& response);
    static GCEventPtr eventFromResponse(const HSScoreHistoryResponse& response);
    static GCEventPtr eventFromResponse(const HSRegisterSocialNetworkResponse& response);
    static GCEventPtr eventFromResponse(const HSGeneralErrorResponse& response);
    static GCEventPtr eventFromResponse(const HSRankResponse& response);
    static GCEventPtr eventFromResponse(const HSSocialNetworkRankResponse& response);
};
