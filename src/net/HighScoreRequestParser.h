/*
 * Declares the stateless converter that HighScoreManager uses to turn each request kind into a
 * GCEvent whose data is an HSItems list.
 */
#pragma once
// Requests to events: the eight common items, then each kind's own items.

#include <cstdint>
#include <string>

#include "net/HSRankRequest.h"
#include "net/HSRegisterSocialNetworkRequest.h"
#include "net/HSRegistrationRequest.h"
#include "net/HSScoreHistoryRequest.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/NetworkManagerParser.h"

class HighScoreRequestParser {
  public:
    // 4 bytes, most significant first.
    static platform::Bytes initMutableDataFromInt(std::int32_t value);
    // Copies the bytes as they are, with no terminator or length prefix; an empty string gives an
    // empty item.
    static platform::Bytes initMutableDataFromString(const std::string& text);

    HSItems getArrayFromBaseRequest(const HSBaseRequest& request) const;
    // Wraps the items as an immediate event under the given name; every getEvent method ends here.
    GCEventPtr getEventFromAndReleaseDataArray(HSItems items, const std::string& name) const;

    GCEventPtr getEventFromBaseRequest(const HSBaseRequest& request) const;
    GCEventPtr getEventFromRegistrationRequest(const HSRegistrationRequest& request) const;
    GCEventPtr getEventFromRankRequest(const HSRankRequest& request) const;
    GCEventPtr getEventFromScoreHistoryRequest(const HSScoreHistoryRequest& request) const;
    GCEventPtr getEventFromSocialNetworkRankRequest(
        const HSSocialNetworkRankRequest& request) const;
    GCEventPtr getEventFromRegisterSocialNetworkRequest(
        const HSRegisterSocialNetworkRequest& request) const;
};
