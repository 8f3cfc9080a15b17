/*
 * Checks collision geometry by calling the shapes directly with a hand-made transform, then checks
 * the broad phase and its tree by feeding them boxes. Broad phase results arrive through
 * PairCounter, which GatherPairs calls once per pair. A gather also empties the buffer of moved
 * proxies, so tests run one first when they want to see the effect of later moves alone. The chain
 * test changes a global tunable for a moment and restores it before its checks.
 */
#include "Runtime/Physics2D/Solver/SolverBroadPhase2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Pins the vertex order as well as the shape: the corners run counter-clockwise from (-1, -1), so
// normal 1 belongs to the right side.
static void ExpectUnitBox(const SolverPolygonShape2D& p)
{
    ASSERT_EQ(p.m_Count, 4);
    EXPECT_EQ(p.m_Vertices[0], Vector2f(-1, -1));
    EXPECT_EQ(p.m_Vertices[2], Vector2f(1, 1));
    EXPECT_EQ(p.m_Normals[1], Vector2f(1, 0));
}

TEST(SolverPolygonShape2D, DegenerateHullsGiveTheUnitBox)
{
    SolverPolygonShape2D p;
    const Vector2f two[] = {{0, 0}, {5, 5}};
    p.MakeHull(two, 2);
    ExpectUnitBox(p);
    // The third point is about 0.002 from the first and is merged with it, which leaves two points
    // and no area.
    const Vector2f welded[] = {{0, 0}, {3, 0}, {0.0015f, 0.0015f}};
    p.MakeHull(welded, 3);
    ExpectUnitBox(p);
}

TEST(SolverPolygonShape2D, HullUsesFirstEightPointsAndSkipsNearerCollinearPoint)
{
    // Ten points on a circle-ish octagon followed by two far points that must be ignored.
    std::vector<Vector2f> pts;
    // Steps of pi / 4 on the unit circle, so a hull of these eight has no vertex further out than
    // 1.
    for (int i = 0; i < 8; ++i)
    {
        float a = i * 0.7853982f;
        pts.push_back(Vector2f(std::cos(a), std::sin(a)));
    }
    pts.push_back(Vector2f(100, 0));
    pts.push_back(Vector2f(0, 100));
    SolverPolygonShape2D p;
    p.MakeHull(pts.data(), 10);
    EXPECT_EQ(p.m_Count, 8);
    for (int i = 0; i < p.m_Count; ++i)
        EXPECT_LT(Magnitude(p.m_Vertices[i]), 1.001f);

    // (1, 0) lies on the edge from (0, 0) to (2, 0): it is skipped for the farther point.
    const Vector2f square[] = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}};
    // Reuses the same shape, so the earlier eight vertices must be replaced as a whole.
    p.MakeHull(square, 5);
    ASSERT_EQ(p.m_Count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(p.m_Vertices[i], Vector2f(1, 0));
    EXPECT_FLOAT_EQ(p.m_Centroid.x, 1.0f);
    EXPECT_FLOAT_EQ(p.m_Centroid.y, 1.0f);
}

TEST(SolverPolygonShape2D, MassRayAndPointTests)
{
    SolverPolygonShape2D box;
    // Arguments are half extents: the box is 2 x 2, its area 4, and density 2 gives mass 8.
    box.MakeBox(1, 1);
    MassProperties2D md;
    box.MassProperties(&md, 2.0f);
    EXPECT_FLOAT_EQ(md.mass, 8.0f);
    EXPECT_FLOAT_EQ(md.inertia, 8.0f * (4.0f + 4.0f) / 12.0f);

    Transform2D xf(Vector2f(0, 0), Rot2D(0.0f));
    // A point on the border counts as inside; 0.005 beyond it is already outside.
    EXPECT_TRUE(box.ContainsPoint(xf, Vector2f(1, 1)));
    EXPECT_FALSE(box.ContainsPoint(xf, Vector2f(1.005f, 0)));

    RayQuery2D in;
    in.p1 = Vector2f(-3, 0);
    in.p2 = Vector2f(3, 0);
    in.fractionLimit = 1.0f;
    RayHit2D out;
    ASSERT_TRUE(box.CastRay(&out, in, xf, 0));
    // The ray is 6 long and meets the face at x = -1 after 2.
    EXPECT_FLOAT_EQ(out.fraction, 2.0f / 6.0f);
    EXPECT_EQ(out.normal, Vector2f(-1, 0));
}

TEST(SolverShapes2D, CircleAndEdgeRays)
{
    SolverCircleShape2D circle;
    circle.m_Radius = 1.0f;
    Transform2D xf(Vector2f(5, 0), Rot2D(0.0f));
    RayQuery2D in;
    in.p1 = Vector2f(0, 0);
    in.p2 = Vector2f(10, 0);
    RayHit2D out;
    ASSERT_TRUE(circle.CastRay(&out, in, xf, 0));
    // The circle's near side is at x = 5 - 1 = 4, on a ray of length 10.
    EXPECT_FLOAT_EQ(out.fraction, 0.4f);
    EXPECT_EQ(out.normal, Vector2f(-1, 0));

    // A ray from the segment's back side gets a normal facing its start.
    SolverEdgeShape2D edge;
    edge.Set(Vector2f(-1, 0), Vector2f(1, 0));
    Transform2D id(Vector2f(0, 0), Rot2D(0.0f));
    in.p1 = Vector2f(0, 2);
    in.p2 = Vector2f(0, -2);
    ASSERT_TRUE(edge.CastRay(&out, in, id, 0));
    EXPECT_FLOAT_EQ(out.fraction, 0.5f);
    EXPECT_FLOAT_EQ(out.normal.y, 1.0f);
    in.p1 = Vector2f(0, -2);
    in.p2 = Vector2f(0, 2);
    ASSERT_TRUE(edge.CastRay(&out, in, id, 0));
    EXPECT_FLOAT_EQ(out.normal.y, -1.0f);
    // An edge has no area, so even a point lying on it is not contained.
    EXPECT_FALSE(edge.ContainsPoint(id, Vector2f(0, 0)));
}

TEST(SolverChainShape2D, ChildrenGhostsAndCopyRadius)
{
    const Vector2f pts[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    SolverChainShape2D chain;
    chain.Create(pts, 5);
    chain.m_ChainHasGhostBefore = true;
    chain.m_ChainGhostBefore = Vector2f(-1, 1);
    EXPECT_EQ(chain.ChildCount(), 4);
    SolverEdgeShape2D e;
    // Child 0 takes its ghost before from the chain itself and its ghost after from the third
    // point.
    chain.ChildEdge(&e, 0);
    EXPECT_TRUE(e.m_HasGhostBefore);
    EXPECT_EQ(e.m_GhostBefore, Vector2f(-1, 1));
    EXPECT_TRUE(e.m_HasGhostAfter);
    // The last child has no point beyond it and the chain was given no ghost after, so that side
    // stays empty.
    chain.ChildEdge(&e, 3);
    EXPECT_FALSE(e.m_HasGhostAfter);
    EXPECT_TRUE(e.m_HasGhostBefore);
    // Child 1 runs from (1, 0) to (2, 0); its ghosts are the chain points on either side.
    chain.ChildEdge(&e, 1);
    EXPECT_TRUE(e.m_HasGhostBefore && e.m_HasGhostAfter);
    EXPECT_EQ(e.m_GhostBefore, Vector2f(0, 0));
    EXPECT_EQ(e.m_GhostAfter, Vector2f(3, 0));

    // Chain copies take the skin radius of the moment; polygon copies keep the template's.
    SmallBlockPool2D pool;
    // Built before the tunable changes, so its radius is the old value.
    SolverPolygonShape2D poly;
    poly.MakeBox(1, 1);
    float saved = g_SolverTunables2D.minPenetrationForPenalty;
    g_SolverTunables2D.minPenetrationForPenalty = 0.05f;
    SolverShape2D* chainCopy = chain.Copy(&pool);
    SolverShape2D* polyCopy = poly.Copy(&pool);
    // Restored before the checks, so a failing one cannot leave the changed value behind.
    g_SolverTunables2D.minPenetrationForPenalty = saved;
    EXPECT_EQ(chainCopy->m_Radius, 0.05f);
    EXPECT_EQ(polyCopy->m_Radius, saved);
    EXPECT_EQ(chainCopy->ChildCount(), 4);
    // A copy goes back to the pool it was made from.
    SolverShape2D::FreeCopy(chainCopy, &pool);
    SolverShape2D::FreeCopy(polyCopy, &pool);
}

namespace
{
// Sink for GatherPairs. It keeps the user data pointers given to AddProxy, which is why the tests
// pass addresses of local ints and compare against them.
struct PairCounter
{
    std::vector<std::pair<void*, void*>> pairs;
    void OnPair(void* a, void* b) { pairs.emplace_back(a, b); }
};

Aabb2D MakeBox(float x0, float y0, float x1, float y1)
{
    Aabb2D b;
    b.lower = Vector2f(x0, y0);
    b.upper = Vector2f(x1, y1);
    return b;
}
} // namespace

TEST(SolverBroadPhase2D, FatBoxesStretchAlongMotionAndSmallMovesAreNotBuffered)
{
    SolverBroadPhase2D bp;
    int id = bp.AddProxy(MakeBox(0, 0, 1, 1), nullptr);
    PairCounter sink;
    // Adding a proxy already counts as a move; this gather drains it so that the counts below come
    // from UpdateProxy.
    bp.GatherPairs(&sink);
    EXPECT_EQ(bp.GetMoveCount(), 0);

    // The new box ends at 1.05, still within the fat box that ends at 1.1, so the stored box is
    // kept and nothing is buffered.
    bp.UpdateProxy(id, MakeBox(0.05f, 0, 1.05f, 1), Vector2f(0.05f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 0);
    EXPECT_FLOAT_EQ(bp.FatBox(id).upper.x, 1.1f);

    // This box leaves the fat one. The new fat box adds 0.1 on each side and twice the motion in
    // its direction: 2 + 0.1 + 2 * 1 = 4.1 at the front, 1 - 0.1 = 0.9 at the back.
    bp.UpdateProxy(id, MakeBox(1, 0, 2, 1), Vector2f(1, 0));
    EXPECT_EQ(bp.GetMoveCount(), 1);
    EXPECT_FLOAT_EQ(bp.FatBox(id).upper.x, 2.0f + 2.1f);
    EXPECT_FLOAT_EQ(bp.FatBox(id).lower.x, 1.0f - 0.1f);
    EXPECT_FLOAT_EQ(bp.FatBox(id).lower.y, -0.1f);
}

TEST(SolverBroadPhase2D, TwoMovedProxiesGiveOnePairAndRemovedOnesAreSkipped)
{
    SolverBroadPhase2D bp;
    int a = 0, b = 0, c = 0;
    bp.AddProxy(MakeBox(0, 0, 1, 1), &a);
    bp.AddProxy(MakeBox(0.5f, 0.5f, 1.5f, 1.5f), &b);
    PairCounter sink;
    // Both proxies are buffered and each overlaps the other, yet the pair must be reported once,
    // with the earlier proxy first.
    bp.GatherPairs(&sink);
    ASSERT_EQ(sink.pairs.size(), 1u);
    EXPECT_EQ(sink.pairs[0].first, &a);
    EXPECT_EQ(sink.pairs[0].second, &b);

    // Overlaps both others, so a pair would appear if its buffered move outlived the removal.
    int idC = bp.AddProxy(MakeBox(0, 0, 1, 1), &c);
    bp.RemoveProxy(idC);
    sink.pairs.clear();
    bp.GatherPairs(&sink);
    EXPECT_TRUE(sink.pairs.empty());
    EXPECT_EQ(bp.GetProxyCount(), 2);
}

// A removed proxy's buffered moves are passed over, also once its id serves a new proxy: the
// new proxy's own move still finds its pairs, once each, and proxies made and removed many
// times over within one search leave only the living ones' pairs.
TEST(SolverBroadPhase2D, MovesOfRemovedProxiesAreSkippedWhenTheirIdIsReused)
{
    struct Case
    {
        const char* name;
        int churn;      // proxies made and removed before the last one is made
        bool moveAgain; // the last proxy is also marked moved a second time
    } cases[] = {
        {"one proxy removed, its id reused", 1, false},
        {"one proxy removed, the new one buffered twice", 1, true},
        {"a thousand made and removed in one search", 1000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolverBroadPhase2D bp;
        int a = 0, b = 0, churned = 0, last = 0;
        // The two lasting proxies are far apart, so the first gather reports nothing and just
        // empties the buffer.
        bp.AddProxy(MakeBox(0, 0, 1, 1), &a);
        bp.AddProxy(MakeBox(10, 10, 11, 11), &b);
        PairCounter sink;
        bp.GatherPairs(&sink);
        EXPECT_TRUE(sink.pairs.empty());

        int removedId = -1;
        for (int i = 0; i < c.churn; ++i)
        {
            // Each overlaps a: a pair would be reported if its move were not passed over.
            const int id = bp.AddProxy(MakeBox(0.5f, 0.5f, 1.5f, 1.5f), &churned);
            bp.MarkMoved(id);
            bp.RemoveProxy(id);
            removedId = id;
        }
        // Overlaps b alone. A leftover move under the same id would search with this new box and
        // could report the pair a second time.
        const int reused = bp.AddProxy(MakeBox(10.5f, 10.5f, 11.5f, 11.5f), &last);
        EXPECT_EQ(reused, removedId) << "the tree hands out the freed node again";
        if (c.moveAgain)
            bp.MarkMoved(reused);
        bp.GatherPairs(&sink);
        ASSERT_EQ(sink.pairs.size(), 1u);
        EXPECT_EQ(sink.pairs[0].first, &b);
        EXPECT_EQ(sink.pairs[0].second, &last);
        EXPECT_EQ(bp.GetProxyCount(), 3);
    }
}

TEST(AabbTree2D, SortedInsertionStaysBalanced)
{
    AabbTree2D tree;
    // Boxes arrive in sorted order, the worst case for a tree that does not rebalance: it could
    // grow about a thousand levels deep. A perfect tree of 1024 leaves has height 10, and 20
    // leaves room for an imperfect one.
    for (int i = 0; i < 1024; ++i)
        tree.AddProxy(MakeBox((float)i, 0, i + 0.5f, 0.5f), nullptr);
    EXPECT_LE(tree.GetHeight(), 20);
    EXPECT_EQ(tree.GetInsertionCount(), 1024);
}
