#pragma once
// One band of the colour mode's ground: the whole width in x, one car length in depth. The
// band keeps the newest tyre-track points that fall in it, each with a running id, and answers
// whether a new point closes a loop and whether a ball lies between the loop's points.
//
// The band works in a plane: its x is the scene's x and its y is the scene's z.

#include <deque>

struct TrackRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

struct TrackPoint {
    float x = 0.0f, y = 0.0f;
};

class TrackColumn {
  public:
    explicit TrackColumn(TrackRect bound) { initWithBound(bound); }

    void initWithBound(TrackRect r);
    void addPointTrackId(TrackPoint p, int id);
    // Forgets the points older than k: one point with id k goes alone (true); otherwise every
    // front point below k goes (false).
    bool removePointByTrackId(int k);
    // True when a point with an id below c - 20 lies within 3 of p in x and y; stops at the
    // first point of id c - 20 or more. Sets circleConnectIndex on success.
    bool checkIsCircleCurrentTrackId(TrackPoint p, int c);
    // True when p lies strictly between the smallest and largest x of the points with id s or
    // later, and strictly inside the band's depth.
    bool checkBallIsInAreaStartIndex(TrackPoint p, int s);
    void generateMaxPointWithStartTrackIndex(int s);
    void printTrackColInfo() const;

    const TrackRect& boundary() const { return m_boundary; }
    int pointCount() const { return int(m_points.size()); }
    int circleConnectIndex() const { return m_circleConnectIndex; }
    float maxLeft() const { return m_maxLeft; }
    float maxRight() const { return m_maxRight; }
    int trackMaxLeftId() const { return m_trackMaxLeftId; }
    int trackMaxRightId() const { return m_trackMaxRightId; }
    float maxTop() const { return m_maxTop; }
    float maxBottom() const { return m_maxBottom; }

  private:
    void resetExtents();

    struct Entry {
        TrackPoint p;
        int id;
    };
    TrackRect m_boundary;
    std::deque<Entry> m_points;
    float m_maxLeft = 0.0f, m_maxRight = 0.0f, m_maxTop = 0.0f, m_maxBottom = 0.0f;
    int m_trackMaxLeftId = -1, m_trackMaxRightId = -1;
    int m_trackMaxTopId = -1, m_trackMaxBottomId = -1;
    int m_circleConnectIndex = 0;
};
