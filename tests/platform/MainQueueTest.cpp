/*
 * Tests MainQueue: posted tasks run in order, each runPending call runs only what was queued when
 * it began, and postAndWait runs inline on the bound thread or waits for it otherwise. Also
 * tested: close releases waiters and drops later posts, timers fire in due order on a virtual
 * clock, and every post calls the wake hook.
 */
#include "platform/MainQueue.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using platform::MainQueue;

TEST(MainQueue, RunsPostedTasksInOrderAndNotThoseTheyPost) {
    MainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(1); });
    queue.post([&] {
        order.push_back(2);
        queue.post([&] { order.push_back(4); });
    });
    queue.post([&] { order.push_back(3); });
    // Task 4 is posted while this call runs, so it waits for the next call; the return value is
    // the number of tasks run.
    EXPECT_EQ(queue.runPending(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.runPending(), 1);
    EXPECT_EQ(order.back(), 4);
}

TEST(MainQueue, PostAndWaitRunsInlineOnTheMainThread) {
    MainQueue queue;
    // Binding makes this the main thread, so postAndWait here runs the task at once and leaves
    // nothing queued.
    queue.bindToCurrentThread();
    bool ran = false;
    EXPECT_TRUE(queue.postAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue.runPending(), 0);
}

TEST(MainQueue, PostAndWaitFromAnotherThreadRunsOnTheMainThreadInOrder) {
    MainQueue queue;
    queue.bindToCurrentThread();
    std::vector<int> order;
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    queue.post([&] { order.push_back(1); });
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        EXPECT_TRUE(queue.postAndWait([&] {
            order.push_back(2);
            ranOn = std::this_thread::get_id();
        }));
        finished = true;
    });
    // Waits up to 10 ms for work, then runs it, until the worker's task has run on this thread
    // after task 1.
    while (!finished) {
        queue.waitForWork(0.01);
        queue.runPending();
    }
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainQueue, CloseReleasesWaitersWithoutRunningTheirTask) {
    MainQueue queue;
    queue.bindToCurrentThread();
    std::atomic<int> result{-1};
    std::atomic<bool> ran{false};
    std::thread worker([&] { result = queue.postAndWait([&] { ran = true; }) ? 1 : 0; });
    queue.waitForWork(1.0);  // the worker's task is queued (or the worker sees a closed queue)
    queue.close();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    bool late = false;
    queue.post([&] { late = true; });
    // Posts made after close are dropped: nothing runs and the count is 0.
    EXPECT_EQ(queue.runPending(), 0);
    EXPECT_FALSE(late);
}

TEST(MainQueue, TimersRunWhenDueInDueOrder) {
    auto clock = std::make_shared<platform::VirtualClock>(0.0);
    // Timers use the shared clock, so advancing the virtual clock decides which are due; the clock
    // is reset at the end.
    platform::setClock(clock);
    MainQueue queue;
    std::vector<int> order;
    queue.postAfter(0.2, [&] { order.push_back(2); });
    queue.postAfter(0.1, [&] { order.push_back(1); });
    auto cancelled = queue.postAfter(0.15, [&] { order.push_back(99); });
    queue.cancelTimer(cancelled);
    EXPECT_EQ(queue.runPending(), 0);
    // The 0.15 s timer is cancelled, so 0.1 s is the earliest left.
    EXPECT_NEAR(queue.secondsToNextTimer(), 0.1, 1e-9);
    clock->advance(0.25);
    // At 0.25 s both timers are due and run in due order, not the order they were posted.
    EXPECT_EQ(queue.runPending(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    platform::setClock(nullptr);
}

TEST(MainQueue, EveryPostCallsTheWakeHookOnThePostingThread) {
    MainQueue queue;
    std::atomic<int> wakes{0};
    queue.setWakeHook([&] { wakes.fetch_add(1); });
    queue.post([] {});
    queue.postAfter(10.0, [] {});
    std::atomic<bool> done{false};
    std::thread poster([&] {
        EXPECT_TRUE(queue.postAndWait([] {}));
        done.store(true);
    });
    while (!done.load()) {
        queue.waitForWork(0.1);
        queue.runPending();
    }
    poster.join();
    // Three wakes: post, postAfter, and the postAndWait made on the poster thread; the count is
    // atomic because of that thread.
    EXPECT_EQ(wakes.load(), 3);
    queue.setWakeHook(nullptr);
    queue.post([] {});
    // Once the hook is cleared, further posts do not call it.
    EXPECT_EQ(wakes.load(), 3);
}
