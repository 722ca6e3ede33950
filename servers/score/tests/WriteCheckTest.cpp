// The load tool's check of stored scores by value, and the store's listing it reads.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "score/ScoreStore.h"
#include "score/WriteCheck.h"

namespace scoreserver {
namespace {

ScoreKey key(int user, int level, std::int64_t result) {
    return ScoreKey{user, "cone", level, result};
}

struct WriteCase {
    const char* name;
    std::vector<ScoreKey> acknowledged, unanswered, stored;
    std::vector<ScoreKey> lost, duplicated, unacknowledged, unexpected;
    bool ok;
};

// Each case gives checkWrites the acknowledged, unanswered and stored scores, then the lost,
// duplicated, unacknowledged and unexpected lists it must report. Keys match only when player,
// game, level and result all agree: a and c differ only in player, so storing c leaves a lost and
// c unexpected.
TEST(WriteCheck, ComparesAcknowledgedAndStoredScoresByValue) {
    const ScoreKey a = key(1, 0, 5000), b = key(1, 3, 7000), c = key(2, 0, 5000);
    // Each of these differs from a in a single field, level or game, and so must not count as a.
    const ScoreKey otherLevel = key(1, 1, 5000), otherGame{1, "art", 0, 5000};
    const WriteCase cases[] = {
        {"all well", {a, b, c}, {}, {c, a, b}, {}, {}, {}, {}, true},
        {"lost", {a, b}, {}, {a}, {b}, {}, {}, {}, false},
        // Counting per player sees one score and one acknowledgement here.
        {"lost, hidden by a stored unanswered one", {a}, {b}, {b}, {a}, {}, {b}, {}, false},
        {"duplicated", {a, b}, {}, {a, b, a}, {}, {a}, {}, {}, false},
        {"stored, its reply lost to the kill", {a}, {b}, {a, b}, {}, {}, {b}, {}, true},
        {"unanswered and not stored", {a}, {b}, {a}, {}, {}, {}, {}, true},
        {"unanswered, stored twice", {}, {b}, {b, b}, {}, {b}, {b}, {}, false},
        {"stored, never sent", {a}, {}, {a, b}, {}, {}, {}, {b}, false},
        {"same values, other player", {a}, {}, {c}, {a}, {}, {}, {c}, false},
        {"same result, other level", {a}, {}, {otherLevel}, {a}, {}, {}, {otherLevel}, false},
        {"other game", {a}, {}, {otherGame}, {a}, {}, {}, {otherGame}, false},
        {"sent twice, both stored", {a, a}, {}, {a, a}, {}, {}, {}, {}, true},
        {"sent twice, one stored", {a, a}, {}, {a}, {a}, {}, {}, {}, false},
        {"nothing", {}, {}, {}, {}, {}, {}, {}, true},
    };
    for (const WriteCase& t : cases) {
        SCOPED_TRACE(t.name);
        const WriteCheck check = checkWrites(t.acknowledged, t.unanswered, t.stored);
        EXPECT_EQ(check.lost, t.lost);
        EXPECT_EQ(check.duplicated, t.duplicated);
        EXPECT_EQ(check.unacknowledged, t.unacknowledged);
        EXPECT_EQ(check.unexpected, t.unexpected);
        // The expected count adds the two lists; for example "stored, never sent" gives 0
        // unacknowledged plus 1 unexpected, so 1.
        EXPECT_EQ(check.storedUnacknowledged(), t.unacknowledged.size() + t.unexpected.size());
        // A stored score that was never answered still passes, as in "stored, its reply lost to
        // the kill". Lost, duplicated or unexpected scores fail.
        EXPECT_EQ(check.ok(), t.ok);
    }
}

TEST(WriteCheck, StoreListsEveryScoreWithItsPlayerGameAndLevel) {
    TempDir dir;
    std::string error;
    auto store = ScoreStore::open(dir.file("scores.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const auto one = store->registerUser("one", "device-1");
    const auto two = store->registerUser("two", "device-2");
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(store->addScore(one->userId, "device-1", "cone", 2, 4100));
    ASSERT_TRUE(store->addScore(two->userId, "device-2", "cone", 0, 900));
    // The same score sent again is stored as a second row, so the listing must show it twice.
    ASSERT_TRUE(store->addScore(one->userId, "device-1", "cone", 2, 4100));
    // The device does not belong to this player, so the store refuses the score and the listing
    // holds 3 rows, not 4.
    EXPECT_FALSE(store->addScore(one->userId, "device-2", "cone", 1, 100));  // not its device
    const auto scores = store->allScores();
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->size(), 3u);
    std::vector<ScoreKey> keys;
    for (const StoredScore& s : *scores) {
        keys.push_back(ScoreKey{s.userId, s.game, s.level, s.result});
    }
    // The keys are compared in order, so the listing must return the scores in the order they were
    // added.
    EXPECT_EQ(keys, (std::vector<ScoreKey>{key(one->userId, 2, 4100), key(two->userId, 0, 900),
                                           key(one->userId, 2, 4100)}));
}

}  // namespace
}  // namespace scoreserver
