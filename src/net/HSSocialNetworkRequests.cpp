/*
 * Defines the constructors of the two social-network requests, which both map networkType to an
 * application name through one shared helper.
 */
#include "kit/GCDebugLog.h"
#include "net/HSRegisterSocialNetworkRequest.h"
#include "net/HSSocialNetworkRankRequest.h"

namespace {

// Only type 0 is known. Any other value is logged as a system error and yields an empty name,
// which is still sent as an empty item.
std::string appNameForNetworkType(int networkType) {
    if (networkType == 0) {
        return "SocialNetwork";
    }
    debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "HighScoreRequest", "appName",
                   "Social Network type unrecognized");
    return "";
}

}  // namespace

HSSocialNetworkRankRequest::HSSocialNetworkRankRequest(
    int rankFrom, int rankTo, std::string x1, std::string x2, std::string x3,
    std::vector<std::string> friendList_, int userID, std::string gameName, std::string userName,
    int networkType, std::string networkUserID, std::string gameVersion)
    : HSRankRequest(rankFrom, rankTo, std::move(x1), std::move(x2), std::move(x3), userID,
                    std::move(gameName), std::move(userName), std::move(gameVersion)),
      appName(appNameForNetworkType(networkType)),
      socialNetworkUserID(std::move(networkUserID)),
      friendList(std::move(friendList_)) {
    // Set after the base constructor, which names the request itself, so that HighScoreManager's
    // name dispatch sends it to the social-network branch rather than the plain rank one.
    requestName = "HS_SOCIALNETWORK_RANK_REQUEST";
}

HSRegisterSocialNetworkRequest::HSRegisterSocialNetworkRequest(
    std::string networkUserID, std::string screenName_, std::string emailAddress_,
    std::string profileURL_, int userID, std::string gameName, std::string userName,
    int networkType, std::string gameVersion)
    : HSBaseRequest("HS_SOCIALNETWORK_REGISTRATION_REQUEST", userID, std::move(gameName),
                    std::move(userName), std::move(gameVersion)),
      socialNetworkUserID(std::move(networkUserID)),
      screenName(std::move(screenName_)),
      emailAddress(std::move(emailAddress_)),
      profileURL(std::move(profileURL_)),
      m_appName(appNameForNetworkType(networkType)) {}
