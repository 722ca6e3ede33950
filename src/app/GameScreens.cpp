#include "app/GameScreens.h"

#include "game/canvas/GameCanvas.h"
#include "game/screens/LoadingPanel.h"
#include "game/screens/MainMenuPanel.h"
#include "game/screens/PreSplash.h"
#include "game/screens/SplashPanel.h"

// Each screen class joins here as it is built. The canvas refuses, with a console line, every
// screen whose class is not registered.
void registerGameScreens(GameCanvas& canvas) {
    canvas.registerLoadingScreen(
        [](GameCanvas& c) { return std::make_shared<LoadingPanel>("loading", &c); });
    canvas.registerScreen("PreSplash", [](const GameScreenArgs& a) {
        return std::make_shared<PreSplash>(a.name, a.canvas, a.loading);
    });
    canvas.registerScreen("SplashPanel", [](const GameScreenArgs& a) {
        return std::make_shared<SplashPanel>(a.name, a.canvas);
    });
    canvas.registerScreen("MainMenuPanel", [](const GameScreenArgs& a) {
        return std::make_shared<MainMenuPanel>(a.name, a.canvas);
    });
}
