// The hinge, slider and distance joint components over their solver joints: limits and motors
// handed on in radians, read-outs, the kept reference angle, and the rope.

#include "Runtime/Physics2D/Tests/Physics2DTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace phys2dtest;

// Each test sets values on a joint component, then reads the solver joint behind it or steps the
// world and checks the motion. Box supplies an active dynamic body, and Joint adds a component to
// it and wakes it, after which GetSolverJoint is expected to return an object. No test connects a
// second body, so each joint holds its box to the ground. A solver pointer has to be fetched again
// after any call that rebuilds the joint.
class Joint2DTest : public Physics2DTest
{
protected:
    // A dynamic box at the position, active, with its rigid body.
    Rigidbody2D* Box(const char* name, const Vector3f& position)
    {
        Zelva::GameObject* go = Object2D(name, position);
        Rigidbody2D* body = Add<Rigidbody2D>(go);
        Add<BoxCollider2D>(go)->SetSize(Vector2f(0.2f, 0.2f));
        go->Activate();
        return body;
    }
    template <class J> J* Joint(Rigidbody2D* body)
    {
        J* joint = Add<J>(&body->GetGameObject());
        joint->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return joint;
    }
};

TEST_F(Joint2DTest, HingeLimitsAreStoredAsGivenAndHandedOnInOrder)
{
    HingeJoint2D* hinge = Joint<HingeJoint2D>(Box("door", Vector3f(0, 0, 0)));
    auto* revolute = static_cast<RevoluteSolverJoint2D*>(hinge->GetSolverJoint());
    ASSERT_NE(revolute, nullptr);
    JointAngleLimits2D limits;
    // The lower angle is above the upper on purpose: the component must return 30 and -10
    // unchanged, while the solver receives them sorted.
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -10.0f;
    hinge->SetLimits(limits);
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, 30.0f);
    EXPECT_EQ(hinge->GetLimits().m_UpperAngle, -10.0f);
    EXPECT_TRUE(revolute->m_EnableLimit);
    // -10 degrees is -0.1745 rad and 30 degrees is 0.5236 rad, so the solver's lower limit comes
    // from the component's upper one.
    EXPECT_FLOAT_EQ(revolute->m_LowerAngle, -0.17453292f);
    EXPECT_FLOAT_EQ(revolute->m_UpperAngle, 0.52359878f);

    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    motor.m_MaximumMotorForce = 5.0f;
    // Switching the motor off first shows that SetMotor turns it on again by itself.
    hinge->SetUseMotor(false);
    hinge->SetMotor(motor);
    EXPECT_TRUE(revolute->m_EnableMotor);
    EXPECT_FLOAT_EQ(revolute->m_MotorSpeed, 3.1415927f);
    EXPECT_EQ(revolute->m_MaxMotorTorque, 5.0f);
    hinge->SetUseLimits(false);
    EXPECT_FALSE(revolute->m_EnableLimit);
}

TEST_F(Joint2DTest, HingeReadOutsScaleTheImpulsesByTheTimeStep)
{
    Settings().SetGravity(Vector2f(0.0f, -10.0f));
    Rigidbody2D* body = Box("pendulum", Vector3f(2, 0, 0));
    HingeJoint2D* hinge = Joint<HingeJoint2D>(body);
    // The body sits at x = 2, so a local anchor of -2 puts the pivot at the world origin, which
    // makes the distance checked at the end the arm's length.
    hinge->SetAnchor(Vector2f(-2.0f, 0.0f));
    hinge->SetConnectedAnchor(Vector2f(0.0f, 0.0f));
    Steps(5);
    auto* revolute = static_cast<RevoluteSolverJoint2D*>(hinge->GetSolverJoint());
    ASSERT_NE(revolute, nullptr);
    // With a zero impulse the scaled comparison below would hold for any factor. The factor is 1 /
    // 0.02 = 50.
    ASSERT_NE(revolute->m_Impulse.x, 0.0f);
    const Vector2f force = hinge->GetReactionForce(0.02f);
    EXPECT_FLOAT_EQ(force.x, 50.0f * revolute->m_Impulse.x);
    EXPECT_FLOAT_EQ(force.y, 50.0f * revolute->m_Impulse.y);
    EXPECT_EQ(hinge->GetReactionForce(0.0f), Vector2f(0, 0));
    EXPECT_EQ(hinge->GetMotorTorque(0.00005f), 0.0f);
    // The arm falls clockwise about the pivot; body B is the ground, so the angle grows.
    EXPECT_GT(hinge->GetJointAngle(), 0.0f);
    EXPECT_GT(hinge->GetJointSpeed(), 0.0f);
    EXPECT_NEAR(Magnitude(body->GetPosition()), 2.0f, 0.01f);
}

TEST_F(Joint2DTest, HingeKeepsItsReferenceAngleAcrossReenablingAndMeasuresAnewForANewBody)
{
    Rigidbody2D* body = Box("wing", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = Joint<HingeJoint2D>(body);
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge->GetReferenceAngle(), 0.0f);
    // Turning the solver body by 0.5 rad after the joint exists makes a kept reference angle (0)
    // distinguishable from a newly measured one.
    body->GetBody()->SetTransform(Vector2f(0, 0), 0.5f);
    hinge->SetEnabled(false);
    EXPECT_EQ(hinge->GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge->GetJointAngle(), 0.0f);
    hinge->SetEnabled(true);
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge->GetReferenceAngle(), 0.0f);
    // Setting the connected body measures the angle again, even though null still means the
    // ground.
    hinge->SetConnectedBody(0);
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    // Ground angle 0 less the body's 0.5.
    EXPECT_NEAR(hinge->GetReferenceAngle(), -0.5f * 57.29578f, 1e-3f);
}

TEST_F(Joint2DTest, SliderLimitsAndMotorReachThePrismaticJoint)
{
    SliderJoint2D* slider = Joint<SliderJoint2D>(Box("lift", Vector3f(0, 0, 0)));
    auto* prismatic = static_cast<PrismaticSolverJoint2D*>(slider->GetSolverJoint());
    ASSERT_NE(prismatic, nullptr);
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 5.0f;
    limits.m_UpperTranslation = 2.0f;
    slider->SetLimits(limits);
    // Unlike the hinge, the slider changes what it stores: an upper limit of 2 below the lower
    // limit of 5 is raised to 5.
    EXPECT_EQ(slider->GetLimits().m_LowerTranslation, 5.0f);
    EXPECT_EQ(slider->GetLimits().m_UpperTranslation, 5.0f);
    EXPECT_EQ(prismatic->m_LowerTranslation, 5.0f);
    EXPECT_EQ(prismatic->m_UpperTranslation, 5.0f);
    EXPECT_TRUE(prismatic->m_EnableLimit);

    JointMotor2D motor;
    motor.m_MotorSpeed = 3.0f; // units per second, not converted
    slider->SetMotor(motor);
    EXPECT_EQ(prismatic->m_MotorSpeed, 3.0f);
    // The test sets no maximum force, so 10000 arrives without being asked for.
    EXPECT_EQ(prismatic->m_MaxMotorForce, 10000.0f);
    Steps(1);
    EXPECT_EQ(slider->GetLimitState(), kSolverEqualLimits);

    // The local struct still holds the upper value 2, because the earlier adjustment touched only
    // the component's copy. The range is now -1 to 2, with room for the motor to run.
    limits.m_LowerTranslation = -1.0f;
    slider->SetLimits(limits);
    Steps(2);
    EXPECT_EQ(slider->GetLimitState(), kSolverInactiveLimit);
    EXPECT_NEAR(slider->GetJointSpeed(), 3.0f, 0.01f);
    Steps(150);
    EXPECT_EQ(slider->GetLimitState(), kSolverAtUpperLimit);
    EXPECT_NEAR(slider->GetJointTranslation(), 2.0f, 0.01f); // the upper limit given above

    // A new axis rebuilds the joint.
    slider->SetAngle(90.0f);
    // The rebuild leaves the earlier prismatic pointer stale, so the joint is fetched anew. An
    // angle of 90 degrees gives the axis (0, 1).
    auto* rebuilt = static_cast<PrismaticSolverJoint2D*>(slider->GetSolverJoint());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NEAR(rebuilt->m_LocalXAxisA.y, 1.0f, 1e-6f);
}

TEST_F(Joint2DTest, DistanceJointWithOnlyAMaximumIsARope)
{
    Settings().SetGravity(Vector2f(0.0f, -10.0f));
    Rigidbody2D* body = Box("weight", Vector3f(0, -1, 0));
    Zelva::GameObject& go = body->GetGameObject();
    // The Joint helper is not used here because it wakes the component at once, and the distance
    // and the rope mode are to be in place before the solver joint is created.
    DistanceJoint2D* joint = Add<DistanceJoint2D>(&go);
    joint->SetDistance(2.0f);
    joint->SetMaxDistanceOnly(true);
    joint->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    auto* rope = static_cast<RopeSolverJoint2D*>(joint->GetSolverJoint());
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->m_Type, kSolverRopeJoint);
    EXPECT_EQ(rope->m_MaxLength, 2.0f);
    joint->SetDistance(2.5f);
    EXPECT_EQ(joint->GetSolverJoint(), rope); // changed in place
    EXPECT_EQ(rope->m_MaxLength, 2.5f);
    // The weight starts 1 below the origin, so the rope is slack and the weight falls until 2.5
    // stops it. The bounds allow 0.01 of stretch and a small rebound.
    Steps(100);
    EXPECT_LE(-body->GetPosition().y, 2.51f);
    EXPECT_GT(-body->GetPosition().y, 2.3f);
    // A length change keeps the solver joint, but leaving rope mode needs another joint type, so
    // the pointer must be read again.
    joint->SetMaxDistanceOnly(false);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetSolverJoint()->m_Type, kSolverDistanceJoint);
}
} // namespace
