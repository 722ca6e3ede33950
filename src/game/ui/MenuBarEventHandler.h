#pragma once
// What a menu bar tells its owner, always on the game thread.

#include <string>

class MenuBarEventHandler {
  public:
    virtual ~MenuBarEventHandler() = default;
    // A choice: (t, -1) for a title without items or a title whose list opens, (t, j) for item j
    // of title t, (-1, -1) when an open list was closed by tapping its title.
    virtual void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                const std::string& name) {
        (void)title, (void)item, (void)name;
    }
    // Sent by every setIsVisible / setIsEnable with both flags.
    virtual void menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enabled) {
        (void)visible, (void)enabled;
    }
};
