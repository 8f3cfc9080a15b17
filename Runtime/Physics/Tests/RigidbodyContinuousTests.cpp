// Continuous collision detection of a rigid body: which fast bodies cannot pass a thin
// collider, whatever its shapes are and whenever they came.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace phystest;

namespace
{
enum Shapes
{
    kOneCollider,
    kCompound,          // two colliders on the body
    kColliderAfterMode, // the collider's shape comes after the mode was set
    kColliderResized,   // the collider grows to its size after the mode was set
};
enum Target
{
    kStaticPlank,
    kDynamicBody,
    kKinematicPaddle,
};

const float kStep = 0.02f; // the fixed step without a time manager
const float kBallRadius = 0.05f;
const int kStartPoints = 6;

class RigidbodyContinuousTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // Throws a 0.1 m ball at the speed along +x at a 5 cm thick target whose near face is at
    // `place`, the ball's centre starting `gap` before it; whether the ball ended beyond it.
    bool Passes(int mode, Shapes shapes, Target target, float speed, float gap)
    {
        m_Place += 10.0f;
        Zelva::GameObject* wall = Keep(NewBody("target", Vector3f(0.025f, 0.0f, m_Place)));
        BoxCollider* box = AddComponent<BoxCollider>(wall);
        box->SetSize(Vector3f(0.05f, 3.0f, 3.0f));
        if (target != kStaticPlank)
        {
            Rigidbody* body = AddComponent<Rigidbody>(wall);
            body->SetUseGravity(false);
            body->SetMass(1000.0f);
            body->SetIsKinematic(target == kKinematicPaddle);
        }
        Activate(wall);

        Zelva::GameObject* ball = Keep(NewBody("ball", Vector3f(-gap, 0.0f, m_Place)));
        SphereCollider* sphere = AddComponent<SphereCollider>(ball);
        sphere->SetRadius(shapes == kColliderResized ? 0.001f : kBallRadius);
        if (shapes == kCompound)
        {
            SphereCollider* second = AddComponent<SphereCollider>(ball);
            second->SetRadius(0.03f);
            second->SetCenter(Vector3f(0.0f, 0.04f, 0.0f));
        }
        if (shapes == kColliderAfterMode)
            sphere->SetEnabled(false);
        Rigidbody* body = AddComponent<Rigidbody>(ball);
        body->SetUseGravity(false);
        body->SetCollisionDetectionMode(mode);
        Activate(ball);
        if (shapes == kColliderAfterMode)
            sphere->SetEnabled(true);
        if (shapes == kColliderResized)
            sphere->SetRadius(kBallRadius);
        body->SetVelocity(Vector3f(speed, 0.0f, 0.0f));
        const int steps = static_cast<int>((gap + 2.0f) / (speed * kStep)) + 3;
        for (int i = 0; i < steps; ++i)
            Manager().FixedUpdate();
        const float x = ball->QueryComponentTransform()->GetPosition().x;
        EXPECT_TRUE(std::isfinite(x));
        return x > wall->QueryComponentTransform()->GetPosition().x;
    }

private:
    float m_Place = 0.0f;
};
} // namespace

// Every pair the filter makes continuous (a continuous body against static colliders, a
// continuous-dynamic one against every body, kinematic ones included) holds the ball at every
// start point within one step's travel; a discrete ball passes at most of them (the control).
TEST_F(RigidbodyContinuousTest, AFastBallNeverPassesWhatItsModeSweepsAgainst)
{
    const char* const modeNames[] = {"discrete", "continuous", "continuous dynamic"};
    const char* const shapeNames[] = {"one collider", "two colliders", "collider after the mode",
                                      "collider resized after the mode"};
    const char* const targetNames[] = {"static plank", "dynamic body", "kinematic paddle"};
    for (int mode = 0; mode < 3; ++mode)
        for (int shapes = kOneCollider; shapes <= kColliderResized; ++shapes)
            for (int target = kStaticPlank; target <= kKinematicPaddle; ++target)
                for (float speed : {30.0f, 80.0f})
                {
                    const std::string name = std::string(modeNames[mode]) + ", " + shapeNames[shapes] + ", " +
                                             targetNames[target] + ", " + std::to_string(int(speed)) + " m/s";
                    SCOPED_TRACE(name);
                    const bool continuous = (mode == 1 && target == kStaticPlank) || mode == 2;
                    if (mode == 1 && !continuous)
                        continue; // a continuous body meets moving ones discretely: no claim
                    int passed = 0;
                    for (int i = 0; i < kStartPoints; ++i)
                    {
                        const float gap = 1.0f + speed * kStep * float(i) / float(kStartPoints);
                        passed +=
                            Passes(mode, static_cast<Shapes>(shapes), static_cast<Target>(target), speed, gap)
                                ? 1
                                : 0;
                    }
                    if (continuous)
                        EXPECT_EQ(0, passed) << "start points passed";
                    else
                        EXPECT_GT(passed, kStartPoints / 2) << "start points passed";
                }
}

// A continuous ball whose collider is shrunk to nothing keeps moving without a NaN, and held
// at its full size it still stops at the plank.
TEST_F(RigidbodyContinuousTest, AColliderResizedToNothingWhileContinuousStaysFinite)
{
    Zelva::GameObject* wall = Keep(NewBody("plank", Vector3f(0.025f, 0.0f, -50.0f)));
    AddComponent<BoxCollider>(wall)->SetSize(Vector3f(0.05f, 3.0f, 3.0f));
    Activate(wall);
    Zelva::GameObject* ball = Keep(NewBody("ball", Vector3f(-1.0f, 0.0f, -50.0f)));
    SphereCollider* sphere = AddComponent<SphereCollider>(ball);
    sphere->SetRadius(kBallRadius);
    Rigidbody* body = AddComponent<Rigidbody>(ball);
    body->SetUseGravity(false);
    body->SetCollisionDetectionMode(2);
    Activate(ball);
    sphere->SetRadius(0.0f);
    body->SetVelocity(Vector3f(80.0f, 0.0f, 0.0f));
    for (int i = 0; i < 5; ++i)
        Manager().FixedUpdate();
    const Vector3f p = ball->QueryComponentTransform()->GetPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    body->SetPosition(Vector3f(-1.0f, 0.0f, -50.0f));
    sphere->SetRadius(kBallRadius);
    body->SetVelocity(Vector3f(80.0f, 0.0f, 0.0f));
    for (int i = 0; i < 5; ++i)
        Manager().FixedUpdate();
    EXPECT_LT(ball->QueryComponentTransform()->GetPosition().x, 0.0f) << "held at the plank again";
}

// A joint that keeps its bodies from colliding keeps a continuous one from stopping at the other:
// a ball free to slide along its joint passes the plank it is jointed to, and stops at it once
// the joint lets them collide.
TEST_F(RigidbodyContinuousTest, AJointedBodyThatMayNotCollideIsNotSweptAgainst)
{
    for (int collide = 0; collide < 2; ++collide)
    {
        SCOPED_TRACE(collide ? "the joint lets them collide" : "the joint keeps them apart");
        const float z = 100.0f + 10.0f * collide;
        Zelva::GameObject* plank = Keep(NewBody("plank", Vector3f(0.025f, 0.0f, z)));
        AddComponent<BoxCollider>(plank)->SetSize(Vector3f(0.05f, 3.0f, 3.0f));
        Rigidbody* plankBody = AddComponent<Rigidbody>(plank);
        plankBody->SetIsKinematic(true);
        Activate(plank);
        Zelva::GameObject* ball = Keep(NewBody("ball", Vector3f(-1.0f, 0.0f, z)));
        AddComponent<SphereCollider>(ball)->SetRadius(kBallRadius);
        Rigidbody* body = AddComponent<Rigidbody>(ball);
        body->SetUseGravity(false);
        body->SetCollisionDetectionMode(2);
        ConfigurableJoint* joint = AddComponent<ConfigurableJoint>(ball);
        Activate(ball);
        for (int axis = 0; axis < 6; ++axis)
            joint->SetMotion(axis, 2);
        joint->SetConnectedBody(PPtr<Rigidbody>(plankBody));
        joint->SetEnableCollision(collide != 0);
        body->SetVelocity(Vector3f(80.0f, 0.0f, 0.0f));
        for (int i = 0; i < 4; ++i)
            Manager().FixedUpdate();
        const float x = ball->QueryComponentTransform()->GetPosition().x;
        if (collide)
            EXPECT_LT(x, 0.0f) << "held at the plank";
        else
            EXPECT_GT(x, 1.0f) << "passed the plank it may not collide with";
    }
}
