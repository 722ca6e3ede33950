/*
 * Builds a sprite player from image names and an animation file, taking one texture resource per
 * image and the shared animation data from M2DResourceManager, then steps, draws and hit-tests the
 * frame picked by the current animation and frame. Every lookup goes through currentIndex, the
 * absolute animation-frame index (the animation's first frame plus m_nFrame), into the data's
 * per-frame tables, so a player without data, or with an index off the tables, draws nothing and
 * hits nothing. cycle or cycleToPreviousFrame runs once per game frame. unload gives back the
 * textures and the destructor gives back the data.
 */
#include "engine2d/M2DSpriteMotion.h"

#include <cmath>
#include <cstdlib>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourceSpriteMotionData.h"
#include "engine2d/M2DResourceTexture.h"
#include "platform/GLES.h"

namespace {

// CoreGraphics containment: left and top edges inside, right and bottom outside; a negative
// size counts from the other side.
bool contains(platform::Rect r, platform::Point p) {
    // A negative width moves the left edge: x 10, width -4 becomes x 6, width 4, covering x from 6
    // up to 10, with 10 itself outside; the height is handled the same way.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r.contains(p);
}

}  // namespace

// The split flag is not used. The player is returned even when load found no data; isLoaded then
// reports false, and draws and hit tests do nothing.
std::unique_ptr<M2DSpriteMotion> M2DSpriteMotion::initSpriteMotionWithImageArrayDataSplitImage(
    const std::vector<std::string>& imageNames, const std::string& anuName, bool split) {
    (void)split;
    std::unique_ptr<M2DSpriteMotion> motion(new M2DSpriteMotion());
    motion->m_imgName = imageNames;
    motion->m_path = anuName;
    motion->load();
    return motion;
}

M2DSpriteMotion::~M2DSpriteMotion() {
    // Textures go first, then the animation data. The data is deleted only when load got an id (-1
    // otherwise) and the manager still holds a resource under it.
    unload();
    if (m_nResSpriteMotionID != -1 && M2DResourceManager::Instance()->getResource(
                                          M2DResourceType_SpriteMotion, m_nResSpriteMotionID)) {
        M2DResourceManager::Instance()->deleteResource(M2DResourceType_SpriteMotion,
                                                       m_nResSpriteMotionID);
    }
}

void M2DSpriteMotion::load() {
    // Without images or a file path nothing is created and m_pRes stays null.
    if (m_imgName.empty() || m_path.empty()) {
        return;
    }
    M2DResourceManager* manager = M2DResourceManager::Instance();
    for (const std::string& name : m_imgName) {
        // One texture resource per image name, in the same order, so the data's frame texture
        // index selects from m_texture.
        const int id = manager->createResourceTexture(name);
        m_textureIDs.push_back(id);
        m_texture.push_back(
            static_cast<M2DResourceTexture*>(manager->getResource(M2DResourceType_Texture, id)));
    }
    m_nCycleCount = 0;
    m_motionIndices.clear();
    // The data gets a copy of the texture list, both at creation and in readM2DResourceTexture.
    const std::vector<M2DResourceTexture*> copy = m_texture;
    m_nResSpriteMotionID = manager->createResourceSpriteMotion(m_path, &m_imgName, copy, 1);
    // Without data the player keeps four indices only and reports no animations.
    if (m_nResSpriteMotionID == -1) {
        m_pRes = nullptr;
        m_motionIndices = {0, 1, 2, 3};
        return;
    }
    m_pRes = static_cast<M2DResourceSpriteMotionData*>(
        manager->getResource(M2DResourceType_SpriteMotion, m_nResSpriteMotionID));
    m_pRes->readM2DResourceTexture(copy);
    // Indices 0 to 999 in order: each frame's vertices are drawn as plain triangles through
    // glDrawElements. A frame with more than 1000 vertices (167 or more image clips at six
    // vertices each) is refused by drawWithOffsetXOffsetY.
    for (std::uint16_t i = 0; i < 1000; ++i) {
        m_motionIndices.push_back(i);
    }
    // An animation chosen before load gets its frame count here. An entry (4, 9) gives 6 frames
    // and an end frame of 6, past the last index 5, so cycle stops only at the last frame.
    if (m_nAnimation >= 0 && m_nAnimation < getAnimationCount()) {
        m_nFrameCount = lastOfAnimation(m_nAnimation) - firstOfAnimation(m_nAnimation) + 1;
        m_nEndFrame = m_nFrameCount;
    }
}

void M2DSpriteMotion::unload() {
    // Only ids other than -1 are given back. m_pRes and the data stay, so draw finds no texture
    // until load runs again.
    for (int id : m_textureIDs) {
        if (id != -1) {
            M2DResourceManager::Instance()->deleteResource(M2DResourceType_Texture, id);
        }
    }
    m_textureIDs.clear();
    m_texture.clear();
}

int M2DSpriteMotion::getAnimationCount() const {
    return m_pRes ? m_pRes->animationCount() : 0;
}

// animationTable holds a (first, last) pair of animation-frame indices per animation. There is no
// bounds check here, so callers test the animation first.
int M2DSpriteMotion::firstOfAnimation(int animation) const {
    return m_pRes->animationTable[std::size_t(2 * animation)];
}

int M2DSpriteMotion::lastOfAnimation(int animation) const {
    return m_pRes->animationTable[std::size_t(2 * animation + 1)];
}

int M2DSpriteMotion::currentIndex() const {
    if (!m_pRes || m_nAnimation < 0 || m_nAnimation >= getAnimationCount()) {
        return -1;
    }
    // Animation 2 starting at animation frame 10 with m_nFrame 3 gives 13, which must also lie
    // within the prepared per-frame lists.
    const int o = firstOfAnimation(m_nAnimation) + m_nFrame;
    if (o < 0 || o >= static_cast<int>(m_pRes->frameVertices.size())) {
        return -1;
    }
    return o;
}

void M2DSpriteMotion::setAnimationWithIndex(int index) {
    // The unsigned casts refuse negative indices and indices past the count in one comparison,
    // since -1 turns into a huge value.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getAnimationCount())) {
        return;
    }
    // Restarts at frame 0 and plays to the last frame; the cycle count and the loop offset keep
    // their values.
    m_nAnimation = index;
    m_nFrameCount = lastOfAnimation(index) - firstOfAnimation(index) + 1;
    m_nEndFrame = m_nFrameCount;
    setFrameWithIndex(0);
    m_bIsPlaying = true;
}

void M2DSpriteMotion::setFrameWithIndex(int index) {
    if (!m_pRes || m_nAnimation < 0 || m_nAnimation >= getAnimationCount() || index < 0) {
        return;
    }
    // An index past the animation's last frame is ignored and the frame stays.
    if (firstOfAnimation(m_nAnimation) + index <= lastOfAnimation(m_nAnimation)) {
        m_nFrame = index;
    }
}

void M2DSpriteMotion::setAnimationOffsetWithIndex(int index) {
    // Sets the frame that cycle jumps back to on wrapping, capped at the frame count; -1, the
    // initial value, holds the last frame instead. It also restarts the delay count.
    m_nLoopOffset = std::min(index, m_nFrameCount);
    m_nCycleCount = 0;
    m_bIsLoopBack = false;
}

void M2DSpriteMotion::replayAnimationAtIndex(int index) {
    // Sets the frame after which cycle wraps or stops, capped at the frame count. The frame count
    // itself never matches a frame, so at that value only the last frame ends the run.
    m_nEndFrame = std::min(index, m_nFrameCount);
}

void M2DSpriteMotion::playAnimationFromTo(int from, int to) {
    // Loops between from and to. The frame is set first, then the wrap target and the end frame. A
    // from past the animation leaves the frame unchanged but still becomes the loop offset.
    setFrameWithIndex(from);
    setAnimationOffsetWithIndex(from);
    replayAnimationAtIndex(to);
}

void M2DSpriteMotion::cycle() {
    // A paused player changes nothing, not even its orientation or delay count. Otherwise the
    // orientation turns by m_fLoopAngle; % keeps the sign, so 350 + 15.5 gives 5 and -10 + -5
    // gives -15.
    if (m_bIsPause) {
        return;
    }
    // Whole degrees only: the fraction is dropped every cycle.
    m_fSpriteOrientation =
        static_cast<float>(static_cast<int>(m_fSpriteOrientation + m_fLoopAngle) % 360);
    ++m_nCycleCount;
    // The loop-back flag lasts one cycle: isEndAnimation reports it only until the next call.
    m_bIsLoopBack = false;
    const int o = currentIndex();
    if (o < 0) {
        return;
    }
    // A frame stays for the duration ratio times its delay, in cycles: delay 3 with ratio 2
    // advances on the 6th cycle, and delay 0 advances every cycle.
    if (m_nCycleCount < m_nDurationRatio * m_pRes->animationFrameTable[std::size_t(4 * o + 1)]) {
        return;
    }
    // Steps forward unless this is the last frame or the end frame; with the end frame at 3, the
    // run stops or wraps after frame 3 has been shown.
    if (m_nFrame != m_nFrameCount - 1 && m_nFrame != m_nEndFrame) {
        m_nCycleCount = 0;
        ++m_nFrame;
        setFrameWithIndex(m_nFrame);
        return;
    }
    if (m_nLoopOffset == -1) {
        m_bIsPlaying = false;  // the last frame is held
        return;
    }
    // Wraps to the loop offset: offset 2 sets 1, which becomes 2 after the increment; offset 0
    // gives 0, and an offset below -1 gives frame 1.
    m_nFrame = m_nLoopOffset - 1 < -1 ? 0 : m_nLoopOffset - 1;
    m_bIsLoopBack = true;
    m_nCycleCount = 0;
    ++m_nFrame;
    setFrameWithIndex(m_nFrame);
}

void M2DSpriteMotion::cycleToPreviousFrame() {
    // The backward counterpart of cycle, with the same pause, orientation and delay rules; it
    // leaves the loop-back flag untouched.
    if (m_bIsPause) {
        return;
    }
    m_fSpriteOrientation =
        static_cast<float>(static_cast<int>(m_fSpriteOrientation + m_fLoopAngle) % 360);
    ++m_nCycleCount;
    const int o = currentIndex();
    if (o < 0) {
        return;
    }
    if (m_nCycleCount < m_nDurationRatio * m_pRes->animationFrameTable[std::size_t(4 * o + 1)]) {
        return;
    }
    // Leaving frame 0 wraps to the loop offset (offset + 1, then the decrement), or stops when
    // there is no offset.
    if (m_nFrame == 0) {
        if (m_nLoopOffset == -1) {
            m_bIsPlaying = false;
            return;
        }
        m_nFrame = m_nLoopOffset + 1;
    }
    m_nCycleCount = 0;
    --m_nFrame;
    setFrameWithIndex(m_nFrame);
}

bool M2DSpriteMotion::isEndAnimation() const {
    // A paused player never reports an end; otherwise a stop, or a wrap in the last cycle, counts
    // as one.
    if (m_bIsPause) {
        return false;
    }
    return !m_bIsPlaying || m_bIsLoopBack;
}

void M2DSpriteMotion::setPositionWithXY(float x, float y) {
    // Truncates toward zero: 10.7 gives 10 and -0.5 gives 0.
    m_nPosX = static_cast<int>(x);
    m_nPosY = static_cast<int>(y);
}

int M2DSpriteMotion::getFrameWidth() const {
    const int o = currentIndex();
    if (o < 0) {
        return 0;
    }
    // A reference rectangle (nonzero width) gives the size; otherwise the frame's clip bounds do.
    // Bounds minX -8, maxX 24 give 32, which becomes 48 at scale 1.5.
    const int refWidth = m_pRes->frameReferenceRect[std::size_t(4 * o + 2)];
    const float w = refWidth != 0 ? float(refWidth)
                                  : m_pRes->frameBounds[std::size_t(4 * o + 2)] -
                                        m_pRes->frameBounds[std::size_t(4 * o)];
    return static_cast<int>(w * m_fScaleX);
}

int M2DSpriteMotion::getFrameHeight() const {
    const int o = currentIndex();
    if (o < 0) {
        return 0;
    }
    // The reference width alone decides the source of the height too.
    const int refWidth = m_pRes->frameReferenceRect[std::size_t(4 * o + 2)];
    const float h = refWidth != 0 ? float(m_pRes->frameReferenceRect[std::size_t(4 * o + 3)])
                                  : m_pRes->frameBounds[std::size_t(4 * o + 3)] -
                                        m_pRes->frameBounds[std::size_t(4 * o + 1)];
    return static_cast<int>(h * m_fScaleY);
}

float M2DSpriteMotion::referenceShiftX(int o) const {
    const int x = m_pRes->frameReferenceRect[std::size_t(4 * o)];
    const int width = m_pRes->frameReferenceRect[std::size_t(4 * o + 2)];
    // With x -12 and width 40 this gives 12, or 28 when mirrored.
    return m_nSpriteMirror == 1 ? float(width - std::abs(x)) : float(-x);
}

float M2DSpriteMotion::areaX(const AreaData& area) const {
    // Mirroring reflects the area about x = 0 and keeps its width positive: x 5, width 10 gives
    // -15.
    return m_nSpriteMirror == 1 ? -area.rect.x - area.rect.width : area.rect.x;
}

void M2DSpriteMotion::drawWithOffsetXOffsetY(float dx, float dy) {
    const int o = currentIndex();
    if (o < 0) {
        return;
    }
    const std::vector<float>& vertices = m_pRes->frameVertices[std::size_t(o)];
    // The player's own textures: the same objects as the data's list when every player of the
    // file names the same images, and never ones another player has already given back.
    const int image = m_pRes->frameTextureIndex[std::size_t(o)];
    // The texture index comes from the frame's first image clip, and every clip of the frame is
    // drawn with it.
    M2DResourceTexture* texture = image >= 0 && image < static_cast<int>(m_texture.size())
                                      ? m_texture[std::size_t(image)]
                                      : nullptr;
    // Nothing is drawn without a texture, for an empty frame, or with more vertices than
    // m_motionIndices holds.
    if (!texture || vertices.empty() || vertices.size() / 2 > m_motionIndices.size()) {
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glColor4f(m_afRGB[0], m_afRGB[1], m_afRGB[2], m_fAlpha);
    glEnable(GL_BLEND);
    glPushMatrix();
    // The matrix steps act on the vertices in reverse order: the vertical flip and the mirror
    // first, then the reference shift, the rotation about the position, the scale, and last the
    // move to the position plus the offset.
    glTranslatef(float(m_nPosX) + dx, float(m_nPosY) + dy, 0);
    glScalef(m_fScaleX, m_fScaleY, 1);
    glRotatef(m_fSpriteOrientation, 0, 0, 1);
    const int* ref = &m_pRes->frameReferenceRect[std::size_t(4 * o)];
    if (ref[2] != 0 || ref[3] != 0) {
        glTranslatef(referenceShiftX(o), float(-ref[1]), 0);
    }
    if (m_nSpriteMirror == 1) {
        glScalef(-1, 1, 1);
    }
    // Rotating 180 degrees and then mirroring x together flip y alone.
    if (m_nSpriteVerticalFlip == 2) {
        glRotatef(180, 0, 0, 1);
        glScalef(-1, 1, 1);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, m_pRes->frameTexCoords[std::size_t(o)].data());
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    // getOPENGLTextureID may first decode and upload a fetched picture on this thread, so it is
    // read here on every draw.
    glBindTexture(GL_TEXTURE_2D, texture->getOPENGLTextureID());
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordTexturedTriangles(
            vertices.data(), m_pRes->frameTexCoords[std::size_t(o)].data(),
            static_cast<int>(vertices.size() / 2), texture, m_fAlpha);
    }
    // Draws two triangles, six vertices, per image clip through the identity indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices.size() / 2), GL_UNSIGNED_SHORT,
                   m_motionIndices.data());
    // Client state, texturing and blending are switched off again and the matrix is popped, so
    // later 2D draws start from the state they had before.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glDisable(GL_BLEND);
}

int M2DSpriteMotion::checkCollision(platform::Point p) const {
    const int o = currentIndex();
    if (o < 0) {
        return -1;
    }
    const AreaList& areas = m_pRes->frameHitAreas[std::size_t(o)];
    const float refY = float(m_pRes->frameReferenceRect[std::size_t(4 * o + 1)]);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const AreaData& area = *areas[i];
        float x = area.rect.x;
        float y = area.rect.y;
        // Hit areas from the file (class -1) are placed on screen from the sprite position,
        // reference shift and mirror: posX 100, a shift of 12 and an area x of 5 at scale 2 give
        // 122. Other areas keep their rectangle as given, and sizes are scaled in both cases.
        if (area.colorClass == -1) {
            x = float(
                static_cast<int>((referenceShiftX(o) + float(m_nPosX)) + areaX(area) * m_fScaleX));
            y = float(static_cast<int>((float(m_nPosY) - refY) + area.rect.y * m_fScaleY));
        }
        // The first hit area that holds the point wins.
        if (contains({x, y, area.rect.width * m_fScaleX, area.rect.height * m_fScaleY}, p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const M2DSpriteMotion::AreaList* M2DSpriteMotion::getCollisionRectsWithIndex(int animation) {
    m_collisionVector.clear();
    // -1 picks the current animation; either way, m_nFrame is added to the chosen animation's
    // first frame.
    const int a = animation == -1 ? m_nAnimation : animation;
    if (!m_pRes || a < 0 || a >= getAnimationCount()) {
        return &m_collisionVector;
    }
    const int f = firstOfAnimation(a) + m_nFrame;
    if (f < 0 || f >= static_cast<int>(m_pRes->frameHitAreas.size())) {
        return &m_collisionVector;
    }
    const int* ref = &m_pRes->frameReferenceRect[std::size_t(4 * f)];
    // The shift applies only when the reference x is nonzero, for y as well, and it is not
    // mirrored.
    const float ox = ref[0] != 0 ? float(-ref[0]) : 0.0f;
    const float oy = ref[0] != 0 ? float(-ref[1]) : 0.0f;
    for (const auto& area : m_pRes->frameHitAreas[std::size_t(f)]) {
        float x = area->rect.x;
        float y = area->rect.y;
        if (area->colorClass == -1) {
            x = float(static_cast<int>(ox + areaX(*area) * m_fScaleX));
            y = float(static_cast<int>(oy + area->rect.y * m_fScaleY));
        }
        // These are copies; the returned list belongs to the player and is replaced by the next
        // call.
        m_collisionVector.push_back(std::make_unique<AreaData>(
            platform::Rect{x, y, area->rect.width * m_fScaleX, area->rect.height * m_fScaleY},
            area->colorClass));
    }
    return &m_collisionVector;
}

std::vector<AreaData*> M2DSpriteMotion::readAreaData() const {
    std::vector<AreaData*> out;
    const int o = currentIndex();
    if (o >= 0) {
        // Prepared data holds at least one entry per frame, a default area when the frame had no
        // rectangles.
        for (const auto& area : m_pRes->frameRectAreas[std::size_t(o)]) {
            out.push_back(area.get());
        }
    }
    return out;
}

void M2DSpriteMotion::addCollisionBoxWithAreaDataAtLayer(std::unique_ptr<AreaData> area,
                                                         int layer) {
    // layer is an absolute animation-frame index. A null area or one out of range is dropped, and
    // every player sharing the data sees a new area.
    if (!m_pRes || !area || layer < 0 || layer >= static_cast<int>(m_pRes->frameHitAreas.size())) {
        return;
    }
    m_pRes->frameHitAreas[std::size_t(layer)].push_back(std::move(area));
}

void M2DSpriteMotion::drawCollisionAreaIndexPosTran(int index, platform::Point pos,
                                                    platform::Point tran) {
    (void)index;
    for (const auto& area : *getCollisionRectsWithIndex(-1)) {
        platform::Rect r = area->rect;
        r.x += pos.x + tran.x;
        r.y += pos.y + tran.y;
        M2DOpenGLImage::drawAreaWithRectColor(r, {0, 0, 0.3f, 1});
    }
}

void M2DSpriteMotion::drawRectMask() {
    // Rectangle areas are drawn at the sprite position, unscaled and unmirrored, in a colour with
    // alpha 0.
    for (AreaData* area : readAreaData()) {
        M2DOpenGLImage::drawAreaWithRectColor(
            {float(m_nPosX) + area->rect.x, float(m_nPosY) + area->rect.y, area->rect.width,
             area->rect.height},
            {0, 0, 1, 0});
    }
}
