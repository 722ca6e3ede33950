#pragma once
// The score server's protocol: one scrambled message in, one scrambled message out with one
// reply event per request event. Every field is checked; a request that fails a check, or
// that the store cannot answer, gets "GENERAL_ERROR_RESPONSE"; a body that is not a message
// gets a message holding one general error. Registrations are paced per address; a friends'
// ranking is answered only for the device's own account; a social id held by another device's
// account is refused.

#include <cstdint>
#include <functional>
#include <string>

#include "common/RateLimiter.h"
#include "net/NetworkManagerParser.h"
#include "score/ScoreStore.h"

namespace scoreserver {

class ScoreService {
  public:
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr std::size_t kMaxEvents = 16;
    // A friends' ranking with more ids is refused with a general error rather than cut: a cut
    // list would rank the player among friends the client never learns were left out.
    static constexpr std::size_t kMaxFriends = 500;
    static constexpr int kMaxRows = 100;
    static constexpr int kNameLimit = 20;

    struct Limits {
        int registrationsPerHour = 20;  // per address; 0: no limit
        std::function<std::int64_t()> now;  // seconds (system clock when empty)
    };

    ScoreService(ScoreStore& store, std::string key);
    ScoreService(ScoreStore& store, std::string key, Limits limits);

    // One request body from the given address: the reply body.
    platform::Bytes handleBody(const platform::Bytes& body, const std::string& address = "");
    GCEventPtr handleEvent(const GCEvent& event, const std::string& address = "");

    // Registration codes for a name: 0 acceptable, 2 too long, 3 invalid.
    static int checkName(const std::string& name);

  private:
    GCEventPtr registration(const HSItems& items, const std::string& address);
    GCEventPtr scoreHistory(const HSItems& items);
    GCEventPtr rank(const HSItems& items);
    GCEventPtr socialRank(const HSItems& items);
    GCEventPtr socialRegistration(const HSItems& items);

    ScoreStore& m_store;
    std::string m_key;
    Limits m_limits;
    servercommon::RateLimiter m_registrations;
};

}  // namespace scoreserver
