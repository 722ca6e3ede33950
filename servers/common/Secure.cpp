/*
 * Gathers hex SHA-256 and HMAC digests, a constant-time comparison of secrets, UTF-8 checks and
 * repair, and creation of a file with owner-only permissions. StartFiles notes the folder,
 * database and side files it finds or makes at start, so takeBack can remove only what it made,
 * and only when no other process holds the database. The SQLite part turns failures into readable
 * reasons and classifies an opened database by application_id, user_version and normalised schema
 * against the current and older formats. It also hashes chosen columns once inside a savepoint,
 * advancing user_version so that a second run does nothing.
 */
#include "common/Secure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace servercommon {

namespace {

// Lowercase, two digits per byte with the high half first: byte 0xa5 becomes "a5", so a SHA-256
// digest gives 64 characters.
std::string hex(const unsigned char* bytes, unsigned int size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// SQLite's error text is not passed back here; callers read the reason from the connection through
// databaseError.
bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// An empty string marks a failure to compute; hashColumnsOnce checks for it before storing a
// digest.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    return hex(digest, size);
}

std::string hmacSha256Hex(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // HMAC returns null on failure, which gives an empty string.
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &size)) {
        return {};
    }
    return hex(digest, size);
}

bool sameSecret(const std::string& a, const std::string& b) {
    // Lengths are compared openly, and differing lengths return at once; only equal-length
    // contents go through CRYPTO_memcmp, whose time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i], 0 when there is none; its code point in
// `point`.
std::size_t sequenceAt(const unsigned char* s, std::size_t n, std::size_t i,
                       std::uint32_t& point) {
    const unsigned char c = s[i];
    std::size_t length = 0;
    point = c;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        point = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        point = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        point = c & 0x07;
    } else {
        // Here fall continuation bytes 0x80 to 0xbf used as a lead, 0xc0 and 0xc1, which could
        // only encode overlong forms, and 0xf5 and above.
        return 0;
    }
    // A sequence cut off by the end of the text is refused rather than read past it.
    if (n - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (s[i + k] & 0x3f);
    }
    // Refuses overlong three- and four-byte forms, values past U+10FFFF that an 0xf4 lead can
    // still build, and UTF-16 surrogates: e0 80 80 decodes to 0 (overlong), and ed a0 80 decodes
    // to U+D800 (surrogate).
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10ffff ||
        (point >= 0xd800 && point <= 0xdfff)) {
        return 0;
    }
    return length;
}

}  // namespace

namespace {

// Every character well-formed and accepted by `allowed`.
template <typename Allowed>
bool allCharacters(const std::string& text, Allowed allowed) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t point = 0;
    // Empty text passes; the loop steps by each sequence's length and stops at the first malformed
    // sequence or refused code point.
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        length = sequenceAt(s, text.size(), i, point);
        if (length == 0 || !allowed(point)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isUtf8(const std::string& text) {
    return allCharacters(text, [](std::uint32_t) { return true; });
}

bool isXmlText(const std::string& text) {
    return allCharacters(text, [](std::uint32_t c) {
        // The characters XML 1.0 allows are tab, line feed, carriage return and everything from
        // U+0020 except U+FFFE and U+FFFF; sequenceAt has already refused surrogates.
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c != 0xfffe && c != 0xffff);
    });
}

std::string asUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    std::uint32_t point = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(s, text.size(), i, point);
        // A byte that starts no well-formed sequence becomes U+FFFD, and the scan moves one byte
        // on. A cut-off e2 82 at the end therefore gives two replacement characters: e2 is too
        // short, then 82 is a continuation byte used as a lead.
        if (length == 0) {
            out += "\xef\xbf\xbd";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

FileMade createPrivateFile(const std::string& path, std::string& error) {
    // O_CREAT with O_EXCL makes the file only when nothing is at the path and does not follow a
    // link there; a link fails with EEXIST instead. Mode 0600 is further narrowed by the umask,
    // and the file is left empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return FileMade::Created;
    }
    if (errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return FileMade::Failed;
    }
    // An existing entry is accepted only if stat, which follows links, finds a regular file, so a
    // link to one counts as existing; its permissions are not changed.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int why = errno;
        // When stat fails, lstat tells a dangling link (ENOENT) or a loop (ELOOP) apart from other
        // errors for the message.
        struct stat link {};
        const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        error = isLink && why == ENOENT  ? path + " is a link to nothing"
                : isLink && why == ELOOP ? path + " is a link loop"
                                         : "cannot open " + path + ": " + std::strerror(why);
        return FileMade::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file";
        return FileMade::Failed;
    }
    return FileMade::Existed;
}

namespace {

// Suffixes SQLite adds to the database path for its write-ahead log, shared memory and rollback
// journal; m_hadSide follows the same order.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Whether some process holds a lock on the bytes of the file: SQLite's locks on the database
// (from 1 GiB on) and the -shm's lock that every connection in WAL mode holds while open.
bool lockedByOthers(const std::string& path, off_t start, off_t length) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // A missing file counts as unlocked; any other failure to open counts as locked, so takeBack
    // leaves the files alone when it cannot tell.
    if (fd < 0) {
        return errno != ENOENT;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // F_GETLK reports whether a write lock on the range would conflict; record locks held by this
    // process do not conflict, so only other processes show, and a failed call counts as held.
    const bool held = ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // lstat, so a link, even to a file, is not a regular file and is not removed.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

StartFiles::StartFiles(std::string folder, std::string database)
    : m_folder(std::move(folder)), m_database(std::move(database)), m_real(m_database) {}

bool StartFiles::create(std::string& error) {
    // When mkdir fails, for instance because the folder exists, m_madeFolder stays false, so
    // takeBack never removes a folder it did not make.
    if (!m_folder.empty() && ::mkdir(m_folder.c_str(), 0750) == 0) {
        m_madeFolder = true;
    }
    const FileMade made = createPrivateFile(m_database, error);
    if (made == FileMade::Failed) {
        return false;
    }
    struct stat st {};
    // Device and inode of the created file are kept so takeBack removes that file only, not one
    // put at the same path later.
    if (made == FileMade::Created && ::lstat(m_database.c_str(), &st) == 0) {
        m_madeDatabase = true;
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    // The resolved path is where the side files lie, so they are looked for next to it.
    char* real = ::realpath(m_database.c_str(), nullptr);
    if (!real) {
        error = "cannot open " + m_database + ": " + std::strerror(errno);
        return false;
    }
    m_real = real;
    std::free(real);
    for (std::size_t i = 0; i < std::size(kSideFiles); ++i) {
        // A side file that exists, or whose state cannot be told, counts as already there and is
        // never removed by takeBack.
        m_hadSide[i] = ::lstat((m_real + kSideFiles[i]).c_str(), &st) == 0 || errno != ENOENT;
    }
    // Set only after every side file was checked; without it takeBack removes no side file.
    m_noted = true;
    return true;
}

void StartFiles::takeBack() {
    constexpr off_t kDatabaseLocks = off_t(1) << 30;  // SQLite's lock bytes in the database
    constexpr off_t kShmOpenLock = 128;               // held by each connection in WAL mode
    // The 512 bytes from 1 GiB span SQLite's pending, reserved and shared lock bytes. Any lock
    // there, or on the -shm's byte 128, means another process has the database open, and then no
    // file is deleted.
    const bool inUse = lockedByOthers(m_real, kDatabaseLocks, 512) ||
                       lockedByOthers(m_real + "-shm", kShmOpenLock, 1);
    if (!inUse) {
        for (std::size_t i = 0; m_noted && i < std::size(kSideFiles); ++i) {
            const std::string side = m_real + kSideFiles[i];
            if (!m_hadSide[i] && isRegularFile(side)) {
                ::unlink(side.c_str());
            }
        }
        struct stat st {};
        // Removes the database only while it is still the regular file create made, with the same
        // device and inode.
        if (m_madeDatabase && ::lstat(m_database.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == m_device && st.st_ino == m_inode) {
            ::unlink(m_database.c_str());
        }
    }
    // Tried even when the database is in use; rmdir fails unless the folder is empty, so a folder
    // still holding files stays.
    if (m_madeFolder) {
        ::rmdir(m_folder.c_str());  // only when empty
    }
}

namespace {

bool isFullDisk(int code, int system) {
    // Extended codes keep their primary code in the low byte, so SQLITE_IOERR_WRITE reads as
    // SQLITE_IOERR. An I/O or open error counts as a full disk only with ENOSPC or EDQUOT.
    const int primary = code & 0xff;
    return primary == SQLITE_FULL ||
           ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) &&
            (system == ENOSPC || system == EDQUOT));
}

// " (N bytes free)" on the disk of the file, "" when it cannot be told.
std::string freeSpace(const std::string& file) {
    struct statvfs disk {};
    if (file.empty() || ::statvfs(file.c_str(), &disk) != 0) {
        return "";
    }
    // Blocks free to unprivileged users times the fragment size, widened to 64 bits before
    // multiplying.
    return " (" + std::to_string(std::uint64_t(disk.f_bavail) * disk.f_frsize) + " bytes free)";
}

// The folder of a path ("." when it names none).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "db" gives ".", "/db" gives "/", and "data/db" gives "data".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Tries the widest cause first: a read-only mount, then the file's write permission, then its
// folder's, falling back to SQLite's message.
std::string readOnlyError(const std::string& file, int system, const char* message) {
    struct statvfs disk {};
    if (system == EROFS ||
        (!file.empty() && ::statvfs(file.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY))) {
        return "the disk is mounted read-only";
    }
    if (!file.empty() && ::access(file.c_str(), W_OK) != 0) {
        return "the file is read-only";
    }
    if (!file.empty() && ::access(folderOf(file).c_str(), W_OK) != 0) {
        return "its folder is read-only";
    }
    return message;
}

}  // namespace

bool diskFull(sqlite3* db) {
    return db && isFullDisk(sqlite3_extended_errcode(db), sqlite3_system_errno(db));
}

std::string databaseError(sqlite3* db) {
    // sqlite3_open_v2 leaves a null connection when it cannot allocate one.
    if (!db) {
        return "no memory";
    }
    const int code = sqlite3_extended_errcode(db);
    const int system = sqlite3_system_errno(db);
    // A database in memory or a temporary one has an empty or null file name; file is then empty,
    // and the disk checks are skipped.
    const char* name = sqlite3_db_filename(db, "main");
    const std::string file = name ? name : "";
    const char* message = sqlite3_errmsg(db);
    const int primary = code & 0xff;
    // Causes are tried in turn: full disk, locks, read-only storage, the shared-memory file, then
    // the system error.
    if (isFullDisk(code, system)) {
        return "the disk is full" + freeSpace(file);
    }
    if (primary == SQLITE_BUSY) {
        return "the database is locked by another process";
    }
    if (primary == SQLITE_LOCKED) {
        return "the database is locked by another connection";
    }
    struct statvfs disk {};
    const bool readOnlyDisk =
        !file.empty() && ::statvfs(file.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY);
    // An open or I/O failure counts as read-only only when the disk itself is mounted read-only.
    if (primary == SQLITE_READONLY || system == EROFS ||
        ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && readOnlyDisk)) {
        return readOnlyError(file, system, message);
    }
    if (code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMSIZE ||
        code == SQLITE_IOERR_SHMMAP || code == SQLITE_IOERR_SHMLOCK) {
        const std::string shm = file + "-shm";
        struct stat st {};
        // A -shm that exists but is a folder, a link or a device is named as such; otherwise the
        // system error is added when there is one.
        if (::lstat(shm.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return shm + " is not a file";
        }
        return "cannot use " + shm + (system ? std::string(": ") + std::strerror(system) : "");
    }
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && system != 0) {
        return std::string(message) + ": " + std::strerror(system);
    }
    return message;
}

void DiskFullLog::failed(sqlite3* db) {
    // Only disk-full failures are logged; others pass silently here.
    if (diskFull(db)) {
        full(db);
    }
}

void DiskFullLog::full(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    fullAt(file ? file : "");
}

void DiskFullLog::fullAt(const std::string& where) {
    // exchange makes the message print once for the life of the log, even when several threads
    // fail at once.
    if (!m_told.exchange(true)) {
        const std::string line = std::string(program_invocation_short_name) + ": cannot write " +
                                 m_path + ": the disk is full" + freeSpace(where) + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

namespace {

// SQL text with its spacing made one form: runs of white space as one space, none next to
// brackets and commas; quoted text as it is.
std::string normalSql(const std::string& sql) {
    // "CREATE TABLE t ( a INT ,b )" becomes "CREATE TABLE t(a INT,b)"; letter case and quoted text
    // are kept as written.
    std::string out;
    char quote = 0;
    bool space = false;
    const auto punctuation = [](char c) { return c == '(' || c == ')' || c == ','; };
    for (const char c : sql) {
        if (quote) {
            out += c;
            // Inside quotes every character is copied; a doubled quote closes and reopens the
            // string, which copies the same.
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        // A run of white space becomes one space only between two words; none is written at the
        // start, next to a bracket or comma, or at the end, since a trailing run is never flushed.
        if (space && !out.empty() && !punctuation(c) && !punctuation(out.back())) {
            out += ' ';
        }
        space = false;
        out += c;
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        }
    }
    return out;
}

// Every schema object of the database by "type name", with its normalised SQL ("" for the
// indexes SQLite makes itself); false when it cannot be read.
bool schemaOf(sqlite3* db, std::map<std::string, std::string>& objects) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master", -1, &s,
                           nullptr) != SQLITE_OK) {
        return false;
    }
    int step = SQLITE_DONE;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        const auto text = [s](int column) {
            const auto* t = sqlite3_column_text(s, column);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        // Keys like "table users" make the comparison independent of row order, and the value
        // names the owning table, so an index on another table differs; autoindexes have no SQL
        // and give "on t: ".
        objects[text(0) + " " + text(1)] = "on " + text(2) + ": " + normalSql(text(3));
    }
    sqlite3_finalize(s);
    // False when stepping ended in an error; objects may then hold the rows read so far.
    return step == SQLITE_DONE;
}

bool pragmaNumber(sqlite3* db, const char* pragma, std::int64_t& value) {
    sqlite3_stmt* s = nullptr;
    const bool ok = sqlite3_prepare_v2(db, pragma, -1, &s, nullptr) == SQLITE_OK &&
                    sqlite3_step(s) == SQLITE_ROW;
    // value is 0 on failure; sqlite3_finalize accepts the null statement a failed prepare leaves.
    value = ok ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    return ok;
}

// The size of the database's file: 0 for a file no one wrote yet and for a database in memory,
// -1 when it cannot be told.
sqlite3_int64 fileBytes(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    sqlite3_file* file = nullptr;
    if (!name || !*name) {
        return 0;
    }
    sqlite3_int64 size = -1;
    // Asks SQLite's VFS for the main file's handle and its size; a handle without methods gives
    // -1.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        return -1;
    }
    return size;
}

// The objects the statements make in an empty database.
std::map<std::string, std::string> shapeOf(const char* schema) {
    std::map<std::string, std::string> objects;
    sqlite3* db = nullptr;
    // Builds the schema in a fresh in-memory database, so the expected objects pass through the
    // same schemaOf and normalSql as the found ones. If the schema fails to run, the map is empty,
    // and difference then calls every found object not ours.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        exec(db, schema)) {
        schemaOf(db, objects);
    }
    sqlite3_close(db);
    return objects;
}

// What makes `found` other than `wanted`: the first object of ours missing or of another shape,
// or one that is not ours.
std::string difference(const std::map<std::string, std::string>& found,
                       const std::map<std::string, std::string>& wanted) {
    // Found objects are checked first, in the map's alphabetical order, so an extra or changed
    // object is reported before a missing one; "" means the same objects with the same SQL.
    for (const auto& [object, sql] : found) {
        const auto ours = wanted.find(object);
        if (ours == wanted.end()) {
            return "it holds the " + object;
        }
        if (ours->second != sql) {
            return object + (object.rfind("table ", 0) == 0 ? " has other columns"
                                                            : " is made otherwise");
        }
    }
    for (const auto& [object, sql] : wanted) {
        if (!found.count(object)) {
            return "it has no " + object;
        }
    }
    return "";
}

}  // namespace

std::string unfinishedTransaction(const std::string& path, const char* vfs) {
    const std::string journal = path + "-journal";
    struct stat st {};
    // Empty text means nothing to report: no path, a database in memory, or no journal beside it.
    if (path.empty() || path == ":memory:" || ::lstat(journal.c_str(), &st) != 0) {
        return "";
    }
    // A connection that may not write reports a journal it would have to roll back.
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    // vfs may be null for SQLite's default. The prepare's result is ignored; the extended code
    // left on the connection tells whether reading hit a journal needing rollback.
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, vfs);
    if (code == SQLITE_OK) {
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master", -1, &s, nullptr);
        code = sqlite3_extended_errcode(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (code != SQLITE_READONLY_ROLLBACK) {
        return "";
    }
    // The journal's header: 8 bytes of magic, its record count, a checksum seed, then the pages
    // the database had before the transaction (big-endian).
    unsigned char header[20] = {};
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool read = fd >= 0 && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    if (fd >= 0) {
        ::close(fd);
    }
    // Bytes 16 to 19, big-endian: 00 00 00 05 reads as 5 pages.
    const std::uint32_t pagesBefore = std::uint32_t(header[16]) << 24 |
                                      std::uint32_t(header[17]) << 16 |
                                      std::uint32_t(header[18]) << 8 | header[19];
    // A journal whose header was read whole and records 0 pages before the transaction is not
    // reported; an unreadable header is.
    return read && pagesBefore == 0
               ? ""
               : "it has an unfinished transaction to roll back (" + journal + ")";
}

DatabaseKind classifyDatabase(sqlite3* db, std::int32_t mark, const DatabaseFormat& current,
                              const std::vector<DatabaseFormat>& older) {
    DatabaseKind kind;
    std::int64_t pages = 0, application = 0, version = 0;
    std::map<std::string, std::string> found;
    // query_only keeps this probe from writing to the database; it is turned off again on both
    // paths.
    if (!exec(db, "PRAGMA query_only = 1") || !pragmaNumber(db, "PRAGMA page_count", pages) ||
        !pragmaNumber(db, "PRAGMA application_id", application) ||
        !pragmaNumber(db, "PRAGMA user_version", version) || !schemaOf(db, found)) {
        kind.why = databaseError(db);
        exec(db, "PRAGMA query_only = 0");
        return kind;
    }
    exec(db, "PRAGMA query_only = 0");
    kind.version = int(version);
    const auto hasVersion = [&](const DatabaseFormat& format) {
        return std::find(format.versions.begin(), format.versions.end(), int(version)) !=
                   format.versions.end();
    };
    const std::map<std::string, std::string> own = shapeOf(current.schema);
    // At most one page, no objects and a zero-byte file: a database no one has written.
    if (pages <= 1 && found.empty() && fileBytes(db) == 0) {
        kind.kind = DatabaseKind::Empty;
        return kind;
    }
    kind.kind = DatabaseKind::Foreign;
    // A database with our mark must match the current schema exactly and carry one of its
    // versions; it is never taken as an older format.
    if (application == mark) {
        kind.why = difference(found, own);
        if (kind.why.empty() && !hasVersion(current)) {
            kind.why = "it is of version " + std::to_string(version);
        }
        kind.kind = kind.why.empty() ? DatabaseKind::Own : DatabaseKind::Foreign;
        return kind;
    }
    // Any other non-zero mark is another program's.
    if (application != 0) {
        kind.why = "it is marked as another program's (application_id " +
                   std::to_string(application) + ")";
        return kind;
    }
    // An unmarked database is tried against the older formats in order and takes the first whose
    // versions and schema both match. With version 2 and older[0] listing 1 and 2 in the same
    // shape, the result is Older with index 0.
    for (std::size_t i = 0; i < older.size(); ++i) {
        if (hasVersion(older[i]) && difference(found, shapeOf(older[i].schema)).empty()) {
            kind.kind = DatabaseKind::Older;
            kind.older = i;
            return kind;
        }
    }
    // Otherwise the reason is the difference from the current schema, or, when the shape matches,
    // the missing mark.
    kind.why = difference(found, own);
    if (kind.why.empty()) {
        kind.why = "it is of version " + std::to_string(version) + " and has no mark";
    }
    return kind;
}

bool hashColumnsOnce(sqlite3* db,
                     std::initializer_list<std::pair<const char*, const char*>> columns,
                     int fromVersion, std::string& error) {
    // The savepoint holds every update and the version bump, so a failure anywhere undoes them
    // all.
    if (!exec(db, "SAVEPOINT hash_columns")) {
        error = databaseError(db);
        return false;
    }
    sqlite3_stmt* version = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
              sqlite3_step(version) == SQLITE_ROW;
    // Runs only when user_version equals fromVersion, then sets fromVersion + 1. With fromVersion
    // 3, a database at 3 is hashed and left at 4, and a second call sees 4 and returns true having
    // done nothing.
    const bool due = ok && sqlite3_column_int(version, 0) == fromVersion;
    sqlite3_finalize(version);
    for (const auto& [table, column] : columns) {
        if (!ok || !due) {
            break;
        }
        // All rows are read before any is updated, so the select never runs over rows it has
        // changed.
        std::vector<std::pair<sqlite3_int64, std::string>> rows;
        sqlite3_stmt* select = nullptr;
        const std::string sql = std::string("SELECT rowid, ") + column + " FROM " + table;
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK;
        int step = SQLITE_DONE;
        while (ok && (step = sqlite3_step(select)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(select, 1);
            // column_bytes keeps embedded zero bytes; a NULL value becomes the empty string and is
            // stored as its digest.
            rows.emplace_back(sqlite3_column_int64(select, 0),
                              text ? std::string(reinterpret_cast<const char*>(text),
                                                 std::size_t(sqlite3_column_bytes(select, 1)))
                                   : std::string());
        }
        ok = ok && step == SQLITE_DONE;
        sqlite3_finalize(select);
        sqlite3_stmt* update = nullptr;
        const std::string set =
            std::string("UPDATE ") + table + " SET " + column + " = ?1 WHERE rowid = ?2";
        ok = ok && sqlite3_prepare_v2(db, set.c_str(), -1, &update, nullptr) == SQLITE_OK;
        for (const auto& [rowid, value] : rows) {
            if (!ok) {
                break;
            }
            const std::string digest = sha256Hex(value);
            // SQLITE_TRANSIENT makes SQLite copy the digest, which goes out of scope each turn.
            sqlite3_bind_text(update, 1, digest.data(), int(digest.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, rowid);
            ok = !digest.empty() && sqlite3_step(update) == SQLITE_DONE;
            if (!ok) {
                error = digest.empty() ? "cannot compute a digest" : databaseError(db);
            }
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
    }
    if (ok && due) {
        ok = exec(db, "PRAGMA user_version = " + std::to_string(fromVersion + 1));
    }
    if (!ok) {
        if (error.empty()) {
            error = databaseError(db);  // before the rollback clears it
        }
        // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE then ends it.
        exec(db, "ROLLBACK TO hash_columns");
        exec(db, "RELEASE hash_columns");
        return false;
    }
    // Releasing commits the work when no outer transaction was open.
    if (!exec(db, "RELEASE hash_columns")) {
        error = databaseError(db);
        return false;
    }
    return true;
}

}  // namespace servercommon
