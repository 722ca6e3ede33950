#include "platform/BackgroundThreads.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

class BackgroundThreads {
  public:
    // At exit: asks the running threads to stop, then joins those that end.
    void joinForExit() {
        std::list<Entry> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_exiting = true;
            threads.swap(m_threads);
            for (Entry& entry : threads) {
                if (!entry.ended && entry.stopAtExit) {
                    entry.stopAtExit();
                }
            }
        }
        for (Entry& entry : threads) {
            if (entry.ended || entry.stopAtExit) {
                entry.thread.join();
            } else {
                entry.thread.detach();
            }
        }
    }

    void start(std::function<void()> body, std::function<void()> stopAtExit) {
        std::lock_guard<std::mutex> lock(m_mutex);
        reap();
        if (m_exiting) {
            std::thread(std::move(body)).detach();
            return;
        }
        auto& entry = m_threads.emplace_back();
        entry.stopAtExit = std::move(stopAtExit);
        try {
            // The thread marks its end under the lock held here, so it finds its entry.
            entry.thread = std::thread([this, body = std::move(body)] {
                body();
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto self = std::this_thread::get_id();
                for (Entry& e : m_threads) {
                    if (e.thread.get_id() == self) {
                        e.ended = true;
                    }
                }
            });
        } catch (...) {
            m_threads.pop_back();
            throw;
        }
    }

    std::size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        reap();
        return m_threads.size();
    }

    bool ended(std::thread::id id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_threads.begin(), m_threads.end(),
                           [&](const Entry& e) { return e.ended && e.thread.get_id() == id; });
    }

    std::size_t joins() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_joins;
    }

  private:
    struct Entry {
        std::thread thread;
        std::function<void()> stopAtExit;
        bool ended = false;
    };

    // Joins the threads that have ended; the lock is held. Each has left its body and only
    // returns, so the join is short.
    void reap() {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->ended) {
                it->thread.join();
                ++m_joins;
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<Entry> m_threads;
    std::size_t m_joins = 0;  // threads reaped so far
    bool m_exiting = false;
};

BackgroundThreads& backgroundThreads() {
    // Never destroyed: a thread left running at exit still marks its end here.
    static BackgroundThreads* threads = new BackgroundThreads;
    // Destroyed at exit, before the statics made earlier than the first thread.
    static struct ExitJoin {
        ~ExitJoin() { threads->joinForExit(); }
    } exitJoin;
    return *threads;
}

}  // namespace

void startBackgroundThread(std::function<void()> body, std::function<void()> stopAtExit) {
    backgroundThreads().start(std::move(body), std::move(stopAtExit));
}

std::size_t backgroundThreadCount() {
    return backgroundThreads().count();
}

bool backgroundThreadEndedForTesting(std::thread::id id) {
    return backgroundThreads().ended(id);
}

std::size_t backgroundThreadJoinsForTesting() {
    return backgroundThreads().joins();
}

}  // namespace platform
