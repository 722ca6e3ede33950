#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <vector>

#include "RandomFakes.h"
#include "SceneFixture.h"
#include "engine3d/DirectionalEmitterNode.h"
#include "engine3d/M3DEmitterNode.h"
#include "engine3d/M3DExplosiveEmitterNode.h"
#include "engine3d/M3DInkPuddleReceiver.h"

namespace {

// Outside a scene layer every update advances by 0.05 s.
void advance(M3DEmitterNode& emitter, int frames) {
    for (int i = 0; i < frames; ++i) {
        emitter.updateParticles();
    }
}

size_t particleCount(const M3DEmitterNode& emitter) {
    return emitter.getLiveParticles().size() + emitter.getFreeParticles().size();
}

TEST(M3DEmitterNode, DefaultEmitterEmitsEveryThirdOfASecond) {
    M3DEmitterNode emitter(10);
    EXPECT_EQ(emitter.getIDType(), M3DNODE_EMITTER);
    EXPECT_EQ(emitter.getState(), M3DEmitterNode::kStopped);
    emitter.play();
    advance(emitter, 6);  // 0.30 s gathered: not above 1/3
    EXPECT_TRUE(emitter.getLiveParticles().empty());
    EXPECT_EQ(emitter.getNumDrawParticles(), 0u);
    advance(emitter, 1);  // 0.35 s
    EXPECT_EQ(emitter.getLiveParticles().size(), 1u);
    EXPECT_EQ(emitter.getNumDrawParticles(), 1u);
    advance(emitter, 6);
    EXPECT_EQ(emitter.getLiveParticles().size(), 1u);
    advance(emitter, 1);  // the remainder was dropped: the next one 7 frames later
    EXPECT_EQ(emitter.getLiveParticles().size(), 2u);
}

TEST(M3DEmitterNode, HighRatesEmitTheCutQuotientUpToTheCapacity) {
    M3DEmitterNode large(100);
    large.setEmissionRate(1000.0f, false);
    large.updateParticles();
    // 0.05 / float(1/1000) = 49.99...: 49.
    EXPECT_EQ(large.getLiveParticles().size(), 49u);

    M3DEmitterNode small(10);
    small.setEmissionRate(1000.0f, false);
    small.updateParticles();
    EXPECT_EQ(small.getLiveParticles().size(), 10u);
    EXPECT_EQ(particleCount(small), 10u);

    M3DEmitterNode negative(10);
    negative.setEmissionRate(-5.0f, false);
    advance(negative, 3);
    EXPECT_TRUE(negative.getLiveParticles().empty());

    M3DEmitterNode onePerStep(100);
    onePerStep.setEmissionRate(1000.0f, true);
    advance(onePerStep, 3);
    EXPECT_EQ(onePerStep.getLiveParticles().size(), 3u);
}

TEST(M3DEmitterNode, BurstMakesItsCapacityOnceAndStopsAfterTheLastDies) {
    M3DEmitterNode burst(10);
    burst.setContinueEmission(false);
    burst.setEmissionRate(1000.0f, false);
    burst.setPointLifetime(0.2f, 0.0f);
    burst.play();

    ASSERT_TRUE(burst._updateForDrawing());
    EXPECT_EQ(burst.getNumDrawParticles(), 10u);
    int drawnFrames = 1;
    while (burst._updateForDrawing()) {
        EXPECT_EQ(burst.getNumDrawParticles(), 10u);
        EXPECT_EQ(particleCount(burst), 10u);  // no particle made after the first frame
        ASSERT_LT(++drawnFrames, 10);
    }
    // Life 0.2 s at 0.05 s per frame: 3 or 4 drawn frames depending on float rounding.
    EXPECT_GE(drawnFrames, 3);
    EXPECT_EQ(burst.getState(), M3DEmitterNode::kStopped);
    EXPECT_TRUE(burst.getLiveParticles().empty());
    EXPECT_EQ(burst.getFreeParticles().size(), 10u);
    EXPECT_FALSE(burst._updateForDrawing());

    burst.play();  // a fresh burst
    ASSERT_TRUE(burst._updateForDrawing());
    EXPECT_EQ(burst.getNumDrawParticles(), 10u);
    EXPECT_EQ(particleCount(burst), 10u);
}

TEST(M3DEmitterNode, ContinuousEmitterRecyclesItsOldestParticle) {
    M3DEmitterNode emitter(10);
    emitter.setEmissionRate(1000.0f, true);
    advance(emitter, 10);
    ASSERT_EQ(emitter.getLiveParticles().size(), 10u);
    M3DParticle* oldest = emitter.getLiveParticles().front();
    M3DParticle* second = *std::next(emitter.getLiveParticles().begin());
    ASSERT_GT(oldest->life, 0.0f);  // still alive: recycled all the same
    advance(emitter, 1);
    EXPECT_EQ(emitter.getLiveParticles().size(), 10u);
    EXPECT_EQ(emitter.getLiveParticles().back(), oldest);
    EXPECT_EQ(emitter.getLiveParticles().front(), second);
    EXPECT_EQ(particleCount(emitter), 10u);
    EXPECT_EQ(emitter.getNumDrawParticles(), 10u);
}

TEST(M3DEmitterNode, ParticlesStartAtTheEmitterAndMoveBySpeedPerUpdate) {
    M3DNode parent("parent");
    auto* emitter = new M3DEmitterNode(4);
    parent.addChild(emitter);
    emitter->setTranslation(A3IVector3(1.0f, 2.0f, 3.0f));
    emitter->Update(1);
    CTrivialRandomGenerator random(11);
    emitter->setRandomGenerator(&random);
    emitter->setPointSpeed(0.5f, 0.0f);
    emitter->setPointSize(3.0f, 0.0f);
    emitter->setEmissionRate(1000.0f, true);

    emitter->updateParticles();
    const M3DParticle* p = emitter->getLiveParticles().front();
    EXPECT_NEAR(p->dir.Magnitude(), 1.0f, 1e-5f);
    // Set up at the emitter, then moved once: position = emitter + 0.5 dir.
    const float* drawn = emitter->getPositions();
    EXPECT_NEAR(drawn[0], 1.0f + 0.5f * p->dir.x, 1e-5f);
    EXPECT_NEAR(drawn[1], 2.0f + 0.5f * p->dir.y, 1e-5f);
    EXPECT_NEAR(drawn[2], 3.0f + 0.5f * p->dir.z, 1e-5f);
    EXPECT_FLOAT_EQ(emitter->getSizes()[0], 3.0f);
    EXPECT_FLOAT_EQ(emitter->getAlphas()[0], 1.0f);
}

TEST(M3DEmitterNode, StopMovesLiveParticlesToTheFreeListAndKeepsTheEmissionTime) {
    M3DEmitterNode emitter(10);
    emitter.play();
    advance(emitter, 9);  // one particle at frame 7, then 0.10 s gathered
    ASSERT_EQ(emitter.getLiveParticles().size(), 1u);
    emitter.stop();
    EXPECT_TRUE(emitter.getLiveParticles().empty());
    EXPECT_EQ(emitter.getFreeParticles().size(), 1u);
    EXPECT_FLOAT_EQ(emitter.getElapsedTime(), 0.0f);
    emitter.play();
    advance(emitter, 4);  // 0.10 + 0.20 s: nothing yet
    EXPECT_TRUE(emitter.getLiveParticles().empty());
    advance(emitter, 1);  // 0.35 s
    EXPECT_EQ(emitter.getLiveParticles().size(), 1u);
    EXPECT_TRUE(emitter.getFreeParticles().empty());  // re-used
}

using M3DEmitterNodeInLayer = SceneFixture;

// Removal takes the emitter off its layer's list of emitters and leaves the others; an emitter
// outside a layer has nothing to leave.
TEST_F(M3DEmitterNodeInLayer, RemoveFromSceneLayerTakesOnlyThisEmitterOffTheList) {
    auto* first = new M3DEmitterNode(1);
    auto* second = new M3DEmitterNode(1);
    root->addChild(first);
    root->addChild(second);
    frame();
    std::list<M3DNode*> emitters;
    layer->_getEmitterlist(emitters);
    ASSERT_EQ(emitters, (std::list<M3DNode*>{first, second}));
    first->removeFromSceneLayer();
    layer->_getEmitterlist(emitters);
    EXPECT_EQ(emitters, std::list<M3DNode*>{second});

    M3DEmitterNode loose(1);
    loose.removeFromSceneLayer();
    layer->_getEmitterlist(emitters);
    EXPECT_EQ(emitters, std::list<M3DNode*>{second});
}

TEST(M3DEmitterNode, BillboardsFaceTheCameraAndSkipNearOrBehindParticles) {
    M3DEmitterNode emitter(1);
    emitter.setPointSpeed(0.0f, 0.0f);
    emitter.setPointSize(1.0f, 0.0f);
    emitter.setEmissionRate(1000.0f, true);
    emitter.useBillBoardAsParticle();
    emitter.updateParticles();
    ASSERT_EQ(emitter.getNumDrawParticles(), 1u);  // at the origin

    const A3IVector3 up(0, 1, 0);
    const A3IVector3 forward(0, 0, -1);
    EXPECT_FALSE(emitter.updateBillBoard(0, A3IVector3(0, 0, 0.4f), up, forward));
    EXPECT_FALSE(emitter.updateBillBoard(0, A3IVector3(0, 0, -3.0f), up, forward));  // behind
    ASSERT_TRUE(emitter.updateBillBoard(0, A3IVector3(0, 0, 3.0f), up, forward));
    // n = (0, 0, 1), s = up x n = (1, 0, 0): corners -a-b, -a+b, +a-b, +a+b.
    const float corners[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(emitter.getBillBoardVertices()[i], corners[i]) << i;
    }
    EXPECT_FLOAT_EQ(emitter.getBillBoardNormals()[2], -1.0f);
}

TEST(M3DExplosiveEmitterNode, FliesBallisticallyOnTheSharedTimeAndFades) {
    M3DExplosiveEmitterNode burst(5);
    EXPECT_FALSE(burst.isContinueEmission());
    CTrivialRandomGenerator random(5);
    burst.setRandomGenerator(&random);
    burst.setGravityVector(A3IVector3(0, -1, 0));
    burst.setGravity(10.0f);
    burst.setPointLifetime(1.0f, 0.0f);
    burst.play();
    advance(burst, 2);  // t = 0.1
    ASSERT_EQ(burst.getNumDrawParticles(), 5u);
    const float t = 0.1f;
    for (unsigned i = 0; i < 5; ++i) {
        const M3DParticle* p = *std::next(burst.getLiveParticles().rbegin(), i);
        const float* drawn = burst.getPositions() + 3 * i;
        EXPECT_NEAR(drawn[0], p->dir.x * p->speed * t, 1e-5f);
        EXPECT_NEAR(drawn[1], p->dir.y * p->speed * t - 10.0f * t * t / 2.0f, 1e-5f);
        EXPECT_NEAR(drawn[2], p->dir.z * p->speed * t, 1e-5f);
        // life 1 - 0.1 of 1.
        EXPECT_NEAR(burst.getAlphas()[i], 0.9f, 1e-5f);
    }
    advance(burst, 15);
    // size -> sqrt(size + 0.5) tends to (1 + sqrt 3) / 2.
    EXPECT_NEAR(burst.getSizes()[0], (1.0f + std::sqrt(3.0f)) / 2.0f, 1e-3f);
}

struct Puddle {
    A3IVector3 pos;
    A3IVector3 colour;
    float width;
    float height;
};

class PuddleRecorder : public M3DInkPuddleReceiver {
  public:
    void addInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour, float width,
                                                   float height) override {
        puddles.push_back({pos, colour, width, height});
    }
    std::vector<Puddle> puddles;
};

TEST(DirectionalEmitterNode, ReportsAPuddleOnlyWhenCrossingTheGroundGoingDown) {
    PuddleRecorder scene;
    M3DNode parent("parent");
    auto* emitter = new DirectionalEmitterNode(1, &scene);
    parent.addChild(emitter);
    emitter->setTranslation(A3IVector3(1.0f, 0.5f, 2.0f));
    emitter->Update(1);
    FixedRandom random(5);  // u about 0; puddle factor 5 mod 4 + 2 = 3
    emitter->setRandomGenerator(&random);
    emitter->setEmitBoundary(A3IVector3(0, -1, 0), A3IVector3(0, -1, 0));
    emitter->setColor(A3IVector3(0.1f, 0.2f, 0.3f));
    emitter->setGravity(0.0f);
    emitter->setPointSpeed(6.0f, 0.0f);
    emitter->setPointSize(2.0f, 0.0f);
    emitter->play();

    advance(*emitter, 1);  // y 0.5 -> 0.2
    EXPECT_TRUE(scene.puddles.empty());
    advance(*emitter, 1);  // 0.2 -> -0.1: crossed
    ASSERT_EQ(scene.puddles.size(), 1u);
    advance(*emitter, 1);  // -0.1 -> -0.4
    ASSERT_EQ(scene.puddles.size(), 1u);

    const Puddle& puddle = scene.puddles[0];
    EXPECT_FLOAT_EQ(puddle.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(puddle.pos.y, 0.051f);
    EXPECT_FLOAT_EQ(puddle.pos.z, 2.0f);
    EXPECT_EQ(puddle.colour, A3IVector3(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(puddle.width, 6.0f);
    EXPECT_FLOAT_EQ(puddle.height, 6.0f);
    EXPECT_FLOAT_EQ(emitter->getSizes()[0], 2.0f);  // no growth here
}

TEST(DirectionalEmitterNode, DefaultsToAnExplosiveBurstWithGravityAlongMinusZ) {
    DirectionalEmitterNode emitter(3, nullptr);
    EXPECT_FALSE(emitter.isContinueEmission());
    EXPECT_EQ(emitter.getGravityVector(), A3IVector3(0, 0, -1));
    EXPECT_FLOAT_EQ(emitter.getGravity(), 9.8f);
    emitter.play();
    advance(emitter, 3);  // no receiver: nothing reported, nothing breaks
    EXPECT_EQ(emitter.getNumDrawParticles(), 3u);
}

}  // namespace
