#pragma once
// The application: run loop of the main thread, life-cycle notices, touches and tilt.
// run() owns the main thread until the program ends.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/CommandLine.h"
#include "platform/View.h"

namespace platform {

class Application;

// One tilt sample in g (the device lying flat, screen up: 0, 0, -1).
struct TiltSample {
    double timestamp = 0.0;
    double x = 0.0, y = 0.0, z = -1.0;
};

// Life-cycle notices, all on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void didFinishLaunching(Application& app) = 0;
    // The window is on screen with the root view (after the first composition).
    virtual void rootViewDidAppear() {}
    virtual void willResignActive() {}
    virtual void didBecomeActive() {}
    virtual void willSuspend() {}
    virtual void didResume() {}
    // Called once before run() returns.
    virtual void willTerminate() {}
};

class Application {
public:
    explicit Application(Options options);
    ~Application();
    // The running application, if any.
    static Application* current();

    // Main thread: checks the command line's files (bundle folder, script, every output),
    // takes the documents folder for this copy of the game (made when missing; held until run()
    // returns), removes leftovers of interrupted saves from it, opens the display, calls
    // didFinishLaunching, then sleeps on window events and main-thread tasks until terminate(),
    // window close, the frame limit or a script "quit". The window is composed when what it shows
    // changed, once per game frame while the game runs. On the way out the delegate stops the
    // game thread (willTerminate) while the main queue still serves it; then the queue closes.
    // Returns the exit status: 0; 1 when the bundle folder or the display cannot be opened, or
    // the documents folder is held by another copy of the game or cannot be made or locked; 2
    // for a bad script or capture request, or an output that cannot be written (at start or
    // later: a capture, its layout record, the audio levels file).
    int run(ApplicationDelegate& delegate);
    // Any thread: ends run() soon.
    void terminate();
    // Any thread: ends run() soon with this exit status (the first failure's status is kept).
    void fail(int status);
    bool terminating() const { return m_terminating.load(); }

    const Options& options() const { return m_options; }
    // The window's portrait root view.
    std::shared_ptr<View> rootView() const;

    // No visible effect on a desktop; the idle timer setting keeps the screensaver off.
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    void setIdleTimerDisabled(bool disabled);

    // Any thread: while begun more often than ended, new touches are dropped (touches already
    // down finish as usual).
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();

    // Tilt samples at the given interval (0: the frame rate), delivered on the main thread.
    void setTiltHandler(std::function<void(const TiltSample&)> handler, double interval = 0.0);

    // Any thread (the game thread, at the end of each game frame): counts game frames, delivers
    // the script's input for the next frame and the captures, and stops at the frame limit.
    // With --fast it waits until the main thread has done that, so runs are reproducible.
    // A frame with a capture waits for it too, so the picture and its recorded layout are of
    // that frame. At the frame limit it waits for the main thread's work of that frame and ends
    // the run before returning, so the game thread runs no frame past it.
    void gameFrameEnded();
    long gameFrames() const { return m_gameFrames.load(); }
    // With --record-layout: the layout record of a captured frame, written beside its capture
    // (layoutRecordPath). Called on the main thread after the capture; set before run().
    void setLayoutRecorder(std::function<std::string(long frame)> recorder) {
        m_layoutRecorder = std::move(recorder);
    }

    // The game's frame interval in seconds (1/20 unless set): the main loop's longest sleep.
    void setFramePace(double seconds) { m_pace.store(seconds > 0.0 ? seconds : 0.05); }
    double framePace() const { return m_pace.load(); }

private:
    struct Impl;
    Options m_options;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_terminating{false};
    std::atomic<long> m_gameFrames{0};
    std::atomic<double> m_pace{0.05};
    std::atomic<int> m_exitStatus{0};
    bool m_statusBarHidden = false;
    std::function<std::string(long)> m_layoutRecorder;
};

// Any thread: whether the run is to end: terminate() or fail() was called, SIGTERM or SIGINT
// came, or (looked for on the main thread, whose loop may be held in a wait) the window was
// closed; the window's events stay queued for the loop. A quit found here ends the run as
// terminate() does. Every wait and long read of the run asks this, and only this.
bool quitRequested();

// Waits as `changed.wait_for(lock, seconds, done)` does (seconds < 0: no limit), and ends sooner
// on a quit, looked for every 50 ms without the lock held. Whether `done` holds.
template <typename Done>
bool waitUnlessQuit(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                    double seconds, Done done) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds < 0 ? 0.0 : seconds));
    constexpr auto kLook = std::chrono::milliseconds(50);
    while (!done()) {
        const auto now = Clock::now();
        if (seconds >= 0 && now >= end) {
            return false;
        }
        lock.unlock();
        const bool quit = quitRequested();
        lock.lock();
        if (quit) {
            return done();
        }
        changed.wait_until(lock, seconds >= 0 ? std::min(end, now + kLook) : now + kLook);
    }
    return true;
}

}  // namespace platform
