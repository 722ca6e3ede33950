#pragma once
// A picture drawn with the GL in a screen's 2D pass (orthographic 480 x 320 points, y down):
// a texture from M2DResourceManager cut into frames, drawn as a textured quad at a position,
// scale, rotation, mirroring, colour and alpha.

#include <memory>
#include <string>
#include <vector>

#include "engine2d/M2DFrameData.h"
#include "engine2d/M2DImage.h"
#include "platform/Files.h"
#include "platform/Geometry.h"

class M2DResourceTexture;

class M2DOpenGLImage : public M2DImage {
  public:
    using Frames = std::vector<std::shared_ptr<M2DFrameData>>;
    static constexpr unsigned int kNoTexture = ~0u;

    // The bundle picture as the given frames, else as a row x col grid (one frame for 1 x 1).
    // Null, with a console line, when no texture can be made or the grid is empty.
    static std::unique_ptr<M2DOpenGLImage> initWithPathRowColData(const std::string& path, int row,
                                                                  int col, const Frames& frames);
    // The same for the picture directory + name, outside the bundle, read within the bound of
    // its kind.
    static std::unique_ptr<M2DOpenGLImage> initWithNamePathRowColData(
        const std::string& name, const std::string& directory, int row, int col,
        const Frames& frames, const platform::ReadBound& bound);
    static std::unique_ptr<M2DOpenGLImage> initWithPathRowColCache(const std::string& path, int row,
                                                                   int col, bool cache) {
        (void)cache;
        return initWithPathRowColData(path, row, col, {});
    }
    ~M2DOpenGLImage() override;

    void setRGB(float r, float g, float b) override;
    void setAlpha(float alpha) override { m_fAlpha = alpha; }
    float getAlpha() const { return m_fAlpha; }
    void setOrientation(float degrees) { m_fOrientation = degrees; }
    float orientation() const { return m_fOrientation; }
    void setAnchorPoint(platform::Point anchor) { m_anchor = anchor; }
    // 0 toggles the left-right mirror, 1 the upside-down flip; others are ignored.
    void setMirror(int kind);
    bool flipHorizontally() const { return m_bFlipHorizontally; }
    bool flipVertically() const { return m_bFlipVertically; }

    const M2DFrameData* getFrameData() const;
    // Current frame's size x ratio (0 without frames), and without the ratio.
    float getFrameWidth() const;
    float getFrameHeight() const;
    float frameWidth() const override;
    float frameHeight() const override;
    // Current frame's width x col and height x row.
    float imageWidth() const { return frameWidth() * float(m_nCol); }
    float imageHeight() const { return frameHeight() * float(m_nRow); }
    unsigned int textureID();
    int resourceID() const { return m_nResourceID; }
    float textureWidth() const { return m_fTextureWidth; }
    float textureHeight() const { return m_fTextureHeight; }

    void draw() override { drawWithRatio(m_fRatio); }
    void drawWithRatio(float ratio);
    void drawRegionWithXYWidthHeight(int x, int y, int w, int h) {
        drawRegionWithXYWidthHeightRatio(x, y, w, h, m_fRatio);
    }
    void drawRegionWithXYWidthHeightRatio(int x, int y, int w, int h, float ratio) override {
        drawRegionWithXYWidthHeightOffsetXOffsetYRatio(x, y, w, h, 0, 0, ratio);
    }
    void drawRegionWithXYWidthHeightOffsetXOffsetYRatio(int x, int y, int w, int h, int ox, int oy,
                                                        float ratio) {
        drawRegionWithXYWidthHeightOffsetXOffsetYXRatioYRatio(x, y, w, h, ox, oy, ratio, ratio);
    }
    void drawRegionWithXYWidthHeightOffsetXOffsetYXRatioYRatio(int x, int y, int w, int h, int ox,
                                                               int oy, float xr, float yr);
    void drawAtCenter();
    void drawWithFrameData(const M2DFrameData& frame);

    // Region drawing without turning, batched: appends the region's quad as two triangles
    // (12 vertex and 12 texture-coordinate floats) at the image's position plus (ox, oy),
    // exactly where drawRegion... would put it when the orientation is 0.
    void appendRegionQuad(int x, int y, int w, int h, int ox, int oy, float xr, float yr,
                          std::vector<float>& vertices, std::vector<float>& texCoords);
    // Draws appended triangles in one call with the image's texture, colour and alpha.
    void drawTriangles(const std::vector<float>& vertices, const std::vector<float>& texCoords);

    // Untextured blended fill of a rectangle; the GL colour is opaque white afterwards.
    static void drawAreaWithRectColor(platform::Rect rect, platform::Color color);
    static void drawLineWithPointBThicknessColor(platform::Point a, platform::Point b,
                                                 float thickness, platform::Color color);
    // Bearing from p1 to p2 in radians, clockwise from straight up (y down).
    static float getAngleFromPoint1Point2(platform::Point p1, platform::Point p2);

  private:
    M2DOpenGLImage() = default;
    static std::unique_ptr<M2DOpenGLImage> build(int resourceID, const std::string& path, int row,
                                                 int col, const Frames& frames);
    // Reads the texture's GL name and size again while it has none (a picture still being
    // fetched), and sizes a picture-sized frame once the picture is known.
    void refreshTexture();
    void buildFrames(const Frames& frames);
    // The quad's texture coordinates for a region counted from the picture's top.
    void regionTexCoords(int x, int y, int w, int h, float out[8]) const;
    void beginDraw(bool textured) const;
    void endDraw(bool textured) const;

    int m_nResourceID = -1;
    M2DResourceTexture* m_pTexture = nullptr;  // held through m_nResourceID
    unsigned int m_nTextureID = kNoTexture;
    float m_fTextureWidth = 0.0f;
    float m_fTextureHeight = 0.0f;
    Frames m_frameDataArray;
    bool m_bPictureSizedFrames = false;  // the one frame is the whole picture
    bool m_bFlipVertically = true;
    bool m_bFlipHorizontally = false;
    float m_fOrientation = 0.0f;
    float m_fAlpha = 1.0f;
    float m_fColorR = 1.0f, m_fColorG = 1.0f, m_fColorB = 1.0f;
    platform::Point m_anchor;
};
