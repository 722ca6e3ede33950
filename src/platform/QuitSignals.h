#pragma once
// SIGTERM and SIGINT, acted on outside any handler. The handler only notes the quit and wakes a
// thread of this object's, which runs the program's quit action there: the action may take locks
// and post work, as no handler may. A program makes one, first thing in main, before it starts
// any other thread or library that could install handlers of its own (SDL installs its own only
// where it finds none). Should its descriptors not be had (no file left), the signals keep their
// default and end the process.

#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class QuitSignals {
  public:
    QuitSignals();
    // Stops the thread; the handlers stay, and a quit after this is only noted.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // What a quit does, run once: on this object's thread at the first quit, or at once on the
    // caller's thread when a quit came already. An empty action clears it; clearing waits for a running action to
    // end, so that what the action names may then go. The action must not call setAction.
    void setAction(std::function<void()> action);

    // Whether a quit (SIGTERM or SIGINT) has come to this process.
    static bool received();
    // A descriptor that is readable from the first quit on, for waits that poll (-1 before a
    // QuitSignals was made).
    static int descriptor();

  private:
    void run();

    std::mutex m_mutex;
    std::function<void()> m_action;
    bool m_acted = false;
    int m_stop = -1;  // eventfd that ends the thread
    std::thread m_thread;
};

}  // namespace platform
