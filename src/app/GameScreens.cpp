#include "app/GameScreens.h"

#include "game/canvas/GameCanvas.h"

// Each screen class joins here as it is built:
//   canvas.registerScreen("MainMenuPanel", [](const GameScreenArgs& a) { ... });
// The canvas refuses, with a console line, every screen whose class is not registered.
void registerGameScreens(GameCanvas& canvas) {
    (void)canvas;
}
