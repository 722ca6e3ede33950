/*
 * Declares a rank request that also carries the social-network application name, the player's
 * network user ID and a friend list; each friend ID becomes one trailing item of the request's
 * event.
 */
#pragma once
#include <vector>

#include "net/HSRankRequest.h"

class HSSocialNetworkRankRequest : public HSRankRequest {
  public:
    // networkType 0 names the application "SocialNetwork"; any other leaves it empty (logged).
    HSSocialNetworkRankRequest(int rankFrom, int rankTo, std::string x1, std::string x2,
                               std::string x3, std::vector<std::string> friendList_, int userID,
                               std::string gameName, std::string userName, int networkType,
                               std::string networkUserID, std::string gameVersion);

    std::string appName;
    std::string socialNetworkUserID;
    std::vector<std::string> friendList;
};
