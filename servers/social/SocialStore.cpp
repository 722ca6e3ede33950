/*
 * Keeps the social service's data in one SQLite file: users with salted PBKDF2 hashes, login
 * tokens and session keys stored only as SHA-256 digests, permissions, friendships in both
 * directions, stories, statuses, albums, photos, profile pictures and a running count of each
 * user's stored bytes. open makes or recognizes the file, converts older layouts, adds the
 * start-up users, friends and pictures in one transaction, and then switches to WAL. Most public
 * methods take m_mutex and work through Stmt. Writes that touch several rows run inside a
 * Transaction. A quota-bound write checks roomLocked and adds its cost with chargeLocked in that
 * same transaction, so stored_bytes moves together with the rows. Writes report to m_full, which
 * learns of stored rows and of failures.
 */
#include "social/SocialStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstdio>
#include <limits>

#include "common/Secure.h"

namespace socialservice {

namespace {

// PBKDF2-HMAC-SHA256 rounds for each password hash. The count is not stored with the hash, so
// changing it makes every stored hash stop matching.
constexpr int kHashIterations = 20000;
// insertUserLocked starts from COALESCE(MAX(uid), kFirstUid) + 1, so the first user of an empty
// table gets 4294967297. No stored user has uid 0, which checkPassword relies on.
constexpr std::uint64_t kFirstUid = 4294967296ull;  // ids above 32 bits

// Whether a statement on this thread met a full disk since the last write transaction began:
// the ends of the statements after it set the connection's error again before the transaction
// ends.
thread_local bool t_metFullDisk = false;

// One prepared statement; binds by position from 1.
class Stmt {
  public:
    // A statement that fails to prepare leaves m_stmt null. Every bind then does nothing and step
    // returns SQLITE_ERROR, so callers see the failure at step, run or ok().
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    // sqlite3_finalize accepts a null statement, so a Stmt that never prepared is finished without
    // effect.
    ~Stmt() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    Stmt& bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may go away before
        // step.
        if (m_stmt) sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t value) {
        if (m_stmt) sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // An id above 2^63 is stored as a negative int64. Reading it back with the same cast restores
    // all 64 bits, because the conversion is reversed exactly.
    Stmt& bindUid(int i, std::uint64_t value) { return bind(i, std::int64_t(value)); }
    Stmt& bindBlob(int i, const std::string& bytes) {
        if (m_stmt) sqlite3_bind_blob(m_stmt, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        if (!m_stmt) return SQLITE_ERROR;
        const int step = sqlite3_step(m_stmt);
        // Only a failing step is checked for a full disk. The flag stays set until the next
        // Transaction begins, because later statements overwrite the connection's error code
        // before the transaction ends.
        if (step != SQLITE_ROW && step != SQLITE_DONE &&
            servercommon::diskFull(sqlite3_db_handle(m_stmt))) {
            t_metFullDisk = true;
        }
        return step;
    }
    // True only for SQLITE_DONE. A statement that yields a row counts as a failure here, so run is
    // meant for writes.
    bool run() { return step() == SQLITE_DONE; }
    std::string text(int col) {
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        // A NULL column gives an empty string. The byte count is read after the text pointer, so
        // it measures the text that was just converted.
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_stmt, col))
                 : std::string();
    }
    std::int64_t integer(int col) { return sqlite3_column_int64(m_stmt, col); }
    std::string blob(int col) {
        // A NULL blob and a zero-length blob both come back as an empty string.
        const void* b = sqlite3_column_blob(m_stmt, col);
        return b ? std::string(static_cast<const char*>(b), sqlite3_column_bytes(m_stmt, col))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE to COMMIT; rolled back unless committed. With a log, a commit that stored rows
// is told to it, and so is a full disk met by the commit or by a statement inside.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here, after the busy
    // timeout, and not halfway through the writes. m_changes is a snapshot of the change total, so
    // commit can tell whether any row was stored.
    explicit Transaction(sqlite3* db, servercommon::DiskFullLog* log = nullptr)
        : m_db(db), m_log(log),
          m_open(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK),
          m_changes(sqlite3_total_changes64(db)) {
        // Cleared here so that only statements of this transaction raise the full-disk report in
        // the destructor.
        t_metFullDisk = false;
        if (m_log && !m_open) m_log->failed(db);  // the log's shared memory may need room to begin
    }
    // Reached with m_open still true only when no commit succeeded. A full disk met inside is
    // reported, then everything is rolled back, so any early return in a caller undoes its partial
    // writes.
    ~Transaction() {
        if (!m_open) return;
        if (m_log && t_metFullDisk) m_log->full(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return m_open; }
    bool commit() {
        if (!m_open) return false;
        // A successful COMMIT clears m_open, so the destructor does nothing. The log hears of
        // stored rows only when the change total moved.
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            m_open = false;
            if (m_log && sqlite3_total_changes64(m_db) != m_changes) m_log->stored();
            return true;
        }
        if (m_log) m_log->failed(m_db);
        // After a failed COMMIT the transaction stays open, and the destructor rolls it back.
        return false;  // still open: the destructor rolls back
    }

  private:
    sqlite3* m_db;
    servercommon::DiskFullLog* m_log;
    bool m_open;
    sqlite3_int64 m_changes;
};

// Runs a write outside a transaction, telling the log how it went.
bool runWrite(Stmt& s, sqlite3* db, servercommon::DiskFullLog& log) {
    // Compares change totals, so a write that matched nothing counts as done but is not reported
    // as stored. Examples are INSERT OR IGNORE of an existing pair or a DELETE of no row.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    if (!s.run()) {
        log.failed(db);
        return false;
    }
    if (sqlite3_total_changes64(db) != before) log.stored();
    return true;
}

// Callers may pass a null `why` when they do not need the reason.
void tell(StoreError* why, StoreError what) {
    if (why) *why = what;
}

// Byte length of the UTF-8 text, not its count of characters. Quotas and costs are counted in
// these bytes.
std::int64_t textBytes(const std::string& text) { return std::int64_t(text.size()); }

// Whether adding `cost` bytes to `used` stays within `quota` (used may already be past it).
bool withinQuota(std::int64_t used, std::int64_t cost, std::int64_t quota) {
    // Written as cost <= quota - used so the sum never overflows, and a negative `used`
    // (unreadable) is refused. Example: used 250 MiB, quota 256 MiB and cost 7 MiB leave 6 MiB, so
    // the write is refused.
    return used >= 0 && cost <= quota - used;
}

// Every statement is IF NOT EXISTS, so running it on an older file adds only what is missing.
// stored_bytes keeps each user's running total, which chargeLocked updates.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS users(uid INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,
  first_name TEXT NOT NULL, last_name TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS pictures(uid INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, uid INTEGER NOT NULL,
  expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(session_key TEXT PRIMARY KEY, uid INTEGER NOT NULL,
  secret TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS permissions(uid INTEGER NOT NULL, perm TEXT NOT NULL,
  PRIMARY KEY(uid, perm));
CREATE TABLE IF NOT EXISTS friends(uid INTEGER NOT NULL, friend INTEGER NOT NULL,
  PRIMARY KEY(uid, friend));
CREATE TABLE IF NOT EXISTS stories(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL,
  template_bundle_id INTEGER NOT NULL, data TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS statuses(uid INTEGER PRIMARY KEY, status TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS albums(aid INTEGER PRIMARY KEY, owner INTEGER NOT NULL,
  name TEXT NOT NULL, description TEXT NOT NULL, location TEXT NOT NULL DEFAULT '',
  visible TEXT NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS photos(pid INTEGER PRIMARY KEY, aid INTEGER NOT NULL,
  owner INTEGER NOT NULL, file TEXT NOT NULL, caption TEXT NOT NULL, created INTEGER NOT NULL,
  bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS stored_bytes(uid INTEGER PRIMARY KEY, bytes INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS photos_aid ON photos(aid);
CREATE INDEX IF NOT EXISTS photos_owner ON photos(owner);
CREATE INDEX IF NOT EXISTS photos_file ON photos(file);
CREATE INDEX IF NOT EXISTS albums_owner ON albums(owner);
CREATE INDEX IF NOT EXISTS stories_uid ON stories(uid);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE INDEX IF NOT EXISTS sessions_expires ON sessions(expires);
CREATE INDEX IF NOT EXISTS tokens_expires ON tokens(expires);
)";

// The mark of the social service's databases (their application_id).
constexpr std::int32_t kMark = 0x736f6369;
// The user_version of the current layout. countUsageOnceLocked moves files at version 1 to it.
constexpr int kVersion = 2;

// The tables of earlier versions. The first: no pictures, no indexes, keys and tokens in the
// clear (user_version 0).
const char* const kFirstTables = R"(
CREATE TABLE users(uid INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,
  first_name TEXT NOT NULL, last_name TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL);
CREATE TABLE tokens(token TEXT PRIMARY KEY, uid INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE sessions(session_key TEXT PRIMARY KEY, uid INTEGER NOT NULL,
  secret TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE permissions(uid INTEGER NOT NULL, perm TEXT NOT NULL, PRIMARY KEY(uid, perm));
CREATE TABLE friends(uid INTEGER NOT NULL, friend INTEGER NOT NULL, PRIMARY KEY(uid, friend));
CREATE TABLE stories(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL,
  template_bundle_id INTEGER NOT NULL, data TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE statuses(uid INTEGER PRIMARY KEY, status TEXT NOT NULL);
CREATE TABLE albums(aid INTEGER PRIMARY KEY, owner INTEGER NOT NULL,
  name TEXT NOT NULL, description TEXT NOT NULL, location TEXT NOT NULL DEFAULT '',
  visible TEXT NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL);
CREATE TABLE photos(pid INTEGER PRIMARY KEY, aid INTEGER NOT NULL,
  owner INTEGER NOT NULL, file TEXT NOT NULL, caption TEXT NOT NULL, created INTEGER NOT NULL);
)";
// Then, with keys and tokens as digests (user_version 1, 0 when that conversion did not end):
// photo indexes; then pictures; then the photo file index.
const std::string kPhotoIndexes = std::string(kFirstTables) +
                                  "CREATE INDEX photos_aid ON photos(aid);"
                                  "CREATE INDEX photos_owner ON photos(owner);";
// Each earlier layout is the one before it plus what was added next: first indexes, then pictures,
// then the photo-file index.
const std::string kPictures =
    kPhotoIndexes + "CREATE TABLE pictures(uid INTEGER PRIMARY KEY, data BLOB NOT NULL);";
const std::string kPhotoFiles = kPictures + "CREATE INDEX photos_file ON photos(file);";

// The current layout and the user_version it must carry, passed to classifyDatabase together with
// the older layouts.
const servercommon::DatabaseFormat kCurrent{kSchema, {kVersion}};
// The current tables came with user_version 2 (0 or 1 when a conversion of that version did not
// end); files of them from before databases were marked are older too.
const std::vector<servercommon::DatabaseFormat> kOlder{{kFirstTables, {0}},
                                                       {kPhotoIndexes.c_str(), {0, 1}},
                                                       {kPictures.c_str(), {0, 1}},
                                                       {kPhotoFiles.c_str(), {0, 1}},
                                                       {kSchema, {0, 1, kVersion}}};

// A text column cut to `bytes` (rows stored before the limits).
std::string cut(const char* column, std::size_t bytes) {
    // The column is cut as a BLOB, so substr counts bytes and not characters. For example,
    // cut("caption", 10) gives CAST(substr(CAST(caption AS BLOB), 1, 10) AS TEXT).
    return std::string("CAST(substr(CAST(") + column + " AS BLOB), 1, " + std::to_string(bytes) +
           ") AS TEXT)";
}

// The column order matches the indexes readPhotos reads (0 to 6). The trailing space lets a WHERE
// clause follow directly.
const std::string kPhotoColumns = "SELECT pid, aid, owner, file, " +
                                  cut("caption", kMaxCaptionBytes) +
                                  ", created, bytes FROM photos ";

// Collects rows until the first step that is not a row, an error included.
std::vector<PhotoRow> readPhotos(Stmt& s) {
    std::vector<PhotoRow> out;
    while (s.step() == SQLITE_ROW) {
        out.push_back(PhotoRow{s.integer(0), s.integer(1), std::uint64_t(s.integer(2)), s.text(3),
                               s.text(4), s.integer(5), s.integer(6)});
    }
    return out;
}

// Expects the column order of kAlbumColumns. size is the album's photo count, and coverPid is its
// smallest pid, or 0 for an empty album.
AlbumRow readAlbum(Stmt& s) {
    AlbumRow a;
    a.aid = s.integer(0);
    a.owner = std::uint64_t(s.integer(1));
    a.name = s.text(2);
    a.description = s.text(3);
    a.location = s.text(4);
    a.visible = s.text(5);
    a.created = s.integer(6);
    a.modified = s.integer(7);
    a.size = int(s.integer(8));
    a.coverPid = s.integer(9);
    return a;
}

// Name and description are cut to their limits; location and visible come back as stored.
const std::string kAlbumColumns =
    "SELECT aid, owner, " + cut("name", kMaxAlbumNameBytes) + ", " +
    cut("description", kMaxAlbumDescriptionBytes) +
    ", location, visible, created, modified, "
    "(SELECT COUNT(*) FROM photos p WHERE p.aid = albums.aid), "
    "COALESCE((SELECT MIN(pid) FROM photos p WHERE p.aid = albums.aid), 0) FROM albums ";

// Every user's stored bytes from the rows (photo files by their recorded size).
const std::string kCountUsage =
    "INSERT INTO stored_bytes(uid, bytes) SELECT uid, SUM(b) + COUNT(*) * " +
    std::to_string(kRowBytes) + " FROM ("
    "SELECT owner AS uid, bytes + length(CAST(caption AS BLOB)) AS b FROM photos "
    "UNION ALL SELECT uid, length(CAST(data AS BLOB)) FROM stories "
    "UNION ALL SELECT owner, length(CAST(name AS BLOB)) + length(CAST(description AS BLOB)) + "
    "length(CAST(location AS BLOB)) + length(CAST(visible AS BLOB)) FROM albums "
    "UNION ALL SELECT uid, length(CAST(status AS BLOB)) FROM statuses"
    ") GROUP BY uid";

}  // namespace

// Returns 2 × bytes hex characters, so 16 bytes give 32 characters. It returns empty when
// RAND_bytes fails, and every caller treats empty as a failure.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), int(bytes)) != 1) {
        return {};
    }
    std::string hex;
    char text[3];
    for (unsigned char b : buffer) {
        // A buffer of 3 holds the two hex digits and the terminator.
        std::snprintf(text, sizeof text, "%02x", unsigned(b));
        hex += text;
    }
    return hex;
}

// The salt is used as its hex text, not as decoded bytes. The result is 64 hex characters, or
// empty when PBKDF2 fails.
std::string hashPassword(const std::string& password, const std::string& saltHex) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()),
                          int(saltHex.size()), kHashIterations, EVP_sha256(), sizeof out,
                          out) != 1) {
        return {};
    }
    std::string hex;
    char text[3];
    for (unsigned char b : out) {
        std::snprintf(text, sizeof text, "%02x", unsigned(b));
        hex += text;
    }
    return hex;
}

// The same as the full open, with no users, friends or pictures added at start.
std::unique_ptr<SocialStore> SocialStore::open(const std::string& path, std::string& error,
                                               const char* vfs) {
    StartAdditions none;
    return open(path, none, error, vfs);
}

// Order of steps: the private file is made, the start-up users are hashed, a file with an
// unfinished transaction is refused, and SQLite opens the file. Then, in one transaction, the file
// is classified, made or converted, and given the additions. WAL is set last.
std::unique_ptr<SocialStore> SocialStore::open(const std::string& path, StartAdditions& start,
                                               std::string& error, const char* vfs) {
    // ":memory:" skips making a file and is the only path opened with SQLITE_OPEN_CREATE.
    const bool memory = path == ":memory:";
    if (!memory && servercommon::createPrivateFile(path, error) == servercommon::FileMade::Failed) {
        return nullptr;
    }
    // The slow PBKDF2 work happens before any lock or transaction. hashes[i] belongs to
    // start.users[i], and addAtStartLocked relies on that pairing.
    std::vector<std::pair<std::string, std::string>> hashes;  // salt and hash of each new user
    for (const NewUser& user : start.users) {
        std::string salt = randomHex(16);
        std::string hash = hashPassword(user.password, salt);
        if (!validUser(user.name, user.firstName, user.lastName) || salt.empty() || hash.empty()) {
            error = "cannot add user " + user.name;
            return nullptr;
        }
        hashes.emplace_back(std::move(salt), std::move(hash));
    }
    // A non-empty reason from unfinishedTransaction stops the open before SQLite opens the file.
    if (const std::string why = servercommon::unfinishedTransaction(path, vfs); !why.empty()) {
        error = "cannot read " + path + ": " + why;
        return nullptr;
    }
    // The file exists: only this program's createPrivateFile makes it (owner-only).
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (memory ? SQLITE_OPEN_CREATE : 0);
    // A failed open can still leave a handle in db, so it is closed. sqlite3_close also accepts
    // null.
    if (sqlite3_open_v2(path.c_str(), &db, flags, vfs) != SQLITE_OK) {
        error = "cannot open " + path + ": " + servercommon::databaseError(db);
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    // Until the file is known to be this service's, closing it writes no log back into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // From here the store owns db, and its destructor closes it on every early return below.
    std::unique_ptr<SocialStore> store(new SocialStore(db, path));
    {
        std::lock_guard<std::mutex> lock(store->m_mutex);
        // No log is given: at start-up, failures come back through `error` and are not reported as
        // disk events.
        Transaction t(db);
        if (!t.ok()) {
            error = "cannot read " + path + ": " + servercommon::databaseError(db);
            return nullptr;
        }
        // Nothing is written before the file is known to be this service's or empty.
        using servercommon::DatabaseKind;
        // Only Own, Empty and Older files are used. Failed and Foreign files end the open without
        // any write.
        const DatabaseKind found = servercommon::classifyDatabase(db, kMark, kCurrent, kOlder);
        if (found.kind != DatabaseKind::Failed && found.kind != DatabaseKind::Foreign) {
            // Closing may write the log back into the file again, now that the file is known to be
            // this service's.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);  // it is ours
        }
        const std::string mark = "PRAGMA application_id = " + std::to_string(kMark);
        const std::string cannotWrite = "cannot write " + path + ": ";
        std::string why;
        switch (found.kind) {
        case DatabaseKind::Failed:
            error = "cannot read " + path + ": " + found.why;
            return nullptr;
        case DatabaseKind::Foreign:
            error = path + " is not the social service's: " + found.why;
            return nullptr;
        case DatabaseKind::Own:
            break;
        case DatabaseKind::Empty:
            // An empty file gets the whole schema, the current version and the mark, all inside
            // the open transaction.
            if (!store->exec(kSchema) ||
                !store->exec(("PRAGMA user_version = " + std::to_string(kVersion)).c_str()) ||
                !store->exec(mark.c_str())) {
                error = cannotWrite + servercommon::databaseError(db);
                return nullptr;
            }
            break;
        case DatabaseKind::Older:
            // An older file first gets the missing tables and indexes, then its session keys and
            // tokens replaced by digests, then its usage counted, and finally the mark.
            if (!store->exec(kSchema)) {
                error = cannotWrite + servercommon::databaseError(db);
                return nullptr;
            }
            if (!servercommon::hashColumnsOnce(db, {{"sessions", "session_key"}, {"tokens", "token"}},
                                               0, why)) {
                error = cannotWrite + why;
                return nullptr;
            }
            if (!store->countUsageOnceLocked() || !store->exec(mark.c_str())) {
                error = cannotWrite + servercommon::databaseError(db);
                return nullptr;
            }
            break;
        }
        // The additions run in the same transaction, so a taken name or an unknown friend leaves
        // the file as it was before the open.
        if (!store->addAtStartLocked(start, hashes, error)) {
            return nullptr;
        }
        if (!t.commit()) {
            error = cannotWrite + servercommon::databaseError(db);
            return nullptr;
        }
    }
    // The journal mode is changed only after the commit, because SQLite cannot change it while a
    // transaction is open.
    if (!store->exec("PRAGMA journal_mode=WAL")) {
        error = "cannot write " + path + ": " + servercommon::databaseError(db);
        return nullptr;
    }
    return store;
}

// Works only when user_version is 1. Any other readable version returns true unchanged, and an
// unreadable one returns false.
bool SocialStore::countUsageOnceLocked() {
    std::int64_t version = -1;
    {
        Stmt s(m_db, "PRAGMA user_version");
        if (s.step() == SQLITE_ROW) version = s.integer(0);
    }
    if (version != 1) {
        return version >= 0;  // counted already
    }
    // Files of an older version: photos without their size (found later by the service).
    if (!Stmt(m_db, "SELECT bytes FROM photos LIMIT 0").ok() &&
        !exec("ALTER TABLE photos ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0")) {
        return false;
    }
    // Clearing stored_bytes first lets the count be redone without conflicting rows. kCountUsage
    // charges each row its text bytes plus kRowBytes, and each photo its recorded file size too.
    // Version 2 is set last, inside the caller's transaction.
    return exec("DELETE FROM stored_bytes") && exec(kCountUsage.c_str()) &&
           exec("PRAGMA user_version = 2");
}

// Gives 0 for a user with no usage row, and -1 when the figure cannot be read.
std::int64_t SocialStore::usageLocked(std::uint64_t uid) {
    Stmt s(m_db, "SELECT COALESCE((SELECT bytes FROM stored_bytes WHERE uid = ?), 0)");
    s.bindUid(1, uid);
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

// Failed when usage cannot be read. A zero or negative cost always fits, so a write that shrinks a
// user's bytes is taken even past the quota.
StoreError SocialStore::roomLocked(std::uint64_t uid, std::int64_t cost, std::int64_t quota) {
    const std::int64_t used = usageLocked(uid);
    if (used < 0) return StoreError::Failed;
    return cost > 0 && !withinQuota(used, cost, quota) ? StoreError::OverQuota : StoreError::None;
}

// The upsert adds `delta`, which may be negative, and creates the row on a user's first charged
// write.
bool SocialStore::chargeLocked(std::uint64_t uid, std::int64_t delta) {
    Stmt s(m_db, "INSERT INTO stored_bytes(uid, bytes) VALUES(?1, ?2) "
                 "ON CONFLICT(uid) DO UPDATE SET bytes = bytes + excluded.bytes");
    s.bindUid(1, uid).bind(2, delta);
    return s.run();
}

std::int64_t SocialStore::usage(std::uint64_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return usageLocked(uid);
}

SocialStore::~SocialStore() { sqlite3_close(m_db); }

// Runs one or more statements. On failure the connection keeps the error for databaseError.
bool SocialStore::exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Hashing happens before taking the mutex, so other calls do not wait on PBKDF2. An invalid name
// or a failed salt or hash stores nothing.
std::optional<std::uint64_t> SocialStore::addUser(const std::string& name,
                                                  const std::string& password,
                                                  const std::string& firstName,
                                                  const std::string& lastName) {
    const std::string salt = randomHex(16);
    const std::string hash = hashPassword(password, salt);
    if (!validUser(name, firstName, lastName) || salt.empty() || hash.empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return insertUserLocked(name, firstName, lastName, salt, hash);
}

// Runs inside open's transaction. On any failure it returns false with `error` set, and the
// caller's rollback removes what was inserted. start.uids is filled only on success, in the order
// of start.users.
bool SocialStore::addAtStartLocked(StartAdditions& start,
                                   const std::vector<std::pair<std::string, std::string>>& hashes,
                                   std::string& error) {
    const std::string cannotWrite = "cannot write " + m_path + ": ";
    const auto& users = start.users;
    std::vector<std::uint64_t> uids;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const NewUser& user = users[i];
        bool taken = false;
        std::string why;
        const auto uid = insertUserLocked(user.name, user.firstName, user.lastName, hashes[i].first,
                                          hashes[i].second, &taken, &why);
        if (!uid) {
            // A UNIQUE conflict on the name is told apart from other write failures.
            error = taken ? "cannot add user " + user.name + ": the name is taken" : cannotWrite + why;
            return false;
        }
        uids.push_back(*uid);
    }
    // Whether the user is stored; nothing with `error` when that cannot be read.
    const auto known = [this, &error](std::uint64_t uid) -> std::optional<bool> {
        Stmt s(m_db, "SELECT 1 FROM users WHERE uid = ?");
        s.bindUid(1, uid);
        const int step = s.step();
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            error = "cannot read " + m_path + ": " + servercommon::databaseError(m_db);
            return std::nullopt;
        }
        return step == SQLITE_ROW;
    };
    for (const auto& [a, b] : start.friends) {
        if (a == b) {
            error = "user " + std::to_string(a) + " cannot be their own friend";
            return false;
        }
        const auto knownA = known(a);
        // b is looked up only when a could be read, so `error` holds the first read failure.
        const auto knownB = knownA ? known(b) : std::nullopt;
        if (!knownA || !knownB) {
            return false;
        }
        if (!*knownA || !*knownB) {
            // Names the unknown user, checking a first.
            error = "no user " + std::to_string(*knownA ? b : a);
            return false;
        }
        // Each friendship is stored in both directions. INSERT OR IGNORE makes a pair given twice
        // harmless.
        Stmt s1(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
        Stmt s2(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
        s1.bindUid(1, a).bindUid(2, b);
        s2.bindUid(1, b).bindUid(2, a);
        if (!s1.run() || !s2.run()) {
            error = cannotWrite + servercommon::databaseError(m_db);
            return false;
        }
    }
    for (const auto& [uid, bytes] : start.pictures) {
        const auto isKnown = known(uid);
        if (!isKnown) {
            return false;
        }
        if (!*isKnown) {
            error = "no user " + std::to_string(uid);
            return false;
        }
        // Replaces any picture already stored for the user. The bytes are not checked here.
        Stmt s(m_db, "INSERT OR REPLACE INTO pictures(uid, data) VALUES(?, ?)");
        s.bindUid(1, uid).bindBlob(2, bytes);
        if (!s.run()) {
            error = cannotWrite + servercommon::databaseError(m_db);
            return false;
        }
    }
    start.uids = std::move(uids);
    return true;
}

bool SocialStore::validUser(const std::string& name, const std::string& firstName,
                            const std::string& lastName) {
    // Lengths are in bytes. The name must not be empty, but first and last names may be.
    return !name.empty() && name.size() <= kMaxUserNameBytes &&
           firstName.size() <= kMaxUserNameBytes && lastName.size() <= kMaxUserNameBytes;
}

std::optional<std::uint64_t> SocialStore::insertUserLocked(const std::string& name,
                                                           const std::string& firstName,
                                                           const std::string& lastName,
                                                           const std::string& salt,
                                                           const std::string& hash, bool* taken,
                                                           std::string* error) {
    // The next uid is one past the largest stored, so a new user always gets a larger id than any
    // existing one.
    Stmt next(m_db, "SELECT COALESCE(MAX(uid), ?) + 1 FROM users");
    next.bindUid(1, kFirstUid);
    if (next.step() != SQLITE_ROW) {
        if (error) *error = servercommon::databaseError(m_db);
        // A null `error` marks an add while the service runs: failures and stores are then told to
        // m_full. With `error` set (at start-up) they are reported as text only.
        if (!error) m_full.failed(m_db);  // a user added while running
        return std::nullopt;
    }
    const std::uint64_t uid = std::uint64_t(next.integer(0));
    Stmt insert(m_db, "INSERT INTO users(uid, name, first_name, last_name, salt, hash) "
                      "VALUES(?, ?, ?, ?, ?, ?)");
    insert.bindUid(1, uid).bind(2, name).bind(3, firstName).bind(4, lastName).bind(5, salt).bind(6, hash);
    if (!insert.run()) {
        // Read now: the statements' ends set the connection's error again.
        if (taken) *taken = sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_UNIQUE;
        if (error) *error = servercommon::databaseError(m_db);
        if (!error) m_full.failed(m_db);  // a user added while running
        return std::nullopt;
    }
    if (!error) m_full.stored();
    return uid;
}

std::optional<std::uint64_t> SocialStore::checkPassword(const std::string& name,
                                                        const std::string& password,
                                                        StoreError* why) {
    std::string salt, hash;
    std::uint64_t uid = 0;
    int step = SQLITE_ERROR;
    {
        // The lock covers only the lookup. The hashing below runs without it.
        std::lock_guard<std::mutex> lock(m_mutex);
        Stmt s(m_db, "SELECT uid, salt, hash FROM users WHERE name = ?");
        s.bind(1, name);
        step = s.step();
        if (step == SQLITE_ROW) {
            uid = std::uint64_t(s.integer(0));
            salt = s.text(1);
            hash = s.text(2);
        }
    }
    // A failed read is Failed, so it never answers as a wrong password.
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        tell(why, StoreError::Failed);  // not a wrong password: the name could not be looked up
        return std::nullopt;
    }
    // An unknown name is hashed too (against a salt of no user), so it answers as slowly.
    ++m_hashes;
    // The all-zero salt has the 32-character length of a randomHex(16) salt.
    const std::string given = hashPassword(password, uid ? salt : std::string(32, '0'));
    if (given.empty()) {
        tell(why, StoreError::Failed);
        return std::nullopt;
    }
    // An unknown name and a wrong password both give NotFound. uid 0 means no row, since no stored
    // uid is 0.
    if (uid == 0 || !servercommon::sameSecret(given, hash)) {
        tell(why, StoreError::NotFound);
        return std::nullopt;
    }
    tell(why, StoreError::None);
    return uid;
}

// One lookup per id. Unknown ids are skipped, the order of `uids` is kept, and a repeated id gives
// a repeated row.
std::vector<UserRow> SocialStore::users(const std::vector<std::uint64_t>& uids) {
    std::vector<UserRow> rows;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::uint64_t uid : uids) {
        Stmt s(m_db, "SELECT uid, name, first_name, last_name FROM users WHERE uid = ?");
        s.bindUid(1, uid);
        if (s.step() == SQLITE_ROW) {
            UserRow row;
            row.uid = std::uint64_t(s.integer(0));
            row.name = s.text(1);
            row.firstName = s.text(2);
            row.lastName = s.text(3);
            // The email is built from the uid and not stored.
            row.email = "apps+" + std::to_string(row.uid) + "@proxymail.invalid";
            rows.push_back(row);
        }
    }
    return rows;
}

bool SocialStore::setPicture(std::uint64_t uid, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Selecting from users inserts nothing for an unknown uid. The changes() check of 1 then tells
    // that a row was stored or replaced.
    Stmt s(m_db, "INSERT OR REPLACE INTO pictures(uid, data) SELECT uid, ? FROM users WHERE uid = ?");
    s.bindBlob(1, bytes).bindUid(2, uid);
    return runWrite(s, m_db, m_full) && sqlite3_changes(m_db) == 1;
}

std::optional<std::string> SocialStore::picture(std::uint64_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The LEFT JOIN gives a row for every known user. A user without a picture comes back as an
    // empty string, while an unknown user or a failed read comes back as nullopt.
    Stmt s(m_db, "SELECT p.data FROM users u LEFT JOIN pictures p ON p.uid = u.uid WHERE u.uid = ?");
    s.bindUid(1, uid);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return s.blob(0);
}

std::optional<std::string> SocialStore::createAuthToken(std::uint64_t uid, std::int64_t now,
                                                        std::int64_t seconds) {
    // Only the digest is stored. The plain token is returned once, to the caller.
    const std::string token = randomHex(16);
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT INTO tokens(token, uid, expires) VALUES(?, ?, ?)");
    s.bind(1, servercommon::sha256Hex(token)).bindUid(2, uid).bind(3, now + seconds);
    // An empty token (RAND_bytes failed) is refused even though its digest was bound.
    if (token.empty() || !runWrite(s, m_db, m_full)) {
        return std::nullopt;
    }
    return token;
}

std::optional<std::uint64_t> SocialStore::consumeAuthToken(const std::string& token,
                                                           std::int64_t now, StoreError* why) {
    // Looked up and deleted by digest, so a token read from the file cannot be replayed.
    const std::string digest = servercommon::sha256Hex(token);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint64_t uid = 0;
    std::int64_t expires = 0;
    {
        Stmt s(m_db, "SELECT uid, expires FROM tokens WHERE token = ?");
        s.bind(1, digest);
        const int step = s.step();
        if (step != SQLITE_ROW) {
            tell(why, step == SQLITE_DONE ? StoreError::NotFound : StoreError::Failed);
            return std::nullopt;
        }
        uid = std::uint64_t(s.integer(0));
        expires = s.integer(1);
    }
    // The token is deleted before its expiry is checked, so an expired token is spent as well.
    Stmt del(m_db, "DELETE FROM tokens WHERE token = ?");
    if (!runWrite(del.bind(1, digest), m_db, m_full)) {
        // A failed delete refuses the login, so a token cannot be used twice.
        tell(why, StoreError::Failed);  // not spent: it must not serve twice
        return std::nullopt;
    }
    if (expires <= now) {
        tell(why, StoreError::NotFound);
        return std::nullopt;
    }
    tell(why, StoreError::None);
    return uid;
}

std::optional<SessionRow> SocialStore::createSession(std::uint64_t uid, std::int64_t expires,
                                                     int keepPerUser) {
    // The key is stored as a digest and returned in the clear. The secret is stored as it is.
    SessionRow row{uid, randomHex(16), randomHex(16), expires};
    if (row.key.empty() || row.secret.empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    Stmt s(m_db, "INSERT INTO sessions(session_key, uid, secret, expires) VALUES(?, ?, ?, ?)");
    s.bind(1, servercommon::sha256Hex(row.key)).bindUid(2, uid).bind(3, row.secret).bind(4, expires);
    if (!t.ok() || !s.run()) {
        return std::nullopt;
    }
    // A negative keepPerUser turns off pruning. Pruning keeps the newest rows by rowid, the new
    // one included. Example: with 100 kept and 100 stored, the 101st insert deletes the oldest.
    if (keepPerUser >= 0) {
        Stmt prune(m_db, "DELETE FROM sessions WHERE uid = ?1 AND rowid NOT IN "
                         "(SELECT rowid FROM sessions WHERE uid = ?1 ORDER BY rowid DESC LIMIT ?2)");
        prune.bindUid(1, uid).bind(2, std::int64_t(keepPerUser));
        if (!prune.run()) {
            return std::nullopt;
        }
    }
    // The insert and the prune commit together or not at all.
    return t.commit() ? std::optional<SessionRow>(row) : std::nullopt;
}

std::optional<SessionRow> SocialStore::session(const std::string& key, std::int64_t now,
                                               StoreError* why) {
    // Looked up by digest. The returned row carries the caller's key, not the digest.
    const std::string digest = servercommon::sha256Hex(key);
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT uid, secret, expires FROM sessions WHERE session_key = ?");
    s.bind(1, digest);
    const int step = s.step();
    if (step != SQLITE_ROW) {
        tell(why, step == SQLITE_DONE ? StoreError::NotFound : StoreError::Failed);
        return std::nullopt;
    }
    SessionRow row{std::uint64_t(s.integer(0)), key, s.text(1), s.integer(2)};
    // expires 0 means the session never ends.
    if (row.expires != 0 && row.expires <= now) {
        tell(why, StoreError::NotFound);
        return std::nullopt;
    }
    tell(why, StoreError::None);
    return row;
}

// Both deletes commit together. The result is the number of sessions plus tokens removed, or -1
// after any failure, with both deletes undone. Sessions with expires 0 are kept.
std::int64_t SocialStore::removeExpired(std::int64_t now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    Stmt sessions(m_db, "DELETE FROM sessions WHERE expires != 0 AND expires <= ?");
    if (!t.ok() || !sessions.bind(1, now).run()) {
        return -1;
    }
    std::int64_t removed = sqlite3_changes(m_db);
    Stmt tokens(m_db, "DELETE FROM tokens WHERE expires <= ?");
    if (!tokens.bind(1, now).run()) {
        return -1;
    }
    removed += sqlite3_changes(m_db);
    return t.commit() ? removed : -1;
}

// Granting twice and revoking an absent permission both succeed.
bool SocialStore::setPermission(std::uint64_t uid, const std::string& permission, bool granted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, granted ? "INSERT OR IGNORE INTO permissions(uid, perm) VALUES(?, ?)"
                         : "DELETE FROM permissions WHERE uid = ? AND perm = ?");
    s.bindUid(1, uid).bind(2, permission);
    return runWrite(s, m_db, m_full);
}

// A failed read answers as not granted.
bool SocialStore::hasPermission(std::uint64_t uid, const std::string& permission) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT 1 FROM permissions WHERE uid = ? AND perm = ?");
    s.bindUid(1, uid).bind(2, permission);
    return s.step() == SQLITE_ROW;
}

// Refuses a user as their own friend and stores both directions, ignoring a repeated pair. Whether
// the ids belong to users is not checked here.
bool SocialStore::addFriends(std::uint64_t a, std::uint64_t b) {
    if (a == b) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s1(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
    Stmt s2(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
    s1.bindUid(1, a).bindUid(2, b);
    s2.bindUid(1, b).bindUid(2, a);
    return runWrite(s1, m_db, m_full) && runWrite(s2, m_db, m_full);
}

std::vector<std::uint64_t> SocialStore::friends(std::uint64_t uid) {
    std::vector<std::uint64_t> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ascending by friend id.
    Stmt s(m_db, "SELECT friend FROM friends WHERE uid = ? ORDER BY friend");
    s.bindUid(1, uid);
    while (s.step() == SQLITE_ROW) {
        out.push_back(std::uint64_t(s.integer(0)));
    }
    return out;
}

// The cost is the data's bytes plus kRowBytes. The room check, the insert and the charge share one
// transaction, so stored_bytes matches the rows after every commit.
bool SocialStore::addStory(std::uint64_t uid, std::int64_t templateBundleId,
                           const std::string& data, std::int64_t now, std::int64_t quota,
                           StoreError* why) {
    const std::int64_t cost = textBytes(data) + kRowBytes;
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    const StoreError room = t.ok() ? roomLocked(uid, cost, quota) : StoreError::Failed;
    if (room != StoreError::None) {
        tell(why, room);
        return false;
    }
    Stmt s(m_db, "INSERT INTO stories(uid, template_bundle_id, data, created) VALUES(?, ?, ?, ?)");
    s.bindUid(1, uid).bind(2, templateBundleId).bind(3, data).bind(4, now);
    if (!s.run() || !chargeLocked(uid, cost) || !t.commit()) {
        tell(why, StoreError::Failed);
        return false;
    }
    tell(why, StoreError::None);
    return true;
}

std::int64_t SocialStore::storyCount(std::uint64_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT COUNT(*) FROM stories WHERE uid = ?");
    s.bindUid(1, uid);
    // Gives -1 when the count cannot be read.
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

bool SocialStore::setStatus(std::uint64_t uid, const std::string& status, std::int64_t quota,
                            StoreError* why) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    // A new row costs its text bytes plus kRowBytes. A replaced row costs only the change in text
    // bytes.
    std::int64_t cost = textBytes(status) + kRowBytes;
    int step = SQLITE_ERROR;
    {
        Stmt old(m_db, "SELECT length(CAST(status AS BLOB)) FROM statuses WHERE uid = ?");
        old.bindUid(1, uid);
        // A failed BEGIN is treated like a failed read.
        step = t.ok() ? old.step() : SQLITE_ERROR;
        // Example: an old status of 40 bytes replaced by one of 10 gives a cost of -30. That
        // always fits, and the user's total drops by 30.
        if (step == SQLITE_ROW) cost = textBytes(status) - old.integer(0);  // a replaced row
    }
    const StoreError room =
        step == SQLITE_ROW || step == SQLITE_DONE ? roomLocked(uid, cost, quota) : StoreError::Failed;
    if (room != StoreError::None) {
        tell(why, room);
        return false;
    }
    Stmt s(m_db, "INSERT OR REPLACE INTO statuses(uid, status) VALUES(?, ?)");
    s.bindUid(1, uid).bind(2, status);
    if (!s.run() || !chargeLocked(uid, cost) || !t.commit()) {
        tell(why, StoreError::Failed);
        return false;
    }
    tell(why, StoreError::None);
    return true;
}

std::vector<AlbumRow> SocialStore::albums(std::uint64_t owner, int newest) {
    std::vector<AlbumRow> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The inner query picks the `newest` albums with the largest aids. The outer query lists them
    // oldest first.
    Stmt s(m_db, ("SELECT * FROM (" + kAlbumColumns +
                  "WHERE owner = ? ORDER BY aid DESC LIMIT ?) ORDER BY aid").c_str());
    s.bindUid(1, owner).bind(2, std::int64_t(newest));
    while (s.step() == SQLITE_ROW) {
        out.push_back(readAlbum(s));
    }
    return out;
}

std::optional<AlbumRow> SocialStore::album(std::int64_t aid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (kAlbumColumns + "WHERE aid = ?").c_str());
    // nullopt both for an unknown album and for a failed read.
    s.bind(1, aid);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return readAlbum(s);
}

std::optional<AlbumRow> SocialStore::createAlbum(std::uint64_t owner, const std::string& name,
                                                 const std::string& description,
                                                 const std::string& visible, std::int64_t now,
                                                 std::int64_t quota, StoreError* why) {
    // location is not charged because this insert leaves it at its default ''.
    const std::int64_t cost =
        textBytes(name) + textBytes(description) + textBytes(visible) + kRowBytes;
    std::int64_t aid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Transaction t(m_db, &m_full);
        const StoreError room = t.ok() ? roomLocked(owner, cost, quota) : StoreError::Failed;
        if (room != StoreError::None) {
            tell(why, room);
            return std::nullopt;
        }
        Stmt s(m_db, "INSERT INTO albums(owner, name, description, visible, created, modified) "
                     "VALUES(?, ?, ?, ?, ?, ?)");
        s.bindUid(1, owner).bind(2, name).bind(3, description).bind(4, visible).bind(5, now).bind(6, now);
        if (!s.run()) {
            tell(why, StoreError::Failed);
            return std::nullopt;
        }
        // Read right after the insert, before any other statement on the connection can change the
        // last rowid.
        aid = sqlite3_last_insert_rowid(m_db);
        if (!chargeLocked(owner, cost) || !t.commit()) {
            tell(why, StoreError::Failed);
            return std::nullopt;
        }
    }
    // Read back after the lock is released, through album(), which takes the lock again. A failed
    // read-back reports Failed even though the album was stored.
    auto row = album(aid);
    tell(why, row ? StoreError::None : StoreError::Failed);
    return row;
}

std::optional<PhotoRow> SocialStore::addPhoto(std::int64_t aid, std::uint64_t owner,
                                              const std::string& file, const std::string& caption,
                                              std::int64_t now) {
    // No count limits apply. The remaining arguments take their declared defaults.
    const int any = std::numeric_limits<int>::max();
    return addPhoto(aid, owner, file, caption, now, any, any);
}

std::optional<PhotoRow> SocialStore::addPhoto(std::int64_t aid, std::uint64_t owner,
                                              const std::string& file, const std::string& caption,
                                              std::int64_t now, int maxInAlbum, int maxForOwner,
                                              std::int64_t bytes, std::int64_t quota,
                                              StoreError* why) {
    // The cost is the file's bytes plus the caption's bytes plus kRowBytes. Checks run in order:
    // the counts give Full, then the quota gives OverQuota, then the insert, the album's modified
    // time and the charge commit together.
    const std::int64_t cost = bytes + textBytes(caption) + kRowBytes;
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    {
        Stmt counts(m_db, "SELECT (SELECT COUNT(*) FROM photos WHERE aid = ?), "
                          "(SELECT COUNT(*) FROM photos WHERE owner = ?)");
        counts.bind(1, aid).bindUid(2, owner);
        if (!t.ok() || counts.step() != SQLITE_ROW) {
            tell(why, StoreError::Failed);
            return std::nullopt;
        }
        // The limit compares with >=, so an album holding 199 photos under a limit of 200 takes
        // one more, and at 200 it is Full.
        if (counts.integer(0) >= maxInAlbum || counts.integer(1) >= maxForOwner) {
            tell(why, StoreError::Full);
            return std::nullopt;
        }
    }
    const StoreError room = roomLocked(owner, cost, quota);
    if (room != StoreError::None) {
        tell(why, room);
        return std::nullopt;
    }
    Stmt s(m_db, "INSERT INTO photos(aid, owner, file, caption, created, bytes) "
                 "VALUES(?, ?, ?, ?, ?, ?)");
    s.bind(1, aid).bindUid(2, owner).bind(3, file).bind(4, caption).bind(5, now).bind(6, bytes);
    if (!s.run()) {
        tell(why, StoreError::Failed);
        return std::nullopt;
    }
    // Read before the album update, which would not change the last rowid but follows it.
    const std::int64_t pid = sqlite3_last_insert_rowid(m_db);
    Stmt touch(m_db, "UPDATE albums SET modified = ? WHERE aid = ?");
    if (!touch.bind(1, now).bind(2, aid).run() || !chargeLocked(owner, cost) || !t.commit()) {
        tell(why, StoreError::Failed);
        return std::nullopt;
    }
    tell(why, StoreError::None);
    // Built from the arguments, so the caption comes back as given, not cut as rows read back are.
    return PhotoRow{pid, aid, owner, file, caption, now, bytes};
}

std::int64_t SocialStore::photoCount(std::uint64_t owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT COUNT(*) FROM photos WHERE owner = ?");
    s.bindUid(1, owner);
    // Gives -1 when the count cannot be read.
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

std::vector<PhotoRow> SocialStore::photos(std::int64_t aid, int first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first `first` photos of the album, by pid.
    Stmt s(m_db, (kPhotoColumns + "WHERE aid = ? ORDER BY pid LIMIT ?").c_str());
    s.bind(1, aid).bind(2, std::int64_t(first));
    return readPhotos(s);
}

std::vector<PhotoRow> SocialStore::photosOfUnknownSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rows whose bytes is still 0, as the column added during conversion leaves them. No limit
    // applies.
    Stmt s(m_db, (kPhotoColumns + "WHERE bytes = 0 ORDER BY pid").c_str());
    return readPhotos(s);
}

// Charges the owner the difference between the new size and the recorded one, in one transaction.
// Example: a recorded 0 set to 3000 adds 3000.
bool SocialStore::setPhotoBytes(std::int64_t pid, std::int64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transaction t(m_db, &m_full);
    std::uint64_t owner = 0;
    std::int64_t before = 0;
    {
        Stmt s(m_db, "SELECT owner, bytes FROM photos WHERE pid = ?");
        s.bind(1, pid);
        if (!t.ok() || s.step() != SQLITE_ROW) {
            return false;
        }
        owner = std::uint64_t(s.integer(0));
        before = s.integer(1);
    }
    Stmt update(m_db, "UPDATE photos SET bytes = ? WHERE pid = ?");
    return update.bind(1, bytes).bind(2, pid).run() && chargeLocked(owner, bytes - before) &&
           t.commit();
}

std::optional<PhotoRow> SocialStore::photo(std::int64_t pid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (kPhotoColumns + "WHERE pid = ?").c_str());
    s.bind(1, pid);
    auto rows = readPhotos(s);
    return rows.empty() ? std::nullopt : std::optional<PhotoRow>(rows.front());
}

std::optional<PhotoRow> SocialStore::photoByFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // When several rows name the same file, the first row SQLite yields is returned.
    Stmt s(m_db, (kPhotoColumns + "WHERE file = ?").c_str());
    s.bind(1, file);
    auto rows = readPhotos(s);
    return rows.empty() ? std::nullopt : std::optional<PhotoRow>(rows.front());
}

std::optional<bool> SocialStore::namesFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT 1 FROM photos WHERE file = ? LIMIT 1");
    s.bind(1, file);
    const int step = s.step();
    // nullopt marks a failed read, so a caller can tell it from a file no row names.
    if (step != SQLITE_ROW && step != SQLITE_DONE) return std::nullopt;
    return step == SQLITE_ROW;
}

}  // namespace socialservice
