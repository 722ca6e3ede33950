// The friends' ranking: checked against a brute-force ranking of a small random store, and its
// cost counted in SQLite's steps for stores of 160 and 16,000 players.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "net/GCEncryptor.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/HighScoreRequestParser.h"
#include "net/HighScoreResponseParser.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "score/ScoreService.h"
#include "score/ScoreStore.h"

namespace {

using scoreserver::RankRow;
using scoreserver::ReadCost;
using scoreserver::ScoreService;
using scoreserver::ScoreStore;

constexpr const char* kApp = "SocialNetwork";

// What the store should hold, kept beside it.
struct Player {
    int id = -1;
    std::string name, device;
    std::string app, socialId;                         // empty: none
    std::map<int, std::pair<std::int64_t, int>> best;  // level -> result, upload number
};

// A friends' ranking as rows of "name result place id", the own row first.
std::vector<std::string> describe(const RankRow& own, const std::vector<RankRow>& rows) {
    std::vector<std::string> out;
    auto line = [](const RankRow& r) {
        return r.userName + " " + std::to_string(r.result) + " " + std::to_string(r.rankIndex) +
               " " + r.socialId;
    };
    out.push_back(own.rankIndex < 0 ? "no own row" : line(own));
    for (const RankRow& r : rows)
        out.push_back(line(r));
    return out;
}

class FriendRanksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        store = ScoreStore::open(dir.file("scores.sqlite"), error);
        ASSERT_TRUE(store) << error;
    }
    Player& add(const std::string& name, const std::string& app = "", const std::string& id = "") {
        Player p;
        p.name = name;
        p.device = "device-" + name;
        const auto made = store->registerUser(name, p.device);
        EXPECT_TRUE(made && made->userName == name) << name;
        p.id = made ? made->userId : -1;
        if (!app.empty()) {
            EXPECT_TRUE(store->registerSocial(p.id, p.device, app, id, name, "", "")) << name;
            p.app = app;
            p.socialId = id;
        }
        players.push_back(p);
        return players.back();
    }
    void upload(Player& p, int level, std::int64_t result) {
        ASSERT_TRUE(store->addScore(p.id, p.device, "cone", level, result));
        const int number = ++uploads;
        auto [it, fresh] = p.best.emplace(level, std::make_pair(result, number));
        if (!fresh && result < it->second.first)
            it->second = {result, number};
    }
    // The ranking by brute force: every player with a result on the level who is the player or
    // holds one of the ids under the app, sorted by result and then upload.
    std::vector<std::string> reference(const Player& self, int level, int from, int to,
                                       const std::vector<std::string>& ids) const {
        struct Ranked {
            const Player* p;
            std::int64_t result;
            int number;
        };
        std::vector<Ranked> ranked;
        for (const Player& p : players) {
            const auto it = p.best.find(level);
            const bool listed =
                p.app == kApp && std::find(ids.begin(), ids.end(), p.socialId) != ids.end();
            if (it != p.best.end() && (p.id == self.id || listed))
                ranked.push_back({&p, it->second.first, it->second.second});
        }
        std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
            return a.result != b.result ? a.result < b.result : a.number < b.number;
        });
        RankRow own;
        std::vector<RankRow> rows;
        int friendPlace = 0;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const Player& p = *ranked[i].p;
            const RankRow row{p.name, ranked[i].result, int(i) + 1, "", p.socialId};
            if (p.id == self.id) {
                own = row;
            } else if (++friendPlace >= from && friendPlace <= to) {
                rows.push_back(row);
            }
        }
        return describe(own, rows);
    }
    std::vector<std::string> ranked(const Player& self, int level, int from, int to,
                                    const std::vector<std::string>& ids) {
        RankRow own;
        std::vector<RankRow> rows;
        if (!store->friendRanks("cone", level, from, to, self.id, kApp, ids, own, rows))
            return {"storage error"};
        for (const RankRow& r : rows)
            EXPECT_FALSE(r.createTime.empty()) << r.userName;
        return describe(own, rows);
    }

    TempDir dir;
    std::unique_ptr<ScoreStore> store;
    std::vector<Player> players;  // reserved in each test: references stay valid
    int uploads = 0;
};

TEST_F(FriendRanksTest, MatchesABruteForceRankingOfARandomStore) {
    players.reserve(100);
    std::mt19937 random(62);
    // 60 players: most with an id of the app, some with another app's, some with none.
    for (int i = 0; i < 60; ++i) {
        const std::string name = "p" + std::to_string(i);
        if (i % 6 == 5)
            add(name);
        else if (i % 6 == 4)
            add(name, "OtherNetwork", "sn-" + std::to_string(i));
        else
            add(name, kApp, "sn-" + std::to_string(i));
    }
    Player& me = add("me", kApp, "sn-me");
    Player& mute = add("mute", kApp, "sn-mute");  // never uploads
    Player& tieEarly = add("tieEarly", kApp, "sn-tieEarly");
    Player& tieLate = add("tieLate", kApp, "sn-tieLate");
    upload(tieEarly, 0, 2000);
    upload(me, 0, 2000);
    upload(tieLate, 0, 2000);
    upload(tieLate, 0, 2000);  // an equal result later keeps the first

    const std::vector<std::string> some = {"sn-0", "sn-1", "sn-2", "sn-3", "sn-6", "sn-7"};
    struct Case {
        const char* what;
        const Player* self;
        int level, from, to;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"ties, in upload order", &me, 0, 1, 20, {"sn-tieLate", "sn-tieEarly", "sn-0"}},
        {"unknown ids", &me, 0, 1, 20, {"sn-nobody", "sn-0", "x", "sn-999"}},
        {"a friend without a result", &me, 0, 1, 20, {"sn-mute", "sn-1"}},
        {"the player's own id in the list", &me, 0, 1, 20, {"sn-me", "sn-2", "sn-3"}},
        {"duplicate ids", &me, 0, 1, 20, {"sn-2", "sn-2", "sn-tieEarly", "sn-2", "sn-tieEarly"}},
        {"ids held under another app", &me, 0, 1, 20, {"sn-4", "sn-10", "sn-1"}},
        {"ids of players without any", &me, 0, 1, 20, {"sn-5", "sn-11"}},
        {"rows from the middle", &me, 0, 3, 5, some},
        {"rows past the last friend", &me, 0, 50, 60, some},
        {"a player without a result on the level", &mute, 0, 1, 20, some},
        {"another level", &me, 2, 1, 20, some},
        {"no ids", &me, 0, 1, 20, {}},
    };
    // Rounds of uploads, with ties likely (results 1000 to 1007), then every case: the reading
    // connection sees each round's writes.
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 150; ++n) {
            Player& p = players[random() % 60];
            upload(p, int(random() % 3), 1000 + std::int64_t(random() % 8));
        }
        upload(me, int(random() % 3), 1000 + std::int64_t(random() % 8));
        for (const Case& c : cases) {
            EXPECT_EQ(ranked(*c.self, c.level, c.from, c.to, c.ids),
                      reference(*c.self, c.level, c.from, c.to, c.ids))
                << c.what << ", round " << round;
        }
        // Random lists: known, unknown and repeated ids.
        for (int n = 0; n < 20; ++n) {
            std::vector<std::string> ids;
            const int size = int(random() % 40);
            for (int k = 0; k < size; ++k)
                ids.push_back("sn-" + std::to_string(random() % 70));
            const Player& self = players[random() % players.size()];
            const int level = int(random() % 3);
            const int from = 1 + int(random() % 5);
            EXPECT_EQ(ranked(self, level, from, from + 19, ids),
                      reference(self, level, from, from + 19, ids))
                << "random list " << n << ", round " << round;
        }
    }
}

// Through the service: a list up to the bound is answered as the store ranks it; one id more,
// counted as sent (duplicates included), is refused with an error.
TEST_F(FriendRanksTest, ListsPastTheBoundAreRefused) {
    players.reserve(20);
    Player& me = add("me", kApp, "sn-me");
    for (int i = 0; i < 10; ++i) {
        Player& p = add("f" + std::to_string(i), kApp, "sn-" + std::to_string(i));
        upload(p, 1, 3000 + 10 * (i % 4));
    }
    upload(me, 1, 3015);
    ScoreService service(*store, HighScoreSettings::scrambleKey());
    HighScoreRequestParser requests;
    HighScoreResponseParser responses;
    const std::size_t bound = ScoreService::kMaxFriends;
    auto known = [](std::size_t n) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < n; ++i)
            ids.push_back("sn-" + std::to_string(i % 10));
        return ids;
    };
    auto unknownAfter = [](std::vector<std::string> ids, std::size_t n) {
        for (std::size_t i = 0; ids.size() < n; ++i)
            ids.push_back("nobody-" + std::to_string(i));
        return ids;
    };
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool answered;
    };
    const Case cases[] = {
        {"at the bound, mostly unknown", unknownAfter(known(10), bound), true},
        {"at the bound, all repeats", known(bound), true},
        {"one past, mostly unknown", unknownAfter(known(10), bound + 1), false},
        {"one past, all repeats", known(bound + 1), false},
        {"far past", unknownAfter({}, 4 * bound), false},
    };
    for (const Case& c : cases) {
        HSSocialNetworkRankRequest r(1, 20, "cone", "1", "NULL", c.ids, me.id, "qorj5", "me", 0,
                                     "sn-me", "1.0");
        r.deviceUniqueIdentifier = me.device;
        NMBinaryParser parser;
        const platform::Bytes body = GCEncryptor::encrypt(
            *parser.encodeFrom({requests.getEventFromSocialNetworkRankRequest(r)}));
        const auto reply = parser.decodeFrom(GCEncryptor::decrypt(service.handleBody(body)));
        ASSERT_TRUE(reply && reply->size() == 1) << c.what;
        const auto ranks = responses.createHSSocialNetworkRankResponseFromGCEvent(*reply->front());
        ASSERT_EQ(bool(ranks), c.answered) << c.what << ": " << reply->front()->name();
        if (!ranks) {
            const auto error = responses.createHSGeneralErrorResponseFromGCEvent(*reply->front());
            EXPECT_TRUE(error && error->errorCode == 1) << c.what;
            continue;
        }
        RankRow own{ranks->userTable.userName, std::stoll(ranks->userTable.rankResult),
                    ranks->userTable.rankIndex, "", ranks->userTable.socialNetworkUserID};
        std::vector<RankRow> rows;
        for (const SocialNetworkRankTable& t : ranks->otherUserTable)
            rows.push_back(
                {t.userName, std::stoll(t.rankResult), t.rankIndex, "", t.socialNetworkUserID});
        EXPECT_EQ(describe(own, rows), reference(me, 1, 1, 20, c.ids)) << c.what;
    }
}

// A write transaction left open on the file (another process, or the store's writer in the
// middle of a write) does not stop the friends' ranking, which reads the last committed state.
TEST_F(FriendRanksTest, AnOpenWriteDoesNotHoldTheRankingBack) {
    players.reserve(4);
    Player& me = add("me", kApp, "sn-me");
    Player& ann = add("ann", kApp, "sn-ann");
    upload(me, 0, 5000);
    upload(ann, 0, 4000);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("scores.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           ("BEGIN IMMEDIATE; UPDATE best SET result = 1 WHERE user_id = " +
                            std::to_string(me.id) + ";")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(ranked(me, 0, 1, 20, {"sn-ann"}),
              (std::vector<std::string>{"me 5000 2 sn-me", "ann 4000 1 sn-ann"}));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// The cost in SQLite's own counters (not time): no table or index scan, and about the same
// number of steps for 16,000 players as for 160, growing with the friends asked for.
TEST(FriendRanksCost, FollowsTheFriendsAskedForNotThePlayers) {
    TempDir dir;
    struct Measure {
        ReadCost few, many;  // 100 and 200 friends
    };
    auto measure = [&dir](int players) {
        std::string error;
        auto store =
            ScoreStore::open(dir.file("cost-" + std::to_string(players) + ".sqlite"), error);
        EXPECT_TRUE(store) << error;
        Measure m;
        if (!store)
            return m;
        // Seeded in one transaction beside the store: 16,000 registrations, social ids and
        // uploads through it take tens of seconds under the sanitizers. Player 1 asks.
        sqlite3* db = nullptr;
        EXPECT_EQ(
            sqlite3_open(dir.file("cost-" + std::to_string(players) + ".sqlite").c_str(), &db),
            SQLITE_OK);
        const std::string seed =
            "BEGIN; CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
            std::to_string(players) +
            ") INSERT INTO n SELECT i FROM k;"
            "INSERT INTO users(id, name, name_key, device, created) "
            "  SELECT i, 'p' || i, 'p' || i, 'd' || i, '2020-01-01 00:00:00' FROM n;"
            "INSERT INTO social(user_id, app, sn_id, screen_name, email, profile_url) "
            "  SELECT i, 'SocialNetwork', 'sn-' || i, '', '', '' FROM n;"
            "INSERT INTO scores(id, user_id, game, level, result, created) "
            "  SELECT i, i, 'cone', 0, 1000 + (i * 7919) % 5000, '2020-01-01 00:00:00' FROM n;"
            "INSERT INTO best(user_id, game, level, result, score_id, created) "
            "  SELECT user_id, game, level, result, id, created FROM scores;"
            "COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, seed.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        const int self = 1;
        // Friends spread over the players, with a few unknown ids.
        auto friends = [players](int n) {
            std::vector<std::string> ids;
            for (int k = 0; k < n; ++k)
                ids.push_back(k % 10 == 9 ? "nobody-" + std::to_string(k)
                                          : "sn-" + std::to_string(1 + (k * 37) % players));
            return ids;
        };
        RankRow own;
        std::vector<RankRow> rows;
        EXPECT_TRUE(
            store->friendRanks("cone", 0, 1, 20, self, kApp, friends(100), own, rows, &m.few));
        EXPECT_EQ(rows.size(), 20u);
        EXPECT_TRUE(
            store->friendRanks("cone", 0, 1, 20, self, kApp, friends(200), own, rows, &m.many));
        return m;
    };
    const Measure small = measure(160);
    const Measure large = measure(16000);
    for (const ReadCost* c : {&small.few, &small.many, &large.few, &large.many}) {
        EXPECT_EQ(c->fullScanSteps, 0);
        EXPECT_EQ(c->sorts, 0);
        EXPECT_GT(c->vmSteps, 0);
    }
    // A hundred times the players: at most a quarter more steps (the same look-ups).
    EXPECT_LE(large.few.vmSteps * 4, small.few.vmSteps * 5)
        << large.few.vmSteps << " vs " << small.few.vmSteps;
    // Fewer steps than there are players: no walk over them.
    EXPECT_LT(large.few.vmSteps, 16000);
    // Twice the friends: about twice the steps.
    EXPECT_GE(large.many.vmSteps * 10, large.few.vmSteps * 17)
        << large.many.vmSteps << " vs " << large.few.vmSteps;
    EXPECT_LE(large.many.vmSteps * 10, large.few.vmSteps * 23)
        << large.many.vmSteps << " vs " << large.few.vmSteps;
    RecordProperty("steps_160_players_100_friends", int(small.few.vmSteps));
    RecordProperty("steps_16000_players_100_friends", int(large.few.vmSteps));
    RecordProperty("steps_16000_players_200_friends", int(large.many.vmSteps));
}

}  // namespace
