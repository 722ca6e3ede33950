/*
 * Keeps the content text of each popup shown, in order and without its title, in one list that
 * every member locks the same mutex for; pausing and resuming do nothing.
 */
#pragma once
// A screen that records the popups the canvas shows on it (from any thread).

#include <mutex>
#include <string>
#include <vector>

#include "game/canvas/CanvasScreen.h"
#include "kit/GCPanel.h"

class PopupPanel : public GCPanel, public CanvasScreen {
  public:
    using GCPanel::GCPanel;
    void pauseApp() override {}
    void resumeApp() override {}
    void showPopupContent(const std::string&, const std::string& content) override {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(content);
    }
    std::vector<std::string> popups() {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy, so later appends cannot change what the caller holds.
        return shown;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        shown.clear();
    }

  private:
    std::mutex mutex;
    std::vector<std::string> shown;
};
