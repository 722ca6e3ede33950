// The server programs' starts as an operator sees them: SIGTERM or SIGINT at any step of a start
// ends it with status 0 and whole data, and the listening line names the address bound.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "HangGuard.h"
#include "TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A server program run with its standard input on a pipe of ours and its output and error on
// another; with `holdAt`, held at that step of its start (QORJ5_HOLD_AT).
class Started {
  public:
    Started(std::vector<std::string> args, const std::string& holdAt = "") {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("QORJ5_HOLD_AT=", 0) != 0)
                env.emplace_back(*e);
        }
        if (!holdAt.empty())
            env.push_back("QORJ5_HOLD_AT=" + holdAt);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Started() {
        release();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Reads its output until `text` shows, the output ends or the deadline passes: whether it
    // showed.
    bool shows(const std::string& text, Clock::time_point deadline) {
        while (m_output.find(text) == std::string::npos && readMore(deadline)) {
        }
        return m_output.find(text) != std::string::npos;
    }
    // The rest of the line after `prefix` ("" when none came).
    std::string lineAfter(const std::string& prefix, Clock::time_point deadline) {
        if (!shows(prefix, deadline))
            return "";
        const std::size_t at = m_output.find(prefix) + prefix.size();
        while (m_output.find('\n', at) == std::string::npos && readMore(deadline)) {
        }
        const std::size_t end = m_output.find('\n', at);
        return end == std::string::npos ? "" : m_output.substr(at, end - at);
    }
    void signal(int s) {
        if (m_pid > 0)
            ::kill(m_pid, s);
    }
    // Ends its standard input: a hold lets it go on.
    void release() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // How it ended ("exit N" or "signal N"), once its output ended; "hung" when that did not
    // come by the deadline.
    std::string end(Clock::time_point deadline) {
        while (readMore(deadline)) {
        }
        if (!m_ended)
            return "hung";
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return "not started";
        m_pid = -1;
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }
    const std::string& output() const { return m_output; }

  private:
    // One read of its output: false once it ended or the deadline passed.
    bool readMore(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{m_out, POLLIN, 0};
        if (m_out < 0 || m_ended || left <= 0 || ::poll(&p, 1, int(left)) != 1)
            return false;
        char buffer[512];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_output.append(buffer, std::size_t(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_ended = false;
    std::string m_output;
};

// A connection to the loopback port, waiting in the listener's queue (-1 when refused).
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the connection was ended by the other side (its listener closed) by the deadline.
bool endedByPeer(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) != 1)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// "" when the database at `file` was taken back (no file) or opens whole with `row` in it, else
// what is wrong with it.
std::string wholeOrTakenBack(const std::string& file, const std::string& row) {
    if (!std::filesystem::exists(file))
        return "";
    sqlite3* db = nullptr;
    std::string wrong;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        wrong = "does not open";
    } else {
        for (const std::string& query : {std::string("PRAGMA integrity_check"), row}) {
            sqlite3_stmt* statement = nullptr;
            const bool one =
                sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW;
            const unsigned char* text = one ? sqlite3_column_text(statement, 0) : nullptr;
            const std::string answer = text ? reinterpret_cast<const char*>(text) : "";
            if (wrong.empty() && answer != "ok" && answer != "1")
                wrong = query + ": " + (one ? answer : sqlite3_errmsg(db));
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return wrong;
}

struct Program {
    const char* name;
    const char* path;
    std::vector<std::string> options;  // relative to the row's folder (the {} in each)
    std::string database;              // made by the start, in the row's folder
    std::string row;                   // a query answering 1 on a whole database
};

const Program kPrograms[] = {
    {"score server", QORJ5_SCORE_SERVER_PROGRAM, {"--db", "{}/scores.sqlite"}, "scores.sqlite",
     "SELECT count(*) FROM sqlite_master WHERE name = 'scores'"},
    {"social service",
     QORJ5_SOCIAL_SERVICE_PROGRAM,
     {"--data", "{}/social", "--add-user", "ann:secret:Ann:Lee"},
     "social/social.sqlite",
     "SELECT count(*) FROM users WHERE name = 'ann'"},
};

// The steps of a start a hold can stop at, in their order: before the options are read, before
// the port is bound, after it, once the data's files are made, once the store is open, after
// the listening line, and in the listen itself while it holds the server's lock.
const char* const kSteps[] = {"start", "bind", "bound", "files", "store", "ready", "listen"};

// SIGTERM or SIGINT at every step of each server's start: the start ends with status 0, and the
// database it made is whole or was taken back. Where the quit is acted on while the start is
// held (once the listening line was written), the listener closes before the hold ends.
TEST(ServerStartsTest, ASignalAtEveryStepOfTheStartEndsItWithStatusZero) {
    const auto deadline = Clock::now() + testing_wait::kHangGuard;
    for (const Program& program : kPrograms) {
        struct Row {
            std::string step;
            int signal;
            bool actedWhileHeld;
            std::string folder;
            std::unique_ptr<Started> run;
        };
        TempDir dir;
        std::vector<Row> rows;
        for (const char* step : kSteps) {
            for (const int s : {SIGTERM, SIGINT})
                rows.push_back({step, s, false, "", nullptr});
        }
        for (const int s : {SIGTERM, SIGINT})
            rows.push_back({"ready", s, true, "", nullptr});
        // Every row's start at once, each in its own folder.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[i];
            row.folder = dir.file(std::to_string(i));
            std::filesystem::create_directory(row.folder);
            std::vector<std::string> args{program.path, "--port", "0"};
            for (std::string option : program.options) {
                if (const std::size_t at = option.find("{}"); at != std::string::npos)
                    option.replace(at, 2, row.folder);
                args.push_back(option);
            }
            row.run = std::make_unique<Started>(args, row.step);
        }
        for (Row& row : rows) {
            SCOPED_TRACE(std::string(program.name) + " at " + row.step + ", signal " +
                         std::to_string(row.signal) + (row.actedWhileHeld ? ", acted on held" : ""));
            Started& run = *row.run;
            ASSERT_TRUE(run.shows("holding at " + row.step + "\n", deadline)) << run.output();
            if (row.actedWhileHeld) {
                const std::string port = run.lineAfter("listening on 127.0.0.1:", deadline);
                ASSERT_FALSE(port.empty()) << run.output();
                const int waiting = connectTo(std::stoi(port));
                ASSERT_GE(waiting, 0) << run.output();
                run.signal(row.signal);
                EXPECT_TRUE(endedByPeer(waiting, deadline)) << run.output();
                ::close(waiting);
            } else {
                run.signal(row.signal);
            }
            run.release();
        }
        for (Row& row : rows) {
            SCOPED_TRACE(std::string(program.name) + " at " + row.step + ", signal " +
                         std::to_string(row.signal) + (row.actedWhileHeld ? ", acted on held" : ""));
            EXPECT_EQ(row.run->end(deadline), "exit 0") << row.run->output();
            EXPECT_EQ(wholeOrTakenBack(row.folder + "/" + program.database, program.row), "");
        }
    }
}

// Whether a TCP connection to the address (in numbers) and port can be made.
bool reaches(const std::string& address, int port) {
    sockaddr_storage to{};
    socklen_t length = 0;
    auto& v4 = reinterpret_cast<sockaddr_in&>(to);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(to);
    if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v6;
    } else {
        return false;
    }
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), length) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Whether this machine binds its IPv6 loopback address.
bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The listening line names the address bound, not as typed (an IPv6 one in brackets), and a
// client reaches the server at the address and port it names.
TEST(ServerStartsTest, TheListeningLineNamesTheAddressBound) {
    const auto deadline = Clock::now() + testing_wait::kHangGuard;
    struct Row {
        std::string bind;
        std::vector<std::string> named;  // what the line may name (localhost: either loopback)
    };
    std::vector<Row> table{{"0", {"0.0.0.0"}},
                           {"0.0.0.0", {"0.0.0.0"}},
                           {"localhost", {"127.0.0.1", "[::1]"}},
                           {"127.0.0.1", {"127.0.0.1"}},
                           {"::", {"[::]"}}};
    if (hasIpv6Loopback())
        table.push_back({"::1", {"[::1]"}});
    TempDir dir;
    struct Start {
        const Program* program;
        const Row* row;
        std::unique_ptr<Started> run;
    };
    std::vector<Start> starts;
    for (const Program& program : kPrograms) {
        for (const Row& row : table) {
            const std::string folder = dir.file(std::to_string(starts.size()));
            std::filesystem::create_directory(folder);
            std::vector<std::string> args{program.path, "--port", "0", "--bind", row.bind};
            for (std::string option : program.options) {
                if (const std::size_t at = option.find("{}"); at != std::string::npos)
                    option.replace(at, 2, folder);
                args.push_back(option);
            }
            // Held once the line is written: the listener takes connections, nothing serves.
            starts.push_back({&program, &row, std::make_unique<Started>(args, "ready")});
        }
    }
    for (Start& start : starts) {
        SCOPED_TRACE(std::string(start.program->name) + " --bind " + start.row->bind);
        Started& run = *start.run;
        const std::string line = run.lineAfter("listening on ", deadline);
        const std::size_t colon = line.rfind(':');
        const std::string address = line.substr(0, colon == std::string::npos ? 0 : colon);
        EXPECT_NE(std::find(start.row->named.begin(), start.row->named.end(), address),
                  start.row->named.end())
            << run.output();
        const std::string bare = address.size() > 2 && address.front() == '['
                                     ? address.substr(1, address.size() - 2)
                                     : address;
        EXPECT_TRUE(colon != std::string::npos && reaches(bare, std::atoi(line.c_str() + colon + 1)))
            << run.output();
        run.signal(SIGTERM);
        run.release();
    }
    for (Start& start : starts) {
        SCOPED_TRACE(std::string(start.program->name) + " --bind " + start.row->bind);
        EXPECT_EQ(start.run->end(deadline), "exit 0") << start.run->output();
    }
}

}  // namespace
