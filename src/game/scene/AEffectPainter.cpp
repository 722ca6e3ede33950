/*
 * Builds a painter's two meshes through the scene-node factory, each with room for kCapacity
 * vertices and a negative polygon offset, and hangs both on the render manager's extra render-node
 * list so they draw every frame. The paint calls append to a mesh and then record the last mark or
 * splash laid, which ArtEffectBase reads back to continue a ribbon in a fresh or emptied painter.
 * startCapture and endCapture must be called as a pair: the first saves the shared extra list and
 * narrows it to this painter's nodes, the second clears it and puts the saved nodes back. Replay,
 * restore, reset and compress go to both nodes alike.
 */
#include "game/scene/AEffectPainter.h"

#include <cstdlib>

#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DSkidMarksNode.h"

namespace {
M3DRenderManager* renderManager() {
    return M3DRoot::Instance()->getRenderManager();
}
}  // namespace

// The splash texture is given a 5 by 5 UV grid here (atlas true); the node argument is ignored.
std::unique_ptr<AEffectPainter> AEffectPainter::initWithRootNodeSkidMarkTexSplashTexMaxW(
    M3DNode*, const std::string& markTexture, const std::string& splashTexture, float width) {
    std::unique_ptr<AEffectPainter> p(new AEffectPainter());
    p->addSkidMarksWithTexNode(markTexture);
    p->addSplashWithTexMaxWNode(splashTexture, width, true, "planeList");
    return p;
}

std::unique_ptr<AEffectPainter> AEffectPainter::initWithRootNodeSkidMarkTexInkDropTexMaxW(
    M3DNode*, const std::string& markTexture, const std::string& inkDropTexture, float width) {
    std::unique_ptr<AEffectPainter> p(new AEffectPainter());
    p->addSkidMarksWithTexNode(markTexture);
    // atlas false: no UV grid is set on the drop list, and the node is named dropList rather than
    // planeList.
    p->addSplashWithTexMaxWNode(inkDropTexture, width, false, "dropList");
    return p;
}

// Both nodes come from the factory and are owned here; copying is deleted, so each is deleted
// once.
AEffectPainter::~AEffectPainter() {
    delete m_skidMarks;
    delete m_splash;
}

// The node goes on the extra list as soon as it is made, so paint shows before any capture or
// bake.
void AEffectPainter::addSkidMarksWithTexNode(const std::string& texture) {
    m_skidMarks = M3DRoot::Instance()->getSceneNodeFactory()->createSkidMarksNode(
        "skidMarks", texture, kCapacity);
    m_skidMarks->getUVGridGenerator()->setNumUVGrid(5, 5, 1);
    m_skidMarks->setRenderPolygonOffset(true, kPolygonOffsetFactor, kPolygonOffsetUnits);
    m_skidMarks->setSplitGridSize(6);
    renderManager()->addToExtraRenderNodeList(m_skidMarks);
}

void AEffectPainter::addSplashWithTexMaxWNode(const std::string& texture, float width, bool atlas,
                                              const char* name) {
    m_splash =
        M3DRoot::Instance()->getSceneNodeFactory()->createPlaneListNode(name, texture, kCapacity);
    if (atlas) {
        m_splash->getUVGridGenerator()->setNumUVGrid(5, 5, 1);
    }
    m_splash->setRandomCornerOpacity(true, 0.3f);
    m_splash->setRenderPolygonOffset(true, kPolygonOffsetFactor, kPolygonOffsetUnits);
    renderManager()->addToExtraRenderNodeList(m_splash);
    m_splashDefaultWidth = width;
}

void AEffectPainter::paintSkidMarksWithPosNormColourWidthFrameStep(A3IVector3 pos,
                                                                   A3IVector3 normal,
                                                                   const VECTOR4f& colour,
                                                                   float width, int step) {
    VECTOR4f c = colour;
    // The mark is added first and then recorded as the last one, which ArtEffectBase::carryMarks
    // paints into a fresh or reset painter so the ribbon goes on without a gap.
    m_skidMarks->add(pos, normal, width, c, step);
    m_dataSkidMarks.pos = pos;
    m_dataSkidMarks.normal = normal;
    m_dataSkidMarks.colour = colour;
    m_dataSkidMarks.width = width;
    m_dataSkidMarks.frameStep = step;
    m_hasSkidMark = true;
}

void AEffectPainter::paintSplashWithPosDirNormColourHeightFrameStep(A3IVector3 pos,
                                                                    A3IVector3 dir,
                                                                    A3IVector3 normal,
                                                                    const VECTOR4f& colour,
                                                                    float height, int step) {
    // The bounds are worked in double and narrowed to float. Example: with the default width 2,
    // low is 2.2 and span 0.4, and a rand() of 1073741824 scales by 0.5 to give a width of 2.4.
    const double lo = 1.1 * double(m_splashDefaultWidth);
    const double hi = 1.3 * double(m_splashDefaultWidth);
    const float low = float(lo);
    const float span = float(hi - lo);
    const float width = low + span * float(double(std::rand()) * (1.0 / 2147483648.0));
    paintSplashWithPosDirNormColourHeightWidthFrameStep(pos, dir, normal, colour, height, width,
                                                        step);
}

void AEffectPainter::paintSplashWithPosDirNormColourHeightWidthFrameStep(
    A3IVector3 pos, A3IVector3 dir, A3IVector3 normal, const VECTOR4f& colour, float height,
    float width, int step) {
    VECTOR4f c = colour;
    m_splash->addPlane(pos, normal, dir, c, height, width, step);
    m_dataSplash.pos = pos;
    m_dataSplash.normal = normal;
    m_dataSplash.colour = colour;
    m_dataSplash.width = width;
    m_dataSplash.height = height;
    m_dataSplash.frameStep = step;
    m_hasSplash = true;
}

// Either mesh above 4900 of its 5000 vertices makes the whole painter full, leaving 100 slots of
// room before the bake.
bool AEffectPainter::isVertexBufferFull() const {
    return m_skidMarks->getNumVertice() > kFullVertices ||
           m_splash->getNumVertice() > kFullVertices;
}

int AEffectPainter::getTotalNumVertice() const {
    return m_skidMarks->getNumVertice() + m_splash->getNumVertice();
}

void AEffectPainter::fadeoutMarks(int keep) {
    m_skidMarks->fadeoutMarks(keep);
}

// Only the units change; the factor stays kPolygonOffsetFactor.
void AEffectPainter::setPolygonOffset(float units) {
    m_skidMarks->setRenderPolygonOffset(true, kPolygonOffsetFactor, units);
    m_splash->setRenderPolygonOffset(true, kPolygonOffsetFactor, units);
}

void AEffectPainter::addToExtraRenderNodeList() {
    renderManager()->addToExtraRenderNodeList(m_skidMarks);
    renderManager()->addToExtraRenderNodeList(m_splash);
}

void AEffectPainter::startCapture() {
    M3DRenderManager* manager = renderManager();
    // The returned list is taken into the unique_ptr, which deletes it after the copy; a null list
    // is saved as empty.
    std::unique_ptr<std::vector<M3DNode*>> saved(manager->getExtraRenderNodeList());
    bufferNode = saved ? *saved : std::vector<M3DNode*>();
    // Cleared before the own nodes are added, so only this painter's two nodes are on the list
    // afterwards.
    manager->clearExtraRenderNodeList();
    addToExtraRenderNodeList();
}

void AEffectPainter::endCapture() {
    M3DRenderManager* manager = renderManager();
    // Anything added since startCapture, such as the other painter's nodes in ArtEffectBase::bake,
    // is dropped here; the saved nodes go back in their old order.
    manager->clearExtraRenderNodeList();
    for (M3DNode* node : bufferNode) {
        manager->addToExtraRenderNodeList(node);
    }
    bufferNode.clear();
}

void AEffectPainter::initReplay() {
    m_skidMarks->startReplay();
    m_splash->startReplay();
}

void AEffectPainter::replayWithStep(int step) {
    m_skidMarks->replay(step);
    m_splash->replay(step);
}

void AEffectPainter::restore() {
    m_skidMarks->restoreMesh();
    m_splash->restoreMesh();
}

void AEffectPainter::reset() {
    m_skidMarks->reset();
    m_splash->reset();
}

void AEffectPainter::compress() {
    m_skidMarks->compressMesh();
    m_splash->compressMesh();
}
