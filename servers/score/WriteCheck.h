#pragma once
// The load tool's verdict on stored scores, by value: what the clients were told was stored
// against what the store holds afterwards.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace scoreserver {

struct ScoreKey {
    int userId = -1;
    std::string game;
    int level = 0;
    std::int64_t result = 0;
    auto operator<=>(const ScoreKey&) const = default;
};

struct WriteCheck {
    std::vector<ScoreKey> lost;            // acknowledged, not stored
    std::vector<ScoreKey> duplicated;      // one entry per copy beyond those sent
    std::vector<ScoreKey> unacknowledged;  // stored, sent without a reply (server killed)
    std::vector<ScoreKey> unexpected;      // stored, never sent or refused with an error
    // Scores stored without an acknowledgement, whatever the reason.
    std::size_t storedUnacknowledged() const { return unacknowledged.size() + unexpected.size(); }
    bool ok() const { return lost.empty() && duplicated.empty() && unexpected.empty(); }
};

// acknowledged: answered as stored; unanswered: sent, no reply; stored: every row of the store.
// Scores are compared as multisets, so a score sent twice must be stored twice.
WriteCheck checkWrites(const std::vector<ScoreKey>& acknowledged,
                       const std::vector<ScoreKey>& unanswered,
                       const std::vector<ScoreKey>& stored);

}  // namespace scoreserver
