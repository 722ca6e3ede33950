#pragma once
#include "net/HSBaseResponse.h"

// responseCode: 0 registered, 2 name too long, 3 invalid name, 4 system error.
class HSRegistrationResponse : public HSBaseResponse {
  public:
    HSRegistrationResponse(int code, int userID, std::string userName_, std::string gameName)
        : HSBaseResponse("HS_REGISTRATION_RESPONSE", userID, std::move(gameName)),
          responseCode(code),
          userName(std::move(userName_)) {}
    int responseCode;
    std::string userName;
};
