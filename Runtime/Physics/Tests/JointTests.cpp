// Joints: the base's mapping of settings onto the kit joint (break values, preprocessing,
// axes and anchors), the connected body rules, a fixed joint holding a body, and a joint that
// breaks: OnJointBreak once, then the component is gone.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <string>

using namespace phystest;

namespace
{
class JointTest : public ::testing::Test, public PhysicsFixture
{
};
} // namespace

TEST_F(JointTest, SettingsReachTheKitJoint)
{
    FixedJoint* joint = NewJointedBody<FixedJoint>("held", Vector3f(0.0f, 5.0f, 0.0f));
    physx::PxJoint* kit = joint->GetKitJoint();
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(physx::PxJointConcreteType::eFIXED, kit->getConcreteType());
    EXPECT_EQ(joint, kit->userData);
    float force = 0.0f, torque = 0.0f;
    kit->getBreakForce(force, torque);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), joint->GetBreakForce());
    EXPECT_EQ(FLT_MAX, force) << "infinity reaches the kit as the largest float";
    EXPECT_EQ(FLT_MAX, torque);
    joint->SetBreakTorque(50.0f);
    kit->getBreakForce(force, torque);
    EXPECT_EQ(FLT_MAX, force);
    EXPECT_EQ(50.0f, torque);

    EXPECT_EQ(0u, kit->getConstraintFlags() & physx::PxConstraintFlag::eDISABLE_PREPROCESSING);
    joint->SetEnablePreprocessing(false);
    EXPECT_EQ(0x200u, kit->getConstraintFlags() & 0x200u);
    EXPECT_EQ(1e-8f, kit->getConstraint()->getMinResponseThreshold());
    joint->SetEnablePreprocessing(true);
    EXPECT_EQ(0u, kit->getConstraintFlags() & 0x200u);
    EXPECT_EQ(0.0f, kit->getConstraint()->getMinResponseThreshold());
    joint->SetEnableCollision(true);
    EXPECT_NE(0u, kit->getConstraintFlags() & physx::PxConstraintFlag::eCOLLISION_ENABLED);

    // A zero axis acts as x; without a connected body the auto-configured connected anchor is
    // the anchor's world position, and frame 1 lies in the world.
    joint->SetAxis(Vector3f(0.0f, 0.0f, 0.0f));
    Vector3f anchor, axis, normal;
    joint->CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), axis);
    EXPECT_NEAR(1.0f, Magnitude(normal), 1e-5f);
    EXPECT_NEAR(0.0f, Dot(axis, normal), 1e-5f);
    joint->SetAnchor(Vector3f(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(Vector3f(0.0f, 5.5f, 0.0f), joint->GetConnectedAnchor());
    EXPECT_EQ(0.5f, kit->getLocalPose(0).p.y);
    EXPECT_EQ(5.5f, kit->getLocalPose(1).p.y);
}

TEST_F(JointTest, AJointCannotConnectItsOwnBody)
{
    Zelva::GameObject* go = nullptr;
    FixedJoint* joint = NewJointedBody<FixedJoint>("self", Vector3f(0.0f, 5.0f, 0.0f), &go);
    Zelva::GameObject* other = Keep(NewBody("other", Vector3f(2.0f, 5.0f, 0.0f)));
    AddComponent<BoxCollider>(other);
    Rigidbody* otherBody = AddComponent<Rigidbody>(other);
    Activate(other);
    PPtr<Rigidbody> reference;
    reference.SetInstanceID(otherBody->GetInstanceID());
    joint->SetConnectedBody(reference);
    physx::PxRigidActor* a0 = nullptr;
    physx::PxRigidActor* a1 = nullptr;
    joint->GetKitJoint()->getActors(a0, a1);
    EXPECT_EQ(otherBody->GetActor(), a1);

    PPtr<Rigidbody> self;
    self.SetInstanceID(
        go->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic())->GetInstanceID());
    joint->SetConnectedBody(self);
    EXPECT_EQ(1, gotest::CountLogged("It is illegal for a joint to connect a rigid body to itself."));
    EXPECT_EQ(otherBody->GetInstanceID(), joint->GetConnectedBody().GetInstanceID()) << "the old body stays";
}

TEST_F(JointTest, AFixedJointHoldsItsBodyAndBreaksPastItsForce)
{
    Zelva::GameObject* held = nullptr;
    NewJointedBody<FixedJoint>("held", Vector3f(0.0f, 5.0f, 0.0f), &held);
    Zelva::GameObject* weak = nullptr;
    FixedJoint* breaking = NewJointedBody<FixedJoint>("weak", Vector3f(5.0f, 5.0f, 0.0f), &weak);
    breaking->SetBreakForce(1.0f); // gravity pulls with 9.81 N
    gotest::TestComponent* listener = gotest::NewComponent(kPhysicsListenerClass, "weak");
    weak->AddComponentInternal(listener);
    Heard().clear();
    const int32_t id = breaking->GetInstanceID();
    for (int i = 0; i < 50; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(5.0f, held->QueryComponentTransform()->GetPosition().y, 0.01f) << "held in place";
    EXPECT_LT(weak->QueryComponentTransform()->GetPosition().y, 4.5f) << "fell once the joint broke";
    EXPECT_EQ((std::vector<std::string>{"weak:OnJointBreak"}), Heard());
    EXPECT_EQ(nullptr, Object::IDToPointer(id)) << "the joint component is gone";
}

TEST_F(JointTest, ASpringJointStoresItsRangeAndPullsItsBodyBack)
{
    Zelva::GameObject* go = Keep(NewBody("bob", Vector3f(0.0f, 3.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    AddComponent<Rigidbody>(go)->SetUseGravity(false);
    SpringJoint* spring = AddComponent<SpringJoint>(go);
    EXPECT_EQ(10.0f, spring->GetSpring());
    EXPECT_EQ(0.025f, spring->GetTolerance());
    spring->SetTolerance(0.0f);
    EXPECT_EQ(1.0000000490e-20f, spring->GetTolerance());
    spring->SetTolerance(0.025f);
    spring->SetDamper(-1.0f);
    EXPECT_EQ(0.0f, spring->GetDamper());
    spring->SetMinDistance(-2.0f);
    EXPECT_EQ(0.0f, spring->GetMinDistance());
    spring->SetDamper(1.0f);
    spring->SetAutoConfigureConnectedAnchor(false);
    spring->SetConnectedAnchor(Vector3f(0.0f, 5.0f, 0.0f));
    Activate(go);
    auto* kit = static_cast<physx::PxDistanceJoint*>(spring->GetKitJoint());
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(physx::PxJointConcreteType::eDISTANCE, kit->getConcreteType());
    EXPECT_EQ(0xeu, kit->getDistanceJointFlags() & 0xeu);
    EXPECT_EQ(10.0f, kit->getStiffness());
    EXPECT_EQ(1.0f, kit->getDamping());
    EXPECT_EQ(5.0f, kit->getLocalPose(1).p.y) << "the connected anchor in the world";

    // Two units away from its world anchor, the spring pulls the body up towards it.
    float highest = 3.0f;
    for (int i = 0; i < 300; ++i)
    {
        Manager().FixedUpdate();
        highest = std::max(highest, go->QueryComponentTransform()->GetPosition().y);
    }
    EXPECT_GT(highest, 4.5f);
    EXPECT_NEAR(5.0f, go->QueryComponentTransform()->GetPosition().y, 0.3f);
}

// A prop of 1 kg hanging on a spring of 200 from the world comes to rest where the spring
// holds its weight, m g / k = 0.049 below its anchor (beyond the tolerance of 0.025, where the
// joint acts), and the more damper the sooner it is still.
TEST_F(JointTest, ADampedSpringJointComesToRestUnderItsLoad)
{
    struct Case
    {
        const char* name;
        float damper;
    };
    const Case cases[] = {{"damper 1", 1.0f}, {"damper 5", 5.0f}, {"damper 10", 10.0f}, {"damper 20", 20.0f}};
    float previous = FLT_MAX;
    float place = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        place += 10.0f;
        Zelva::GameObject* go = Keep(NewBody("prop", Vector3f(place, 5.0f, -20.0f)));
        AddComponent<BoxCollider>(go);
        Rigidbody* body = AddComponent<Rigidbody>(go);
        SpringJoint* spring = AddComponent<SpringJoint>(go);
        spring->SetSpring(200.0f);
        spring->SetDamper(c.damper);
        Activate(go);
        // The time of the last step still moving faster than 2 cm/s.
        float moving = 0.0f;
        for (int i = 1; i <= 700; ++i)
        {
            Manager().FixedUpdate();
            if (Magnitude(body->GetVelocity()) > 0.02f)
                moving = 0.02f * static_cast<float>(i);
        }
        EXPECT_NEAR(-0.049f, go->QueryComponentTransform()->GetPosition().y - 5.0f, 0.003f);
        EXPECT_LT(Magnitude(body->GetVelocity()), 0.001f) << "at rest";
        EXPECT_LT(moving, 4.0f) << "settles within seconds";
        EXPECT_LT(moving, previous) << "settles sooner than with less damper";
        previous = moving;
    }
}

// A spring, damper or drive setting with a value that is not a number is refused with one
// warning and the setting stays as it was; the kit joint keeps its drive.
TEST_F(JointTest, ASpringSettingThatIsNotANumberIsRefusedWithOneWarning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<bool()> setAndCheckKept; // sets a NaN setting; whether the old one stayed
    };
    HingeJoint* hinge = NewJointedBody<HingeJoint>("hinge", Vector3f(0.0f, 5.0f, 0.0f));
    JointSpring spring;
    spring.spring = 40.0f;
    spring.damper = 2.0f;
    hinge->SetSpring(spring);
    hinge->SetUseSpring(true);
    CharacterJoint* character = NewJointedBody<CharacterJoint>("character", Vector3f(10.0f, 5.0f, 0.0f));
    character->SetTwistLimitSpring(SoftJointLimitSpring{30.0f, 1.0f});
    ConfigurableJoint* configurable =
        NewJointedBody<ConfigurableJoint>("configurable", Vector3f(20.0f, 5.0f, 0.0f));
    JointDrive drive;
    drive.mode = 1;
    drive.positionSpring = 50.0f;
    configurable->SetDrive(4, drive);
    SpringJoint* springJoint = NewJointedBody<SpringJoint>("spring joint", Vector3f(30.0f, 5.0f, 0.0f));
    springJoint->SetSpring(10.0f);
    const Case cases[] = {
        {"hinge spring",
         [&]
         {
             JointSpring bad = spring;
             bad.spring = nan;
             hinge->SetSpring(bad);
             auto* d6 = static_cast<physx::PxD6Joint*>(hinge->GetKitJoint());
             return hinge->GetSpring().spring == 40.0f &&
                    d6->getDrive(physx::PxD6Drive::eTWIST).stiffness == 40.0f;
         }},
        {"hinge damper",
         [&]
         {
             JointSpring bad = spring;
             bad.damper = nan;
             hinge->SetSpring(bad);
             return hinge->GetSpring().damper == 2.0f;
         }},
        {"character twist limit spring",
         [&]
         {
             character->SetTwistLimitSpring(SoftJointLimitSpring{nan, 1.0f});
             return character->GetTwistLimitSpring().spring == 30.0f;
         }},
        {"configurable drive",
         [&]
         {
             JointDrive bad = drive;
             bad.positionDamper = nan;
             configurable->SetDrive(4, bad);
             return configurable->GetDrive(4).positionSpring == 50.0f &&
                    configurable->GetDrive(4).positionDamper == 0.0f;
         }},
        {"spring joint",
         [&]
         {
             springJoint->SetSpring(nan);
             return springJoint->GetSpring() == 10.0f;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        objtest::LoggedMessages().clear();
        EXPECT_TRUE(c.setAndCheckKept());
        size_t warnings = 0;
        for (const std::string& line : objtest::LoggedMessages())
            warnings += line.find("is not a number") != std::string::npos;
        EXPECT_EQ(1u, warnings);
    }
}

namespace
{
// Two unit spheres 2 m apart along x, the first welded to the second; no gravity.
struct Weld
{
    Rigidbody* a = nullptr;
    Rigidbody* b = nullptr;
    FixedJoint* joint = nullptr;
    Zelva::GameObject* goA = nullptr;
};
Weld NewWeld(PhysicsFixture& fixture, float x, float breakForce = std::numeric_limits<float>::infinity())
{
    Weld weld;
    Zelva::GameObject* goB = fixture.Keep(NewBody("B", Vector3f(x + 1.0f, 0.0f, 0.0f)));
    AddComponent<SphereCollider>(goB);
    weld.b = AddComponent<Rigidbody>(goB);
    Activate(goB);
    weld.b->SetUseGravity(false);
    weld.goA = fixture.Keep(NewBody("A", Vector3f(x - 1.0f, 0.0f, 0.0f)));
    AddComponent<SphereCollider>(weld.goA);
    weld.a = AddComponent<Rigidbody>(weld.goA);
    weld.joint = AddComponent<FixedJoint>(weld.goA);
    weld.joint->SetConnectedBody(PPtr<Rigidbody>(weld.b));
    weld.joint->SetBreakForce(breakForce);
    weld.goA->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, "A"));
    Activate(weld.goA);
    weld.a->SetUseGravity(false);
    return weld;
}
} // namespace

// A welded pair spinning (set spinning, or blasted off-centre) stays as far apart as it was
// made: over 10 s the stretch never grows and stays within a millimetre (the velocity-level
// solve alone opens (w dt)^2 times the half-separation in each step, 7.7 mm at 4.4 rad/s; the
// weld takes that back after the step).
TEST_F(JointTest, AWeldedPairThatSpinsKeepsItsSeparation)
{
    const struct
    {
        const char* name;
        std::function<void(Weld&)> start;
    } cases[] = {
        {"spun at 4.4 rad/s about its middle",
         [](Weld& w)
         {
             w.a->SetVelocity(Vector3f(0.0f, 0.0f, 4.4f));
             w.b->SetVelocity(Vector3f(0.0f, 0.0f, -4.4f));
             w.a->SetAngularVelocity(Vector3f(0.0f, 4.4f, 0.0f));
             w.b->SetAngularVelocity(Vector3f(0.0f, 4.4f, 0.0f));
         }},
        {"blasted from below one end",
         [](Weld& w)
         {
             const Vector3f centre = (w.a->GetPosition() + w.b->GetPosition()) * 0.5f;
             const Vector3f blast = centre + Vector3f(-1.5f, -1.0f, 0.5f);
             w.a->AddExplosionForce(12.0f, blast, 10.0f, 0.0f, Rigidbody::kImpulse);
             w.b->AddExplosionForce(12.0f, blast, 10.0f, 0.0f, Rigidbody::kImpulse);
         }},
    };
    float x = -40.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Weld weld = NewWeld(*this, x);
        x += 20.0f;
        c.start(weld);
        float spin = 0.0f, firstHalf = 0.0f, secondHalf = 0.0f;
        for (int step = 0; step < 500; ++step)
        {
            Manager().FixedUpdate();
            spin = std::max(spin, Magnitude(weld.a->GetAngularVelocity()));
            const float stretch = std::fabs(Magnitude(weld.b->GetPosition() - weld.a->GetPosition()) - 2.0f);
            (step < 250 ? firstHalf : secondHalf) = std::max(step < 250 ? firstHalf : secondHalf, stretch);
        }
        ASSERT_GT(spin, 1.0f) << "the pair spins";
        const float bound = 0.001f;
        EXPECT_LT(firstHalf, bound) << "spin " << spin;
        EXPECT_LT(secondHalf, bound) << "spin " << spin;
        EXPECT_LE(secondHalf, firstHalf + 1e-4f) << "the stretch does not grow";
        ASSERT_NE(nullptr, weld.joint->GetKitJoint()) << "still welded";
    }
}

// The weld still breaks past its break force (the spin's pull on each sphere is m w^2 r, about
// 19.4 N at 4.4 rad/s) and past its break torque (a 2 m arm holding 1 kg against gravity, about
// 19.6 N m), and holds below them.
TEST_F(JointTest, AWeldBreaksPastItsForceAndTorqueAsBefore)
{
    const struct
    {
        const char* name;
        bool torqueCase;
        float limit;
        bool breaks;
    } cases[] = {
        {"spin, break force 40 N", false, 40.0f, false},
        {"spin, break force 10 N", false, 10.0f, true},
        {"arm, break torque 40 N m", true, 40.0f, false},
        {"arm, break torque 10 N m", true, 10.0f, true},
    };
    float x = -60.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Heard().clear();
        Weld weld = NewWeld(*this, x, c.torqueCase ? std::numeric_limits<float>::infinity() : c.limit);
        x += 20.0f;
        const int32_t id = weld.joint->GetInstanceID();
        if (c.torqueCase)
        {
            // A held still by its kinematic body, B on the 2 m arm under gravity.
            weld.joint->SetBreakTorque(c.limit);
            weld.a->SetIsKinematic(true);
            weld.b->SetUseGravity(true);
        }
        else
        {
            weld.a->SetVelocity(Vector3f(0.0f, 0.0f, 4.4f));
            weld.b->SetVelocity(Vector3f(0.0f, 0.0f, -4.4f));
            weld.a->SetAngularVelocity(Vector3f(0.0f, 4.4f, 0.0f));
            weld.b->SetAngularVelocity(Vector3f(0.0f, 4.4f, 0.0f));
        }
        for (int step = 0; step < 100; ++step)
            Manager().FixedUpdate();
        EXPECT_EQ(c.breaks, Object::IDToPointer(id) == nullptr);
        EXPECT_EQ(c.breaks ? std::vector<std::string>{"A:OnJointBreak"} : std::vector<std::string>{},
                  Heard());
    }
}

namespace
{
// Holds every joint type to its connected body; the configurable joint's motions are all locked
// (it is free in every direction after its reset).
void LockAll(Joint* joint)
{
    if (auto* configurable = dynamic_zelva_object_cast<ConfigurableJoint>(joint))
        for (int axis = 0; axis < 6; ++axis)
            configurable->SetMotion(axis, 0);
}

Vector3f WorldPoint(Zelva::GameObject* go, const Vector3f& local)
{
    return go->QueryComponentTransform()->TransformPoint(local);
}

// The joint's x axis in the own body's frame, and a frame's position.
Vector3f FrameAxis(const physx::PxTransform& frame)
{
    return RotateVectorByQuat(Quaternionf(frame.q.x, frame.q.y, frame.q.z, frame.q.w),
                              Vector3f(1.0f, 0.0f, 0.0f));
}
Vector3f FramePosition(const physx::PxTransform& frame)
{
    return Vector3f(frame.p.x, frame.p.y, frame.p.z);
}

bool FiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// Two falling boxes joined at the point between them stay joined whether the connected body is
// set before the joint's object wakes or after, by the anchor alone (the connected anchor
// auto-configured) or with both anchors given: the joint's frames follow the bodies it joins.
TEST_F(JointTest, EveryJointTypeHoldsABodyConnectedBeforeOrAfterItWakes)
{
    struct Type
    {
        const char* name;
        std::function<Joint*(Zelva::GameObject*)> add;
    };
    const Type types[] = {
        {"fixed", [](Zelva::GameObject* go) -> Joint* { return AddComponent<FixedJoint>(go); }},
        {"hinge", [](Zelva::GameObject* go) -> Joint* { return AddComponent<HingeJoint>(go); }},
        {"spring", [](Zelva::GameObject* go) -> Joint* { return AddComponent<SpringJoint>(go); }},
        {"character", [](Zelva::GameObject* go) -> Joint* { return AddComponent<CharacterJoint>(go); }},
        {"configurable", [](Zelva::GameObject* go) -> Joint* { return AddComponent<ConfigurableJoint>(go); }},
    };
    const struct
    {
        const char* name;
        bool late;
        bool givenConnectedAnchor;
    } orders[] = {
        {"body set before it wakes", false, false},
        {"body set after it wakes", true, false},
        {"body set after it wakes, both anchors given", true, true},
    };
    const Vector3f anchor(0.75f, 0.0f, 0.0f), connectedAnchor(-0.75f, 0.0f, 0.0f);
    float x = -200.0f;
    for (const Type& type : types)
        for (const auto& order : orders)
        {
            SCOPED_TRACE(std::string(type.name) + ", " + order.name);
            x += 10.0f;
            Zelva::GameObject* other = Keep(NewBody("other", Vector3f(x + 1.5f, 20.0f, 0.0f)));
            AddComponent<BoxCollider>(other);
            Rigidbody* otherBody = AddComponent<Rigidbody>(other);
            Activate(other);
            Zelva::GameObject* go = Keep(NewBody("jointed", Vector3f(x, 20.0f, 0.0f)));
            AddComponent<BoxCollider>(go);
            AddComponent<Rigidbody>(go);
            Joint* joint = type.add(go);
            LockAll(joint);
            if (!order.late)
            {
                joint->SetConnectedBody(PPtr<Rigidbody>(otherBody));
                joint->SetAnchor(anchor);
                Activate(go);
            }
            else
            {
                Activate(go);
                joint->SetAnchor(anchor);
                if (order.givenConnectedAnchor)
                {
                    joint->SetAutoConfigureConnectedAnchor(false);
                    joint->SetConnectedAnchor(connectedAnchor);
                }
                joint->SetConnectedBody(PPtr<Rigidbody>(otherBody));
            }
            ASSERT_NE(nullptr, joint->GetKitJoint());
            EXPECT_NEAR(0.0f, Magnitude(connectedAnchor - joint->GetConnectedAnchor()), 1e-4f)
                << "the connected anchor in the connected body's space";
            for (int step = 0; step < 60; ++step)
                Manager().FixedUpdate();
            const Vector3f a = WorldPoint(go, anchor), b = WorldPoint(other, connectedAnchor);
            ASSERT_TRUE(FiniteVector(a) && FiniteVector(b));
            EXPECT_LT(go->QueryComponentTransform()->GetPosition().y, 17.0f) << "the pair fell";
            EXPECT_LT(Magnitude(a - b), 0.05f) << "the two anchors stay together";
        }
}

// The configurable joint's switches rebuild its frames: in world space its axes are world
// directions, and with the bodies swapped, each frame goes to the other body every time it is
// made (not back again when it is made twice).
TEST_F(JointTest, AConfigurableJointsSwitchesRewriteItsFrames)
{
    Zelva::GameObject* other = Keep(NewBody("other", Vector3f(1.5f, 40.0f, 0.0f)));
    AddComponent<BoxCollider>(other);
    Rigidbody* otherBody = AddComponent<Rigidbody>(other);
    Activate(other);
    Zelva::GameObject* go = Keep(NewBody("jointed", Vector3f(0.0f, 40.0f, 0.0f)));
    // A quarter turn about y.
    go->QueryComponentTransform()->SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    AddComponent<BoxCollider>(go);
    AddComponent<Rigidbody>(go);
    auto* joint = AddComponent<ConfigurableJoint>(go);
    Activate(go);
    joint->SetConnectedBody(PPtr<Rigidbody>(otherBody));
    physx::PxJoint* kit = joint->GetKitJoint();
    ASSERT_NE(nullptr, kit);
    // The own object is turned a quarter about y: its local x is world -z.
    const Vector3f localAxis = FrameAxis(kit->getLocalPose(0));
    EXPECT_NEAR(1.0f, localAxis.x, 1e-4f) << "the axis is the own object's x";
    joint->SetConfiguredInWorldSpace(true);
    const Vector3f worldAxis = FrameAxis(kit->getLocalPose(0));
    EXPECT_NEAR(1.0f, std::fabs(worldAxis.z), 1e-4f) << "world x seen from the turned object";

    const physx::PxTransform frame0 = kit->getLocalPose(0), frame1 = kit->getLocalPose(1);
    joint->SetSwapBodies(true);
    for (int made = 1; made <= 2; ++made)
    {
        SCOPED_TRACE(made == 1 ? "made once swapped" : "made again");
        if (made == 2)
            joint->SetConnectedBody(PPtr<Rigidbody>(otherBody));
        EXPECT_NEAR(0.0f, Magnitude(FramePosition(kit->getLocalPose(0)) - FramePosition(frame1)), 1e-4f);
        EXPECT_NEAR(0.0f, Magnitude(FramePosition(kit->getLocalPose(1)) - FramePosition(frame0)), 1e-4f);
    }
}

// A connected body that is destroyed is refused with one message and the joint holds its body
// to the world; its own body is refused as before. Nothing reaches a transform as NaN.
TEST_F(JointTest, ADestroyedOrOwnConnectedBodyIsRefusedWithOneMessage)
{
    Zelva::GameObject* go = nullptr;
    HingeJoint* joint = NewJointedBody<HingeJoint>("held", Vector3f(0.0f, 60.0f, 0.0f), &go);
    Zelva::GameObject* gone = NewBody("gone", Vector3f(1.5f, 60.0f, 0.0f));
    AddComponent<BoxCollider>(gone);
    Rigidbody* goneBody = AddComponent<Rigidbody>(gone);
    Activate(gone);
    const PPtr<Rigidbody> stale(goneBody);
    gone->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
    gotest::DestroyTree(gone);
    objtest::LoggedMessages().clear();
    joint->SetConnectedBody(stale);
    EXPECT_EQ(1,
              gotest::CountLogged("The connected body given to the joint has been destroyed; the joint holds "
                                  "its body to the world."));
    EXPECT_EQ(0, joint->GetConnectedBody().GetInstanceID());
    physx::PxRigidActor* a0 = nullptr;
    physx::PxRigidActor* a1 = nullptr;
    joint->GetKitJoint()->getActors(a0, a1);
    EXPECT_EQ(nullptr, a1);

    PPtr<Rigidbody> self(
        static_cast<Rigidbody*>(go->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic())));
    joint->SetConnectedBody(self);
    EXPECT_EQ(1, gotest::CountLogged("It is illegal for a joint to connect a rigid body to itself."));
    EXPECT_EQ(0, joint->GetConnectedBody().GetInstanceID());
    for (int step = 0; step < 30; ++step)
        Manager().FixedUpdate();
    const Vector3f p = go->QueryComponentTransform()->GetPosition();
    ASSERT_TRUE(FiniteVector(p));
    EXPECT_NEAR(60.0f, p.y, 0.05f) << "held to the world";
}

// A body held by a hinge to a kinematic holder keeps hanging where it is when the holder is
// destroyed or deactivated: the joint then holds it to the world there (the kit used to read
// the holder's frame as a world one and fling the body towards the origin).
TEST_F(JointTest, AJointWhoseConnectedBodyGoesHoldsItsBodyWhereItIs)
{
    for (bool destroy : {true, false})
    {
        SCOPED_TRACE(destroy ? "holder destroyed" : "holder deactivated");
        const float x = destroy ? 300.0f : 320.0f;
        Zelva::GameObject* holder = NewBody("holder", Vector3f(x, 80.0f, 0.0f));
        if (!destroy)
            Keep(holder);
        AddComponent<BoxCollider>(holder);
        Rigidbody* holderBody = AddComponent<Rigidbody>(holder);
        Activate(holder);
        holderBody->SetIsKinematic(true);
        Zelva::GameObject* go = Keep(NewBody("held", Vector3f(x, 78.5f, 0.0f)));
        AddComponent<BoxCollider>(go);
        AddComponent<Rigidbody>(go);
        HingeJoint* joint = AddComponent<HingeJoint>(go);
        Activate(go);
        joint->SetAnchor(Vector3f(0.0f, 1.5f, 0.0f));
        joint->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
        joint->SetConnectedBody(PPtr<Rigidbody>(holderBody));
        for (int step = 0; step < 20; ++step)
            Manager().FixedUpdate();
        ASSERT_NEAR(78.5f, go->QueryComponentTransform()->GetPosition().y, 0.05f);
        holder->Deactivate(destroy ? Zelva::kWillDestroyGameObjectDeactivate : Zelva::kNormalDeactivate);
        if (destroy)
            gotest::DestroyTree(holder);
        for (int step = 0; step < 30; ++step)
            Manager().FixedUpdate();
        Vector3f p = go->QueryComponentTransform()->GetPosition();
        ASSERT_TRUE(FiniteVector(p));
        EXPECT_NEAR(0.0f, Magnitude(p - Vector3f(x, 78.5f, 0.0f)), 0.05f) << "still hangs where it was";
        if (destroy)
            continue;
        // Made again while its body is inactive, the joint still holds to the world.
        joint->SetConnectedBody(PPtr<Rigidbody>(holderBody));
        for (int step = 0; step < 30; ++step)
            Manager().FixedUpdate();
        p = go->QueryComponentTransform()->GetPosition();
        ASSERT_TRUE(FiniteVector(p));
        EXPECT_NEAR(0.0f, Magnitude(p - Vector3f(x, 78.5f, 0.0f)), 0.05f) << "made again, still where it was";
    }
}
