#include "kit/GCBasePanel.h"

#include "kit/GCDebugLog.h"
#include "kit/GCFormat.h"
#include "kit/GCLoadingPanel.h"
#include "kit/GCView.h"
#include "kit/GCViewManager.h"
#include "kit/GCViewModelNode.h"
#include "platform/Assert.h"
#include "platform/GLContext.h"

namespace {

// The container view's delegate: the wrapper's answers (not turned, single touch, nothing else),
// from an object that outlives every view, since the wrapper goes on the game thread while the
// main thread may still make or use the container's view.
class ContainerDelegate : public GCViewDelegate {
  public:
    bool adapterIsLandscape(GCView&) override { return false; }
    bool adapterIsMultitouchEnabled() override { return false; }
};

ContainerDelegate& containerDelegate() {
    static ContainerDelegate* delegate = new ContainerDelegate();
    return *delegate;
}

}  // namespace

GCBasePanel::GCBasePanel(std::shared_ptr<GCPanel> panel)
    : m_panel(std::move(panel)), m_viewMgr(&GCViewManager::sharedInstance()) {
    QORJ5_ASSERT(m_panel);
    m_name = m_panel->name();
    m_view =
        m_viewMgr->createNodeWithFrameIs3DDelegate(m_panel->frame(), false, &containerDelegate());
    m_runningView = m_viewMgr->createNodeWithFrameIs3DDelegate(m_panel->frame(), m_panel->is3D(),
                                                               m_panel.get());
    m_panel->setNode(m_runningView);
    m_panel->setState(GCPanelStateStopped);
    m_loadingPanel = m_panel->loadingPanel();
    // The shared loading panel is bound when the panel starts: a panel still loading behind it
    // (removed in the same frame this one was added) hands it back first.
    if (m_panel->blocking() && !m_loadingPanel) {
        m_view->addSubnode(m_runningView);
    }
}

void GCBasePanel::bindLoadingPanel() {
    if (!m_loadingPanel) {
        return;
    }
    if (m_loadingPanel->node() && m_loadingPanel->node() != m_loadingView) {
        // Another panel is still loading behind it: this one loads without a loading screen.
        debuglog("loading panel busy: " + m_name + " loads without it");
        m_loadingPanel.reset();
        m_view->addSubnode(m_runningView);
        return;
    }
    if (!m_loadingView) {
        m_loadingView = m_viewMgr->createNodeWithFrameIs3DDelegate(
            m_loadingPanel->frame(), m_loadingPanel->is3D(), m_loadingPanel.get());
        QORJ5_ASSERT(m_loadingView);
    }
    m_loadingPanel->setNode(m_loadingView);
    if (m_view->subnodes().empty()) {
        m_view->addSubnode(m_loadingView);
    }
}

void GCBasePanel::releaseLoadingPanel() {
    m_loadingPanel->unload();
    m_loadingPanelLoaded = false;
    // Handed back even when the loading panel's unload forgot to.
    if (m_loadingPanel->node() == m_loadingView) {
        m_loadingPanel->setNode(nullptr);
    }
}

GCBasePanel::~GCBasePanel() {
    joinLoadingThread();
    unloadLoadingPanelIfLoading();
    debuglog(GCFormat(
        "basepanel dealloc, view=%s count=%ld, runningview=%s count=%ld, loadingview=%s "
        "count=%ld, loadingpanel=%s count=%ld",
        m_view ? m_view->description().c_str() : "(null)", m_view.use_count(),
        m_runningView ? m_runningView->description().c_str() : "(null)", m_runningView.use_count(),
        m_loadingView ? m_loadingView->description().c_str() : "(null)", m_loadingView.use_count(),
        GCDescribe("GCLoadingPanel", m_loadingPanel.get()).c_str(), m_loadingPanel.use_count()));
    // The panel's GL resources go here on the game thread; the panel and the loading panel are
    // released on the main thread once their views have forgotten them.
    m_panel->tearDown();
    m_viewMgr->removeNode(m_view);
    m_viewMgr->removeNode(m_runningView, std::move(m_panel));
    if (m_loadingView) {
        m_viewMgr->removeNode(m_loadingView, std::move(m_loadingPanel));
    }
}

void GCBasePanel::setState(int state) {
    m_panel->setState(state);
}

void GCBasePanel::start() {
    QORJ5_ASSERT(m_panel);
    setState(GCPanelStateLoading);
    bindLoadingPanel();
    if (m_loadingPanel) {
        m_loadingPanel->setSender(m_panel->sender());
        m_loadingPanel->load();
        m_loadingPanelLoaded = true;
        if (m_panel->blocking()) {
            m_displayLoadingPercentage = -1;
            m_isDisplayLoadingFinished = false;
        } else {
            joinLoadingThread();
            m_loadingThread = std::thread([this] { detachLoadPanel(); });
        }
    } else if (m_panel->blocking()) {
        loadPanel();
        setState(GCPanelStateRunning);
    } else {
        // No loading panel to show: load on the worker all the same, with no progress view.
        joinLoadingThread();
        m_loadingThread = std::thread([this] { detachLoadPanel(); });
    }
}

void GCBasePanel::cycle() {
    switch (getState()) {
        case GCPanelStateLoading: {
            m_panelLoadingPercentage = m_displayLoadingPercentage;
            m_isPanelLoadingFinished = m_isDisplayLoadingFinished;
            if (m_panel->blocking()) {
                if (m_displayLoadingPercentage < 0) {
                    m_displayLoadingPercentage = 0;
                    m_isDisplayLoadingFinished = false;
                } else {
                    int interval = m_panel->loadingPercentageInterval();
                    if (interval <= 0) {
                        interval = 20;  // a step of 0 would never finish
                    }
                    m_displayLoadingPercentage += interval;
                    if (m_displayLoadingPercentage > 99) {
                        m_displayLoadingPercentage = 100;
                        m_isDisplayLoadingFinished = true;
                    }
                }
                if (m_panelLoadingPercentage >= 0) {
                    m_panel->beforeLoad(m_panelLoadingPercentage);
                    m_panel->load(m_panelLoadingPercentage);
                    m_panel->afterLoad(m_panelLoadingPercentage);
                }
            }
            if (m_loadingPanel) {
                m_loadingPanel->setLoadingPercentage(m_displayLoadingPercentage);
                m_loadingPanel->setIsLoadingFinished(m_isDisplayLoadingFinished);
            }
            if (m_isPanelLoadingFinished) {
                setState(GCPanelStateLoaded);
                return;
            }
            if (m_loadingPanel) {
                m_loadingPanel->cycle();
                if (m_loadingPanel->is3D() && m_loadingView) {
                    if (auto v = m_loadingView->view()) {
                        m_loadingPanel->adapterDrawRect(*v, m_loadingPanel->frame());
                    }
                }
            }
            break;
        }
        case GCPanelStateLoaded:
            joinLoadingThread();
            if (m_loadingPanel && m_loadingPanelLoaded) {
                releaseLoadingPanel();
            }
            if (m_loadingView && m_loadingPanel) {
                m_view->replaceSubnodeWith(m_loadingView, m_runningView);
            } else if (!m_panel->blocking()) {
                m_view->addSubnode(m_runningView);
            }
            setState(GCPanelStateRunning);
            if (m_panel->is3D()) {
                drawPanel();
            }
            break;
        case GCPanelStateRunning:
            beforeCycle();
            m_panel->cycle();
            afterCycle();
            if (m_panel->is3D()) {
                drawPanel();
            }
            break;
        default:
            break;
    }
}

void GCBasePanel::drawPanel() {
    if (auto v = m_runningView->view()) {
        m_panel->adapterDrawRect(*v, m_panel->frame());
    }
}

void GCBasePanel::unloadLoadingPanelIfLoading() {
    // A panel stopped while it loads hands its loading panel back, so the next panel can wrap it.
    if (m_loadingPanel && m_loadingPanelLoaded) {
        releaseLoadingPanel();
    }
}

void GCBasePanel::stop() {
    joinLoadingThread();
    unloadLoadingPanelIfLoading();
    m_panel->unload();
    setState(GCPanelStateStopped);
}

void GCBasePanel::pause() {
    m_panel->pause();
    setState(GCPanelStatePaused);
}

void GCBasePanel::resume() {
    m_panel->resume();
    setState(GCPanelStateRunning);
}

void GCBasePanel::handleLocalEvent(const GCEventPtr& event) {
    m_panel->handleLocalEvent(event);
}

void GCBasePanel::handleNetworkEvent(const GCEventPtr& event) {
    m_panel->handleNetworkEvent(event);
}

void GCBasePanel::handleAccelerations(const std::vector<GCAcceleration>& accelerations) {
    m_panel->handleAccelerations(accelerations);
}

void GCBasePanel::beforeCycle() {
    m_panel->beforeDispatchTouches();
    m_panel->beforeCycle();
    m_panel->dispatchTouches();
}

void GCBasePanel::afterCycle() {
    m_panel->afterCycle();
    m_panel->afterDispatchTouches();
}

void GCBasePanel::loadPanel() {
    m_panelLoadingPercentage = 0;
    m_isPanelLoadingFinished = false;
    m_panel->beforeLoad(0);
    m_panel->load(0);
    m_panel->afterLoad(0);
    m_panelLoadingPercentage = 100;
    m_isPanelLoadingFinished = true;
}

void GCBasePanel::detachLoadPanel() {
    int interval = m_panel->loadingPercentageInterval();
    if (interval <= 0) {
        interval = 20;  // a step of 0 would never finish
    }
    int percentage = 0;
    m_isDisplayLoadingFinished = false;
    m_displayLoadingPercentage = 0;
    while (percentage <= 99) {
        m_panel->beforeLoad(percentage);
        m_panel->load(percentage);
        m_panel->afterLoad(percentage);
        percentage += interval;
        m_displayLoadingPercentage = percentage;
    }
    // A 3D panel's context made current by its load steps is released for the game thread.
    if (platform::GLContext::current()) {
        platform::GLContext::clearCurrent();
    }
    m_displayLoadingPercentage = 100;
    m_isDisplayLoadingFinished = true;
}

void GCBasePanel::joinLoadingThread() {
    if (m_loadingThread.joinable()) {
        m_loadingThread.join();
    }
}

std::string GCBasePanel::description() const {
    return GCFormat("<GCBasePanel %p name=%s>", static_cast<const void*>(this), m_name.c_str());
}
