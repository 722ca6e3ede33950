/*
 * Implements the cones. Each slalom or donut cone holds an ordered list of check rays from its
 * centre, built by initConeData from its front direction. judgePath advances through the rays as
 * each tick's car movement crosses the next one within the detect radius; the last crossing marks
 * the cone done and starts its blink. A slalom cone's touch marks it missed, a hitting cone's
 * marks it done, and a donut's does nothing. cycle runs the blink countdown, and resetCone
 * restores the starting state.
 */
#include "game/modes/Cone.h"

#include <cmath>

#include "engine3d/M3DColliderNode.h"
#include "engine3d/M3DMeshNode.h"

namespace {

void show(M3DMeshNode* body, bool& shown, bool on) {
    shown = on;
    if (body) {
        body->setVisible(on);
    }
}

bool inUnit(float f) {
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}

A3IVector3 flat(A3IVector3 v) {
    return A3IVector3(v.x, 0.0f, v.z);
}

}  // namespace

Cone::Cone(const ConeModelData& data)
    : m_bodyNode(data.bodyNode),
      m_colliderNode(data.colliderNode),
      m_initFrontDirection(data.initFrontDirection) {}

// Rotation in the x-z plane, with y kept; for example, 180 degrees gives c -1 and s 0 and turns
// (1, 0, 0) to (-1, 0, 0).
A3IVector3 Cone::getVectorYRotateFromWithAngle(A3IVector3 v, float degrees) {
    const float r = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    return A3IVector3(v.x * c - v.z * s, v.y, v.x * s + v.z * c);
}

float Cone::getLine1FactorToIntersection(A3IVector3 p, A3IVector3 q, A3IVector3 u, A3IVector3 v) {
    // Axis-parallel lines are solved on their own so the general formula, Cramer's rule on p + t(q
    // - p) = u + s(v - u), is not reached with a zero run in its own branch.
    if (p.x == q.x) {
        return ((u.z - p.z) + (p.x - u.x) / (v.x - u.x) * (v.z - u.z)) / (q.z - p.z);
    }
    if (p.z == q.z) {
        return ((u.x - p.x) + (p.z - u.z) / (v.z - u.z) * (v.x - u.x)) / (q.x - p.x);
    }
    // When U->V is vertical in x, t is just how far along x the point on P->Q must move to reach
    // u.x.
    if (u.x == v.x) {
        return (u.x - p.x) / (q.x - p.x);
    }
    if (u.z == v.z) {
        return (u.z - p.z) / (q.z - p.z);
    }
    return ((p.z - u.z) * (v.x - u.x) - (p.x - u.x) * (v.z - u.z)) /
           ((v.z - u.z) * (q.x - p.x) - (v.x - u.x) * (q.z - p.z));
}

float Cone::getLine2FactorToIntersection(A3IVector3 p, A3IVector3 q, A3IVector3 u, A3IVector3 v) {
    if (p.x == q.x) {
        return (p.x - u.x) / (v.x - u.x);
    }
    if (p.z == q.z) {
        return (p.z - u.z) / (v.z - u.z);
    }
    if (u.x == v.x) {
        return ((p.z - u.z) + (u.x - p.x) / (q.x - p.x) * (q.z - p.z)) / (v.z - u.z);
    }
    if (u.z == v.z) {
        return ((p.x - u.x) + (u.z - p.z) / (q.z - p.z) * (q.x - p.x)) / (v.x - u.x);
    }
    return ((u.z - p.z) * (q.x - p.x) - (u.x - p.x) * (q.z - p.z)) /
           ((q.z - p.z) * (v.x - u.x) - (q.x - p.x) * (v.z - u.z));
}

bool Cone::segmentsCross(A3IVector3 p, A3IVector3 q, A3IVector3 u, A3IVector3 v, float* t) {
    const float a = getLine1FactorToIntersection(p, q, u, v);
    const float b = getLine2FactorToIntersection(p, q, u, v);
    // inUnit also rejects the NaN or infinite factors of parallel or degenerate segments.
    if (!inUnit(a) || !inUnit(b)) {
        return false;
    }
    if (t) {
        *t = a;
    }
    return true;
}

// The base cone never reports a crossing; hitting cones keep this behaviour.
bool Cone::updateStatusWithPathStartPosEndPos(A3IVector3, A3IVector3) {
    return false;
}

bool Cone::judgePath(A3IVector3 start, A3IVector3 end, bool planar) {
    // A finished cone, a movement of zero length, a cone without rays or a cone without a body
    // makes no progress.
    if (m_isTargetDone || start == end || m_pathVectorList.empty() || !m_bodyNode) {
        return false;
    }
    const A3IVector3 c = m_bodyNode->getTranslation();
    A3IVector3 d = end - c;
    if (planar) {
        d.y = 0.0f;
    }
    // Leaving the detect radius restarts the ray order, so all rays must be crossed during one
    // stay near the cone.
    if (d.Magnitude() > m_detectRadius) {
        m_nextVectorIndexToCheck = 0;
        return false;
    }
    // The next ray runs from the cone's centre to the detect radius and is tested against the
    // tick's movement relative to the centre, both flattened to the ground.
    const A3IVector3 ray = m_pathVectorList[std::size_t(m_nextVectorIndexToCheck)] * m_detectRadius;
    if (!segmentsCross(A3IVector3(), ray, flat(start - c), flat(end - c), nullptr)) {
        return false;
    }
    ++m_nextVectorIndexToCheck;
    // Crossing the last ray completes the cone and starts its blink.
    if (m_nextVectorIndexToCheck >= int(m_pathVectorList.size())) {
        m_isTargetDone = true;
        m_isDestroying = true;
    }
    return true;
}

void Cone::handleCollision() {
    if (m_isDestroying) {
        return;
    }
    // The body hides at once, so the blink starts from hidden.
    show(m_bodyNode, m_bodyShown, false);
    m_isMiss = true;
    m_isDestroying = true;
}

void Cone::cycle() {
    if (!m_isDestroying) {
        return;
    }
    const int n = --m_destroyingCountLeft;
    // n counts down from 59. At 20 and above the body toggles on every fifth tick (55, 50 … 20),
    // and below that on every second tick (18 … 0). At 0 the blink ends with the body hidden.
    const bool flip = n >= 20 ? n % 5 == 0 : n % 2 == 0;
    if (flip) {
        show(m_bodyNode, m_bodyShown, !m_bodyShown);
    }
    if (n <= 0) {
        m_isDestroying = false;
        show(m_bodyNode, m_bodyShown, false);
    }
}

void Cone::resetCone() {
    m_isTargetDone = false;
    m_isMiss = false;
    m_nextVectorIndexToCheck = 0;
    show(m_bodyNode, m_bodyShown, true);
    m_isDestroying = false;
    m_destroyingCountLeft = kDestroyingTicks;
}

SlalomCone::SlalomCone(const ConeModelData& data, int slalomType, float detectRadius) : Cone(data) {
    m_type = slalomType;
    m_detectRadius = detectRadius;
    m_canDestroy = true;
    m_mass = 40.0f;
    initConeData();
}

void SlalomCone::initConeData() {
    m_pathVectorList.clear();
    // A right cone (sign +1) gets rays at 120, 90 and 60 degrees from its front; a left cone gets
    // the mirror image.
    const float sign = m_type == ConeTypeSlalomRight ? 1.0f : -1.0f;
    A3IVector3 v = getVectorYRotateFromWithAngle(m_initFrontDirection, sign * 120.0f);
    m_pathVectorList.push_back(v);
    for (int i = 0; i < 2; ++i) {
        v = getVectorYRotateFromWithAngle(v, -sign * 30.0f);
        m_pathVectorList.push_back(v);
    }
}

bool SlalomCone::updateStatusWithPathStartPosEndPos(A3IVector3 start, A3IVector3 end) {
    // A missed slalom cone ignores all later movement.
    if (m_isMiss) {
        return false;
    }
    return judgePath(start, end, true);
}

DonutCone::DonutCone(const ConeModelData& data, int donutType, float detectRadius, int laps)
    : Cone(data), m_cycle(laps) {
    m_type = donutType;
    m_detectRadius = detectRadius;
    m_canDestroy = false;
    m_mass = -1.0f;
    initConeData();
}

void DonutCone::initConeData() {
    m_pathVectorList.clear();
    const float sign = m_type == ConeTypeDonutRight ? 1.0f : -1.0f;
    A3IVector3 v = m_initFrontDirection;
    for (int lap = 0; lap < m_cycle; ++lap) {
        // Each lap adds five rays. For a right cone the first lap gives 135, 45, -45, -135 and
        // -225 (= 135) degrees, ending on its first ray; three laps give 15 rays.
        v = getVectorYRotateFromWithAngle(v, sign * 135.0f);
        m_pathVectorList.push_back(v);
        for (int i = 0; i < 4; ++i) {
            v = getVectorYRotateFromWithAngle(v, -sign * 90.0f);
            m_pathVectorList.push_back(v);
        }
    }
}

bool DonutCone::updateStatusWithPathStartPosEndPos(A3IVector3 start, A3IVector3 end) {
    // Donut cones keep judging after a touch and measure the radius in three dimensions.
    return judgePath(start, end, false);
}

HittingCone::HittingCone(const ConeModelData& data) : Cone(data) {
    m_type = ConeTypeHitting;
    m_canDestroy = true;
    m_mass = 20.0f;
}

void HittingCone::handleCollision() {
    if (m_isDestroying) {
        return;
    }
    // A hitting cone is done by the touch itself and starts its blink without hiding first.
    m_isTargetDone = true;
    m_isDestroying = true;
}
