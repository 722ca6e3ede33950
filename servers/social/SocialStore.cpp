#include "social/SocialStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstdio>
#include <limits>

#include "common/Secure.h"

namespace socialservice {

namespace {

constexpr int kHashIterations = 20000;
constexpr std::uint64_t kFirstUid = 4294967296ull;  // ids above 32 bits

// One prepared statement; binds by position from 1.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    Stmt& bind(int i, const std::string& text) {
        if (m_stmt) sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t value) {
        if (m_stmt) sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    Stmt& bindUid(int i, std::uint64_t value) { return bind(i, std::int64_t(value)); }
    Stmt& bindBlob(int i, const std::string& bytes) {
        if (m_stmt) sqlite3_bind_blob(m_stmt, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    std::string text(int col) {
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_stmt, col))
                 : std::string();
    }
    std::int64_t integer(int col) { return sqlite3_column_int64(m_stmt, col); }
    std::string blob(int col) {
        const void* b = sqlite3_column_blob(m_stmt, col);
        return b ? std::string(static_cast<const char*>(b), sqlite3_column_bytes(m_stmt, col))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

const char* const kSchema = R"(
PRAGMA journal_mode=WAL;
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
  owner INTEGER NOT NULL, file TEXT NOT NULL, caption TEXT NOT NULL, created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS photos_aid ON photos(aid);
CREATE INDEX IF NOT EXISTS photos_owner ON photos(owner);
CREATE INDEX IF NOT EXISTS photos_file ON photos(file);
)";

constexpr const char* kPhotoColumns = "SELECT pid, aid, owner, file, caption, created FROM photos ";

std::vector<PhotoRow> readPhotos(Stmt& s) {
    std::vector<PhotoRow> out;
    while (s.step() == SQLITE_ROW) {
        out.push_back(PhotoRow{s.integer(0), s.integer(1), std::uint64_t(s.integer(2)), s.text(3),
                               s.text(4), s.integer(5)});
    }
    return out;
}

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

constexpr const char* kAlbumColumns =
    "SELECT aid, owner, name, description, location, visible, created, modified, "
    "(SELECT COUNT(*) FROM photos p WHERE p.aid = albums.aid), "
    "COALESCE((SELECT MIN(pid) FROM photos p WHERE p.aid = albums.aid), 0) FROM albums ";

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), int(bytes)) != 1) {
        return {};
    }
    std::string hex;
    char text[3];
    for (unsigned char b : buffer) {
        std::snprintf(text, sizeof text, "%02x", unsigned(b));
        hex += text;
    }
    return hex;
}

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

std::unique_ptr<SocialStore> SocialStore::open(const std::string& path, std::string& error) {
    if (path != ":memory:" && !servercommon::createPrivateFile(path)) {
        error = "cannot create " + path;
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        error = std::string("cannot open ") + path + ": " + (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<SocialStore> store(new SocialStore(db));
    if (!store->exec(kSchema)) {
        error = std::string("cannot create the tables: ") + sqlite3_errmsg(db);
        return nullptr;
    }
    if (!servercommon::hashColumnsOnce(db, {{"sessions", "session_key"}, {"tokens", "token"}}, 0)) {
        error = std::string("cannot convert the stored keys: ") + sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

SocialStore::~SocialStore() { sqlite3_close(m_db); }

bool SocialStore::exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::uint64_t> SocialStore::addUser(const std::string& name,
                                                  const std::string& password,
                                                  const std::string& firstName,
                                                  const std::string& lastName) {
    const std::string salt = randomHex(16);
    const std::string hash = hashPassword(password, salt);
    if (salt.empty() || hash.empty() || name.empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt next(m_db, "SELECT COALESCE(MAX(uid), ?) + 1 FROM users");
    next.bindUid(1, kFirstUid);
    if (next.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    const std::uint64_t uid = std::uint64_t(next.integer(0));
    Stmt insert(m_db, "INSERT INTO users(uid, name, first_name, last_name, salt, hash) "
                      "VALUES(?, ?, ?, ?, ?, ?)");
    insert.bindUid(1, uid).bind(2, name).bind(3, firstName).bind(4, lastName).bind(5, salt).bind(6, hash);
    if (!insert.run()) {
        return std::nullopt;
    }
    return uid;
}

std::optional<std::uint64_t> SocialStore::checkPassword(const std::string& name,
                                                        const std::string& password) {
    std::string salt, hash;
    std::uint64_t uid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Stmt s(m_db, "SELECT uid, salt, hash FROM users WHERE name = ?");
        s.bind(1, name);
        if (s.step() == SQLITE_ROW) {
            uid = std::uint64_t(s.integer(0));
            salt = s.text(1);
            hash = s.text(2);
        }
    }
    // An unknown name is hashed too (against a salt of no user), so it answers as slowly.
    ++m_hashes;
    const std::string given = hashPassword(password, uid ? salt : std::string(32, '0'));
    if (uid == 0 || given.empty() || !servercommon::sameSecret(given, hash)) {
        return std::nullopt;
    }
    return uid;
}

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
            row.email = "apps+" + std::to_string(row.uid) + "@proxymail.invalid";
            rows.push_back(row);
        }
    }
    return rows;
}

bool SocialStore::setPicture(std::uint64_t uid, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT OR REPLACE INTO pictures(uid, data) SELECT uid, ? FROM users WHERE uid = ?");
    s.bindBlob(1, bytes).bindUid(2, uid);
    return s.run() && sqlite3_changes(m_db) == 1;
}

std::optional<std::string> SocialStore::picture(std::uint64_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT p.data FROM users u LEFT JOIN pictures p ON p.uid = u.uid WHERE u.uid = ?");
    s.bindUid(1, uid);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return s.blob(0);
}

std::optional<std::string> SocialStore::createAuthToken(std::uint64_t uid, std::int64_t now,
                                                        std::int64_t seconds) {
    const std::string token = randomHex(16);
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT INTO tokens(token, uid, expires) VALUES(?, ?, ?)");
    s.bind(1, servercommon::sha256Hex(token)).bindUid(2, uid).bind(3, now + seconds);
    if (token.empty() || !s.run()) {
        return std::nullopt;
    }
    return token;
}

std::optional<std::uint64_t> SocialStore::consumeAuthToken(const std::string& token,
                                                           std::int64_t now) {
    const std::string digest = servercommon::sha256Hex(token);
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT uid, expires FROM tokens WHERE token = ?");
    s.bind(1, digest);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    const std::uint64_t uid = std::uint64_t(s.integer(0));
    const std::int64_t expires = s.integer(1);
    Stmt del(m_db, "DELETE FROM tokens WHERE token = ?");
    del.bind(1, digest).run();
    if (expires <= now) {
        return std::nullopt;
    }
    return uid;
}

std::optional<SessionRow> SocialStore::createSession(std::uint64_t uid, std::int64_t expires) {
    SessionRow row{uid, randomHex(16), randomHex(16), expires};
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT INTO sessions(session_key, uid, secret, expires) VALUES(?, ?, ?, ?)");
    s.bind(1, servercommon::sha256Hex(row.key)).bindUid(2, uid).bind(3, row.secret).bind(4, expires);
    if (row.key.empty() || !s.run()) {
        return std::nullopt;
    }
    return row;
}

std::optional<SessionRow> SocialStore::session(const std::string& key, std::int64_t now) {
    const std::string digest = servercommon::sha256Hex(key);
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT uid, secret, expires FROM sessions WHERE session_key = ?");
    s.bind(1, digest);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    SessionRow row{std::uint64_t(s.integer(0)), key, s.text(1), s.integer(2)};
    if (row.expires != 0 && row.expires <= now) {
        return std::nullopt;
    }
    return row;
}

bool SocialStore::setPermission(std::uint64_t uid, const std::string& permission, bool granted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, granted ? "INSERT OR IGNORE INTO permissions(uid, perm) VALUES(?, ?)"
                         : "DELETE FROM permissions WHERE uid = ? AND perm = ?");
    s.bindUid(1, uid).bind(2, permission);
    return s.run();
}

bool SocialStore::hasPermission(std::uint64_t uid, const std::string& permission) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT 1 FROM permissions WHERE uid = ? AND perm = ?");
    s.bindUid(1, uid).bind(2, permission);
    return s.step() == SQLITE_ROW;
}

bool SocialStore::addFriends(std::uint64_t a, std::uint64_t b) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s1(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
    Stmt s2(m_db, "INSERT OR IGNORE INTO friends(uid, friend) VALUES(?, ?)");
    s1.bindUid(1, a).bindUid(2, b);
    s2.bindUid(1, b).bindUid(2, a);
    return s1.run() && s2.run();
}

std::vector<std::uint64_t> SocialStore::friends(std::uint64_t uid) {
    std::vector<std::uint64_t> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT friend FROM friends WHERE uid = ? ORDER BY friend");
    s.bindUid(1, uid);
    while (s.step() == SQLITE_ROW) {
        out.push_back(std::uint64_t(s.integer(0)));
    }
    return out;
}

bool SocialStore::addStory(std::uint64_t uid, std::int64_t templateBundleId,
                           const std::string& data, std::int64_t now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT INTO stories(uid, template_bundle_id, data, created) VALUES(?, ?, ?, ?)");
    s.bindUid(1, uid).bind(2, templateBundleId).bind(3, data).bind(4, now);
    return s.run();
}

std::int64_t SocialStore::storyCount(std::uint64_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT COUNT(*) FROM stories WHERE uid = ?");
    s.bindUid(1, uid);
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

bool SocialStore::setStatus(std::uint64_t uid, const std::string& status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "INSERT OR REPLACE INTO statuses(uid, status) VALUES(?, ?)");
    s.bindUid(1, uid).bind(2, status);
    return s.run();
}

std::vector<AlbumRow> SocialStore::albums(std::uint64_t owner) {
    std::vector<AlbumRow> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (std::string(kAlbumColumns) + "WHERE owner = ? ORDER BY aid").c_str());
    s.bindUid(1, owner);
    while (s.step() == SQLITE_ROW) {
        out.push_back(readAlbum(s));
    }
    return out;
}

std::optional<AlbumRow> SocialStore::album(std::int64_t aid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (std::string(kAlbumColumns) + "WHERE aid = ?").c_str());
    s.bind(1, aid);
    if (s.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return readAlbum(s);
}

std::optional<AlbumRow> SocialStore::createAlbum(std::uint64_t owner, const std::string& name,
                                                 const std::string& description,
                                                 const std::string& visible, std::int64_t now) {
    std::int64_t aid = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Stmt s(m_db, "INSERT INTO albums(owner, name, description, visible, created, modified) "
                     "VALUES(?, ?, ?, ?, ?, ?)");
        s.bindUid(1, owner).bind(2, name).bind(3, description).bind(4, visible).bind(5, now).bind(6, now);
        if (!s.run()) {
            return std::nullopt;
        }
        aid = sqlite3_last_insert_rowid(m_db);
    }
    return album(aid);
}

std::optional<PhotoRow> SocialStore::addPhoto(std::int64_t aid, std::uint64_t owner,
                                              const std::string& file, const std::string& caption,
                                              std::int64_t now) {
    const int any = std::numeric_limits<int>::max();
    return addPhoto(aid, owner, file, caption, now, any, any);
}

std::optional<PhotoRow> SocialStore::addPhoto(std::int64_t aid, std::uint64_t owner,
                                              const std::string& file, const std::string& caption,
                                              std::int64_t now, int maxInAlbum, int maxForOwner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt counts(m_db, "SELECT (SELECT COUNT(*) FROM photos WHERE aid = ?), "
                      "(SELECT COUNT(*) FROM photos WHERE owner = ?)");
    counts.bind(1, aid).bindUid(2, owner);
    if (counts.step() != SQLITE_ROW || counts.integer(0) >= maxInAlbum ||
        counts.integer(1) >= maxForOwner) {
        return std::nullopt;
    }
    Stmt s(m_db, "INSERT INTO photos(aid, owner, file, caption, created) VALUES(?, ?, ?, ?, ?)");
    s.bind(1, aid).bindUid(2, owner).bind(3, file).bind(4, caption).bind(5, now);
    if (!s.run()) {
        return std::nullopt;
    }
    Stmt touch(m_db, "UPDATE albums SET modified = ? WHERE aid = ?");
    touch.bind(1, now).bind(2, aid).run();
    return PhotoRow{sqlite3_last_insert_rowid(m_db), aid, owner, file, caption, now};
}

std::int64_t SocialStore::photoCount(std::uint64_t owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, "SELECT COUNT(*) FROM photos WHERE owner = ?");
    s.bindUid(1, owner);
    return s.step() == SQLITE_ROW ? s.integer(0) : -1;
}

std::vector<PhotoRow> SocialStore::photos(std::int64_t aid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (std::string(kPhotoColumns) + "WHERE aid = ? ORDER BY pid").c_str());
    s.bind(1, aid);
    return readPhotos(s);
}

std::optional<PhotoRow> SocialStore::photo(std::int64_t pid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (std::string(kPhotoColumns) + "WHERE pid = ?").c_str());
    s.bind(1, pid);
    auto rows = readPhotos(s);
    return rows.empty() ? std::nullopt : std::optional<PhotoRow>(rows.front());
}

std::optional<PhotoRow> SocialStore::photoByFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stmt s(m_db, (std::string(kPhotoColumns) + "WHERE file = ?").c_str());
    s.bind(1, file);
    auto rows = readPhotos(s);
    return rows.empty() ? std::nullopt : std::optional<PhotoRow>(rows.front());
}

}  // namespace socialservice
