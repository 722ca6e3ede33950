/*
 * Keeps users, their score history, each user's best result per game and level, and one social
 * identity per user in an SQLite database. open prepares the file inside one transaction: new
 * tables for an empty file, conversion of an earlier file, and the mark. It then switches the file
 * to WAL and, for a file path, opens a second read-only connection. All writes and every read
 * except friendRanks run on the writer connection under m_mutex. friendRanks reads through the
 * reader under m_readMutex inside a read snapshot. Statement, Transaction and ReadSnapshot are
 * scope-bound wrappers that finalize, roll back or end their work when they leave scope.
 */
#include "score/ScoreStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>

#include "common/Secure.h"

namespace scoreserver {

namespace {

// Whether a statement on this thread met a full disk since the last write transaction began:
// the ends of the statements after it set the connection's error again before the transaction
// ends.
thread_local bool t_metFullDisk = false;

// One prepared statement; values bound by position from 1.
class Statement {
  public:
    // A failed prepare leaves m_statement null. After that, step reports SQLITE_ERROR without
    // calling SQLite, and reset and addCost do nothing.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    // Finalizing a null statement is a no-op in SQLite, so a failed prepare needs no special case
    // here.
    ~Statement() { sqlite3_finalize(m_statement); }
    bool ok() const { return m_statement != nullptr; }
    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as foldCase(candidate)
        // or nowText() can be bound. Passing the byte count keeps any embedded zero bytes.
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    // Widens to 64 bits so both integer bindings go through one SQLite call.
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        if (!m_statement) {
            return SQLITE_ERROR;
        }
        // Only a failing step on a full disk sets the thread flag that Transaction reads; rows and
        // completion never touch it.
        const int step = sqlite3_step(m_statement);
        if (step != SQLITE_ROW && step != SQLITE_DONE &&
            servercommon::diskFull(sqlite3_db_handle(m_statement))) {
            t_metFullDisk = true;
        }
        return step;
    }
    // Ready to run again with new values.
    void reset() {
        if (m_statement) {
            // sqlite3_reset keeps earlier bindings, so they are cleared too. A parameter left
            // unbound on the next run is then NULL rather than the previous value.
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    // Adds what SQLite counted for the statement so far.
    void addCost(ReadCost& cost) const {
        if (m_statement) {
            // The counters accumulate from the statement's preparation, so calling this after the
            // last step reports the whole read.
            cost.vmSteps += sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_VM_STEP, 0);
            cost.fullScanSteps +=
                sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
            cost.sorts += sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_SORT, 0);
        }
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(m_statement, column); }
    std::string text(int column) {
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count refers to
        // the text form. A NULL column yields an empty string.
        const auto* p = sqlite3_column_text(m_statement, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_statement = nullptr;
};

// Runs one or more semicolon-separated statements without a row callback and reports only success
// or failure.
bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Rolls back unless committed. With a log, a commit that stored rows is told to it, and so is
// a full disk met by the commit or by a statement inside.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at the start rather than at the first write; the wait
    // is bounded by the busy timeout set in open. The total change count taken after BEGIN lets
    // commit tell whether anything was written. Clearing t_metFullDisk limits the flag to this
    // transaction.
    explicit Transaction(sqlite3* db, servercommon::DiskFullLog* log = nullptr)
        : m_db(db), m_log(log), m_open(exec(db, "BEGIN IMMEDIATE")),
          m_changes(sqlite3_total_changes64(db)) {
        t_metFullDisk = false;
        if (m_log && !m_open) {
            m_log->failed(db);  // the log's shared memory may need room to begin
        }
    }
    ~Transaction() {
        // Reached only when commit was never called, as on every early return in the store's
        // writers. A full disk met by any statement is reported before the rollback.
        if (m_open) {
            if (m_log && t_metFullDisk) {
                m_log->full(m_db);
            }
            exec(m_db, "ROLLBACK");
        }
    }
    bool open() const { return m_open; }
    bool commit() {
        // m_open is cleared before COMMIT runs, so the destructor never issues a rollback once
        // commit has been tried.
        m_open = false;
        const bool ok = exec(m_db, "COMMIT");
        if (m_log && !ok) {
            m_log->failed(m_db);
        } else if (m_log && sqlite3_total_changes64(m_db) != m_changes) {
            m_log->stored();
        }
        return ok;
    }

  private:
    sqlite3* m_db;
    servercommon::DiskFullLog* m_log;
    bool m_open;
    sqlite3_int64 m_changes;
};

// One read transaction: every statement between sees the same committed state.
class ReadSnapshot {
  public:
    // A plain BEGIN is deferred: the snapshot is fixed by the first read, and every statement
    // until the destructor's COMMIT sees that same state.
    explicit ReadSnapshot(sqlite3* db) : m_db(db), m_open(exec(db, "BEGIN")) {}
    ~ReadSnapshot() {
        if (m_open) {
            exec(m_db, "COMMIT");
        }
    }
    bool open() const { return m_open; }

  private:
    sqlite3* m_db;
    bool m_open;
};

// Produces UTC as YYYY-MM-DD HH:MM:SS, 19 characters that fit the 32-byte buffer. Text in this
// form sorts in time order.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Lowercases byte by byte with the C library. Because name_key is UNIQUE, "Bob" and "BOB" both
// fold to "bob" and cannot both be registered. The cast to unsigned char keeps bytes from 0x80 up
// valid arguments for std::tolower.
std::string foldCase(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// The mark of the score server's databases (their application_id).
constexpr std::int32_t kMark = 0x73636f72;
// Stored as user_version. uniqueSocialIds treats files at 2 or above as already converted.
constexpr int kVersion = 2;

// IF NOT EXISTS lets the same text run on a converted older file, creating only what is missing
// there.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  device TEXT NOT NULL,
  created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scores(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  result INTEGER NOT NULL,
  created TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_user ON scores(user_id);
CREATE TABLE IF NOT EXISTS best(
  user_id INTEGER NOT NULL,
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  result INTEGER NOT NULL,
  score_id INTEGER NOT NULL,
  created TEXT NOT NULL,
  PRIMARY KEY(user_id, game, level));
CREATE INDEX IF NOT EXISTS best_order ON best(game, level, result, score_id);
CREATE TABLE IF NOT EXISTS social(
  user_id INTEGER PRIMARY KEY,
  app TEXT NOT NULL,
  sn_id TEXT NOT NULL,
  screen_name TEXT NOT NULL,
  email TEXT NOT NULL,
  profile_url TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS social_owner ON social(app, sn_id);
)";

// The first files: the same tables, a social id under any number of accounts; device ids in the
// clear (user_version 0) or as digests (1).
const char* kFirstSchema = R"(
CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE, device TEXT NOT NULL, created TEXT NOT NULL);
CREATE TABLE scores(id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id), game TEXT NOT NULL, level INTEGER NOT NULL,
  result INTEGER NOT NULL, created TEXT NOT NULL);
CREATE INDEX scores_user ON scores(user_id);
CREATE TABLE best(user_id INTEGER NOT NULL, game TEXT NOT NULL, level INTEGER NOT NULL,
  result INTEGER NOT NULL, score_id INTEGER NOT NULL, created TEXT NOT NULL,
  PRIMARY KEY(user_id, game, level));
CREATE INDEX best_order ON best(game, level, result, score_id);
CREATE TABLE social(user_id INTEGER PRIMARY KEY, app TEXT NOT NULL, sn_id TEXT NOT NULL,
  screen_name TEXT NOT NULL, email TEXT NOT NULL, profile_url TEXT NOT NULL);
CREATE INDEX social_id ON social(app, sn_id);
)";

// classifyDatabase receives the current layout with its accepted versions, plus the layouts that
// may be converted.
const servercommon::DatabaseFormat kCurrent{kSchema, {kVersion}};
// The first files, and files of the current shape from before databases were marked.
const std::vector<servercommon::DatabaseFormat> kOlder{{kFirstSchema, {0, 1}},
                                                       {kSchema, {kVersion}}};

// Version 2 makes social ids unique, inside the caller's transaction. Earlier files may hold one
// id under several accounts; the oldest account keeps it (those files kept no time of a social
// registration).
bool uniqueSocialIds(sqlite3* db) {
    {
        Statement version(db, "PRAGMA user_version");
        if (version.step() != SQLITE_ROW) {
            return false;
        }
        if (version.integer(0) >= 2) {
            return true;
        }
    }
    // The correlated delete removes every row whose (app, sn_id) also appears under a smaller user
    // id. For example, an id held by users 3, 7 and 9 stays with 3. Only then can the unique index
    // be built; the old non-unique index is dropped first.
    return exec(db,
                "DELETE FROM social WHERE EXISTS (SELECT 1 FROM social o WHERE o.app = social.app "
                "AND o.sn_id = social.sn_id AND o.user_id < social.user_id);"
                "DROP INDEX IF EXISTS social_id;"
                "CREATE UNIQUE INDEX social_owner ON social(app, sn_id);"
                "PRAGMA user_version = 2;");
}

// In one transaction, once the file is known to be this server's or empty: the tables of a new
// file, or the conversion of a file of an earlier version, and the mark. "" when done, else what
// failed, named from its first error.
std::string prepare(sqlite3* db, const std::string& path) {
    // No disk-full log is passed, since this runs once while the store is opening.
    Transaction transaction(db);
    if (!transaction.open()) {
        return "cannot read " + path + ": " + servercommon::databaseError(db);
    }
    using servercommon::DatabaseKind;
    const DatabaseKind found = servercommon::classifyDatabase(db, kMark, kCurrent, kOlder);
    const std::string mark = "PRAGMA application_id = " + std::to_string(kMark);
    std::string error;
    if (found.kind != DatabaseKind::Failed && found.kind != DatabaseKind::Foreign) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);  // it is ours
    }
    switch (found.kind) {
    case DatabaseKind::Failed:
        return "cannot read " + path + ": " + found.why;
    case DatabaseKind::Foreign:
        return path + " is not the score server's: " + found.why;
    // There is nothing to write here; returning lets the destructor roll back the empty
    // transaction.
    case DatabaseKind::Own:
        return "";
    case DatabaseKind::Empty:
        // A new file gets all tables, the version and the mark in one transaction, so a failure at
        // any step rolls back and leaves no partial schema.
        if (!exec(db, kSchema) ||
            !exec(db, ("PRAGMA user_version = " + std::to_string(kVersion)).c_str()) ||
            !exec(db, mark.c_str())) {
            return "cannot write " + path + ": " + servercommon::databaseError(db);
        }
        break;
    case DatabaseKind::Older:
        // userOwnedBy compares stored device values with digests, so the older files' device
        // column is handed to hashColumnsOnce before anything else. uniqueSocialIds then raises
        // the version to 2.
        if (!servercommon::hashColumnsOnce(db, {{"users", "device"}}, 0, error)) {
            return "cannot write " + path + ": " + error;
        }
        if (!uniqueSocialIds(db) || !exec(db, kSchema) || !exec(db, mark.c_str())) {
            return "cannot write " + path + ": " + servercommon::databaseError(db);
        }
        break;
    }
    if (!transaction.commit()) {
        return "cannot write " + path + ": " + servercommon::databaseError(db);
    }
    return "";
}

}  // namespace

std::unique_ptr<ScoreStore> ScoreStore::open(const std::string& path, std::string& error,
                                             const char* vfs) {
    const bool memory = path == ":memory:";
    // ":memory:" has no file to create. Any other path is created owner-only, if it is missing,
    // before SQLite opens it.
    if (!memory && servercommon::createPrivateFile(path, error) == servercommon::FileMade::Failed) {
        return nullptr;
    }
    // A file with an unfinished transaction is refused before a connection is opened on it.
    if (const std::string why = servercommon::unfinishedTransaction(path, vfs); !why.empty()) {
        error = "cannot read " + path + ": " + why;
        return nullptr;
    }
    // The file exists: only this program's createPrivateFile makes it (owner-only).
    sqlite3* db = nullptr;
    // Only the in-memory database gets SQLITE_OPEN_CREATE, so a file path depends on
    // createPrivateFile having made the file. NOMUTEX leaves serialization to the store's own
    // mutexes.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (memory ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, vfs) != SQLITE_OK) {
        error = "cannot open " + path + ": " + servercommon::databaseError(db);
        // sqlite3_open_v2 can return a handle even when it fails, so that handle is closed here as
        // well.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5000 ms for a lock held by another connection, including this store's reader,
    // before reporting SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // Until the file is known to be this server's, closing it writes no log back into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // WAL with NORMAL sync: a committed transaction survives the process being killed. The log
    // is taken up once the file is known to be this server's.
    error = exec(db, "PRAGMA foreign_keys=ON")
                ? prepare(db, path)
                : "cannot open " + path + ": " + servercommon::databaseError(db);
    // WAL and NORMAL sync are set only after prepare has accepted the file and committed.
    if (error.empty() &&
        (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=NORMAL"))) {
        error = "cannot write " + path + ": " + servercommon::databaseError(db);
    }
    if (!error.empty()) {
        sqlite3_close(db);
        return nullptr;
    }
    // A second ":memory:" open would be a separate empty database. An in-memory store therefore
    // reads through the writer, and friendRanks then takes m_mutex.
    sqlite3* reader = db;
    if (path != ":memory:") {
        if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            vfs) != SQLITE_OK) {
            error = "cannot open " + path + " for reading: " + servercommon::databaseError(reader);
            sqlite3_close(reader);
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(reader, 5000);
    }
    return std::unique_ptr<ScoreStore>(new ScoreStore(db, reader, path));
}

ScoreStore::~ScoreStore() {
    if (m_reader != m_db) {
        sqlite3_close(m_reader);  // first: the writer, closing last, checkpoints the log
    }
    sqlite3_close(m_db);
}

// Builds the names to try, in a fixed order. The first twenty are the name itself and then name2
// to name20, each cut to stay within 20 characters: "bob" gives "bob2", and a 20-character name
// loses one character for "2" and two for "10". Later candidates use distinct suffixes from 21 to
// 9999, drawn from a generator seeded by the device and the folded name. The same device asking
// for the same name therefore always gets the same list. The "\n" separator cannot occur in a
// device token, so two different pairs never join into the same seed text.
std::vector<std::string> ScoreStore::nameCandidates(const std::string& name,
                                                    const std::string& device) {
    auto numbered = [&name](int suffix) {
        if (suffix == 1) {
            return name;
        }
        const std::string number = std::to_string(suffix);
        return name.substr(0, 20 - std::min<std::size_t>(20, number.size())) + number;
    };
    std::vector<std::string> out;
    for (int suffix = 1; suffix <= 20; ++suffix) {
        out.push_back(numbered(suffix));
    }
    const std::string seedText = servercommon::sha256Hex(device + "\n" + foldCase(name));
    std::seed_seq seed(seedText.begin(), seedText.end());
    std::mt19937 random(seed);
    std::vector<int> used;
    while (out.size() < static_cast<std::size_t>(kNameCandidates)) {
        const int suffix = 21 + static_cast<int>(random() % 9979u);
        if (std::find(used.begin(), used.end(), suffix) == used.end()) {
            used.push_back(suffix);
            out.push_back(numbered(suffix));
        }
    }
    return out;
}

std::optional<Registration> ScoreStore::registerUser(const std::string& name,
                                                     const std::string& device) {
    // The digest and the candidates need no database, so they are computed before the lock is
    // taken.
    const std::string deviceKey = servercommon::sha256Hex(device);
    const std::vector<std::string> candidates = nameCandidates(name, device);
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction transaction(m_db, &m_full);
    if (!transaction.open()) {
        return std::nullopt;
    }
    // Each candidate is looked up by its folded name. A row holding this device's digest is that
    // device's earlier account and is returned unchanged. A row of another device moves on to the
    // next candidate. The first free name is inserted. When every candidate is held by other
    // devices, the result is nullopt.
    for (const std::string& candidate : candidates) {
        Statement find(m_db, "SELECT id, name, device FROM users WHERE name_key = ?1");
        find.bind(1, foldCase(candidate));
        const int step = find.step();
        if (step == SQLITE_ROW) {
            if (find.text(2) == deviceKey) {
                Registration existing{static_cast<int>(find.integer(0)), find.text(1)};
                transaction.commit();
                return existing;
            }
            continue;
        }
        if (step != SQLITE_DONE) {
            return std::nullopt;
        }
        Statement insert(m_db,
                         "INSERT INTO users(name, name_key, device, created) VALUES(?1,?2,?3,?4)");
        insert.bind(1, candidate).bind(2, foldCase(candidate)).bind(3, deviceKey).bind(4, nowText());
        if (insert.step() != SQLITE_DONE) {
            return std::nullopt;
        }
        // The id is read before commit, from the row just inserted on this connection.
        Registration made{static_cast<int>(sqlite3_last_insert_rowid(m_db)), candidate};
        if (!transaction.commit()) {
            return std::nullopt;
        }
        return made;
    }
    return std::nullopt;
}

// Callers already hold m_mutex. An unknown id, a failed step, or a device whose digest differs all
// give false.
bool ScoreStore::userOwnedBy(int userId, const std::string& device) {
    Statement find(m_db, "SELECT device FROM users WHERE id = ?1");
    find.bind(1, userId);
    return find.step() == SQLITE_ROW && find.text(0) == servercommon::sha256Hex(device);
}

bool ScoreStore::ownsAccount(int userId, const std::string& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return userOwnedBy(userId, device);
}

bool ScoreStore::addScore(int userId, const std::string& device, const std::string& game, int level,
                          std::int64_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction transaction(m_db, &m_full);
    if (!transaction.open() || !userOwnedBy(userId, device)) {
        return false;
    }
    const std::string created = nowText();
    Statement insert(m_db,
                     "INSERT INTO scores(user_id, game, level, result, created) "
                     "VALUES(?1,?2,?3,?4,?5)");
    insert.bind(1, userId).bind(2, game).bind(3, level).bind(4, result).bind(5, created);
    if (insert.step() != SQLITE_DONE) {
        return false;
    }
    const std::int64_t scoreId = sqlite3_last_insert_rowid(m_db);
    // Keeps the lowest result per user, game and level, matching the ascending ranking order. For
    // example, a best of 500 followed by 450 becomes 450 with the new score id. A later 600 leaves
    // the best row alone, though scores still records it. An equal result also keeps the earlier
    // row.
    Statement best(m_db,
                   "INSERT INTO best(user_id, game, level, result, score_id, created) "
                   "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(user_id, game, level) DO UPDATE SET "
                   "result = excluded.result, score_id = excluded.score_id, "
                   "created = excluded.created WHERE excluded.result < best.result");
    best.bind(1, userId)
        .bind(2, game)
        .bind(3, level)
        .bind(4, result)
        .bind(5, scoreId)
        .bind(6, created);
    // The history row and the best update commit together or not at all.
    return best.step() == SQLITE_DONE && transaction.commit();
}

SocialClaim ScoreStore::registerSocial(int userId, const std::string& device,
                                       const std::string& app, const std::string& socialId,
                                       const std::string& screenName, const std::string& email,
                                       const std::string& profileUrl) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction transaction(m_db, &m_full);
    if (!transaction.open() || !userOwnedBy(userId, device)) {
        return {SocialClaim::kRefused};
    }
    std::int64_t holder = -1;
    std::string holderDevice;
    {
        // The LEFT JOIN with COALESCE keeps a social row whose user row is gone. Its empty device
        // string differs from any SHA-256 hex digest, so such a holder is reported as taken.
        Statement find(m_db,
                       "SELECT s.user_id, COALESCE(u.device, '') FROM social s LEFT JOIN users u "
                       "ON u.id = s.user_id WHERE s.app = ?1 AND s.sn_id = ?2");
        find.bind(1, app).bind(2, socialId);
        const int step = find.step();
        if (step == SQLITE_ROW) {
            holder = find.integer(0);
            holderDevice = find.text(1);
        } else if (step != SQLITE_DONE) {
            return {SocialClaim::kRefused};
        }
    }
    // Another account of the same device may give the id up. Its social row is deleted so the
    // insert below does not collide with the unique (app, sn_id) index. An account of a different
    // device keeps the id.
    if (holder >= 0 && holder != userId) {
        if (holderDevice != servercommon::sha256Hex(device)) {
            return {SocialClaim::kTaken};
        }
        Statement release(m_db, "DELETE FROM social WHERE user_id = ?1");
        release.bind(1, holder);
        if (release.step() != SQLITE_DONE) {
            return {SocialClaim::kRefused};
        }
    }
    // Each user has one social row, so an account that registers again replaces its previous app
    // and id.
    Statement upsert(m_db,
                     "INSERT INTO social(user_id, app, sn_id, screen_name, email, profile_url) "
                     "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(user_id) DO UPDATE SET "
                     "app = excluded.app, sn_id = excluded.sn_id, "
                     "screen_name = excluded.screen_name, email = excluded.email, "
                     "profile_url = excluded.profile_url");
    upsert.bind(1, userId)
        .bind(2, app)
        .bind(3, socialId)
        .bind(4, screenName)
        .bind(5, email)
        .bind(6, profileUrl);
    if (upsert.step() != SQLITE_DONE || !transaction.commit()) {
        return {SocialClaim::kRefused};
    }
    return {SocialClaim::kStored};
}

// Places follow list position. For example, from 11 to 20 binds LIMIT 10 OFFSET 10 and numbers the
// rows 11 to 20. Ties on result go to the smaller score_id, the earlier best score.
bool ScoreStore::ranks(const std::string& game, int level, int from, int to, int userId,
                       RankRow& own, std::vector<RankRow>& rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    own = RankRow{};
    rows.clear();
    Statement list(m_db,
                   "SELECT u.name, b.result, b.created FROM best b JOIN users u ON u.id = "
                   "b.user_id WHERE b.game = ?1 AND b.level = ?2 ORDER BY b.result, b.score_id "
                   "LIMIT ?3 OFFSET ?4");
    list.bind(1, game).bind(2, level).bind(3, to - from + 1).bind(4, from - 1);
    int step;
    int place = from;
    while ((step = list.step()) == SQLITE_ROW) {
        rows.push_back(RankRow{list.text(0), list.integer(1), place++, list.text(2), ""});
    }
    if (step != SQLITE_DONE) {
        return false;
    }
    // A negative user id asks for the list only, and own stays at its default.
    if (userId < 0) {
        return true;
    }
    // The player's place is one more than the number of rows of the same game and level that order
    // before its row by the list's own rule, so it agrees with the list numbering.
    Statement mine(m_db,
                   "SELECT u.name, b.result, b.created, (SELECT COUNT(*) FROM best o WHERE "
                   "o.game = b.game AND o.level = b.level AND (o.result < b.result OR "
                   "(o.result = b.result AND o.score_id < b.score_id))) FROM best b JOIN users u "
                   "ON u.id = b.user_id WHERE b.user_id = ?1 AND b.game = ?2 AND b.level = ?3");
    mine.bind(1, userId).bind(2, game).bind(3, level);
    step = mine.step();
    if (step == SQLITE_ROW) {
        own = RankRow{mine.text(0), mine.integer(1), static_cast<int>(mine.integer(3)) + 1,
                      mine.text(2), ""};
        return true;
    }
    // Having no best row is not an error: own stays at its default and the call succeeds.
    return step == SQLITE_DONE;
}

bool ScoreStore::friendRanks(const std::string& game, int level, int from, int to, int userId,
                             const std::string& app, const std::vector<std::string>& friendIds,
                             RankRow& own, std::vector<RankRow>& rows, ReadCost* cost) {
    own = RankRow{};
    rows.clear();
    std::vector<std::string> ids = friendIds;
    std::sort(ids.begin(), ids.end());
    // Duplicate ids are removed so a friend cannot be counted twice.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    struct Entry {
        RankRow row;
        std::int64_t scoreId = 0;
        bool self = false;
    };
    std::vector<Entry> entries;
    // With a separate reader only m_readMutex is taken, so a friends' ranking does not wait for
    // the writer's lock. An in-memory store shares m_mutex for both.
    std::lock_guard<std::mutex> lock(m_reader == m_db ? m_mutex : m_readMutex);
    ReadSnapshot snapshot(m_reader);
    if (!snapshot.open()) {
        return false;
    }
    // Each look-up goes through a primary key or the unique (app, id) index.
    Statement mine(m_reader,
                   "SELECT u.name, b.result, b.score_id, b.created, COALESCE(s.sn_id, '') "
                   "FROM best b JOIN users u ON u.id = b.user_id "
                   "LEFT JOIN social s ON s.user_id = b.user_id "
                   "WHERE b.user_id = ?1 AND b.game = ?2 AND b.level = ?3");
    Statement friendRow(m_reader,
                        "SELECT b.user_id, u.name, b.result, b.score_id, b.created "
                        "FROM social s JOIN best b ON b.user_id = s.user_id "
                        "JOIN users u ON u.id = s.user_id "
                        "WHERE s.app = ?1 AND s.sn_id = ?2 AND b.game = ?3 AND b.level = ?4");
    mine.bind(1, userId).bind(2, game).bind(3, level);
    int step = mine.step();
    // A player without a best row for this game and level adds no entry, so own stays at its
    // default and only friends are placed.
    if (step == SQLITE_ROW) {
        entries.push_back(
            Entry{RankRow{mine.text(0), mine.integer(1), -1, mine.text(3), mine.text(4)},
                  mine.integer(2), true});
    } else if (step != SQLITE_DONE) {
        return false;
    }
    for (const std::string& id : ids) {
        // reset also clears the previous friend's bindings before the next ones are bound.
        friendRow.reset();
        friendRow.bind(1, app).bind(2, id).bind(3, game).bind(4, level);
        step = friendRow.step();
        if (step == SQLITE_ROW) {
            // The player's own id among the friends is the own row, already there.
            if (friendRow.integer(0) != userId) {
                entries.push_back(Entry{
                    RankRow{friendRow.text(1), friendRow.integer(2), -1, friendRow.text(4), id},
                    friendRow.integer(3), false});
            }
        } else if (step != SQLITE_DONE) {
            return false;
        }
    }
    // cost is optional. When given, both statements' counters are added to whatever it already
    // holds.
    if (cost) {
        mine.addCost(*cost);
        friendRow.addCost(*cost);
    }
    // Uses the same order as ranks: result ascending, then score id.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.row.result != b.row.result ? a.row.result < b.row.result : a.scoreId < b.scoreId;
    });
    // Places count every entry including the player, while the from..to window counts friends
    // only. For example, friend A at 50, the player at 100 and friend B at 200 get places 1, 2 and
    // 3. A window of 2 to 2 returns B with place 3.
    int place = 0;
    int friendPlace = 0;
    for (Entry& entry : entries) {
        entry.row.rankIndex = ++place;
        if (entry.self) {
            own = std::move(entry.row);
            continue;
        }
        ++friendPlace;
        if (friendPlace >= from && friendPlace <= to) {
            rows.push_back(std::move(entry.row));
        }
    }
    return true;
}

std::int64_t ScoreStore::scoreCount(int userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement count(m_db, "SELECT COUNT(*) FROM scores WHERE user_id = ?1");
    count.bind(1, userId);
    // Returns -1 when the count cannot be read. An id with no scores, or with no user behind it,
    // gives 0.
    return count.step() == SQLITE_ROW ? count.integer(0) : -1;
}

// Returns every score in insertion order. Any failed step gives nullopt rather than a partial
// list.
std::optional<std::vector<StoredScore>> ScoreStore::allScores() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement list(m_db, "SELECT user_id, game, level, result FROM scores ORDER BY id");
    std::vector<StoredScore> scores;
    int step;
    while ((step = list.step()) == SQLITE_ROW) {
        scores.push_back(StoredScore{static_cast<int>(list.integer(0)), list.text(1),
                                     static_cast<int>(list.integer(2)), list.integer(3)});
    }
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    return scores;
}

}  // namespace scoreserver
