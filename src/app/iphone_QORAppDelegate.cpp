#include "app/iphone_QORAppDelegate.h"

#include "app/GameScreens.h"
#include "game/canvas/GameCanvas.h"
#include "kit/GCCanvasController.h"
#include "kit/GCView.h"
#include "platform/Clock.h"
#include "sound/SoundEngine.h"

iphone_QORAppDelegate::iphone_QORAppDelegate() = default;
iphone_QORAppDelegate::~iphone_QORAppDelegate() = default;

void iphone_QORAppDelegate::didFinishLaunching(platform::Application& app) {
    app.setStatusBarHidden(true);
    app.setIdleTimerDisabled(true);
    m_canvas = GameCanvas::init();
    registerGameScreens(*m_canvas);
    m_controller = GCCanvasController::initWithCanvas(m_canvas);
    m_canvas->preLoad();
    m_canvas->setQORDelegate(this);
    m_isKeyVisible = false;
    app.rootView()->addSubview(m_controller->mainView()->view());
    m_controller->mainView()->view()->setNeedsLayout();  // laid out once on screen
    platform::clock().sleepFor(1.0);
}

void iphone_QORAppDelegate::rootViewDidAppear() {
    m_controller->viewDidAppear();
}

// Suspend, lock and resign-active pause the audio and the current screen; the frame loop runs on.
void iphone_QORAppDelegate::willResignActive() {
    if (m_canvas)
        m_canvas->pauseApp();
}

void iphone_QORAppDelegate::willSuspend() {
    if (m_canvas)
        m_canvas->pauseApp();
}

void iphone_QORAppDelegate::didBecomeActive() {
    if (m_canvas)
        m_canvas->resumeApp();
}

void iphone_QORAppDelegate::didResume() {
    if (m_canvas)
        m_canvas->resumeApp();
}

void iphone_QORAppDelegate::willTerminate() {
    // Saves in flight end before the program does: a picture save on the game thread finishes
    // with its frame before the join, and a screen saving on a worker joins it when the
    // controller lets its panels go.
    if (m_controller) {
        m_controller->stopAndJoin();
        m_controller.reset();
    }
    // A web link ended the run: what the player set is kept before the program ends.
    if (m_canvas && m_canvas->isQuitRequested()) {
        m_canvas->saveBeforeExit();
    }
    // The sound engine holds the audio device, whose mixing thread reads the clock: close it
    // while the application still runs.
    m_canvas.reset();
    SoundEngine_Teardown();
}
