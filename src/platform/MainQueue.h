#pragma once
// Tasks for the main thread (the thread that runs main): posted from any thread and run in
// posting order by the main loop, plus timers. The main thread never waits on another thread
// through this queue.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class MainQueue {
public:
    using Task = std::function<void()>;

    // The queue of the process; its main thread is the first thread that called it unless
    // bindToCurrentThread() says otherwise.
    static MainQueue& shared();

    MainQueue();

    // Makes the calling thread the main thread (the main loop calls it at start).
    void bindToCurrentThread();
    bool isMainThread() const;

    // Queues the task; returns at once. Ignored after close().
    void post(Task task);
    // Runs the task on the main thread and waits until it ran. Runs it inline when called on
    // the main thread. Returns false (without running it) when the queue is closed before it ran.
    bool postAndWait(Task task);
    // Runs the task on the main thread once the given seconds of the platform clock have passed.
    // Returns an id for cancelTimer().
    std::uint64_t postAfter(double seconds, Task task);
    void cancelTimer(std::uint64_t id);

    // Main thread: runs every task posted before the call (not those they post) and the timers
    // that are due. Returns the number of tasks run.
    int runPending();
    // Main thread: waits up to the given seconds of wall time for a task to arrive.
    void waitForWork(double seconds);
    // Seconds until the next timer is due (a large number when there is none).
    double secondsToNextTimer();

    // Called (on the posting thread) after every post, so a main loop that sleeps elsewhere
    // than in waitForWork (on window events) wakes. Empty: none.
    void setWakeHook(std::function<void()> hook);

    // Refuses new tasks and releases every waiter; pending tasks are dropped.
    void close();
    // Opens the queue again (tests reuse the shared queue).
    void reopen();
    bool isClosed() const;

private:
    struct Timer {
        std::uint64_t id;
        double due;
        Task task;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<Timer> m_timers;
    std::uint64_t m_nextTimerId = 1;
    std::thread::id m_mainThread;
    bool m_closed = false;
    std::uint64_t m_generation = 0;
    std::shared_ptr<const std::function<void()>> m_wakeHook;  // bumped by close(), releases postAndWait waiters
};

}  // namespace platform
