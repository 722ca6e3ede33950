#pragma once
// The options page a game screen embeds: the screen forwards its frame, drawing, touches, tilt
// and menu picks to it while its options state is on. This base is an empty page: it draws
// nothing and takes nothing; the player closes it through the in-game menu.

#include <string>
#include <vector>

#include "kit/GCAcceleration.h"
#include "platform/Geometry.h"

class InGameOptionsPage {
  public:
    virtual ~InGameOptionsPage() = default;
    virtual void load() {}
    virtual void cycle() {}
    virtual void draw() {}
    virtual void touchesBegan(platform::Point) {}
    virtual void touchesMoved(platform::Point) {}
    virtual void touchesEnded(platform::Point) {}
    virtual void handleAccelerations(const std::vector<GCAcceleration>&) {}
    virtual void selectedTitleIndexWithSubMenuIndexWithMenuName(int, int, const std::string&) {}
    virtual void unload() {}
};
