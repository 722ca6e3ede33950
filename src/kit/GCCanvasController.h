#pragma once
// Owns the root view, the panel and event managers and the game thread, whose frame loop drives
// every panel at the canvas's frame rate.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/GCCanvasHandler.h"
#include "kit/GCEvent.h"
#include "platform/Application.h"

class GCCanvas;
class GCEventManager;
class GCPanelManager;
class GCView;
class GCViewManager;

class GCCanvasController : public GCCanvasHandler {
  public:
    // Main thread: binds the root view, makes the managers, creates (does not start) the game
    // thread and subscribes to the tilt sensor when the canvas asks for it.
    explicit GCCanvasController(std::shared_ptr<GCCanvas> canvas);
    static std::unique_ptr<GCCanvasController> initWithCanvas(std::shared_ptr<GCCanvas> canvas);
    // Stops the game thread (if running) and waits for it. On the game thread itself (a panel or
    // the canvas ends the run) the loop ends after the current step and frees what it still uses.
    ~GCCanvasController() override;
    GCCanvasController(const GCCanvasController&) = delete;
    GCCanvasController& operator=(const GCCanvasController&) = delete;

    // The root view is on screen: starts the game thread (once).
    void viewDidAppear(bool animated = false);

    // GCCanvasHandler.
    GCEnv& getEnv() override { return m_env; }
    void start() override;
    void stop() override;
    void pause() override;
    // The frame loop (the game thread's body).
    void run() override;
    bool addPanel(const std::shared_ptr<GCPanel>& panel) override;
    void removePanel(const std::string& name) override;
    void removeAllPanels() override;
    void pausePanel(const std::shared_ptr<GCPanel>&) override {}
    void resumePanel(const std::shared_ptr<GCPanel>&) override {}
    std::shared_ptr<GCPanel> getPanel(const std::string& name) override;
    std::vector<std::string> getCurrentPanels() override;

    void addLocalEvent(const GCEventPtr& event);
    void addNetworkEvent(const GCEventPtr& event);
    // Main thread, per tilt sample.
    void accelerometerDidAccelerate(const platform::TiltSample& sample);

    void didStarted();
    void willStop();
    bool getStopSignal() const;
    void signalStop();
    // Sets the stop flag and waits until the game thread has left its loop (not from it).
    void stopAndJoin();
    bool shouldAutorotateToInterfaceOrientation(int) const { return false; }

    // One frame of the loop without pacing: flush, dispatch, cycle, first-frame hook, view hand-
    // over. False (and nothing done) when the stop flag is set.
    bool runFrame();
    // Frames run so far.
    long frameCount() const { return m_frameCount; }

    const std::shared_ptr<GCCanvas>& canvas() const { return m_canvas; }
    const std::shared_ptr<GCView>& mainView() const { return m_mainView; }
    GCEventManager& eventManager() { return *m_eventManager; }
    GCPanelManager& panelManager() { return *m_panelManager; }
    GCViewManager& viewManager() { return *m_viewManager; }
    double frameRate() const { return m_frameRate; }
    void setFrameRate(double rate) { m_frameRate = rate; }
    double maxFrameRate() const { return m_maxFrameRate; }
    void setMaxFrameRate(double rate) { m_maxFrameRate = rate; }

  private:
    void configureViewManager();
    void configurePanelManager();
    void configureEventManager();
    void configureGameThread();
    void configureAccelerometer();

    std::shared_ptr<GCCanvas> m_canvas;
    std::shared_ptr<GCView> m_mainView;
    GCEnv m_env;
    std::unique_ptr<GCEventManager> m_eventManager;
    std::unique_ptr<GCPanelManager> m_panelManager;
    GCViewManager* m_viewManager = nullptr;
    std::thread m_gameThread;
    bool m_started = false;
    double m_frameRate = 0.0;
    double m_maxFrameRate = 0.0;
    bool m_stopSignal = false;
    mutable std::mutex m_mutex;
    long m_frameCount = 0;  // game thread only
    // What the game loop still needs once the controller was destroyed on the game thread.
    struct LoopContext;
    std::shared_ptr<LoopContext> m_loop;
};
