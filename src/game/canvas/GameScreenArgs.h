#pragma once
// What a screen builder gets from the canvas's screen switch.

#include <any>
#include <functional>
#include <memory>
#include <string>

class GameCanvas;
class GCLoadingPanel;
class GCPanel;

struct GameScreenArgs {
    std::string name;  // the new panel's name
    GameCanvas* canvas = nullptr;
    int gameMode = 0;   // race, colour and navigation screens
    int gameLevel = 0;  // cone level 1..5, navigation level code stage x 10 + level
    int gameTime = 0;   // colour screen: seconds, -1 no limit
    std::any carType;   // game screens: the car type object of the event
    std::shared_ptr<GCLoadingPanel> loading;  // the canvas's loading screen (may be none)
};

// Builds one screen class; registered with the canvas by class name ("MainMenuPanel").
using GameScreenBuilder = std::function<std::shared_ptr<GCPanel>(const GameScreenArgs&)>;
// Builds the one loading screen.
using GameLoadingScreenBuilder = std::function<std::shared_ptr<GCLoadingPanel>(GameCanvas&)>;
