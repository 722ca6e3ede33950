#pragma once
// What the canvas asks of its screens: suspend, resume and a popup (the screen built last), and
// the word that a screen event a screen posted opened nothing. The game's screen base implements
// it; a panel without it gets none of these calls.

#include <string>

class CanvasScreen {
  public:
    virtual ~CanvasScreen() = default;
    virtual void pauseApp() = 0;
    virtual void resumeApp() = 0;
    virtual void showPopupContent(const std::string& title, const std::string& content) = 0;
    // The screen event this screen posted was refused (no such screen, bad data, the screen
    // could not be made): the sender stays on and should take touches again.
    virtual void screenEventRefused(const std::string& event) { (void)event; }
};
