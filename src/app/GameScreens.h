#pragma once
// The screen classes the game has, registered with the canvas by class name.

class GameCanvas;

void registerGameScreens(GameCanvas& canvas);
