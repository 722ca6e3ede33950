/*
 * Builds the fields every high-score request shares. The caller's values are moved in, the three
 * device fields are read from the platform once at construction, and protocol stays 1.
 */
#include "net/HSBaseRequest.h"

#include "platform/Device.h"

HSBaseRequest::HSBaseRequest(std::string requestName_, int userID_, std::string gameName_,
                             std::string userName_, std::string gameVersion_)
    : userID(userID_),
      gameName(std::move(gameName_)),
      userName(std::move(userName_)),
      deviceSystemVersion(platform::deviceSystemVersion()),
      deviceSystemName(platform::deviceSystemName()),
      deviceUniqueIdentifier(platform::deviceUniqueIdentifier()),
      gameVersion(std::move(gameVersion_)),
      requestName(std::move(requestName_)) {}
