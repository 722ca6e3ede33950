#include "app/GameScreens.h"

#include <string>

#include "game/canvas/GameCanvas.h"
#include "game/modes/ColorPanel.h"
#include "game/modes/ConeChallengePanel.h"
#include "game/modes/RacePanel.h"
#include "game/modes/TravelingSalesmanPanel.h"
#include "game/screens/Configurator3D.h"
#include "game/screens/LoadingPanel.h"
#include "game/screens/AboutPanel.h"
#include "game/screens/MainMenuPanel.h"
#include "game/screens/OptionPanel.h"
#include "game/screens/MakingOfPanel.h"
#include "game/screens/MediaPanel.h"
#include "game/screens/PreSplash.h"
#include "game/screens/SavedArtworkPanel.h"
#include "game/screens/SplashPanel.h"
#include "kit/GCDebugLog.h"

namespace {

// The car type of a screen event: its text, or the default car.
std::string carTypeOf(const std::any& data) {
    if (const auto* s = std::any_cast<std::string>(&data))
        return *s;
    return "default car";
}

}  // namespace

// Each screen class joins here as it is built. The canvas refuses, with a console line, every
// screen whose class is not registered.
void registerGameScreens(GameCanvas& canvas) {
    canvas.registerScreen("RacePanel", [](const GameScreenArgs& a) -> std::shared_ptr<GCPanel> {
        return std::make_shared<RacePanel>(a.name, a.gameMode, carTypeOf(a.carType), a.canvas);
    });
    canvas.registerScreen("ColorPanel", [](const GameScreenArgs& a) -> std::shared_ptr<GCPanel> {
        return std::make_shared<ColorPanel>(a.name, a.gameMode, a.gameTime, carTypeOf(a.carType),
                                            a.canvas);
    });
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
    canvas.registerScreen("SavedArtworkPanel", [](const GameScreenArgs& a) {
        return std::make_shared<SavedArtworkPanel>(a.name, a.canvas);
    });
    canvas.registerScreen("Configurator3D", [](const GameScreenArgs& a) {
        return std::make_shared<Configurator3D>(a.name, a.canvas);
    });
    canvas.registerScreen("ConeChallengePanel",
                          [](const GameScreenArgs& a) -> std::shared_ptr<GCPanel> {
                              // A level outside the five courses is refused: no screen.
                              if (!cone::isValidLevel(a.gameLevel)) {
                                  debuglog("cone challenge: no level " +
                                           std::to_string(a.gameLevel) + ": event refused");
                                  return nullptr;
                              }
                              return std::make_shared<ConeChallengePanel>(
                                  a.name, a.gameLevel, carTypeOf(a.carType), a.canvas);
                          });
    canvas.registerScreen("TravelingSalesmanPanel", [](const GameScreenArgs& a) {
        return std::make_shared<TravelingSalesmanPanel>(a.name, a.gameMode, carTypeOf(a.carType),
                                                        a.canvas, a.gameLevel);
    });
    canvas.registerScreen("OptionPanel", [](const GameScreenArgs& a) {
        return std::make_shared<OptionPanel>(a.name, a.canvas);
    });
    canvas.registerScreen("AboutPanel", [](const GameScreenArgs& a) {
        return std::make_shared<AboutPanel>(a.name, a.canvas);
    });
    canvas.registerScreen("MediaPanel", [](const GameScreenArgs& a) {
        return std::make_shared<MediaPanel>(a.name, a.canvas);
    });
    canvas.registerScreen("MakingOfPanel", [](const GameScreenArgs& a) {
        return std::make_shared<MakingOfPanel>(a.name, a.canvas);
    });
}
