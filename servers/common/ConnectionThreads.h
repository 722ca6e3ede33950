#pragma once
// The server's workers: each task (a connection with a whole request) runs on a thread of its
// own, up to a limit; past it tasks wait their turn in order. Threads are kept a while for the next connections and
// end when idle.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace servercommon {

class ConnectionThreads : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::size_t maxThreads,
                               std::chrono::milliseconds idleTime = std::chrono::seconds(5));
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs the waiting tasks, then ends every thread.
    void shutdown() override;

    std::size_t threadCount();

  private:
    void work();
    // Joins the threads that ended; the lock is held.
    void reap();

    const std::size_t m_maxThreads;
    const std::chrono::milliseconds m_idleTime;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    std::list<std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

}  // namespace servercommon
