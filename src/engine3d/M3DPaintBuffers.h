#pragma once
// Draws a painted mesh (tyre marks, splashes) from its client arrays: RGBA float colours,
// two-float texture coordinates, three-float positions and 16-bit triangle indices.
//
// The arrays are mirrored in GL buffer objects that are brought up to date by the ranges the
// mesh reports as written, so a frame sends only what changed. The triangles are kept in runs of
// kRunFaces with the box round their vertices; a run lying wholly outside one clip plane of the
// current matrices cannot reach a pixel and is not sent. Runs next to each other go in one call.
// Without buffer objects (none made, out of memory) the client arrays are drawn the same way.
// Game thread only.

#include <vector>

class M3DPaintBuffers {
  public:
    static constexpr int kRunFaces = 16;

    struct Arrays {
        const float* colours;
        const float* uvs;
        const float* positions;
        const unsigned short* indices;
        int vertexCapacity;  // vertices the arrays were made for (the buffer's size)
        int indexCapacity;   // indices the index array was made for
        int vertices;        // vertices written, readable from the arrays
        int indexCount;      // indices written, readable from the arrays
    };

    M3DPaintBuffers() = default;
    ~M3DPaintBuffers();
    M3DPaintBuffers(const M3DPaintBuffers&) = delete;
    M3DPaintBuffers& operator=(const M3DPaintBuffers&) = delete;

    // Vertices [first, first + count) were written or rewritten.
    void touchVertices(int first, int count);
    // Indices [first, first + count) were written.
    void touchIndices(int first, int count);
    // The arrays were made again or rebuilt from the start.
    void touchAll();

    // Draws the first faces triangles with the GL state the caller set (blending, texture).
    void draw(const Arrays& arrays, int faces);

    // Off: one call from the client arrays, every triangle sent (the reference drawing the
    // benchmark and tests compare with).
    static void setBuffered(bool on);
    static bool buffered();

    // What the last draw did: triangles sent and calls made; test and benchmark figures.
    int _lastFacesSent() const { return m_lastFacesSent; }
    int _lastCalls() const { return m_lastCalls; }
    bool _usesBufferObjects() const { return m_arrayBuffer != 0 && !m_failed; }

  private:
    struct Run {
        float lo[3];
        float hi[3];
        int lastVertex;  // highest vertex its triangles use
        bool empty;      // no triangle written yet
        bool always;     // an index past the written vertices: never left out
    };
    bool upload(const Arrays& arrays);
    void release();
    void updateRuns(const Arrays& arrays, int runs);
    static bool outside(const Run& run, const float* mvp);

    unsigned int m_arrayBuffer = 0;
    unsigned int m_indexBuffer = 0;
    unsigned int m_epoch = 0;
    int m_capacity = 0;       // vertices the array buffer holds
    int m_indexCapacity = 0;  // indices the index buffer holds
    bool m_failed = false;    // buffers could not be had: client arrays from now on
    bool m_all = true;        // everything to be sent again
    int m_dirtyVertexLo = 0, m_dirtyVertexHi = 0;
    int m_dirtyIndexLo = 0, m_dirtyIndexHi = 0;
    std::vector<Run> m_runs;
    int m_validRuns = 0;  // leading runs whose boxes are up to date
    int m_lastFacesSent = 0;
    int m_lastCalls = 0;
};
