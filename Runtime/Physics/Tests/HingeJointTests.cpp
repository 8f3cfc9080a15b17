// Hinge joints: the switch between the kit's revolute and D6 joints as motor and spring
// change, the negated and clamped limits, the motor turning the body, and the angle's range.

#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace phystest;

namespace
{
// Drives a HingeJoint through its setters and checks three views of it against each other: the
// values it stores, the PhysX joint it builds from them, and the motion of the body. The kit joint
// is a revolute or a D6 joint depending on the motor and spring switches, so a setter can replace
// it, and a pointer from GetKitJoint has to be fetched again after such a change. Hinge() leaves
// its object inactive so that a test can choose the settings first and call Activate when it wants
// the joint built.
class HingeJointTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // A weightless unit box on a hinge about y to the world, not yet active.
    HingeJoint* Hinge(Zelva::GameObject** out = nullptr)
    {
        Zelva::GameObject* go = Keep(NewBody("wheel", Vector3f(0.0f, 5.0f, 0.0f)));
        AddComponent<BoxCollider>(go);
        AddComponent<Rigidbody>(go)->SetUseGravity(false);
        HingeJoint* hinge = AddComponent<HingeJoint>(go);
        hinge->SetAxis(Vector3f(0.0f, 1.0f, 0.0f));
        if (out != nullptr)
            *out = go;
        return hinge;
    }
};

// Compares exactly, without a tolerance. A quaternion and its negation are the same rotation but
// count as different here, so the frames have to come through a rebuild unchanged, not merely
// equivalent.
bool SamePose(const physx::PxTransform& a, const physx::PxTransform& b)
{
    return a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.q.x == b.q.x && a.q.y == b.q.y &&
           a.q.z == b.q.z && a.q.w == b.q.w;
}
} // namespace

TEST_F(HingeJointTest, TheSpringAloneMakesAD6JointAndTheMotorARevoluteOne)
{
    Zelva::GameObject* go = nullptr;
    HingeJoint* hinge = Hinge(&go);
    JointSpring spring;
    spring.spring = 10.0f;
    spring.targetPosition = 400.0f;
    hinge->SetSpring(spring);
    // The target is clamped, not wrapped: 400 degrees becomes 180, where wrapping would give 40.
    EXPECT_EQ(180.0f, hinge->GetSpring().targetPosition);
    hinge->SetUseSpring(true);
    Activate(go);
    ASSERT_NE(nullptr, hinge->GetKitJoint());
    EXPECT_EQ(261u, hinge->GetKitJoint()->getConcreteType());
    auto* d6 = static_cast<physx::PxD6Joint*>(hinge->GetKitJoint());
    EXPECT_EQ(10.0f, d6->getDrive(physx::PxD6Drive::eTWIST).stiffness);
    EXPECT_EQ(physx::PxD6Motion::eFREE, d6->getMotion(physx::PxD6Axis::eTWIST));
    // Both frames are copied by value now, because turning the motor on replaces the joint and d6
    // then no longer points to the hinge's joint.
    const physx::PxTransform frame0 = d6->getLocalPose(0), frame1 = d6->getLocalPose(1);

    hinge->SetUseMotor(true);
    physx::PxJoint* revolute = hinge->GetKitJoint();
    ASSERT_NE(nullptr, revolute);
    EXPECT_EQ(physx::PxJointConcreteType::eREVOLUTE, revolute->getConcreteType());
    EXPECT_TRUE(SamePose(frame0, revolute->getLocalPose(0)));
    EXPECT_TRUE(SamePose(frame1, revolute->getLocalPose(1)));
    EXPECT_EQ(hinge, revolute->userData) << "the rebuild ends with the base's settings";
    EXPECT_NE(0u, static_cast<physx::PxRevoluteJoint*>(revolute)->getRevoluteJointFlags() &
                      physx::PxRevoluteJointFlag::eDRIVE_ENABLED);

    // Motor off again: back to D6; then the spring off keeps the D6 joint with no drive.
    hinge->SetUseMotor(false);
    // The spring switch stayed on while the motor ran, so turning the motor off is enough to bring
    // the D6 joint back.
    ASSERT_EQ(261u, hinge->GetKitJoint()->getConcreteType());
    physx::PxJoint* kept = hinge->GetKitJoint();
    hinge->SetUseSpring(false);
    // Comparing pointers shows more than comparing types: the joint was not rebuilt, and its twist
    // drive was cleared in place.
    EXPECT_EQ(kept, hinge->GetKitJoint());
    EXPECT_EQ(0.0f, static_cast<physx::PxD6Joint*>(kept)->getDrive(physx::PxD6Drive::eTWIST).stiffness);
}

TEST_F(HingeJointTest, LimitsAreNegatedClampedAndOrdered)
{
    Zelva::GameObject* go = nullptr;
    HingeJoint* hinge = Hinge(&go);
    hinge->SetUseLimits(true);
    JointLimits limits;
    limits.min = 30.0f;
    limits.max = -200.0f;
    hinge->SetLimits(limits);
    EXPECT_EQ(-200.0f, hinge->GetLimits().min) << "stored ordered";
    EXPECT_EQ(30.0f, hinge->GetLimits().max);
    Activate(go);
    auto* revolute = static_cast<physx::PxRevoluteJoint*>(hinge->GetKitJoint());
    ASSERT_EQ(physx::PxJointConcreteType::eREVOLUTE, revolute->getConcreteType());
    EXPECT_NE(0u, revolute->getRevoluteJointFlags() & physx::PxRevoluteJointFlag::eLIMIT_ENABLED);
    // Negating swaps the ends. The stored minimum of -200 becomes 200 and is clamped to 177 as the
    // upper limit, while the stored maximum of 30 becomes the lower limit of -30. The clamp
    // touches the kit's value alone; GetLimits still gives -200.
    EXPECT_EQ(JointRadians(177.0f), revolute->getLimit().upper) << "-200 degrees, negated and clamped";
    EXPECT_EQ(JointRadians(-30.0f), revolute->getLimit().lower);
    EXPECT_EQ(0.2f, revolute->getLimit().contactDistance);

    // Equal limits lock the twist of a D6 joint.
    JointSpring spring;
    spring.spring = 1.0f;
    hinge->SetSpring(spring);
    hinge->SetUseSpring(true);
    limits.min = limits.max = 10.0f;
    hinge->SetLimits(limits);
    // Switching the spring on without a motor has replaced the revolute joint, so the old pointer
    // must not be used from here on.
    auto* d6 = static_cast<physx::PxD6Joint*>(hinge->GetKitJoint());
    ASSERT_EQ(261u, d6->getConcreteType());
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eTWIST));
}

TEST_F(HingeJointTest, TheMotorTurnsTheBodyAndTheAngleStaysInRange)
{
    Zelva::GameObject* go = nullptr;
    HingeJoint* hinge = Hinge(&go);
    JointMotor motor;
    motor.targetVelocity = 360.0f;
    motor.force = 1000.0f;
    hinge->SetMotor(motor);
    hinge->SetUseMotor(true);
    Activate(go);
    EXPECT_EQ(0.0f, hinge->GetAngle());
    float largest = 0.0f;
    // 100 steps of 0.02 s at 360 degrees per second make 720 degrees, so the angle has to wrap on
    // the way. A step turns about 7.2 degrees, so some reading falls within 4 degrees of the half
    // turn, well above the 170 asked for below.
    for (int i = 0; i < 100; ++i)
    {
        Manager().FixedUpdate();
        const float angle = hinge->GetAngle();
        EXPECT_GE(angle, -180.0f);
        EXPECT_LE(angle, 180.0f);
        largest = std::max(largest, std::fabs(angle));
    }
    EXPECT_GT(largest, 170.0f) << "two turns in two seconds";
    EXPECT_NEAR(360.0f, std::fabs(hinge->GetVelocity()), 5.0f);
    EXPECT_NEAR(5.0f, go->QueryComponentTransform()->GetPosition().y, 0.01f) << "held on its axis";
}

TEST_F(HingeJointTest, OldLimitsWithOneBouncePerEndLoadTheLargerOne)
{
    HingeJoint* source = Hinge();
    JointLimits limits;
    limits.min = -30.0f;
    limits.max = 40.0f;
    limits.bounciness = 0.75f;
    source->SetLimits(limits);
    TypeTree tree;
    // The tree describes the layout of the bytes written next. Both come from the same object with
    // the same last argument, so the reader can find its way through the bytes by the tree.
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // The limits' only "bounciness" stored under its old name for the upper end.
    lighttest::RenameTreeField(tree, "bounciness", "maxBounce");
    HingeJoint* target = Hinge();
    ASSERT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    // The tree has no bounce for the lower end, so 0.75 has to come in through the renamed field.
    EXPECT_EQ(0.75f, target->GetLimits().bounciness);
    EXPECT_EQ(-30.0f, target->GetLimits().min);
    EXPECT_EQ(40.0f, target->GetLimits().max);
    EXPECT_EQ(0.2f, target->GetLimits().bounceMinVelocity);
}

// A target and its read-back agree, and the body turns the way both say: the motor's speed,
// the spring's target angle and the limits' range, each read back through the hinge's angle
// and velocity and seen in the body's own turn about the hinge axis (either way up).
TEST_F(HingeJointTest, MotorSpringAndLimitsTurnTheBodyTheWayTheHingeReads)
{
    enum Kind
    {
        kMotor,
        kSpring,
        kLimits,
        kSpringAndLimits,
    };
    struct Case
    {
        const char* name;
        Kind kind;
        Vector3f axis;
        // For kLimits this is the push instead, an angular velocity in radians per second: 3 is
        // about 172 degrees per second.
        float value; // motor speed or spring target, degrees (per second)
        float min, max;
        float expected; // speed, resting angle, or (limits) the end the push ends at
    };
    const Vector3f up(0.0f, 1.0f, 0.0f), down(0.0f, -1.0f, 0.0f);
    const Case cases[] = {
        {"motor +90", kMotor, up, 90.0f, 0.0f, 0.0f, 90.0f},
        {"motor -90", kMotor, up, -90.0f, 0.0f, 0.0f, -90.0f},
        {"motor +90 about a downward axis", kMotor, down, 90.0f, 0.0f, 0.0f, 90.0f},
        {"spring to +45", kSpring, up, 45.0f, 0.0f, 0.0f, 45.0f},
        {"spring to -45", kSpring, up, -45.0f, 0.0f, 0.0f, -45.0f},
        {"spring to +45 about a downward axis", kSpring, down, 45.0f, 0.0f, 0.0f, 45.0f},
        {"limits 0..60, pushed up", kLimits, up, 3.0f, 0.0f, 60.0f, 60.0f},
        {"limits 0..60, pushed down", kLimits, up, -3.0f, 0.0f, 60.0f, 0.0f},
        {"limits -60..0, pushed down", kLimits, up, -3.0f, -60.0f, 0.0f, -60.0f},
        {"limits 10..60 about a downward axis, pushed up", kLimits, down, 3.0f, 10.0f, 60.0f, 60.0f},
        {"spring to +80 held by limits 0..45", kSpringAndLimits, up, 80.0f, 0.0f, 45.0f, 45.0f},
    };
    float place = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cases stand 10 units apart so that their unit boxes cannot touch and disturb each
        // other's turn.
        place += 10.0f;
        Zelva::GameObject* go = Keep(NewBody("door", Vector3f(place, 5.0f, 0.0f)));
        AddComponent<BoxCollider>(go);
        Rigidbody* body = AddComponent<Rigidbody>(go);
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        HingeJoint* hinge = AddComponent<HingeJoint>(go);
        hinge->SetAxis(c.axis);
        if (c.kind == kMotor)
        {
            JointMotor motor;
            motor.targetVelocity = c.value;
            motor.force = 100.0f;
            hinge->SetMotor(motor);
            hinge->SetUseMotor(true);
        }
        if (c.kind == kSpring || c.kind == kSpringAndLimits)
        {
            JointSpring spring;
            // With the box's inertia of 1/6, critical damping is 2 x sqrt(50 / 6), about 5.8. A
            // damper of 5 is just below it, so the body comes to rest long before the 100 steps
            // are over, with hardly any overshoot.
            spring.spring = 50.0f;
            spring.damper = 5.0f;
            spring.targetPosition = c.value;
            hinge->SetSpring(spring);
            hinge->SetUseSpring(true);
        }
        if (c.kind == kLimits || c.kind == kSpringAndLimits)
        {
            JointLimits limits;
            limits.min = c.min;
            limits.max = c.max;
            hinge->SetLimits(limits);
            hinge->SetUseLimits(true);
        }
        Activate(go);
        // The body's own turn about the hinge axis, in degrees, and its spin in degrees per second.
        auto turn = [&]()
        {
            const Quaternionf q = go->QueryComponentTransform()->GetRotation();
            // The vector part along the axis and w are the sine and cosine of half the turn. The
            // dot product gives the turn its sign about the hinge's own axis, so a downward axis
            // needs no case of its own.
            const float degrees = 2.0f * std::atan2(Dot(Vector3f(q.x, q.y, q.z), c.axis), q.w) * 57.29578f;
            // Doubling the half angle can give up to 360 degrees either way, so it is folded back
            // into the hinge's range: 200 becomes -160.
            return degrees > 180.0f ? degrees - 360.0f : degrees < -180.0f ? degrees + 360.0f : degrees;
        };
        auto spin = [&]() { return Dot(body->GetAngularVelocity(), c.axis) * 57.29578f; };
        float lowest = 0.0f, highest = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            // The push is renewed before every step, since the limit takes the speed away; a
            // single push would not show that the end holds against a lasting one.
            if (c.kind == kLimits)
                body->SetAngularVelocity(c.axis * c.value);
            Manager().FixedUpdate();
            lowest = std::min(lowest, hinge->GetAngle());
            highest = std::max(highest, hinge->GetAngle());
            const float apart = std::fabs(turn() - hinge->GetAngle());
            // Near the half turn the two readings can lie on opposite sides of the wrap: 179 and
            // -179 are 358 apart as numbers but 2 degrees as angles, hence the smaller of the two
            // distances.
            ASSERT_LT(std::min(apart, 360.0f - apart), 0.5f) << "the angle is the body's turn, step " << i;
        }
        switch (c.kind)
        {
        case kMotor:
            EXPECT_NEAR(c.expected, hinge->GetVelocity(), 2.0f);
            EXPECT_NEAR(c.expected, spin(), 2.0f) << "the body spins as the motor says";
            break;
        case kSpring:
        // With limits as well, the expected angle is the end of the range, 45, and not the
        // spring's target of 80.
        case kSpringAndLimits:
            EXPECT_NEAR(c.expected, hinge->GetAngle(), 1.5f);
            EXPECT_NEAR(c.expected, turn(), 1.5f) << "the body rests at the target";
            break;
        case kLimits:
            EXPECT_NEAR(c.expected, hinge->GetAngle(), 2.0f) << "held at the end it was pushed to";
            // The body starts at 0, which lies outside the limits 10..60, so the allowed range is
            // widened to take in the start: there the lowest angle may be -2, not 8. The slack of
            // 2 degrees is less than the 3.4 the push covers in one step.
            EXPECT_GE(lowest, std::min(0.0f, c.min) - 2.0f);
            EXPECT_LE(highest, std::max(0.0f, c.max) + 2.0f);
            break;
        }
    }
}
