/*
 * Runs a plain function with one argument on a detached background thread. Start hands Entry to
 * the platform; Entry applies the recorded priority, runs the body, clears the running flag and
 * may delete the object.
 */
#include "sound/OpenALThread.h"

#include <system_error>

#include "kit/GCDebugLog.h"
#include "platform/BackgroundThreads.h"
#include "sound/SoundEngine.h"

OpenALThread::OpenALThread(Body body, void* argument, std::uint32_t priority, bool fixedPriority,
                           bool deleteItself)
    : m_creatorPriority(getScheduledPriority(0)),
      m_body(body),
      m_argument(argument),
      m_priority(priority),
      m_fixedPriority(fixedPriority),
      m_deleteItself(deleteItself) {}

void OpenALThread::Start() {
    if (m_running) {
        debuglog("OpenALThread::Start: can't start because the thread is already running");
        return;
    }
    // Set before launching so a second Start while the thread spins up is refused; reset if the
    // launch throws.
    m_running = true;
    try {
        platform::startBackgroundThread([this] { Entry(this); });
    } catch (const std::system_error& e) {
        m_running = false;
        SoundEngine_LogError("Error creating thread", e.code().value());
    }
}

void OpenALThread::SetPriority(std::uint32_t priority, bool fixedPriority) {
    // Replay threads wait between looks at their source, so the default scheduling serves.
    m_priority = priority;
    m_fixedPriority = fixedPriority;
}

// Always 0; the kind argument is ignored.
std::uint32_t OpenALThread::getScheduledPriority(int) {
    return 0;
}

void OpenALThread::Entry(OpenALThread* self) {
    self->SetPriority(self->m_priority, self->m_fixedPriority);
    self->m_body(self->m_argument);
    // Cleared before a self-delete, since nothing may touch the object afterwards.
    self->m_running = false;
    if (self->m_deleteItself) {
        delete self;
    }
}
