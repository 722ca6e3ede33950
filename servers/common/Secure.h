#pragma once
// Small safety helpers shared by the servers: digests, UTF-8 checks, private files, and the
// one-time migration of a stored column to its digests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

struct sqlite3;

namespace servercommon {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);
// HMAC-SHA256 of the message under the key, hexadecimal.
std::string hmacSha256Hex(const std::string& key, const std::string& message);
// Equal strings, compared in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(const std::string& text);
// Well-formed UTF-8 of characters XML 1.0 allows: no control characters but tab, line feed and
// carriage return, no U+FFFE or U+FFFF.
bool isXmlText(const std::string& text);
// The text with every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string asUtf8(const std::string& text);

// What became of a database file asked for.
enum class FileMade { Created, Existed, Failed };
// Creates the file readable and writable by the owner only, unless a file is there already. A
// link to nothing is refused (its target may be on a disk that is away), as is anything that
// is not a regular file; `error` says why.
FileMade createPrivateFile(const std::string& path, std::string& error);

// The database and its -wal, -shm and -journal as one start finds them, so that a start that
// fails can take back what it made and nothing else: a folder it made, the database file it
// created, and the side files that were not there before, while no other process has the
// database open. Links are never removed.
class StartFiles {
  public:
    // `folder` is made by create() when missing ("" for none).
    StartFiles(std::string folder, std::string database);
    StartFiles(const StartFiles&) = delete;
    StartFiles& operator=(const StartFiles&) = delete;
    // Makes the folder and the database file when missing; false with `error` when either
    // cannot be (see createPrivateFile).
    bool create(std::string& error);
    // Removes what this start made. Call it with the database closed.
    void takeBack();

  private:
    std::string m_folder, m_database;
    bool m_madeFolder = false;
    bool m_madeDatabase = false;
    unsigned long long m_device = 0, m_inode = 0;  // of the database file made
    bool m_hadSide[3] = {};                        // -wal, -shm, -journal
};

// The text of the database's last error, naming a full disk as such.
std::string databaseError(sqlite3* db);

// The first table of the database that is none of `own` (SQLite's own tables aside), "" when
// there is none or the names cannot be read (`readable` false then).
std::string foreignTable(sqlite3* db, std::initializer_list<const char*> own, bool& readable);

// Replaces every value of the columns (table, column) by its sha256Hex, once: the database's
// user_version goes from `fromVersion` to `fromVersion + 1` with the change, inside the caller's
// transaction when there is one. True when done or not needed.
bool hashColumnsOnce(sqlite3* db,
                     std::initializer_list<std::pair<const char*, const char*>> columns,
                     int fromVersion);

}  // namespace servercommon
