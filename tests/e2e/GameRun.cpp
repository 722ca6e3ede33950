/*
 * Runs the headless game as a child process for the end-to-end tests and collects what it printed
 * and how it ended. runGame and runGameWith build one shell command under timeout, quote each
 * argument, add --record-layout when a capture is asked for, read the merged output through a
 * pipe, turn timeout's statuses into a hung run, and then check each capture's layout file.
 * startGame, waitForLine and waitForEnd instead fork the game with its output in a log file, so a
 * test can act while it runs; they poll the log and the child every 20 ms up to the same guard.
 */
#include "GameRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "HangGuard.h"
#include "layout/EnglishWords.h"
#include "layout/LayoutCheck.h"

namespace {

// The game's network waits in these runs (its transfers to the loopback servers, its waits for
// their replies) only end a hang: every run started from here inherits the least time limit.
[[maybe_unused]] const int kGameWaitsAreHangGuards =
    setenv("QORJ5_HTTP_LEAST_TIMEOUT_MS", std::to_string(testing_wait::kHangGuardMs).c_str(), 0);

// English of the game's own texts, from the bundle's two string tables.
const layout::EnglishWords& englishWords() {
    // Built once, on first use. If either table fails to load, the failure is reported and an
    // empty word set is used, so the German check then finds no English.
    static const layout::EnglishWords words = [] {
        const std::string bundle = QORJ5_GAME_BUNDLE;
        const auto english = platform::StringsTable::load(bundle + "/en/Localizable.strings");
        const auto german = platform::StringsTable::load(bundle + "/de/Localizable.strings");
        EXPECT_TRUE(english && german) << "the bundle's string tables";
        return english && german ? layout::englishWords(*english, *german) : layout::EnglishWords{};
    }();
    return words;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Wraps the argument in single quotes for the shell; an embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A whole run under a sanitizer takes minutes on a loaded machine: its waits only end a hung run.
constexpr auto kRunGuard = 2 * testing_wait::kHangGuard;

// A missing or unreadable file gives an empty string, so the wait loops keep polling rather than
// failing.
std::string readLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Every captured screen is checked for texts off the screen, hidden or hard to read.
void checkCaptures(const std::vector<std::string>& captures) {
    for (const auto& capture : captures) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(capture + ".layout", ec)) {
            continue;  // not captured (a refused command line, a place that is no file)
        }
        // QORJ5_KEEP_CAPTURES=DIR keeps a copy of every capture and its layout, to look at.
        if (const char* keep = std::getenv("QORJ5_KEEP_CAPTURES")) {
            // Outside a running test there is no test info, and "run" prefixes the kept name
            // instead.
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto name = std::string(test ? test->test_suite_name() : "run") + "-" +
                              std::filesystem::path(capture).filename().string();
            // Copies the png and then its layout; copy errors land in ec and do not stop the
            // checks below.
            for (const std::string suffix : {"", ".layout"}) {
                std::filesystem::copy_file(capture + suffix,
                                           std::filesystem::path(keep) / (name + suffix),
                                           std::filesystem::copy_options::overwrite_existing, ec);
            }
        }
        for (const auto& fault : layout::checkFile(capture + ".layout")) {
            ADD_FAILURE() << "layout of " << std::filesystem::path(capture).filename().string()
                          << ": " << fault;
        }
        // A German screen shows none of the game's English.
        if (endsWith(capture, "-de.png")) {
            std::ifstream in(capture + ".layout");
            std::stringstream all;
            all << in.rdbuf();
            for (const layout::Text& text : layout::parse(all.str()).texts) {
                for (const std::string& english : englishWords().in(text.text)) {
                    ADD_FAILURE() << std::filesystem::path(capture).filename().string()
                                  << ": English \"" << english << "\" in \"" << text.text << "\"";
                }
            }
        }
    }
}

std::vector<std::string> keepingFileModes() {
    // Only a run as root gets a wrapper; for anyone else the list is empty and runGameWith adds
    // nothing before the game.
    if (geteuid() != 0) {
        return {};
    }
    // Dropped from the bounding and inheritable sets, root's program keeps none of them.
    const std::string caps = "-dac_override,-dac_read_search,-fowner";
    // The trailing "--" ends setpriv's options, so the quoted game path and its arguments follow
    // untouched.
    return {"setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps, "--"};
}

std::string shownText(const std::string& capture) {
    std::ifstream in(capture + ".layout");
    std::stringstream records;
    records << in.rdbuf();
    std::string shown;
    // Each text is followed by one space, the last included; a missing layout file gives an empty
    // string.
    for (const layout::Text& text : layout::parse(records.str()).texts) {
        shown += text.text + " ";
    }
    return shown;
}

GameRun runGame(const std::vector<std::string>& args) {
    return runGameWith({}, args);
}

GameRun runGameWith(const std::vector<std::string>& wrapper, const std::vector<std::string>& args) {
    const auto guard = std::chrono::seconds(kRunGuard).count();
    // timeout sends its polite signal after the guard's seconds and SIGKILL ten seconds later if
    // the game is still running.
    std::string command = "timeout --kill-after=10 " + std::to_string(guard) + " ";
    for (const auto& w : wrapper) {
        command += quote(w) + " ";
    }
    command += quote(QORJ5_GAME);
    std::vector<std::string> captures;
    for (std::size_t i = 0; i < args.size(); ++i) {
        command += " " + quote(args[i]);
        // A capture's value is FRAME:PATH; only the part after the first colon is kept, so
        // "600:/s/car.png" yields "/s/car.png". A value without a colon is passed on but not
        // checked.
        if (args[i] == "--capture" && i + 1 < args.size()) {
            const std::string& value = args[i + 1];
            const auto colon = value.find(':');
            if (colon != std::string::npos) {
                captures.push_back(value.substr(colon + 1));
            }
        }
    }
    if (!captures.empty()) {
        // The game writes a PATH.layout beside each capture only with this flag, and checkCaptures
        // reads those files.
        command += " --record-layout";
    }
    // Merges stderr into the pipe, so output holds both streams in the order they were written.
    command += " 2>&1";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        // If the shell cannot be started, the default run is returned and no capture is checked.
        return run;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), n);
    }
    int status = pclose(pipe);
    // A run ended by a signal has no exit code and counts as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // timeout's own statuses: the run outlived the guard (and a kill after the polite signal).
    if (run.status == 124 || run.status == 128 + SIGKILL) {
        run.hung = true;
        run.status = -1;
    }
    checkCaptures(captures);
    return run;
}

pid_t startGame(const std::vector<std::string>& args, const std::string& logPath,
                const std::vector<std::string>& environment) {
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child: the log is truncated for each run. A failure here exits with 127, as a
        // failed execv does below.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // putenv keeps pointers to the entry strings, which stay valid in the child's copy of
        // memory until execv replaces it.
        for (const auto& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(QORJ5_GAME)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // No shell is involved, so the arguments go unquoted and the game's path is used as given,
        // without a PATH search.
        execv(QORJ5_GAME, argv.data());
        _exit(127);
    }
    return pid;
}

::testing::AssertionResult waitForLine(pid_t pid, const std::string& logPath,
                                       const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kRunGuard;
    while (readLog(logPath).find(line) == std::string::npos) {
        int status = 0;
        // With WNOHANG this returns pid only once the child has ended, and that call also reaps
        // it.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return ::testing::AssertionFailure() << "the run ended before \"" << line << "\":\n"
                                                 << readLog(logPath);
        if (std::chrono::steady_clock::now() > deadline) {
            // Kill and reap, so that no zombie is left behind after a timed-out wait.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return ::testing::AssertionFailure() << "no \"" << line << "\" within the hang guard";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
}

GameRun waitForEnd(pid_t pid, const std::string& logPath) {
    GameRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRunGuard;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The status counts only for a run that ended by itself with an exit code; a killed or
    // signalled run reports -1.
    run.status = !run.hung && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The log is read after the child has ended, so it holds everything the game wrote.
    run.output = readLog(logPath);
    return run;
}
