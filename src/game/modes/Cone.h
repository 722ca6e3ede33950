#pragma once
// The cones of the cone challenge: slalom cones passed on a given side, donut cones circled a
// number of laps, hitting cones knocked over. A cone judges the car's movement of one tick
// against its check rays, reacts to the car's touch by kind, and blinks out once done or missed.
// A cone does not own its nodes; they belong to the level model.

#include <vector>

#include "engine3d/A3IVector3.h"

class M3DColliderNode;
class M3DMeshNode;

enum ConeType {
    ConeTypeSlalomLeft = 0,
    ConeTypeSlalomRight = 1,
    ConeTypeDonutLeft = 2,
    ConeTypeDonutRight = 3,
    ConeTypeHitting = 4,
};

struct ConeModelData {
    M3DMeshNode* bodyNode = nullptr;
    M3DColliderNode* colliderNode = nullptr;
    A3IVector3 initFrontDirection;
};

class Cone {
  public:
    static constexpr int kDestroyingTicks = 60;

    explicit Cone(const ConeModelData& data);
    virtual ~Cone() = default;
    Cone(const Cone&) = delete;
    Cone& operator=(const Cone&) = delete;

    virtual void initConeData() {}
    // Judges the car's movement from start to end of one tick; true when a ray was crossed.
    virtual bool updateStatusWithPathStartPosEndPos(A3IVector3 start, A3IVector3 end);
    virtual void handleCollision();
    void cycle();
    void resetCone();

    int type() const { return m_type; }
    M3DMeshNode* bodyNode() const { return m_bodyNode; }
    M3DColliderNode* colliderNode() const { return m_colliderNode; }
    bool isTargetDone() const { return m_isTargetDone; }
    bool isMiss() const { return m_isMiss; }
    bool isDestroying() const { return m_isDestroying; }
    // Whether the cone shows its body (the node's own flag, whatever the culling says).
    bool bodyShown() const { return m_bodyShown; }
    int destroyingCountLeft() const { return m_destroyingCountLeft; }
    int nextVectorIndexToCheck() const { return m_nextVectorIndexToCheck; }
    float detectRadius() const { return m_detectRadius; }
    bool canDestroy() const { return m_canDestroy; }
    float mass() const { return m_mass; }
    const std::vector<A3IVector3>& pathVectorList() const { return m_pathVectorList; }

    // Turns v about the vertical axis by a degrees; +90 turns (0, 0, 1) to (-1, 0, 0).
    static A3IVector3 getVectorYRotateFromWithAngle(A3IVector3 v, float degrees);
    // Factors t (along P->Q) and s (along U->V) of the crossing of the two lines in the ground
    // plane; not finite for parallel lines.
    static float getLine1FactorToIntersection(A3IVector3 p, A3IVector3 q, A3IVector3 u,
                                              A3IVector3 v);
    static float getLine2FactorToIntersection(A3IVector3 p, A3IVector3 q, A3IVector3 u,
                                              A3IVector3 v);
    // Both factors finite and within [0, 1].
    static bool segmentsCross(A3IVector3 p, A3IVector3 q, A3IVector3 u, A3IVector3 v, float* t);

  protected:
    // The ordered ray judging shared by slalom and donut cones; planar selects the distance in
    // the ground plane.
    bool judgePath(A3IVector3 start, A3IVector3 end, bool planar);

    int m_type = 0;
    M3DMeshNode* m_bodyNode = nullptr;
    M3DColliderNode* m_colliderNode = nullptr;
    A3IVector3 m_initFrontDirection;
    float m_detectRadius = 0.0f;
    std::vector<A3IVector3> m_pathVectorList;
    int m_nextVectorIndexToCheck = 0;
    bool m_isTargetDone = false;
    bool m_isMiss = false;
    bool m_isDestroying = false;
    bool m_bodyShown = true;
    int m_destroyingCountLeft = kDestroyingTicks;
    bool m_canDestroy = false;
    float m_mass = 1.0f;
};

class SlalomCone : public Cone {
  public:
    SlalomCone(const ConeModelData& data, int slalomType, float detectRadius);
    void initConeData() override;
    bool updateStatusWithPathStartPosEndPos(A3IVector3 start, A3IVector3 end) override;
};

class DonutCone : public Cone {
  public:
    // laps >= 1.
    DonutCone(const ConeModelData& data, int donutType, float detectRadius, int laps);
    void initConeData() override;
    bool updateStatusWithPathStartPosEndPos(A3IVector3 start, A3IVector3 end) override;
    void handleCollision() override {}
    int cycleCount() const { return m_cycle; }

  private:
    int m_cycle = 0;
};

class HittingCone : public Cone {
  public:
    explicit HittingCone(const ConeModelData& data);
    void handleCollision() override;
};
