#pragma once
// The score server's storage: one SQLite file in WAL mode, created on first open. Players with
// unique case-folded names, every uploaded score, each player's best per game key and level,
// and social-network ids. Every statement is parameterised; one connection behind a lock.
// Device ids are kept as SHA-256 digests (files of the earlier schema are converted on open);
// a new file is readable by its owner only. A social id is held by one account at a time.
//
// Ranking: the lowest result per player and level; equal results rank by which was uploaded
// first. The friends' ranking places the player and the friends among themselves.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Secure.h"

struct sqlite3;

namespace scoreserver {

struct RankRow {
    std::string userName;
    std::int64_t result = 0;
    int rankIndex = -1;  // -1: no row
    std::string createTime;
    std::string socialId;
};

struct StoredScore {
    int userId = -1;
    std::string game;
    int level = 0;
    std::int64_t result = 0;
};

// How a social registration ended; true when stored.
struct SocialClaim {
    enum Outcome {
        kStored,   // the account holds the id now
        kTaken,    // another device's account holds the id
        kRefused,  // unknown account, another device's account, or a storage error
    };
    Outcome outcome = kRefused;
    explicit operator bool() const { return outcome == kStored; }
};

// What SQLite did for one call (sqlite3_stmt_status summed over its statements).
struct ReadCost {
    std::int64_t vmSteps = 0;        // virtual machine instructions run
    std::int64_t fullScanSteps = 0;  // rows stepped through in a table or index scan
    std::int64_t sorts = 0;          // sorts SQLite made for the statements
};

struct Registration {
    int userId = -1;
    std::string userName;
};

class ScoreStore {
  public:
    // Opens or creates the file; nothing (with a message) on failure. A file that is not this
    // server's database, by its mark and the shape of its tables, is refused unchanged; one of an
    // older version is converted. `vfs` names the SQLite file layer (the default one when null).
    // A full disk met by a write later is told on standard error, once while it lasts.
    static std::unique_ptr<ScoreStore> open(const std::string& path, std::string& error,
                                            const char* vfs = nullptr);
    ~ScoreStore();
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;

    static constexpr int kNameCandidates = 40;
    // The names a registration tries, in order: the name, the name with 2 to 20, then numbers
    // up to 9999 that depend on the name and the device (the same for the same device).
    static std::vector<std::string> nameCandidates(const std::string& name,
                                                   const std::string& device);
    // The first free name of nameCandidates. The same device asking for
    // the name it holds gets its account back. Nothing on a storage error.
    std::optional<Registration> registerUser(const std::string& name, const std::string& device);
    // False when the player is unknown, belongs to another device, or storage fails.
    bool addScore(int userId, const std::string& device, const std::string& game, int level,
                  std::int64_t result);
    // Sets the account's social id and profile. An id belongs to the account that registered
    // it first; another account of the same device takes it over (a new profile on the same
    // device), any other account is refused.
    SocialClaim registerSocial(int userId, const std::string& device, const std::string& app,
                               const std::string& socialId, const std::string& screenName,
                               const std::string& email, const std::string& profileUrl);
    // Places from..to (1-based) and the player's own row.
    bool ranks(const std::string& game, int level, int from, int to, int userId, RankRow& own,
               std::vector<RankRow>& rows);
    // Among the friends (by social id of the app) and the player, who also have a result
    // on the level; rows are friends from..to, duplicate ids counted once. Costs a few index
    // look-ups per id asked for, whatever the number of players; the caller bounds the list.
    bool friendRanks(const std::string& game, int level, int from, int to, int userId,
                     const std::string& app, const std::vector<std::string>& friendIds,
                     RankRow& own, std::vector<RankRow>& rows, ReadCost* cost = nullptr);
    // True when the account exists and belongs to the device.
    bool ownsAccount(int userId, const std::string& device);
    // Every stored score of a player (tests and the load tool).
    std::int64_t scoreCount(int userId);
    // Every stored score of every player, in upload order; nothing on a storage error.
    std::optional<std::vector<StoredScore>> allScores();

  private:
    ScoreStore(sqlite3* db, sqlite3* reader, const std::string& path)
        : m_db(db), m_reader(reader), m_full(path) {}
    bool userOwnedBy(int userId, const std::string& device);

    std::mutex m_mutex;  // held for every use of m_db
    sqlite3* m_db;
    std::mutex m_readMutex;  // held for every use of m_reader when it is not m_db
    sqlite3* m_reader;       // read-only connection to the same file; m_db for a store in memory
    servercommon::DiskFullLog m_full;
};

}  // namespace scoreserver
