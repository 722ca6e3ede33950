#include "common/Secure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace servercommon {

namespace {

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

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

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
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &size)) {
        return {};
    }
    return hex(digest, size);
}

bool sameSecret(const std::string& a, const std::string& b) {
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
        return 0;
    }
    if (n - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (s[i + k] & 0x3f);
    }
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return FileMade::Created;
    }
    if (errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return FileMade::Failed;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        struct stat link {};
        error = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                    ? path + " is a link to nothing"
                    : "cannot open " + path + ": " + std::strerror(errno);
        return FileMade::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file";
        return FileMade::Failed;
    }
    return FileMade::Existed;
}

namespace {

constexpr std::uint64_t kNearlyFullBytes = 1024 * 1024;
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Whether some process holds a lock on the bytes of the file: SQLite's locks on the database
// (from 1 GiB on) and the -shm's lock that every connection in WAL mode holds while open.
bool lockedByOthers(const std::string& path, off_t start, off_t length) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const bool held = ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

StartFiles::StartFiles(std::string folder, std::string database)
    : m_folder(std::move(folder)), m_database(std::move(database)) {
    for (std::size_t i = 0; i < std::size(kSideFiles); ++i) {
        struct stat st {};
        m_hadSide[i] = ::lstat((m_database + kSideFiles[i]).c_str(), &st) == 0 || errno != ENOENT;
    }
}

bool StartFiles::create(std::string& error) {
    if (!m_folder.empty() && ::mkdir(m_folder.c_str(), 0750) == 0) {
        m_madeFolder = true;
    }
    const FileMade made = createPrivateFile(m_database, error);
    if (made == FileMade::Created) {
        struct stat st {};
        if (::lstat(m_database.c_str(), &st) == 0) {
            m_madeDatabase = true;
            m_device = st.st_dev;
            m_inode = st.st_ino;
        }
    }
    return made != FileMade::Failed;
}

void StartFiles::takeBack() {
    constexpr off_t kDatabaseLocks = off_t(1) << 30;  // SQLite's lock bytes in the database
    constexpr off_t kShmOpenLock = 128;               // held by each connection in WAL mode
    const bool inUse = lockedByOthers(m_database, kDatabaseLocks, 512) ||
                       lockedByOthers(m_database + "-shm", kShmOpenLock, 1);
    if (!inUse) {
        for (std::size_t i = 0; i < std::size(kSideFiles); ++i) {
            const std::string side = m_database + kSideFiles[i];
            if (!m_hadSide[i] && isRegularFile(side)) {
                ::unlink(side.c_str());
            }
        }
        struct stat st {};
        if (m_madeDatabase && ::lstat(m_database.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == m_device && st.st_ino == m_inode) {
            ::unlink(m_database.c_str());
        }
    }
    if (m_madeFolder) {
        ::rmdir(m_folder.c_str());  // only when empty
    }
}

std::string databaseError(sqlite3* db) {
    if (!db) {
        return "no memory";
    }
    const int code = sqlite3_errcode(db);
    const int system = sqlite3_system_errno(db);
    bool full = code == SQLITE_FULL || system == ENOSPC || system == EDQUOT;
    // A write that failed where almost no room is left (the side files report ENOSPC as an
    // I/O error): the disk is full.
    const char* file = sqlite3_db_filename(db, "main");
    struct statvfs disk {};
    if (!full && code == SQLITE_IOERR && file && *file && ::statvfs(file, &disk) == 0) {
        full = std::uint64_t(disk.f_bavail) * disk.f_frsize < kNearlyFullBytes;
    }
    return full ? "the disk is full" : sqlite3_errmsg(db);
}

std::string foreignTable(sqlite3* db, std::initializer_list<const char*> own, bool& readable) {
    sqlite3_stmt* tables = nullptr;
    readable = sqlite3_prepare_v2(db,
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                                  -1, &tables, nullptr) == SQLITE_OK;
    std::string foreign;
    int step = SQLITE_DONE;
    while (readable && foreign.empty() && (step = sqlite3_step(tables)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(tables, 0);
        const std::string name = text ? reinterpret_cast<const char*>(text) : "";
        bool known = false;
        for (const char* table : own) {
            known = known || name == table;
        }
        if (!known) {
            foreign = name;
        }
    }
    readable = readable && (step == SQLITE_DONE || step == SQLITE_ROW);
    sqlite3_finalize(tables);
    return foreign;
}

bool hashColumnsOnce(sqlite3* db,
                     std::initializer_list<std::pair<const char*, const char*>> columns,
                     int fromVersion) {
    if (!exec(db, "SAVEPOINT hash_columns")) {
        return false;
    }
    sqlite3_stmt* version = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
              sqlite3_step(version) == SQLITE_ROW;
    const bool due = ok && sqlite3_column_int(version, 0) == fromVersion;
    sqlite3_finalize(version);
    for (const auto& [table, column] : columns) {
        if (!ok || !due) {
            break;
        }
        std::vector<std::pair<sqlite3_int64, std::string>> rows;
        sqlite3_stmt* select = nullptr;
        const std::string sql = std::string("SELECT rowid, ") + column + " FROM " + table;
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK;
        int step = SQLITE_DONE;
        while (ok && (step = sqlite3_step(select)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(select, 1);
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
            sqlite3_bind_text(update, 1, digest.data(), int(digest.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, rowid);
            ok = !digest.empty() && sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
    }
    if (ok && due) {
        ok = exec(db, "PRAGMA user_version = " + std::to_string(fromVersion + 1));
    }
    if (!ok) {
        exec(db, "ROLLBACK TO hash_columns");
        exec(db, "RELEASE hash_columns");
        return false;
    }
    return exec(db, "RELEASE hash_columns");
}

}  // namespace servercommon
