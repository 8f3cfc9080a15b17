#include "Runtime/Physics2D/Solver/SolverCollision2D.h"

#include <gtest/gtest.h>

static Transform2D At(float x, float y, float angle = 0.0f)
{
    return Transform2D(Vector2f(x, y), Rot2D(angle));
}

TEST(SolverManifolds2D, CircleCircleSeparationAndCoincidentNormal)
{
    SolverCircleShape2D a, b;
    a.m_Radius = b.m_Radius = 1.0f;
    ContactManifold2D m;
    ManifoldCircleCircle(&m, &a, At(0, 0), &b, At(1.99f, 0));
    ASSERT_EQ(m.pointCount, 1);
    WorldContactPoints2D wm;
    wm.Compute(&m, At(0, 0), 1.0f, At(1.99f, 0), 1.0f);
    EXPECT_NEAR(wm.separations[0], -0.01f, 1e-6f);
    EXPECT_EQ(wm.normal, Vector2f(1, 0));

    ManifoldCircleCircle(&m, &a, At(0, 3), &b, At(0, 3));
    ASSERT_EQ(m.pointCount, 1);
    wm.Compute(&m, At(0, 3), 1.0f, At(0, 3), 1.0f);
    EXPECT_EQ(wm.normal, Vector2f(1, 0));

    ManifoldCircleCircle(&m, &a, At(0, 0), &b, At(2.01f, 0));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(SolverManifolds2D, PolygonCircleRegions)
{
    SolverPolygonShape2D box;
    box.MakeBox(1, 1);
    SolverCircleShape2D c;
    c.m_Radius = 0.5f;
    ContactManifold2D m;
    // Centre inside: face normal and face midpoint.
    ManifoldPolygonCircle(&m, &box, At(0, 0), &c, At(0.9f, 0));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.localNormal, Vector2f(1, 0));
    EXPECT_EQ(m.localPoint, Vector2f(1, 0));
    // Vertex region: normal from the vertex to the centre.
    ManifoldPolygonCircle(&m, &box, At(0, 0), &c, At(1.3f, 1.3f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_NEAR(m.localNormal.x, 0.70710677f, 1e-6f);
    EXPECT_EQ(m.localPoint, Vector2f(1, 1));
}

TEST(SolverManifolds2D, BoxOnBoxTwoPointsAndSwappedIdsExchange)
{
    // Resting flat: two points sharing one normal.
    SolverPolygonShape2D ground, small;
    ground.MakeBox(2, 0.5f);
    small.MakeBox(0.5f, 0.5f);
    ContactManifold2D flat;
    ManifoldPolygonPolygon(&flat, &ground, At(0, 0), &small, At(0.3f, 0.99f));
    ASSERT_EQ(flat.pointCount, 2);
    WorldContactPoints2D w1;
    w1.Compute(&flat, At(0, 0), ground.m_Radius, At(0.3f, 0.99f), small.m_Radius);
    EXPECT_NEAR(w1.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(w1.separations[0], -0.03f, 1e-5f); // 0.01 of the cores plus both skins
    EXPECT_NEAR(w1.separations[1], -0.03f, 1e-5f);
    // Tilted by a hair, the reference face stays the ground's.
    ManifoldPolygonPolygon(&flat, &ground, At(0, 0), &small, At(0.3f, 0.99f, 0.0002f));
    EXPECT_EQ(flat.kind, ContactManifold2D::kFaceA);

    // A diamond's vertex in a wide box's bottom face: the box face is the reference in both
    // orders, so the ids of one order are those of the other with A and B exchanged.
    SolverPolygonShape2D a, b;
    a.MakeBox(0.5f, 0.5f);
    b.MakeBox(2, 0.5f);
    ContactManifold2D ab, ba;
    Transform2D xa = At(0, 0, 0.7853982f), xb = At(0, 0.70710677f + 0.5f - 0.01f);
    ManifoldPolygonPolygon(&ab, &a, xa, &b, xb);
    ManifoldPolygonPolygon(&ba, &b, xb, &a, xa);
    ASSERT_GE(ab.pointCount, 1);
    ASSERT_EQ(ab.pointCount, ba.pointCount);
    EXPECT_EQ(ab.kind, ContactManifold2D::kFaceB);
    EXPECT_EQ(ba.kind, ContactManifold2D::kFaceA);
    for (int i = 0; i < ab.pointCount; ++i)
    {
        const FeatureId2D& p = ab.points[i].id;
        bool matched = false;
        for (int j = 0; j < ba.pointCount; ++j)
        {
            const FeatureId2D& q = ba.points[j].id;
            if (p.indexA == q.indexB && p.indexB == q.indexA && p.typeA == q.typeB && p.typeB == q.typeA)
                matched = true;
        }
        EXPECT_TRUE(matched) << i;
    }
}

TEST(SolverManifolds2D, CircleAtSharedChainVertexTouchesOnlyOneEdge)
{
    SolverEdgeShape2D left, right;
    left.Set(Vector2f(-1, 0), Vector2f(0, 0));
    left.m_HasGhostAfter = true;
    left.m_GhostAfter = Vector2f(1, 0);
    right.Set(Vector2f(0, 0), Vector2f(1, 0));
    right.m_HasGhostBefore = true;
    right.m_GhostBefore = Vector2f(-1, 0);
    SolverCircleShape2D c;
    c.m_Radius = 0.5f;
    ContactManifold2D m1, m2;
    // Just past the shared vertex, off the end of the left edge.
    ManifoldEdgeCircle(&m1, &left, At(0, 0), &c, At(0.1f, 0.4f));
    ManifoldEdgeCircle(&m2, &right, At(0, 0), &c, At(0.1f, 0.4f));
    EXPECT_EQ(m1.pointCount + m2.pointCount, 1);
    EXPECT_EQ(m2.pointCount, 1);
}

TEST(SolverManifolds2D, BoxSlidingOverCollinearChainEdgesUsesTheEdgeNormal)
{
    SolverEdgeShape2D right;
    right.Set(Vector2f(0, 0), Vector2f(1, 0));
    right.m_HasGhostBefore = true;
    right.m_GhostBefore = Vector2f(-1, 0);
    right.m_HasGhostAfter = true;
    right.m_GhostAfter = Vector2f(2, 0);
    SolverPolygonShape2D box;
    box.MakeBox(0.5f, 0.5f);
    ContactManifold2D m;
    // A box straddling the inner vertex, slightly sunk.
    ManifoldEdgePolygon(&m, &right, At(0, 0), &box, At(0.05f, 0.51f));
    ASSERT_GT(m.pointCount, 0);
    EXPECT_EQ(m.kind, ContactManifold2D::kFaceA);
    EXPECT_NEAR(m.localNormal.y, 1.0f, 1e-6f);
}

TEST(SolverDistance2D, ClosestPointsAndOverlap)
{
    SolverCircleShape2D a, b;
    a.m_Radius = b.m_Radius = 1.0f;
    ClosestPointsInput2D in;
    in.proxyA.FromShape(&a, 0);
    in.proxyB.FromShape(&b, 0);
    in.transformA = At(0, 0);
    in.transformB = At(3, 0);
    in.includeRadii = true;
    ClosestPointsCache2D cache;
    ClosestPointsOutput2D out;
    ClosestPoints(&out, &cache, &in);
    EXPECT_FLOAT_EQ(out.distance, 1.0f);
    EXPECT_FLOAT_EQ(out.pointA.x, 1.0f);
    EXPECT_FLOAT_EQ(out.pointB.x, 2.0f);
    EXPECT_FALSE(ShapesOverlap(&a, 0, &b, 0, At(0, 0), At(3, 0)));
    EXPECT_TRUE(ShapesOverlap(&a, 0, &b, 0, At(0, 0), At(2, 0)));

    // Two boxes: a warm cache converges immediately.
    SolverPolygonShape2D p, q;
    p.MakeBox(1, 1);
    q.MakeBox(1, 1);
    ClosestPointsInput2D pin;
    pin.proxyA.FromShape(&p, 0);
    pin.proxyB.FromShape(&q, 0);
    pin.transformA = At(0, 0);
    pin.transformB = At(4, 0.5f);
    ClosestPointsCache2D pc;
    ClosestPoints(&out, &pc, &pin);
    EXPECT_FLOAT_EQ(out.distance, 2.0f);
    pin.transformB = At(4.01f, 0.5f);
    ClosestPoints(&out, &pc, &pin);
    EXPECT_LE(out.iterations, 2);
    EXPECT_NEAR(out.distance, 2.01f, 1e-5f);
}

TEST(SolverImpact2D, TargetSweepNormalizationAndThinWall)
{
    BodySweep2D s;
    s.a0 = 7.0f;
    s.a = 8.0f;
    s.NormalizeAngles();
    EXPECT_FLOAT_EQ(s.a0, 7.0f - 6.2831855f);
    EXPECT_FLOAT_EQ(s.a, 8.0f - 6.2831855f);

    // A box passing through a thin wall within one step: touching at the skin target.
    SolverPolygonShape2D mover, wall;
    mover.MakeBox(0.5f, 0.5f);
    wall.MakeBox(0.05f, 2.0f);
    ASSERT_FLOAT_EQ(mover.m_Radius + wall.m_Radius, 0.02f);
    ImpactInput2D in;
    in.proxyA.FromShape(&mover, 0);
    in.proxyB.FromShape(&wall, 0);
    in.sweepA.c0 = Vector2f(-5, 0);
    in.sweepA.c = Vector2f(5, 0);
    in.sweepB.c0 = in.sweepB.c = Vector2f(0, 0);
    in.tLimit = 1.0f;
    ImpactOutput2D out;
    FindImpactTime(&out, &in);
    ASSERT_EQ(out.state, ImpactOutput2D::kTouching);
    // Core gap at t: 10 t - 4.45 ... the core faces meet at x = -0.55; target 0.005.
    float gap = (-0.55f) - (-5.0f + 10.0f * out.t);
    EXPECT_NEAR(gap, 0.005f, 0.00125f);
}
