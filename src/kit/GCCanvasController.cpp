#include "kit/GCCanvasController.h"

#include <future>

#include "kit/GCCanvas.h"
#include "kit/GCDebugLog.h"
#include "kit/GCEAGLPanel.h"
#include "kit/GCEventManager.h"
#include "kit/GCGetFullScreenRect.h"
#include "kit/GCPanelManager.h"
#include "kit/GCView.h"
#include "kit/GCViewManager.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "platform/MainQueue.h"

struct GCCanvasController::LoopContext {
    std::atomic<bool> loopEnded{false};
    std::atomic<bool> controllerGone{false};
    std::shared_ptr<GCCanvas> canvas;
    std::unique_ptr<GCEventManager> eventManager;
    std::unique_ptr<GCPanelManager> panelManager;
};

GCCanvasController::GCCanvasController(std::shared_ptr<GCCanvas> canvas)
    : m_canvas(std::move(canvas)), m_loop(std::make_shared<LoopContext>()) {
    m_canvas->setHandler(this);
    configureViewManager();
    configurePanelManager();
    configureEventManager();
    m_canvas->setSender(m_eventManager.get());
    configureGameThread();
    configureAccelerometer();
}

std::unique_ptr<GCCanvasController> GCCanvasController::initWithCanvas(
    std::shared_ptr<GCCanvas> canvas) {
    return std::make_unique<GCCanvasController>(std::move(canvas));
}

GCCanvasController::~GCCanvasController() {
    if (m_gameThread.joinable() && m_gameThread.get_id() == std::this_thread::get_id()) {
        // Destroyed from a step of its own loop: the loop leaves after that step and frees the
        // managers and the canvas it is still inside of; the thread runs on detached.
        debuglog("canvas controller destroyed on the game thread: the loop ends");
        signalStop();
        m_canvas->setHandler(nullptr);
        m_canvas->setSender(nullptr);
        m_loop->canvas = m_canvas;
        m_loop->eventManager = std::move(m_eventManager);
        m_loop->panelManager = std::move(m_panelManager);
        m_loop->controllerGone.store(true);
        m_gameThread.detach();
        return;
    }
    stopAndJoin();
    if (m_canvas->isAccelerometer()) {
        if (platform::Application* app = platform::Application::current()) {
            app->setTiltHandler(nullptr);
        }
    }
    m_canvas->setHandler(nullptr);
    m_canvas->setSender(nullptr);
    // The panels go now; on the main thread their views are dropped at once.
    m_eventManager->setPanelManager(nullptr);
    m_panelManager.reset();
    if (platform::MainQueue::shared().isMainThread()) {
        m_viewManager->flushBuffer();
    }
}

void GCCanvasController::configureViewManager() {
    m_mainView = GCView::initWithFrameDelegate(GCGetFullScreenRect(), m_canvas.get());
    m_viewManager = &GCViewManager::sharedInstance();
    m_viewManager->createRootNodeWithUIView(m_mainView);
}

void GCCanvasController::configurePanelManager() {
    m_panelManager = std::make_unique<GCPanelManager>();
}

void GCCanvasController::configureEventManager() {
    m_eventManager = std::make_unique<GCEventManager>();
    m_eventManager->setHandler(m_canvas.get());
    m_eventManager->setPanelManager(m_panelManager.get());
}

void GCCanvasController::configureGameThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopSignal = false;
    m_frameRate = m_canvas->frameRate();
}

void GCCanvasController::configureAccelerometer() {
    if (!m_canvas->isAccelerometer()) {
        return;
    }
    if (platform::Application* app = platform::Application::current()) {
        app->setTiltHandler(
            [this](const platform::TiltSample& sample) { accelerometerDidAccelerate(sample); },
            m_canvas->accelSamplingRate());
    }
}

void GCCanvasController::viewDidAppear(bool) {
    start();
}

void GCCanvasController::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    // Views of the panels added so far on the main thread (the first screen) are made now, so
    // their surfaces exist before the game thread's first loading step.
    if (platform::MainQueue::shared().isMainThread()) {
        m_viewManager->flushBuffer();
    }
    // The loop waits until m_gameThread is set, so a step that destroys or stops the controller
    // finds its own thread there.
    auto assigned = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = assigned->get_future().share();
    m_gameThread = std::thread([this, ready] {
        ready.wait();
        run();
    });
    assigned->set_value();
}

void GCCanvasController::stop() {
    signalStop();
    removeAllPanels();
}

void GCCanvasController::pause() {
    signalStop();
}

bool GCCanvasController::runFrame() {
    if (getStopSignal()) {
        return false;
    }
    // Each step may destroy the controller (on this thread): nothing of it is touched afterwards.
    std::shared_ptr<LoopContext> loop = m_loop;
    GCPanelManager* panels = m_panelManager.get();
    GCEventManager* events = m_eventManager.get();
    GCViewManager* views = m_viewManager;
    panels->flushPanels();
    if (loop->controllerGone.load()) {
        return false;
    }
    events->dispatchIncomingEvents();
    if (loop->controllerGone.load()) {
        return false;
    }
    panels->cyclePanels();
    if (loop->controllerGone.load()) {
        return false;
    }
    if (m_frameCount == 0) {
        didStarted();
        if (loop->controllerGone.load()) {
            return false;
        }
    }
    ++m_frameCount;
    views->draw();
    return true;
}

void GCCanvasController::run() {
    platform::Clock& clock = platform::clock();
    double rate = m_frameRate;
    if (!(rate > 0.0)) {
        debuglog("frame rate not set: running at 20 frames per second");
        rate = 20.0;
    }
    std::shared_ptr<LoopContext> loop = m_loop;  // outlives the controller if it goes first
    // A gone controller's canvas is released last, after the wake-up below: whoever waits for it
    // to go knows this thread touches nothing shared afterwards.
    std::shared_ptr<GCCanvas> lastCanvas;
    struct LoopEnd {
        std::atomic<bool>& flag;
        ~LoopEnd() {
            flag.store(true);
            platform::MainQueue::shared().post([] {});  // wakes stopAndJoin
        }
    } loopEnd{loop->loopEnded};
    const double interval = 1.0 / rate;
    platform::Application* app = platform::Application::current();
    if (app) {
        app->setFramePace(interval);
    }
    double t = clock.now();
    while (true) {
        double deadline = t + interval;
        // The application's end (frame limit, quit) stops the loop before another frame.
        if ((app && app->terminating()) || !runFrame()) {
            break;
        }
        if (app) {
            app->gameFrameEnded();
        }
        double now = clock.now();
        if (deadline > now) {
            clock.sleepFor(deadline - now);
            t = deadline;
        } else {
            t = now;  // a late frame is not caught up
        }
    }
    if (loop->controllerGone.load()) {
        // The controller is gone: its canvas hears of the end, then what it left goes here.
        loop->canvas->willStop();
        loop->eventManager.reset();
        loop->panelManager.reset();
        lastCanvas = std::move(loop->canvas);
    } else {
        willStop();
    }
    // A context left current here could not be made current by the main thread afterwards.
    if (platform::GLContext::current()) {
        platform::GLContext::clearCurrent();
    }
}

bool GCCanvasController::addPanel(const std::shared_ptr<GCPanel>& panel) {
    if (!panel) {
        return false;
    }
    panel->setSender(m_eventManager.get());
    panel->setEnv(&m_env);
    return m_panelManager->addPanel(panel);
}

void GCCanvasController::removePanel(const std::string& name) {
    m_panelManager->removePanel(name);
    m_eventManager->clearAllQueuesForTarget(name);
}

void GCCanvasController::removeAllPanels() {
    m_panelManager->removeAllPanels();
    m_eventManager->clearAllQueues();
}

std::shared_ptr<GCPanel> GCCanvasController::getPanel(const std::string& name) {
    return m_panelManager->getPanel(name);
}

std::vector<std::string> GCCanvasController::getCurrentPanels() {
    return m_panelManager->getAllPanels();
}

void GCCanvasController::addLocalEvent(const GCEventPtr& event) {
    m_eventManager->addLocalEventIntoLocalQueue(event);
}

void GCCanvasController::addNetworkEvent(const GCEventPtr& event) {
    m_eventManager->addNetworkEventIntoLocalQueue(event);
}

void GCCanvasController::accelerometerDidAccelerate(const platform::TiltSample& sample) {
    m_eventManager->addAccelerationEventIntoQueue(GCAcceleration::initWithUIAcceleration(sample));
}

void GCCanvasController::didStarted() {
    m_canvas->didStarted();
}

void GCCanvasController::willStop() {
    m_canvas->willStop();
}

bool GCCanvasController::getStopSignal() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopSignal;
}

void GCCanvasController::signalStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopSignal = true;
}

void GCCanvasController::stopAndJoin() {
    signalStop();
    // A panel still waiting for a surface the main thread will not make now gives up.
    GCEAGLPanel::abandonSurfaceWaits();
    if (!m_gameThread.joinable() || m_gameThread.get_id() == std::this_thread::get_id()) {
        return;
    }
    // The game thread may be waiting on the main thread (a replay, a surface, a frame hand-over):
    // keep serving the main queue until its loop has ended (it posts a wake-up as it ends).
    platform::MainQueue& queue = platform::MainQueue::shared();
    if (queue.isMainThread() && !queue.isClosed()) {
        while (!m_loop->loopEnded.load() && !queue.isClosed()) {
            queue.runPending();
            if (!m_loop->loopEnded.load()) {
                queue.waitForWork(1.0);
            }
        }
    }
    m_gameThread.join();
}
