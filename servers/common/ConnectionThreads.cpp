/*
 * A worker pool for an httplib server. enqueue queues a task and starts a thread only when queued
 * tasks outnumber idle threads and the cap allows; otherwise it wakes one waiter. Workers take
 * tasks in order under the mutex and run them unlocked. A worker that waits idleTime with no work,
 * or finds the queue empty after shutdown, records its id so a later enqueue or threadCount joins
 * it through reap.
 */
#include "common/ConnectionThreads.h"

#include <algorithm>

namespace servercommon {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads, std::chrono::milliseconds idleTime)
    : m_maxThreads(std::max<std::size_t>(maxThreads, 1)), m_idleTime(idleTime) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Joining ended threads first frees their slots before the count check below.
    reap();
    m_tasks.push_back(std::move(fn));
    // Example: two idle threads and three queued tasks start a new thread if below the cap; with
    // three idle, one is woken instead.
    if (m_tasks.size() > m_idle && m_threads.size() < m_maxThreads && !m_shutdown) {
        m_threads.emplace_back([this] { work(); });
    } else {
        m_ready.notify_one();
    }
}

void ConnectionThreads::shutdown() {
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
        threads.swap(m_threads);
        // Ended ids are dropped because their threads are in the list joined below.
        m_ended.clear();
    }
    m_ready.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
}

std::size_t ConnectionThreads::threadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    reap();
    return m_threads.size();
}

void ConnectionThreads::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_ready.wait_for(lock, m_idleTime, [this] { return !m_tasks.empty() || m_shutdown; });
        --m_idle;
        if (m_tasks.empty()) {  // shut down, or idle too long
            // A thread cannot join itself, so its id waits here for reap.
            m_ended.push_back(std::this_thread::get_id());
            return;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        // Destroys the task, and what it captured, before the mutex is retaken.
        task = nullptr;
        lock.lock();
    }
}

void ConnectionThreads::reap() {
    for (const std::thread::id id : m_ended) {
        const auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                     [id](const std::thread& t) { return t.get_id() == id; });
        if (it != m_threads.end()) {
            it->join();
            m_threads.erase(it);
        }
    }
    m_ended.clear();
}

}  // namespace servercommon
