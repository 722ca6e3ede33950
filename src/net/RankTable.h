#pragma once
// Rows of a high-score ranking, as the leaderboard shows them.

#include <string>

struct RankTable {
    std::string userName;
    std::string rankResult;  // hundredths of a second as decimal text
    int rankIndex = 0;       // 1-based place; -1 from the server: no row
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
