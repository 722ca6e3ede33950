#pragma once
// Mesh node growing a ribbon along points laid on a surface (painted tyre tracks).
//
// Each point becomes two vertices, one on each side of the direction of travel; each point after
// the first is joined to the one before by two triangles. The ribbon is cut into pieces of
// m_splitGridSize world units, each piece mapped onto a random atlas cell (never the same cell
// twice running). Every vertex has its own RGBA colour. One replay record per point keeps the
// frame step it was laid at, so the growth can be shown again step by step.
//
// The five arrays (positions, 16-bit triangle indices, normals, texture coordinates, colours)
// grow by the larger of the construction capacity and their size (geometric growth). Growth is
// all-or-nothing: the capacity is raised only when every array was reallocated, and a point that finds no room is refused (add returns null).
// A node never holds more than 65536 vertices (16-bit indices).

#include <cstddef>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "engine3d/CPODData.h"
#include "engine3d/CTrivialRandomGenerator.h"
#include "engine3d/M3DASkidMark.h"
#include "engine3d/M3DASkidMarkReplayRec.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DUVGridGenerator.h"
#include "engine3d/VECTOR4f.h"

class M3DSkidMarksNode : public M3DMeshNode {
  public:
    // Largest vertex count the 16-bit indices can address.
    static constexpr int kMaxVertices = 65536;

    // Mesh node of type 8 with room for capacity vertices (at least 4); growth adds the larger
    // of the capacity and the current size.
    explicit M3DSkidMarksNode(int capacity);
    ~M3DSkidMarksNode() override;

    void init(int capacity);
    // Reallocates the five arrays (contents kept) for count vertices and count - 2 triangles
    // and writes nothing else. True when all five grew; only then is the capacity raised. The
    // first failure prints its line and leaves the later arrays as they were.
    bool initMesh(unsigned int count);

    // Appends a point. Returns it, or, when the segment was cut into pieces, the point that was
    // the newest before the call; null when the point was refused (no room, not finite).
    M3DASkidMark* add(A3IVector3& pos, A3IVector3& normal, float width, VECTOR4f& colour,
                      int frame);
    // Internal to add: cuts the segment from last to pos at each multiple of the split size.
    bool split(A3IVector3& pos, M3DASkidMark* last, A3IVector3& normal, VECTOR4f& colour,
               float width, int frame);
    // Fills a point record; pt0 and pt1 are copied only when given.
    void setUpNewMark(M3DASkidMark* mark, A3IVector3& pos, A3IVector3& normal, float width,
                      float distance, VECTOR4f& colour, A3IVector3* pt0, A3IVector3* pt1);
    // Writes the vertices of point index, rewriting the one or two before it when asked.
    void updateMesh(int index, bool fixPrev, bool fixPrevPrev);
    // A random atlas cell other than the last one drawn (0 with one cell).
    int genRandGridId();

    // Piece length in world units; values below 1 become 1.
    void setSplitGridSize(int size) { m_splitGridSize = size < 1 ? 1 : size; }
    int getSplitGridSize() const { return m_splitGridSize; }
    M3DUVGridGenerator* getUVGridGenerator() { return m_uvGridGenerator; }
    int getNumVertice() const { return m_numVertice; }

    // Keeps the newest keep points and rebuilds the arrays from them.
    void fadeoutMarks(int keep);
    // Trims the arrays to what is written. A later point or rebuild first brings the arrays
    // back to the capacity.
    void compressMesh();
    // Deletes every point and replay record; arrays, capacity, atlas and split size stay.
    void reset();

    void startReplay();
    // Shows the triangles of the points laid at frame steps up to frame; 1 while records were
    // left, else 0.
    int replay(int frame);
    void restoreMesh();

    // Nothing with fewer than two points; otherwise the node update.
    void Update(int force) override;
    using M3DMeshNode::Update;
    void Render(M3DCameraNode*) override {}
    // Draws the ribbon with its own colour, normal, texture-coordinate and position arrays.
    void drawVertex(M3DCameraNode* camera) override;

    // The points, oldest first.
    const std::vector<M3DASkidMark*>& getMarks() const { return m_marks; }
    const std::vector<M3DASkidMarkReplayRec*>& getReplayRecs() const { return m_replayRecs; }
    const CPODData& getVertexData() const { return m_vertexData; }
    const CPODData& getNormalData() const { return m_normalData; }
    const CPODData& getUVWData() const { return m_uvwData; }
    const CPODData& getFaceData() const { return m_faceData; }
    const CPODData& getColourData() const { return m_colourData; }
    int getNumFaces() const { return m_numFaces; }
    int getNumTotalFaces() const { return m_numTotalFaces; }
    unsigned int getMaxNumVertice() const { return m_maxNumVertice; }
    unsigned int getMaxNumFaces() const { return m_maxNumFaces; }
    int getNumFaceIndices() const { return m_numFaceIndices; }

    const M3DPaintBuffers& _buffers() const { return m_buffers; }

    // Source of the atlas cell draws (null: the generator all nodes of this kind share).
    void setRandomGenerator(CRandomGenerator* random) {
        m_pRandom = random ? random : defaultRandom();
    }

  protected:
    // realloc; tests replace it to make a growth fail.
    virtual void* _reallocate(void* data, std::size_t bytes);

  private:
    // Vertices a top-level add of pos writes at most.
    int verticesNeededFor(const A3IVector3& pos) const;
    bool ensureCapacity(int vertices);
    // Brings trimmed arrays back to the capacity.
    bool restoreCapacity();
    float* positions() const { return reinterpret_cast<float*>(m_vertexData.pData); }
    float* normals() const { return reinterpret_cast<float*>(m_normalData.pData); }
    float* uvs() const { return reinterpret_cast<float*>(m_uvwData.pData); }
    float* colours() const { return reinterpret_cast<float*>(m_colourData.pData); }
    unsigned short* indices() const { return reinterpret_cast<unsigned short*>(m_faceData.pData); }

    unsigned int m_growStep = 0;
    unsigned int m_maxNumVertice = 0;
    unsigned int m_maxNumFaces = 0;
    std::vector<M3DASkidMark*> m_marks;
    std::vector<M3DASkidMarkReplayRec*> m_replayRecs;
    CPODData m_vertexData;
    CPODData m_normalData;
    CPODData m_uvwData;
    CPODData m_faceData;
    CPODData m_colourData;
    int m_numVertice = 0;
    int m_numFaces = 0;
    int m_numTotalFaces = 0;
    M3DUVGridGenerator* m_uvGridGenerator = nullptr;
    int m_splitGridSize = 10;
    bool m_isAddingSplitStart = false;
    bool m_isSplitting = false;
    int m_numVertexFloats = 0;
    int m_numUVFloats = 0;
    int m_numColourFloats = 0;
    int m_numFaceIndices = 0;
    int m_curGridId = 0;
    int m_lastPointStart = 0;
    int m_prevPointStart = 0;
    int m_lastRandGridId = -1;
    int m_replayCursor = 0;
    bool m_isCompressed = false;
    M3DPaintBuffers m_buffers;  // GL copy of the arrays, updated by the ranges written
    // One sequence for every node of the class (game thread only), so that nodes made
    // together do not repeat each other's draws.
    static CRandomGenerator* defaultRandom();
    CRandomGenerator* m_pRandom = defaultRandom();
};
