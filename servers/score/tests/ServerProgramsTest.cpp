// The server programs as they are run: a second copy on a port the first holds stops at once with
// a clear error, and the first goes on serving.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "HangGuard.h"
#include "RawHttp.h"
#include "TempDir.h"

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
        const auto guard = std::chrono::steady_clock::now() + testing_wait::kHangGuard;
        while (m_out >= 0 && m_output.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < guard) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_output.append(buffer, std::size_t(n));
        }
        return m_output.find(text) != std::string::npos;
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
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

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
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.data.begin(), c.data.end());
        args.insert(args.end(), {"--port", "0"});
        Program first(args);
        ASSERT_TRUE(first.shows("listening on 127.0.0.1:")) << c.program << ": " << first.output();
        ASSERT_TRUE(first.shows("\n")) << c.program;
        const std::string output = first.output();
        const std::string port = output.substr(
            output.find("127.0.0.1:") + 10,
            output.find('\n', output.find("127.0.0.1:")) - output.find("127.0.0.1:") - 10);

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

}  // namespace
