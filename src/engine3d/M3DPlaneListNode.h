#pragma once
// Mesh node collecting independent textured quads laid on a surface (paint splashes, ink
// puddles). Each quad gets a random atlas cell (never the same twice running) and, optionally,
// a small random opacity change at each corner; one frame step per quad lets a replay show the
// quads again step by step.
//
// Quad k owns vertices 4k .. 4k+3 (pt0, pt1, pt2, pt3) and the triangles (4k, 4k+1, 4k+2),
// (4k+3, 4k+2, 4k+1); the index pattern is written for the whole capacity at each allocation.
// Growth is all-or-nothing: the capacity is raised only when all five arrays grew; a quad that
// finds no room is refused. Room is counted from the quads written, so a node in or after a
// replay still grows. At most 65536 vertices (16-bit indices).

#include <cstddef>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "engine3d/CPODData.h"
#include "engine3d/CTrivialRandomGenerator.h"
#include "engine3d/M3DAPlane.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DUVGridGenerator.h"
#include "engine3d/VECTOR4f.h"

class M3DPlaneListNode : public M3DMeshNode {
  public:
    static constexpr int kMaxVertices = 65536;

    // Mesh node of type 8 with room for capacity vertices (at least 4); growth adds the larger
    // of the capacity and the current size.
    explicit M3DPlaneListNode(int capacity);
    ~M3DPlaneListNode() override;

    void init(int capacity);
    // Reallocates the five arrays (contents kept) for count vertices and writes the index
    // pattern for count / 4 quads. True when all five grew; only then is the capacity raised.
    bool initMesh(unsigned int count);

    // Appends one quad; false when it was refused (no room, not finite).
    bool addPlane(A3IVector3& pos, A3IVector3& normal, A3IVector3& tangent, VECTOR4f& colour,
                  float height, float width, int frame);
    // Writes the vertices of quad index.
    void updateMesh(M3DAPlane* plane, int index);
    // Range clamped to 0 .. 0.5.
    void setRandomCornerOpacity(bool on, float range);
    // Random atlas cell other than the last one (more than one cell).
    int genRandGridId();
    int getNumVertice() const { return m_numVertice; }
    M3DUVGridGenerator* getUVGridGenerator() { return m_uvGridGenerator; }

    // Trims the arrays to the quads written; a later quad first brings them back to capacity.
    void compressMesh();
    // Forgets the quads; arrays, capacity, index pattern, atlas and jitter settings stay.
    void reset();
    void startReplay();
    // Shows the quads of frame steps up to frame; 1 while quads were left, else 0.
    int replay(int frame);
    void restoreMesh();

    void Update(int force) override;
    using M3DMeshNode::Update;
    void Render(M3DCameraNode*) override {}
    // Draws the quads with the node's own colour, normal, texture-coordinate and position arrays.
    void drawVertex(M3DCameraNode* camera) override;

    const M3DAPlane& getPlane() const { return m_plane; }
    int getNumPlanes() const { return m_numPlanes; }
    int getNumFaces() const { return m_numFaces; }
    int getNumTotalFaces() const { return m_numTotalFaces; }
    int getMaxNumVertice() const { return m_maxNumVertice; }
    bool isRandomCornerOpacity() const { return m_isRandomCornerOpacity; }
    float getCornerOpacityRange() const { return m_cornerOpacityRange; }
    const CPODData& getVertexData() const { return m_vertexData; }
    const CPODData& getNormalData() const { return m_normalData; }
    const CPODData& getUVWData() const { return m_uvwData; }
    const CPODData& getFaceData() const { return m_faceData; }
    const CPODData& getColourData() const { return m_colourData; }

    const M3DPaintBuffers& _buffers() const { return m_buffers; }

    // Source of the jitter and atlas cell draws (null: the generator all nodes of this kind share).
    void setRandomGenerator(CRandomGenerator* random) {
        m_pRandom = random ? random : defaultRandom();
    }

  protected:
    // realloc; tests replace it to make a growth fail.
    virtual void* _reallocate(void* data, std::size_t bytes);

  private:
    bool ensureCapacity(int vertices);

    M3DAPlane m_plane;
    int m_numPlanes = 0;
    std::vector<int> m_planeFrames;
    CPODData m_vertexData;
    CPODData m_normalData;
    CPODData m_uvwData;
    CPODData m_faceData;
    CPODData m_colourData;
    int m_numVertice = 0;
    int m_numFaces = 0;
    int m_numTotalFaces = 0;
    bool m_isRandomCornerOpacity = false;
    float m_cornerOpacityRange = 0.1f;
    int m_lastRandGridId = -1;
    M3DUVGridGenerator* m_uvGridGenerator = nullptr;
    int m_maxNumVertice = 0;
    int m_growStep = 0;
    int m_replayCursor = 0;
    bool m_isCompressed = false;
    M3DPaintBuffers m_buffers;  // GL copy of the arrays, updated by the quads written
    // One sequence for every node of the class (game thread only), so that nodes made
    // together do not repeat each other's draws.
    static CRandomGenerator* defaultRandom();
    CRandomGenerator* m_pRandom = defaultRandom();
};
