#include <gtest/gtest.h>

#include <algorithm>

#include "Engine3dTestSupport.h"
#include "RandomFakes.h"
#include "engine3d/M3DPlaneListNode.h"

namespace {

VECTOR4f colourOf(float r, float g, float b, float a) {
    VECTOR4f c;
    c.x = r;
    c.y = g;
    c.z = b;
    c.w = a;
    return c;
}

struct Splasher {
    M3DPlaneListNode& node;
    A3IVector3 normal{0.0f, 1.0f, 0.0f};
    A3IVector3 tangent{0.0f, 0.0f, 1.0f};

    bool at(float x, float alpha = 1.0f, int frame = 0) {
        A3IVector3 pos(x, 0.0f, 0.0f);
        VECTOR4f colour = colourOf(0.2f, 0.4f, 0.6f, alpha);
        return node.addPlane(pos, normal, tangent, colour, 2.0f, 1.0f, frame);
    }
};

const float* floatsOf(const CPODData& data) {
    return reinterpret_cast<const float*>(data.pData);
}

const unsigned short* indicesOf(const M3DPlaneListNode& node) {
    return reinterpret_cast<const unsigned short*>(node.getFaceData().pData);
}

TEST(M3DPlaneListNode, AQuadStandsOnItsBackEdgeAndReachesAlongTheTangent) {
    M3DPlaneListNode node(100);
    Splasher splash{node};
    EXPECT_EQ(node.getIDType(), M3DNODE_MESH);
    ASSERT_TRUE(splash.at(0.0f, 0.7f));

    // side = (0,0,1) x (0,-1,0) = (1, 0, 0).
    const float corners[12] = {-0.5f, 0, 0, -0.5f, 0, 2, 0.5f, 0, 0, 0.5f, 0, 2};
    const float* position = floatsOf(node.getVertexData());
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(position[i], corners[i]) << i;
    }
    const float* normal = floatsOf(node.getNormalData());
    const float* colour = floatsOf(node.getColourData());
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(normal[3 * v + 1], 1.0f);
        EXPECT_FLOAT_EQ(colour[4 * v + 0], 0.2f);
        EXPECT_FLOAT_EQ(colour[4 * v + 2], 0.6f);
        EXPECT_FLOAT_EQ(colour[4 * v + 3], 0.7f);
    }
    // Single cell, mode 1: pt0 (1, 0), pt1 (1, 1), pt2 (0, 0), pt3 (0, 1).
    const float uvs[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(floatsOf(node.getUVWData())[i], uvs[i]);
    }
    const unsigned short pattern[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(indicesOf(node)[i], pattern[i]);
    }
    EXPECT_EQ(node.getNumVertice(), 4);
    EXPECT_EQ(node.getNumFaces(), 2);
}

struct JitterCase {
    float alpha;
    float low;
    float high;
};

class CornerJitter : public ::testing::TestWithParam<JitterCase> {};

TEST_P(CornerJitter, CornerAlphasStayInTheirRange) {
    M3DPlaneListNode node(4000);
    CTrivialRandomGenerator random(7);
    node.setRandomGenerator(&random);
    node.setRandomCornerOpacity(true, 0.3f);
    Splasher splash{node};
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(splash.at(static_cast<float>(i), GetParam().alpha));
    }
    const float* colour = floatsOf(node.getColourData());
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int v = 0; v < 2000; ++v) {
        const float a = colour[4 * v + 3];
        EXPECT_GE(a, GetParam().low - 1e-6f);
        EXPECT_LE(a, GetParam().high + 1e-6f);
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
    }
    // The draws spread over the range.
    EXPECT_LT(lowest, GetParam().low + 0.01f);
    EXPECT_GT(highest, GetParam().high - 0.01f);
}

INSTANTIATE_TEST_SUITE_P(M3DPlaneListNode, CornerJitter,
                         ::testing::Values(JitterCase{0.9f, 0.6f, 0.9f},
                                           JitterCase{0.2f, 0.2f, 0.5f},
                                           // 0.95 + 0.3 u above 0.5: (0.65 .. 0.95)
                                           JitterCase{0.95f, 0.65f, 0.95f}));

TEST(M3DPlaneListNode, JitterRangeIsClampedAndOneCellDrawsNoRandomNumber) {
    M3DPlaneListNode node(100);
    node.setRandomCornerOpacity(true, 0.8f);
    EXPECT_FLOAT_EQ(node.getCornerOpacityRange(), 0.5f);
    node.setRandomCornerOpacity(false, -0.2f);
    EXPECT_FLOAT_EQ(node.getCornerOpacityRange(), 0.0f);

    FixedRandom random(5);
    node.setRandomGenerator(&random);
    Splasher splash{node};
    splash.at(0.0f);
    splash.at(1.0f);
    EXPECT_EQ(random.draws, 0);
    EXPECT_EQ(node.getPlane().texGridId, 0);

    // Several cells: a cell is drawn per quad and never the same twice running.
    CTrivialRandomGenerator seeded(3);
    node.setRandomGenerator(&seeded);
    node.getUVGridGenerator()->setNumUVGrid(2, 2, 1);
    int last = -1;
    for (int i = 0; i < 20; ++i) {
        splash.at(static_cast<float>(i));
        EXPECT_NE(node.getPlane().texGridId, last);
        last = node.getPlane().texGridId;
    }
}

TEST(M3DPlaneListNode, The1251stQuadOfA5000VertexNodeGrowsIt) {
    M3DPlaneListNode node(5000);
    Splasher splash{node};
    for (int i = 0; i < 1250; ++i) {
        ASSERT_TRUE(splash.at(static_cast<float>(i)));
    }
    EXPECT_EQ(node.getMaxNumVertice(), 5000);
    ASSERT_TRUE(splash.at(1250.0f));
    EXPECT_EQ(node.getMaxNumVertice(), 10000);
    EXPECT_EQ(node.getNumVertice(), 5004);
    const unsigned short* index = indicesOf(node);
    const unsigned short last[6] = {9996, 9997, 9998, 9999, 9998, 9997};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(index[6 * 2499 + i], last[i]);
    }
    // Quad 1250 written at vertex 5000.
    EXPECT_FLOAT_EQ(floatsOf(node.getVertexData())[3 * 5000], 1250.0f - 0.5f);
}

class FailingPlaneList : public M3DPlaneListNode {
  public:
    using M3DPlaneListNode::M3DPlaneListNode;
    int failCall = -1;
    int calls = 0;

  protected:
    void* _reallocate(void* data, std::size_t bytes) override {
        if (calls++ == failCall) {
            return nullptr;
        }
        return M3DPlaneListNode::_reallocate(data, bytes);
    }
};

TEST(M3DPlaneListNode, AFailedGrowthRefusesTheQuadAndKeepsTheCapacity) {
    FailingPlaneList node(4);
    Splasher splash{node};
    ASSERT_TRUE(splash.at(0.0f));
    LogCapture log;
    node.calls = 0;
    node.failCall = 4;  // colours fail after the other four grew
    EXPECT_FALSE(splash.at(1.0f));
    EXPECT_EQ(log.count("M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Colour)"),
              1);
    EXPECT_EQ(node.getMaxNumVertice(), 4);
    EXPECT_EQ(node.getNumPlanes(), 1);
    EXPECT_EQ(node.getNumFaces(), 2);

    node.failCall = -1;
    ASSERT_TRUE(splash.at(1.0f));
    EXPECT_EQ(node.getMaxNumVertice(), 8);
    EXPECT_EQ(node.getNumPlanes(), 2);
}

TEST(M3DPlaneListNode, ReplayShowsQuadsByFrameStepAndLaterQuadsStillGrowTheNode) {
    M3DPlaneListNode node(4);
    Splasher splash{node};
    const int frames[4] = {0, 1, 1, 3};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(splash.at(static_cast<float>(i), 1.0f, frames[i]));
    }
    node.startReplay();
    EXPECT_EQ(node.getNumFaces(), 0);
    EXPECT_EQ(node.getNumVertice(), 0);
    EXPECT_EQ(node.replay(1), 1);
    EXPECT_EQ(node.getNumFaces(), 6);
    EXPECT_EQ(node.replay(5), 1);
    EXPECT_EQ(node.getNumFaces(), 8);
    EXPECT_EQ(node.replay(6), 0);
    node.restoreMesh();
    EXPECT_EQ(node.getNumFaces(), 8);

    // The vertex count is 0 after a replay; room is still counted from the quads.
    ASSERT_TRUE(splash.at(4.0f, 1.0f, 4));
    EXPECT_EQ(node.getMaxNumVertice(), 32);  // 4, 8, 16, 32: geometric growth
    EXPECT_FLOAT_EQ(floatsOf(node.getVertexData())[3 * 16], 3.5f);
}

TEST(M3DPlaneListNode, TrimmedAndResetNodesTakeQuadsSafely) {
    M3DPlaneListNode node(8);
    Splasher splash{node};
    splash.at(0.0f);
    node.compressMesh();
    ASSERT_TRUE(splash.at(1.0f));
    ASSERT_TRUE(splash.at(2.0f));
    EXPECT_EQ(node.getNumPlanes(), 3);
    EXPECT_EQ(node.getMaxNumVertice(), 16);

    node.reset();
    EXPECT_EQ(node.getNumPlanes(), 0);
    EXPECT_EQ(node.getNumFaces(), 0);
    EXPECT_EQ(node.getMaxNumVertice(), 16);
    ASSERT_TRUE(splash.at(9.0f));
    EXPECT_FLOAT_EQ(floatsOf(node.getVertexData())[0], 8.5f);
    EXPECT_EQ(indicesOf(node)[6 * 3 + 5], 13);  // pattern kept for the capacity
}

}  // namespace
