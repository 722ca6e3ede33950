/*
 * Counts each score key's acknowledged, unanswered and stored copies in one ordered map, then
 * sorts the difference into lost, unacknowledged, duplicated and unexpected entries, so the
 * outputs come out grouped by key.
 */
#include "score/WriteCheck.h"

#include <algorithm>
#include <map>

namespace scoreserver {

WriteCheck checkWrites(const std::vector<ScoreKey>& acknowledged,
                       const std::vector<ScoreKey>& unanswered,
                       const std::vector<ScoreKey>& stored) {
    struct Counts {
        std::size_t acknowledged = 0, unanswered = 0, stored = 0;
    };
    std::map<ScoreKey, Counts> counts;
    for (const ScoreKey& k : acknowledged) {
        ++counts[k].acknowledged;
    }
    for (const ScoreKey& k : unanswered) {
        ++counts[k].unanswered;
    }
    for (const ScoreKey& k : stored) {
        ++counts[k].stored;
    }
    WriteCheck check;
    for (const auto& [key, c] : counts) {
        // Acknowledged copies beyond those stored are lost; e.g. 3 acknowledged and 1 stored give
        // 2 lost entries.
        check.lost.insert(check.lost.end(), c.acknowledged - std::min(c.acknowledged, c.stored),
                          key);
        if (c.stored <= c.acknowledged) {
            continue;
        }
        const std::size_t extra = c.stored - c.acknowledged;
        // Extra copies of a key neither acknowledged nor left unanswered are unexpected.
        if (c.acknowledged + c.unanswered == 0) {
            check.unexpected.insert(check.unexpected.end(), extra, key);
            continue;
        }
        // Extra copies count first against sends without a reply; e.g. 3 stored, 1 acknowledged
        // and 1 unanswered give 1 unacknowledged and 1 duplicated.
        const std::size_t replyLost = std::min(extra, c.unanswered);
        check.unacknowledged.insert(check.unacknowledged.end(), replyLost, key);
        check.duplicated.insert(check.duplicated.end(), extra - replyLost, key);
    }
    return check;
}

}  // namespace scoreserver
