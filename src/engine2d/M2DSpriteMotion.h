#pragma once
// Plays one sprite animation of an ".anu" file with its texture images: steps through the
// frames once per game frame (cycle), draws the current frame with the GL in the 2D pass (one
// texture, one draw call) and answers hit tests against the frame's marked areas. Timing is
// counted in cycles only. Runs on the game thread; hit tests and getters only read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine2d/AreaData.h"
#include "platform/Geometry.h"

class M2DResourceSpriteMotionData;
class M2DResourceTexture;

class M2DSpriteMotion {
  public:
    using AreaList = std::vector<std::unique_ptr<AreaData>>;

    static std::unique_ptr<M2DSpriteMotion> initSpriteMotionWithImageArrayDataSplitImage(
        const std::vector<std::string>& imageNames, const std::string& anuName, bool split);
    static std::unique_ptr<M2DSpriteMotion> initSpriteMotionWithImageNameDataSplitImage(
        const std::string& imageName, const std::string& anuName, bool split) {
        return initSpriteMotionWithImageArrayDataSplitImage({imageName}, anuName, split);
    }
    // Gives back the animation data, and the textures when unload was not called.
    ~M2DSpriteMotion();
    M2DSpriteMotion(const M2DSpriteMotion&) = delete;
    M2DSpriteMotion& operator=(const M2DSpriteMotion&) = delete;

    void load();
    // Gives back this player's textures; the animation data stays.
    void unload();
    bool isLoaded() const { return m_pRes != nullptr; }

    // Playback.
    void setAnimationWithIndex(int index);
    void setFrameWithIndex(int index);
    void setAnimationOffsetWithIndex(int index);
    void replayAnimationAtIndex(int index);
    void playAnimationFromTo(int from, int to);
    void setDurationRatio(int ratio) { m_nDurationRatio = ratio; }
    void setPause(bool pause) { m_bIsPause = pause; }
    void cycle();
    void cycleToPreviousFrame();
    bool isEndAnimation() const;
    bool isPlaying() const { return m_bIsPlaying; }
    int getAnimation() const { return m_nAnimation; }
    int getCurrentFrame() const { return m_nFrame; }
    int getFrameCount() const { return m_nFrameCount; }
    int getAnimationCount() const;

    // Placement and look.
    void setPositionWithXY(float x, float y);
    platform::Point getPosition() const { return {float(m_nPosX), float(m_nPosY)}; }
    void setScaleXScaleY(float x, float y) {
        m_fScaleX = x;
        m_fScaleY = y;
    }
    void setSpriteOrientation(float degrees) { m_fSpriteOrientation = degrees; }
    float spriteOrientation() const { return m_fSpriteOrientation; }
    void setLoopSpriteOrientation(float degrees) { m_fLoopAngle = degrees; }
    void setMirror(int mirror) { m_nSpriteMirror = mirror; }
    int getMirror() const { return m_nSpriteMirror; }
    void setVerticalFlip(int flip) { m_nSpriteVerticalFlip = flip; }
    void setAlpha(float alpha) { m_fAlpha = alpha; }
    void setRGB(float r, float g, float b) {
        m_afRGB[0] = r;
        m_afRGB[1] = g;
        m_afRGB[2] = b;
    }
    int getFrameWidth() const;
    int getFrameHeight() const;

    // Drawing and hit tests.
    void draw() { drawWithOffsetXOffsetY(0, 0); }
    void drawWithOffsetXOffsetY(float dx, float dy);
    // Index of the first hit area of the current frame that holds the point, -1 if none.
    int checkCollision(platform::Point p) const;
    // The hit areas of the first frame of an animation (-1: the current one) plus the current
    // frame, relative to the sprite position; the list is rebuilt by every call.
    const AreaList* getCollisionRectsWithIndex(int animation);
    // The current frame's rectangle areas (owned by the data).
    std::vector<AreaData*> readAreaData() const;
    // The shared data takes the area as a hit area of that animation frame.
    void addCollisionBoxWithAreaDataAtLayer(std::unique_ptr<AreaData> area, int layer);
    void drawCollisionAreaIndexPosTran(int index, platform::Point pos, platform::Point tran);
    void drawRectMask();

    // The data and textures in use (tests and tools).
    M2DResourceSpriteMotionData* data() const { return m_pRes; }
    const std::vector<M2DResourceTexture*>& textures() const { return m_texture; }
    std::size_t motionIndexCount() const { return m_motionIndices.size(); }

  private:
    M2DSpriteMotion() = default;
    // Absolute animation-frame index of the current frame, -1 when it lies outside the data.
    int currentIndex() const;
    int firstOfAnimation(int animation) const;
    int lastOfAnimation(int animation) const;
    // Reference-rectangle shift along x as drawn: -x, or width - |x| when mirrored.
    float referenceShiftX(int o) const;
    float areaX(const AreaData& area) const;

    M2DResourceSpriteMotionData* m_pRes = nullptr;
    int m_nResSpriteMotionID = -1;
    int m_nAnimation = 0;
    int m_nFrame = 0;
    int m_nEndFrame = 0;
    int m_nFrameCount = 0;
    int m_nLoopOffset = -1;
    AreaList m_collisionVector;
    std::vector<std::uint16_t> m_motionIndices;
    float m_afRGB[3] = {1, 1, 1};
    int m_nSpriteMirror = 0;
    int m_nSpriteVerticalFlip = 0;
    float m_fSpriteOrientation = 0;
    float m_fAlpha = 1;
    float m_fLoopAngle = 0;
    float m_fScaleX = 1;
    float m_fScaleY = 1;
    int m_nPosX = 0;
    int m_nPosY = 0;
    bool m_bIsPlaying = false;
    bool m_bIsLoopBack = false;
    int m_nCycleCount = 0;
    std::vector<M2DResourceTexture*> m_texture;
    std::vector<int> m_textureIDs;  // resource ids of m_texture, -1 for a missing one
    std::vector<std::string> m_imgName;
    std::string m_path;
    int m_nDurationRatio = 1;
    bool m_bIsPause = false;
};
