/*
 * Registers a player with the high-score server under HS_REGISTRATION_REQUEST. The language key is
 * kept beside the base fields, and the autoCreateAccount flag is fixed at construction and read
 * only through autoCreateAccount().
 */
#pragma once
#include "net/HSBaseRequest.h"

class HSRegistrationRequest : public HSBaseRequest {
  public:
    HSRegistrationRequest(std::string userName, std::string langKey_, int userID,
                          std::string gameName, bool autoCreateAccount, std::string gameVersion)
        : HSBaseRequest("HS_REGISTRATION_REQUEST", userID, std::move(gameName), std::move(userName),
                        std::move(gameVersion)),
          langKey(std::move(langKey_)),
          m_autoCreateAccount(autoCreateAccount) {}
    bool autoCreateAccount() const { return m_autoCreateAccount; }

    std::string langKey;  // not sent

  private:
    bool m_autoCreateAccount;
};
