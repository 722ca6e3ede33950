#pragma once
// The colour scene's loop finder: the ground cut into bands one car length deep, fed with the
// newest tyre-track points of the car's first painter, each with a running id. A loop closes
// when the newest point comes back near an old point of its band; a ball lies inside the loop
// when, in its own band, the loop's points lie on both sides of it.
//
// Game thread only.

#include <memory>
#include <optional>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "game/modes/TrackColumn.h"

class TrackColumn;

class ColorTrackLoop {
  public:
    // Points older than this many ids are forgotten.
    static constexpr int kKeptIds = 120;
    // A loop needs this many marks in the strip first.
    static constexpr int kMinMarks = 51;

    // Bands over the ground box (lo, hi) of depth carLength; none for a depth that is not
    // positive.
    ColorTrackLoop(A3IVector3 groundMin, A3IVector3 groundMax, float carLength);

    int bandCount() const { return int(trackCol.size()); }
    // Band of depth z; -1 outside the bands.
    int bandOf(float z) const;
    TrackColumn& band(int i) { return trackCol[i]; }

    void trim();
    // marks: the strip's mark positions, oldest first; stamp: the frame stamp of the newest.
    void feed(const std::vector<A3IVector3>& marks, int stamp);
    // The id where a loop closed by the newest mark begins, or none.
    std::optional<int> closedLoop(const std::vector<A3IVector3>& marks);
    // Whether a ball at p lies inside the loop beginning at id s; false outside the bands.
    bool isInside(A3IVector3 p, int s);

    int currentTrackId() const { return m_currentTrackId; }

  private:
    A3IVector3 groundMin;
    float depth;
    std::vector<TrackColumn> trackCol;
    A3IVector3 previousTrackPos;
    int previousTrackId = 0;
    int m_currentTrackId = 0;
};
