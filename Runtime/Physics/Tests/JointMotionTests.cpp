// Joint settings that act only while the simulation steps: drive target velocities, the hinge
// motor's free spin and the springs of soft limits.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
class JointMotionTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // A weightless unit box with a rigid body and a joint of the class to the world, each one
    // made apart from those made before.
    template <class JointClass> JointClass* Floating(Rigidbody** body)
    {
        m_Place += 10.0f;
        Zelva::GameObject* go = Keep(NewBody("driven", Vector3f(m_Place, 5.0f, 0.0f)));
        AddComponent<BoxCollider>(go);
        *body = AddComponent<Rigidbody>(go);
        (*body)->SetUseGravity(false);
        (*body)->SetAngularDrag(0.0f);
        JointClass* joint = AddComponent<JointClass>(go);
        Activate(go);
        return joint;
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Manager().FixedUpdate();
    }

private:
    float m_Place = 0.0f;
};

// The rotation of a body about world x (axis 0), y (axis 1) or z (axis 2), in degrees.
float Turn(Rigidbody* body, int axis)
{
    const Quaternionf q = body->GetGameObject().QueryComponentTransform()->GetRotation();
    return 2.0f * std::atan2(axis == 0 ? q.x : axis == 1 ? q.y : q.z, q.w) * 57.29578f;
}
} // namespace

TEST_F(JointMotionTest, DrivesWithADamperReachTheirTargetVelocities)
{
    struct Case
    {
        const char* what;
        int drive;
        float damper;
        bool angular;
        float expected;
    };
    const Case cases[] = {
        {"angular x drive", 4, 20.0f, true, 2.0f},
        {"slerp drive", 5, 20.0f, true, 2.0f},
        {"linear x drive", 0, 20.0f, false, 1.5f},
        {"no damper: the velocity alone does nothing", 4, 0.0f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
        for (int axis = 0; axis < 6; ++axis)
            joint->SetMotion(axis, 0);
        joint->SetMotion(c.angular ? 3 : 0, 2);
        if (c.drive == 5)
            joint->SetRotationDriveMode(1);
        JointDrive drive;
        drive.mode = 2;
        drive.positionDamper = c.damper;
        joint->SetDrive(c.drive, drive);
        if (c.angular)
            joint->SetTargetAngularVelocity(Vector3f(2.0f, 0.0f, 0.0f));
        else
            joint->SetTargetVelocity(Vector3f(1.5f, 0.0f, 0.0f));
        Steps(100);
        const Vector3f velocity = c.angular ? body->GetAngularVelocity() : body->GetVelocity();
        // The target is the world's velocity relative to the body, so the body turns the other way.
        EXPECT_NEAR(-c.expected, velocity.x, 0.02f);
        EXPECT_NEAR(0.0f, velocity.y, 0.02f);
        EXPECT_NEAR(0.0f, velocity.z, 0.02f);
    }
}

TEST_F(JointMotionTest, AFreeSpinningHingeMotorNeverBrakes)
{
    for (int freeSpin = 0; freeSpin < 2; ++freeSpin)
    {
        SCOPED_TRACE(freeSpin ? "free spin" : "braking motor");
        Rigidbody* body = nullptr;
        HingeJoint* hinge = Floating<HingeJoint>(&body);
        JointMotor motor;
        motor.targetVelocity = 45.0f;
        motor.force = 1000.0f;
        motor.freeSpin = freeSpin;
        hinge->SetMotor(motor);
        hinge->SetUseMotor(true);
        Steps(20);
        ASSERT_NEAR(45.0f, std::fabs(hinge->GetVelocity()), 1.0f) << "the motor speeds it up either way";
        // Spun four times as fast in the same direction.
        body->SetAngularVelocity(body->GetAngularVelocity() * 4.0f);
        Steps(20);
        if (freeSpin)
            EXPECT_NEAR(180.0f, std::fabs(hinge->GetVelocity()), 1.0f) << "keeps spinning past the motor";
        else
            EXPECT_NEAR(45.0f, std::fabs(hinge->GetVelocity()), 1.0f) << "the motor brakes it back";
    }
}

TEST_F(JointMotionTest, ASpringLimitLetsTheBodyOvershootAndBringsItBack)
{
    struct Case
    {
        const char* what;
        bool swing;
        bool spring;
    };
    const Case cases[] = {
        {"hard twist limit", false, false},
        {"spring twist limit", false, true},
        {"hard swing limit", true, false},
        {"spring swing limit", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        CharacterJoint* joint = Floating<CharacterJoint>(&body);
        const SoftJointLimitSpring spring{c.spring ? 50.0f : 0.0f, c.spring ? 0.5f : 0.0f};
        if (c.swing)
        {
            joint->SetSwing1Limit(SoftJointLimit{10.0f, 0.0f, 0.0f});
            joint->SetSwingLimitSpring(spring);
        }
        else
        {
            joint->SetLowTwistLimit(SoftJointLimit{-10.0f, 0.0f, 0.0f});
            joint->SetHighTwistLimit(SoftJointLimit{10.0f, 0.0f, 0.0f});
            joint->SetTwistLimitSpring(spring);
        }
        // Twist about the joint's axis (x), swing about its swing axis (y).
        body->SetAngularVelocity(c.swing ? Vector3f(0.0f, 2.0f, 0.0f) : Vector3f(2.0f, 0.0f, 0.0f));
        float largest = 0.0f, last = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            Steps(1);
            last = Turn(body, c.swing ? 1 : 0);
            largest = std::max(largest, std::fabs(last));
        }
        if (c.spring)
        {
            EXPECT_GT(largest, 13.0f) << "passes the limit";
            EXPECT_LT(largest, 25.0f);
            EXPECT_LT(std::fabs(last), 10.5f) << "pulled back inside";
        }
        else
            EXPECT_LT(largest, 11.0f);
    }
}

TEST_F(JointMotionTest, ASpringLinearLimitIsSoftToo)
{
    for (int spring = 0; spring < 2; ++spring)
    {
        SCOPED_TRACE(spring ? "spring limit" : "hard limit");
        Rigidbody* body = nullptr;
        ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
        for (int axis = 0; axis < 6; ++axis)
            joint->SetMotion(axis, 0);
        joint->SetMotion(0, 1);
        joint->SetLinearLimit(SoftJointLimit{0.2f, 0.0f, 0.0f});
        auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
        physx::PxJointLinearLimit limit = d6->getLinearLimit();
        limit.stiffness = spring ? 50.0f : 0.0f;
        limit.damping = spring ? 0.5f : 0.0f;
        d6->setLinearLimit(limit);
        body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
        const float start = body->GetGameObject().QueryComponentTransform()->GetPosition().x;
        float largest = 0.0f, last = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            Steps(1);
            last = body->GetGameObject().QueryComponentTransform()->GetPosition().x - start;
            largest = std::max(largest, std::fabs(last));
        }
        if (spring)
        {
            EXPECT_GT(largest, 0.25f) << "passes the limit";
            EXPECT_LT(std::fabs(last), 0.21f) << "pulled back inside";
        }
        else
            EXPECT_LT(largest, 0.21f);
    }
}

// A hinge's limit sends the joint back by its bounciness, but only when the joint reaches it
// at least at the limit's bounce threshold; without bounciness the hinge stops at the limit.
TEST_F(JointMotionTest, AHingeLimitBouncesByItsBouncinessAboveItsThreshold)
{
    struct Case
    {
        const char* what;
        float bounciness;
        float threshold;
        float backAtLeast; // the speed it turns back with, at least (0: stops)
    };
    const Case cases[] = {
        {"no bounciness", 0.0f, 0.2f, 0.0f},
        {"full bounciness", 1.0f, 0.2f, 1.6f},
        {"half bounciness", 0.5f, 0.2f, 0.8f},
        {"bouncy, but slower than the threshold", 1.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        HingeJoint* hinge = Floating<HingeJoint>(&body);
        JointLimits limits;
        limits.min = -10.0f;
        limits.max = 10.0f;
        limits.bounciness = c.bounciness;
        limits.bounceMinVelocity = c.threshold;
        hinge->SetLimits(limits);
        hinge->SetUseLimits(true);
        // Turning into the upper limit at 2 rad/s: it is reached within five steps.
        body->SetAngularVelocity(Vector3f(2.0f, 0.0f, 0.0f));
        Steps(8);
        const float spin = body->GetAngularVelocity().x;
        if (c.backAtLeast > 0.0f)
        {
            EXPECT_LT(spin, -c.backAtLeast) << "turns back from the limit";
            EXPECT_GT(spin, -c.backAtLeast * 1.25f - 0.1f) << "no faster than it came times the bounciness";
        }
        else
        {
            EXPECT_GT(spin, -0.2f) << "does not bounce";
            EXPECT_NEAR(10.0f, Turn(body, 0), 1.5f) << "rests at the limit";
        }
    }
}

// A configurable joint's hard limits: the axis moves freely up to the limit (not slowed on the
// way), then stops there, or turns back by the limit's bounciness when it arrives at least at
// the limit's bounce threshold. Angular x is a twist limit, linear x the linear limit.
TEST_F(JointMotionTest, AConfigurableJointsLimitStopsOrBouncesAtTheLimit)
{
    struct Case
    {
        const char* what;
        bool linear;
        float bounciness;
        float threshold;
        bool bounces;
    };
    const Case cases[] = {
        {"twist, no bounciness", false, 0.0f, 0.0f, false},
        {"twist, full bounciness", false, 1.0f, 0.0f, true},
        {"twist, bouncy, slower than the threshold", false, 1.0f, 5.0f, false},
        {"linear, no bounciness", true, 0.0f, 0.0f, false},
        {"linear, full bounciness", true, 1.0f, 0.5f, true},
        {"linear, bouncy, slower than the threshold", true, 1.0f, 5.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
        joint->SetAnchor(Vector3f(0.0f, 0.0f, 0.0f));
        const int limited = c.linear ? 0 : 3;
        for (int axis = 0; axis < 6; ++axis)
            joint->SetMotion(axis, axis == limited ? 1 : 0);
        auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
        const float start = body->GetGameObject().QueryComponentTransform()->GetPosition().x;
        if (c.linear)
        {
            joint->SetLinearLimit(SoftJointLimit{0.2f, c.bounciness, 0.0f});
            physx::PxJointLinearLimit limit = d6->getLinearLimit();
            limit.bounceThreshold = c.threshold;
            d6->setLinearLimit(limit);
            body->SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
        }
        else
        {
            joint->SetLowAngularXLimit(SoftJointLimit{-10.0f, c.bounciness, 0.0f});
            joint->SetHighAngularXLimit(SoftJointLimit{10.0f, c.bounciness, 0.0f});
            physx::PxJointAngularLimitPair twist = d6->getTwistLimit();
            twist.bounceThreshold = c.threshold;
            d6->setTwistLimit(twist);
            body->SetAngularVelocity(Vector3f(2.0f, 0.0f, 0.0f));
        }
        Steps(2);
        const float early = c.linear ? body->GetVelocity().x : body->GetAngularVelocity().x;
        EXPECT_NEAR(2.0f, early, 0.01f) << "unhindered on the way to the limit";
        Steps(6);
        const float speed = c.linear ? body->GetVelocity().x : body->GetAngularVelocity().x;
        const float place = c.linear
                                ? body->GetGameObject().QueryComponentTransform()->GetPosition().x - start
                                : Turn(body, 0);
        if (c.bounces)
            EXPECT_NEAR(-2.0f, speed, 0.2f) << "turns back as fast as it came";
        else
        {
            EXPECT_NEAR(0.0f, speed, 0.05f) << "stops at the limit";
            EXPECT_NEAR(c.linear ? 0.2f : 10.0f, place, c.linear ? 0.05f : 1.5f) << "at the limit";
        }
    }
}

// A limit with a spring stays soft on an axis a drive also holds: the body passes the limit
// and is pulled back, where a hard limit on the same driven axis stops it. Angular x (the
// twist limit) and linear x (the linear limit).
TEST_F(JointMotionTest, ASpringLimitOnADrivenAxisIsSoft)
{
    struct Case
    {
        const char* what;
        bool linear;
        bool spring;
    };
    const Case cases[] = {{"twist, hard", false, false},
                          {"twist, spring", false, true},
                          {"linear, hard", true, false},
                          {"linear, spring", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
        joint->SetAnchor(Vector3f(0.0f, 0.0f, 0.0f));
        const int limited = c.linear ? 0 : 3;
        for (int axis = 0; axis < 6; ++axis)
            joint->SetMotion(axis, axis == limited ? 1 : 0);
        joint->SetLowAngularXLimit(SoftJointLimit{-10.0f, 0.0f, 0.0f});
        joint->SetHighAngularXLimit(SoftJointLimit{10.0f, 0.0f, 0.0f});
        joint->SetLinearLimit(SoftJointLimit{0.2f, 0.0f, 0.0f});
        // The axis' drive, a weak spring towards the rest pose.
        JointDrive drive;
        drive.mode = 1;
        drive.positionSpring = 0.5f;
        joint->SetDrive(c.linear ? 0 : 4, drive);
        auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
        ASSERT_GT(d6->getDrive(c.linear ? physx::PxD6Drive::eX : physx::PxD6Drive::eTWIST).stiffness, 0.0f);
        const float stiffness = c.spring ? 50.0f : 0.0f, damping = c.spring ? 0.5f : 0.0f;
        const float start = body->GetGameObject().QueryComponentTransform()->GetPosition().x;
        if (c.linear)
        {
            physx::PxJointLinearLimit limit = d6->getLinearLimit();
            limit.stiffness = stiffness;
            limit.damping = damping;
            d6->setLinearLimit(limit);
            body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
        }
        else
        {
            physx::PxJointAngularLimitPair twist = d6->getTwistLimit();
            twist.stiffness = stiffness;
            twist.damping = damping;
            d6->setTwistLimit(twist);
            body->SetAngularVelocity(Vector3f(2.0f, 0.0f, 0.0f));
        }
        // In limit units: the turn in degrees over 10, the offset over 0.2.
        float largest = 0.0f, last = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            Steps(1);
            last = c.linear
                       ? (body->GetGameObject().QueryComponentTransform()->GetPosition().x - start) / 0.2f
                       : Turn(body, 0) / 10.0f;
            largest = std::max(largest, std::fabs(last));
        }
        if (c.spring)
        {
            EXPECT_GT(largest, 1.25f) << "passes the limit";
            EXPECT_LT(largest, 4.0f);
            EXPECT_LT(std::fabs(last), 1.05f) << "pulled back inside";
        }
        else
            EXPECT_LT(largest, 1.1f);
    }
}

// Projection: a body knocked away from a joint that locks every axis is put back within the
// projection distance (and angle) by the step after the solve; without projection the solver
// closes only part of such an error in one step.
TEST_F(JointMotionTest, ProjectionPullsABodyBackWithinItsDistanceAndAngle)
{
    enum Kind
    {
        kAllLocked,      // a configurable joint with all six axes locked
        kCharacter,      // a character joint of the reset limits (twist -20 to 70, swings 40),
                         // soft: a weak spring beyond them, which a knock goes far past
        kPartial,        // a configurable joint: twist free, swing 1 locked, swing 2 limited to
                         // 30 with a weak spring
        kPartialSwapped, // the same with the world as the first body
    };
    struct Case
    {
        const char* what;
        Kind kind;
        bool projection;
        int axis;       // knocked by a turn about world x, y or z; -1: a shift of 2 along x
        float degrees;  // of the knock
        float expected; // the turn about the axis after one step, or the shift for a shift
    };
    const Case cases[] = {
        {"shifted, no projection", kAllLocked, false, -1, 0.0f, -1.0f},
        {"shifted, projected", kAllLocked, true, -1, 0.0f, 0.1f},
        {"turned, no projection", kAllLocked, false, 1, 90.0f, -1.0f},
        {"turned, projected", kAllLocked, true, 1, 90.0f, 10.0f},
        {"character: swing past its limit, no projection", kCharacter, false, 1, 90.0f, -1.0f},
        {"character: swing past its limit, projected", kCharacter, true, 1, 90.0f, 50.0f},
        {"character: swing 2 past its limit, projected", kCharacter, true, 2, -90.0f, -50.0f},
        {"character: twist past its high limit, projected", kCharacter, true, 0, 150.0f, 80.0f},
        {"character: twist past its low limit, projected", kCharacter, true, 0, -120.0f, -30.0f},
        {"character: twist within its limits is left", kCharacter, true, 0, 60.0f, 60.0f},
        {"character: twist past its limit, no projection", kCharacter, false, 0, -120.0f, -1.0f},
        {"character: shifted, projected", kCharacter, true, -1, 0.0f, 0.1f},
        {"partial: a free twist is left", kPartial, true, 0, 120.0f, 120.0f},
        {"partial: a locked swing, projected", kPartial, true, 1, 90.0f, 10.0f},
        {"partial: a limited swing, projected", kPartial, true, 2, 90.0f, 40.0f},
        {"partial: a limited swing within its limit is left", kPartial, true, 2, 20.0f, 20.0f},
        {"partial: a locked swing, no projection", kPartial, false, 1, 90.0f, -1.0f},
        {"partial: a limited swing, no projection", kPartial, false, 2, 90.0f, -1.0f},
        {"partial, world first: a locked swing, projected", kPartialSwapped, true, 1, 90.0f, 10.0f},
        {"partial, world first: a limited swing, projected", kPartialSwapped, true, 2, -90.0f, -40.0f},
        {"partial, world first: a free twist is left", kPartialSwapped, true, 0, 120.0f, 120.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = nullptr;
        SoftJointLimitSpring weak;
        weak.spring = 1.0f;
        if (c.kind == kCharacter)
        {
            CharacterJoint* joint = Floating<CharacterJoint>(&body);
            joint->SetAnchor(Vector3f(0.0f, 0.0f, 0.0f));
            joint->SetTwistLimitSpring(weak);
            joint->SetSwingLimitSpring(weak);
            joint->SetProjectionDistance(0.1f);
            joint->SetProjectionAngle(10.0f);
            joint->SetEnableProjection(c.projection);
        }
        else
        {
            ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
            joint->SetAnchor(Vector3f(0.0f, 0.0f, 0.0f));
            for (int axis = 0; axis < 6; ++axis)
                joint->SetMotion(axis, 0);
            if (c.kind != kAllLocked)
            {
                joint->SetMotion(3, 2);
                joint->SetMotion(5, 1);
                SoftJointLimit limit;
                limit.limit = 30.0f;
                joint->SetAngularZLimit(limit);
                joint->SetAngularYZLimitSpring(weak);
            }
            if (c.kind == kPartialSwapped)
                joint->SetSwapBodies(true);
            joint->SetProjectionDistance(0.1f);
            joint->SetProjectionAngle(10.0f);
            joint->SetProjectionMode(c.projection ? 1 : 0);
        }
        Steps(1);
        Transform& transform = *body->GetGameObject().QueryComponentTransform();
        const Vector3f start = transform.GetPosition();
        if (c.axis >= 0)
        {
            const float half = c.degrees * 0.5f / 57.29578f;
            Quaternionf knock(0.0f, 0.0f, 0.0f, std::cos(half));
            (&knock.x)[c.axis] = std::sin(half);
            body->SetRotation(knock);
        }
        else
            body->SetPosition(start + Vector3f(2.0f, 0.0f, 0.0f));
        Steps(1);
        const float shift = Magnitude(transform.GetPosition() - start);
        if (c.axis < 0)
        {
            if (c.projection)
                EXPECT_NEAR(c.expected, shift, 0.01f) << "moved back to the projection distance";
            else
                EXPECT_GT(shift, 0.5f);
            continue;
        }
        const float turn = Turn(body, c.axis);
        if (c.projection)
            EXPECT_NEAR(c.expected, turn, 0.5f) << "turned back to the limit and the projection angle";
        else
            EXPECT_GT(std::fabs(turn), std::fabs(c.degrees) - 30.0f) << "left far past the limit";
        EXPECT_LT(shift, 0.01f) << "the turn about the anchor leaves the body in place";
    }
}

namespace
{
// The angle an axis moved through in each of a run's steps, with the step length.
struct Trace
{
    std::vector<float> angles;
    float step = 0.02f;

    // The time between the first two crossings of the level in the same direction (between
    // steps, linearly), or 0 with fewer crossings.
    float Period(float level) const
    {
        std::vector<float> rising;
        for (size_t i = 1; i < angles.size(); ++i)
            if (angles[i - 1] < level && angles[i] >= level)
                rising.push_back(step *
                                 (float(i - 1) + (level - angles[i - 1]) / (angles[i] - angles[i - 1])));
        return rising.size() >= 2 ? rising[1] - rising[0] : 0.0f;
    }
    // The time after which the angle stays within the band about the target.
    float Settle(float target, float band) const
    {
        for (size_t i = angles.size(); i > 0; --i)
            if (std::fabs(angles[i - 1] - target) > band)
                return step * float(i);
        return 0.0f;
    }
    float Largest() const
    {
        float largest = 0.0f;
        for (float a : angles)
            largest = std::max(largest, std::fabs(a));
        return largest;
    }
};

// A spring of natural frequency w and damping ratio z towards the target from rest at 0: the
// time after which it stays within the band (the closed form, sampled finely).
float ClosedFormSettle(float w, float z, float target, float band)
{
    const double wd = w * std::sqrt(1.0 - double(z) * z);
    double last = 0.0;
    for (double t = 0.0; t < 10.0; t += 1e-4)
    {
        const double x =
            target *
            (1.0 - std::exp(-z * w * t) * (std::cos(wd * t) + z / std::sqrt(1.0 - z * z) * std::sin(wd * t)));
        if (std::fabs(x - target) > band)
            last = t;
    }
    return float(last);
}

// The unit box's inertia about an axis through its centre.
const float kBoxInertia = 1.0f / 6.0f;
} // namespace

// A hinge spring acts with the stiffness and damper it was given, however stiff: undamped it
// swings with the period of its stiffness, damped it settles as fast as the closed form says.
// All three are stiffer than an explicit spring can take in a step (w dt > 0.25); the implicit
// step makes a period a little longer (8% at w dt = 0.5) and damps a little more.
TEST_F(JointMotionTest, HingeSpringsSwingAndSettleAsTheirStiffnessSays)
{
    for (float w : {15.0f, 20.0f, 25.0f})
        for (float z : {0.0f, 0.5f})
        {
            SCOPED_TRACE("natural frequency " + std::to_string(w) + (z > 0.0f ? ", damped" : ", undamped"));
            Rigidbody* body = nullptr;
            HingeJoint* hinge = Floating<HingeJoint>(&body);
            JointSpring spring;
            spring.spring = kBoxInertia * w * w;
            // The hinge reads degrees; its spring and damper act per radian.
            spring.damper = 2.0f * z * std::sqrt(spring.spring * kBoxInertia);
            spring.targetPosition = 30.0f;
            hinge->SetSpring(spring);
            hinge->SetUseSpring(true);
            Trace trace;
            for (int i = 0; i < 150; ++i)
            {
                Steps(1);
                trace.angles.push_back(hinge->GetAngle());
            }
            const float period = 2.0f * 3.14159265f / w;
            if (z == 0.0f)
            {
                EXPECT_NEAR(period, trace.Period(30.0f), 0.1f * period) << "the spring's own period";
                EXPECT_LT(trace.Largest(), 61.0f) << "an undamped spring never swings past twice its target";
            }
            else
            {
                const float settle = ClosedFormSettle(w, z, 30.0f, 0.6f);
                EXPECT_NEAR(settle, trace.Settle(30.0f, 0.6f), 0.35f * settle + 0.02f) << "settles in time";
            }
        }
}

// A configurable joint's angular drive is a spring as strong as it was given.
TEST_F(JointMotionTest, AConfigurableJointsStiffDriveSwingsWithItsOwnPeriod)
{
    const float w = 25.0f;
    Rigidbody* body = nullptr;
    ConfigurableJoint* joint = Floating<ConfigurableJoint>(&body);
    for (int axis = 0; axis < 6; ++axis)
        joint->SetMotion(axis, 0);
    joint->SetMotion(3, 2);
    JointDrive drive;
    drive.mode = 1;
    drive.positionSpring = kBoxInertia * w * w;
    joint->SetDrive(4, drive);
    joint->SetTargetRotation(Quaternionf(std::sin(0.25f), 0.0f, 0.0f, std::cos(0.25f))); // 0.5 rad
    Trace trace;
    for (int i = 0; i < 100; ++i)
    {
        Steps(1);
        trace.angles.push_back(Turn(body, 0));
    }
    const float period = 2.0f * 3.14159265f / w;
    EXPECT_NEAR(period, trace.Period(28.6479f), 0.12f * period) << "about the 0.5 radian target";
    EXPECT_LT(trace.Largest(), 60.0f) << "bounded";
}

// A character joint's twist limit spring as stiff as it was given: a body turning into the
// limit goes beyond it by its speed over the spring's frequency, and no further.
TEST_F(JointMotionTest, ACharacterJointsStiffLimitSpringHoldsTheOvershootItsStiffnessSays)
{
    const float w = 25.0f, speed = 2.0f;
    Rigidbody* body = nullptr;
    CharacterJoint* joint = Floating<CharacterJoint>(&body);
    joint->SetLowTwistLimit(SoftJointLimit{-10.0f, 0.0f, 0.0f});
    joint->SetHighTwistLimit(SoftJointLimit{10.0f, 0.0f, 0.0f});
    joint->SetTwistLimitSpring(SoftJointLimitSpring{kBoxInertia * w * w, 0.0f});
    body->SetAngularVelocity(Vector3f(speed, 0.0f, 0.0f));
    Trace trace;
    for (int i = 0; i < 40; ++i)
    {
        Steps(1);
        trace.angles.push_back(Turn(body, 0));
    }
    // The step's implicit spring loses a little on the way (a fifth at 0.5 radian a step);
    // the spring an explicit step can take would let it go twice as far.
    const float overshoot = speed / w * 57.29578f;
    EXPECT_NEAR(10.0f + overshoot, trace.Largest(), 0.25f * overshoot);
}

// A spring of the largest stiffness with no damper, and one of every bad kind: none leaves
// the body with a NaN or beyond its swing; what is not a number is refused with one warning.
TEST_F(JointMotionTest, ExtremeSpringsStayBounded)
{
    struct Case
    {
        const char* name;
        float spring;
        float damper;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"float ceiling, no damper", 3.4028235e38f, 0.0f},
        {"float ceiling, float ceiling damper", 3.4028235e38f, 3.4028235e38f},
        {"infinite", inf, inf},
        {"negative", -100.0f, -5.0f},
        {"very stiff", 1e9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody* body = nullptr;
        HingeJoint* hinge = Floating<HingeJoint>(&body);
        JointSpring spring;
        spring.spring = c.spring;
        spring.damper = c.damper;
        spring.targetPosition = 30.0f;
        hinge->SetSpring(spring);
        hinge->SetUseSpring(true);
        EXPECT_GE(hinge->GetSpring().spring, 0.0f);
        EXPECT_GE(hinge->GetSpring().damper, 0.0f);
        float largest = 0.0f;
        for (int i = 0; i < 50; ++i)
        {
            Steps(1);
            const float angle = hinge->GetAngle();
            ASSERT_TRUE(std::isfinite(angle)) << "step " << i;
            largest = std::max(largest, std::fabs(angle));
        }
        EXPECT_LE(largest, 61.0f);
        const Vector3f p = body->GetGameObject().QueryComponentTransform()->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}
