#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "HangGuard.h"
#include "common/BoundedServer.h"
#include "common/ConnectionThreads.h"

namespace {

// A stop that comes before the listen, while it starts or while it runs ends it.
TEST(BoundedServerTest, StopEndsTheListenWheneverItComes) {
    enum When { BeforeTheThread, WithTheThread, WhileListening };
    for (When when : {BeforeTheThread, WithTheThread, WhileListening}) {
        servercommon::BoundedServer server;
        ASSERT_GT(server.bind_to_any_port("127.0.0.1"), 0);
        if (when == BeforeTheThread) server.stop();
        auto listening = std::async(std::launch::async, [&] { return server.listen_after_bind(); });
        if (when == WhileListening) {
            EXPECT_TRUE(server.waitUntilListening());
        }
        if (when != BeforeTheThread) server.stop();
        const bool ended = listening.wait_for(testing_wait::kHangGuard) == std::future_status::ready;
        EXPECT_TRUE(ended) << when;
        if (!ended) static_cast<httplib::Server&>(server).stop();  // let the listen end
        const bool listened = listening.get();
        if (when == BeforeTheThread) {
            EXPECT_FALSE(listened);
        }
        EXPECT_FALSE(server.is_running()) << when;
    }
}

// Tasks run at once on threads of their own up to the limit; past it they wait their turn, and
// a shutdown runs the waiting ones before it ends.
TEST(ConnectionThreadsTest, TasksPastTheLimitWaitTheirTurn) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, done = 0;
    bool release = false;
    servercommon::ConnectionThreads threads(3);
    for (int i = 0; i < 5; ++i) {
        threads.enqueue([&] {
            std::unique_lock<std::mutex> lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --running;
            ++done;
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, testing_wait::kHangGuard, [&] { return running == 3; }));
        EXPECT_EQ(done, 0);
        release = true;
    }
    changed.notify_all();
    threads.shutdown();
    EXPECT_EQ(done, 5);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(threads.threadCount(), 0u);
}

}  // namespace
