// A rigid body moved by an animator's built-in root motion: a kinematic body takes the
// payload (position by the delta, the rotation as given) and marks it handled; a payload
// already handled leaves it alone.

#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

using namespace phystest;

namespace
{
class RigidbodyRootMotionTest : public ::testing::Test, public PhysicsFixture
{
};

TEST_F(RigidbodyRootMotionTest, AKinematicBodyTakesThePayloadUnlessItWasHandled)
{
    struct Case
    {
        const char* name;
        bool alreadyHandled;
        float expectedX;
    };
    const Case cases[] = {
        {"taken", false, 3.25f},
        {"already handled", true, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = Keep(NewBody("body", Vector3f(3.0f, 1.0f, 0.0f)));
        AddComponent<BoxCollider>(go);
        Rigidbody* body = AddComponent<Rigidbody>(go);
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        Activate(go);
        Rigidbody::RootMotion motion;
        motion.deltaPosition = Vector3f(0.25f, 0.0f, 0.0f);
        motion.rotation = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
        motion.gravityWeight = 1.0f;
        motion.handled = c.alreadyHandled;
        MessageData data;
        data.SetData(&motion, kMessageParamRootMotion);
        ASSERT_EQ(100006, data.type);
        go->SendMessageAny(kAnimatorMoveBuiltin, data);
        EXPECT_TRUE(motion.handled);
        EXPECT_NEAR(c.expectedX, body->GetPosition().x, 1e-5f);
        EXPECT_NEAR(1.0f, body->GetPosition().y, 1e-5f);
        EXPECT_NEAR(c.alreadyHandled ? 0.0f : 0.70710678f, body->GetRotation().y, 1e-5f);
    }
}
} // namespace
