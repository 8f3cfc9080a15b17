// The broad phase's tree of objects at rest is rebuilt when many came or went at once, so that
// a small query among many static boxes tests about as many tree nodes as among a few; the
// queries find the same boxes as before and after, and churn of a whole scene a step ends.

#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace physx;
using kittest::Stage;

namespace
{
constexpr float kSpacing = 1.5f;

PxVec3 GridPlace(int i, int side)
{
    return PxVec3(float(i % side) * kSpacing, 0.0f, float(i / side) * kSpacing);
}

struct Grid
{
    explicit Grid(int n) : side(int(std::ceil(std::sqrt(double(n)))))
    {
        boxes.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            boxes.push_back(stage.Box(GridPlace(i, side), PxVec3(0.5f, 0.5f, 0.5f), false));
    }
    // The shapes a small sphere at the grid place of box i overlaps.
    std::vector<PxShape*> Around(int i)
    {
        PxOverlapHit touches[8];
        PxOverlapBuffer hits(touches, 8);
        stage.scene->overlap(
            PxSphereGeometry(0.25f), PxTransform(GridPlace(i, side), PxQuat()), hits,
            PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eNO_BLOCK));
        std::vector<PxShape*> shapes;
        for (PxU32 t = 0; t < hits.nbTouches; ++t)
            shapes.push_back(touches[t].shape);
        return shapes;
    }
    // The tree nodes the sphere overlaps at the first 200 boxes test, on average.
    double NodesPerQuery()
    {
        const uint64_t before = PxQueryTreeNodesTested();
        for (int i = 0; i < 200; ++i)
            Around(i);
        return double(PxQueryTreeNodesTested() - before) / 200.0;
    }

    Stage stage{Stage::kFoundAndLost};
    int side;
    std::vector<PxRigidActor*> boxes;
};

TEST(PhysicsKitStaticTree, AQueryAmongManyStaticBoxesTestsAboutAsManyNodesAsAmongFew)
{
    Grid few(300);
    Grid many(30000);
    // Two passes move the boxes into the tree of objects at rest; more keep them there.
    few.stage.Step(4);
    many.stage.Step(4);
    EXPECT_GE(PxSceneFixedTreeRebuilds(*many.stage.scene), 1u);
    const double fewNodes = few.NodesPerQuery(), manyNodes = many.NodesPerQuery();
    // A well-built tree descends about log2(n) levels, testing both children on the way:
    // 30,000 boxes cost some 14 nodes more than 300. A tree grown by insertions alone tests
    // thousands.
    EXPECT_LT(manyNodes, 3.0 * fewNodes + 30.0)
        << fewNodes << " nodes among 300, " << manyNodes << " among 30,000";
    for (int i : {0, 7, 299})
    {
        SCOPED_TRACE(i);
        const std::vector<PxShape*> found = many.Around(i);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], Stage::ShapeOf(*many.boxes[size_t(i)]));
    }
}

// A scene that adds and removes a whole level of static boxes (30,000) every few steps: each
// step ends, the tree is rebuilt no more often than the churn asks, and the queries still
// find what is there.
TEST(PhysicsKitStaticTree, AddingAndRemovingThousandsOfStaticBoxesEveryStepStaysBounded)
{
    Grid grid(300);
    grid.stage.Step(4);
    const size_t rebuildsBefore = PxSceneFixedTreeRebuilds(*grid.stage.scene);
    const int kChurn = 30000;
    std::vector<PxRigidActor*> burst;
    for (int step = 0; step < 3; ++step)
    {
        for (PxRigidActor* box : burst)
            box->release();
        burst.clear();
        for (int i = 0; i < kChurn; ++i)
            burst.push_back(
                grid.stage.Box(PxVec3(-100.0f - float(i % 200) * kSpacing, 0.0f, float(i / 200) * kSpacing),
                               PxVec3(0.5f, 0.5f, 0.5f), false));
        // Three steps: the burst reaches the tree of objects at rest before it goes.
        grid.stage.Step(3);
        const std::vector<PxShape*> found = grid.Around(5);
        ASSERT_EQ(found.size(), 1u) << "step " << step;
        EXPECT_EQ(found[0], Stage::ShapeOf(*grid.boxes[5]));
    }
    const size_t rebuilds = PxSceneFixedTreeRebuilds(*grid.stage.scene) - rebuildsBefore;
    EXPECT_GE(rebuilds, 1u);
    EXPECT_LE(rebuilds, 6u) << "at most one rebuild for the boxes that came and one for those that went";
    for (PxRigidActor* box : burst)
        box->release();
}
} // namespace
