/*
 * Keeps one band's tyre-track points in a deque, each tagged with an id, and answers geometry
 * questions about them. initWithBound sets the band and empties the deque. addPointTrackId appends
 * at the back and removePointByTrackId trims from the front, so the front trimming and the early
 * stop in the loop check both treat ids as rising from front to back. checkBallIsInAreaStartIndex
 * recomputes the x extents through generateMaxPointWithStartTrackIndex before testing, so the
 * extent getters report whatever the last such call found.
 */
#include "game/modes/TrackColumn.h"

#include <cmath>
#include <cstdio>

void TrackColumn::initWithBound(TrackRect r) {
    m_boundary = r;
    m_points.clear();
    resetExtents();
}

void TrackColumn::resetExtents() {
    // The x extents start crossed, so that any point widens them.
    m_maxRight = m_boundary.x;
    // Example: a band at x 0 with width 100 starts with left 100 and right 0, so a first point at
    // x 40 sets both extents to 40.
    m_maxLeft = m_boundary.x + m_boundary.width;
    // The y extents stay at the band's depth edges, because the scan below only moves the x ones.
    m_maxTop = m_boundary.y;
    m_maxBottom = m_boundary.y + m_boundary.height;
    m_trackMaxLeftId = m_trackMaxRightId = m_trackMaxTopId = m_trackMaxBottomId = -1;
}

void TrackColumn::addPointTrackId(TrackPoint p, int id) {
    m_points.push_back({p, id});
}

bool TrackColumn::removePointByTrackId(int k) {
    if (m_points.empty()) {
        return false;
    }
    if (m_points.front().id == k) {
        m_points.pop_front();
        return true;
    }
    // A missing k trims up to the first id at or above it and still returns false: with front ids
    // 3, 5, 7 and k 5, only 3 goes and 5 stays.
    while (!m_points.empty() && m_points.front().id < k) {
        m_points.pop_front();
    }
    return false;
}

bool TrackColumn::checkIsCircleCurrentTrackId(TrackPoint p, int c) {
    for (const Entry& e : m_points) {
        // Points of the last 20 ids are too recent to close a loop. With c 50, the scan stops at
        // the first id of 30 or more.
        if (e.id >= c - 20) {
            return false;
        }
        if (std::fabs(e.p.x - p.x) <= 3.0f && std::fabs(e.p.y - p.y) <= 3.0f) {
            m_circleConnectIndex = e.id;
            return true;
        }
    }
    return false;
}

void TrackColumn::generateMaxPointWithStartTrackIndex(int s) {
    resetExtents();
    for (const Entry& e : m_points) {
        if (e.id < s) {
            continue;
        }
        if (e.p.x > m_maxRight) {
            m_maxRight = e.p.x;
            m_trackMaxRightId = e.id;
        }
        if (e.p.x < m_maxLeft) {
            m_maxLeft = e.p.x;
            m_trackMaxLeftId = e.id;
        }
    }
}

bool TrackColumn::checkBallIsInAreaStartIndex(TrackPoint p, int s) {
    generateMaxPointWithStartTrackIndex(s);
    // An empty deque gives false. If no point has an id of s or more, the extents stay crossed, so
    // left < x < right cannot hold either.
    return !m_points.empty() && m_maxLeft < p.x && p.x < m_maxRight && m_maxTop < p.y &&
           p.y < m_maxBottom;
}

void TrackColumn::printTrackColInfo() const {
    std::printf("track Column Info");
    std::printf("bound X:%f Y:%f Width:%f Height:%f\n", m_boundary.x, m_boundary.y,
                m_boundary.width, m_boundary.height);
    std::printf("maxLeft:%f, ID:%d\n", m_maxLeft, m_trackMaxLeftId);
    std::printf("maxRight:%f, ID:%d\n", m_maxRight, m_trackMaxRightId);
    std::printf("maxTop:%f, ID:%d\n", m_maxTop, m_trackMaxTopId);
    std::printf("maxBottom:%f ID:%d\n", m_maxBottom, m_trackMaxBottomId);
    int i = 0;
    for (const Entry& e : m_points) {
        std::printf("point[%d] id:%d X:%f, Y:%f\n", i++, e.id, e.p.x, e.p.y);
    }
}
