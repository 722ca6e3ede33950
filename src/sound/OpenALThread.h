#pragma once
// A detached thread that runs one body with one argument and, when asked, deletes its own
// object when the body returns. Nobody joins it; the program does once it has ended, at the
// latest when it exits. Priorities are recorded but left to the system scheduler.

#include <cstdint>

class OpenALThread {
  public:
    using Body = void (*)(void* argument);

    OpenALThread(Body body, void* argument, std::uint32_t priority, bool fixedPriority,
                 bool deleteItself);
    // Starts the thread; prints a line and does nothing when it already runs.
    void Start();
    void SetPriority(std::uint32_t priority, bool fixedPriority);
    // Scheduling priority of the calling thread (0: the system does not tell).
    static std::uint32_t getScheduledPriority(int kind);

  private:
    static void Entry(OpenALThread* self);

    bool m_running = false;
    std::uint32_t m_creatorPriority;
    Body m_body;
    void* m_argument;
    std::uint32_t m_priority;
    bool m_fixedPriority;
    bool m_deleteItself;
};
