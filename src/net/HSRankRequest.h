/*
 * Rank query named HS_RANK_REQUEST for the places rankFrom to rankTo. The x1 to x3 texts move in
 * order into x_type_1 to x_type_3, and user, game name, user name and version go to the base
 * request.
 */
#pragma once
#include "net/HSBaseRequest.h"

class HSRankRequest : public HSBaseRequest {
  public:
    HSRankRequest(int rankFrom_, int rankTo_, std::string x1, std::string x2, std::string x3,
                  int userID, std::string gameName, std::string userName, std::string gameVersion)
        : HSBaseRequest("HS_RANK_REQUEST", userID, std::move(gameName), std::move(userName),
                        std::move(gameVersion)),
          rankFrom(rankFrom_),
          rankTo(rankTo_),
          x_type_1(std::move(x1)),
          x_type_2(std::move(x2)),
          x_type_3(std::move(x3)) {}

    int rankFrom;
    int rankTo;
    std::string x_type_1;  // game key
    std::string x_type_2;  // level as decimal text
    std::string x_type_3;
};
