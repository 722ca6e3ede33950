// The server programs as they are run: a second copy on a port the first holds stops at once with
// a clear error, having changed nothing of the data, and the first goes on serving.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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

#include "HangGuard.h"
#include "RawHttp.h"
#include "TempDir.h"
#include "common/BoundedServer.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Image.h"

namespace {

// A program run with its standard output and error on one pipe; with `openFiles`, under that
// limit on open files (soft and hard).
class Program {
  public:
    explicit Program(std::vector<std::string> args, rlim_t openFiles = 0) {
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

// Every file under a folder, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] =
            entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "(folder)";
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

// A start that fails on any of its options, the port aside, stops with a clear error having
// written nothing: the files are as they were, byte for byte, and a folder or database it would
// have made is not there.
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
    // 100 GB that take no disk: a read that does not stop at the bound never ends.
    const std::string huge = pipes.file("huge.png");
    const int hugeFd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(hugeFd, 0);
    ASSERT_EQ(::ftruncate(hugeFd, off_t(100) << 30), 0);
    ::close(hugeFd);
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
    const std::string q = "q:pq:Q:Q", r = "r:pr:R:R";
    const rlim_t tooFew = rlim_t(servercommon::leastOpenFiles() - 1);
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> options;  // {ann} and {bob} stand for their uids
        const char* says;
        rlim_t openFiles = 0;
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
        {"a picture file far larger than a picture may be", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--picture", "{ann}:" + huge},
         "107374182400 bytes, larger than the 262144 a picture may be"},
        {"a new user given twice", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--add-user", r, "--add-user", q}, "user q is added twice"},
        {"a name taken", QORJ5_SOCIAL_SERVICE_PROGRAM,
         {"--data", social, "--add-user", q, "--add-user", "ann:px:Ann:X"}, "cannot add user ann"},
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
    };
    const std::map<std::string, std::string> before = filesUnder(dir.path());
    for (const Case& c : cases) {
        std::vector<std::string> args{c.program};
        for (std::string option : c.options) {
            for (const auto& [mark, uid] : uids) {
                if (const std::size_t at = option.find(mark); at != std::string::npos)
                    option.replace(at, mark.size(), uid);
            }
            args.push_back(option);
        }
        args.insert(args.end(), {"--port", "0"});
        Program start(args, c.openFiles);
        EXPECT_FALSE(start.shows(kListening)) << c.what;
        EXPECT_EQ(start.exitStatus(), 1) << c.what;
        EXPECT_NE(start.output().find(c.says), std::string::npos) << c.what << ": " << start.output();
        EXPECT_TRUE(filesUnder(dir.path()) == before) << c.what << ": the files changed";
    }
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
