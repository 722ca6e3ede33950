// The server programs as they are run: a second copy on a port the first holds stops at once with
// a clear error, having changed nothing of the data, and the first goes on serving.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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
#include "net/SNSettings.h"
#include "net/SNUtil.h"

namespace {

// A program run with its standard output and error on one pipe.
class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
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
