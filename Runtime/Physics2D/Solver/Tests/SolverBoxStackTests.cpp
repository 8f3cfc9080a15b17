#include "Runtime/Physics2D/Solver/Tests/SolverWorldFixture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
// Ten unit boxes stacked on a static box, stepped 300 times at 0.02 s; every position of
// every step is printed into the returned text. Tells whether the whole stack ended asleep.
std::string RunBoxStack(bool* allAsleep)
{
    SolverWorldTest2D t;
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -1));
    t.Box(ground, 10, 1);
    SolverBody2D* boxes[10];
    for (int i = 0; i < 10; ++i)
    {
        boxes[i] = t.Body(kSolverDynamicBody, Vector2f(0, 0.5f + 1.02f * i));
        t.Box(boxes[i], 0.5f, 0.5f);
    }
    std::string out;
    char line[128];
    for (int step = 0; step < 300; ++step)
    {
        t.world->Simulate(0.02f, 8, 3);
        for (int i = 0; i < 10; ++i)
        {
            std::snprintf(line, sizeof(line), "%d %d %.9g %.9g %.9g\n", step, i, boxes[i]->GetPosition().x,
                          boxes[i]->GetPosition().y, boxes[i]->GetAngle());
            out += line;
        }
    }
    *allAsleep = true;
    for (SolverBody2D* b : boxes)
        *allAsleep = *allAsleep && !b->IsAwake();
    return out;
}
} // namespace

TEST(SolverBoxStack2D, TwoRunsPrintIdenticalBytesAndTheStackSleeps)
{
    bool asleep1 = false, asleep2 = false;
    std::string first = RunBoxStack(&asleep1);
    std::string second = RunBoxStack(&asleep2);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(asleep1);
    EXPECT_TRUE(asleep2);
    // What the program prints: every position of every step.
    std::fputs(first.c_str(), stdout);
    ASSERT_NE(first.rfind("299 0 "), std::string::npos);
    // The top box stays above the nine below it.
    float x, y, a;
    ASSERT_EQ(std::sscanf(first.c_str() + first.rfind("299 9 "), "299 9 %f %f %f", &x, &y, &a), 3);
    EXPECT_NEAR(y, 9.5f, 0.2f);
    EXPECT_NEAR(x, 0.0f, 0.05f);
}

// --- bad input from scripts -------------------------------------------------------------------

namespace
{
struct CountAll2D : RayHitCallback2D, OverlapCallback2D
{
    int hits = 0;
    float OnRayHit(SolverFixture2D*, const Vector2f&, const Vector2f&, float fraction) override
    {
        ++hits;
        return fraction;
    }
    bool OnFixtureFound(SolverFixture2D*) override
    {
        ++hits;
        return true;
    }
};
} // namespace

TEST(SolverBadInput2D, NonFiniteValuesAndDegenerateShapesEndSafely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct BadCase
    {
        const char* name;
        Vector2f position;
        Vector2f velocity;
        Vector2f force;
        float angle;
    };
    const BadCase cases[] = {
        {"nan position", Vector2f(nan, 0), Vector2f(0, 0), Vector2f(0, 0), 0.0f},
        {"inf position", Vector2f(inf, -inf), Vector2f(0, 0), Vector2f(0, 0), 0.0f},
        {"nan angle", Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0, 0), nan},
        {"inf velocity", Vector2f(0, 0.5f), Vector2f(inf, 0), Vector2f(0, 0), 0.0f},
        {"nan velocity", Vector2f(0, 0.5f), Vector2f(nan, nan), Vector2f(0, 0), 0.0f},
        {"inf force", Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0, -inf), 0.0f},
        {"nan force", Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(nan, 0), 0.0f},
    };
    for (const BadCase& bc : cases)
    {
        SCOPED_TRACE(bc.name);
        for (bool continuous : {false, true})
        {
            SolverWorldTest2D t;
            SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -1));
            t.Box(ground, 10, 1);
            const Vector2f chainPts[] = {{-5, 0}, {0, 0}, {5, 0}};
            SolverChainShape2D chain;
            chain.Create(chainPts, 3);
            SolverFixtureDef2D cd;
            cd.shape = &chain;
            ground->CreateFixture(&cd);
            SolverBodyDef2D def;
            def.type = kSolverDynamicBody;
            def.position = bc.position;
            def.angle = bc.angle;
            def.linearVelocity = bc.velocity;
            def.continuous = continuous;
            SolverBody2D* body = t.world->CreateBody(&def);
            t.Box(body, 0.5f, 0.5f);
            t.Circle(body, 0.3f);
            SolverBody2D* neighbour = t.Body(kSolverDynamicBody, Vector2f(0.5f, 0.5f));
            t.Box(neighbour, 0.5f, 0.5f);
            for (int i = 0; i < 5; ++i)
            {
                body->m_Force = bc.force;
                t.world->Simulate(0.02f, 8, 3);
            }
            CountAll2D counter;
            t.world->CastRay(&counter, Vector2f(-20, 0.5f), Vector2f(20, 0.5f));
            t.world->CastRay(&counter, Vector2f(0, 0.5f), Vector2f(0, 0.5f)); // zero length
            t.world->CastRay(&counter, Vector2f(nan, 0), Vector2f(1, nan));
            Aabb2D box;
            box.lower = Vector2f(-inf, -inf);
            box.upper = Vector2f(inf, inf);
            t.world->OverlapBox(&counter, box);
            box.lower = Vector2f(nan, nan);
            box.upper = Vector2f(nan, nan);
            t.world->OverlapBox(&counter, box);
            t.world->DestroyBody(body);
            EXPECT_EQ(t.world->m_BodyCount, 2);
        }
    }

    // Degenerate hulls: collinear points and repeated points still make a usable shape.
    const Vector2f collinear[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    const Vector2f repeated[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    const Vector2f nanPoints[] = {{nan, 0}, {1, nan}, {0, 1}, {2, 2}};
    for (const Vector2f* pts : {collinear, repeated, nanPoints})
    {
        SolverWorldTest2D t;
        SolverPolygonShape2D hull;
        hull.MakeHull(pts, 4);
        EXPECT_GE(hull.m_Count, 2);
        EXPECT_LE(hull.m_Count, 8);
        SolverBody2D* body = t.Body(kSolverDynamicBody, Vector2f(0, 0.5f));
        SolverFixtureDef2D fd;
        fd.shape = &hull;
        fd.density = 1.0f;
        body->CreateFixture(&fd);
        SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -1));
        t.Box(ground, 10, 1);
        for (int i = 0; i < 5; ++i)
            t.world->Simulate(0.02f, 8, 3);
        CountAll2D counter;
        t.world->CastRay(&counter, Vector2f(-20, 0.5f), Vector2f(20, 0.5f));
    }

    // Time of impact of non-finite sweeps ends with a state within its iteration bounds.
    SolverPolygonShape2D a, b;
    a.MakeBox(0.5f, 0.5f);
    b.MakeBox(0.5f, 0.5f);
    const Vector2f ends[] = {Vector2f(nan, 0), Vector2f(inf, 0), Vector2f(-inf, inf), Vector2f(1e30f, 1e30f)};
    for (const Vector2f& end : ends)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&end - ends));
        ImpactInput2D in;
        in.proxyA.FromShape(&a, 0);
        in.proxyB.FromShape(&b, 0);
        in.sweepA.c0 = Vector2f(-5, 0);
        in.sweepA.c = end;
        in.sweepA.a = end.x;
        in.sweepB.c0 = in.sweepB.c = Vector2f(0, 0);
        ImpactOutput2D out;
        FindImpactTime(&out, &in);
        EXPECT_GE(out.state, ImpactOutput2D::kFailed);
        EXPECT_LE(out.state, ImpactOutput2D::kSeparated);
    }
}
