#pragma once
// One frame of a picture: a rectangle of it (pixels from its top-left) and a drawing offset.

class M2DFrameData {
  public:
    // Everything 0, alpha 1.
    M2DFrameData() = default;
    static M2DFrameData initWithOffsetXOffsetYFrameWidthFrameHeight(float offsetX, float offsetY,
                                                                     float width, float height) {
        return initWithStartXStartYOffsetXOffsetYFrameWidthFrameHeight(0, 0, offsetX, offsetY,
                                                                        width, height);
    }
    static M2DFrameData initWithStartXStartYOffsetXOffsetYFrameWidthFrameHeight(
        float startX, float startY, float offsetX, float offsetY, float width, float height) {
        M2DFrameData f;
        f.m_nStartX = static_cast<int>(startX);
        f.m_nStartY = static_cast<int>(startY);
        f.m_nOffsetX = static_cast<int>(offsetX);
        f.m_nOffsetY = static_cast<int>(offsetY);
        f.m_nFrameWidth = static_cast<int>(width);
        f.m_nFrameHeight = static_cast<int>(height);
        return f;
    }

    int offsetX() const { return m_nOffsetX; }
    int offsetY() const { return m_nOffsetY; }
    int startX() const { return m_nStartX; }
    int startY() const { return m_nStartY; }
    int frameWidth() const { return m_nFrameWidth; }
    int frameHeight() const { return m_nFrameHeight; }
    float alpha() const { return m_fAlpha; }  // kept, not used by drawing

  private:
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    float m_fAlpha = 1.0f;
};
