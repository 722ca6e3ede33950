#pragma once
// The social service's storage: one SQLite file, readable by its owner only when this creates
// it. Users with salted password hashes (PBKDF2-HMAC-SHA256), one-time login tokens and session
// keys (both kept as SHA-256 digests; files of the earlier schema are converted on open),
// sessions with expiry, profile pictures, permissions, friends, feed stories, statuses, albums and photos. Every
// statement is parameterised; one connection behind a lock.
//
// What a user writes is counted in bytes (texts and photo files, plus kRowBytes a row) in one
// running total a user, kept in the same transaction as the row: a write past the caller's quota
// stores nothing. A failed read or write says so (StoreError::Failed), so that a full disk never
// reads as a wrong password or an unknown session.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Secure.h"

struct sqlite3;

namespace socialservice {

// The longest text kept of each field a user writes, in bytes of UTF-8. Longer text is refused
// on the way in; rows stored before these limits are cut to them on the way out.
inline constexpr std::size_t kMaxUserNameBytes = 64;  // login name, first and last names
inline constexpr std::size_t kMaxAlbumNameBytes = 200;
inline constexpr std::size_t kMaxAlbumDescriptionBytes = 1024;
inline constexpr std::size_t kMaxCaptionBytes = 512;
inline constexpr std::size_t kMaxStatusBytes = 512;
inline constexpr std::size_t kMaxStoryBytes = 4096;  // a story's data, from a call or the page
// Counted against the quota for every row a user adds, besides its texts and files.
inline constexpr std::int64_t kRowBytes = 64;
inline constexpr std::int64_t kNoQuota = std::numeric_limits<std::int64_t>::max();

// Why a call stored or found nothing.
enum class StoreError {
    None,
    NotFound,   // no such row: an unknown name, a wrong password, an unknown or used token
    OverQuota,  // the owner's stored bytes would pass the quota
    Full,       // the album or the owner holds as many photos as allowed
    Failed,     // the database could not be read or written (a full disk, say)
};

struct UserRow {
    std::uint64_t uid = 0;
    std::string name, firstName, lastName, email;
};

struct SessionRow {
    std::uint64_t uid = 0;
    std::string key, secret;
    std::int64_t expires = 0;  // seconds since 1970
};

struct AlbumRow {
    std::int64_t aid = 0;
    std::uint64_t owner = 0;
    std::string name, description, location, visible;
    std::int64_t created = 0, modified = 0;
    std::int64_t coverPid = 0;
    int size = 0;
};

struct PhotoRow {
    std::int64_t pid = 0, aid = 0;
    std::uint64_t owner = 0;
    std::string file, caption;
    std::int64_t created = 0;
    std::int64_t bytes = 0;  // of the file; 0 when not known (rows of older files)
};

class SocialStore {
  public:
    // What a start adds: the users (their uids come back in `uids`, in order), then friendships
    // and pictures (bytes checked by the caller) of users stored already or added here.
    struct NewUser {
        std::string name, password, firstName, lastName;
    };
    struct StartAdditions {
        std::vector<NewUser> users;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> friends;
        std::vector<std::pair<std::uint64_t, std::string>> pictures;
        std::vector<std::uint64_t> uids;
    };
    // Opens the file (created when missing), refusing unchanged one that is not this service's
    // database by its mark and the shape of its tables. The tables, the conversion of files of an
    // earlier version and the start's additions are written in one transaction: nothing is
    // stored when any of it cannot be, and `error` says what, named from the first error. `vfs`
    // names the SQLite file layer to use (the default one when null). A full disk met by a write
    // later is told on standard error, once while it lasts.
    static std::unique_ptr<SocialStore> open(const std::string& path, StartAdditions& start,
                                             std::string& error, const char* vfs = nullptr);
    static std::unique_ptr<SocialStore> open(const std::string& path, std::string& error,
                                             const char* vfs = nullptr);
    ~SocialStore();
    SocialStore(const SocialStore&) = delete;
    SocialStore& operator=(const SocialStore&) = delete;

    // A new user (login name unique); none when the name is taken, a name is empty or longer
    // than kMaxUserNameBytes, or storage fails.
    std::optional<std::uint64_t> addUser(const std::string& name, const std::string& password,
                                         const std::string& firstName,
                                         const std::string& lastName);
    // The user of the name and password. An unknown name costs the same hashing as a known one.
    // `why` tells a wrong name or password (NotFound) from a store that cannot be read (Failed).
    std::optional<std::uint64_t> checkPassword(const std::string& name,
                                               const std::string& password,
                                               StoreError* why = nullptr);
    std::vector<UserRow> users(const std::vector<std::uint64_t>& uids);
    // The user's profile picture (file bytes, checked by the caller); false for an unknown user.
    bool setPicture(std::uint64_t uid, const std::string& bytes);
    // The stored picture, empty when the user has none; nothing for an unknown user.
    std::optional<std::string> picture(std::uint64_t uid);
    // Password hashes computed so far (each check costs one, known name or not).
    std::uint64_t passwordHashCount() const { return m_hashes.load(); }

    // A one-time login token, valid for the given seconds.
    std::optional<std::string> createAuthToken(std::uint64_t uid, std::int64_t now,
                                               std::int64_t seconds);
    // The token's user, once; an unknown, used or expired token is NotFound. A token that
    // cannot be marked used stays unused (Failed).
    std::optional<std::uint64_t> consumeAuthToken(const std::string& token, std::int64_t now,
                                                  StoreError* why = nullptr);
    // A new session; with keepPerUser >= 0 the user's older sessions past that many newest
    // ones are ended.
    std::optional<SessionRow> createSession(std::uint64_t uid, std::int64_t expires,
                                            int keepPerUser = -1);
    // The session of a key, when it exists and has not expired (NotFound otherwise, Failed when
    // the store cannot be read).
    std::optional<SessionRow> session(const std::string& key, std::int64_t now,
                                      StoreError* why = nullptr);
    // Removes the sessions and login tokens expired at `now` (sessions without an expiry stay):
    // the rows removed, -1 on failure.
    std::int64_t removeExpired(std::int64_t now);

    bool setPermission(std::uint64_t uid, const std::string& permission, bool granted);
    bool hasPermission(std::uint64_t uid, const std::string& permission);
    // Makes two users friends (false for one user alone).
    bool addFriends(std::uint64_t a, std::uint64_t b);
    std::vector<std::uint64_t> friends(std::uint64_t uid);
    // The writes below store nothing when the user's stored bytes with the new row would pass
    // `quota` (OverQuota) or the store fails (Failed).
    bool addStory(std::uint64_t uid, std::int64_t templateBundleId, const std::string& data,
                  std::int64_t now, std::int64_t quota = kNoQuota, StoreError* why = nullptr);
    std::int64_t storyCount(std::uint64_t uid);
    // Replaces the user's status: the quota counts the change.
    bool setStatus(std::uint64_t uid, const std::string& status, std::int64_t quota = kNoQuota,
                   StoreError* why = nullptr);
    // Bytes the user stores (see the head comment); -1 when the store cannot be read.
    std::int64_t usage(std::uint64_t uid);

    // The owner's albums, oldest first: all of them, or with newest >= 0 only that many of the
    // newest.
    std::vector<AlbumRow> albums(std::uint64_t owner, int newest = -1);
    std::optional<AlbumRow> album(std::int64_t aid);
    std::optional<AlbumRow> createAlbum(std::uint64_t owner, const std::string& name,
                                        const std::string& description, const std::string& visible,
                                        std::int64_t now, std::int64_t quota = kNoQuota,
                                        StoreError* why = nullptr);
    std::optional<PhotoRow> addPhoto(std::int64_t aid, std::uint64_t owner, const std::string& file,
                                      const std::string& caption, std::int64_t now);
    // The same, refused (nothing) when the album already holds maxInAlbum photos or the owner
    // maxForOwner (Full), or when the file's `bytes` and the row would pass the quota.
    std::optional<PhotoRow> addPhoto(std::int64_t aid, std::uint64_t owner, const std::string& file,
                                      const std::string& caption, std::int64_t now, int maxInAlbum,
                                      int maxForOwner, std::int64_t bytes = 0,
                                      std::int64_t quota = kNoQuota, StoreError* why = nullptr);
    std::int64_t photoCount(std::uint64_t owner);
    // The album's photos, oldest first: all, or with first >= 0 only the first that many.
    std::vector<PhotoRow> photos(std::int64_t aid, int first = -1);
    // Photos whose file size is not known yet (stored by an older version), and the size found
    // for one: counted for its owner from then on.
    std::vector<PhotoRow> photosOfUnknownSize();
    bool setPhotoBytes(std::int64_t pid, std::int64_t bytes);
    std::optional<PhotoRow> photo(std::int64_t pid);
    // The photo stored in the file of that name.
    std::optional<PhotoRow> photoByFile(const std::string& file);
    // Whether a photo row names the file; nothing when the store cannot be read.
    std::optional<bool> namesFile(const std::string& file);

  private:
    SocialStore(sqlite3* db, const std::string& path) : m_db(db), m_path(path), m_full(path) {}
    bool exec(const char* sql);
    static bool validUser(const std::string& name, const std::string& firstName,
                          const std::string& lastName);
    // With the lock held: a new user of the salted hash; on failure `taken` tells a name taken
    // and `error` the storage error.
    std::optional<std::uint64_t> insertUserLocked(const std::string& name,
                                                  const std::string& firstName,
                                                  const std::string& lastName,
                                                  const std::string& salt, const std::string& hash,
                                                  bool* taken = nullptr,
                                                  std::string* error = nullptr);
    // With a transaction open: counts the files' sizes and the users' stored bytes, once (from
    // user_version 1 to 2).
    bool countUsageOnceLocked();
    // With a transaction open: the start's additions; false with `error` when any fails.
    bool addAtStartLocked(StartAdditions& start,
                          const std::vector<std::pair<std::string, std::string>>& hashes,
                          std::string& error);
    // With the lock held and a transaction open: the user's stored bytes (-1 on failure), and
    // adds `delta` to them.
    std::int64_t usageLocked(std::uint64_t uid);
    // Whether `uid` may store `cost` more bytes within `quota`: Failed when its use cannot be read.
    StoreError roomLocked(std::uint64_t uid, std::int64_t cost, std::int64_t quota);
    bool chargeLocked(std::uint64_t uid, std::int64_t delta);

    std::mutex m_mutex;
    sqlite3* m_db;
    std::string m_path;
    servercommon::DiskFullLog m_full;
    std::atomic<std::uint64_t> m_hashes{0};
};

// PBKDF2-HMAC-SHA256 of the password with the salt, as hexadecimal text.
std::string hashPassword(const std::string& password, const std::string& saltHex);
// Random bytes as hexadecimal text.
std::string randomHex(std::size_t bytes);

}  // namespace socialservice
