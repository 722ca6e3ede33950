#pragma once
// What the tyre-track and ink-puddle paint managers share: a list of painter groups (two
// painters each; only the newest is painted into), the bake of full painters into the floor
// texture through the floor capture, the pending reset, and the record mode in which full
// groups are kept for replay and export instead of being emptied.
//
// A bake renders the floor with only the newest group's painters on the extra render-node list
// (the list is restored afterwards), so paint of other managers is never baked twice. Without
// a floor capture, or when the capture reads nothing back, the bake is skipped with a console
// line and the painters keep their paint (their meshes grow instead).
//
// Game thread only, except the setters the subclasses mark otherwise.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "game/scene/AEffectPainter.h"

class ArtWorkCapture;
class ArtWorkCaptureGroup;
class M3DNode;

struct EffectPainterGroup {
    std::unique_ptr<AEffectPainter> painter0;
    std::unique_ptr<AEffectPainter> painter1;
    int firstStep = 0;  // 0 for the first group, else the previous group's lastStep + 1
    int lastStep = 0;   // frame step of the latest paint into the group
};

class ArtEffectBase {
  public:
    virtual ~ArtEffectBase();
    ArtEffectBase(const ArtEffectBase&) = delete;
    ArtEffectBase& operator=(const ArtEffectBase&) = delete;

    void setArtWorkCapture(ArtWorkCapture* capture) { m_artWorkCapture = capture; }
    ArtWorkCapture* getArtWorkCapture() const { return m_artWorkCapture; }
    void setSaveData(bool on) { m_isSaveData = on; }
    bool isSaveData() const { return m_isSaveData; }
    void setCreateNewPainter() { m_isCreateNewPainter = true; }
    void setNormal(const A3IVector3* normal) {
        if (normal) {
            m_paintNormal = *normal;
        }
    }
    A3IVector3 getNormal() const { return m_paintNormal; }

    // Painter 0 or 1 of the newest group; null without a group or for another index.
    AEffectPainter* getPainter(int i) const;
    EffectPainterGroup* getCurrPainterGroup() const;
    int getPainterGroupCount() const { return int(m_painterGroupList.size()); }
    EffectPainterGroup* getPainterGroup(int i) const;

    // Any thread: the reset happens at the next paint tick (resetProcess).
    void reset() { m_isReset = true; }
    bool isReset() const { return m_isReset; }
    void resetProcess();

    // Bakes when a painter of the newest group is full.
    void createBufferPainter(int step);
    // Bakes at once.
    void createNewPainter();

    // Record mode only.
    void restoreAll();
    void initReplay();
    void replayWithStep(int step);
    void restoreAllCaptureToGalleryNumVerticeIsRelease(ArtWorkCaptureGroup* group, int budget,
                                                       bool release);

    // Bakes skipped so far for want of a capture (tests and logs).
    int _skippedBakes() const { return m_skippedBakes; }

  protected:
    ArtEffectBase() = default;
    // Two new painters of this manager's kind.
    virtual std::unique_ptr<EffectPainterGroup> makePainters(M3DNode* node,
                                                             const std::string& markTexture,
                                                             const std::string& splashTexture,
                                                             float width) = 0;
    void addGroup(M3DNode* node, const std::string& markTexture, const std::string& splashTexture,
                  float width);
    // Forced bake or buffer check before a paint.
    void beforePaint(int step);
    void setLastStep(int step);

    A3IVector3 m_paintNormal{0.0f, 1.0f, 0.0f};
    std::vector<std::unique_ptr<EffectPainterGroup>> m_painterGroupList;  // oldest first
    int m_replayIdx = 0;
    int m_prevReplayIdx = 0;
    bool m_isCreateNewPainter = false;
    ArtWorkCapture* m_artWorkCapture = nullptr;  // not owned
    std::string m_skidMarkTex;
    std::string m_splashTex;
    M3DNode* m_rootNode = nullptr;
    float m_splashWidth = -1.0f;
    std::atomic<bool> m_isReset{false};
    bool m_isSaveData = false;

  private:
    // Renders the floor with only this group's painters on the extra list into its texture.
    bool bake(EffectPainterGroup& group);
    void addKeptGroup() { addGroup(m_rootNode, m_skidMarkTex, m_splashTex, m_splashWidth); }
    static void putOnExtraList(EffectPainterGroup& group);
    // Lays the last mark of each painter of from into the matching painter of to.
    static void carryMarks(const EffectPainterGroup& from, EffectPainterGroup& to, int step,
                           bool ownSteps);
    void resetFirstGroup();

    int m_skippedBakes = 0;
    bool m_skipLogged = false;
};
