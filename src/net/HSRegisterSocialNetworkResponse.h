/*
 * Answer to a social-network registration, named HS_SOCIALNETWORK_REGISTRATION_RESPONSE, holding
 * one responseCode beside user id and game name.
 */
#pragma once
#include "net/HSBaseResponse.h"

class HSRegisterSocialNetworkResponse : public HSBaseResponse {
  public:
    HSRegisterSocialNetworkResponse(int code, int userID, std::string gameName)
        : HSBaseResponse("HS_SOCIALNETWORK_REGISTRATION_RESPONSE", userID, std::move(gameName)),
          responseCode(code) {}
    int responseCode;
};
