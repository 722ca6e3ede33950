#pragma once
// The social service's storage: one SQLite file, readable by its owner only when this creates
// it. Users with salted password hashes (PBKDF2-HMAC-SHA256), one-time login tokens and session
// keys (both kept as SHA-256 digests; files of the earlier schema are converted on open),
// sessions with expiry, profile pictures, permissions, friends, feed stories, statuses, albums and photos. Every
// statement is parameterised; one connection behind a lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace socialservice {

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
};

class SocialStore {
  public:
    static std::unique_ptr<SocialStore> open(const std::string& path, std::string& error);
    ~SocialStore();
    SocialStore(const SocialStore&) = delete;
    SocialStore& operator=(const SocialStore&) = delete;

    // A new user (login name unique); none when the name is taken or storage fails.
    std::optional<std::uint64_t> addUser(const std::string& name, const std::string& password,
                                         const std::string& firstName,
                                         const std::string& lastName);
    // The user of the name and password. An unknown name costs the same hashing as a known one.
    std::optional<std::uint64_t> checkPassword(const std::string& name,
                                               const std::string& password);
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
    std::optional<std::uint64_t> consumeAuthToken(const std::string& token, std::int64_t now);
    std::optional<SessionRow> createSession(std::uint64_t uid, std::int64_t expires);
    // The session of a key, when it exists and has not expired.
    std::optional<SessionRow> session(const std::string& key, std::int64_t now);

    bool setPermission(std::uint64_t uid, const std::string& permission, bool granted);
    bool hasPermission(std::uint64_t uid, const std::string& permission);
    bool addFriends(std::uint64_t a, std::uint64_t b);
    std::vector<std::uint64_t> friends(std::uint64_t uid);
    bool addStory(std::uint64_t uid, std::int64_t templateBundleId, const std::string& data,
                  std::int64_t now);
    std::int64_t storyCount(std::uint64_t uid);
    bool setStatus(std::uint64_t uid, const std::string& status);

    std::vector<AlbumRow> albums(std::uint64_t owner);
    std::optional<AlbumRow> album(std::int64_t aid);
    std::optional<AlbumRow> createAlbum(std::uint64_t owner, const std::string& name,
                                        const std::string& description, const std::string& visible,
                                        std::int64_t now);
    std::optional<PhotoRow> addPhoto(std::int64_t aid, std::uint64_t owner, const std::string& file,
                                      const std::string& caption, std::int64_t now);
    // The same, refused (nothing) when the album already holds maxInAlbum photos or the owner
    // maxForOwner.
    std::optional<PhotoRow> addPhoto(std::int64_t aid, std::uint64_t owner, const std::string& file,
                                      const std::string& caption, std::int64_t now, int maxInAlbum,
                                      int maxForOwner);
    std::int64_t photoCount(std::uint64_t owner);
    std::vector<PhotoRow> photos(std::int64_t aid);
    std::optional<PhotoRow> photo(std::int64_t pid);
    // The photo stored in the file of that name.
    std::optional<PhotoRow> photoByFile(const std::string& file);

  private:
    explicit SocialStore(sqlite3* db) : m_db(db) {}
    bool exec(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db;
    std::atomic<std::uint64_t> m_hashes{0};
};

// PBKDF2-HMAC-SHA256 of the password with the salt, as hexadecimal text.
std::string hashPassword(const std::string& password, const std::string& saltHex);
// Random bytes as hexadecimal text.
std::string randomHex(std::size_t bytes);

}  // namespace socialservice
