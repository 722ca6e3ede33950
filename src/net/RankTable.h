#pragma once
// One row of a high-score ranking.

#include <string>

struct RankTable {
    std::string userName;
    std::string rankResult;
    int rankIndex = 0;
    std::string historyCreateTime;
};

// One row of a friends ranking: a ranking row and the player's social-network id.
struct SocialNetworkRankTable {
    std::string userName;
    std::string rankResult;
    int rankIndex = 0;
    std::string historyCreateTime;
    std::string socialNetworkUserID;
};
