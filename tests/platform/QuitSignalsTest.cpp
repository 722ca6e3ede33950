// SIGTERM and SIGINT as the programs take them. Each case runs in a child process of its own: the
// handlers stay installed there, and this process's signals are left as they were.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "platform/QuitSignals.h"

namespace {

// What a case in the child saw go wrong (each line on standard error, and a failing status).
bool g_failed = false;
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        g_failed = true;
    }
}

// Runs `body` in a child process: how it ended ("exit N" or "signal N") and what it wrote, or
// "hung" when it had not ended by the hang guard.
std::string runInChild(const std::function<void()>& body, std::string& output) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDERR_FILENO);
        // As a program starts: whatever an earlier test of this process did to the signals
        // (SDL sets handlers of its own) is undone.
        sigset_t quits;
        sigemptyset(&quits);
        sigaddset(&quits, SIGTERM);
        sigaddset(&quits, SIGINT);
        ::sigprocmask(SIG_UNBLOCK, &quits, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        body();
        std::fflush(stderr);
        ::_exit(g_failed ? 1 : 0);
    }
    ::close(out[1]);
    const auto guard = std::chrono::steady_clock::now() + testing_wait::kHangGuard;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            guard - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) == 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended = true;
            break;
        }
        output.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    if (!ended) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended) {
        return "hung";
    }
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) == 1;
}

// Waits (under the hang guard) for a future an action fulfils.
template <typename T>
bool arrives(std::future<T>& future) {
    return future.wait_for(testing_wait::kHangGuard) == std::future_status::ready;
}

// Every quit sent to a program with an action set runs it once, on the object's thread, however
// many and whichever signals come.
TEST(QuitSignals, AnActionSetRunsOnceOnTheObjectsThreadAtTheFirstQuit) {
    const std::vector<std::vector<int>> rows{
        {SIGTERM}, {SIGINT}, {SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGTERM, SIGTERM, SIGTERM}};
    for (const std::vector<int>& signals : rows) {
        SCOPED_TRACE("first signal " + std::to_string(signals[0]) + ", " +
                     std::to_string(signals.size()) + " in all");
        std::string output;
        const std::string end = runInChild(
            [&] {
                platform::QuitSignals quit;
                check(!platform::QuitSignals::received(), "no quit yet");
                check(!readable(platform::QuitSignals::descriptor()), "descriptor quiet");
                std::atomic<int> runs{0};
                std::promise<std::thread::id> ranOn;
                auto ran = ranOn.get_future();
                quit.setAction([&] {
                    if (runs.fetch_add(1) == 0) {
                        ranOn.set_value(std::this_thread::get_id());
                    }
                });
                for (const int s : signals) {
                    ::raise(s);
                }
                check(platform::QuitSignals::received(), "quit received");
                check(readable(platform::QuitSignals::descriptor()), "descriptor readable");
                check(arrives(ran), "the action ran");
                check(ran.get() != std::this_thread::get_id(), "on the object's thread");
                // A later action is not run: the quit was acted on.
                quit.setAction([&] { runs.fetch_add(1); });
                quit.setAction({});
                check(runs.load() == 1, "run once");
            },
            output);
        EXPECT_EQ(end, "exit 0") << output;
    }
}

// A quit before there is an action, or while there is none, is kept: the action set next runs at
// once, on the thread that sets it, and only once.
TEST(QuitSignals, AQuitBeforeTheActionRunsItWhenItIsSet) {
    for (const bool clearedFirst : {false, true}) {
        SCOPED_TRACE(clearedFirst ? "an action set and cleared before the quit" : "no action yet");
        std::string output;
        const std::string end = runInChild(
            [&] {
                platform::QuitSignals quit;
                int earlier = 0;
                if (clearedFirst) {
                    quit.setAction([&] { ++earlier; });
                    quit.setAction({});
                }
                ::raise(SIGTERM);
                ::raise(SIGINT);
                check(platform::QuitSignals::received(), "quit received");
                std::thread::id ranOn;
                int runs = 0;
                quit.setAction([&] {
                    ++runs;
                    ranOn = std::this_thread::get_id();
                });
                check(runs == 1, "the action ran as it was set");
                check(ranOn == std::this_thread::get_id(), "on the setting thread");
                quit.setAction({});
                check(runs == 1 && earlier == 0, "run once, the cleared one never");
            },
            output);
        EXPECT_EQ(end, "exit 0") << output;
    }
}

// Clearing the action waits for a running one to end, so that what it names may then go.
TEST(QuitSignals, ClearingWaitsForTheRunningAction) {
    std::string output;
    const std::string end = runInChild(
        [] {
            platform::QuitSignals quit;
            auto named = std::make_unique<std::atomic<int>>(0);
            std::promise<void> startedPromise;
            auto started = startedPromise.get_future();
            std::atomic<bool> release{false};
            quit.setAction([&] {
                startedPromise.set_value();
                while (!release.load()) {
                    std::this_thread::yield();
                }
                named->store(1);
            });
            ::raise(SIGTERM);
            check(arrives(started), "the action started");
            std::thread releaser([&] { release.store(true); });
            quit.setAction({});
            check(named->load() == 1, "the action had ended");
            named.reset();
            releaser.join();
        },
        output);
    EXPECT_EQ(end, "exit 0") << output;
}

// The handlers outlive the object: a quit as it goes, or after it went, is only noted and the
// process goes on; a second object acts on a quit that came before it.
TEST(QuitSignals, AQuitAsTheObjectGoesOrAfterIsNotedOnly) {
    std::string output;
    const std::string end = runInChild(
        [] {
            std::thread late;
            {
                platform::QuitSignals quit;
                quit.setAction([] { std::fputs("first action\n", stderr); });
                quit.setAction({});
                late = std::thread([] { ::kill(::getpid(), SIGINT); });
            }
            late.join();
            ::raise(SIGTERM);
            check(platform::QuitSignals::received(), "quit received");
            platform::QuitSignals again;
            int runs = 0;
            again.setAction([&] { ++runs; });
            check(runs == 1, "a second object acts on the quit at once");
            again.setAction({});
        },
        output);
    EXPECT_EQ(end, "exit 0") << output;
    EXPECT_EQ(output.find("first action"), std::string::npos) << output;
}

// With no descriptor left to make, the object neither hangs as it goes nor keeps a quit from
// ending the process.
TEST(QuitSignals, WithoutDescriptorsAQuitEndsTheProcess) {
    std::string output;
    const std::string end = runInChild(
        [] {
            int top = ::dup(STDERR_FILENO);  // the lowest free descriptor
            const rlimit none{rlim_t(top), rlim_t(top)};
            ::close(top);
            check(::setrlimit(RLIMIT_NOFILE, &none) == 0, "limit set");
            {
                platform::QuitSignals quit;
                quit.setAction([] {});
                quit.setAction({});
            }
            std::fputs("object gone\n", stderr);
            std::fflush(stderr);
            ::raise(SIGTERM);
            std::fputs("not ended\n", stderr);
        },
        output);
    EXPECT_EQ(end, "signal " + std::to_string(SIGTERM)) << output;
    EXPECT_NE(output.find("object gone"), std::string::npos) << output;
}

}  // namespace
