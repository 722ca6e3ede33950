/*
 * Runs the program's main loop on SDL and turns window, mouse, finger, key and sensor events into
 * touches, tilt samples, text-field input and the delegate's life-cycle calls. The game thread
 * calls gameFrameEnded after each frame. That posts Impl::frameEnded to the main queue, where
 * scripted actions due by that frame run, tilt is sent, captures are written and the run ends at
 * the requested frame count. run() first checks the command line's files, then sets up the clock,
 * folders, script, audio, documents lock and display. It then loops, waiting on the window or the
 * queue, until terminate() is called. g_current lets quitRequested and current() reach the running
 * Application from other threads.
 */
#include "platform/Application.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/DocumentsLock.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OutputFile.h"
#include "platform/QuitSignals.h"
#include "platform/ReadBounds.h"
#include "platform/Script.h"
#include "platform/TextField.h"
#include "platform/WebDialog.h"

namespace platform {
namespace {

// Set at the start of run and cleared on each of its returns and in the destructor.
std::atomic<Application*> g_current{nullptr};
// A nesting count: each begin needs its own end, and new touches start only while the count is
// zero.
std::atomic<int> g_ignoringInteraction{0};

// Touch keys are split by source: the mouse uses 100, the script 200 plus its touch id, and SDL
// fingers 1000 plus the finger id's low 16 bits.
constexpr std::uint64_t kMouseFinger = 100;
// A Began within 0.35 s and 12 window points of the last ended touch counts as one more tap.
constexpr double kDoubleTapSeconds = 0.35;
constexpr float kDoubleTapDistance = 12.0f;
// The tilt, in g, that one held arrow or WASD key gives on its axis.
constexpr double kKeyTilt = 0.45;

}  // namespace

void Application::beginIgnoringInteractionEvents() {
    g_ignoringInteraction.fetch_add(1);
}

void Application::endIgnoringInteractionEvents() {
    // On failure compare_exchange_weak reloads n and the loop retries. The count stops at zero, so
    // an unmatched end leaves it at 0 instead of going negative.
    int n = g_ignoringInteraction.load();
    while (n > 0 && !g_ignoringInteraction.compare_exchange_weak(n, n - 1)) {
    }
}

bool Application::isIgnoringInteractionEvents() {
    return g_ignoringInteraction.load() > 0;
}

// The per-run state behind Application. Its touch, tilt, script and composition members are used
// on the main thread.
struct Application::Impl {
    Application& app;
    ApplicationDelegate* delegate = nullptr;
    std::vector<ScriptAction> script;
    // Index of the first script action not yet run; run() sorts the script by frame, so everything
    // before this index is done.
    std::size_t nextAction = 0;

    // Touches down, by finger (mouse, SDL finger or script id).
    struct Active {
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> view;
    };
    std::map<std::uint64_t, Active> touches;
    std::uint64_t nextTouchId = 1;
    // Far in the past, so the first touch of a run cannot count as a repeated tap.
    double lastTapTime = -1e9;
    Point lastTapPoint;
    int lastTapCount = 0;

    // Tilt.
    std::function<void(const TiltSample&)> tiltHandler;
    bool keyLeft = false, keyRight = false, keyUp = false, keyDown = false;
    bool scriptedTilt = false;
    bool textInputOn = true;  // SDL starts with text input on
    TiltSample scripted;
    SDL_Sensor* sensor = nullptr;
    // Before any sensor update the reading is (0, 0, -1), the same as the key tilt with no key
    // held.
    double sensorX = 0, sensorY = 0, sensorZ = -1;

    bool active = true;
    bool suspended = false;

    // Composition (main thread).
    bool exposed = false;  // the window needs drawing whatever changed
    // Together with lastFrameEnd, tells gameRunning whether game frames are still arriving.
    bool frameSeen = false;
    std::chrono::steady_clock::time_point lastFrameEnd;

    explicit Impl(Application& a) : app(a) {}

    // Touches ---------------------------------------------------------------------------
    void touch(TouchPhase phase, Point windowPoint, std::uint64_t finger) {
        // Views are hit-tested and given touch locations in portrait coordinates. Tap distance and
        // lastTapPoint stay in window points.
        Point portrait = Display::windowToPortrait(windowPoint);
        double now = clock().now();
        auto root = Display::instance().rootView();
        if (phase == TouchPhase::Began) {
            if (Application::isIgnoringInteractionEvents()) {
                return;
            }
            // A second Began for a finger already down first ends the old touch, so the map holds
            // one touch per finger.
            if (touches.count(finger)) {
                touch(TouchPhase::Ended, windowPoint, finger);
            }
            auto view = root->hitTest(portrait);
            if (!view) {
                return;
            }
            // A view without multiple touch refuses a second touch. The refused touch is not
            // recorded, so its later Moved and Ended events are dropped.
            if (!view->multipleTouchEnabled()) {
                for (auto& [id, a] : touches) {
                    if (a.view.lock() == view) {
                        return;  // one touch at a time for this view
                    }
                }
            }
            // Example: a touch ended at 1.00 s at (10, 10); a Began at 1.20 s at (15, 10) is 5
            // points away, so taps becomes lastTapCount + 1.
            bool again = now - lastTapTime < kDoubleTapSeconds &&
                         std::hypot(windowPoint.x - lastTapPoint.x, windowPoint.y - lastTapPoint.y) <
                             kDoubleTapDistance;
            int taps = again ? lastTapCount + 1 : 1;
            auto t = std::make_shared<Touch>(nextTouchId++, portrait, taps, now, view);
            touches[finger] = Active{t, view};
            deliver(view, TouchPhase::Began, t);
            return;
        }
        auto it = touches.find(finger);
        if (it == touches.end()) {
            return;
        }
        auto t = it->second.touch;
        auto view = it->second.view.lock();
        // The touch is updated before delivery so the view sees its new phase and place. It is
        // erased only after delivery, so allTouches still lists an ending touch.
        t->update(phase, portrait, now);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            lastTapTime = now;
            lastTapPoint = windowPoint;
            lastTapCount = t->tapCount();
        }
        // If the view has gone away, the touch is still updated and forgotten, but nothing is
        // delivered.
        if (view) {
            deliver(view, phase, t);
        }
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            touches.erase(finger);
        }
    }

    void deliver(const std::shared_ptr<View>& view, TouchPhase phase, const std::shared_ptr<Touch>& t) {
        TouchEventInfo info;
        info.timestamp = t->timestamp();
        // allTouches holds every touch down on any view, in order of finger key.
        for (auto& [id, a] : touches) {
            info.allTouches.push_back(a.touch);
        }
        TouchSet set{t};
        switch (phase) {
            case TouchPhase::Began:
                view->touchesBegan(set, info);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                view->touchesMoved(set, info);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(set, info);
                break;
            case TouchPhase::Cancelled:
                view->touchesCancelled(set, info);
                break;
        }
    }

    void cancelAllTouches() {
        // Iterates over a copy because touch() erases entries while ending them. Locations go back
        // to window points because touch() takes window coordinates.
        auto fingers = touches;
        for (auto& [finger, a] : fingers) {
            Point window = Display::portraitToWindow(a.touch->locationInView(nullptr));
            touch(TouchPhase::Cancelled, window, finger);
        }
    }

    // Life cycle ------------------------------------------------------------------------
    void resign() {
        // The flags make repeated calls do nothing. Touches are cancelled before the delegate
        // hears of the change, and run() must have set delegate first.
        if (active) {
            active = false;
            cancelAllTouches();
            delegate->willResignActive();
        }
    }
    void activate() {
        if (!active) {
            active = true;
            delegate->didBecomeActive();
        }
    }
    void suspend() {
        if (!suspended) {
            suspended = true;
            cancelAllTouches();
            delegate->willSuspend();
        }
    }
    void resume() {
        if (suspended) {
            suspended = false;
            delegate->didResume();
        }
    }

    // Tilt ------------------------------------------------------------------------------
    TiltSample currentTilt() const {
        // A scripted tilt wins over the sensor, and the sensor over keys. scriptedTilt is never
        // cleared, so once set, the script's tilt holds for the rest of the run.
        TiltSample s;
        s.timestamp = clock().now();
        if (scriptedTilt) {
            s.x = scripted.x, s.y = scripted.y, s.z = scripted.z;
            return s;
        }
        if (sensor) {
            s.x = sensorX, s.y = sensorY, s.z = sensorZ;
            return s;
        }
        // Keys: left/right tip the device about its long axis (steering), up/down about the
        // short one.
        s.y = (keyLeft ? kKeyTilt : 0.0) - (keyRight ? kKeyTilt : 0.0);
        s.x = (keyDown ? kKeyTilt : 0.0) - (keyUp ? kKeyTilt : 0.0);
        // z makes the vector unit length. With left and up held, x = -0.45 and y = 0.45, so z =
        // -sqrt(1 - 0.405) ≈ -0.771.
        s.z = -std::sqrt(std::max(0.0, 1.0 - s.x * s.x - s.y * s.y));
        return s;
    }

    void sendTilt() {
        if (tiltHandler) {
            tiltHandler(currentTilt());
        }
    }

    // Script ----------------------------------------------------------------------------
    void runScriptUpTo(long frame) {
        // Runs every action whose frame is at or before the given one, in sorted order. It stops
        // once the run is ending and leaves the remaining actions unrun.
        while (nextAction < script.size() && script[nextAction].frame <= frame &&
               !app.terminating()) {
            const ScriptAction& a = script[nextAction++];
            // Script touch 3 becomes finger 203, apart from the mouse and SDL fingers.
            std::uint64_t finger = 200 + static_cast<std::uint64_t>(a.touchId);
            switch (a.kind) {
                case ScriptAction::Kind::Down:
                    touch(TouchPhase::Began, a.point, finger);
                    break;
                case ScriptAction::Kind::Move:
                    touch(TouchPhase::Moved, a.point, finger);
                    break;
                case ScriptAction::Kind::Up:
                    touch(TouchPhase::Ended, a.point, finger);
                    break;
                case ScriptAction::Kind::Tilt:
                    scriptedTilt = true;
                    scripted.x = a.tilt[0], scripted.y = a.tilt[1], scripted.z = a.tilt[2];
                    break;
                case ScriptAction::Kind::Suspend:
                    suspend();
                    break;
                case ScriptAction::Kind::Resume:
                    resume();
                    break;
                case ScriptAction::Kind::Resign:
                    resign();
                    break;
                case ScriptAction::Kind::Activate:
                    activate();
                    break;
                case ScriptAction::Kind::Quit:
                    app.terminate();
                    break;
                case ScriptAction::Kind::Type:
                    sharedTextField().insertText(a.text);
                    break;
                case ScriptAction::Kind::Key:
                    if (a.text == "return") {
                        sharedTextField().pressReturn();
                    } else {
                        // Any key name other than "return" deletes backward.
                        sharedTextField().deleteBackward();
                    }
                    break;
                case ScriptAction::Kind::Web:
                    driveWebDialog(a);
                    break;
                case ScriptAction::Kind::Hold:
                    hold(a);
                    break;
                case ScriptAction::Kind::Close:
                    closeWindow();
                    break;
            }
        }
    }

    // The main thread, and with it the frame's end, waits until the file is there; the game's
    // workers go on meanwhile. A quit ends the hold.
    void hold(const ScriptAction& a) {
        logf("script line %d: holding until %s exists", a.line, a.text.c_str());
        // Polls every 5 ms on the main thread, so no queue work or window event is handled during
        // the hold.
        while (!pathExists(a.text)) {
            if (quitRequested()) {
                logf("script line %d: hold ended by a quit", a.line);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        logf("script line %d: held until %s exists", a.line, a.text.c_str());
    }

    // The window system's close: the event it sends when the player closes the window.
    void closeWindow() {
        // Pushed into SDL's own queue, so handle() later treats it like a real close and
        // terminates.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID =
            SDL_GetWindowID(static_cast<SDL_Window*>(Display::instance().sdlWindow()));
        SDL_PushEvent(&e);
    }

    // The web dialog's page loads and runs on the web's own time: the frame waits for it
    // (bounded far beyond what any page of the loopback service needs, and never below the
    // HTTP client's least time limit); a quit ends the wait.
    void driveWebDialog(const ScriptAction& a) {
        // The wait is at least 120 s, and longer when the HTTP client's least timeout is longer;
        // for example 300000 ms gives 300 s.
        const double waitSeconds = std::max(120.0, double(httpLeastTimeoutMs()) / 1000.0);
        std::optional<std::string> script;
        // Element ids and values are spliced into the script text unchanged. Any other action text
        // passes no script to driveDialog.
        if (a.text == "set") {
            script = "(function() { var e = document.getElementById('" + a.element +
                     "'); if (e) e.value = '" + a.value + "'; return !!e; })()";
        } else if (a.text == "click") {
            script = "(function() { var e = document.getElementById('" + a.element +
                     "'); if (e) e.click(); return !!e; })()";
        }
        const std::string why =
            webPlatform().driveDialog(script, a.text == "click", waitSeconds, quitRequested);
        // A failure caused by a quit is only logged; any other failure ends the run with status 1.
        if (!why.empty() && quitRequested()) {
            logf("script line %d: web %s ended by a quit", a.line, a.text.c_str());
        } else if (!why.empty()) {
            logf("script line %d: web %s: %s", a.line, a.text.c_str(), why.c_str());
            app.fail(1);
        } else {
            logf("script line %d: web %s done", a.line, a.text.c_str());
        }
    }

    // The capture of frame n and, with --record-layout, its layout record. A write that fails
    // is told and ends the run with status 2.
    void writeCapture(long n, const std::string& path) {
        std::string why;
        if (!Display::instance().capture(path, &why)) {
            logf("capture of frame %ld to %s failed: %s", n, path.c_str(), why.c_str());
            app.fail(2);
            return;
        }
        if (!app.m_options.recordLayout) {
            return;
        }
        const std::string layout = layoutRecordPath(path);
        // Without a layout recorder, the layout file is written empty.
        const std::string text = app.m_layoutRecorder ? app.m_layoutRecorder(n) : std::string();
        if (!writeOutputFile(layout, text, why)) {
            logf("layout record of frame %ld to %s failed: %s", n, layout.c_str(), why.c_str());
            app.fail(2);
        }
    }

    // Main thread, after game frame n.
    void frameEnded(long n) {
        if (app.terminating()) {
            return;
        }
        // Script actions run before the capture, so a capture of frame n shows the actions due at
        // n. A capture stands in for the frame's composition.
        runScriptUpTo(n);
        sendTilt();
        bool composed = false;
        for (const auto& capture : app.m_options.captures) {
            if (capture.frame == n) {
                writeCapture(n, capture.path);
                composed = true;
            }
        }
        if (!composed) {
            composeIfNeeded(false);
        }
        frameSeen = true;
        lastFrameEnd = std::chrono::steady_clock::now();
        // A negative frame count means no limit; with frames = 100, the run ends after frame 100.
        if (app.m_options.frames >= 0 && n >= app.m_options.frames) {
            app.terminate();
        }
    }

    // Whether game frames are ending at their pace (then each frame's end composes).
    bool gameRunning() const {
        if (!frameSeen) {
            return false;
        }
        std::chrono::duration<double> since = std::chrono::steady_clock::now() - lastFrameEnd;
        // The game counts as running while its last frame ended less than two frame paces ago; at
        // a pace of 1/60 s that is about 33 ms.
        return since.count() < 2.0 * app.framePace();
    }

    // Composes when what the window shows changed. From the main loop, changes wait for the
    // game frame's end while the game runs, so each game frame is composed once.
    void composeIfNeeded(bool fromLoop) {
        Display& display = Display::instance();
        // An exposure composes at once even while the game runs; other changes wait for the
        // frame's end.
        if (!exposed && !display.needsCompose()) {
            return;
        }
        if (fromLoop && !exposed && gameRunning()) {
            return;
        }
        exposed = false;
        display.compose();
    }

    // Events ----------------------------------------------------------------------------
    void pump() {
        // Text input is on while the text field takes keys.
        const bool typing = sharedTextField().wantsTextInput();
        // SDL is called only when the wish changes.
        if (typing != textInputOn) {
            textInputOn = typing;
            typing ? SDL_StartTextInput() : SDL_StopTextInput();
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            handle(e);
        }
    }

    void handle(const SDL_Event& e) {
        // Mouse coordinates are divided by the display scale to give window points.
        float scale = static_cast<float>(Display::instance().scale());
        switch (e.type) {
            case SDL_QUIT:
                app.terminate();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        resign();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        activate();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        suspend();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        resume();
                        exposed = true;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        app.terminate();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        exposed = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Mouse events that SDL makes from touches are skipped, since fingers arrive
                // separately; only the left button acts as a touch.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                    Point p{e.button.x / scale, e.button.y / scale};
                    touch(e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began : TouchPhase::Ended, p,
                          kMouseFinger);
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK)) {
                    touch(TouchPhase::Moved, {e.motion.x / scale, e.motion.y / scale}, kMouseFinger);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL gives finger positions from 0 to 1; scaled to 480 × 320, (0.5, 0.5) becomes
                // (240, 160).
                Point p{e.tfinger.x * 480.0f, e.tfinger.y * 320.0f};
                TouchPhase phase = e.type == SDL_FINGERDOWN   ? TouchPhase::Began
                                   : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                            : TouchPhase::Moved;
                // Finger ids are small per device; keep them apart from mouse and script.
                touch(phase, p, 1000 + static_cast<std::uint64_t>(e.tfinger.fingerId & 0xffff));
                break;
            }
            case SDL_TEXTINPUT:
                sharedTextField().insertText(e.text.text);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                // While the text field wants input, keys go only to it; other keys do nothing
                // there and tilt stays as it was.
                if (down && sharedTextField().wantsTextInput()) {
                    const SDL_Keycode key = e.key.keysym.sym;
                    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                        sharedTextField().pressReturn();
                    } else if (key == SDLK_BACKSPACE) {
                        sharedTextField().deleteBackward();
                    }
                    break;  // typed keys do not tilt
                }
                switch (e.key.keysym.sym) {
                    case SDLK_LEFT:
                    case SDLK_a:
                        keyLeft = down;
                        break;
                    case SDLK_RIGHT:
                    case SDLK_d:
                        keyRight = down;
                        break;
                    case SDLK_UP:
                    case SDLK_w:
                        keyUp = down;
                        break;
                    case SDLK_DOWN:
                    case SDLK_s:
                        keyDown = down;
                        break;
                    default:
                        break;
                }
                break;
            }
            case SDL_SENSORUPDATE: {
                // SDL reports m/s² with +g upwards at rest; the handheld reports g with
                // gravity negative.
                const float* d = e.sensor.data;
                // Example: lying flat, SDL reports z ≈ +9.81, which becomes sensorZ ≈ -1.
                sensorX = -d[0] / SDL_STANDARD_GRAVITY;
                sensorY = -d[1] / SDL_STANDARD_GRAVITY;
                sensorZ = -d[2] / SDL_STANDARD_GRAVITY;
                break;
            }
            default:
                break;
        }
    }

    void openSensor() {
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
            return;
        }
        // Takes the first accelerometer that opens. With none, sensor stays null and tilt comes
        // from keys.
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                sensor = SDL_SensorOpen(i);
                if (sensor) {
                    log("tilt from the accelerometer");
                    return;
                }
            }
        }
    }
};

Application::Application(Options options)
    : m_options(std::move(options)), m_impl(std::make_unique<Impl>(*this)) {}

Application::~Application() {
    if (m_impl->sensor) {
        SDL_SensorClose(m_impl->sensor);
    }
    if (g_current == this) {
        g_current = nullptr;
    }
}

Application* Application::current() { return g_current.load(); }

bool quitRequested() {
    Application* app = g_current.load();
    bool quit = QuitSignals::received() || (app && app->terminating());
    // SDL events are fetched only from the main thread once the display exists.
    if (!quit && app && MainQueue::shared().isMainThread() && Display::initialized()) {
        // The loop that reads the window's events may be the one held: fetch them, and look
        // without taking any.
        SDL_PumpEvents();
        // Peeking leaves the events queued, so the main loop still handles them afterwards.
        quit = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
        // Only the first 64 queued window events are checked for a close.
        SDL_Event events[64];
        const int n = quit ? 0
                           : SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT,
                                            SDL_WINDOWEVENT);
        for (int i = 0; i < n && !quit; ++i) {
            quit = events[i].window.event == SDL_WINDOWEVENT_CLOSE;
        }
    }
    // A quit found here also terminates the app, so later checks see terminating() without peeking
    // again.
    if (quit && app) {
        app->terminate();
    }
    return quit;
}

std::shared_ptr<View> Application::rootView() const {
    return Display::initialized() ? Display::instance().rootView() : nullptr;
}

void Application::setIdleTimerDisabled(bool disabled) {
    if (disabled) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void Application::setTiltHandler(std::function<void(const TiltSample&)> handler, double interval) {
    (void)interval;  // samples follow the frames
    m_impl->tiltHandler = std::move(handler);
}

void Application::terminate() {
    // exchange lets only the first call post the empty task that wakes the loop.
    if (!m_terminating.exchange(true)) {
        MainQueue::shared().post([] {});  // wake the main loop
    }
}

void Application::fail(int status) {
    int none = 0;
    // The first nonzero status stays: fail(2) followed by fail(1) exits with 2.
    m_exitStatus.compare_exchange_strong(none, status);
    terminate();
}

void Application::gameFrameEnded() {
    if (terminating()) {
        // Frames ending after termination are not counted and post no work.
        return;  // frames after the end are not counted
    }
    long n = ++m_gameFrames;
    auto work = [this, n] { m_impl->frameEnded(n); };
    // The last frame, captured frames and fast mode wait for frameEnded, so the game thread cannot
    // run ahead of the script, the capture or the end of the run.
    const bool last = m_options.frames >= 0 && n >= m_options.frames;
    const bool captured = std::any_of(m_options.captures.begin(), m_options.captures.end(),
                                      [n](const auto& c) { return c.frame == n; });
    if (m_options.fast) {
        // Network time does not follow the virtual clock: the frame waits for transfers in
        // flight, whose replies the main thread then takes before the frame ends.
        waitForHttpFetches();
    }
    if (m_options.fast || last || captured) {
        MainQueue::shared().postAndWait(work);
    } else {
        MainQueue::shared().post(work);
    }
    // Skipped on the last frame, whose end terminates the run.
    if (m_options.fast && m_options.headless && !last) {
        // The frame's sound, mixed on the main thread after the frame's work and the timers due
        // by then have run there: nothing changes the sound while it is mixed.
        const double until = clock().now() + framePace();
        MainQueue::shared().postAndWait([until] {
            if (auto device = AudioDevice::current()) {
                device->step(until);
            }
        });
    }
    if (last) {
        terminate();
    }
}

namespace {

// The command line's files, before anything starts. A console line and the exit status when
// one is unusable, else 0.
int checkFiles(const Options& options) {
    // Checked in order: an unreadable bundle gives status 1; a capture after the last frame, or an
    // output that cannot be written, gives 2.
    if (!options.bundle.empty()) {
        if (auto reason = unreadableDirectoryReason(options.bundle)) {
            logf("the bundle folder %s cannot be read: %s", options.bundle.c_str(), reason->c_str());
            return 1;
        }
    }
    for (const auto& capture : options.captures) {
        // With a negative frame count the run has no last frame, so every capture passes this
        // check.
        if (options.frames >= 0 && capture.frame > options.frames) {
            logf("capture of frame %ld to %s: the run ends after frame %ld", capture.frame,
                 capture.path.c_str(), options.frames);
            return 2;
        }
    }
    for (const auto& output : outputs(options)) {
        if (auto reason = outputFailure(output.path, output.use)) {
            logf("%s %s cannot be written: %s", output.what.c_str(), output.path.c_str(),
                 reason->c_str());
            return 2;
        }
    }
    return 0;
}

}  // namespace

int Application::run(ApplicationDelegate& delegate) {
    g_current = this;
    m_impl->delegate = &delegate;
    // Each early return of run clears g_current, so quitRequested stops seeing this run.
    if (int status = checkFiles(m_options)) {
        g_current = nullptr;
        return status;
    }
    if (m_options.fast) {
        // Fast mode swaps in the virtual clock before anything else reads the time.
        setClock(std::make_shared<VirtualClock>());
    }
    if (!m_options.bundle.empty()) {
        setBundleDir(m_options.bundle);
    }
    if (!m_options.documents.empty()) {
        setDocumentsDir(m_options.documents);
    }
    if (!m_options.script.empty()) {
        ReadFailure failure;
        auto text = readTextFile(m_options.script, bounds::kScript, &failure);
        if (!text) {
            logf("cannot read the script %s: %s", m_options.script.c_str(), failure.reason.c_str());
            g_current = nullptr;
            return 2;
        }
        std::string error;
        auto actions = parseScript(*text, error);
        if (!actions) {
            logf("script %s: %s", m_options.script.c_str(), error.c_str());
            g_current = nullptr;
            return 2;
        }
        m_impl->script = std::move(*actions);
        // stable_sort keeps the file's order among actions of the same frame.
        std::stable_sort(m_impl->script.begin(), m_impl->script.end(),
                         [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
    }
    if (m_options.headless) {
        setAudioOutputMode(m_options.fast ? AudioOutputMode::Stepped : AudioOutputMode::Loopback);
        std::string why;
        if (!setAudioLevelLog(m_options.audioLevels, why, [this] { fail(2); })) {
            logf("audio levels file %s cannot be written: %s", m_options.audioLevels.c_str(),
                 why.c_str());
            g_current = nullptr;
            return 2;
        }
    }
    // The levels log calls back into this run: it ends with the run.
    struct LevelLogEnd {
        // Runs on every return after this point, including the early ones below, so the level
        // log's callback into fail() cannot outlive this run.
        ~LevelLogEnd() { setAudioLevelLog(""); }
    } levelLogEnd;
    // One copy of the game per documents folder, held until run() returns: a second copy
    // neither reads nor writes what the first is using.
    const DocumentsLock documents(documentsDir());
    // A problem with the lock ends the run with status 1 before any display is opened.
    if (documents.problem()) {
        logf("%s; this copy of the game ends", documents.problem()->c_str());
        g_current = nullptr;
        return 1;
    }
    // Temporary files of saves that did not finish hold whole copies of the player's data.
    for (const auto& name : removeInterruptedWrites(documentsDir())) {
        logf("removed %s, left by an interrupted save", name.c_str());
    }
    // Without this hint SDL would also turn finger touches into mouse events.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (!Display::initialize(m_options.headless, m_options.scale)) {
        g_current = nullptr;
        return 1;
    }
    MainQueue& queue = MainQueue::shared();
    // The main queue is bound to this thread before any work is posted and run.
    queue.bindToCurrentThread();
    queue.reopen();
    Display& display = Display::instance();
    if (!display.headless()) {
        m_impl->openSensor();
    }
    // A window system that can wake SDL's event wait from another thread: the loop sleeps there
    // and every main-queue post wakes it. Otherwise (offscreen) it sleeps on the queue.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Only x11 and wayland wake SDL's wait from another thread; other drivers, and headless runs,
    // sleep on the queue.
    const bool waitOnWindow = !display.headless() && (driver == "x11" || driver == "wayland");
    if (waitOnWindow) {
        const Uint32 wake = SDL_RegisterEvents(1);
        queue.setWakeHook([wake] {
            SDL_Event e{};
            e.type = wake;
            SDL_PushEvent(&e);
        });
    }

    delegate.didFinishLaunching(*this);
    display.compose();
    // A frame count of 0 ends the run once the loop starts, after launch, one composition and the
    // frame-0 script actions.
    if (m_options.frames == 0) {
        terminate();
    }
    delegate.rootViewDidAppear();
    m_impl->runScriptUpTo(0);

    while (!m_terminating.load()) {
        // Waits no longer than one frame pace, and less if a queue timer is due sooner.
        const double timeout = std::min(framePace(), queue.secondsToNextTimer());
        if (waitOnWindow) {
            SDL_Event e;
            // The timeout is rounded up to whole milliseconds, with at least 1 ms: 0.0167 s
            // becomes 17 ms.
            if (SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(std::ceil(timeout * 1000.0))))) {
                m_impl->handle(e);
            }
        } else {
            queue.waitForWork(timeout);
        }
        // Events gathered while waiting are handled before queued work runs.
        m_impl->pump();
        queue.runPending();
        // Breaks before composing, so nothing is drawn after termination.
        if (m_terminating.load()) {
            break;
        }
        m_impl->composeIfNeeded(true);
    }

    // The game thread stops first, served by the queue while it finishes; then the queue closes.
    queue.setWakeHook(nullptr);
    delegate.willTerminate();
    // Runs what the game thread posted while it stopped; only then is the queue closed.
    queue.runPending();
    queue.close();
    logf("game frames run: %ld", gameFrames());
    if (!Display::instance().headless()) {
        logf("window composed %ld times", Display::instance().composeCount());
    }
    Display::shutdown();
    queue.reopen();
    g_current = nullptr;
    // 0 unless fail() recorded a status during the run.
    return m_exitStatus.load();
}

}  // namespace platform
