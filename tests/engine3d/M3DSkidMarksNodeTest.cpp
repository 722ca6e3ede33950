#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Engine3dTestSupport.h"
#include "engine3d/M3DSkidMarksNode.h"

namespace {

VECTOR4f colourOf(float r, float g, float b, float a) {
    VECTOR4f c;
    c.x = r;
    c.y = g;
    c.z = b;
    c.w = a;
    return c;
}

// Lays points on the ground (normal +y) with a half width of 0.5 unless given.
struct Painter {
    M3DSkidMarksNode& node;
    A3IVector3 up{0.0f, 1.0f, 0.0f};
    VECTOR4f colour = colourOf(1.0f, 1.0f, 1.0f, 1.0f);

    M3DASkidMark* at(float x, float z = 0.0f, int frame = 0, float width = 0.5f) {
        A3IVector3 pos(x, 0.0f, z);
        return node.add(pos, up, width, colour, frame);
    }
};

A3IVector3 vertexAt(const M3DSkidMarksNode& node, int v) {
    const auto* p = reinterpret_cast<const float*>(node.getVertexData().pData);
    return A3IVector3(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
}

const unsigned short* indicesOf(const M3DSkidMarksNode& node) {
    return reinterpret_cast<const unsigned short*>(node.getFaceData().pData);
}

const float* uvsOf(const M3DSkidMarksNode& node) {
    return reinterpret_cast<const float*>(node.getUVWData().pData);
}

void expectVector(const A3IVector3& actual, float x, float y, float z) {
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}

TEST(M3DSkidMarksNode, FirstPointHasNoTriangleAndTheSecondBendsItSquareToTheSegment) {
    M3DSkidMarksNode node(100);
    Painter paint{node};
    EXPECT_EQ(node.getIDType(), M3DNODE_MESH);

    M3DASkidMark* first = paint.at(0.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(node.getNumVertice(), 2);
    EXPECT_EQ(node.getNumFaces(), 0);
    expectVector(vertexAt(node, 0), 0, 0, 0);
    expectVector(vertexAt(node, 1), 0, 0, 0);

    M3DASkidMark* second = paint.at(4.0f);
    EXPECT_EQ(second, node.getMarks().back());
    EXPECT_EQ(node.getNumVertice(), 4);
    EXPECT_EQ(node.getNumFaces(), 2);
    // side = dir x normal = (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    expectVector(vertexAt(node, 0), 0, 0, -0.5f);
    expectVector(vertexAt(node, 1), 0, 0, 0.5f);
    expectVector(vertexAt(node, 2), 4, 0, -0.5f);
    expectVector(vertexAt(node, 3), 4, 0, 0.5f);
    const unsigned short expected[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(indicesOf(node)[i], expected[i]);
    }
    EXPECT_FLOAT_EQ(first->length, 4.0f);
    EXPECT_EQ(node.getReplayRecs()[1]->numFaces, 2);
}

TEST(M3DSkidMarksNode, ABentPointTakesTheMeanOfItsTwoDirections) {
    M3DSkidMarksNode node(100);
    node.setSplitGridSize(1000);
    Painter paint{node};
    paint.at(0.0f);
    paint.at(2.0f);
    paint.at(2.0f, 2.0f);  // turns from +x to +z at the second point
    // mean direction normalise((1,0,0) + (0,0,1)); side = that x (0,1,0) = (-1, 0, 1) / sqrt 2.
    const float s = 0.5f / std::sqrt(2.0f);
    expectVector(vertexAt(node, 2), 2 + s, 0, -s);
    expectVector(vertexAt(node, 3), 2 - s, 0, s);
}

TEST(M3DSkidMarksNode, CrossingTheSplitSizeAddsAnEndAndAStartPoint) {
    M3DSkidMarksNode node(100);
    node.getUVGridGenerator()->setNumUVGrid(5, 5, 1);
    Painter paint{node};
    M3DASkidMark* first = paint.at(0.0f);
    EXPECT_EQ(paint.at(15.0f), first);  // cut: the point that was newest before the call

    const auto& marks = node.getMarks();
    ASSERT_EQ(marks.size(), 4u);
    const M3DASkidMark* end = marks[1];
    const M3DASkidMark* start = marks[2];
    expectVector(end->pos, 10, 0, 0);
    expectVector(start->pos, 10, 0, 0);
    EXPECT_TRUE(end->isSplit);
    EXPECT_TRUE(start->isSplit);
    EXPECT_FLOAT_EQ(end->distance, 10.0f);
    EXPECT_FLOAT_EQ(start->distance, 0.0f);
    EXPECT_FLOAT_EQ(marks[3]->distance, 5.0f);
    EXPECT_EQ(end->texGridId, first->texGridId);
    EXPECT_NE(start->texGridId, end->texGridId);
    EXPECT_EQ(marks[3]->texGridId, start->texGridId);

    // 8 vertices; triangles first-end and start-last, none for the start point.
    EXPECT_EQ(node.getNumVertice(), 8);
    EXPECT_EQ(node.getNumFaces(), 4);
    EXPECT_EQ(node.getReplayRecs()[2]->numFaces, 0);
    EXPECT_EQ(node.getReplayRecs()[3]->numFaces, 2);
    const unsigned short expected[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(indicesOf(node)[i], expected[i]) << i;
    }
    // The start point's vertices coincide with the end point's.
    expectVector(vertexAt(node, 4), vertexAt(node, 2).x, 0, vertexAt(node, 2).z);
    expectVector(vertexAt(node, 5), vertexAt(node, 3).x, 0, vertexAt(node, 3).z);

    // End at t = 1 of its cell (corners 2 and 3), start at t = 0 of its own (corners 0 and 1).
    M3DUVGridGenerator* grid = node.getUVGridGenerator();
    const M3DaUVGrid* endCell = grid->getUV(end->texGridId);
    const M3DaUVGrid* startCell = grid->getUV(start->texGridId);
    const float* uv = uvsOf(node);
    EXPECT_FLOAT_EQ(uv[4], endCell->u(2));
    EXPECT_FLOAT_EQ(uv[5], endCell->v(2));
    EXPECT_FLOAT_EQ(uv[6], endCell->u(3));
    EXPECT_FLOAT_EQ(uv[7], endCell->v(3));
    EXPECT_FLOAT_EQ(uv[8], startCell->u(0));
    EXPECT_FLOAT_EQ(uv[9], startCell->v(0));
    EXPECT_FLOAT_EQ(uv[10], startCell->u(1));
    EXPECT_FLOAT_EQ(uv[11], startCell->v(1));
}

TEST(M3DSkidMarksNode, ALongSegmentAddsOnePairPerCrossedMultiple) {
    M3DSkidMarksNode node(100);
    Painter paint{node};
    paint.at(0.0f);
    paint.at(35.0f);
    const auto& marks = node.getMarks();
    ASSERT_EQ(marks.size(), 8u);  // first, three end/start pairs, last
    for (int k = 1; k <= 3; ++k) {
        expectVector(marks[2 * k - 1]->pos, 10.0f * k, 0, 0);
        expectVector(marks[2 * k]->pos, 10.0f * k, 0, 0);
    }
    EXPECT_FLOAT_EQ(marks[7]->distance, 5.0f);
    EXPECT_EQ(node.getNumFaces(), 8);
}

TEST(M3DSkidMarksNode, SplitPointsInterpolateWidthAndColourWithinTheSegment) {
    M3DSkidMarksNode node(100);
    A3IVector3 up(0, 1, 0);
    A3IVector3 a(0, 0, 0);
    A3IVector3 b(15, 0, 0);
    VECTOR4f black = colourOf(0, 0, 0, 1);
    VECTOR4f white = colourOf(1, 1, 1, 1);
    node.add(a, up, 1.0f, black, 0);
    node.add(b, up, 3.0f, white, 0);
    const M3DASkidMark* end = node.getMarks()[1];
    // d = 10 of 15: width 1 + (2/3)(3 - 1), colour 2/3 (extrapolating would give 4.33 and 1.67).
    EXPECT_NEAR(end->width, 1.0f + 2.0f * (10.0f / 15.0f), 1e-5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(end->colour[i], 10.0f / 15.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(end->colour[3], 1.0f);
    EXPECT_FLOAT_EQ(node.getMarks()[2]->width, end->width);
}

TEST(M3DSkidMarksNode, AtlasCellsNeverRepeatFromOnePieceToTheNext) {
    M3DSkidMarksNode node(5000);
    node.getUVGridGenerator()->setNumUVGrid(5, 5, 1);
    Painter paint{node};
    for (int i = 0; i < 200; ++i) {
        paint.at(3.0f * static_cast<float>(i));
    }
    std::set<int> seen;
    int pieces = 1;
    const auto& marks = node.getMarks();
    for (size_t i = 1; i < marks.size(); ++i) {
        ASSERT_GE(marks[i]->texGridId, 0);
        ASSERT_LT(marks[i]->texGridId, 25);
        seen.insert(marks[i]->texGridId);
        const bool startsPiece = marks[i]->isSplit && marks[i]->distance == 0.0f;
        if (startsPiece) {
            ++pieces;
            EXPECT_NE(marks[i]->texGridId, marks[i - 1]->texGridId) << "point " << i;
        } else {
            EXPECT_EQ(marks[i]->texGridId, marks[i - 1]->texGridId) << "point " << i;
        }
    }
    EXPECT_EQ(pieces, 60);  // 597 units in pieces of 10
    EXPECT_GT(seen.size(), 10u);

    M3DSkidMarksNode single(100);
    Painter paintSingle{single};
    for (int i = 0; i < 10; ++i) {
        paintSingle.at(7.0f * static_cast<float>(i));
    }
    for (const M3DASkidMark* mark : single.getMarks()) {
        EXPECT_EQ(mark->texGridId, 0);
    }
}

TEST(M3DSkidMarksNode, FadingOutKeepsTheNewestPointsAndRebuilds) {
    M3DSkidMarksNode node(1000);
    Painter paint{node};
    for (int i = 0; i < 100; ++i) {
        paint.at(0.1f + static_cast<float>(i) * 0.25f);  // to 24.85: cut at 10 and 20
    }
    const size_t before = node.getMarks().size();
    ASSERT_EQ(before, 104u);
    node.fadeoutMarks(120);
    EXPECT_EQ(node.getMarks().size(), before);
    EXPECT_EQ(node.getNumFaces(), 2 * (104 - 1 - 2));  // the two start points have none

    for (int i = 100; i < 144; ++i) {
        paint.at(0.1f + static_cast<float>(i) * 0.25f);  // to 35.85: cut at 30
    }
    ASSERT_EQ(node.getMarks().size(), 150u);
    const M3DASkidMark* oldestKept = node.getMarks()[30];
    node.fadeoutMarks(120);
    ASSERT_EQ(node.getMarks().size(), 120u);
    EXPECT_EQ(node.getMarks().front(), oldestKept);
    EXPECT_EQ(node.getNumVertice(), 240);
    // After a rebuild every point after the first has its two triangles.
    EXPECT_EQ(node.getNumFaces(), 2 * 119);
    EXPECT_EQ(node.getNumFaceIndices(), 6 * 119);
    for (int i = 0; i < 120; ++i) {
        const M3DASkidMark* mark = node.getMarks()[i];
        expectVector(vertexAt(node, 2 * i), mark->pt0.x, mark->pt0.y, mark->pt0.z);
        expectVector(vertexAt(node, 2 * i + 1), mark->pt1.x, mark->pt1.y, mark->pt1.z);
    }
    EXPECT_EQ(indicesOf(node)[6 * 118], 2 * 118);
    // Still growing afterwards.
    EXPECT_NE(paint.at(37.0f), nullptr);
    EXPECT_EQ(node.getNumVertice(), 242);
}

TEST(M3DSkidMarksNode, ReplayShowsTheTrianglesStepByStep) {
    M3DSkidMarksNode node(100);
    node.setSplitGridSize(1000);
    Painter paint{node};
    for (int step = 0; step < 5; ++step) {
        paint.at(static_cast<float>(step), 0.0f, step);
    }
    ASSERT_EQ(node.getNumFaces(), 8);
    node.startReplay();
    EXPECT_EQ(node.getNumFaces(), 0);
    EXPECT_EQ(node.replay(2), 1);  // points of steps 0, 1, 2
    EXPECT_EQ(node.getNumFaces(), 4);
    EXPECT_EQ(node.replay(2), 1);
    EXPECT_EQ(node.getNumFaces(), 4);
    EXPECT_EQ(node.replay(4), 1);
    EXPECT_EQ(node.getNumFaces(), 8);
    EXPECT_EQ(node.replay(5), 0);
    node.startReplay();
    node.restoreMesh();
    EXPECT_EQ(node.getNumFaces(), 8);
}

TEST(M3DSkidMarksNode, GrowsByItsCapacityAndTrimmedArraysStillTakePoints) {
    M3DSkidMarksNode node(4);
    Painter paint{node};
    paint.at(0.0f);
    paint.at(1.0f);
    EXPECT_EQ(node.getMaxNumVertice(), 4u);
    paint.at(2.0f);
    EXPECT_EQ(node.getMaxNumVertice(), 8u);
    EXPECT_EQ(node.getMaxNumFaces(), 6u);

    node.compressMesh();
    for (int i = 3; i < 8; ++i) {
        ASSERT_NE(paint.at(static_cast<float>(i)), nullptr);
    }
    EXPECT_EQ(node.getNumVertice(), 16);
    EXPECT_EQ(node.getNumFaces(), 14);
    expectVector(vertexAt(node, 14), 7, 0, -0.5f);
}

// Fails one reallocation on request.
class FailingSkidMarks : public M3DSkidMarksNode {
  public:
    using M3DSkidMarksNode::M3DSkidMarksNode;
    int failCall = -1;  // index among the calls from now on, -1 none
    int calls = 0;

  protected:
    void* _reallocate(void* data, std::size_t bytes) override {
        if (calls++ == failCall) {
            return nullptr;
        }
        return M3DSkidMarksNode::_reallocate(data, bytes);
    }
};

TEST(M3DSkidMarksNode, AFailedGrowthRefusesThePointAndKeepsTheCapacity) {
    FailingSkidMarks node(4);
    Painter paint{node};
    paint.at(0.0f);
    paint.at(1.0f);
    LogCapture log;
    node.calls = 0;
    node.failCall = 2;  // positions and indices grow, normals fail
    EXPECT_EQ(paint.at(2.0f), nullptr);
    EXPECT_EQ(log.count("M3DSkidMarksNode::initMesh - ERROR: memory allocation failed (Normal)"),
              1);
    EXPECT_EQ(node.getMaxNumVertice(), 4u);
    EXPECT_EQ(node.getMarks().size(), 2u);
    EXPECT_EQ(node.getNumVertice(), 4);

    node.failCall = -1;
    ASSERT_NE(paint.at(2.0f), nullptr);
    EXPECT_EQ(node.getMaxNumVertice(), 8u);
    EXPECT_EQ(node.getNumFaces(), 4);
}

TEST(M3DSkidMarksNode, RefusesPointsBeyondSixteenBitIndicesAndNonFiniteOnes) {
    LogCapture log;
    M3DSkidMarksNode node(100);
    Painter paint{node};
    paint.at(0.0f);
    // 400000 pieces would need far more than 65536 vertices.
    EXPECT_EQ(paint.at(4.0e6f), nullptr);
    EXPECT_EQ(paint.at(NAN), nullptr);
    EXPECT_EQ(node.getMarks().size(), 1u);
    EXPECT_EQ(log.count("more than 65536 vertices"), 1);
}

TEST(M3DSkidMarksNode, UpdateWaitsForTwoPoints) {
    M3DNode parent("parent");
    auto* node = new M3DSkidMarksNode(100);
    parent.addChild(node);
    Painter paint{*node};
    node->setTranslation(A3IVector3(1, 2, 3));
    paint.at(0.0f);
    node->Update(1);
    EXPECT_EQ(node->getTranslation(), A3IVector3());
    paint.at(1.0f);
    node->Update(1);
    EXPECT_EQ(node->getTranslation(), A3IVector3(1, 2, 3));
}

TEST(M3DSkidMarksNode, ResetForgetsPointsButKeepsTheArrays) {
    M3DSkidMarksNode node(4);
    Painter paint{node};
    for (int i = 0; i < 5; ++i) {
        paint.at(static_cast<float>(i));
    }
    node.reset();
    EXPECT_TRUE(node.getMarks().empty());
    EXPECT_TRUE(node.getReplayRecs().empty());
    EXPECT_EQ(node.getNumVertice(), 0);
    EXPECT_EQ(node.getNumFaces(), 0);
    EXPECT_EQ(node.getMaxNumVertice(), 16u);  // 4, 8, 16: geometric growth
    paint.at(0.0f);
    paint.at(1.0f);
    EXPECT_EQ(node.getNumFaces(), 2);
    EXPECT_EQ(indicesOf(node)[0], 0);
}

}  // namespace
