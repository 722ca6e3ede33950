#pragma once
// A developer screen that records the points touched on a blank white screen and writes the
// whole list, after every lifted finger, to "track.bin" in the documents folder. No event or
// menu of the game opens it.
//
// "track.bin" is a binary property list in the keyed-archive layout ("$archiver", "$version",
// "$top", "$objects"): the root is an array object whose members are point objects with the
// keys "pos.x", "pos.y" (reals) and "color" (integer).
//
// Threads: the touch handlers append under the panel's lock and ask for a save; the game
// thread's cycle copies the list under that lock and writes the copy.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/ui/UIBasePanel.h"
#include "platform/Geometry.h"

class ArtworkTrackData {
  public:
    ArtworkTrackData(platform::Point pos, int color) : m_pos(pos), m_color(color) {}
    platform::Point pos() const { return m_pos; }
    int color() const { return m_color; }
    bool operator==(const ArtworkTrackData&) const = default;

  private:
    platform::Point m_pos;
    int m_color;
};

namespace trackarchive {

constexpr const char* kFileName = "track.bin";

// The archive's bytes (binary property list).
std::vector<std::uint8_t> write(const std::vector<ArtworkTrackData>& points);
// The points of an archive; nothing, with *error set, for a file that is not one.
std::optional<std::vector<ArtworkTrackData>> read(const std::vector<std::uint8_t>& bytes,
                                                  std::string* error);

}  // namespace trackarchive

class TrackBuilderPanel : public UIBasePanel {
  public:
    TrackBuilderPanel(std::string name, GameCanvas* canvas);

    void load(int percentage) override;
    void unload() override;
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void draw() override;

    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesCancelled(const platform::TouchSet&, const platform::TouchEventInfo&) override {}

    // Writes the list to the documents folder; false (the list kept) when the write fails.
    bool saveTrack();
    // A point in window (portrait) coordinates, as the handlers record it.
    void addTouchAt(platform::Point window, bool ended);
    std::vector<ArtworkTrackData> trackData() const;
    bool isSaveTrack() const { return m_isSaveTrack.load(); }

  private:
    mutable std::mutex m_trackMutex;
    std::vector<ArtworkTrackData> m_trackData;
    std::atomic<bool> m_isSaveTrack{false};
};
