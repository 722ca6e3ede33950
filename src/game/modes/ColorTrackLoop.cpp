/*
 * Splits the ground into depth bands along z and records each new tyre-track mark in its band with
 * a running id. closedLoop then asks the newest mark's band whether the track has come back on
 * itself. isInside asks a point's band whether the loop beginning at a given id encloses it. trim
 * drops old ids from every band, and closedLoop compares against the id counter that feed
 * advances.
 */
#include "game/modes/ColorTrackLoop.h"

#include <cmath>

ColorTrackLoop::ColorTrackLoop(A3IVector3 lo, A3IVector3 hi, float carLength)
    : groundMin(lo), depth(carLength) {
    // A depth that is not positive, a NaN depth or an inverted box leaves no bands, so bandOf
    // returns -1 for every z.
    if (!(depth > 0.0f) || !(hi.z >= lo.z)) {
        return;
    }
    // N + 1 bands: the last one reaches past the far edge.
    const int n = int((hi.z - lo.z) / depth);
    trackCol.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        trackCol.emplace_back(TrackRect{lo.x, lo.z + float(i) * depth, hi.x - lo.x, depth});
    }
}

int ColorTrackLoop::bandOf(float z) const {
    if (trackCol.empty()) {
        return -1;
    }
    const float q = (z - groundMin.z) / depth;
    // The range test also rejects NaN. A q between -1 and 0 truncates to 0, so points up to one
    // depth before the ground edge fall into band 0.
    if (!(q > -1.0f) || !(q < float(trackCol.size()))) {
        return -1;
    }
    const int b = int(q);  // toward zero
    return b >= 0 && b < int(trackCol.size()) ? b : -1;
}

void ColorTrackLoop::trim() {
    for (TrackColumn& col : trackCol) {
        // Every band gets the id kKeptIds behind the current one; for example, current 500 gives
        // 380.
        col.removePointByTrackId(m_currentTrackId - kKeptIds);
    }
}

void ColorTrackLoop::feed(const std::vector<A3IVector3>& marks, int stamp) {
    // A stamp equal to the last one fed is skipped, so the same strip is never stored twice.
    if (stamp == previousTrackId) {
        return;
    }
    const int n = int(marks.size());
    if (n > 0) {
        auto store = [this](const A3IVector3& m) {
            const int b = bandOf(m.z);
            if (b >= 0) {
                trackCol[b].addPointTrackId({m.x, m.z}, m_currentTrackId);
                ++m_currentTrackId;
            }
        };
        if (n == 1) {
            store(marks[0]);
        } else {
            // Walks back from the newest mark until it reaches the one remembered as newest last
            // time, so only marks added since are stored, newest first. Each stored mark takes the
            // next id; marks outside the bands take none.
            for (int i = n - 1; i >= 0; --i) {
                if (marks[i] == previousTrackPos) {
                    break;
                }
                store(marks[i]);
            }
        }
        // Remembered for the next feed, in the single-mark case too.
        previousTrackPos = marks[n - 1];
    }
    previousTrackId = stamp;
}

std::optional<int> ColorTrackLoop::closedLoop(const std::vector<A3IVector3>& marks) {
    if (int(marks.size()) < kMinMarks) {
        return std::nullopt;
    }
    const A3IVector3& newest = marks.back();
    const int b = bandOf(newest.z);
    // The last band is never tested.
    if (b < 0 || b >= bandCount() - 1) {
        return std::nullopt;
    }
    TrackColumn& col = trackCol[b];
    if (!col.checkIsCircleCurrentTrackId({newest.x, newest.z}, m_currentTrackId)) {
        return std::nullopt;
    }
    return col.circleConnectIndex();
}

bool ColorTrackLoop::isInside(A3IVector3 p, int s) {
    const int b = bandOf(p.z);
    return b >= 0 && trackCol[b].checkBallIsInAreaStartIndex({p.x, p.z}, s);
}
