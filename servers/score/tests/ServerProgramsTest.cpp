// The server programs as they are run: a second copy on a port the first holds stops at once with
// a clear error, having changed nothing of the data, and the first goes on serving.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "HangGuard.h"
#include "RawHttp.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "common/BoundedServer.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Image.h"

namespace {


constexpr int kNoSmallDisk = 125;  // the exit status of a program that could not have its disk

// A program run with its standard output and error on one pipe; with `openFiles`, under that
// limit on open files (soft and hard); with `fileBytes`, unable to write a file past that size,
// as on a nearly full disk; with `smallDisk`, over a folder that is a file system of 8 KiB; with
// `cwd`, in that folder.
class Program {
  public:
    explicit Program(std::vector<std::string> args, rlim_t openFiles = 0, rlim_t fileBytes = 0,
                     const std::string& smallDisk = "", const std::string& cwd = "") {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const rlimit files{openFiles, openFiles};
            if (openFiles > 0 && ::setrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(126);
            if (!smallDisk.empty() && !mountSmallDisk(smallDisk, 8192))
                ::_exit(kNoSmallDisk);
            const rlimit size{fileBytes, fileBytes};
            if (fileBytes > 0 && (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
                                  ::setrlimit(RLIMIT_FSIZE, &size) != 0))
                ::_exit(126);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
                ::_exit(124);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
    }
    ~Program() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads its output until `text` shows or the output ends: whether it showed.
    bool shows(const std::string& text) {
        return readUntil([&] { return m_output.find(text) != std::string::npos; });
    }
    // Reads its output until one of `texts` shows or the output ends: the first that showed (""
    // when none did).
    std::string showsFirst(const std::vector<std::string>& texts) {
        const auto first = [&] {
            std::size_t at = std::string::npos;
            std::string found;
            for (const std::string& text : texts) {
                if (const std::size_t here = m_output.find(text); here < at) {
                    at = here;
                    found = text;
                }
            }
            return found;
        };
        readUntil([&] { return !first().empty(); });
        return first();
    }
    // The rest of the line of its output that starts with `prefix` ("" when none comes).
    std::string lineAfter(const std::string& prefix) {
        auto end = [&] {
            const std::size_t at = m_output.find(prefix);
            return at == std::string::npos ? at : m_output.find('\n', at);
        };
        if (!readUntil([&] { return end() != std::string::npos; }))
            return "";
        const std::size_t at = m_output.find(prefix) + prefix.size();
        return m_output.substr(at, end() - at);
    }
    // Asks it to stop (SIGTERM): its exit status.
    int stop() {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        return exitStatus();
    }
    // Its exit status once it ended (-1 when it did not end by itself).
    int exitStatus() {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return m_output; }

  private:
    template <typename Done>
    bool readUntil(Done done) {
        const auto guard = std::chrono::steady_clock::now() + testing_wait::kHangGuard;
        while (m_out >= 0 && !done() && std::chrono::steady_clock::now() < guard) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_output.append(buffer, std::size_t(n));
        }
        return done();
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

constexpr const char* kListening = "listening on 127.0.0.1:";

// The program with its options on a free port, and the port it listens on ("" when it did not
// start).
std::unique_ptr<Program> startOnAFreePort(const char* program, const std::vector<std::string>& options,
                                          std::string& port) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--port", "0"});
    auto copy = std::make_unique<Program>(args);
    port = copy->lineAfter(kListening);
    return copy;
}

// Everything under a folder: each entry's type, mode and size, and a file's bytes or a link's
// target.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) {
            files[entry.path().string()] = "(gone)";
            continue;
        }
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " ";
        if (S_ISLNK(st.st_mode)) {
            what += "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(entry.path(), std::ios::binary);
            what += std::string(std::istreambuf_iterator<char>(in), {});
        }
        files[entry.path().string()] = what;
    }
    return files;
}

// Whether the social service on `port` signs the name in with the password: its login page
// hands out a token.
bool signsIn(const std::string& port, const std::string& name, const std::string& password) {
    const std::string form = "api_key=" + snPercentEscape(SNSettings::apiKey()) + "&email=" + name +
                             "&pass=" + password + "&state=S&next=snconnect%3A%2F%2Fsuccess";
    rawhttp::Connection login(std::stoi(port));
    login.write("POST /login.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(form.size()) + "\r\n\r\n" + form);
    return login.readToEnd().bytes.find("auth_token=") != std::string::npos;
}

TEST(ServerProgramsTest, ASecondCopyOnAPortInUseStopsWithAClearError) {
    TempDir dir;
    struct Case {
        const char* program;
        std::vector<std::string> data;  // the copy's own files
    };
    const Case cases[] = {
        {QORJ5_SCORE_SERVER_PROGRAM, {"--db", dir.file("first.sqlite")}},
        {QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", dir.file("first")}},
    };
    for (const Case& c : cases) {
        std::string port;
        const auto first = startOnAFreePort(c.program, c.data, port);
        ASSERT_FALSE(port.empty()) << c.program << ": " << first->output();

        Program second({c.program, c.data[0], c.data[1] + "-second", "--port", port});
        const bool started = second.shows("listening");
        EXPECT_FALSE(started) << c.program;
        if (!started) {
            EXPECT_NE(second.output().find("port " + port + " is in use"), std::string::npos)
                << c.program << ": " << second.output();
            EXPECT_EQ(second.exitStatus(), 1) << c.program;
        }

        rawhttp::Connection plain(std::stoi(port));
        plain.write("GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(rawhttp::firstStatus(plain.readToEnd().bytes), 404) << c.program;
    }
}

TEST(ServerProgramsTest, ASecondCopyOnAPortInUseChangesNoData) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> first;   // the first copy's options
        std::vector<std::string> second;  // the second's, on the first's port; {ann} and {bob}
                                          // stand for the users the first added
    };
    const Case cases[] = {
        {"scores, the same file", QORJ5_SCORE_SERVER_PROGRAM, {"--db", dir.file("scores.sqlite")},
         {"--db", dir.file("scores.sqlite")}},
        {"scores, a new file", QORJ5_SCORE_SERVER_PROGRAM, {"--db", dir.file("scores.sqlite")},
         {"--db", dir.file("new.sqlite")}},
        {"social, the same folder", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("social"), "--add-user", "ann:pa:Ann:A", "--add-user", "bob:pb:Bob:B"},
         {"--data", dir.file("social"), "--add-user", "zz:pz:Zed:Z", "--friends", "{ann},{bob}"}},
        {"social, a new folder", QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", dir.file("social")},
         {"--data", dir.file("new"), "--add-user", "zz:pz:Zed:Z"}},
    };
    for (const Case& c : cases) {
        std::string port;
        const auto first = startOnAFreePort(c.program, c.first, port);
        ASSERT_FALSE(port.empty()) << c.what << ": " << first->output();
        const std::map<std::string, std::string> before = filesUnder(dir.path());

        std::vector<std::string> secondArgs{c.program};
        for (std::string arg : c.second) {
            for (const char* name : {"ann", "bob"}) {
                const std::string mark = "{" + std::string(name) + "}";
                if (arg.find(mark) != std::string::npos)
                    arg.replace(arg.find(mark), mark.size(), first->lineAfter("user " + std::string(name) + " "));
            }
            secondArgs.push_back(arg);
        }
        secondArgs.insert(secondArgs.end(), {"--port", port});
        Program second(secondArgs);
        EXPECT_TRUE(second.shows("port " + port + " is in use")) << c.what << ": " << second.output();
        EXPECT_EQ(second.exitStatus(), 1) << c.what;
        EXPECT_EQ(second.output().find("user zz"), std::string::npos) << c.what << ": " << second.output();
        EXPECT_TRUE(filesUnder(dir.path()) == before) << c.what << ": the files changed";

        if (c.program == std::string(QORJ5_SOCIAL_SERVICE_PROGRAM)) {
            EXPECT_FALSE(signsIn(port, "zz", "pz")) << c.what;
            EXPECT_TRUE(signsIn(port, "ann", "pa")) << c.what;
        }
    }
}

}  // namespace

namespace {

// Runs the statements on the database (an earlier version's user_version, say).
void runSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// Sets the database's user_version and takes its mark away, as files of an earlier version have
// them.
void setUserVersion(const std::string& file, int version) {
    runSql(file, "PRAGMA user_version = " + std::to_string(version) + "; PRAGMA application_id = 0;");
}

// A start that fails on any of its options or its files, the port aside, stops with a clear
// error having written nothing: the files are as they were, byte for byte, links included, and
// a folder, database or side file it would have made is not there.
TEST(ServerProgramsTest, AStartThatFailsOnAnyOptionChangesNoData) {
    TempDir dir;
    const std::vector<std::uint8_t> png = platform::encodePng(platform::Image(8, 8));
    dir.write("picture.png", std::string(png.begin(), png.end()));
    dir.write("text.png", "no picture");
    dir.write("junk.sqlite", "no database");
    // A FIFO nobody writes, outside the compared folder: a read that waits for a writer hangs.
    TempDir pipes;
    const std::string fifo = pipes.file("picture.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Users ann and bob, and a score database, from starts that ended as they should.
    std::map<std::string, std::string> uids;
    {
        Program social({QORJ5_SOCIAL_SERVICE_PROGRAM, "--data", dir.file("social"), "--port", "0",
                        "--add-user", "ann:pa:Ann:A", "--add-user", "bob:pb:Bob:B"});
        uids["{ann}"] = social.lineAfter("user ann ");
        uids["{bob}"] = social.lineAfter("user bob ");
        ASSERT_TRUE(social.shows(kListening)) << social.output();
        ASSERT_EQ(social.stop(), 0);
        Program score({QORJ5_SCORE_SERVER_PROGRAM, "--db", dir.file("scores.sqlite"), "--port", "0"});
        ASSERT_TRUE(score.shows(kListening)) << score.output();
        ASSERT_EQ(score.stop(), 0);
    }
    const std::string social = dir.file("social"), fresh = dir.file("new");
    // Databases kept through links on a disk that is away.
    ASSERT_EQ(::symlink(dir.file("away/scores.sqlite").c_str(), dir.file("linked.sqlite").c_str()), 0);
    std::filesystem::create_directory(dir.file("linked"));
    ASSERT_EQ(::symlink(dir.file("away/social.sqlite").c_str(), dir.file("linked/social.sqlite").c_str()),
              0);
    // A folder of the earlier format holding ann and bob, and another program's database where
    // the social service keeps its own.
    std::filesystem::copy(social, dir.file("older"), std::filesystem::copy_options::recursive);
    setUserVersion(dir.file("older/social.sqlite"), 1);
    std::filesystem::create_directory(dir.file("foreign"));
    std::filesystem::copy_file(dir.file("scores.sqlite"), dir.file("foreign/social.sqlite"));
    // Other programs' databases whose tables share names with the servers' tables, in another
    // shape: users, sessions and friends, and users with a view and a trigger.
    const std::string otherUsers = "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT, device TEXT);"
                                   "INSERT INTO users VALUES(1, 'a', 'my-device-text');";
    const std::pair<const char*, std::string> others[] = {
        {"users", otherUsers},
        {"sessions", "CREATE TABLE sessions(session_key TEXT, uid INTEGER, expires INTEGER);"
                     "INSERT INTO sessions VALUES('key-in-the-clear', 1, 0);"},
        {"friends", "CREATE TABLE friends(a INTEGER, b INTEGER); INSERT INTO friends VALUES(1, 2);"},
        {"viewed", otherUsers + "CREATE VIEW names AS SELECT name FROM users;"
                                "CREATE TRIGGER stamp AFTER INSERT ON users BEGIN SELECT 1; END;"},
    };
    for (const auto& [name, sql] : others) {
        std::filesystem::create_directory(dir.file(std::string("other-") + name));
        runSql(dir.file(std::string("other-") + name + "/social.sqlite"), sql);
        runSql(dir.file(std::string("other-") + name + ".sqlite"), sql);
    }
    // Links to databases of the servers kept in another folder.
    std::filesystem::create_directory(dir.file("target"));
    std::filesystem::create_directory(dir.file("linked-data"));
    std::filesystem::copy_file(dir.file("scores.sqlite"), dir.file("target/scores.sqlite"));
    std::filesystem::copy_file(social + "/social.sqlite", dir.file("target/social.sqlite"));
    ASSERT_EQ(::symlink(dir.file("target/scores.sqlite").c_str(), dir.file("to-scores.sqlite").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("target/social.sqlite").c_str(),
                        dir.file("linked-data/social.sqlite").c_str()),
              0);
    // A picture of 64 GiB that takes no disk, outside the compared folder.
    const std::string huge = pipes.file("huge.png");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, off_t(64) << 30), 0);
        ::close(fd);
    }
    const std::string q = "q:pq:Q:Q", r = "r:pr:R:R";
    const rlim_t nearlyFull = 8192;  // bytes a file may take
    const rlim_t tooFew = rlim_t(servercommon::leastOpenFiles() - 1);
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> options;  // {ann} and {bob} stand for their uids
        const char* says;
        rlim_t openFiles = 0;
        rlim_t fileBytes = 0;
    };
    const Case cases[] = {
        {"a picture file that is missing", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--add-user", r, "--friends", "{ann},{bob}", "--picture",
          "{ann}:" + dir.file("missing.png")},
         "cannot set the picture"},
        {"a picture file that is no picture", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "{ann}:" + dir.file("text.png")},
         "cannot set the picture"},
        {"a picture file that is a FIFO", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "{ann}:" + fifo}, "cannot set the picture"},
        {"a new user given twice", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--add-user", r, "--add-user", q}, "user q is added twice"},
        {"a name taken", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--add-user", "ann:px:Ann:X"}, "cannot add user ann"},
        {"a user their own friend", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--friends", "{ann},{bob}", "--friends",
          "{ann},{ann}"},
         "user {ann} cannot be their own friend"},
        {"a friend who is no user", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--friends", "{ann},7"}, "no user 7"},
        {"a picture of no user", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "7:" + dir.file("picture.png")}, "no user 7"},
        {"a new folder, a friend who is no user", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", fresh, "--add-user", q, "--friends", "7,8"}, "no user 7"},
        {"social, too few open files", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", fresh, "--add-user", q}, "limit on open files", tooFew},
        {"scores, a file that is no database", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("junk.sqlite")}, "junk.sqlite"},
        {"scores, too few open files", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("new.sqlite")}, "limit on open files", tooFew},
        {"scores, a link to a database that is away", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("linked.sqlite")}, "linked.sqlite is a link to nothing"},
        {"social, a link to a database that is away", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("linked"), "--add-user", q}, "social.sqlite is a link to nothing"},
        {"a folder of the earlier format, a name taken", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("older"), "--add-user", q, "--add-user", "ann:px:Ann:X"},
         "cannot add user ann"},
        {"scores, the social service's database", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", social + "/social.sqlite"}, "is not the score server's"},
        {"social, the score server's database", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("foreign"), "--add-user", q}, "is not the social service's"},
        {"social, a nearly full disk", QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", social, "--add-user", q},
         "social/social.sqlite", 0, nearlyFull},
        {"social, a new folder on a nearly full disk", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", fresh, "--add-user", q}, "new/social.sqlite", 0, nearlyFull},
        {"scores, a nearly full disk", QORJ5_SCORE_SERVER_PROGRAM, {"--db", dir.file("scores.sqlite")},
         "scores.sqlite", 0, nearlyFull},
        {"scores, a new database on a nearly full disk", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("new.sqlite")}, "new.sqlite", 0, nearlyFull},
        {"scores, another program's users", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("other-users.sqlite")}, "is not the score server's: table users has other columns"},
        {"scores, another program's users with a view and a trigger", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("other-viewed.sqlite")}, "is not the score server's"},
        {"social, another program's users", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("other-users")}, "is not the social service's: table users has other columns"},
        {"social, another program's sessions", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("other-sessions"), "--add-user", q},
         "is not the social service's: table sessions has other columns"},
        {"social, another program's friends", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("other-friends")}, "is not the social service's: table friends has other columns"},
        {"social, another program's users with a view and a trigger", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("other-viewed")}, "is not the social service's"},
        {"scores, a link to a database on a nearly full disk", QORJ5_SCORE_SERVER_PROGRAM,
         {"--db", dir.file("to-scores.sqlite")}, "target/scores.sqlite", 0, nearlyFull},
        {"social, a link to a database on a nearly full disk", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", dir.file("linked-data"), "--add-user", q}, "target/social.sqlite", 0, nearlyFull},
        {"a picture of 64 GiB", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "{ann}:" + huge}, "cannot set the picture"},
        {"a picture of 64 GiB, told by its size", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "{ann}:" + huge},
         "68719476736 bytes, larger than the 262144 a picture may be"},
    };
    const std::map<std::string, std::string> before = filesUnder(dir.path());
    for (const Case& c : cases) {
        const auto withUids = [&](std::string text) {
            for (const auto& [mark, uid] : uids) {
                std::size_t at = 0;
                while ((at = text.find(mark)) != std::string::npos)
                    text.replace(at, mark.size(), uid);
            }
            return text;
        };
        std::vector<std::string> args{c.program};
        for (const std::string& option : c.options)
            args.push_back(withUids(option));
        args.insert(args.end(), {"--port", "0"});
        Program start(args, c.openFiles, c.fileBytes);
        const bool listening = start.shows(kListening);
        EXPECT_FALSE(listening) << c.what;
        EXPECT_EQ(listening ? start.stop() : start.exitStatus(), 1) << c.what;
        EXPECT_NE(start.output().find(withUids(c.says)), std::string::npos)
            << c.what << ": " << start.output();
        EXPECT_TRUE(filesUnder(dir.path()) == before) << c.what << ": the files changed";
    }
}

// A start that fails on a database another copy has open leaves that copy's log and shared
// memory, and the copy goes on serving.
TEST(ServerProgramsTest, AFailedStartLeavesTheFilesOfADatabaseInUse) {
    TempDir dir;
    const std::string data = dir.file("social");
    std::string port;
    const auto first = startOnAFreePort(
        QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", data, "--add-user", "ann:pa:Ann:A"}, port);
    ASSERT_FALSE(port.empty()) << first->output();
    for (const char* side : {"-wal", "-shm"}) {
        ASSERT_TRUE(std::filesystem::exists(data + "/social.sqlite" + side)) << side;
    }

    Program second({QORJ5_SOCIAL_SERVICE_PROGRAM, "--data", data, "--port", "0", "--add-user",
                    "ann:px:Ann:X"});
    EXPECT_TRUE(second.shows("cannot add user ann")) << second.output();
    EXPECT_EQ(second.exitStatus(), 1);
    for (const char* side : {"-wal", "-shm"}) {
        EXPECT_TRUE(std::filesystem::exists(data + "/social.sqlite" + side)) << side;
    }
    EXPECT_TRUE(signsIn(port, "ann", "pa"));
    EXPECT_EQ(first->stop(), 0);
}

// Databases made through a linked folder are the owner's alone, like any other.
TEST(ServerProgramsTest, ADatabaseMadeThroughALinkIsPrivate) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    struct Case {
        const char* program;
        std::vector<std::string> options;
        std::string database;
    };
    const Case cases[] = {
        {QORJ5_SCORE_SERVER_PROGRAM, {"--db", dir.file("link/scores.sqlite")},
         dir.file("real/scores.sqlite")},
        {QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", dir.file("link")}, dir.file("real/social.sqlite")},
    };
    for (const Case& c : cases) {
        std::string port;
        const auto server = startOnAFreePort(c.program, c.options, port);
        ASSERT_FALSE(port.empty()) << c.program << ": " << server->output();
        struct stat st {};
        ASSERT_EQ(::stat(c.database.c_str(), &st), 0) << c.database;
        for (const char* end : {"", "-wal", "-shm"}) {
            if (::stat((c.database + end).c_str(), &st) == 0) {  // the side files while in use
                EXPECT_EQ(st.st_mode & 0777, 0600u) << c.database << end;
            }
        }
        EXPECT_EQ(server->stop(), 0) << c.program;
    }
}

// A start on a disk without room says the disk is full (where the system lets a test mount a
// small disk).
TEST(ServerProgramsTest, AStartOnAFullDiskSaysTheDiskIsFull) {
    TempDir dir;
    const std::string disk = dir.file("disk");
    std::filesystem::create_directory(disk);
    struct Case {
        const char* program;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {QORJ5_SCORE_SERVER_PROGRAM, {"--db", disk + "/scores.sqlite"}},
        {QORJ5_SOCIAL_SERVICE_PROGRAM, {"--data", disk + "/social", "--add-user", "ann:pa:Ann:A"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--port", "0"});
        Program start(args, 0, 0, disk);
        EXPECT_FALSE(start.shows(kListening)) << c.program;
        const int status = start.exitStatus();
        if (status == kNoSmallDisk)
            GTEST_SKIP() << "no small disk can be mounted here";
        EXPECT_EQ(status, 1) << c.program;
        EXPECT_NE(start.output().find(": the disk is full"), std::string::npos)
            << c.program << ": " << start.output();
    }
    EXPECT_TRUE(std::filesystem::is_empty(disk));
}

// At the least limit on open files, both servers start and answer.
TEST(ServerProgramsTest, BothServersStartAtTheLeastOpenFileLimit) {
    TempDir dir;
    for (const char* program : {QORJ5_SCORE_SERVER_PROGRAM, QORJ5_SOCIAL_SERVICE_PROGRAM}) {
        const bool score = program == std::string(QORJ5_SCORE_SERVER_PROGRAM);
        Program server({program, score ? "--db" : "--data", dir.file(score ? "s.sqlite" : "social"),
                        "--port", "0"},
                       rlim_t(servercommon::leastOpenFiles()));
        const std::string port = server.lineAfter(kListening);
        ASSERT_FALSE(port.empty()) << program << ": " << server.output();
        rawhttp::Connection plain(std::stoi(port));
        plain.write("GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(rawhttp::firstStatus(plain.readToEnd().bytes), 404) << program;
        EXPECT_EQ(server.stop(), 0) << program;
    }
}

}  // namespace

namespace {

// What an option takes, for the values out of its form.
enum class Kind { Number, Decimal, Path, Text, Flag, Repeated };

struct Declared {
    std::string name;
    Kind kind;
    std::string good;              // a value it takes (none for a flag)
    std::vector<std::string> bad;  // besides its kind's: values out of its range or form
};

// Values no whole number is: empty, text, negative, a fraction, an exponent, trailing characters,
// a sign.
const std::vector<std::string> kNoWholeNumber = {"", "abc", "-1", "2.5", "1e3", "8x", "+8"};
// Values no decimal number is (a fraction is one).
const std::vector<std::string> kNoDecimal = {"", "abc", "-1", "1e3", "8x", "0x10", "1.2.3"};

// The program started in `dir` with `base` as it is but for one option, which is given a value
// out of its form or range or given twice; or with an option without its value, an unknown
// option or a value alone: each start ends with the usage line and status 2, and the files in
// `dir` are as they were (a default path would be there too).
void expectEveryMalformedOptionRefused(const char* program, const TempDir& dir,
                                       const std::vector<std::string>& base,
                                       const std::vector<Declared>& declared) {
    struct Row {
        std::string what;
        std::vector<std::string> options;
    };
    const auto without = [&](const std::string& name) {
        std::vector<std::string> options;
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (base[i] == name)
                ++i;  // and its value
            else
                options.push_back(base[i]);
        }
        return options;
    };
    const auto plus = [](std::vector<std::string> options, const std::vector<std::string>& more) {
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
    std::vector<Row> rows;
    for (const Declared& d : declared) {
        std::vector<std::string> values = d.bad;
        if (d.kind == Kind::Number)
            values.insert(values.end(), kNoWholeNumber.begin(), kNoWholeNumber.end());
        else if (d.kind == Kind::Decimal)
            values.insert(values.end(), kNoDecimal.begin(), kNoDecimal.end());
        else if (d.kind == Kind::Path || d.kind == Kind::Text)
            values.push_back("");
        for (const std::string& value : values)
            rows.push_back({d.name + " '" + value + "'", plus(without(d.name), {d.name, value})});
        if (d.kind == Kind::Flag) {
            rows.push_back({d.name + " twice", plus(without(d.name), {d.name, d.name})});
            continue;
        }
        if (d.kind != Kind::Repeated)
            rows.push_back(
                {d.name + " twice", plus(without(d.name), {d.name, d.good, d.name, d.good})});
    }
    rows.push_back({base[0] + " without its value", plus(without(base[0]), {base[0]})});
    rows.push_back({"an unknown option", plus(base, {"--unknown", "1"})});
    rows.push_back({"a value alone", plus(base, {"8642"})});

    const std::map<std::string, std::string> before = filesUnder(dir.path());
    for (const Row& row : rows) {
        Program start(plus({program}, row.options), 0, 0, "", dir.path());
        const bool refused = start.showsFirst({"usage: ", "listening on "}) == "usage: ";
        EXPECT_TRUE(refused) << program << ", " << row.what << ": " << start.output();
        EXPECT_EQ(refused ? start.exitStatus() : start.stop(), 2) << program << ", " << row.what;
        EXPECT_TRUE(filesUnder(dir.path()) == before)
            << program << ", " << row.what << ": the files changed";
    }
}

TEST(ServerProgramsTest, TheScoreServerRefusesEveryMalformedOptionBeforeMakingAnything) {
    TempDir dir;
    const std::string db = dir.file("scores.sqlite");
    expectEveryMalformedOptionRefused(
        QORJ5_SCORE_SERVER_PROGRAM, dir, {"--db", db, "--port", "0"},
        {{"--db", Kind::Path, db, {}},
         {"--port", Kind::Number, "0", {"65536", "70000", "99999999999999999999"}},
         {"--bind", Kind::Text, "127.0.0.1", {}},
         {"--registrations-per-hour", Kind::Number, "0", {"1000001"}}});
}

TEST(ServerProgramsTest, TheSocialServiceRefusesEveryMalformedOptionBeforeMakingAnything) {
    TempDir dir;
    const std::vector<std::uint8_t> png = platform::encodePng(platform::Image(8, 8));
    dir.write("picture.png", std::string(png.begin(), png.end()));
    const std::string data = dir.file("social"), picture = dir.file("picture.png");
    const std::string tooBigUid = "9223372036854775808";  // past what the store numbers
    const std::string tooManyMb = "1099511627777";        // 2^40 + 1
    expectEveryMalformedOptionRefused(
        QORJ5_SOCIAL_SERVICE_PROGRAM, dir, {"--data", data, "--port", "0"},
        {{"--data", Kind::Path, data, {}},
         {"--port", Kind::Number, "0", {"65536", "70000", "99999999999999999999"}},
         {"--bind", Kind::Text, "127.0.0.1", {}},
         {"--add-user", Kind::Repeated, "",
          {"", "ann", "ann:pw:Ann", "ann:pw:Ann:Lee:x", ":pw:Ann:Lee"}},
         {"--friends", Kind::Repeated, "",
          {"", "1", "1,2,3", "abc,2", "-1,2", "1.5,2", "1e3,2", "1,2x", "0,1", "1," + tooBigUid}},
         {"--picture", Kind::Repeated, "",
          {"", "1", "1:", "abc:" + picture, "-1:" + picture, "1.5:" + picture,
           "1e3:" + picture, "1x:" + picture, "0:" + picture, tooBigUid + ":" + picture}},
         {"--user-quota-mb", Kind::Number, "1", {tooManyMb}},
         {"--min-free-mb", Kind::Number, "1", {tooManyMb}}});
}

TEST(ServerProgramsTest, TheLoadToolRefusesEveryMalformedOptionBeforeTouchingItsDatabase) {
    TempDir dir;
    const std::string db = dir.file("load.sqlite");
    expectEveryMalformedOptionRefused(
        QORJ5_SCORE_LOAD_PROGRAM, dir, {"--db", db, "--clients", "1", "--seconds", "0.1"},
        {{"--clients", Kind::Number, "1", {"0", "1001"}},
         {"--seconds", Kind::Decimal, "0.1", {"0.05", "86401"}},
         {"--db", Kind::Path, db, {}},
         {"--kill9", Kind::Flag, "", {}},
         {"--server", Kind::Path, QORJ5_SCORE_SERVER_PROGRAM, {}},
         {"--players", Kind::Number, "0", {"100001"}},
         {"--friend-clients", Kind::Number, "0", {"1001"}},
         {"--timeout", Kind::Decimal, "30", {"0", "0.0005", "86400.5"}}});
}

// --help and -h, alone or after options that are read: the usage on standard output, status 0,
// nothing made in the folder it runs in (where each program's default path is).
TEST(ServerProgramsTest, EveryProgramPrintsItsUsageOnHelp) {
    struct Row {
        const char* program;
        const char* name;
        std::vector<std::string> before;  // options given first
    };
    const Row programs[] = {
        {QORJ5_SCORE_SERVER_PROGRAM, "qorj5-score-server", {"--port", "0"}},
        {QORJ5_SOCIAL_SERVICE_PROGRAM, "qorj5-social-service", {"--port", "0"}},
        {QORJ5_SCORE_LOAD_PROGRAM, "qorj5-score-load", {"--clients", "1"}},
    };
    TempDir dir;
    for (const Row& row : programs) {
        for (const char* help : {"--help", "-h"}) {
            for (const bool withOptions : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + " " + help + (withOptions ? " after options" : ""));
                // Standard error goes nowhere: what shows is standard output alone.
                std::vector<std::string> args{"/bin/sh", "-c", "exec 2>/dev/null; exec \"$0\" \"$@\"",
                                              row.program};
                if (withOptions)
                    args.insert(args.end(), row.before.begin(), row.before.end());
                args.push_back(help);
                Program run(args, 0, 0, "", dir.path());
                EXPECT_TRUE(run.shows("[--help]\n")) << run.output();
                EXPECT_EQ(run.exitStatus(), 0);
                EXPECT_EQ(run.output().rfind(std::string("usage: ") + row.name + " [", 0), 0u)
                    << run.output();
                EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "something was made";
            }
        }
    }
}

// The load tool makes its database where nothing is, and removes only what it made. Anything
// at --db or at a side file's name is refused and left as it was, links kept.
TEST(ServerProgramsTest, TheLoadToolMakesItsOwnDatabaseAndRemovesOnlyThat) {
    TempDir dir;
    const std::string keep = dir.file("keep.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(keep.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                                   "INSERT INTO users(name) VALUES('keep');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::filesystem::create_directory(dir.file("empty"));
    ASSERT_EQ(::symlink(keep.c_str(), dir.file("link.sqlite").c_str()), 0);
    ASSERT_EQ(::symlink("nothing-here", dir.file("dangling.sqlite").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("loop.sqlite").c_str(), dir.file("loop.sqlite").c_str()), 0);
    dir.write("old.sqlite-wal", "a journal of another database");
    dir.write("other.sqlite-journal", "another");
    ASSERT_EQ(::symlink("nothing-here", dir.file("linked.sqlite-shm").c_str()), 0);
    std::filesystem::create_directory(dir.file("tmp"));
    struct Row {
        std::string db;
        std::string told;
    };
    const Row refused[] = {
        {keep, keep + " is there already"},
        {dir.file("empty"), dir.file("empty") + " is there already"},
        {dir.file("link.sqlite"), dir.file("link.sqlite") + " is there already"},
        {dir.file("dangling.sqlite"), dir.file("dangling.sqlite") + " is there already"},
        {dir.file("loop.sqlite"), dir.file("loop.sqlite") + " is there already"},
        {dir.file("old.sqlite"), dir.file("old.sqlite-wal") + " is there already"},
        {dir.file("other.sqlite"), dir.file("other.sqlite-journal") + " is there already"},
        {dir.file("linked.sqlite"), dir.file("linked.sqlite-shm") + " is there already"},
        {dir.file("none/new.sqlite"), "cannot make " + dir.file("none/new.sqlite")},
    };
    const std::map<std::string, std::string> before = filesUnder(dir.path());
    for (const Row& row : refused) {
        SCOPED_TRACE(row.db);
        Program load({QORJ5_SCORE_LOAD_PROGRAM, "--db", row.db, "--clients", "1", "--seconds",
                      "0.1"});
        EXPECT_TRUE(load.shows(row.told)) << load.output();
        EXPECT_EQ(load.exitStatus(), 2) << load.output();
        EXPECT_TRUE(filesUnder(dir.path()) == before) << "the files changed";
    }
    // Runs on a fresh path, and on one of their own in the temporary folder: what each made is
    // gone at the end, the rest as it was.
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "--db fresh.sqlite" : "no --db");
        std::vector<std::string> args{"/usr/bin/env", "TMPDIR=" + dir.file("tmp"),
                                      QORJ5_SCORE_LOAD_PROGRAM, "--clients", "1", "--seconds", "0.1"};
        if (given)
            args.insert(args.end(), {"--db", dir.file("fresh.sqlite")});
        Program load(args);
        // Whether a score was acknowledged in the time given (PASS) depends on the machine: the
        // run read its database back once the server had stopped, whatever it found.
        EXPECT_TRUE(load.shows("acknowledged scores ")) << load.output();
        const int status = load.exitStatus();
        EXPECT_TRUE(status == 0 || status == 1) << load.output();
        EXPECT_TRUE(filesUnder(dir.path()) == before) << "the files changed";
    }
}

// The listening line names the port bound: a free one for --port 0, else the one asked for
// (written here with leading zeros); a client reaches the server there.
TEST(ServerProgramsTest, TheListeningLineNamesThePortBound) {
    TempDir dir;
    const auto answer = [](const std::string& port) {
        rawhttp::Connection plain(std::stoi(port));
        plain.write("GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        return rawhttp::firstStatus(plain.readToEnd().bytes);
    };
    for (const char* program : {QORJ5_SCORE_SERVER_PROGRAM, QORJ5_SOCIAL_SERVICE_PROGRAM}) {
        const bool score = program == std::string(QORJ5_SCORE_SERVER_PROGRAM);
        const std::vector<std::string> data{score ? "--db" : "--data",
                                            dir.file(score ? "s.sqlite" : "social")};
        // A port freed by a stopped server may be taken by another process meanwhile: then
        // again, a few times.
        bool asked = false;
        for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
            std::string port;
            {
                const auto any = startOnAFreePort(program, data, port);
                ASSERT_FALSE(port.empty()) << program << ": " << any->output();
                EXPECT_EQ(answer(port), 404) << program;
                ASSERT_EQ(any->stop(), 0) << program;
            }
            Program again({program, data[0], data[1], "--port", "00" + port});
            const std::string said = again.showsFirst({kListening, "is in use"});
            if (said == "is in use")
                continue;
            asked = true;
            EXPECT_EQ(again.lineAfter(kListening), port) << program << ": " << again.output();
            EXPECT_EQ(answer(port), 404) << program;
            EXPECT_EQ(again.stop(), 0) << program;
        }
        EXPECT_TRUE(asked) << program << ": every port freed was taken";
    }
}

}  // namespace
