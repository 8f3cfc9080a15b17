// The constant force behaviour: its four pushes reach the body each fixed step, in world and
// in local space, and a missing body is reported at every step.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

using namespace phystest;

namespace
{
class ConstantForceTest : public ::testing::Test, public PhysicsFixture
{
};
} // namespace

TEST_F(ConstantForceTest, ItsForcesAndTorquesPushTheBodyEveryStep)
{
    Zelva::GameObject* go = Keep(NewBody("pushed", Vector3f(0.0f, 10.0f, 0.0f)));
    // Turned a quarter about y: local x is world -z.
    go->QueryComponentTransform()->SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    body->SetUseGravity(false);
    ConstantForce* push = AddComponent<ConstantForce>(go);
    Activate(go);
    push->SetForce(Vector3f(0.0f, 1.0f, 0.0f));
    push->SetRelativeForce(Vector3f(2.0f, 0.0f, 0.0f));
    push->SetTorque(Vector3f(0.0f, 0.0f, 0.5f));
    push->SetRelativeTorque(Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 10; ++i)
    {
        push->FixedUpdate();
        Manager().FixedUpdate();
    }
    // 1 kg, 10 steps of 0.02 s: a velocity of force x 0.2 s.
    const Vector3f v = body->GetVelocity();
    EXPECT_NEAR(0.2f, v.y, 1e-3f);
    EXPECT_NEAR(-0.4f, v.z, 1e-3f) << "the relative force along the body's x";
    EXPECT_NEAR(0.0f, v.x, 1e-3f);
    EXPECT_GT(body->GetAngularVelocity().z, 0.0f);
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(ConstantForceTest, WithoutABodyEveryStepLogsAnError)
{
    Zelva::GameObject* go = Keep(NewBody("alone", Vector3f(0.0f, 0.0f, 0.0f)));
    ConstantForce* push = AddComponent<ConstantForce>(go);
    Activate(go);
    for (int i = 0; i < 3; ++i)
        push->FixedUpdate();
    EXPECT_EQ(3, gotest::CountLogged("ConstantForce requires a Rigidbody component, but non is present."));
}
