/*
 * Runs whole worlds through Simulate and, where one stage is in question, drives that stage by
 * hand. Many tests share a pattern: place bodies, take a step of length 0 so that pairs are found
 * and events raised without motion, change something, then step again and compare. The contact
 * solver tests copy the two bodies into arrays with FillArrays and read results from there, so
 * velocities must be set on the bodies before the copy. Callback tests install listeners that
 * record calls or try to change the world from inside one.
 */
#include "Runtime/Physics2D/Solver/SolverContactSolver2D.h"
#include "Runtime/Physics2D/Solver/Tests/SolverWorldFixture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// --- filters, sensors, pair kinds -------------------------------------------------------------

TEST(SolverContacts2D, DefaultFilterGroupsAndMasks)
{
    struct FilterCase
    {
        int16_t groupA, groupB;
        uint16_t categoryA, maskA, categoryB, maskB;
        bool collide;
    };
    // In the third case maskA 2 meets categoryB 2 and maskB 1 meets categoryA 1, so both sides
    // agree. In the fourth, maskA 4 & categoryB 2 is 0, and one refusing side is enough.
    const FilterCase cases[] = {
        {-3, -3, 1, 0xFFFF, 1, 0xFFFF, false}, // same negative group: never
        {3, 3, 1, 0, 2, 0, true},              // same positive group: always, masks ignored
        {1, 2, 1, 2, 2, 1, true},              // different groups: the masks decide
        {1, 2, 1, 4, 2, 1, false},
        {0, 0, 1, 0xFFFF, 1, 0xFFFF, true},
    };
    SolverWorldTest2D t;
    SolverBody2D* body = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    // Both fixtures may sit on one body because the filter looks at their filter data and not at
    // who owns them.
    SolverFixture2D* a = t.Box(body, 1, 1);
    SolverFixture2D* b = t.Box(body, 1, 1);
    PairFilter2D filter;
    for (const FilterCase& c : cases)
    {
        a->m_Filter.group = c.groupA;
        a->m_Filter.category = c.categoryA;
        a->m_Filter.mask = c.maskA;
        b->m_Filter.group = c.groupB;
        b->m_Filter.category = c.categoryB;
        b->m_Filter.mask = c.maskB;
        EXPECT_EQ(filter.CanCollide(a, b), c.collide) << c.groupA << " " << c.groupB;
    }
}

TEST(SolverContacts2D, SensorReportsBeginAndEndButNeverPreSolve)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    // The last argument makes the ground box a sensor; the ball that overlaps it is an ordinary
    // fixture.
    t.Box(ground, 1, 1, 0.0f, 0.6f, 0.0f, true);
    SolverBody2D* ball = t.Body(kSolverDynamicBody, Vector2f(0, 0.5f));
    t.Circle(ball, 0.5f);
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_EQ(t.events.begins, 1);
    EXPECT_EQ(t.events.preSolves, 0);
    ASSERT_NE(t.world->m_ContactManager.m_ContactList, nullptr);
    // A sensor contact knows that it touches but holds no contact points, so the solver has
    // nothing to push with.
    EXPECT_EQ(t.world->m_ContactManager.m_ContactList->m_Manifold.pointCount, 0);
    // The ball's lowest point is now at 1.4, above the box top at 1. Gravity is zero, so it stays
    // there.
    ball->SetTransform(Vector2f(0, 1.9f), 0.0f);
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_EQ(t.events.ends, 1);
    EXPECT_EQ(t.events.preSolves, 0);
}

TEST(SolverContacts2D, ChainAndEdgePairsMakeNoContact)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    const Vector2f pts[] = {{-2, 0}, {0, 0}, {2, 0}};
    SolverChainShape2D chain;
    chain.Create(pts, 3);
    SolverEdgeShape2D edge;
    edge.Set(Vector2f(-1, 0), Vector2f(1, 0));
    // Three bodies at one spot give a chain against chain pair and two chain against edge pairs.
    // They overlap, so a count of zero means that these kinds make no contact, not that the boxes
    // missed.
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* c = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverFixtureDef2D def;
    def.shape = &chain;
    a->CreateFixture(&def);
    b->CreateFixture(&def);
    def.shape = &edge;
    c->CreateFixture(&def);
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(t.world->GetContactCount(), 0);
}

TEST(SolverContacts2D, ContactOfTwoSleepingBodiesIsLeftAlone)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    t.Circle(a, 0.5f);
    t.Circle(b, 0.5f);
    t.world->Simulate(0.0f, 8, 3);
    ASSERT_EQ(t.events.begins, 1);
    // Both must sleep: the case is a contact without an awake body on either side.
    a->PutToSleep();
    b->PutToSleep();
    a->m_Xf.p = Vector2f(-10, 0); // moved behind the solver's back: no update notices
    // The circles are now 10.9 apart, so an update of this contact would have ended it.
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(t.events.ends, 0);
    EXPECT_TRUE(t.world->m_ContactManager.m_ContactList->IsTouching());
}

// --- contact solver ---------------------------------------------------------------------------

namespace
{
struct SingleContactSolve
{
    SolverPosition2D positions[2];
    SolverVelocity2D velocities[2];
    SolverContact2D* contact;
};

// Places a ball of radius 0.5 resting on a static box (top at y = 0) with the given
// separation of the surfaces, and returns its single touching contact.
SolverContact2D* BallOnGround(SolverWorldTest2D& t, float separation, float restitution,
                              SolverBody2D** ballOut)
{
    // Centre at -5 with half height 5 puts the top at y = 0.
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -5));
    t.Box(ground, 5, 5);
    // The box surface carries a skin. Adding it here makes the separation argument the gap between
    // the surfaces as the solver measures it.
    float skin = g_SolverTunables2D.minPenetrationForPenalty;
    SolverBody2D* ball = t.Body(kSolverDynamicBody, Vector2f(0, 0.5f + skin + separation));
    t.Circle(ball, 0.5f, 1.0f, restitution);
    // A step of length 0 creates the contact and its points without moving the ball.
    t.world->Simulate(0.0f, 8, 3);
    *ballOut = ball;
    // The world holds two fixtures, so the head of the list is their contact.
    SolverContact2D* c = t.world->m_ContactManager.m_ContactList;
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(c->IsTouching());
    return c;
}

// Slot 0 is the body of fixture A and slot 1 that of fixture B, whichever of them is the ball. The
// island index is set to match, because the solver finds a body's slot through it.
void FillArrays(SolverContact2D* c, SolverPosition2D* positions, SolverVelocity2D* velocities)
{
    SolverBody2D* bodies[2] = {c->m_FixtureA->m_Body, c->m_FixtureB->m_Body};
    for (int i = 0; i < 2; ++i)
    {
        bodies[i]->m_IslandIndex = i;
        positions[i].c = bodies[i]->m_Sweep.c;
        positions[i].a = bodies[i]->m_Sweep.a;
        velocities[i].v = bodies[i]->m_LinearVelocity;
        velocities[i].w = bodies[i]->m_AngularVelocity;
    }
}
} // namespace

TEST(SolverContactSolver2D, RestitutionNeedsSpeedAboveTheThreshold)
{
    // One speed below the bounce threshold and one above it.
    const float speeds[] = {0.9f, 5.0f};
    for (float speed : speeds)
    {
        SCOPED_TRACE(speed);
        SolverWorldTest2D t(Vector2f(0, 0));
        SolverBody2D* ball;
        SolverContact2D* c = BallOnGround(t, -0.001f, 1.0f, &ball);
        // Set after the contact exists and before the copy into the arrays, so that the solver
        // sees the approach speed.
        ball->m_LinearVelocity = Vector2f(0, -speed);
        SolverPosition2D positions[2];
        SolverVelocity2D velocities[2];
        FillArrays(c, positions, velocities);
        SolverTimeStep2D step;
        step.dt = 0.02f;
        step.inv_dt = 50.0f;
        // Declared after the world, so it is destroyed first and the stack it was given is still
        // there.
        ContactConstraintSolver2D solver(step, &c, 1, positions, velocities, &t.world->m_StackAllocator);
        solver.PrepareVelocities();
        float bias = solver.m_VelocityConstraints[0].points[0].velocityBias;
        // The ball has restitution 1 and the ground 0. A bias equal to the full speed of 5 shows
        // that the contact took the higher value.
        if (speed < 1.0f)
            EXPECT_EQ(bias, 0.0f);
        else
            EXPECT_FLOAT_EQ(bias, 5.0f);

        // Through the whole step: the fast ball leaves at 5 upwards, the slow one stops.
        t.world->Simulate(0.02f, 8, 3);
        if (speed < 1.0f)
            EXPECT_NEAR(ball->m_LinearVelocity.y, 0.0f, 1e-3f);
        else
            EXPECT_NEAR(ball->m_LinearVelocity.y, 5.0f, 1e-3f);
    }
}

TEST(SolverContactSolver2D, SlopIsNotCorrectedAndDeepPenetrationIsClamped)
{
    struct PenetrationCase
    {
        float separation;
        float expectedMove;
    };
    // A depth of 0.005 lies within the tolerated overlap and is left alone; a depth of 2 is
    // corrected, but by no more than 0.2 in one pass.
    const PenetrationCase cases[] = {{-0.005f, 0.0f}, {-2.0f, 0.2f}};
    for (const PenetrationCase& pc : cases)
    {
        SCOPED_TRACE(pc.separation);
        SolverWorldTest2D t(Vector2f(0, 0));
        SolverBody2D* ball;
        SolverContact2D* c = BallOnGround(t, pc.separation, 0.0f, &ball);
        SolverPosition2D positions[2];
        SolverVelocity2D velocities[2];
        FillArrays(c, positions, velocities);
        // Which body became A was decided when the contact was made, so the slot is looked up
        // instead of assumed.
        int ballIndex = ball->m_IslandIndex;
        float y0 = positions[ballIndex].c.y;
        SolverTimeStep2D step;
        step.dt = 0.02f;
        ContactConstraintSolver2D solver(step, &c, 1, positions, velocities, &t.world->m_StackAllocator);
        // A single pass. The ground is static, so the whole correction shows up as movement of the
        // ball.
        bool ok = solver.SolvePositions();
        EXPECT_NEAR(positions[ballIndex].c.y - y0, pc.expectedMove, 1e-4f);
        // The result tells whether the overlap met at this pass was small enough: true for -0.005,
        // false for -2, although the latter was just improved.
        EXPECT_EQ(ok, pc.separation >= -0.015f);
    }
}

TEST(SolverContactSolver2D, FrictionNeverExceedsTheNormalBound)
{
    SolverWorldTest2D t(Vector2f(0, -10));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -1));
    t.Box(ground, 50, 1);
    // At 20 units per second the box covers at most 8 in the 0.4 s simulated, so it stays on
    // ground that reaches out to 50.
    SolverBody2D* box = t.Body(kSolverDynamicBody, Vector2f(0, 0.5f), Vector2f(20, 0));
    t.Box(box, 0.5f, 0.5f, 1.0f, 0.3f);
    for (int i = 0; i < 20; ++i)
    {
        t.world->Simulate(0.02f, 8, 3);
        // Checks the impulses that the step left in the manifold. The bound uses the friction
        // stored in the contact, which combines both fixtures; 1e-6 allows for rounding.
        for (SolverContact2D* c = t.world->m_ContactManager.m_ContactList; c; c = c->m_Next)
            for (int j = 0; j < c->m_Manifold.pointCount; ++j)
                EXPECT_LE(std::fabs(c->m_Manifold.points[j].tangentImpulse),
                          c->m_Friction * c->m_Manifold.points[j].normalImpulse + 1e-6f);
    }
    // Shows that friction did act; the bound above would also hold if the tangent impulses were
    // zero.
    EXPECT_LT(box->m_LinearVelocity.x, 20.0f);
}

// --- bodies -----------------------------------------------------------------------------------

namespace
{
// Stands in for the object behind a body. The body asks it for mass and overrides whenever its
// mass is worked out, so a test changes a field here and then calls UpdateMass.
struct FakeRigidbody2D : SolverBodyOwner2D
{
    float mass = 2.0f;
    bool inertiaOverridden = false;
    float inertiaOverride = 0.0f;
    bool centreOverridden = false;
    Vector2f centre;
    int rebuilds = 0;
    float GetMass() const override { return mass; }
    bool IsInertiaOverridden() const override { return inertiaOverridden; }
    float GetInertiaOverride() const override { return inertiaOverride; }
    bool IsCentreOfMassOverridden() const override { return centreOverridden; }
    Vector2f GetCentreOfMassOverride() const override { return centre; }
    void RebuildConstraints(bool) override { ++rebuilds; }
};

// Given as a fixture's user data, this makes the body leave that fixture out of its mass.
struct TriggerCollider2D : SolverFixtureOwner2D
{
    bool IsTrigger() const override { return true; }
};
} // namespace

TEST(SolverBody2D, MassComesFromTheOwnerAndTheShapes)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    FakeRigidbody2D rb;
    SolverBodyDef2D def;
    def.type = kSolverDynamicBody;
    def.userData = &rb;
    SolverBody2D* body = t.world->CreateBody(&def);

    // Trigger colliders give no mass: the owner's mass, inertia 1, centre at the origin.
    SolverPolygonShape2D shape;
    shape.MakeBox(1, 1);
    TriggerCollider2D trigger;
    SolverFixtureDef2D fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.userData = &trigger;
    SolverFixture2D* triggerFixture = body->CreateFixture(&fd);
    EXPECT_EQ(body->m_Mass, 2.0f);
    EXPECT_EQ(body->m_Inertia, 1.0f);
    EXPECT_EQ(body->m_Sweep.localCenter, Vector2f(0, 0));
    // Adding one fixture recomputes the mass, and the owner hears of it once.
    EXPECT_EQ(rb.rebuilds, 1);
    body->DestroyFixture(triggerFixture);

    // A 2 x 2 box of density 1: inertia 8/3 about its centre, scaled by owner mass / shape mass.
    fd.userData = nullptr;
    // Without an owner the fixture cannot be a trigger, so its shape now counts.
    body->CreateFixture(&fd);
    EXPECT_EQ(body->m_Mass, 2.0f);
    // The shape alone has mass 4 and inertia 4 * (4 + 4) / 12 = 8/3; the owner says 2, which gives
    // 8/3 * 2/4 = 4/3.
    EXPECT_FLOAT_EQ(body->m_Inertia, (8.0f / 3.0f) * (2.0f / 4.0f));
    rb.mass = 4.0f;
    // A change in the owner has no effect until this call. The factor is now 4 / 4 = 1.
    body->UpdateMass();
    EXPECT_FLOAT_EQ(body->m_Inertia, 8.0f / 3.0f);

    rb.inertiaOverridden = true;
    rb.inertiaOverride = 7.0f;
    body->UpdateMass();
    // An override is taken as it is, with no scaling by the mass ratio.
    EXPECT_EQ(body->m_Inertia, 7.0f);

    body->m_AngularVelocity = 3.0f;
    // Fixed rotation wins over the inertia override of 7 that is still set, and it stops the
    // present spin.
    body->ChangeFixedRotation(true);
    EXPECT_EQ(body->m_Inertia, 0.0f);
    EXPECT_EQ(body->m_InvInertia, 0.0f);
    EXPECT_EQ(body->m_AngularVelocity, 0.0f);
    // Rotation has to be free again for the spin used below.
    body->ChangeFixedRotation(false);

    // Moving the centre of a spinning body keeps the velocity of its points.
    rb.centreOverridden = true;
    rb.centre = Vector2f(1, 0);
    body->m_AngularVelocity = 2.0f;
    body->m_LinearVelocity = Vector2f(0, 0);
    // The linear velocity is that of the centre of mass. The centre moves by (1, 0) while the body
    // turns at 2, so the velocity there is 2 * 1 = 2 upwards.
    body->UpdateMass();
    EXPECT_FLOAT_EQ(body->m_LinearVelocity.y, 2.0f);

    // A body without an owner keeps the shapes' own mass.
    SolverBody2D* plain = t.Body(kSolverDynamicBody, Vector2f(5, 0));
    // Area 4 at density 0.5 gives mass 2.
    t.Box(plain, 1, 1, 0.5f);
    EXPECT_FLOAT_EQ(plain->m_Mass, 2.0f);
    EXPECT_FLOAT_EQ(plain->m_Inertia, 2.0f * 8.0f / 12.0f);
}

TEST(SolverBody2D, TurningStaticZeroesVelocityAndDropsContacts)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(1, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    t.Circle(a, 0.5f);
    t.Circle(b, 0.5f);
    t.world->Simulate(0.0f, 8, 3);
    ASSERT_EQ(t.world->GetContactCount(), 1);
    // The contact goes at once, without waiting for a step, and its end is reported.
    a->ChangeType(kSolverStaticBody);
    EXPECT_EQ(a->m_LinearVelocity, Vector2f(0, 0));
    EXPECT_EQ(t.world->GetContactCount(), 0);
    EXPECT_EQ(t.events.ends, 1);
    // The circles still overlap, so this step finds the pair again, now between a static and a
    // dynamic body.
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_EQ(t.world->GetContactCount(), 1);

    // An inactive body takes no part in collision, so the touching contact ends for the second
    // time.
    b->ChangeActive(false);
    EXPECT_EQ(t.world->GetContactCount(), 0);
    EXPECT_EQ(t.events.ends, 2);
}

// --- islands ----------------------------------------------------------------------------------

TEST(SolverIslands2D, TranslationBoundLimitsSpeed)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(10000, 0));
    t.Circle(b, 0.5f);
    // At 10000 the body would cover 200 in a step of 0.02. The limit is 100 per step, so the
    // velocity is cut to 100 / 0.02 = 5000 and the position advances by 100.
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_FLOAT_EQ(b->m_LinearVelocity.x, 5000.0f);
    EXPECT_FLOAT_EQ(b->GetPosition().x, 100.0f);
}

TEST(SolverIslands2D, RestingBodiesSleepTogetherUnlessOneMaySleepNot)
{
    for (bool maySleep : {true, false})
    {
        SCOPED_TRACE(maySleep);
        SolverWorldTest2D t;
        SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, -1));
        t.Box(ground, 10, 1);
        // The two boxes share the side at x = 0, so they touch each other as well as the ground
        // and rest or wake as one group.
        SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(-0.5f, 0.5f));
        SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.5f, 0.5f));
        t.Box(a, 0.5f, 0.5f);
        t.Box(b, 0.5f, 0.5f);
        if (!maySleep)
            b->m_Flags &= ~SolverBody2D::kMaySleep;
        int asleepAt = -1;
        // Runs for up to 4 s and stops at the first step that ends with a sleeping body.
        for (int i = 0; i < 200 && asleepAt < 0; ++i)
        {
            t.world->Simulate(0.02f, 8, 3);
            // Checked after every step, so the two may not fall asleep even one step apart.
            EXPECT_EQ(a->IsAwake(), b->IsAwake());
            if (!a->IsAwake())
                asleepAt = i;
        }
        if (maySleep)
        {
            // 0.5 s is 25 steps of 0.02, and index 24 is the 25th step.
            ASSERT_GE(asleepAt, 24); // at least 0.5 s of rest
            // Sleep sets the velocities to exactly zero, so no tolerance is needed.
            EXPECT_EQ(a->m_LinearVelocity, Vector2f(0, 0));
            EXPECT_EQ(b->m_AngularVelocity, 0.0f);
        }
        else
        {
            EXPECT_EQ(asleepAt, -1);
        }
    }
}

namespace
{
// A thin static wall at x = 0 and a small box shot at it at 300 units per second.
float ShootAtWall(bool continuous, int steps)
{
    // One step covers 300 * 0.02 = 6, from x = -3 to x = 3. The wall is 0.1 thick, so the box is
    // clear of it both before and after that step and a test of end positions alone misses it.
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* wall = t.Body(kSolverStaticBody, Vector2f(0, 0));
    t.Box(wall, 0.05f, 5);
    SolverBodyDef2D def;
    def.type = kSolverDynamicBody;
    def.position = Vector2f(-3, 0);
    def.linearVelocity = Vector2f(300, 0);
    def.continuous = continuous;
    SolverBody2D* bullet = t.world->CreateBody(&def);
    t.Box(bullet, 0.1f, 0.1f);
    for (int i = 0; i < steps; ++i)
        t.world->Simulate(0.02f, 8, 3);
    // The sign tells the outcome: positive is past the wall, negative is held in front of it.
    return bullet->GetPosition().x;
}
} // namespace

TEST(SolverIslands2D, ContinuousBodyStopsAtAThinWall)
{
    // Nothing slows the box: -3 + 3 * 6 = 15.
    EXPECT_GT(ShootAtWall(false, 3), 0.0f);
    EXPECT_LT(ShootAtWall(true, 3), 0.0f);
}

TEST(SolverIslands2D, ContactPastNineImpactsWaitsForTheNextStep)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* wall = t.Body(kSolverStaticBody, Vector2f(0, 0));
    t.Box(wall, 0.05f, 5);
    SolverBodyDef2D def;
    def.type = kSolverDynamicBody;
    def.position = Vector2f(-0.3f, 0);
    def.linearVelocity = Vector2f(300, 0);
    def.continuous = true;
    SolverBody2D* bullet = t.world->CreateBody(&def);
    t.Box(bullet, 0.1f, 0.1f);
    t.world->Simulate(0.0f, 8, 3); // pairs found, no motion
    ASSERT_EQ(t.world->GetContactCount(), 1);
    SolverContact2D* c = t.world->m_ContactManager.m_ContactList;

    // A continued pass (step not finished) meets the contact with 9 events already.
    t.world->m_StepFinished = false;
    // With the step marked as unfinished, the pass keeps the impact counts instead of resetting
    // them, so this contact arrives over its limit.
    c->m_ImpactCount = 9;
    // Gives the body by hand the motion that a step would have given it: from -0.3 to 5, through
    // the wall, with alpha0 at 0 so that the whole path is still open.
    bullet->m_Sweep.c0 = bullet->m_Sweep.c;
    bullet->m_Sweep.c = Vector2f(5, 0);
    bullet->m_Sweep.alpha0 = 0.0f;
    SolverTimeStep2D step;
    step.dt = 0.02f;
    step.inv_dt = 50.0f;
    step.velocityIterations = 8;
    step.positionIterations = 3;
    t.world->m_Flags |= SolverWorld2D::kLocked;
    t.world->SolveImpacts(step);
    t.world->m_Flags &= ~SolverWorld2D::kLocked;
    EXPECT_EQ(c->m_ImpactCount, 9);
    // The contact was passed over, so the body is left at the far end of its path.
    EXPECT_EQ(bullet->m_Sweep.c, Vector2f(5, 0));
    // Nothing else was left to handle, so the pass ends the step; that makes the next call a fresh
    // one.
    EXPECT_TRUE(t.world->m_StepFinished);

    // A fresh pass resets the count and handles the impact.
    t.world->SolveImpacts(step);
    // The count went back to 0 and then up by one impact. The path is still the one set above,
    // since the first pass did not shorten it.
    EXPECT_EQ(c->m_ImpactCount, 1);
    EXPECT_LT(bullet->m_Sweep.c.x, 0.0f);
}

// --- world ------------------------------------------------------------------------------------

TEST(SolverWorld2D, ZeroStepKeepsMotionRaisesEventsAndClearsForces)
{
    // Gravity is on here, so the unchanged velocity shows that a zero step applies none.
    SolverWorldTest2D t;
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(1, 2));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    t.Circle(a, 0.5f);
    t.Circle(b, 0.5f);
    // Force and torque are dropped by the step even though no time passed in which they could act.
    a->m_Force = Vector2f(5, 5);
    a->m_Torque = 3.0f;
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(a->GetPosition(), Vector2f(0, 0));
    EXPECT_EQ(a->m_LinearVelocity, Vector2f(1, 2));
    EXPECT_EQ(a->m_Force, Vector2f(0, 0));
    EXPECT_EQ(a->m_Torque, 0.0f);
    EXPECT_EQ(t.events.begins, 1);
    // Moves the circle away from the other; the end is reported by the next step, again of length
    // 0.
    a->SetTransform(Vector2f(0, 5), 0.0f);
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(t.events.ends, 1);
    EXPECT_EQ(a->m_LinearVelocity, Vector2f(1, 2));
}

namespace
{
// Tries to change the world from inside a contact callback, while a step is running.
struct MeddlingEvents2D : ContactEvents2D
{
    SolverWorld2D* world = nullptr;
    SolverJoint2D* joint = nullptr;
    // Starts as a pointer that is not null, so finding null afterwards proves both that the
    // callback ran and that the creation was refused.
    SolverBody2D* created = reinterpret_cast<SolverBody2D*>(1);
    void OnContactBegin(SolverContact2D*) override
    {
        SolverBodyDef2D def;
        created = world->CreateBody(&def);
        // Reports nothing back; the test reads the joint count instead.
        world->DestroyJoint(joint);
    }
};
} // namespace

TEST(SolverWorld2D, StructuralChangesInsideCallbacksAreRefused)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    MeddlingEvents2D meddler;
    meddler.world = t.world.get();
    // Takes the place of the counting listener, so the counters in the fixture say nothing in this
    // test.
    t.world->InstallContactEvents(&meddler);
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    SolverBody2D* c = t.Body(kSolverDynamicBody, Vector2f(5, 0));
    t.Circle(a, 0.5f);
    t.Circle(b, 0.5f);
    DistanceSolverJointDef2D jd;
    jd.bodyA = a;
    jd.bodyB = c;
    jd.collideConnected = true;
    // Ties a to the far body c, which leaves the touching pair a and b free to raise the event.
    meddler.joint = t.world->CreateJoint(&jd);
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(meddler.created, nullptr);
    EXPECT_EQ(t.world->m_JointCount, 1);
    EXPECT_EQ(t.world->m_BodyCount, 3);
}

TEST(SolverWorld2D, DestroyingABodyEndsEachTouchingContactAndTheWorldCallsNoOne)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* middle = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    // Left and right are 1.8 apart with radii of 0.5, so they touch the middle circle but not each
    // other: two contacts.
    SolverBody2D* left = t.Body(kSolverDynamicBody, Vector2f(-0.9f, 0));
    SolverBody2D* right = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    t.Circle(middle, 0.5f);
    t.Circle(left, 0.5f);
    t.Circle(right, 0.5f);
    t.world->Simulate(0.0f, 8, 3);
    ASSERT_EQ(t.events.begins, 2);
    t.world->DestroyBody(middle);
    // The ends are reported during the destruction, without another step.
    EXPECT_EQ(t.events.ends, 2);
    EXPECT_EQ(t.world->m_BodyCount, 2);

    // A new circle in the gap touches both sides again, which brings the total of begins from 2 to
    // 4.
    SolverBody2D* again = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    t.Circle(again, 0.5f);
    t.world->Simulate(0.0f, 8, 3);
    ASSERT_EQ(t.events.begins, 4);
    int endsBefore = t.events.ends;
    // Two contacts are touching at this point, yet tearing down the world reports no end for them.
    t.world.reset();
    EXPECT_EQ(t.events.ends, endsBefore);
}

namespace
{
// Records the hits and steers the ray by its return value: 0 stops it, -1 ignores the hit and goes
// on, and the hit's own fraction shortens the ray to that point.
struct RayRecorder2D : RayHitCallback2D
{
    float answer = -1.0f; // > 1: answer with the hit fraction
    std::vector<float> fractions;
    float OnRayHit(SolverFixture2D*, const Vector2f&, const Vector2f&, float fraction) override
    {
        fractions.push_back(fraction);
        return answer > 1.0f ? fraction : answer;
    }
};

// Returning false ends the query, so with stopAfter 1 the first fixture found is also the last.
struct OverlapRecorder2D : OverlapCallback2D
{
    int found = 0;
    int stopAfter = 1000;
    bool OnFixtureFound(SolverFixture2D*) override { return ++found < stopAfter; }
};
} // namespace

TEST(SolverWorld2D, RayCastCallbackSteersTheTraversal)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    // Centres at x = 2, 5 and 8, so the near faces are at 1.5, 4.5 and 7.5 and a ray to x = 12
    // crosses all three.
    for (int i = 0; i < 3; ++i)
        t.Box(t.Body(kSolverStaticBody, Vector2f(2.0f + 3.0f * i, 0)), 0.5f, 0.5f);
    t.world->Simulate(0.0f, 8, 3);

    struct RayCase
    {
        float answer;
        size_t reports;
    };
    for (RayCase rc : {RayCase{0.0f, 1u}, RayCase{-1.0f, 3u}})
    {
        RayRecorder2D rec;
        rec.answer = rc.answer;
        t.world->CastRay(&rec, Vector2f(0, 0), Vector2f(12, 0));
        EXPECT_EQ(rec.fractions.size(), rc.reports);
    }
    RayRecorder2D closest;
    closest.answer = 2.0f;
    t.world->CastRay(&closest, Vector2f(0, 0), Vector2f(12, 0));
    ASSERT_FALSE(closest.fractions.empty());
    // The tree does not promise hits from near to far. Since the ray is cut at each hit, a later
    // report cannot lie further away, and the last one is the closest.
    for (size_t i = 1; i < closest.fractions.size(); ++i)
        EXPECT_LE(closest.fractions[i], closest.fractions[i - 1]);
    EXPECT_FLOAT_EQ(closest.fractions.back(), 1.5f / 12.0f); // polygon rays ignore the skin

    OverlapRecorder2D all;
    Aabb2D box;
    box.lower = Vector2f(0, -1);
    // The query ends at x = 6, short of the third box, which begins at 7.5.
    box.upper = Vector2f(6, 1);
    t.world->OverlapBox(&all, box);
    EXPECT_EQ(all.found, 2);
    OverlapRecorder2D first;
    first.stopAfter = 1;
    t.world->OverlapBox(&first, box);
    EXPECT_EQ(first.found, 1);
}

TEST(SolverWorld2D, JointThatForbidsCollisionRefiltersAndItsRemovalRestoresContact)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(0.9f, 0));
    t.Circle(a, 0.5f);
    t.Circle(b, 0.5f);
    t.world->Simulate(0.0f, 8, 3);
    ASSERT_EQ(t.world->GetContactCount(), 1);
    DistanceSolverJointDef2D jd;
    jd.bodyA = a;
    jd.bodyB = b;
    // The present distance, so the joint itself has no error to correct and just the filtering is
    // under test.
    jd.length = 0.9f;
    SolverJoint2D* j = t.world->CreateJoint(&jd);
    ASSERT_NE(j, nullptr);
    // Creating the joint does not remove the contact; it marks it, and the next step filters it
    // again and drops it.
    EXPECT_TRUE(t.world->m_ContactManager.m_ContactList->m_Flags & SolverContact2D::kRefilter);
    t.world->Simulate(0.0f, 8, 3);
    EXPECT_EQ(t.world->GetContactCount(), 0);
    // Put to sleep so that waking through the removal of the joint can be seen.
    a->PutToSleep();
    b->PutToSleep();
    t.world->DestroyJoint(j);
    EXPECT_TRUE(a->IsAwake() && b->IsAwake());
    // The proxies did not move: mark them so the pair is searched for again.
    for (SolverFixture2D* f = a->m_FixtureList; f; f = f->m_Next)
        f->RefreshFilter();
    // With the joint gone the pair passes the filter again.
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_EQ(t.world->GetContactCount(), 1);
}

// --- joints -----------------------------------------------------------------------------------

TEST(SolverJoints2D, FactoryMakesNothingForATypeThatIsNoJoint)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(1, 0));
    // Values outside the range of joint types, on both sides and far off.
    for (int type : {0, 12, -1, 1000})
    {
        SCOPED_TRACE(type);
        SolverJointDef2D def;
        def.type = type;
        def.bodyA = a;
        def.bodyB = b;
        // A new pool shows whether a block was taken before the type was refused.
        SmallBlockPool2D fresh;
        EXPECT_EQ(MakeJoint(&def, &fresh), nullptr);
        EXPECT_EQ(fresh.GetChunkCount(), 0); // nothing allocated
        // The world must stop before it counts the joint or links it into a body's list.
        EXPECT_EQ(t.world->CreateJoint(&def), nullptr);
        EXPECT_EQ(t.world->m_JointCount, 0);
        EXPECT_EQ(a->m_JointList, nullptr);
    }
    // The same two bodies accept a real type, so the refusals above were due to the type alone.
    FrictionSolverJointDef2D fd;
    fd.bodyA = a;
    fd.bodyB = b;
    SolverJoint2D* friction = t.world->CreateJoint(&fd);
    ASSERT_NE(friction, nullptr);
    EXPECT_EQ(friction->m_Type, kSolverFrictionJoint);
    EXPECT_EQ(t.world->m_JointCount, 1);
    t.world->DestroyJoint(friction);
    EXPECT_EQ(t.world->m_JointCount, 0);
    // A joint is linked into the lists of both bodies, so its removal has to clear both.
    EXPECT_EQ(a->m_JointList, nullptr);
    EXPECT_EQ(b->m_JointList, nullptr);
}

TEST(SolverJoints2D, RigidRodIsPulledBackAtMostTheCorrectionLimit)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(2, 0));
    DistanceSolverJointDef2D jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.length = 1.0f;
    SolverJoint2D* joint = t.world->CreateJoint(&jd);
    // The corrections are made in these arrays; the bodies themselves stay where they are.
    JointArrays2D arrays(a, b, 0.02f, false);
    // Has to come first: it stores the slots and masses that the position pass works with.
    joint->PrepareVelocities(arrays.data);
    float previous = 2.0f;
    int iterations = 0;
    bool okay = false;
    while (!okay && iterations < 20)
    {
        okay = joint->SolvePositions(arrays.data);
        float length = Magnitude(arrays.positions[1].c - arrays.positions[0].c);
        // Compares with the length after the previous pass, so the limit is checked for each pass
        // and not for the sum.
        EXPECT_LE(previous - length, 0.2f + 1e-6f);
        previous = length;
        ++iterations;
    }
    EXPECT_TRUE(okay);
    // The rod is 1 too long and loses at most 0.2 per pass, so fewer than five passes cannot be
    // enough.
    EXPECT_GE(iterations, 5);
    EXPECT_NEAR(previous, 1.0f, 0.005f);

    // Coincident anchors: no direction, so no impulse.
    DistanceSolverJointDef2D same;
    same.bodyA = a;
    SolverBody2D* c = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(0, 3));
    same.bodyB = c;
    DistanceSolverJoint2D* coincident = static_cast<DistanceSolverJoint2D*>(t.world->CreateJoint(&same));
    a->m_Sweep.c = Vector2f(0, 0);
    JointArrays2D zero(a, c, 0.02f, false);
    coincident->PrepareVelocities(zero.data);
    coincident->SolveVelocities(zero.data);
    // The direction cannot be normalised at zero length. It becomes zero instead, so no impulse
    // arises and the velocity of (0, 3) passes through untouched.
    EXPECT_EQ(coincident->m_U, Vector2f(0, 0));
    EXPECT_EQ(coincident->m_Impulse, 0.0f);
    EXPECT_EQ(zero.velocities[1].v, Vector2f(0, 3));
    EXPECT_EQ(coincident->ReactionTorque(50.0f), 0.0f);
}

TEST(SolverJoints2D, SpringIsNeverPositionCorrected)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(2, 0));
    t.Circle(b, 0.1f);
    DistanceSolverJointDef2D jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.length = 1.0f;
    // A frequency above zero turns the rigid rod into a spring.
    jd.frequencyHz = 1.0f;
    t.world->CreateJoint(&jd);
    // Start values lie beyond the expected range on the opposite side, so the first step replaces
    // both.
    float minX = 10.0f, maxX = -10.0f;
    for (int i = 0; i < 100; ++i)
    {
        t.world->Simulate(0.02f, 8, 3);
        minX = std::min(minX, b->GetPosition().x);
        maxX = std::max(maxX, b->GetPosition().x);
    }
    // Starting 1 beyond the rest length, the body has to swing well below it. A position
    // correction towards length 1 would stop the motion there.
    EXPECT_LT(minX, 0.5f); // swings past the rest length
    EXPECT_GT(maxX, 1.5f);
}

TEST(SolverJoints2D, FrictionJointWithoutForceAppliesNothing)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(1, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(1, 0));
    FrictionSolverJointDef2D fd;
    fd.bodyA = a;
    fd.bodyB = b;
    // The force and torque limits are left at their defaults, which allow no impulse at all.
    SolverJoint2D* j = t.world->CreateJoint(&fd);
    JointArrays2D arrays(a, b, 0.02f, true);
    // Written into the array alone, so the body itself does not spin.
    arrays.velocities[0].w = 2.0f;
    j->PrepareVelocities(arrays.data);
    j->SolveVelocities(arrays.data);
    EXPECT_EQ(arrays.velocities[0].v, Vector2f(1, 0));
    EXPECT_EQ(arrays.velocities[0].w, 2.0f);
    EXPECT_EQ(j->ReactionForce(50.0f), Vector2f(0, 0));

    FrictionSolverJoint2D* fj = static_cast<FrictionSolverJoint2D*>(j);
    // The limits are read while velocities are solved, so a change here counts without preparing
    // the joint again.
    fj->m_MaxForce = 1.0f;
    fj->m_MaxTorque = 1.0f;
    j->SolveVelocities(arrays.data);
    // The limit is a force, so the impulse of one step is held to 1 * 0.02.
    EXPECT_LE(Magnitude(fj->m_LinearImpulse), 0.02f + 1e-6f);
    EXPECT_LE(std::fabs(fj->m_AngularImpulse), 0.02f + 1e-6f);
    EXPECT_LT(arrays.velocities[0].v.x, 1.0f);
    // Friction has no target position, so there is nothing to correct and the pass reports
    // success.
    EXPECT_TRUE(j->SolvePositions(arrays.data));
}

namespace
{
// Fills in what the base class demands and leaves DumpDefinition alone, so the base version is the
// one that runs.
struct PlainJoint2D : SolverJoint2D
{
    explicit PlainJoint2D(const SolverJointDef2D* def) : SolverJoint2D(def) {}
    Vector2f WorldAnchorA() const override { return Vector2f(); }
    Vector2f WorldAnchorB() const override { return Vector2f(); }
    Vector2f ReactionForce(float) const override { return Vector2f(); }
    float ReactionTorque(float) const override { return 0.0f; }
    void PrepareVelocities(const SolverData2D&) override {}
    void SolveVelocities(const SolverData2D&) override {}
    bool SolvePositions(const SolverData2D&) override { return true; }
};
} // namespace

TEST(SolverJoints2D, DumpPrintsTheDefinitionText)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(1, 0));
    // The text names bodies by island index. No step has run to assign one, so it is set here.
    a->m_IslandIndex = 0;
    b->m_IslandIndex = 1;
    DistanceSolverJointDef2D jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.localAnchorA = Vector2f(1, 2);
    SolverJoint2D* j = t.world->CreateJoint(&jd);
    testing::internal::CaptureStdout();
    j->DumpDefinition();
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("  b2DistanceJointDef jd;\n  jd.bodyA = bodies[0];\n  jd.bodyB = bodies[1];\n"),
              std::string::npos);
    // Fifteen digits after the point are more than a float needs, so the printed text reads back
    // as the same value.
    EXPECT_NE(text.find("\n  jd.localAnchorA.Set(1.000000000000000e+00f, 2.000000000000000e+00f);\n"),
              std::string::npos);
    EXPECT_NE(text.find("  jd.length = 1.000000000000000e+00f;\n"), std::string::npos);
    EXPECT_NE(text.find("  joints[0] = m_world->CreateJoint(&jd);\n"), std::string::npos);

    FrictionSolverJointDef2D fd;
    fd.bodyA = a;
    fd.bodyB = b;
    fd.maxTorque = 0.5f;
    SolverJoint2D* f = t.world->CreateJoint(&fd);
    testing::internal::CaptureStdout();
    f->DumpDefinition();
    text = testing::internal::GetCapturedStdout();
    // Position 0: the dump starts with this line and nothing is printed before it.
    EXPECT_EQ(text.find("  b2FrictionJointDef jd;\n"), 0u);
    // The search text spans the line break, so the torque has to be the last value before the line
    // that creates the joint.
    EXPECT_NE(text.find("  jd.maxTorque = 5.000000000000000e-01f;\n  joints[0]"), std::string::npos);

    SolverJointDef2D pd;
    // A real joint type, yet the general message still appears: the text depends on the class's
    // override and not on the stored type.
    pd.type = kSolverWeldJoint;
    pd.bodyA = a;
    pd.bodyB = b;
    PlainJoint2D plain(&pd);
    testing::internal::CaptureStdout();
    plain.DumpDefinition();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "// Dump is not supported for this joint type.\n");
}
