#pragma once
// Ranking rows as the leaderboard shows them.

#include <string>

struct RankTable {
    std::string userName;
    std::string rankResult;  // hundredths of a second as decimal text
    int rankIndex = -1;      // 1-based place; -1: no row
    std::string historyCreateTime;
};

struct SocialNetworkRankTable {
    std::string userName;
    std::string rankResult;
    int rankIndex = -1;
    std::string historyCreateTime;
    std::string socialNetworkUserID;
};
