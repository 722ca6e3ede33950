#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "HttpHangGuard.h"
#include "platform/BackgroundThreads.h"
#include "platform/HttpClient.h"

namespace {

// A loopback port that takes connections and never answers: the kernel completes the
// handshake, nobody reads.
std::string silentAddress(int& socketOut) {
    socketOut = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socketOut < 0 || bind(socketOut, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socketOut, 8) != 0 ||
        getsockname(socketOut, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent";
}

class BackgroundThreads : public testing::Test {
  protected:
    // The exit cases start the test binary again and run there alone.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BackgroundThreads, ThreadsThatEndedAreJoinedAtTheNextStart) {
    const std::size_t before = platform::backgroundThreadCount();
    const auto yield = [] { std::this_thread::yield(); };
    std::vector<std::thread::id> lastRound;
    for (int round = 0; round < 20; ++round) {
        // The last round's threads have all ended (seen without joining any): the first start
        // of this round joins them.
        for (const std::thread::id id : lastRound) {
            ASSERT_TRUE(testing_wait::until(
                [&] { return platform::backgroundThreadEndedForTesting(id); }, yield));
        }
        const std::size_t joins = platform::backgroundThreadJoinsForTesting();
        // A round's threads end together, once all are started: none is joined by a start of
        // its own round.
        std::promise<void> go;
        const std::shared_future<void> started = go.get_future().share();
        std::vector<std::future<std::thread::id>> ended;
        for (int i = 0; i < 5; ++i) {
            auto done = std::make_shared<std::promise<std::thread::id>>();
            ended.push_back(done->get_future());
            platform::startBackgroundThread([done, started] {
                started.wait();
                done->set_value(std::this_thread::get_id());
            });
            if (i == 0) {
                EXPECT_GE(platform::backgroundThreadJoinsForTesting(), joins + lastRound.size())
                    << "round " << round;
            }
        }
        go.set_value();
        lastRound.clear();
        for (auto& e : ended) {
            lastRound.push_back(e.get());
        }
    }
    // Each thread marks its end just after its body: the count falls back to where it was,
    // and 100 threads never pile up.
    EXPECT_TRUE(
        testing_wait::until([&] { return platform::backgroundThreadCount() <= before; }, yield));
}

// At exit a thread given a way to stop is asked to and waited for, and one that ended is
// joined; one without a way to stop is left running and does not hold the exit up.
TEST_F(BackgroundThreads, ExitStopsAndWaitsForTheThreadsStillRunning) {
    EXPECT_EXIT(
        {
            auto stop = std::make_shared<std::atomic<bool>>(false);
            platform::startBackgroundThread(
                [stop] {
                    while (!stop->load()) {
                        std::this_thread::yield();
                    }
                    std::fputs("stopped body ended\n", stderr);
                },
                [stop] {
                    std::fputs("stop asked\n", stderr);
                    stop->store(true);
                });
            platform::startBackgroundThread([] {
                for (;;) {
                    pause();
                }
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "stop asked\nstopped body ended\n");
}

// A transfer still waiting for a silent server when the program exits is cancelled, and its
// thread has finished (its onDone run) before the exit goes on.
TEST_F(BackgroundThreads, ATransferInFlightAtExitIsCancelledAndWaitedFor) {
    EXPECT_EXIT(
        {
            int server = -1;
            const std::string address = silentAddress(server);
            if (address.empty()) {
                std::_Exit(3);
            }
            platform::HttpRequest request;
            request.url = address;
            static std::shared_ptr<platform::HttpFetch> fetch;
            fetch = platform::HttpFetch::start(std::move(request), testing_wait::httpLimits(),
                                               [] { std::fputs("transfer ended\n", stderr); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "transfer ended\n");
}

}  // namespace
