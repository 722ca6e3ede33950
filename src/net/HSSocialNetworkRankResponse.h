/*
 * Holds a parsed social-network rank reply: the three x_type strings from the reply's first items,
 * the player's own row, then the other rows in reply order. Each row adds the network user ID to
 * the rank fields.
 */
#pragma once
#include <vector>

#include "net/HSBaseResponse.h"
#include "net/RankTable.h"

class HSSocialNetworkRankResponse : public HSBaseResponse {
  public:
    HSSocialNetworkRankResponse(std::string x1, std::string x2, std::string x3,
                                SocialNetworkRankTable own,
                                std::vector<SocialNetworkRankTable> others, int userID,
                                std::string gameName)
        : HSBaseResponse("HS_SOCIALNETWORK_RANK_RESPONSE", userID, std::move(gameName)),
          x_type_1(std::move(x1)),
          x_type_2(std::move(x2)),
          x_type_3(std::move(x3)),
          userTable(std::move(own)),
          otherUserTable(std::move(others)) {}
    std::string x_type_1;
    std::string x_type_2;
    std::string x_type_3;
    SocialNetworkRankTable userTable;
    std::vector<SocialNetworkRankTable> otherUserTable;
};
