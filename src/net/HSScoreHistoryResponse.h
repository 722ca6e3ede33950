/*
 * Holds only the result code of a score-history reply; the parser sets userID to -1 and leaves
 * gameName empty.
 */
#pragma once
#include "net/HSBaseResponse.h"

class HSScoreHistoryResponse : public HSBaseResponse {
  public:
    HSScoreHistoryResponse(int code, int userID, std::string gameName)
        : HSBaseResponse("HS_SCORE_HISTORY_RESPONSE", userID, std::move(gameName)),
          responseCode(code) {}
    int responseCode;
};
