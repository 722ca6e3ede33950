// Both servers' stores on a database they must not or cannot use: the start is refused with a
// line that names what happened (another program's database, a link loop, a lock, a full or
// read-only disk, a side file that is no file), and the file stays as it was. Databases of every
// older format open and are converted. A full disk while running is told once while it lasts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "ScoreFirstFormat.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "common/Secure.h"
#include "score/ScoreStore.h"
#include "social/SocialStore.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string, so a
// missing database compares equal to an empty one.
std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the statements on the database, made when missing.
void runSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it does not exist. ASSERT_EQ only returns from this
    // function, so callers that must stop check HasFatalFailure themselves.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // sqlite3_exec runs each statement of the text in turn and stops at the first one that fails.
    // The failure message carries the whole SQL and SQLite's error for it.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::int64_t pragma(const std::string& file, const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("PRAGMA " + name).c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        value = sqlite3_column_int64(s, 0);
    }
    // sqlite3_finalize and sqlite3_close accept null, so both run whichever step failed.
    // sqlite3_open can hand back a handle even when it fails, and this closes it too.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// The default file layer, but waits for a lock take no time: a busy timeout runs out at once.
const char* noWaitVfs() {
    // A copy of the default VFS under its own name. Every method but xSleep stays the real one, so
    // files open, read and lock as usual. The static lambda builds it once, on the first call.
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs copy = *sqlite3_vfs_find(nullptr);
        copy.zName = "no-wait";
        copy.xSleep = [](sqlite3_vfs*, int) { return 0; };
        return copy;
    }();
    // Registered once, with makeDflt 0, so the process default VFS stays as it was. If
    // registration fails the function gives nullptr instead of the name.
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? vfs.zName : nullptr;
}

// The default file layer on a disk that takes `roomLeft` more bytes: a write past them fails
// as on a full disk (negative: no limit). Its syncs take no time: nothing here outlives the
// process.
std::int64_t roomLeft = -1;
// One entry per distinct method table the real VFS hands out: the real table, and the copy with a
// counted xWrite that files are pointed at. A deque keeps existing elements in place as more are
// appended, so the addresses given to open files stay valid for the whole process.
std::deque<std::pair<const sqlite3_io_methods*, sqlite3_io_methods>> roomMethods;

// A VFS that opens each file through the default VFS, then points the file at a copy of its method
// table whose writes draw on roomLeft. pAppData keeps the real default VFS for the delegation.
const char* roomVfs() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs copy = *sqlite3_vfs_find(nullptr);
        copy.zName = "room";
        copy.pAppData = sqlite3_vfs_find(nullptr);
        copy.xOpen = [](sqlite3_vfs* self, const char* name, sqlite3_file* file, int flags,
                        int* out) {
            auto* real = static_cast<sqlite3_vfs*>(self->pAppData);
            const int rc = real->xOpen(real, name, file, flags, out);
            // A failed open, or one that set no methods, is handed back untouched. SQLite then
            // never calls through a table of ours for that file.
            if (rc != SQLITE_OK || !file->pMethods)
                return rc;
            // Files that share a real method table share one copy, so the deque grows only by the
            // number of distinct tables seen.
            auto at = std::find_if(roomMethods.begin(), roomMethods.end(),
                                   [&](const auto& m) { return m.first == file->pMethods; });
            if (at == roomMethods.end()) {
                sqlite3_io_methods methods = *file->pMethods;
                methods.xWrite = [](sqlite3_file* f, const void* data, int bytes,
                                    sqlite3_int64 offset) {
                    // Each write subtracts its size before it is forwarded. Example: roomLeft 4096
                    // and a 4096-byte page leave 0 and succeed; the next 4096-byte write leaves
                    // -4096 and gets SQLITE_FULL. Only the write that takes the budget below zero
                    // fails. The negative value left behind reads as no limit, so writes after it
                    // pass.
                    if (roomLeft >= 0 && (roomLeft -= bytes) < 0)
                        return SQLITE_FULL;
                    // The file holds the address of our copy, and this looks that address up to
                    // find the real table whose xWrite does the writing.
                    for (const auto& [realMethods, ours] : roomMethods)
                        if (&ours == f->pMethods)
                            return realMethods->xWrite(f, data, bytes, offset);
                    // Reached only when the file's methods are none of the copies in roomMethods.
                    return SQLITE_IOERR_WRITE;
                };
                methods.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
                roomMethods.emplace_back(file->pMethods, methods);  // stays where it is
                at = std::prev(roomMethods.end());
            }
            // From here on the file calls through the copy: counted writes and instant syncs, with
            // every other method the real one.
            file->pMethods = &at->second;
            return rc;
        };
        return copy;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? vfs.zName : nullptr;
}

// One of the two servers' stores: open returns "" when the store opened, else its error.
struct Server {
    // Shown in failure messages, to tell which store a result came from.
    const char* name;
    const char* notOurs;  // how it refuses another program's database
    // Called with a path and a VFS name, or nullptr when no VFS is asked for. It returns "" on
    // success, else the store's error text.
    std::function<std::string(const std::string& path, const char* vfs)> open;
};

// The store that open returns is only tested and not kept. It goes out of scope as the lambda
// returns, so each call is one start.
const Server kScore{"score", "is not the score server's", [](const std::string& path, const char* vfs) {
                        std::string error;
                        return scoreserver::ScoreStore::open(path, error, vfs) ? "" : error;
                    }};
const Server kSocial{"social", "is not the social service's",
                     [](const std::string& path, const char* vfs) {
                         std::string error;
                         return socialservice::SocialStore::open(path, error, vfs) ? "" : error;
                     }};


// The text a child returns when no small disk could be mounted. Callers compare against it to skip
// the case rather than fail it.
constexpr const char* kNoDisk = "(no small disk here)";

// Runs `run` in a child process over a file system of `bytes` mounted at `folder`: what it
// returned, with its standard error after it when `withErrors`; kNoDisk when no disk could be
// mounted.
std::string onSmallDisk(const std::string& folder, std::size_t bytes,
                        const std::function<std::string()>& run, std::string* errors = nullptr) {
    int out[2], err[2];
    // Two pipes, one for the child's result and one for its standard error. Failing to make them
    // gives a text that matches no expectation.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return "(no pipe)";
    // The child starts with a copy of the test's memory, so `run` sees the same captures, and the
    // mount and the disk are its own.
    const pid_t pid = ::fork();
    // Everything the child does, including gtest failures it records, dies with it at _exit. Only
    // the text written to out[1] and its standard error reach the parent.
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        // mountSmallDisk's result decides whether `run` executes or the child reports kNoDisk.
        const std::string said = mountSmallDisk(folder, bytes) ? run() : kNoDisk;
        // _exit skips destructors and atexit handlers, so the child never runs the parent's test
        // teardown.
        const bool written = ::write(out[1], said.data(), said.size()) == ssize_t(said.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Reads until end of file or an error, then closes the descriptor.
    const auto readAll = [](int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(n));
        ::close(fd);
        return text;
    };
    const std::string said = readAll(out[0]);
    const std::string stderrText = readAll(err[0]);
    ::waitpid(pid, nullptr, 0);
    if (errors)
        *errors = stderrText;
    return said;
}

// Everything before the last '/', for example "t/disk/data.sqlite" gives "t/disk". A path with no
// '/' comes back whole, since rfind gives npos and substr(0, npos) takes it all.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Fills the disk of the folder: a file of every byte it still takes.
void fillDisk(const std::string& folder) {
    // Nothing is written when the file cannot be created. The file is left in the folder, and the
    // test in the child removes it by name to free the disk.
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    // Whole blocks first, until a write fails or writes nothing.
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    // Then single bytes, to use up room smaller than a block that would fail a 4096-byte write.
    while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

// A database made by the server (its mark, its current tables), closed.
void madeBy(const Server& server, const std::string& path) {
    // Opened through the default VFS and closed at once, leaving a file with the server's mark and
    // tables.
    const std::string error = server.open(path, nullptr);
    ASSERT_EQ(error, "") << server.name;
}

// Picks by address, so only kScore and kSocial themselves map to each other. Any other Server,
// even a copy of kSocial, gives kScore.
const Server& other(const Server& server) { return &server == &kScore ? kSocial : kScore; }

std::string pick(const Server& server, const std::string& score, const std::string& social) {
    return &server == &kScore ? score : social;
}

// Sets the SQL of the table's entry in the schema to `sql` (an expression of the old `sql`).
void editSchema(const std::string& path, const std::string& table, const std::string& sql) {
    // writable_schema lets the stored CREATE text be rewritten without touching the table's pages.
    // `sql` is an SQL expression evaluated per row, for example replace(sql, 'name TEXT', 'name
    // BLOB'), so the next connection reads a changed column type over the old data.
    runSql(path, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = " + sql +
                     " WHERE name = '" + table + "'; PRAGMA writable_schema = OFF;");
}

// Made at `path` from its bytes, with no side files.
void putFile(const std::string& path, const std::string& bytes) {
    // Side files go first, so a log or journal left from an earlier try is not applied to the
    // fresh bytes on the next open. remove reports a missing file by returning false and does not
    // throw.
    for (const char* side : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(path + side);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names of the side files present, joined: for example "-wal-shm", or "" when there are none.
std::string sideFiles(const std::string& path) {
    std::string found;
    for (const char* side : {"-wal", "-shm", "-journal"})
        found += std::filesystem::exists(path + side) ? side : "";
    return found;
}

// The side files of the database as they are: the log's and the journal's bytes, whether there
// is a -shm (its bytes are the readers' shared memory), and the kind of one that is no file.
std::string sideFilesOf(const std::string& path) {
    // Each side contributes its name even when absent, so a file appearing or disappearing changes
    // the text.
    std::string state;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        struct stat st {};
        state += std::string("\n") + side + ": ";
        // lstat does not follow links, so a link, a FIFO or a folder at a side's name all show as
        // "(not a file)".
        if (::lstat((path + side).c_str(), &st) == 0)
            state += !S_ISREG(st.st_mode)            ? "(not a file)"
                     : std::string(side) == "-shm" ? "(there)"
                                                     : bytesOf(path + side);
    }
    return state;
}

// The tables of each older format of the servers, as those versions made them.
const std::string& kScoreFirst = kScoreFirstFormat;
// The first social format: the WAL journal mode and ten tables as the first version made them.
// Each later format below is the one before it plus more statements.
const std::string kSocialFirst =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE users(uid INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, first_name TEXT NOT "
    "NULL, last_name TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL);"
    "CREATE TABLE tokens(token TEXT PRIMARY KEY, uid INTEGER NOT NULL, expires INTEGER NOT NULL);"
    "CREATE TABLE sessions(session_key TEXT PRIMARY KEY, uid INTEGER NOT NULL, secret TEXT NOT "
    "NULL, expires INTEGER NOT NULL);"
    "CREATE TABLE permissions(uid INTEGER NOT NULL, perm TEXT NOT NULL, PRIMARY KEY(uid, perm));"
    "CREATE TABLE friends(uid INTEGER NOT NULL, friend INTEGER NOT NULL, PRIMARY KEY(uid, friend));"
    "CREATE TABLE stories(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL, template_bundle_id "
    "INTEGER NOT NULL, data TEXT NOT NULL, created INTEGER NOT NULL);"
    "CREATE TABLE statuses(uid INTEGER PRIMARY KEY, status TEXT NOT NULL);"
    "CREATE TABLE albums(aid INTEGER PRIMARY KEY, owner INTEGER NOT NULL, name TEXT NOT NULL, "
    "description TEXT NOT NULL, location TEXT NOT NULL DEFAULT '', visible TEXT NOT NULL, "
    "created INTEGER NOT NULL, modified INTEGER NOT NULL);"
    "CREATE TABLE photos(pid INTEGER PRIMARY KEY, aid INTEGER NOT NULL, owner INTEGER NOT NULL, "
    "file TEXT NOT NULL, caption TEXT NOT NULL, created INTEGER NOT NULL);";
// The first format plus two indexes on photos.
const std::string kSocialPhotoIndexes = kSocialFirst +
                                        "CREATE INDEX photos_aid ON photos(aid);"
                                        "CREATE INDEX photos_owner ON photos(owner);";
// The photo-index format plus a pictures table.
const std::string kSocialPictures =
    kSocialPhotoIndexes + "CREATE TABLE pictures(uid INTEGER PRIMARY KEY, data BLOB NOT NULL);";
// The pictures format plus an index on photos.file, the newest of the older formats here.
const std::string kSocialPhotoFiles = kSocialPictures + "CREATE INDEX photos_file ON photos(file);";

// Each row sets up one thing at the database path. Then each store starts on it through
// StartFiles, and the result must carry the expected text with the file and side files unchanged.
// Rows with smallDisk run inside a child over a mounted disk.
TEST(DatabaseFailures, EachStartOnADatabaseItMustNotOrCannotUseSaysWhatItIsAndChangesNothing) {
    struct Row {
        const char* what;
        // Makes what the start finds at `path` (folder: where it is).
        std::function<void(const Server&, const std::string& path)> make;
        // Expected text is matched as a substring after placeholder expansion. An empty entry
        // means the start must succeed and change the file.
        std::string says[2];       // for the score server, the social service; "{}": refused as
                                   // another program's database with the rest after it
        std::size_t smallDisk = 0;  // bytes of a disk mounted over the folder, 0 for none
        // The VFS handed to the store's open; nullptr gives the default.
        const char* vfs = nullptr;
    };
    // A users table with columns that neither store's users table has, holding one row.
    const std::string usersOfAnotherShape =
        "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT, device TEXT);"
        "INSERT INTO users VALUES(1, 'a', 'my-device-text');";
    // The locked-database row opens a connection that must outlive both make and start. The loop
    // closes every holder after each start and clears the list.
    std::vector<sqlite3*> holders;  // connections that hold a lock for a row
    const Row rows[] = {
        {"another program's users table",
         [&](const Server&, const std::string& path) { runSql(path, usersOfAnotherShape); },
         {"{}: table users has other columns", "{}: table users has other columns"}},
        {"another program's sessions table",
         [](const Server&, const std::string& path) {
             // The score store has no sessions table, so it reports a table it does not own. The
             // social store has one, so it reports a column mismatch instead.
             runSql(path, "CREATE TABLE sessions(session_key TEXT, uid INTEGER, expires INTEGER);"
                          "INSERT INTO sessions VALUES('key-in-the-clear', 1, 0);");
         },
         {"{}: it holds the table sessions", "{}: table sessions has other columns"}},
        {"another program's friends table",
         [](const Server&, const std::string& path) {
             // Same split as sessions: friends is foreign to the score store and of another shape
             // to the social store.
             runSql(path, "CREATE TABLE friends(a INTEGER, b INTEGER); INSERT INTO friends VALUES(1, 2);");
         },
         {"{}: it holds the table friends", "{}: table friends has other columns"}},
        {"another program's users table with a view and a trigger",
         [&](const Server&, const std::string& path) {
             runSql(path, usersOfAnotherShape +
                              "CREATE VIEW names AS SELECT name FROM users;"
                              "CREATE TRIGGER stamp AFTER INSERT ON users BEGIN SELECT 1; END;");
         },
         {"{}: table users has other columns", "{}: table users has other columns"}},
        {"its own tables and a view",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             runSql(path, "CREATE VIEW names AS SELECT name FROM users;");
         },
         {"{}: it holds the view names", "{}: it holds the view names"}},
        {"its own tables and a trigger",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             runSql(path, "CREATE TRIGGER stamp AFTER INSERT ON users BEGIN SELECT 1; END;");
         },
         {"{}: it holds the trigger stamp", "{}: it holds the trigger stamp"}},
        {"its own tables, one with a column more",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             runSql(path, "ALTER TABLE users ADD COLUMN extra TEXT;");
         },
         {"{}: table users has other columns", "{}: table users has other columns"}},
        {"its own tables under another program's mark",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // Any application_id other than the server's own counts as another program's mark.
             runSql(path, "PRAGMA application_id = 12345;");
         },
         {"{}: it is marked as another program's", "{}: it is marked as another program's"}},
        {"the other server's database",
         [](const Server& server, const std::string& path) { madeBy(other(server), path); },
         {"{}: it is marked as another program's", "{}: it is marked as another program's"}},
        {"its own tables unmarked, of a version it never wrote",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // An application_id of 0 counts as no mark. A user_version of 7 names the version in
             // the refusal.
             runSql(path, "PRAGMA application_id = 0; PRAGMA user_version = 7;");
         },
         {"{}: it is of version 7 and has no mark", "{}: it is of version 7 and has no mark"}},
        {"its own tables, one with a column fewer",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // Each store drops a column its own users table has.
             runSql(path, pick(server, "ALTER TABLE users DROP COLUMN created;",
                               "ALTER TABLE users DROP COLUMN last_name;"));
         },
         {"{}: table users has other columns", "{}: table users has other columns"}},
        {"its own tables, a column of another type",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             editSchema(path, "users", "replace(sql, 'name TEXT', 'name BLOB')");
         },
         {"{}: table users has other columns", "{}: table users has other columns"}},
        {"another program's database whose log is not yet written back",
         [](const Server&, const std::string& path) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             // Turns off the checkpoint on close, so the notes table and its row stay only in the
             // -wal. The start can name notes only by reading the log, and the check below
             // requires the log to be left as it was.
             sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(t);"
                                        "INSERT INTO notes VALUES('kept in the log');",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         },
         {"{}: it holds the table notes", "{}: it holds the table notes"}},
        {"another program's database with a journal to roll back",
         [](const Server&, const std::string& path) {
             const std::string made = path + "-made";
             // A large row first, so the transaction below touches more pages than a one-page
             // cache holds.
             runSql(made, "CREATE TABLE notes(t); INSERT INTO notes VALUES(zeroblob(40000));");
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
             // cache_size 1 makes the open transaction spill changed pages into the main file
             // before commit. The journal then holds the originals and the file holds uncommitted
             // changes: a hot journal.
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN;"
                                        "UPDATE notes SET t = randomblob(40000);"
                                        "INSERT INTO notes VALUES(randomblob(40000));",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             std::filesystem::copy_file(made, path);  // as a crash in the transaction leaves it
             std::filesystem::copy_file(made + "-journal", path + "-journal");
             // Closed only after the copies, so the copied journal is still the live one of an
             // unfinished transaction.
             sqlite3_close(db);
         },
         {"cannot read {path}: it has an unfinished transaction to roll back",
          "cannot read {path}: it has an unfinished transaction to roll back"}},
        {"a new database whose first transaction was cut off",
         [](const Server&, const std::string& path) {
             // Same spill on a brand-new file: the table and row exist only in the uncommitted
             // transaction. Rolling back leaves nothing the store rejects, so this row expects the
             // start to succeed.
             const std::string made = path + "-made";
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; CREATE TABLE notes(t);"
                                        "INSERT INTO notes VALUES(randomblob(40000));",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             std::filesystem::copy_file(made, path);
             std::filesystem::copy_file(made + "-journal", path + "-journal");
             sqlite3_close(db);
             // Confirms the spill reached the copied file. An empty copy would not test a cut-off
             // transaction.
             ASSERT_GT(bytesOf(path).size(), 0u);
         },
         {"", ""}},
        {"a file that is no database",
         [](const Server&, const std::string& path) { std::ofstream(path) << "no database"; },
         {"cannot read {path}: file is not a database", "cannot read {path}: file is not a database"}},
        {"a link loop",
         [](const Server&, const std::string& path) { ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0); },
         {"{path} is a link loop", "{path} is a link loop"}},
        {"a link to nothing",
         [](const Server&, const std::string& path) {
             // A link whose target never exists.
             ASSERT_EQ(::symlink((path + "-away").c_str(), path.c_str()), 0);
         },
         {"{path} is a link to nothing", "{path} is a link to nothing"}},
        {"a database another process holds locked",
         [&](const Server& server, const std::string& path) {
             madeBy(server, path);
             sqlite3* holder = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
             holders.push_back(holder);
             // BEGIN IMMEDIATE takes the write lock and keeps it until the holder is closed after
             // the start. noWaitVfs makes the store's busy timeout end at once instead of waiting
             // it out.
             ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         {"cannot read {path}: the database is locked by another process",
          "cannot read {path}: the database is locked by another process"},
         0, noWaitVfs()},
        {"a FIFO at its -shm on a small disk with room",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // A FIFO where the -shm side file goes, on a disk with room, so only the side file's
             // kind is at fault.
             ASSERT_EQ(::mkfifo((path + "-shm").c_str(), 0600), 0);
         },
         {"{path}-shm is not a file", "{path}-shm is not a file"}, 512 * 1024},
        {"a new database on a full disk",
         [](const Server&, const std::string& path) { fillDisk(folderOf(path)); },
         {"{path}: the disk is full (", "{path}: the disk is full ("}, 64 * 1024},
        {"its own database on a full disk",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // The server's own database already exists, then the disk is filled, so the start
             // fails at its first write.
             fillDisk(folderOf(path));
         },
         {"the disk is full (", "the disk is full ("}, 512 * 1024},
        {"a new database on a small disk with room", [](const Server&, const std::string&) {},
         {"", ""}, 512 * 1024},
        {"its own database on a disk mounted read-only",
         [](const Server& server, const std::string& path) {
             madeBy(server, path);
             // MS_REMOUNT | MS_RDONLY remounts the small disk read-only after the database is
             // made. This runs in the child, inside its own mount.
             ASSERT_EQ(::mount("none", folderOf(path).c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                               nullptr),
                       0);
         },
         {"cannot read {path}: the disk is mounted read-only",
          "cannot read {path}: the disk is mounted read-only"},
         512 * 1024},
    };
    const Server* servers[] = {&kScore, &kSocial};
    for (const Row& row : rows) {
        for (int s = 0; s < 2; ++s) {
            const Server& server = *servers[s];
            // A fresh folder per row and server, so nothing carries from one case to the next.
            TempDir dir;
            const std::string folder = dir.file("disk");
            std::filesystem::create_directory(folder);
            const std::string path = folder + "/data.sqlite";
            // What the start said, and whether the file changed.
            const auto start = [&] {
                row.make(server, path);
                // In the child a fatal failure cannot reach the parent, so it becomes text that
                // matches no expectation.
                if (::testing::Test::HasFatalFailure())
                    return std::string("(not made)");
                // Taken after make, so they describe the scene the start meets, not an empty
                // folder.
                const std::string before = bytesOf(path), sides = sideFilesOf(path);
                // As the programs start: what a failed start made is taken back.
                servercommon::StartFiles made("", path);
                std::string said;
                // The store opens only when StartFiles.create succeeds. When the open returns an
                // error, takeBack is called so the failed start leaves nothing behind.
                if (made.create(said)) {
                    said = server.open(made.database(), row.vfs);
                    if (!said.empty())
                        made.takeBack();
                }
                // Appends marks for a changed file, and, only for a start that said something, for
                // changed side files. A clean refusal is the error text alone.
                return said + (bytesOf(path) == before ? "" : " (the file changed)") +
                       (said.empty() || sideFilesOf(path) == sides ? "" : " (side files changed)");
            };
            const std::string said =
                row.smallDisk ? onSmallDisk(folder, row.smallDisk, start) : start();
            // Closed after each start, while the scene is still in place for the start to meet.
            for (sqlite3* holder : holders)
                sqlite3_close(holder);
            holders.clear();
            // Where mounting is not allowed, the small-disk rows are skipped, not failed.
            if (said == kNoDisk)
                continue;  // where the system lets no test mount a disk
            std::string says = row.says[s];
            // Expands the first "{}" to the path plus the server's refusal phrase, and the first
            // "{path}" to the path. Example: the score server's "{}: table users has other
            // columns" becomes "<path> is not the score server's: table users has other columns".
            for (const auto& [mark, text] :
                 {std::pair<std::string, std::string>{"{}", path + " " + server.notOurs},
                  {"{path}", path}}) {
                if (const std::size_t at = says.find(mark); at != std::string::npos)
                    says.replace(at, mark.size(), text);
            }
            // An empty expectation means the start succeeded and changed the file, so exactly the
            // changed-file mark is said.
            if (says.empty())
                EXPECT_EQ(said, " (the file changed)") << server.name << ", " << row.what << ": made";
            else
                EXPECT_NE(said.find(says), std::string::npos)
                    << server.name << ", " << row.what << ": " << said << "\n  wanted: " << says;
            if (!says.empty()) {
                // Every refusal must leave the database and its side files as they were.
                EXPECT_EQ(said.find(" changed)"), std::string::npos)
                    << server.name << ", " << row.what;
            }
            // A case that is not about a full disk must not blame one.
            if (std::string(row.what).find("full") == std::string::npos) {
                EXPECT_EQ(said.find("full"), std::string::npos) << server.name << ", " << row.what;
            }
        }
    }
}

TEST(DatabaseFailures, ADatabaseOfEveryOlderFormatOpensConvertedAndServes) {
    // Ann's device id and session key in the clear. Formats that store digests get their sha256
    // instead.
    const std::string device = "device-ann", key = "key-ann";
    const std::string salt = "00112233445566778899aabbccddeeff";
    // Stored with ann, so the converted store must still accept the password "pw".
    const std::string hash = socialservice::hashPassword("pw", salt);
    // Ann with uid 4294967297 (2^32 + 1, above 32 bits) and one session keyed by `key`, or by its
    // sha256 hex when `digests`.
    const auto annAndKey = [&](bool digests) {
        return "INSERT INTO users VALUES(4294967297, 'ann', 'Ann', 'A', '" + salt + "', '" + hash +
               "'); INSERT INTO sessions VALUES('" +
               (digests ? servercommon::sha256Hex(key) : key) + "', 4294967297, 'secret', 0);";
    };
    // Ann as a score player with no id given, so the table assigns it. The device is in the clear
    // or as a digest.
    const auto annsDevice = [&](bool digests) {
        return "INSERT INTO users(name, name_key, device, created) VALUES('Ann', 'ann', '" +
               (digests ? servercommon::sha256Hex(device) : device) + "', '2020-01-01 00:00:00');";
    };
    struct Row {
        const char* what;
        bool score;
        std::function<void(const std::string& path)> make;
    };
    // Files of the current tables from before databases were marked.
    const auto unmarked = [](bool score, const std::string& path, const std::string& rows) {
        madeBy(score ? kScore : kSocial, path);
        runSql(path, "PRAGMA application_id = 0;" + rows);
    };
    const Row rows[] = {
        {"scores, the first files, device ids in the clear", true,
         [&](const std::string& path) { runSql(path, kScoreFirst + annsDevice(false)); }},
        {"scores, the first files, device ids as digests", true,
         [&](const std::string& path) {
             // user_version 1 goes with the digested device ids, telling this format from the
             // first one.
             runSql(path, kScoreFirst + annsDevice(true) + "PRAGMA user_version = 1;");
         }},
        {"scores, the current tables unmarked", true,
         [&](const std::string& path) { unmarked(true, path, annsDevice(true)); }},
        {"social, the first files, keys in the clear", false,
         [&](const std::string& path) { runSql(path, kSocialFirst + annAndKey(false)); }},
        {"social, photo indexes", false,
         [&](const std::string& path) {
             runSql(path, kSocialPhotoIndexes + annAndKey(true) + "PRAGMA user_version = 1;");
         }},
        {"social, pictures", false,
         [&](const std::string& path) {
             runSql(path, kSocialPictures + annAndKey(true) + "PRAGMA user_version = 1;");
         }},
        {"social, the photo file index", false,
         [&](const std::string& path) {
             runSql(path, kSocialPhotoFiles + annAndKey(true) + "PRAGMA user_version = 1;");
         }},
        {"social, the current tables unmarked", false,
         [&](const std::string& path) { unmarked(false, path, annAndKey(true)); }},
    };
    TempDir marks;
    // Fresh databases of the current code, whose mark and version each converted file must end up
    // with.
    madeBy(kScore, marks.file("score.sqlite"));
    madeBy(kSocial, marks.file("social.sqlite"));
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.file("data.sqlite");
        row.make(path);
        // The second round opens the already converted file, so conversion must also leave a file
        // that opens as the store's own. The score value differs per round, 100 and 101.
        for (int round = 0; round < 2; ++round) {  // the second open finds its own database
            std::string error;
            if (row.score) {
                auto store = scoreserver::ScoreStore::open(path, error);
                ASSERT_TRUE(store) << row.what << ": " << error;
                // The only player inserted is ann, expected at account 1 with the clear device id.
                EXPECT_TRUE(store->ownsAccount(1, device)) << row.what;
                EXPECT_TRUE(store->addScore(1, device, "cone", 0, 100 + round)) << row.what;
            } else {
                auto store = socialservice::SocialStore::open(path, error);
                ASSERT_TRUE(store) << row.what << ": " << error;
                // The password check returns ann's uid, which must have survived conversion
                // intact.
                EXPECT_EQ(store->checkPassword("ann", "pw"), 4294967297ull) << row.what;
                // The session is looked up by the clear key. Formats that stored it in the clear
                // must have been converted to match.
                EXPECT_TRUE(store->session(key, 100)) << row.what;
                EXPECT_TRUE(store->addStory(4294967297ull, 1, "{}", 100)) << row.what;
            }
        }
        const std::string marked = marks.file(row.score ? "score.sqlite" : "social.sqlite");
        // Each converted file carries the same application_id and user_version as a file the
        // current code made.
        EXPECT_EQ(pragma(path, "application_id"), pragma(marked, "application_id")) << row.what;
        EXPECT_EQ(pragma(path, "user_version"), pragma(marked, "user_version")) << row.what;
    }
}

// The social service's start on a disk that fills while it writes, at each point of it: the new
// users, friendships and pictures it adds and the conversion of an older format each fail naming
// the full disk, and the file is as it was. The files keep a page cache of one page, so the
// start's writes reach the disk statement by statement.
TEST(DatabaseFailures, TheSocialStartOnADiskThatFillsNamesTheFullDiskAndChangesNothing) {
    using socialservice::SocialStore;
    const std::string salt = "00112233445566778899aabbccddeeff";
    // Users a and b, plus 400 users n0000 to n0399 with uids from 4294968000, each a friend of b,
    // so the tables span many pages. default_cache_size is stored in the file, so every later
    // connection keeps a one-page cache.
    const std::string twoUsers =
        "INSERT INTO users VALUES(4294967297, 'a', 'A', 'A', '" + salt + "', 'h');"
        "INSERT INTO users VALUES(4294967298, 'b', 'B', 'B', '" + salt + "', 'h');"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) "
        "INSERT INTO users SELECT 4294968000 + i, printf('n%04d', i), 'N', 'N', '" + salt +
        "', 'h' FROM n;"
        "INSERT INTO friends SELECT uid, 4294967298 FROM users WHERE uid >= 4294968000;"
        "PRAGMA default_cache_size = 1;";
    // The current format with the users above.
    const auto own = [&](const std::string& path) {
        madeBy(kSocial, path);
        runSql(path, twoUsers);
    };
    // The first social format with the same users and a session key in the clear, which the start
    // must convert.
    const auto older = [&](const std::string& path) {
        runSql(path, kSocialFirst + twoUsers +
                         "INSERT INTO sessions VALUES('key-in-the-clear', 4294967297, 's', 0);");
    };
    using Additions = SocialStore::StartAdditions;
    const std::string picture(20000, 'p');
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> make;
        Additions start;  // new users get uids from 4294969000 on
        // Example: mostRoom 1 << 20 with step 4096 tries 0, 4096, ... 1048576, which is 257 rooms,
        // then -1. mostRoom 0 tries only 0 and -1.
        std::int64_t mostRoom, step;  // rooms tried: from none up by `step`, then no limit
    };
    const Row rows[] = {
        {"its own database, new users at both ends of the names", own,
         Additions{{{"c", "pw", "C", "C"}, {"z", "pw", "Z", "Z"}}, {}, {}, {}}, 0, 4096},
        {"its own database, friends and a picture", own,
         Additions{{}, {{4294967297ull, 4294968000ull}, {4294967298ull, 4294967297ull}},
                   {{4294967297ull, picture}}, {}},
         1 << 20, 4096},
        {"an older format converted, with friends and a picture", older,
         Additions{{}, {{4294967297ull, 4294968000ull}, {4294967298ull, 4294967297ull}},
                   {{4294968000ull, picture}}, {}},
         1 << 20, 8192},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.file("data.sqlite");
        row.make(path);
        const std::string before = bytesOf(path);
        int failures = 0;
        bool opened = false;
        std::vector<std::int64_t> rooms;
        for (std::int64_t room = 0; room <= row.mostRoom; room += row.step)
            rooms.push_back(room);
        // The last try has no limit, so each row ends with an open that can succeed.
        rooms.push_back(-1);
        for (const std::int64_t room : rooms) {
            // Every try starts from the same bytes with no side files, so a failed try cannot
            // leave work for the next.
            putFile(path, before);
            // Each try gets its own copy of the additions.
            Additions start = row.start;
            std::string error;
            // The budget covers only this open. Resetting it after keeps later file work in the
            // test from counting against it.
            roomLeft = room;
            opened = SocialStore::open(path, start, error, roomVfs()) != nullptr;
            roomLeft = -1;
            // The first room big enough ends the row. Tries with more room would only repeat the
            // success.
            if (opened)
                break;
            ++failures;
            EXPECT_NE(error.find(path + ": the disk is full"), std::string::npos)
                << row.what << ", room " << room << ": " << error;
            // A start refused for lack of room must leave the exact bytes it found.
            EXPECT_TRUE(bytesOf(path) == before) << row.what << ", room " << room << ": changed";
            EXPECT_EQ(sideFiles(path), "") << row.what << ", room " << room;
        }
        EXPECT_TRUE(opened) << row.what;
        // At least one room was too small, so the row did exercise the full-disk path.
        EXPECT_GT(failures, 0) << row.what;
    }
}

// Every write of either store while it runs, on a disk that fills: each failure is told on
// standard error once while the disk stays full, again after a write went through. The files
// keep a page cache of one page, so rows reach the disk inside transactions as well as at
// their ends.
TEST(DatabaseFailures, EachWriteOfEitherStoreOnAFullDiskIsToldOnceWhileItLasts) {
    using scoreserver::ScoreStore;
    using socialservice::SocialStore;
    // uid 2^32 + 1, the first of the six social users inserted below.
    const std::uint64_t ann = 4294967297ull;  // and ann + 1 + n, friends to be
    // The n-th write of its kind (each a new row or change): whether it was stored.
    using ScoreWrite = std::function<bool(ScoreStore&, int n)>;
    using SocialWrite = std::function<bool(SocialStore&, int n)>;
    struct Row {
        const char* what;
        ScoreWrite score;
        SocialWrite social;
    };
    // With the usual 4096-byte page, a 6000-byte value spills over a page, so each write touches
    // more than one page.
    const std::string big(6000, 'b');  // a row of more than one page
    // Each row fills exactly one of score or social. The other stays nullptr, and write picks by
    // which is set.
    const Row rows[] = {
        {"a new player", [](ScoreStore& s, int n) {
             return bool(s.registerUser("p" + std::to_string(n), "device-" + std::to_string(n)));
         }, nullptr},
        {"a score", [&](ScoreStore& s, int n) { return s.addScore(1, "dev", big, n, 100); },
         nullptr},
        {"a social id", [&](ScoreStore& s, int n) {
             const std::string id = "id" + std::to_string(n);
             return bool(s.registerSocial(1, "dev", "app", id, big, "e", "u"));
         }, nullptr},
        {"a picture", nullptr,
         [&](SocialStore& s, int n) { return s.setPicture(ann, big + char('0' + n)); }},
        {"a login token", nullptr,
         [](SocialStore& s, int) { return bool(s.createAuthToken(ann, 1, 60)); }},
        {"a login token used", nullptr, [](SocialStore& s, int n) {
             // Tokens token0 to token4 are stored as sha256 digests below, so call n consumes one
             // that exists.
             return bool(s.consumeAuthToken("token" + std::to_string(n), 1));
         }},
        {"a session", nullptr, [](SocialStore& s, int) { return bool(s.createSession(ann, 0)); }},
        {"the expired removed", nullptr, [](SocialStore& s, int n) {
             // Sessions key0 to key4 expire at 1000, 1010, ... 1040, so each call's cutoff moves
             // 10 later than the last.
             return s.removeExpired(1000 + 10 * n) > 0;
         }},
        {"a permission", nullptr, [](SocialStore& s, int n) {
             return s.setPermission(ann, "perm" + std::to_string(n), true);
         }},
        {"friends", nullptr, [](SocialStore& s, int n) { return s.addFriends(ann, ann + 1 + n); }},
        {"a story", nullptr, [&](SocialStore& s, int n) { return s.addStory(ann, n, big, 1); }},
        {"a status", nullptr,
         [&](SocialStore& s, int n) { return s.setStatus(ann, big + char('0' + n)); }},
        {"an album", nullptr, [&](SocialStore& s, int n) {
             return bool(s.createAlbum(ann, "album" + std::to_string(n), big, "everyone", 1));
         }},
        {"a photo", nullptr, [&](SocialStore& s, int n) {
             return bool(s.addPhoto(1, ann, "f" + std::to_string(n) + ".jpg", big, 1, 99, 99, 10));
         }},
        {"a photo's size", nullptr, [](SocialStore& s, int n) {
             // Photos 1 to 5 are inserted below, so call n changes photo n + 1.
             return s.setPhotoBytes(1 + n, 1000 + n);
         }},
    };
    TempDir dir;
    const std::string scorePath = dir.file("score.sqlite"), socialPath = dir.file("social.sqlite");
    madeBy(kScore, scorePath);
    // Ann as player with the sha256 of "dev", so score writes for account 1 with "dev" find their
    // player.
    runSql(scorePath, "INSERT INTO users(name, name_key, device, created) VALUES('ann', 'ann', '" +
                          servercommon::sha256Hex("dev") + "', 'now');"
                          "PRAGMA default_cache_size = 1;");
    madeBy(kSocial, socialPath);
    // Six users 4294967297 to 4294967302, album 1 owned by ann, and a one-page cache kept in the
    // file.
    std::string socialRows =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
        "INSERT INTO users SELECT 4294967297 + i, 'u' || i, 'U', 'U', 's', 'h' FROM n;"
        "INSERT INTO albums VALUES(1, 4294967297, 'a', '', '', 'everyone', 1, 1);"
        "PRAGMA default_cache_size = 1;";
    // Five of each: token digests, sessions expiring 10 apart from 1000, and photos 1 to 5 in
    // album 1.
    for (int n = 0; n < 5; ++n) {
        const std::string i = std::to_string(n);
        socialRows += "INSERT INTO tokens VALUES('" + servercommon::sha256Hex("token" + i) +
                      "', 4294967297, 100);"
                      "INSERT INTO sessions VALUES('key" + i + "', 4294967297, 's', " +
                      std::to_string(1000 + 10 * n) + ");"
                      "INSERT INTO photos VALUES(" + std::to_string(n + 1) + ", 1, 4294967297, 'p" +
                      i + ".jpg', '', 1, 0);";
    }
    runSql(socialPath, socialRows);
    std::string error;
    // Both open through the counting VFS with roomLeft at -1, so only the writes below meet a
    // budget.
    const auto score = ScoreStore::open(scorePath, error, roomVfs());
    ASSERT_TRUE(score) << error;
    const auto social = SocialStore::open(socialPath, error, roomVfs());
    ASSERT_TRUE(social) << error;
    for (const Row& row : rows) {
        std::string outcomes;
        int n = 0;
        // The budget is set just for one write. n counts calls, so every call writes a new row or
        // value.
        const auto write = [&](std::int64_t room) {
            roomLeft = room;
            const bool stored = row.score ? row.score(*score, n++) : row.social(*social, n++);
            roomLeft = -1;
            outcomes += stored ? "S" : "F";
        };
        ::testing::internal::CaptureStderr();
        // Two writes on a full disk, one with no limit, one full, one free. Expected: fail, fail,
        // store, fail, store.
        write(0);
        write(0);
        write(-1);
        write(0);
        write(-1);  // stored: the next row's first failure is told
        // Two lines expected: the first failure is told, the second is silent while the disk stays
        // full, and the failure after a stored write is told again.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcomes, "FFSFS") << row.what;
        const std::string line =
            "cannot write " + (row.score ? scorePath : socialPath) + ": the disk is full (";
        std::size_t lines = 0;
        // Counts every occurrence by moving one past each match.
        for (std::size_t at = 0; (at = errors.find(line, at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, 2u) << row.what << ": " << errors;
    }
}

// A full disk met by writes while a store runs is told once on standard error while it lasts:
// again only after a write went through.
TEST(DatabaseFailures, AFullDiskWhileRunningIsToldOnceWhileItLasts) {
    // The same run for each store, each in its own folder and small disk.
    for (const bool score : {true, false}) {
        TempDir dir;
        const std::string folder = dir.file("disk");
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/data.sqlite";
        std::string errors;
        // Writes until one fails, at most `tries`: "F" for a failure, "S" for each stored.
        const std::string said = onSmallDisk(folder, 512 * 1024, [&] {
            std::string error, outcomes;
            // Only the chosen store is opened. The other pointer stays null, and write uses the
            // chosen one.
            auto scores = score ? scoreserver::ScoreStore::open(path, error) : nullptr;
            auto social = score ? nullptr : socialservice::SocialStore::open(path, error);
            if (!scores && !social)
                return "(not opened: " + error + ")";
            int n = 0;
            const auto write = [&] {
                const std::string name = "p" + std::to_string(n++);
                return score ? bool(scores->registerUser(name, "device-" + name))
                             : bool(social->addUser(name, "pw", "P", "Q"));
            };
            // Writes until `failures` have failed, at most 200 tries. Stored writes add nothing to
            // the outcomes, so only failures show.
            const auto untilFailed = [&](int failures) {
                for (int tries = 0; tries < 200 && failures > 0; ++tries) {
                    const bool stored = write();
                    failures -= stored ? 0 : 1;
                    outcomes += stored ? "" : "F";
                }
            };
            // Filled after the open, so the store is already running when the disk runs out.
            fillDisk(folder);
            // Three failures give "FFF", and only the first is expected on standard error.
            untilFailed(3);  // told once
            ::unlink((folder + "/filler").c_str());
            // "S" when the write after the freed room is stored, "-" when it is not.
            outcomes += write() ? "S" : "-";
            // A new filler file takes the room again.
            fillDisk(folder);
            untilFailed(2);  // told again
            return outcomes;
        }, &errors);
        // GTEST_SKIP returns from the whole test, so the other store's round is skipped as well.
        if (said == kNoDisk)
            GTEST_SKIP() << "no small disk can be mounted here";
        // Example of a pass: "FFF", then "S", then "FF".
        EXPECT_EQ(said, "FFFSFF") << score;
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = errors.find(": the disk is full (", at)) != std::string::npos; ++at)
            ++lines;
        // One told failure per full stretch: one before the room was freed, one after.
        EXPECT_EQ(lines, 2u) << score << ": " << errors;
        // The told line names the database's own path.
        EXPECT_NE(errors.find("cannot write " + path + ": the disk is full ("), std::string::npos)
            << errors;
    }
}

}  // namespace
