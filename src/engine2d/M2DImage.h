#pragma once
// A picture cut into a grid of equal frames. This base class draws on the CPU into the current
// bitmap context (the loading and first-splash screens draw this way, on the main thread);
// M2DOpenGLImage draws with the GL.

#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/Image.h"

class M2DImage {
  public:
    // The bundle picture (PNG or JPEG) as a row x col grid; null when it cannot be read or the
    // grid is empty. cache: share one decoded picture per name.
    static std::unique_ptr<M2DImage> initWithPathRowColCache(const std::string& path, int row,
                                                             int col, bool cache);
    M2DImage() = default;
    virtual ~M2DImage() = default;
    M2DImage(const M2DImage&) = delete;
    M2DImage& operator=(const M2DImage&) = delete;

    void setPositionWithXY(int x, int y) {
        m_fPositionX = float(x);
        m_fPositionY = float(y);
    }
    int getPositionX() const { return static_cast<int>(m_fPositionX); }
    int getPositionY() const { return static_cast<int>(m_fPositionY); }
    void setRatio(float ratio) { m_fRatio = ratio; }
    float ratio() const { return m_fRatio; }
    // Frame size x ratio.
    virtual float frameWidth() const { return m_fFrameWidth * m_fRatio; }
    virtual float frameHeight() const { return m_fFrameHeight * m_fRatio; }
    int getFrame() const { return m_nCurrentFrame; }
    int totalFrame() const { return m_nTotalFrame; }
    int row() const { return m_nRow; }
    int col() const { return m_nCol; }
    const std::shared_ptr<const platform::Image>& getImage() const { return m_pImage; }

    // Ignored outside 0 .. totalFrame - 1.
    void setFrame(int frame);
    void nextFrame();
    void previousFrame();

    // No effect on CPU pictures; GL images tint and fade.
    virtual void setRGB(float r, float g, float b) { (void)r, (void)g, (void)b; }
    virtual void setAlpha(float alpha) { (void)alpha; }

    virtual void draw();
    virtual void drawRegionWithXYWidthHeightRatio(int x, int y, int w, int h, float ratio);
    void drawWithAlpha(float alpha);
    void drawWithRatio(float ratio);
    // 0 identity; 1 mirror left to right, 2 half turn, about the current frame's centre.
    void setTransform(int kind);
    const platform::AffineTransform& selfMatrix() const { return m_selfMatrix; }

    // A cleared RGBA bitmap of that size (the caller owns it); empty for a non-positive size.
    static std::unique_ptr<platform::Image> createCGContextRefWithSize(platform::Size size);
    // A picture of the bitmap's contents (a copy).
    static std::shared_ptr<const platform::Image> exportImageFrom(const platform::Image& context);
    // The decoded PNG file, decoded once; null when it cannot be read.
    static std::shared_ptr<const platform::Image> createDecodedBitmapImageWithFile(
        const std::string& path);

    // The bitmap that CPU drawing goes to: the calling thread's current platform::BitmapContext.
    // Drawing without one does nothing. The origin is the bitmap's top-left, y downward, one
    // pixel per point.
    static void pushContext(platform::Image* target);
    static void popContext();
    // The bitmap of the current context; null when there is none.
    static platform::Image* currentContext();
    static void saveGState();
    static void restoreGState();
    static void concatCTM(const platform::AffineTransform& t);
    static void clipToRect(platform::Rect rect);
    // The picture scaled into rect under the current transform and clip, blended source-over.
    static void drawImageInRect(const platform::Image& image, platform::Rect rect, float alpha);

  protected:
    int m_nRow = 0;
    int m_nCol = 0;
    int m_nTotalFrame = 0;
    int m_nCurrentFrame = 0;
    float m_fFrameWidth = 0.0f;
    float m_fFrameHeight = 0.0f;
    float m_fImgWidth = 0.0f;
    float m_fImgHeight = 0.0f;
    float m_fPositionX = 0.0f;
    float m_fPositionY = 0.0f;
    float m_fRatio = 1.0f;
    std::shared_ptr<const platform::Image> m_pImage;
    platform::AffineTransform m_selfMatrix;
};
