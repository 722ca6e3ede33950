#pragma once
// Runs a call on a game thread while the calling (main) thread serves the main queue, as the
// game's blocking network calls need; returns once the call has ended and its posts have run.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/MainQueue.h"

inline void onGameThread(const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread game([&] {
        call();
        done = true;
        platform::MainQueue::shared().post([] {});  // the main thread stops waiting for work
    });
    while (!done) {
        platform::MainQueue::shared().waitForWork(0.05);
        platform::MainQueue::shared().runPending();
    }
    game.join();
    platform::MainQueue::shared().runPending();
}
