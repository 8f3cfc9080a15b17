// The wheel joint: a rigid line constraint without spring or motor carries no impulse from
// one step to the next, a spring warm-starts, and the free axis stays free.

#include "Runtime/Physics2D/Solver/Tests/SolverWorldFixture2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
WheelSolverJoint2D* Wheel(SolverWorldTest2D& t, SolverBody2D* a, SolverBody2D* b, const Vector2f& axis,
                          float frequency)
{
    WheelSolverJointDef2D def;
    def.Initialize(a, b, b->m_Sweep.c, axis);
    def.collideConnected = true;
    def.frequencyHz = frequency;
    def.dampingRatio = 0.7f;
    return static_cast<WheelSolverJoint2D*>(t.world->CreateJoint(&def));
}

TEST(SolverWheelJoint2D, InitializeTakesLocalAnchorsAndAxis)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* a = t.Body(kSolverStaticBody, Vector2f(1, 2));
    SolverBody2D* b = t.Body(kSolverDynamicBody, Vector2f(4, 6));
    WheelSolverJointDef2D def;
    def.Initialize(a, b, Vector2f(4, 6), Vector2f(0, 2));
    EXPECT_EQ(def.localAnchorA.x, 3.0f);
    EXPECT_EQ(def.localAnchorA.y, 4.0f);
    EXPECT_EQ(def.localAnchorB.x, 0.0f);
    EXPECT_EQ(def.localAxisA.y, 2.0f); // not normalised
    EXPECT_EQ(def.type, kSolverWheelJoint);
}

TEST(SolverWheelJoint2D, RigidLineKeepsTheBodyOnItsAxisWithoutCarriedImpulse)
{
    SolverWorldTest2D t(Vector2f(0, -10));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* body = t.Body(kSolverDynamicBody, Vector2f(2, 3), Vector2f(1, 0));
    t.Box(body, 0.5f, 0.5f);
    // Free along x: gravity is held, the sideways motion goes on.
    WheelSolverJoint2D* joint = Wheel(t, ground, body, Vector2f(1, 0), 0.0f);
    ASSERT_NE(joint, nullptr);
    for (int i = 0; i < 20; ++i)
    {
        t.world->Simulate(0.02f, 8, 3);
        // Neither spring nor motor: no impulse survives into the next step.
        EXPECT_EQ(joint->m_SpringImpulse, 0.0f);
        EXPECT_EQ(joint->m_MotorImpulse, 0.0f);
    }
    EXPECT_NEAR(body->GetPosition().y, 3.0f, 1e-3f);
    EXPECT_GT(body->GetPosition().x, 2.3f);
    EXPECT_NE(joint->ReactionForce(50.0f).y, 0.0f);
}

TEST(SolverWheelJoint2D, SpringPullsBackAlongTheAxis)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* body = t.Body(kSolverDynamicBody, Vector2f(0, 0), Vector2f(5, 0));
    t.Box(body, 0.5f, 0.5f);
    WheelSolverJoint2D* joint = Wheel(t, ground, body, Vector2f(1, 0), 2.0f);
    float furthest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        t.world->Simulate(0.02f, 8, 3);
        furthest = std::fmax(furthest, body->GetPosition().x);
    }
    EXPECT_GT(furthest, 0.1f);
    EXPECT_LT(std::fabs(body->GetPosition().x), furthest);
    (void)joint;
}
} // namespace
