#pragma once
// The score server's protocol: one scrambled message in, one scrambled message out with one
// reply event per request event. Every field is checked; a request that fails a check, or
// that the store cannot answer, gets "GENERAL_ERROR_RESPONSE"; a body that is not a message
// gets a message holding one general error.

#include <string>

#include "net/NetworkManagerParser.h"
#include "score/ScoreStore.h"

namespace scoreserver {

class ScoreService {
  public:
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr std::size_t kMaxEvents = 16;
    static constexpr std::size_t kMaxFriends = 500;
    static constexpr int kMaxRows = 100;
    static constexpr int kNameLimit = 20;

    ScoreService(ScoreStore& store, std::string key) : m_store(store), m_key(std::move(key)) {}

    platform::Bytes handleBody(const platform::Bytes& body);
    GCEventPtr handleEvent(const GCEvent& event);

    // Registration codes for a name: 0 acceptable, 2 too long, 3 invalid.
    static int checkName(const std::string& name);

  private:
    GCEventPtr registration(const HSItems& items);
    GCEventPtr scoreHistory(const HSItems& items);
    GCEventPtr rank(const HSItems& items);
    GCEventPtr socialRank(const HSItems& items);
    GCEventPtr socialRegistration(const HSItems& items);

    ScoreStore& m_store;
    std::string m_key;
};

}  // namespace scoreserver
