#pragma once
// Small safety helpers shared by the servers: digests, UTF-8 checks, private files, errors named
// from what failed, the check that a database is the server's own, and the one-time migration
// of a stored column to its digests.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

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
// link to nothing or a link loop is refused (a link's target may be on a disk that is away), as
// is anything that is not a regular file; `error` says why.
FileMade createPrivateFile(const std::string& path, std::string& error);

// The database and its -wal, -shm and -journal as one start finds them, so that a start that
// fails can take back what it made and nothing else: a folder it made, the database file it
// created, and the side files that were not there before, while no other process has the
// database open. Links are never removed. The database's real path (links followed) is found
// once, by create(): the side files are those beside it, where SQLite makes them.
class StartFiles {
  public:
    // `folder` is made by create() when missing ("" for none).
    StartFiles(std::string folder, std::string database);
    StartFiles(const StartFiles&) = delete;
    StartFiles& operator=(const StartFiles&) = delete;
    // Makes the folder and the database file when missing and finds the file's real path; false
    // with `error` when any of it cannot be (see createPrivateFile).
    bool create(std::string& error);
    // The database's real path once create() succeeded: the path to open.
    const std::string& database() const { return m_real; }
    // Removes what this start made. Call it with the database closed.
    void takeBack();

  private:
    std::string m_folder, m_database, m_real;
    bool m_madeFolder = false;
    bool m_madeDatabase = false;
    bool m_noted = false;                          // side files noted beside m_real
    unsigned long long m_device = 0, m_inode = 0;  // of the database file made
    bool m_hadSide[3] = {};                        // -wal, -shm, -journal
};

// What the database's last error is, named from SQLite's extended code and the system's error
// number: a full disk (with its free bytes), a lock held by another process, a read-only file
// or disk, a side file that is no file. Read it right after the call that failed.
std::string databaseError(sqlite3* db);
// Whether the database's last error is a full disk (SQLITE_FULL, ENOSPC or EDQUOT).
bool diskFull(sqlite3* db);

// Tells once on standard error that the disk of a database is full, while it lasts: again only
// after a write went through.
class DiskFullLog {
  public:
    explicit DiskFullLog(std::string path) : m_path(std::move(path)) {}
    // A write went through.
    void stored() { m_told = false; }
    // A write on `db` failed: call it right after the call that failed.
    void failed(sqlite3* db);
    // A write on `db` met a full disk, whatever the connection's last error says now.
    void full(sqlite3* db);
    // A write of a file at `where` met a full disk.
    void fullAt(const std::string& where);

  private:
    std::string m_path;
    std::atomic<bool> m_told{false};
};

// A shape a server's database has had: the statements that make its tables and indexes in an
// empty database, and the user_version values files of that shape carry.
struct DatabaseFormat {
    const char* schema;
    std::vector<int> versions;
};

// What a server finds in the database it is given, told from reads alone.
struct DatabaseKind {
    enum Kind {
        Empty,    // a file of no bytes (or a database in memory): the server's to make
        Own,      // the server's mark, the current format's shape and version
        Older,    // no mark, the shape and version of an older format (`older` its index)
        Foreign,  // anything else: `why` says what differs
        Failed,   // it could not be read: `why` says why
    };
    Kind kind = Failed;
    std::size_t older = 0;
    int version = 0;
    std::string why;
};

// Why the database at `path` cannot be read without writing it, "" when it can: a journal beside
// it of a transaction another connection left unfinished, which reading would roll back. A
// journal whose database was empty before its transaction does not count: rolled back, the file
// is empty again and was no one's data.
std::string unfinishedTransaction(const std::string& path, const char* vfs);

// Classifies the database open on `db` against the server's mark (its application_id) and its
// formats, comparing every table, index, view and trigger (their SQL, spacing aside) with what
// the formats' statements make. Runs with query_only set: nothing is written.
DatabaseKind classifyDatabase(sqlite3* db, std::int32_t mark, const DatabaseFormat& current,
                              const std::vector<DatabaseFormat>& older);

// Replaces every value of the columns (table, column) by its sha256Hex, once: the database's
// user_version goes from `fromVersion` to `fromVersion + 1` with the change, inside the caller's
// transaction when there is one. True when done or not needed; otherwise `error` is the first
// failure (databaseError).
bool hashColumnsOnce(sqlite3* db,
                     std::initializer_list<std::pair<const char*, const char*>> columns,
                     int fromVersion, std::string& error);

}  // namespace servercommon
