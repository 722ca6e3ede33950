#pragma once
// One painter: a tyre-mark ribbon ("skidMarks") and a list of splash quads ("planeList", or
// "dropList" for ink drops), drawn every frame through the render manager's extra render-node
// list rather than as children of a scene node. A painter counts as full well before its
// meshes would have to grow, so the paint manager bakes and empties it in time.
//
// Game thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "engine3d/VECTOR4f.h"

class M3DNode;
class M3DPlaneListNode;
class M3DSkidMarksNode;

// The last mark a painter laid.
struct PaintSkidMarkData {
    A3IVector3 pos;
    A3IVector3 normal;
    VECTOR4f colour;
    float width = 0.0f;  // half width
    int frameStep = 0;
};

// The last splash a painter laid.
struct PaintSplashData {
    A3IVector3 pos;
    A3IVector3 unused;  // stays zero
    A3IVector3 normal;
    VECTOR4f colour;
    float width = 0.0f;
    float height = 0.0f;
    int frameStep = 0;
};

class AEffectPainter {
  public:
    static constexpr int kCapacity = 5000;       // vertices per mesh
    static constexpr int kFullVertices = 4900;   // a mesh above this counts as full
    static constexpr float kPolygonOffsetUnits = -0.5f;
    // Pulls the paint towards the viewer by its depth slope: pushed away instead, paint seen at
    // a grazing angle (far along the floor) sank under the floor and showed only once baked.
    static constexpr float kPolygonOffsetFactor = -1.0f;

    // initWithRootNode:SkidMarkTex:SplashTex:MaxW: (the node is not used).
    static std::unique_ptr<AEffectPainter> initWithRootNodeSkidMarkTexSplashTexMaxW(
        M3DNode* node, const std::string& markTexture, const std::string& splashTexture,
        float width);
    // initWithRootNode:SkidMarkTex:InkDropTex:MaxW: (quads show the whole texture).
    static std::unique_ptr<AEffectPainter> initWithRootNodeSkidMarkTexInkDropTexMaxW(
        M3DNode* node, const std::string& markTexture, const std::string& inkDropTexture,
        float width);
    // Deletes both nodes (they leave the extra render-node list).
    ~AEffectPainter();
    AEffectPainter(const AEffectPainter&) = delete;
    AEffectPainter& operator=(const AEffectPainter&) = delete;

    void paintSkidMarksWithPosNormColourWidthFrameStep(A3IVector3 pos, A3IVector3 normal,
                                                       const VECTOR4f& colour, float width,
                                                       int step);
    // Width uniform in [1.1, 1.3) x the default width.
    void paintSplashWithPosDirNormColourHeightFrameStep(A3IVector3 pos, A3IVector3 dir,
                                                        A3IVector3 normal, const VECTOR4f& colour,
                                                        float height, int step);
    void paintSplashWithPosDirNormColourHeightWidthFrameStep(A3IVector3 pos, A3IVector3 dir,
                                                             A3IVector3 normal,
                                                             const VECTOR4f& colour, float height,
                                                             float width, int step);

    const PaintSkidMarkData& getSkidMarksData() const { return m_dataSkidMarks; }
    const PaintSplashData& getSplashData() const { return m_dataSplash; }
    bool hasSkidMark() const { return m_hasSkidMark; }
    bool hasSplash() const { return m_hasSplash; }
    float getSplashDefaultWidth() const { return m_splashDefaultWidth; }

    bool isVertexBufferFull() const;
    int getTotalNumVertice() const;
    void fadeoutMarks(int keep);
    void setPolygonOffset(float units);
    void addToExtraRenderNodeList();
    // Saves the extra render-node list and leaves only this painter's nodes on it.
    void startCapture();
    // Puts the saved list back.
    void endCapture();

    void initReplay();
    void replayWithStep(int step);
    void restore();
    // Empties both meshes; the records of the last mark and splash stay.
    void reset();
    void compress();

    M3DSkidMarksNode* getSkidMarksNode() const { return m_skidMarks; }
    M3DPlaneListNode* getSplashNode() const { return m_splash; }

  private:
    AEffectPainter() = default;
    void addSkidMarksWithTexNode(const std::string& texture);
    void addSplashWithTexMaxWNode(const std::string& texture, float width, bool atlas,
                                  const char* name);

    float m_splashDefaultWidth = 2.0f;
    PaintSkidMarkData m_dataSkidMarks;
    PaintSplashData m_dataSplash;
    bool m_hasSkidMark = false;
    bool m_hasSplash = false;
    std::vector<M3DNode*> bufferNode;  // the extra list saved by startCapture
    M3DSkidMarksNode* m_skidMarks = nullptr;  // owned
    M3DPlaneListNode* m_splash = nullptr;     // owned
};
