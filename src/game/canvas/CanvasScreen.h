#pragma once
// What the canvas asks of the screen it built last: suspend, resume and a popup. The game's
// screen base implements it; a panel without it gets none of these calls.

#include <string>

class CanvasScreen {
  public:
    virtual ~CanvasScreen() = default;
    virtual void pauseApp() = 0;
    virtual void resumeApp() = 0;
    virtual void showPopupContent(const std::string& title, const std::string& content) = 0;
};
