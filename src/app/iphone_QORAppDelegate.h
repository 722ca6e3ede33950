#pragma once
// The application delegate: builds the canvas and its controller at launch, starts the game
// thread once the root view is on screen, forwards suspend and resume to the canvas, and stops
// the game thread when the program ends.

#include <memory>

#include "platform/Application.h"

class GCCanvasController;
class GameCanvas;

class iphone_QORAppDelegate : public platform::ApplicationDelegate {
  public:
    iphone_QORAppDelegate();
    ~iphone_QORAppDelegate() override;

    void didFinishLaunching(platform::Application& app) override;
    void rootViewDidAppear() override;
    void willResignActive() override;
    void didBecomeActive() override;
    void willSuspend() override;
    void didResume() override;
    void willTerminate() override;

    bool isKeyVisible() const { return m_isKeyVisible; }
    void makeQORKeyVisible() { m_isKeyVisible = true; }
    const std::shared_ptr<GameCanvas>& canvas() const { return m_canvas; }

  private:
    std::unique_ptr<GCCanvasController> m_controller;
    std::shared_ptr<GameCanvas> m_canvas;
    bool m_isKeyVisible = false;
};
