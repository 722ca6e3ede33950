#pragma once
// Fields every high-score request carries. Device values come from the platform.

#include <string>

class HSBaseRequest {
  public:
    HSBaseRequest(std::string requestName, int userID, std::string gameName, std::string userName,
                  std::string gameVersion);
    virtual ~HSBaseRequest() = default;

    int protocol = 1;
    int userID = -1;
    std::string gameName;
    std::string userName;
    std::string deviceSystemVersion;
    std::string deviceSystemName;
    std::string deviceUniqueIdentifier;
    std::string gameVersion;
    std::string requestName;
};
