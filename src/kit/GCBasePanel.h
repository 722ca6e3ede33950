#pragma once
// The panel manager's wrapper of one panel: its state machine, the step-by-step loading behind
// the loading panel, the swap of the loading view for the panel's view, and the per-frame cycle
// and 3D draw. Game thread.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/GCPanel.h"
#include "kit/GCViewDelegate.h"

class GCLoadingPanel;
class GCViewManager;
class GCViewModelNode;

class GCBasePanel : public GCViewDelegate {
  public:
    // Wraps the panel: makes the container and the panel's view node; the loading panel's view
    // is made when the panel starts.
    explicit GCBasePanel(std::shared_ptr<GCPanel> panel);
    ~GCBasePanel() override;
    GCBasePanel(const GCBasePanel&) = delete;
    GCBasePanel& operator=(const GCBasePanel&) = delete;

    void start();
    void cycle();
    void stop();
    void pause();
    void resume();
    void willStart() { setState(GCPanelStateWillStart); }
    void willPause() { setState(GCPanelStateWillPause); }
    void willResume() { setState(GCPanelStateWillResume); }
    void willStop() { setState(GCPanelStateWillStop); }
    void willRemove() { setState(GCPanelStateWillRemove); }
    int getState() const { return m_panel ? m_panel->state() : GCPanelStateStopped; }

    void handleLocalEvent(const GCEventPtr& event);
    void handleNetworkEvent(const GCEventPtr& event);
    void handleAccelerations(const std::vector<GCAcceleration>& accelerations);

    void beforeCycle();
    void afterCycle();
    // One-step load of a blocking panel without loading panel.
    void loadPanel();
    // Body of the loading thread of a non-blocking panel.
    void detachLoadPanel();

    const std::string& name() const { return m_name; }
    const std::shared_ptr<GCViewModelNode>& view() const { return m_view; }
    const std::shared_ptr<GCViewModelNode>& runningView() const { return m_runningView; }
    const std::shared_ptr<GCViewModelNode>& loadingView() const { return m_loadingView; }
    const std::shared_ptr<GCPanel>& panel() const { return m_panel; }
    bool isLoading() const { return false; }
    int panelLoadingPercentage() const { return m_panelLoadingPercentage; }
    void setPanelLoadingPercentage(int p) { m_panelLoadingPercentage = p; }
    bool isPanelLoadingFinished() const { return m_isPanelLoadingFinished; }
    void setIsPanelLoadingFinished(bool f) { m_isPanelLoadingFinished = f; }
    int displayLoadingPercentage() const { return m_displayLoadingPercentage.load(); }
    void setDisplayLoadingPercentage(int p) { m_displayLoadingPercentage.store(p); }
    bool isDisplayLoadingFinished() const { return m_isDisplayLoadingFinished.load(); }
    void setIsDisplayLoadingFinished(bool f) { m_isDisplayLoadingFinished.store(f); }
    int getLoadingPercentage() const { return m_panelLoadingPercentage; }
    bool isLoadingFinished() const { return m_isPanelLoadingFinished; }

    // GCViewDelegate of the container view: not turned, single touch, nothing else.
    bool adapterIsLandscape(GCView&) override { return false; }
    bool adapterIsMultitouchEnabled() override { return false; }

    std::string description() const;

  private:
    void setState(int state);
    void drawPanel();
    void unloadLoadingPanelIfLoading();
    // Gives the loading panel this panel's loading view (at start), and takes it back.
    void bindLoadingPanel();
    void releaseLoadingPanel();
    void joinLoadingThread();

    std::string m_name;
    std::shared_ptr<GCViewModelNode> m_view;
    std::shared_ptr<GCViewModelNode> m_runningView;
    std::shared_ptr<GCViewModelNode> m_loadingView;
    std::shared_ptr<GCPanel> m_panel;
    int m_panelLoadingPercentage = 0;
    bool m_isPanelLoadingFinished = false;
    // Written by the loading thread of a non-blocking panel.
    std::atomic<int> m_displayLoadingPercentage{-1};
    std::atomic<bool> m_isDisplayLoadingFinished{false};
    std::shared_ptr<GCLoadingPanel> m_loadingPanel;
    GCViewManager* m_viewMgr;
    std::thread m_loadingThread;
    bool m_loadingPanelLoaded = false;  // its load ran and its unload is still due
};
