// The paint managers and the capture group with a fake floor capture (no GL drawing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/M3DNode.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/ImageCapExport.h"
#include "game/scene/InkPuddleArtEffect.h"
#include "platform/Log.h"

namespace {

// The render manager hands back a new vector that the caller owns. It is freed here and a copy is
// returned, a snapshot of the extra render list at the moment of the call.
std::vector<M3DNode*> extraList() {
    std::unique_ptr<std::vector<M3DNode*>> list(
        M3DRoot::Instance()->getRenderManager()->getExtraRenderNodeList());
    return *list;
}

bool contains(const std::vector<M3DNode*>& list, const M3DNode* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

// Records what a capture would render; with a fill value it makes a picture of that byte.
class FakeCapture : public ArtWorkCapture {
  public:
    // The defaults are 512 by 1024 with no fill (-1), so capture() then only records and returns
    // succeeds.
    FakeCapture(int w = 512, int h = 1024, int fill = -1) : ArtWorkCapture(w, h), m_fill(fill) {}
    bool capture() override {
        ++captures;
        // This is the extra render list as it stands during the bake, letting a test check which
        // meshes a capture would have drawn.
        seen.push_back(extraList());
        if (m_fill >= 0) {
            // Four bytes per pixel. Each byte is fill plus pixel index mod 7, wrapped to 8 bits:
            // with fill 200, pixel 6 gives 206. The picture is a local vector that dies on return,
            // so the exporter must keep its own copy, which ImageCapExport's own test checks.
            std::vector<std::uint8_t> image(std::size_t(getWidth()) * getHeight() * 4);
            for (std::size_t i = 0; i < image.size(); ++i) {
                image[i] = std::uint8_t(m_fill + (i / 4) % 7);  // pixel-dependent
            }
            getExporter()->setImagePointer(image.data());
        }
        // A test sets succeeds to false to play a capture that reads nothing back.
        return succeeds;
    }
    // Counted so reset tests can see the clean floor being saved back, once per resetProcess.
    void saveCopyToTexture() override { ++copies; }

    int captures = 0;
    int copies = 0;
    bool succeeds = true;
    std::vector<std::vector<M3DNode*>> seen;

  private:
    int m_fill;
};

// While alive it gathers every log line and keeps them off stderr. The destructor turns stderr
// back on and clears the sink, whose lambda holds this and must not be called after destruction.
class LogLines {
  public:
    LogLines() {
        platform::setLogSink([this](const std::string& line) { lines.push_back(line); });
        platform::setLogToStderr(false);
    }
    ~LogLines() {
        platform::setLogToStderr(true);
        platform::setLogSink(nullptr);
    }
    int count(const std::string& text) const {
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> lines;
};

class PaintingTest : public ::testing::Test {
  protected:
    // M3DRoot is a single instance shared by all tests, so nodes left in its extra render list by
    // an earlier test are cleared first.
    void SetUp() override { M3DRoot::Instance()->getRenderManager()->clearExtraRenderNodeList(); }
    // The effects are destroyed before M3DRoot::clean runs.
    void TearDown() override {
        drive.reset();
        ink.reset();
        M3DRoot::Instance()->clean();
    }

    // Builds one painter group with no root node, tyre and splash texture names and a maximum
    // width of 0.64. record goes to setSaveData, which the record-mode test shows makes a full
    // painter open a new group. withCapture false leaves the effect with nothing to bake into.
    void makeDrive(bool record = false, bool withCapture = true) {
        drive = std::make_unique<DriveArtEffect>();
        drive->addPainterGroupWithRootNodeSkidMarkTexSplashTexMaxW(nullptr, "tire256.png",
                                                                   "sprite128v2.png", 0.64f);
        if (withCapture) {
            drive->setArtWorkCapture(&capture);
        }
        drive->setSaveData(record);
    }
    void makeInk(bool record = false) {
        ink = std::make_unique<InkPuddleArtEffect>();
        ink->addPainterGroupWithRootNodeSkidMarkTexSplatterTexMaxW(nullptr, "sprite128v2.png",
                                                                   "bust_white_02.png", 0.64f);
        ink->setArtWorkCapture(&capture);
        ink->setSaveData(record);
    }
    // Paints both tracks along +x until painter 0 reports full (painter 1 is one point
    // behind); returns the next free step.
    int fillTracks(float spacing = 0.5f) {
        // With spacing 0.5, step k paints painter 0 at x = 0.5k, z = 0 and painter 1 at x = 0.5k,
        // z = 1.5. The check comes straight after painter 0's point, so on the last step painter 1
        // is skipped and ends one point behind.
        for (int step = 0;; ++step) {
            A3IVector3 r(float(step) * spacing, 0.05f, 0.0f), l(float(step) * spacing, 0.05f, 1.5f);
            drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &r, 0.3f, step);
            if (drive->getPainter(0)->isVertexBufferFull()) {
                return step + 1;
            }
            drive->paintSkidMarksWithIdxPosWidthFrameStep(1, &l, 0.3f, step);
        }
    }
    static std::vector<float> quadMinX(const M3DPlaneListNode* node) {
        std::vector<float> out;
        // The vertex data is read as plain floats, three per vertex and four vertices per quad, so
        // quad q starts at float 12q. For q = 2 the x values are p[24], p[27], p[30] and p[33].
        const float* p = reinterpret_cast<const float*>(node->getVertexData().pData);
        for (int q = 0; q < node->getNumPlanes(); ++q) {
            float m = p[12 * q];
            for (int v = 1; v < 4; ++v) {
                m = std::min(m, p[12 * q + 3 * v]);
            }
            out.push_back(m);
        }
        return out;
    }

    FakeCapture capture;
    std::unique_ptr<DriveArtEffect> drive;
    std::unique_ptr<InkPuddleArtEffect> ink;
};

TEST_F(PaintingTest, ColourAndOpacityAreClamped) {
    makeDrive();
    makeInk();
    struct Case {
        float opacity, storedOpacity, component, storedComponent;
    } cases[] = {{0.05f, 0.1f, -0.2f, 0.0f}, {1.7f, 1.0f, 1.3f, 1.0f}, {0.5f, 0.5f, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        drive->setOpacityWithIdxOpac(1, c.opacity);
        drive->setColourWithIdxRGB(1, c.component, 0.5f, c.component);
        EXPECT_FLOAT_EQ(drive->getColour(1).w, c.storedOpacity);
        EXPECT_FLOAT_EQ(drive->getColour(1).x, c.storedComponent);
        EXPECT_FLOAT_EQ(drive->getColour(1).z, c.storedComponent);
        // Index 0 is apart; any other index is colour 1.
        EXPECT_FLOAT_EQ(drive->getColour(0).w, 1.0f);
        // Index 7 is neither 0 nor 1, so it goes to colour 1, which then reads 0.3.
        drive->setOpacityWithIdxOpac(7, 0.3f);
        EXPECT_FLOAT_EQ(drive->getColour(1).w, 0.3f);
        // The ink has one colour whatever the index.
        ink->setOpacityWithIdxOpac(int(c.opacity * 10), c.opacity);
        ink->setColourWithIdxRGB(5, c.component, 0.5f, c.component);
        EXPECT_FLOAT_EQ(ink->getColour().w, c.storedOpacity);
        EXPECT_FLOAT_EQ(ink->getColour().x, c.storedComponent);
    }
}

TEST_F(PaintingTest, InvisiblePaintLaysTransparentPointsButNoSplashes) {
    makeDrive();
    drive->setVisibleWithIdxVisible(1, false);
    A3IVector3 p(1, 0.05f, 2), dir(1, 0, 0);
    // The splash for the hidden index adds no plane at all.
    drive->paintSplashWithIdxPosDirHeightFrameStep(1, &p, &dir, 0.5f, 3);
    EXPECT_EQ(drive->getPainter(1)->getSplashNode()->getNumPlanes(), 0);
    // The skid mark is still laid, as one point whose alpha is 0, so the ribbon stays continuous.
    drive->paintSkidMarksWithIdxPosWidthFrameStep(1, &p, 0.3f, 4);
    const M3DSkidMarksNode* marks = drive->getPainter(1)->getSkidMarksNode();
    ASSERT_EQ(marks->getMarks().size(), 1u);
    EXPECT_EQ(marks->getMarks()[0]->colour.w, 0.0f);
    // Index 0 still paints visibly.
    drive->paintSplashWithIdxPosDirHeightFrameStep(0, &p, &dir, 0.5f, 5);
    EXPECT_EQ(drive->getPainter(0)->getSplashNode()->getNumPlanes(), 1);
    // The ink: invisible ink still lays its quad, with alpha 0.
    makeInk();
    ink->setVisibleWithIdxVisible(3, false);
    ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(0, &p, 1.0f, 2.0f, 0);
    const M3DPlaneListNode* quads = ink->getPainter(0)->getSplashNode();
    ASSERT_EQ(quads->getNumPlanes(), 1);
    // Alpha 0, give or take the corner jitter of 0.3 (visible ink here would be 1 - 0.3 or more).
    const float* colours = reinterpret_cast<const float*>(quads->getColourData().pData);
    for (int v = 0; v < 4; ++v) {
        EXPECT_LE(colours[4 * v + 3], 0.3f + 1e-6f);
    }
}

TEST_F(PaintingTest, IndexTwoPaintsNothingButSetsTheLastStep) {
    makeDrive();
    makeInk();
    EXPECT_EQ(drive->getPainter(2), nullptr);
    A3IVector3 p(0, 0.05f, 0), dir(1, 0, 0);
    // Index 2 has no painter; a paint call with it only moves the group's lastStep, here to 17 and
    // then 18.
    drive->paintSkidMarksWithIdxPosWidthFrameStep(2, &p, 0.3f, 17);
    EXPECT_EQ(drive->getCurrPainterGroup()->lastStep, 17);
    drive->paintSplashWithIdxPosDirHeightFrameStep(2, &p, &dir, 0.3f, 18);
    EXPECT_EQ(drive->getCurrPainterGroup()->lastStep, 18);
    EXPECT_EQ(drive->getPainter(0)->getTotalNumVertice() + drive->getPainter(1)->getTotalNumVertice(), 0);
    ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(2, &p, 1, 1, 9);
    EXPECT_EQ(ink->getCurrPainterGroup()->lastStep, 9);
    // No group at all: nothing to paint into, no crash.
    DriveArtEffect empty;
    EXPECT_EQ(empty.getPainter(0), nullptr);
    EXPECT_EQ(empty.getCurrPainterGroup(), nullptr);
    empty.paintSkidMarksWithIdxPosWidthFrameStep(0, &p, 0.3f, 1);
    empty.reset();
    empty.resetProcess();
    EXPECT_TRUE(empty.isReset());  // stays pending without a group
}

TEST_F(PaintingTest, SplashGapsAreFilledAtTheDefaultWidth) {
    makeDrive();
    A3IVector3 dir(1, 0, 0);
    struct Case {
        const char* what;
        float distance;
        int nextStep;
        std::vector<float> filled;  // min x of the in-between quads
    } cases[] = {
        {"2.0 apart on consecutive steps", 2.0f, 2, {0.32f, 0.96f, 1.6f, 2.24f}},
        {"a step skipped", 2.0f, 3, {}},
        {"closer than the width", 0.6f, 2, {}},
        {"a jump across the floor", 5000.0f, 2, std::vector<float>(DriveArtEffect::kMaxGapSplashes)},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty painter and an empty splash mesh, so the quads counted
        // are only this case's.
        drive->getPainter(0)->reset();
        drive->getPainter(0)->getSplashNode()->reset();
        A3IVector3 a(0, 0.05f, 0), b(c.distance, 0.05f, 0);
        drive->paintSplashWithIdxPosDirHeightFrameStep(0, &a, &dir, 0.5f, 1);
        drive->paintSplashWithIdxPosDirHeightFrameStep(0, &b, &dir, 0.5f, c.nextStep);
        const std::vector<float> xs = quadMinX(drive->getPainter(0)->getSplashNode());
        // The two painted ends plus the filled quads between them.
        ASSERT_EQ(xs.size(), c.filled.size() + 2) << c.what;
        EXPECT_NEAR(xs.front(), 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(xs.back(), c.distance, 1e-3f) << c.what;
        if (c.distance < 100.0f) {
            for (std::size_t k = 0; k < c.filled.size(); ++k) {
                EXPECT_NEAR(xs[k + 1], c.filled[k], 1e-4f) << c.what << " #" << k;
            }
        }
    }
}

TEST_F(PaintingTest, AFullPainterBakesOnlyTheTrackPaintersAndStartsEmpty) {
    makeDrive();
    M3DNode alien("ink");
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    // A node that belongs to no painter sits in the extra list to show the bake hides it and puts
    // it back.
    manager->addToExtraRenderNodeList(&alien);
    const int step = fillTracks();
    EXPECT_EQ(capture.captures, 0);
    AEffectPainter* p0 = drive->getPainter(0);
    AEffectPainter* p1 = drive->getPainter(1);
    // The painter reports full only once it is past kFullVertices, yet it never goes beyond
    // kCapacity.
    EXPECT_GT(p0->getSkidMarksNode()->getNumVertice(), AEffectPainter::kFullVertices);
    EXPECT_LE(p0->getSkidMarksNode()->getNumVertice(), AEffectPainter::kCapacity);
    const A3IVector3 lastRight = p0->getSkidMarksData().pos;
    A3IVector3 r(float(step) * 0.5f, 0.05f, 0.0f);
    {
        LogLines log;
        drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &r, 0.3f, step);
        // The fake's exporter has no texture, so each bake warns exactly once.
        EXPECT_EQ(log.count(ImageCapExport::kNoTextureWarning), 1);  // the fake has no texture
    }
    ASSERT_EQ(capture.captures, 1);
    // The capture saw the four paint meshes and nothing else; the list is whole again.
    const std::vector<M3DNode*>& seen = capture.seen[0];
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(contains(seen, &alien));
    for (AEffectPainter* p : {p0, p1}) {
        EXPECT_TRUE(contains(seen, p->getSkidMarksNode()));
        EXPECT_TRUE(contains(seen, p->getSplashNode()));
    }
    EXPECT_TRUE(contains(extraList(), &alien));
    // Five: the four paint meshes plus the foreign node, restored after the bake.
    EXPECT_EQ(extraList().size(), 5u);
    // Normal mode: one group, emptied; the ribbons go on from their last points.
    EXPECT_EQ(drive->getPainterGroupCount(), 1);
    EXPECT_EQ(drive->getPainter(0), p0);
    const auto& marks = p0->getSkidMarksNode()->getMarks();
    // The emptied right ribbon starts again at its last point before the bake, then takes the new
    // point; the left keeps only its own last point.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0]->pos.x, lastRight.x);
    EXPECT_EQ(marks[1]->pos.x, r.x);
    EXPECT_EQ(p1->getSkidMarksNode()->getMarks().size(), 1u);
    EXPECT_EQ(drive->getCurrPainterGroup()->lastStep, step);
    // The foreign node lives on the stack and must leave the shared list before it goes.
    manager->removeFromExtraRenderNodeList(&alien);
}

TEST_F(PaintingTest, RecordModeOpensANewGroupThatContinuesTheRibbons) {
    makeDrive(true);
    const int step = fillTracks();
    EffectPainterGroup* old = drive->getCurrPainterGroup();
    const int oldLast = old->lastStep;
    const A3IVector3 lastLeft = old->painter1->getSkidMarksData().pos;
    A3IVector3 r(float(step) * 0.5f, 0.05f, 0.0f);
    drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &r, 0.3f, step);
    EXPECT_EQ(capture.captures, 1);
    ASSERT_EQ(drive->getPainterGroupCount(), 2);
    EffectPainterGroup* fresh = drive->getCurrPainterGroup();
    // The new group takes over from the step after the old group's last one.
    EXPECT_EQ(fresh->firstStep, oldLast + 1);
    EXPECT_EQ(fresh->lastStep, step);
    ASSERT_EQ(fresh->painter1->getSkidMarksNode()->getMarks().size(), 1u);
    EXPECT_EQ(fresh->painter1->getSkidMarksNode()->getMarks()[0]->pos.x, lastLeft.x);
    EXPECT_EQ(fresh->painter0->getSkidMarksNode()->getMarks().size(), 2u);
    // Only the new group is drawn; the old one keeps its paint for replay.
    const std::vector<M3DNode*> list = extraList();
    // Only the new group's two painters, two meshes each, are in the render list; the old group's
    // paint is kept but not drawn.
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(contains(list, fresh->painter0->getSkidMarksNode()));
    EXPECT_FALSE(contains(list, old->painter0->getSkidMarksNode()));
    EXPECT_GT(old->painter0->getSkidMarksNode()->getNumVertice(), AEffectPainter::kFullVertices);
    // A reset keeps only the first group, emptied, and brings the clean floor back.
    drive->reset();
    drive->resetProcess();
    EXPECT_EQ(drive->getPainterGroupCount(), 1);
    EXPECT_EQ(capture.copies, 1);
    EXPECT_EQ(drive->getPainter(0)->getTotalNumVertice(), 0);
    EXPECT_EQ(extraList().size(), 4u);
}

TEST_F(PaintingTest, AResetWaitsForTheNextPaintTick) {
    makeDrive();
    A3IVector3 p(0, 0.05f, 0);
    drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &p, 0.3f, 1);
    p.x = 2;
    drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &p, 0.3f, 2);
    drive->reset();
    EXPECT_TRUE(drive->isReset());
    // Nothing is done at reset time itself: no copy is saved and the paint is still there.
    EXPECT_EQ(capture.copies, 0);
    EXPECT_GT(drive->getPainter(0)->getTotalNumVertice(), 0);
    drive->resetProcess();
    EXPECT_FALSE(drive->isReset());
    EXPECT_EQ(capture.copies, 1);
    EXPECT_EQ(drive->getPainter(0)->getTotalNumVertice(), 0);
    // After resetProcess the group's lastStep goes back to 0.
    EXPECT_EQ(drive->getCurrPainterGroup()->lastStep, 0);
}

TEST_F(PaintingTest, WithoutACaptureTheBakeIsSkippedAndThePaintStays) {
    makeDrive(false, false);
    // Without a capture, each paint into a full painter skips the bake. The warning is logged
    // once, not for every skip, and the paint keeps growing past kCapacity.
    LogLines log;
    int step = fillTracks();
    for (int k = 0; k < 400; ++k, ++step) {
        A3IVector3 r(float(step) * 0.5f, 0.05f, 0.0f);
        drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &r, 0.3f, step);
    }
    EXPECT_EQ(log.count("the bake is skipped"), 1);
    EXPECT_GT(drive->_skippedBakes(), 100);
    EXPECT_GT(drive->getPainter(0)->getSkidMarksNode()->getNumVertice(), AEffectPainter::kCapacity);
    // A capture that reads nothing back does not lose the paint either.
    makeDrive();
    capture.succeeds = false;
    fillTracks();
    A3IVector3 r(0, 0.05f, 0);
    // A step far ahead of the last, so this is a plain new point for painter 0.
    drive->paintSkidMarksWithIdxPosWidthFrameStep(0, &r, 0.3f, 99999);
    EXPECT_EQ(capture.captures, 1);
    // The failed capture left the buffer full: nothing was cleared.
    EXPECT_TRUE(drive->getPainter(0)->isVertexBufferFull());
}

TEST_F(PaintingTest, InkPuddlesAreQuadsAndTheirBakeLeavesTheTyreTracksOut) {
    makeDrive();
    makeInk();
    A3IVector3 p(3, 0.051f, 4);
    // The quad starts at x = 3 and runs 2.0 along x, from 3 to 5; its 1.0 width is centred on z =
    // 4, from 3.5 to 4.5. The tests show index 1 going to the big-puddle painter and index 0 to
    // the small one.
    ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(1, &p, 1.0f, 2.0f, 0);
    const M3DPlaneListNode* big = ink->getPainter(1)->getSplashNode();
    ASSERT_EQ(big->getNumPlanes(), 1);
    const float* v = reinterpret_cast<const float*>(big->getVertexData().pData);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int k = 0; k < 4; ++k) {
        minX = std::min(minX, v[3 * k]), maxX = std::max(maxX, v[3 * k]);
        minZ = std::min(minZ, v[3 * k + 2]), maxZ = std::max(maxZ, v[3 * k + 2]);
    }
    EXPECT_NEAR(minX, 3.0f, 1e-5f);
    EXPECT_NEAR(maxX, 5.0f, 1e-5f);
    EXPECT_NEAR(minZ, 3.5f, 1e-5f);
    EXPECT_NEAR(maxZ, 4.5f, 1e-5f);
    EXPECT_EQ(ink->getPainter(0)->getSplashNode()->getNumPlanes(), 0);
    // Fill the big-puddle painter past its budget.
    while (!ink->getPainter(1)->isVertexBufferFull()) {
        ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(1, &p, 1.0f, 2.0f, 0);
    }
    EXPECT_EQ(capture.captures, 0);
    const std::vector<M3DNode*> before = extraList();
    // A small puddle while painter 1 is full sets off the bake. The capture sees only the ink's
    // four meshes, never the tyre tracks, and the list is the same afterwards.
    ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(0, &p, 0.5f, 0.5f, 0);
    ASSERT_EQ(capture.captures, 1);
    const std::vector<M3DNode*>& seen = capture.seen[0];
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(contains(seen, ink->getPainter(1)->getSplashNode()));
    EXPECT_FALSE(contains(seen, drive->getPainter(0)->getSkidMarksNode()));
    EXPECT_EQ(extraList(), before);
    // Both ink painters start empty; the new small puddle is the only quad.
    EXPECT_EQ(ink->getPainter(1)->getTotalNumVertice(), 0);
    EXPECT_EQ(ink->getPainter(0)->getSplashNode()->getNumPlanes(), 1);
    EXPECT_EQ(ink->getPainterGroupCount(), 1);
}

TEST_F(PaintingTest, MergePutsTileOneLeftAndTileZeroRightOnce) {
    // An 8 by 4 picture made of two 4 by 4 tiles.
    ArtWorkCaptureGroup group(8, 4);
    auto* tile0 = static_cast<FakeCapture*>(group._addArtWorkCapture(std::make_unique<FakeCapture>(4, 4, 100)));
    EXPECT_EQ(group.getArtWorkCapture(1), nullptr);
    // One tile: nothing is copied, and the group is spent.
    group.createMergeImage(true);
    EXPECT_TRUE(group.isJustCaptured());
    EXPECT_EQ(tile0->captures, 0);
    auto* tile1 = static_cast<FakeCapture*>(group._addArtWorkCapture(std::make_unique<FakeCapture>(4, 4, 200)));
    group.createMergeImage(true);
    EXPECT_EQ(tile1->captures, 0);
    EXPECT_EQ(group.getArtWorkCapture(2), nullptr);

    ArtWorkCaptureGroup two(8, 4);
    auto* a = static_cast<FakeCapture*>(two._addArtWorkCapture(std::make_unique<FakeCapture>(4, 4, 100)));
    auto* b = static_cast<FakeCapture*>(two._addArtWorkCapture(std::make_unique<FakeCapture>(4, 4, 200)));
    two.createMergeImage(true);
    EXPECT_EQ(a->captures, 1);
    EXPECT_EQ(b->captures, 1);
    const std::uint8_t* merged = two.getExporter()->getImagePointer();
    ASSERT_NE(merged, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const FakeCapture* src = x < 4 ? b : a;
            // Columns 0 to 3 come from tile 1 (b) and columns 4 to 7 from tile 0 (a). For x = 5, y
            // = 2 the source offset is (2*4 + 1)*4 = 36 in a, and the target offset is (2*8 + 5)*4
            // = 84.
            const std::uint8_t* from = src->getExporter()->getImagePointer() + (y * 4 + x % 4) * 4;
            EXPECT_EQ(0, std::memcmp(merged + (y * 8 + x) * 4, from, 4)) << x << "," << y;
        }
    }
    // A second merge on the same group captures no tile again.
    two.createMergeImage(true);
    EXPECT_EQ(a->captures, 1);  // merged once only
}

TEST(ImageCapExportTest, OwnsItsPixelsAndWarnsWithoutATexture) {
    // No pixels until a picture is set.
    ImageCapExport exporter(2, 2);
    EXPECT_EQ(exporter.getImagePointer(), nullptr);
    std::vector<std::uint8_t> pixels(16, 7);
    exporter.setImagePointer(pixels.data());
    // The exporter copied the pixels when they were set, so changing the source afterwards does
    // not reach them.
    pixels.assign(16, 9);  // the source changes (a later read-back of the same size)
    EXPECT_EQ(exporter.getImagePointer()[0], 7);
    // Only the alpha byte of each pixel becomes 255; colour bytes keep their 7.
    exporter.setAllAlpha255();
    EXPECT_EQ(exporter.getImagePointer()[3], 255);
    EXPECT_EQ(exporter.getImagePointer()[2], 7);
    LogLines log;
    exporter.saveToMeshTexture();
    EXPECT_EQ(log.count(ImageCapExport::kNoTextureWarning), 1);
}

// The height is the larger magnitude of the two half extents divided by tan(0.261905). For (-50,
// -100) that is 100 / 0.26806, about 373.05; for (-120, -100) the 120 is used.
TEST(ArtWorkCaptureTest, CameraFramesTheLargerHalfExtent) {
    EXPECT_NEAR(ArtWorkCapture::cameraHeightFor(-50.0f, -100.0f), 100.0f / std::tan(0.261905f),
                1e-3f);
    EXPECT_NEAR(ArtWorkCapture::cameraHeightFor(-50.0f, -100.0f), 373.047f, 0.01f);
    EXPECT_NEAR(ArtWorkCapture::cameraHeightFor(-120.0f, -100.0f), 120.0f / std::tan(0.261905f),
                1e-3f);
}

}  // namespace
