/*
 * Reply to a rank query, named HS_RANK_RESPONSE. It carries the three x_type texts as given, the
 * table passed as own in userTable, and the tables passed as others in otherUserTable.
 */
#pragma once
#include <vector>

#include "net/HSBaseResponse.h"
#include "net/RankTable.h"

class HSRankResponse : public HSBaseResponse {
  public:
    HSRankResponse(std::string x1, std::string x2, std::string x3, RankTable own,
                   std::vector<RankTable> others, int userID, std::string gameName)
        : HSBaseResponse("HS_RANK_RESPONSE", userID, std::move(gameName)),
          x_type_1(std::move(x1)),
          x_type_2(std::move(x2)),
          x_type_3(std::move(x3)),
          userTable(std::move(own)),
          otherUserTable(std::move(others)) {}
    std::string x_type_1;
    std::string x_type_2;  // the level asked, as decimal text
    std::string x_type_3;
    RankTable userTable;
    std::vector<RankTable> otherUserTable;
};
