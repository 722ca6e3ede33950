#include "platform/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/Clock.h"

namespace platform {

MainQueue& MainQueue::shared() {
    // Never destroyed: transfer threads that end after main returns may still post to it.
    static MainQueue* queue = new MainQueue;
    return *queue;
}

MainQueue::MainQueue() : m_mainThread(std::this_thread::get_id()) {}

void MainQueue::bindToCurrentThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mainThread = std::this_thread::get_id();
}

bool MainQueue::isMainThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::this_thread::get_id() == m_mainThread;
}

void MainQueue::post(Task task) {
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_tasks.push_back(std::move(task));
        hook = m_wakeHook;
    }
    m_wake.notify_all();
    if (hook) {
        (*hook)();
    }
}

bool MainQueue::postAndWait(Task task) {
    if (isMainThread()) {
        task();
        return true;
    }
    struct State {
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) {
        return false;
    }
    std::uint64_t generation = m_generation;
    m_tasks.push_back([this, state, task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> done(m_mutex);
        state->done = true;
        m_wake.notify_all();
    });
    m_wake.notify_all();
    if (m_wakeHook) {
        (*m_wakeHook)();
    }
    m_wake.wait(lock, [&] { return state->done || m_generation != generation; });
    return state->done;
}

std::uint64_t MainQueue::postAfter(double seconds, Task task) {
    std::uint64_t id;
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return 0;
        }
        id = m_nextTimerId++;
        m_timers.push_back(Timer{id, clock().now() + seconds, std::move(task)});
        hook = m_wakeHook;
    }
    m_wake.notify_all();
    if (hook) {
        (*hook)();
    }
    return id;
}

void MainQueue::cancelTimer(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_timers, [id](const Timer& t) { return t.id == id; });
}

int MainQueue::runPending() {
    std::deque<Task> batch;
    std::vector<Timer> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_tasks);
        double now = clock().now();
        auto split = std::stable_partition(m_timers.begin(), m_timers.end(),
                                           [now](const Timer& t) { return t.due > now; });
        for (auto it = split; it != m_timers.end(); ++it) {
            due.push_back(std::move(*it));
        }
        m_timers.erase(split, m_timers.end());
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    int count = 0;
    for (auto& task : batch) {
        task();
        ++count;
    }
    for (auto& timer : due) {
        timer.task();
        ++count;
    }
    return count;
}

void MainQueue::waitForWork(double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_tasks.empty() || m_closed) {
        return;
    }
    m_wake.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                    [this] { return !m_tasks.empty() || m_closed; });
}

double MainQueue::secondsToNextTimer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    double next = 1e9;
    double now = clock().now();
    for (const auto& t : m_timers) {
        next = std::min(next, t.due - now);
    }
    return std::max(0.0, next);
}

void MainQueue::setWakeHook(std::function<void()> hook) {
    auto shared = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakeHook = std::move(shared);
}

void MainQueue::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_tasks.clear();
        m_timers.clear();
        ++m_generation;
    }
    m_wake.notify_all();
}

void MainQueue::reopen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

bool MainQueue::isClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

}  // namespace platform
