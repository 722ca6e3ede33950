/*
 * Builds request events. Each field becomes one byte item, either a 4-byte big-endian integer or a
 * string's raw bytes. The eight base fields come first in a fixed order and each kind appends its
 * own, then the items are wrapped in an immediate event named after the request.
 */
#include "net/HighScoreRequestParser.h"

platform::Bytes HighScoreRequestParser::initMutableDataFromInt(std::int32_t value) {
    // The unsigned cast makes the shifts well defined for negative values: 258 gives 00 00 01 02
    // and -1 gives FF FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

platform::Bytes HighScoreRequestParser::initMutableDataFromString(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

// These are items 0 to 7 in this order, so a kind's own items always start at index 8.
HSItems HighScoreRequestParser::getArrayFromBaseRequest(const HSBaseRequest& r) const {
    return {initMutableDataFromInt(r.protocol),
            initMutableDataFromInt(r.userID),
            initMutableDataFromString(r.gameName),
            initMutableDataFromString(r.userName),
            initMutableDataFromString(r.deviceSystemVersion),
            initMutableDataFromString(r.deviceSystemName),
            initMutableDataFromString(r.deviceUniqueIdentifier),
            initMutableDataFromString(r.gameVersion)};
}

GCEventPtr HighScoreRequestParser::getEventFromAndReleaseDataArray(HSItems items,
                                                                   const std::string& name) const {
    // The sender is "HighScoreRequestParser", the type is left empty and there are no targets.
    return GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "HighScoreRequestParser", true, std::nullopt, name, std::move(items), {});
}

GCEventPtr HighScoreRequestParser::getEventFromBaseRequest(const HSBaseRequest& r) const {
    return getEventFromAndReleaseDataArray(getArrayFromBaseRequest(r), r.requestName);
}

GCEventPtr HighScoreRequestParser::getEventFromRegistrationRequest(
    const HSRegistrationRequest& r) const {
    HSItems items = getArrayFromBaseRequest(r);
    // The flag travels as the text "TRUE" or "FALSE", not as an integer item.
    items.push_back(initMutableDataFromString(r.autoCreateAccount() ? "TRUE" : "FALSE"));
    return getEventFromAndReleaseDataArray(std::move(items), r.requestName);
}

GCEventPtr HighScoreRequestParser::getEventFromRankRequest(const HSRankRequest& r) const {
    HSItems items = getArrayFromBaseRequest(r);
    items.push_back(initMutableDataFromInt(r.rankFrom));
    items.push_back(initMutableDataFromInt(r.rankTo));
    items.push_back(initMutableDataFromString(r.x_type_1));
    items.push_back(initMutableDataFromString(r.x_type_2));
    items.push_back(initMutableDataFromString(r.x_type_3));
    return getEventFromAndReleaseDataArray(std::move(items), r.requestName);
}

GCEventPtr HighScoreRequestParser::getEventFromScoreHistoryRequest(
    const HSScoreHistoryRequest& r) const {
    HSItems items = getArrayFromBaseRequest(r);
    // Unlike in a rank request, the result comes before the three x_type items: it sits at index
    // 8, with the x_type items at 9 to 11.
    items.push_back(initMutableDataFromString(r.selfResult));
    items.push_back(initMutableDataFromString(r.x_type_1));
    items.push_back(initMutableDataFromString(r.x_type_2));
    items.push_back(initMutableDataFromString(r.x_type_3));
    return getEventFromAndReleaseDataArray(std::move(items), r.requestName);
}

GCEventPtr HighScoreRequestParser::getEventFromSocialNetworkRankRequest(
    const HSSocialNetworkRankRequest& r) const {
    HSItems items = getArrayFromBaseRequest(r);
    items.push_back(initMutableDataFromString(r.appName));
    items.push_back(initMutableDataFromString(r.socialNetworkUserID));
    // Here the rank range follows the two network strings, at indices 10 and 11, rather than at 8
    // and 9 as in a plain rank request.
    items.push_back(initMutableDataFromInt(r.rankFrom));
    items.push_back(initMutableDataFromInt(r.rankTo));
    items.push_back(initMutableDataFromString(r.x_type_1));
    items.push_back(initMutableDataFromString(r.x_type_2));
    items.push_back(initMutableDataFromString(r.x_type_3));
    // Friend IDs come last and vary in number, so they fill indices 15 onward; an empty list adds
    // nothing.
    for (const std::string& id : r.friendList) {
        items.push_back(initMutableDataFromString(id));
    }
    return getEventFromAndReleaseDataArray(std::move(items), r.requestName);
}

GCEventPtr HighScoreRequestParser::getEventFromRegisterSocialNetworkRequest(
    const HSRegisterSocialNetworkRequest& r) const {
    HSItems items = getArrayFromBaseRequest(r);
    items.push_back(initMutableDataFromString(r.appName()));
    items.push_back(initMutableDataFromString(r.socialNetworkUserID));
    items.push_back(initMutableDataFromString(r.screenName));
    items.push_back(initMutableDataFromString(r.emailAddress));
    items.push_back(initMutableDataFromString(r.profileURL));
    // The password is the last item, at index 13, and is sent as its raw bytes like the other
    // strings.
    items.push_back(initMutableDataFromString(r.password));
    return getEventFromAndReleaseDataArray(std::move(items), r.requestName);
}
