/*
 * Tags a high-score response with its name, plus the user id and game it concerns. Subclasses add
 * the payload.
 */
#pragma once
#include <string>

class HSBaseResponse {
  public:
    HSBaseResponse(std::string responseName_, int userID_, std::string gameName_)
        : userID(userID_), gameName(std::move(gameName_)), responseName(std::move(responseName_)) {}
    virtual ~HSBaseResponse() = default;

    int userID = -1;
    std::string gameName;
    std::string responseName;
};
