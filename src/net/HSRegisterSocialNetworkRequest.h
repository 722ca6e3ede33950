/*
 * Registers a social-network account with the high-score server. The account's network user id,
 * screen name, email address and profile URL travel beside the base fields, and the app name is
 * readable only through appName().
 */
#pragma once
#include "net/HSBaseRequest.h"

class HSRegisterSocialNetworkRequest : public HSBaseRequest {
  public:
    HSRegisterSocialNetworkRequest(std::string networkUserID, std::string screenName_,
                                   std::string emailAddress_, std::string profileURL_, int userID,
                                   std::string gameName, std::string userName, int networkType,
                                   std::string gameVersion);
    const std::string& appName() const { return m_appName; }

    std::string socialNetworkUserID;
    std::string screenName;
    std::string emailAddress;
    std::string profileURL;
    std::string password;  // never set: sent empty

  private:
    std::string m_appName;
};
