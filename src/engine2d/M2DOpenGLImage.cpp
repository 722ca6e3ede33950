/*
 * Wraps a texture resource from M2DResourceManager as a grid of frames and draws them with
 * fixed-function GL ES client arrays, tinted by the colour and alpha and honouring the flips,
 * orientation and anchor. build obtains the texture, and buildFrames either takes the caller's
 * frames or slices the picture into row x col cells in row-major order. Every draw first calls
 * refreshTexture, which picks up a texture ID that was not yet available at build time, and
 * brackets its GL calls with beginDraw and endDraw. When M2DDrawRecorder is on, each draw also
 * hands its corners, texture coordinates, texture and alpha to it. The destructor returns the
 * resource ID to the manager.
 */
#include "engine2d/M2DOpenGLImage.h"

#include <cmath>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourceTexture.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

namespace {

// Strip indices over corners ordered top-left, top-right, bottom-left, bottom-right, so the
// triangles 0 1 2 and 1 2 3 cover the quad.
const GLubyte kStrip[4] = {0, 1, 2, 3};

void setColour(platform::Color c) {
    glColor4f(c.r, c.g, c.b, c.a);
}

// hides: a filled area (recorded as hiding what is under it), not a line.
void drawUntexturedStrip(const float corners[8], platform::Color color, bool hides) {
    glMatrixMode(GL_MODELVIEW);
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordFilledRect(corners, 4, hides ? color.a : 0.0f);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    setColour(color);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, kStrip);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

std::unique_ptr<M2DOpenGLImage> M2DOpenGLImage::initWithPathRowColData(const std::string& path,
                                                                       int row, int col,
                                                                       const Frames& frames) {
    // An empty grid is refused before any texture resource is requested.
    if (row <= 0 || col <= 0) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "M2DOpenGLImage", "initWithPath:Row:Col:Data:",
                       "M2DOpenGLImage init ERROR, empty grid, iamge path: " + path);
        return nullptr;
    }
    return build(M2DResourceManager::Instance()->createResourceTexture(path), path, row, col,
                 frames);
}

std::unique_ptr<M2DOpenGLImage> M2DOpenGLImage::initWithNamePathRowColData(
    const std::string& name, const std::string& directory, int row, int col, const Frames& frames,
    const platform::ReadBound& bound) {
    if (row <= 0 || col <= 0) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "M2DOpenGLImage", "initWithName:Path:Row:Col:Data:",
                       "M2DOpenGLImage init ERROR, empty grid, iamge path: " + directory + name);
        return nullptr;
    }
    // The logged path joins directory and name with no separator between them.
    return build(M2DResourceManager::Instance()->createResourceTexture(directory, name, bound),
                 directory + name, row, col, frames);
}

std::unique_ptr<M2DOpenGLImage> M2DOpenGLImage::build(int resourceID, const std::string& path,
                                                      int row, int col, const Frames& frames) {
    auto* texture = static_cast<M2DResourceTexture*>(
        M2DResourceManager::Instance()->getResource(M2DResourceType_Texture, resourceID));
    // A null resource fails the build; the fields below are set only for a found texture.
    if (!texture) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "M2DOpenGLImage", "initWithPath:Row:Col:Data:",
                       "M2DOpenGLImage init ERROR, iamge path: " + path);
        return nullptr;
    }
    std::unique_ptr<M2DOpenGLImage> image(new M2DOpenGLImage());
    image->m_nResourceID = resourceID;
    image->m_pTexture = texture;
    image->m_nRow = row;
    image->m_nCol = col;
    image->m_nTextureID = texture->getOPENGLTextureID();
    // buildFrames runs before the texture size is read and uses only the picture size. Texture
    // coordinates later divide picture pixels by the level-0 texture size, so the two sizes are
    // kept apart.
    image->buildFrames(frames);
    const PVRTextureLevel level0 = texture->getMipMapTexture(0);
    image->m_fTextureWidth = float(level0.width);
    image->m_fTextureHeight = float(level0.height);
    return image;
}

M2DOpenGLImage::~M2DOpenGLImage() {
    // -1 means there is no resource to release.
    if (m_nResourceID != -1) {
        M2DResourceManager::Instance()->deleteResource(M2DResourceType_Texture, m_nResourceID);
    }
}

void M2DOpenGLImage::buildFrames(const Frames& frames) {
    m_frameDataArray.clear();
    const float pw = float(m_pTexture->getImageWidth());
    const float ph = float(m_pTexture->getImageHeight());
    m_fImgWidth = pw;
    m_fImgHeight = ph;
    m_bPictureSizedFrames = false;
    // Caller frames are shared as given and are not rebuilt later; generated ones are flagged so
    // refreshTexture can regenerate them.
    if (!frames.empty()) {
        m_frameDataArray = frames;
    } else if (m_nRow == 1 && m_nCol == 1) {
        m_frameDataArray.push_back(std::make_shared<M2DFrameData>(
            M2DFrameData::initWithStartXStartYOffsetXOffsetYFrameWidthFrameHeight(0, 0, 0, 0, pw,
                                                                                  ph)));
        m_bPictureSizedFrames = true;
    } else {
        // For example, a 256 x 128 picture with row 2 and col 4 gives 64 x 64 cells, and frame 5
        // (row 1, column 1) starts at (64, 64).
        const float fw = pw / float(m_nCol);
        const float fh = ph / float(m_nRow);
        for (int r = 0; r < m_nRow; ++r) {
            for (int c = 0; c < m_nCol; ++c) {
                m_frameDataArray.push_back(std::make_shared<M2DFrameData>(
                    M2DFrameData::initWithStartXStartYOffsetXOffsetYFrameWidthFrameHeight(
                        float(c) * fw, float(r) * fh, 0, 0, fw, fh)));
            }
        }
        m_bPictureSizedFrames = true;
    }
    m_nTotalFrame = static_cast<int>(m_frameDataArray.size());
    m_nCurrentFrame = 0;
    // The base frame size always comes from the grid, even when caller frames are used.
    m_fFrameWidth = m_nCol > 0 ? pw / float(m_nCol) : 0;
    m_fFrameHeight = m_nRow > 0 ? ph / float(m_nRow) : 0;
}

void M2DOpenGLImage::refreshTexture() {
    // Acts only while no texture ID is known; once one is found, the texture is never queried
    // again.
    if (m_nTextureID != kNoTexture || !m_pTexture) {
        return;
    }
    m_nTextureID = m_pTexture->getOPENGLTextureID();
    if (m_nTextureID == kNoTexture) {
        return;
    }
    const PVRTextureLevel level0 = m_pTexture->getMipMapTexture(0);
    m_fTextureWidth = float(level0.width);
    m_fTextureHeight = float(level0.height);
    // Generated frames are rebuilt only when the picture measured 0 x 0 at build time, which made
    // every cell empty. The current frame is then put back, and setFrame leaves frame 0 if that
    // index no longer exists.
    if (m_bPictureSizedFrames && m_fImgWidth == 0 && m_fImgHeight == 0) {
        const int frame = m_nCurrentFrame;
        buildFrames({});
        setFrame(frame);
    }
}

unsigned int M2DOpenGLImage::textureID() {
    refreshTexture();
    return m_nTextureID;
}

void M2DOpenGLImage::setRGB(float r, float g, float b) {
    m_fColorR = r;
    m_fColorG = g;
    m_fColorB = b;
}

// Each call toggles, so two calls with the same kind cancel out. Kind 0 is left-right, 1 is
// top-bottom, and any other kind is ignored.
void M2DOpenGLImage::setMirror(int kind) {
    if (kind == 0) {
        m_bFlipHorizontally = !m_bFlipHorizontally;
    } else if (kind == 1) {
        m_bFlipVertically = !m_bFlipVertically;
    }
}

// Null when the current frame is outside the list, e.g. with no frames; the frame-based draws then
// draw nothing.
const M2DFrameData* M2DOpenGLImage::getFrameData() const {
    if (m_nCurrentFrame < 0 || m_nCurrentFrame >= static_cast<int>(m_frameDataArray.size())) {
        return nullptr;
    }
    return m_frameDataArray[std::size_t(m_nCurrentFrame)].get();
}

// Unlike the base class, this is the current frame's unscaled width; getFrameWidth applies the
// ratio.
float M2DOpenGLImage::frameWidth() const {
    const M2DFrameData* f = getFrameData();
    return f ? float(f->frameWidth()) : 0.0f;
}

float M2DOpenGLImage::frameHeight() const {
    const M2DFrameData* f = getFrameData();
    return f ? float(f->frameHeight()) : 0.0f;
}

float M2DOpenGLImage::getFrameWidth() const {
    return frameWidth() * m_fRatio;
}
float M2DOpenGLImage::getFrameHeight() const {
    return frameHeight() * m_fRatio;
}

// Draws the current frame's own region and offset at the given ratio.
void M2DOpenGLImage::drawWithRatio(float ratio) {
    refreshTexture();
    const M2DFrameData* f = getFrameData();
    if (!f) {
        return;
    }
    drawRegionWithXYWidthHeightOffsetXOffsetYRatio(f->startX(), f->startY(), f->frameWidth(),
                                                   f->frameHeight(), f->offsetX(), f->offsetY(),
                                                   ratio);
}

void M2DOpenGLImage::regionTexCoords(int x, int y, int w, int h, float out[8]) const {
    // A zero texture size is replaced by 1, which leaves the coordinates in pixels instead of
    // dividing by zero.
    const float tw = m_fTextureWidth > 0 ? m_fTextureWidth : 1.0f;
    const float th = m_fTextureHeight > 0 ? m_fTextureHeight : 1.0f;
    const float sl = float(x) / tw;
    const float sr = float(x + w) / tw;
    float top = float(y) / th;
    float bottom = float(y + h) / th;
    // When flipped, the region is mirrored within the picture and its top and bottom swap. With
    // imageHeight() 128, y 0 and h 32, b is 96, top is 128/th and bottom is 96/th.
    if (m_bFlipVertically) {
        // The region counted from the picture's top in the bottom-up texture.
        const int b = static_cast<int>(imageHeight() - float(y) - float(h));
        top = float(b + h) / th;
        bottom = float(b) / th;
    }
    const float t[8] = {sl, top, sr, top, sl, bottom, sr, bottom};
    std::copy(t, t + 8, out);
}

// Pushes the modelview matrix and enables client arrays. Each call must be paired with endDraw
// using the same textured flag, which pops and disables them.
void M2DOpenGLImage::beginDraw(bool textured) const {
    glMatrixMode(GL_MODELVIEW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glColor4f(m_fColorR, m_fColorG, m_fColorB, m_fAlpha);
    glPushMatrix();
    glEnableClientState(GL_VERTEX_ARRAY);
    if (textured) {
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_nTextureID);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void M2DOpenGLImage::endDraw(bool textured) const {
    if (textured) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glDisable(GL_BLEND);
}

// Builds the quad at the local origin, w x h scaled by xr and yr. A left-right flip swaps the x of
// each side rather than the texture coordinates.
void M2DOpenGLImage::drawRegionWithXYWidthHeightOffsetXOffsetYXRatioYRatio(int x, int y, int w,
                                                                           int h, int ox, int oy,
                                                                           float xr, float yr) {
    refreshTexture();
    const float W = float(w) * xr;
    const float H = float(h) * yr;
    float corners[8] = {0, 0, W, 0, 0, H, W, H};
    if (m_bFlipHorizontally) {
        corners[0] = W, corners[2] = 0, corners[4] = W, corners[6] = 0;
    }
    float tex[8];
    regionTexCoords(x, y, w, h, tex);
    const bool textured = m_nTextureID != kNoTexture;
    beginDraw(textured);
    // Without an anchor, the quad turns about its own top-left at position plus offset. With one,
    // it turns about the anchor taken in the parent space, as a + R(position + offset + p - a),
    // with angles in degrees.
    if (m_anchor.x == 0 && m_anchor.y == 0) {
        glTranslatef(m_fPositionX + float(ox), m_fPositionY + float(oy), 0);
        glRotatef(m_fOrientation, 0, 0, 1);
    } else {
        glTranslatef(m_anchor.x, m_anchor.y, 0);
        glRotatef(m_fOrientation, 0, 0, 1);
        glTranslatef(-m_anchor.x, -m_anchor.y, 0);
        glTranslatef(m_fPositionX + float(ox), m_fPositionY + float(oy), 0);
    }
    glVertexPointer(2, GL_FLOAT, 0, corners);
    if (textured) {
        glTexCoordPointer(2, GL_FLOAT, 0, tex);
    }
    // The recorder receives the local corners, before the translation and rotation above.
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordTexturedRect(corners, textured ? tex : nullptr, 4,
                                            textured ? m_pTexture : nullptr, m_fAlpha);
    }
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, kStrip);
    endDraw(textured);
}

// Appends one quad for drawTriangles as six vertices and six texture coordinate pairs, 12 floats
// to each vector, with position and offset baked in. Orientation and anchor are not applied.
void M2DOpenGLImage::appendRegionQuad(int x, int y, int w, int h, int ox, int oy, float xr,
                                      float yr, std::vector<float>& vertices,
                                      std::vector<float>& texCoords) {
    refreshTexture();
    const float W = float(w) * xr;
    const float H = float(h) * yr;
    const float px = m_fPositionX + float(ox);
    const float py = m_fPositionY + float(oy);
    float left = px, right = px + W;
    if (m_bFlipHorizontally) {
        std::swap(left, right);
    }
    float t[8];
    regionTexCoords(x, y, w, h, t);
    // Strip corners 0 1 2 3 as the triangles 0 1 2 and 2 1 3.
    vertices.insert(vertices.end(),
                    {left, py, right, py, left, py + H, left, py + H, right, py, right, py + H});
    texCoords.insert(texCoords.end(),
                     {t[0], t[1], t[2], t[3], t[4], t[5], t[4], t[5], t[2], t[3], t[6], t[7]});
}

// Draws a batch built by appendRegionQuad in one call, using the current tint, alpha and texture
// and no translation. The vertex count is vertices.size() / 2, so texCoords must hold as many
// pairs when textured.
void M2DOpenGLImage::drawTriangles(const std::vector<float>& vertices,
                                   const std::vector<float>& texCoords) {
    if (vertices.empty()) {
        return;
    }
    refreshTexture();
    const bool textured = m_nTextureID != kNoTexture;
    beginDraw(textured);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    if (textured) {
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    }
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordTexturedTriangles(vertices.data(),
                                                 textured ? texCoords.data() : nullptr,
                                                 static_cast<int>(vertices.size() / 2),
                                                 textured ? m_pTexture : nullptr, m_fAlpha);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 2));
    endDraw(textured);
}

// Centres the current frame, scaled by m_fRatio, on position plus its offset, and turns it about
// that centre.
void M2DOpenGLImage::drawAtCenter() {
    refreshTexture();
    const M2DFrameData* f = getFrameData();
    if (!f) {
        return;
    }
    const float W = float(f->frameWidth()) * m_fRatio;
    const float H = float(f->frameHeight()) * m_fRatio;
    float corners[8] = {-W / 2, -H / 2, W / 2, -H / 2, -W / 2, H / 2, W / 2, H / 2};
    if (m_bFlipHorizontally) {
        for (int i = 0; i < 8; i += 2) {
            corners[i] = -corners[i];
        }
    }
    const float tw = m_fTextureWidth > 0 ? m_fTextureWidth : 1.0f;
    const float th = m_fTextureHeight > 0 ? m_fTextureHeight : 1.0f;
    const float sl = float(f->startX()) / tw;
    const float sr = float(f->startX() + f->frameWidth()) / tw;
    // Unlike regionTexCoords, a vertical flip here swaps top and bottom within the frame's own
    // rows rather than mirroring the region across the picture. Unflipped, the swap below gives
    // top startY/th, as regionTexCoords does.
    float top = float(f->startY() + f->frameHeight()) / th;
    float bottom = float(f->startY()) / th;
    if (!m_bFlipVertically) {
        std::swap(top, bottom);
    }
    const float tex[8] = {sl, top, sr, top, sl, bottom, sr, bottom};
    const bool textured = m_nTextureID != kNoTexture;
    beginDraw(textured);
    glTranslatef(m_fPositionX + float(f->offsetX()), m_fPositionY + float(f->offsetY()), 0);
    glRotatef(m_fOrientation, 0, 0, 1);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    if (textured) {
        glTexCoordPointer(2, GL_FLOAT, 0, tex);
    }
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordTexturedRect(corners, textured ? tex : nullptr, 4,
                                            textured ? m_pTexture : nullptr, m_fAlpha);
    }
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, kStrip);
    endDraw(textured);
}

// Draws the given frame rather than the current one, scaled by m_fRatio, with its offset placed in
// the corners.
void M2DOpenGLImage::drawWithFrameData(const M2DFrameData& f) {
    refreshTexture();
    const float W = float(f.frameWidth()) * m_fRatio;
    const float H = float(f.frameHeight()) * m_fRatio;
    const float ox = float(f.offsetX());
    const float oy = float(f.offsetY());
    float left = ox, right = ox + W;
    if (m_bFlipHorizontally) {
        std::swap(left, right);
    }
    const float corners[8] = {left, oy, right, oy, left, oy + H, right, oy + H};
    const float tw = m_fTextureWidth > 0 ? m_fTextureWidth : 1.0f;
    const float th = m_fTextureHeight > 0 ? m_fTextureHeight : 1.0f;
    const float sl = float(f.startX()) / tw;
    const float sr = float(f.startX() + f.frameWidth()) / tw;
    float top = float(f.startY() + f.frameHeight()) / th;
    float bottom = float(f.startY()) / th;
    if (!m_bFlipVertically) {
        std::swap(top, bottom);
    }
    const float tex[8] = {sl, top, sr, top, sl, bottom, sr, bottom};
    const bool textured = m_nTextureID != kNoTexture;
    beginDraw(textured);
    // This order turns the quad about the anchor in the image's own space and then moves it to the
    // position: a point p lands at anchor + position + R(p - anchor).
    // drawRegionWithXYWidthHeightOffsetXOffsetYXRatioYRatio instead anchors in the parent space.
    glTranslatef(m_anchor.x, m_anchor.y, 0);
    glTranslatef(m_fPositionX, m_fPositionY, 0);
    glRotatef(m_fOrientation, 0, 0, 1);
    glTranslatef(-m_anchor.x, -m_anchor.y, 0);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    if (textured) {
        glTexCoordPointer(2, GL_FLOAT, 0, tex);
    }
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordTexturedRect(corners, textured ? tex : nullptr, 4,
                                            textured ? m_pTexture : nullptr, m_fAlpha);
    }
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, kStrip);
    endDraw(textured);
}

// A filled rectangle, recorded as hiding what lies beneath it.
void M2DOpenGLImage::drawAreaWithRectColor(platform::Rect r, platform::Color color) {
    const float corners[8] = {r.x,           r.y,           r.x + r.width, r.y, r.x, r.y + r.height,
                              r.x + r.width, r.y + r.height};
    drawUntexturedStrip(corners, color, true);
}

void M2DOpenGLImage::drawLineWithPointBThicknessColor(platform::Point a, platform::Point b,
                                                      float thickness, platform::Color color) {
    // The angle makes (cos, sin) perpendicular to the segment, so each end is pushed half the
    // thickness to either side. For a (0, 0), b (10, 0) and thickness 4, the corners are (0, 2),
    // (0, -2), (10, 2) and (10, -2).
    const float angle = getAngleFromPoint1Point2(a, b);
    const float h = thickness / 2;
    const float ox = h * std::cos(angle);
    const float oy = h * std::sin(angle);
    const float corners[8] = {a.x + ox, a.y + oy, a.x - ox, a.y - oy,
                              b.x + ox, b.y + oy, b.x - ox, b.y - oy};
    drawUntexturedStrip(corners, color, false);
}

// Returns radians in [0, 2pi) whose cosine and sine equal (-dy, dx) divided by the length, the
// direction from p1 to p2 turned a quarter. Segments with dy 0 are handled first; there, a pair of
// identical points gives 3pi/2.
float M2DOpenGLImage::getAngleFromPoint1Point2(platform::Point p1, platform::Point p2) {
    const double pi = 3.14159265358979323846;
    const double dx = double(p2.x) - p1.x;
    const double dy = double(p2.y) - p1.y;
    if (dy == 0) {
        return float(dx > 0 ? pi / 2 : 3 * pi / 2);
    }
    if (dx == 0 && dy > 0) {
        return float(pi);
    }
    // For dx 3 and dy 4, asin(0.6) is about 0.644 and the result about 2.498, giving cos about
    // -0.8 and sin about 0.6.
    const double a = std::asin(dx / std::sqrt(dx * dx + dy * dy));
    if (dy > 0) {
        return float(pi - a);  // dx > 0 or dx < 0, below the start
    }
    // With dy < 0 and dx < 0, asin is negative, so adding 2pi brings it into range.
    if (dx < 0) {
        return float(a + 2 * pi);
    }
    return float(a);
}
