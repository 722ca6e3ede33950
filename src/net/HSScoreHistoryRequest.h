/*
 * A score-history request: the base request's fields plus the three x_type strings and the
 * player's own result, all as text. HighScoreRequestParser sends selfResult first, then x_type_1
 * to 3.
 */
#pragma once
#include "net/HSBaseRequest.h"

class HSScoreHistoryRequest : public HSBaseRequest {
  public:
    HSScoreHistoryRequest(std::string x1, std::string x2, std::string x3, std::string result,
                          int userID, std::string gameName, std::string userName,
                          std::string gameVersion)
        : HSBaseRequest("HS_SCORE_HISTORY_REQUEST", userID, std::move(gameName),
                        std::move(userName), std::move(gameVersion)),
          x_type_1(std::move(x1)),
          x_type_2(std::move(x2)),
          x_type_3(std::move(x3)),
          selfResult(std::move(result)) {}

    std::string x_type_1;
    std::string x_type_2;
    std::string x_type_3;
    // 12.34 s is held as "1234".
    std::string selfResult;  // hundredths of a second as decimal text
};
