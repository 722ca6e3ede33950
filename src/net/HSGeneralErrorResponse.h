/*
 * Server error reply named GENERAL_ERROR_RESPONSE, with user id -1 and an empty game name. It
 * carries only a code and a message.
 */
#pragma once
#include "net/HSBaseResponse.h"

class HSGeneralErrorResponse : public HSBaseResponse {
  public:
    HSGeneralErrorResponse(int code, std::string message_)
        : HSBaseResponse("GENERAL_ERROR_RESPONSE", -1, ""),
          errorCode(code),
          message(std::move(message_)) {}
    int errorCode;
    std::string message;
};
