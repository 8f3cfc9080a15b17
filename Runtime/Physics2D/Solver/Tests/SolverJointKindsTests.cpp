// The joint kinds the factory makes: their blocks, warm starting, the limits and motors of the
// revolute and prismatic joints, the degenerate cases of weld, rope, pulley, gear and mouse
// joints, and the dump texts.

#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"
#include "Runtime/Physics2D/Solver/Tests/SolverWorldFixture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
// Two boxes side by side, both dynamic, at rest in a world without gravity.
struct TwoBodies
{
    // The world has no gravity, so a velocity that appears on either body comes from a joint or
    // was set by the test.
    SolverWorldTest2D t{Vector2f(0, 0)};
    SolverBody2D* a;
    SolverBody2D* b;
    // With the default centres the boxes span x from -0.25 to 0.25 and from 0.75 to 1.25, half a
    // unit apart. Tests that place the bodies closer (0.3 or 0.004) call the joint's solver phases
    // directly and never step the world.
    TwoBodies(Vector2f pa = Vector2f(0, 0), Vector2f pb = Vector2f(1, 0))
    {
        a = t.Body(kSolverDynamicBody, pa);
        b = t.Body(kSolverDynamicBody, pb);
        t.Box(a, 0.25f, 0.25f);
        t.Box(b, 0.25f, 0.25f);
    }
    // Fills in the two bodies and leaves the rest at the definition's defaults. Anchors are not
    // derived from where the bodies stand, so a joint whose anchors stay at the body origins
    // starts with the distance between the bodies as its error.
    template <class Def> Def Join()
    {
        Def def;
        def.bodyA = a;
        def.bodyB = b;
        return def;
    }
};

// The cast is unchecked: Joint has to be the class that belongs to the definition's type. The
// definition may be a temporary, since it lives until the call returns.
template <class Joint> Joint* Make(TwoBodies& s, const SolverJointDef2D& def)
{
    return static_cast<Joint*>(s.t.world->CreateJoint(&def));
}

// The two impulse read-outs that every kind has; both zero when nothing is accumulated.
bool CarriesImpulse(const SolverJoint2D* joint)
{
    // The comparisons are exact, so the smallest leftover impulse counts as carried.
    return joint->ReactionForce(1.0f) != Vector2f(0, 0) || joint->ReactionTorque(1.0f) != 0.0f;
}

// The output goes to stdout, so the stream is captured around the call and flushed before the text
// is read back. GoogleTest allows one stdout capture at a time; this helper begins and ends its
// own, so calls can follow one another but not nest.
std::string DumpOf(SolverJoint2D* joint)
{
    testing::internal::CaptureStdout();
    joint->DumpDefinition();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
} // namespace

// --- factory ----------------------------------------------------------------------------------

TEST(SolverJointKinds2D, EachTypeIsMadeFromOneBlockAndDestroyedIntoIt)
{
    // The revolute and prismatic joints come first because the gear definition points at two
    // existing joints. They stay alive through the whole loop, while the joints under test come
    // and go.
    TwoBodies s;
    RevoluteSolverJoint2D* revolute = Make<RevoluteSolverJoint2D>(s, s.Join<RevoluteSolverJointDef2D>());
    PrismaticSolverJoint2D* prismatic = Make<PrismaticSolverJoint2D>(s, s.Join<PrismaticSolverJointDef2D>());
    GearSolverJointDef2D gear = s.Join<GearSolverJointDef2D>();
    gear.joint1 = revolute;
    gear.joint2 = prismatic;
    struct Case
    {
        const char* name;
        // Returns a pointer to a definition in the enclosing scope, converted to the base type, so
        // the table can hold kinds of different classes without copying or slicing them.
        std::function<SolverJointDef2D*()> def;
        // The size of the concrete joint class, which selects the size class in the block pool. A
        // size from another class would ask a different free list and miss the block just
        // released.
        int size;
    };
    RopeSolverJointDef2D rope = s.Join<RopeSolverJointDef2D>();
    PulleySolverJointDef2D pulley = s.Join<PulleySolverJointDef2D>();
    pulley.groundAnchorA = Vector2f(0, 3);
    pulley.groundAnchorB = Vector2f(1, 3);
    MouseSolverJointDef2D mouse = s.Join<MouseSolverJointDef2D>();
    WeldSolverJointDef2D weld = s.Join<WeldSolverJointDef2D>();
    MotorSolverJointDef2D motor = s.Join<MotorSolverJointDef2D>();
    RevoluteSolverJointDef2D revoluteDef = s.Join<RevoluteSolverJointDef2D>();
    PrismaticSolverJointDef2D prismaticDef = s.Join<PrismaticSolverJointDef2D>();
    const Case cases[] = {
        {"revolute", [&] { return &revoluteDef; }, sizeof(RevoluteSolverJoint2D)},
        {"prismatic", [&] { return &prismaticDef; }, sizeof(PrismaticSolverJoint2D)},
        {"pulley", [&] { return &pulley; }, sizeof(PulleySolverJoint2D)},
        {"mouse", [&] { return &mouse; }, sizeof(MouseSolverJoint2D)},
        {"gear", [&] { return &gear; }, sizeof(GearSolverJoint2D)},
        {"weld", [&] { return &weld; }, sizeof(WeldSolverJoint2D)},
        {"rope", [&] { return &rope; }, sizeof(RopeSolverJoint2D)},
        {"motor", [&] { return &motor; }, sizeof(MotorSolverJoint2D)},
    };
    // The pool the world itself allocates from, so the test can see what DestroyJoint gave back.
    SmallBlockPool2D& pool = s.t.world->m_BlockAllocator;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SolverJointDef2D* def = c.def();
        SolverJoint2D* joint = s.t.world->CreateJoint(def);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->m_Type, def->type);
        s.t.world->DestroyJoint(joint);
        // The block went back to its size class: the next request of that size gets it.
        void* again = pool.Allocate(c.size);
        // The joint is gone by now and its pointer serves as a plain address. The comparison holds
        // because nothing else takes or returns a block of this size class between DestroyJoint
        // and Allocate.
        EXPECT_EQ(again, static_cast<void*>(joint));
        // Returned with the size it was requested with, so the pool is balanced before the next
        // case.
        pool.Free(again, c.size);
    }
}

// A refused definition yields null, and the pool's chunk count of zero shows that the refusal
// comes before any memory is requested.
TEST(SolverJointKinds2D, GearOfJointsThatAreNoRevoluteOrPrismaticAndMouseWithoutBodyAreNotMade)
{
    TwoBodies s;
    RopeSolverJointDef2D ropeDef = s.Join<RopeSolverJointDef2D>();
    SolverJoint2D* rope = s.t.world->CreateJoint(&ropeDef);
    RevoluteSolverJointDef2D revoluteDef = s.Join<RevoluteSolverJointDef2D>();
    SolverJoint2D* revolute = s.t.world->CreateJoint(&revoluteDef);
    GearSolverJointDef2D gear = s.Join<GearSolverJointDef2D>();
    // The null needs the cast so that both list elements have one type. One pass has no second
    // joint, the other has a rope joint, which has neither an angle nor a translation for a gear
    // to couple.
    for (SolverJoint2D* second : {static_cast<SolverJoint2D*>(nullptr), rope})
    {
        gear.joint1 = revolute;
        gear.joint2 = second;
        // A new pool for each pass: a chunk in it could come from nowhere but the MakeJoint call
        // below. Calling MakeJoint directly also keeps the world's joint list out of it.
        SmallBlockPool2D fresh;
        EXPECT_EQ(MakeJoint(&gear, &fresh), nullptr);
        EXPECT_EQ(fresh.GetChunkCount(), 0);
    }
    // The rope and the revolute joint made above; the refused gears added nothing.
    EXPECT_EQ(s.t.world->m_JointCount, 2);

    // Likewise a mouse joint without the body whose anchor it measures.
    MouseSolverJointDef2D mouse;
    // The definition above does not go through Join, so it names no bodies.
    SmallBlockPool2D fresh;
    EXPECT_EQ(MakeJoint(&mouse, &fresh), nullptr);
    EXPECT_EQ(fresh.GetChunkCount(), 0);
}

// Every kind, stepped with warm starting until it holds impulses, starts a step without warm
// starting from zero.
TEST(SolverJointKinds2D, WithoutWarmStartingEveryJointStartsFromZeroImpulses)
{
    struct Case
    {
        const char* name;
        std::function<SolverJoint2D*(TwoBodies&)> make;
    };
    // Each entry is set up with something left to work against, such as a motor, a stretched rope
    // or an offset not yet reached, so that the joint is loaded after a few steps.
    const Case cases[] = {
        {"revolute",
         [](TwoBodies& s)
         {
             auto d = s.Join<RevoluteSolverJointDef2D>();
             // The anchors meet halfway between the bodies: 0 + 0.5 and 1 - 0.5 are both x = 0.5.
             // The joint therefore starts without a position error and the motor supplies the
             // load.
             d.localAnchorA = Vector2f(0.5f, 0);
             d.localAnchorB = Vector2f(-0.5f, 0);
             d.enableMotor = true;
             d.motorSpeed = 3.0f;
             d.maxMotorTorque = 100.0f;
             return s.t.world->CreateJoint(&d);
         }},
        {"prismatic",
         [](TwoBodies& s)
         {
             auto d = s.Join<PrismaticSolverJointDef2D>();
             d.enableMotor = true;
             d.motorSpeed = 1.0f;
             d.maxMotorForce = 100.0f;
             return s.t.world->CreateJoint(&d);
         }},
        {"weld",
         [](TwoBodies& s)
         {
             auto d = s.Join<WeldSolverJointDef2D>();
             d.localAnchorA = Vector2f(0.5f, 0);
             d.localAnchorB = Vector2f(-0.5f, 0);
             return s.t.world->CreateJoint(&d);
         }},
        {"rope",
         [](TwoBodies& s)
         {
             auto d = s.Join<RopeSolverJointDef2D>();
             // Half the distance of 1 between the bodies, so the rope is taut from the first step.
             d.maxLength = 0.5f;
             return s.t.world->CreateJoint(&d);
         }},
        {"pulley",
         [](TwoBodies& s)
         {
             auto d = s.Join<PulleySolverJointDef2D>();
             d.groundAnchorA = Vector2f(0, 2);
             d.groundAnchorB = Vector2f(1, 2);
             // Each side really measures 2, from y = 0 to the ground anchor at y = 2. Together
             // that is 4 against a permitted 3, so the pulley pulls at once.
             d.lengthA = 1.5f;
             d.lengthB = 1.5f;
             return s.t.world->CreateJoint(&d);
         }},
        {"motor",
         [](TwoBodies& s)
         {
             auto d = s.Join<MotorSolverJointDef2D>();
             // The bodies are 1 apart, which leaves an offset of 1 still to be corrected.
             d.linearOffset = Vector2f(2, 0);
             d.maxForce = 100.0f;
             d.maxTorque = 100.0f;
             d.correctionFactor = 0.3f;
             return s.t.world->CreateJoint(&d);
         }},
        {"mouse",
         [](TwoBodies& s)
         {
             auto d = s.Join<MouseSolverJointDef2D>();
             d.target = Vector2f(1, 0);
             d.maxForce = 100.0f;
             d.frequencyHz = 5.0f;
             d.dampingRatio = 0.7f;
             SolverJoint2D* joint = s.t.world->CreateJoint(&d);
             // Creation ties the joint to the point of body B under the target, here its centre.
             // Moving the target 2 units away afterwards stretches the spring; a definition with
             // the far target would have put the anchor there and left nothing to pull.
             static_cast<MouseSolverJoint2D*>(joint)->m_Target = Vector2f(3, 0);
             return joint;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoBodies s;
        s.b->m_LinearVelocity = Vector2f(1, 2);
        SolverJoint2D* joint = c.make(s);
        ASSERT_NE(joint, nullptr);
        for (int i = 0; i < 3; ++i)
            s.t.world->Simulate(0.02f, 8, 3);
        // Without this check a joint that never took up a load would pass the last expectation for
        // the wrong reason.
        ASSERT_TRUE(CarriesImpulse(joint));
        // Solver arrays for the two bodies, with a at index 0 and b at index 1, let a test run one
        // solver phase without stepping the world. Results land in the arrays, not in the bodies.
        // The last argument switches warm starting on or off.
        JointArrays2D arrays(s.a, s.b, 0.02f, false);
        joint->PrepareVelocities(arrays.data);
        EXPECT_FALSE(CarriesImpulse(joint));
    }
}

// --- revolute ---------------------------------------------------------------------------------

TEST(SolverRevoluteJoint2D, LimitStatesFromTheAngleAndTheLimits)
{
    struct Case
    {
        const char* name;
        float lower, upper, angle;
        int state;
    };
    // The first row's limits are 0.06 rad apart, about 3.4 degrees. Its angle of 0.5 lies far
    // above both and the state is still the equal one, so the width of the range is decided before
    // the angle is compared. The third row shows that an angle exactly on the limit counts as
    // reaching it.
    const Case cases[] = {
        {"under four degrees apart", -0.03f, 0.03f, 0.5f, kSolverEqualLimits},
        {"below the lower", 0.1f, 1.0f, 0.0f, kSolverAtLowerLimit},
        {"on the lower", 0.0f, 1.0f, 0.0f, kSolverAtLowerLimit},
        {"above the upper", -1.0f, -0.1f, 0.0f, kSolverAtUpperLimit},
        {"between", -1.0f, 1.0f, 0.0f, kSolverInactiveLimit},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoBodies s;
        auto d = s.Join<RevoluteSolverJointDef2D>();
        d.enableLimit = true;
        d.lowerAngle = c.lower;
        d.upperAngle = c.upper;
        // Both bodies stand at angle 0 and the joint angle is b - a - reference, so the negated
        // value gives the wanted angle: a reference of -0.5 reads as 0 - 0 + 0.5 = 0.5.
        d.referenceAngle = -c.angle;
        auto* joint = Make<RevoluteSolverJoint2D>(s, d);
        JointArrays2D arrays(s.a, s.b, 0.02f, true);
        joint->PrepareVelocities(arrays.data);
        EXPECT_EQ(joint->m_LimitState, c.state);
    }
}

TEST(SolverRevoluteJoint2D, EqualLimitsLockTheAngleInStepsOfTheMaximumCorrection)
{
    TwoBodies s;
    SolverTunables2D tunables;
    tunables.maxAngularCorrection = 0.05f;
    // The tunables are global to the solver, so the defaults are put back at the end of the test;
    // otherwise the cap would carry over into later tests.
    SetSolverTunables2D(tunables);
    auto d = s.Join<RevoluteSolverJointDef2D>();
    // Anchors at the centres: the point rows move the bodies but never turn them.
    d.enableLimit = true;
    d.referenceAngle = -0.5f; // the joint angle starts at 0.5
    auto* joint = Make<RevoluteSolverJoint2D>(s, d);
    JointArrays2D arrays(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(arrays.data);
    ASSERT_EQ(joint->m_LimitState, kSolverEqualLimits);
    // Each position iteration removes one capped step: 0.5, 0.45, 0.40, 0.35. Three iterations
    // stay well short of zero, so each of them runs into the cap.
    float previous = 0.5f;
    for (int i = 0; i < 3; ++i)
    {
        joint->SolvePositions(arrays.data);
        float angle = arrays.positions[1].a - arrays.positions[0].a - d.referenceAngle;
        EXPECT_NEAR(previous - angle, 0.05f, 1e-5f);
        previous = angle;
    }
    SetSolverTunables2D(SolverTunables2D());
}

TEST(SolverRevoluteJoint2D, BodiesThatCannotTurnGetNoMotorAndNoLimit)
{
    TwoBodies s;
    s.a->ChangeFixedRotation(true);
    s.b->ChangeFixedRotation(true);
    // Inverse inertias are not negative, so a sum of zero means that neither body can turn.
    ASSERT_EQ(s.a->m_InvInertia + s.b->m_InvInertia, 0.0f);
    auto d = s.Join<RevoluteSolverJointDef2D>();
    d.enableMotor = true;
    d.motorSpeed = 5.0f;
    d.maxMotorTorque = 1000.0f;
    d.enableLimit = true;
    // At a joint angle of 0 this would be the lower-limit state if the bodies could turn.
    d.lowerAngle = 1.0f;
    d.upperAngle = 2.0f;
    auto* joint = Make<RevoluteSolverJoint2D>(s, d);
    // A leftover impulse is planted, with warm starting on below, so the zero afterwards has to
    // come from the joint dropping its motor and not from the step discarding impulses.
    joint->m_MotorImpulse = 3.0f;
    JointArrays2D arrays(s.a, s.b, 0.02f, true);
    joint->PrepareVelocities(arrays.data);
    joint->SolveVelocities(arrays.data);
    EXPECT_EQ(joint->m_MotorImpulse, 0.0f);
    EXPECT_EQ(joint->m_LimitState, kSolverInactiveLimit);
    EXPECT_EQ(joint->m_Impulse.z, 0.0f);
}

TEST(SolverRevoluteJoint2D, SameLimitsNeitherWakeNorResetButTheSameMotorSpeedWakes)
{
    TwoBodies s;
    auto d = s.Join<RevoluteSolverJointDef2D>();
    d.lowerAngle = -1.0f;
    d.upperAngle = 1.0f;
    d.motorSpeed = 2.0f;
    auto* joint = Make<RevoluteSolverJoint2D>(s, d);
    s.a->PutToSleep();
    s.b->PutToSleep();
    // Stands for the impulse the limit has accumulated; it shows whether a setter resets it.
    joint->m_Impulse.z = 4.0f;
    joint->SetLimits(-1.0f, 1.0f);
    joint->EnableLimit(false);
    EXPECT_FALSE(s.a->IsAwake());
    EXPECT_FALSE(s.b->IsAwake());
    EXPECT_EQ(joint->m_Impulse.z, 4.0f);

    // Unlike SetLimits, this setter does not compare with the current value: 2 is already the
    // speed and both bodies still wake.
    joint->SetMotorSpeed(2.0f);
    EXPECT_TRUE(s.a->IsAwake());
    EXPECT_TRUE(s.b->IsAwake());

    // The upper limit really changes, from 1 to 0.5, so the accumulated limit impulse is dropped.
    // The bodies are awake already, so this part tests the reset and not the waking.
    joint->SetLimits(-1.0f, 0.5f);
    EXPECT_EQ(joint->m_Impulse.z, 0.0f);
    EXPECT_EQ(joint->m_UpperAngle, 0.5f);
}

TEST(SolverRevoluteJoint2D, PendulumKeepsItsArmAndSwingsWithinItsLimits)
{
    SolverWorldTest2D t(Vector2f(0, -10));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* bob = t.Body(kSolverDynamicBody, Vector2f(2, 0));
    t.Box(bob, 0.1f, 0.1f);
    RevoluteSolverJointDef2D d;
    d.bodyA = ground;
    d.bodyB = bob;
    // From the bob at (2, 0) this reaches back to the origin, where the ground body stands, giving
    // an arm of length 2.
    d.localAnchorB = Vector2f(-2, 0);
    d.enableLimit = true;
    d.lowerAngle = -0.5f;
    d.upperAngle = 0.5f;
    auto* joint = static_cast<RevoluteSolverJoint2D*>(t.world->CreateJoint(&d));
    // 120 steps of 0.02 are 2.4 seconds. The bob starts level and falls, so the angle goes
    // negative and it comes to rest on the lower limit of -0.5, where gravity still holds it.
    for (int i = 0; i < 120; ++i)
    {
        t.world->Simulate(0.02f, 8, 3);
        // The pivot is the origin, so the length of the centre's position vector is the arm.
        EXPECT_NEAR(Magnitude(bob->m_Sweep.c), 2.0f, 0.01f);
        EXPECT_GE(joint->GetJointAngle(), -0.5f - 0.06f);
    }
    EXPECT_EQ(joint->m_LimitState, kSolverAtLowerLimit);
}

// --- prismatic --------------------------------------------------------------------------------

TEST(SolverPrismaticJoint2D, AnAxisOfLengthTwoActsAsTheUnitAxis)
{
    TwoBodies s;
    auto d = s.Join<PrismaticSolverJointDef2D>();
    d.localAxisA = Vector2f(0, 2);
    auto* joint = Make<PrismaticSolverJoint2D>(s, d);
    EXPECT_FLOAT_EQ(joint->m_LocalXAxisA.y, 1.0f);
    // The second axis is the first turned by a quarter counter-clockwise: (0, 1) becomes (-1, 0).
    EXPECT_EQ(joint->m_LocalYAxisA, Vector2f(-1, 0));
    // Moved by hand without a step, so centre and transform have to be set together. The
    // translation is the displacement along the unit axis, (1, 3) . (0, 1) = 3; with the axis left
    // at length 2 it would be 6.
    s.b->m_Sweep.c = s.b->m_Xf.p = Vector2f(1, 3);
    EXPECT_FLOAT_EQ(joint->GetJointTranslation(), 3.0f);
    // The dump writes the normalized axis, not the (0, 2) from the definition.
    EXPECT_NE(DumpOf(joint).find("  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"),
              std::string::npos);

    // A degenerate axis stays as it is.
    d.localAxisA = Vector2f(1e-8f, 0);
    EXPECT_EQ(Make<PrismaticSolverJoint2D>(s, d)->m_LocalXAxisA.x, 1e-8f);
}

TEST(SolverPrismaticJoint2D, LimitsUnderATwoHundredthApartLockTheTranslationInCappedSteps)
{
    TwoBodies s(Vector2f(0, 0), Vector2f(0.3f, 0));
    SolverTunables2D tunables;
    tunables.maxLinearCorrection = 0.05f;
    SetSolverTunables2D(tunables);
    auto d = s.Join<PrismaticSolverJointDef2D>();
    d.enableLimit = true;
    d.lowerTranslation = 0.0f;
    // A translation of 0.3 lies above this limit, yet the expected state is the equal one: as with
    // the revolute joint, a narrow range is recognized first.
    d.upperTranslation = 0.009f;
    auto* joint = Make<PrismaticSolverJoint2D>(s, d);
    JointArrays2D arrays(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(arrays.data);
    EXPECT_EQ(joint->m_LimitState, kSolverEqualLimits);
    float previous = 0.3f;
    for (int i = 0; i < 3; ++i)
    {
        // False means the error is still beyond tolerance. The gap runs 0.3, 0.25, 0.20, 0.15, so
        // no iteration gets there.
        EXPECT_FALSE(joint->SolvePositions(arrays.data));
        float gap = arrays.positions[1].c.x - arrays.positions[0].c.x;
        EXPECT_NEAR(previous - gap, 0.05f, 1e-5f);
        previous = gap;
    }
    SetSolverTunables2D(SolverTunables2D());
}

TEST(SolverPrismaticJoint2D, MotorDrivesAlongTheAxisAndTheLimitStopsIt)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* slider = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    t.Box(slider, 0.25f, 0.25f);
    PrismaticSolverJointDef2D d;
    d.bodyA = ground;
    d.bodyB = slider;
    // Not of unit length. The travel is measured along the normalized diagonal, so a translation
    // of 1 puts the slider near (0.707, 0.707).
    d.localAxisA = Vector2f(1, 1);
    d.enableMotor = true;
    d.motorSpeed = 2.0f;
    d.maxMotorForce = 1000.0f;
    d.enableLimit = true;
    d.lowerTranslation = -1.0f;
    d.upperTranslation = 1.0f;
    auto* joint = static_cast<PrismaticSolverJoint2D*>(t.world->CreateJoint(&d));
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_NEAR(joint->GetJointSpeed(), 2.0f, 1e-3f);
    // At speed 2 these 100 steps would cover 4 units, far past the limit at 1, so the slider has
    // long been stopped.
    for (int i = 0; i < 100; ++i)
        t.world->Simulate(0.02f, 8, 3);
    EXPECT_NEAR(joint->GetJointTranslation(), 1.0f, 0.01f);
    // Equal coordinates mean that it has not left the diagonal.
    EXPECT_NEAR(slider->GetPosition().x, slider->GetPosition().y, 1e-3f);
    EXPECT_NEAR(slider->GetAngle(), 0.0f, 1e-4f);
    EXPECT_EQ(joint->m_LimitState, kSolverAtUpperLimit);
    // The motor keeps pushing against the limit. 50 is the inverse of the 0.02 step.
    EXPECT_GT(joint->GetMotorForce(50.0f), 0.0f);
}

// --- weld -------------------------------------------------------------------------------------

TEST(SolverWeldJoint2D, BodiesThatCannotTurnKeepTheirAngleUncorrected)
{
    TwoBodies s;
    s.a->ChangeFixedRotation(true);
    s.b->ChangeFixedRotation(true);
    auto d = s.Join<WeldSolverJointDef2D>();
    d.localAnchorA = Vector2f(0.5f, 0);
    d.localAnchorB = Vector2f(-0.5f, 0.0f);
    // Both bodies stay at angle 0, so this leaves a lasting angular error of 0.3 that the joint
    // has to leave alone.
    d.referenceAngle = 0.3f;
    auto* joint = Make<WeldSolverJoint2D>(s, d);
    s.b->m_Sweep.c.y = 0.2f; // the anchors apart by 0.2
    JointArrays2D arrays(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(arrays.data);
    EXPECT_EQ(joint->m_Mass.ez.z, 0.0f); // the 2x2 inverse
    for (int i = 0; i < 3; ++i)
        joint->SolvePositions(arrays.data);
    EXPECT_EQ(arrays.positions[0].a, 0.0f);
    EXPECT_EQ(arrays.positions[1].a, 0.0f);
    EXPECT_NEAR(arrays.positions[1].c.y - arrays.positions[0].c.y, 0.0f, 1e-5f);
}

TEST(SolverWeldJoint2D, SoftWeldCorrectsOnlyTheSeparationAndHardWeldTheAngleToo)
{
    // Frequency 0 is the rigid weld, 4 the one with an angular spring.
    for (float frequency : {0.0f, 4.0f})
    {
        SCOPED_TRACE(frequency);
        TwoBodies s;
        auto d = s.Join<WeldSolverJointDef2D>();
        d.localAnchorA = Vector2f(0.5f, 0);
        d.localAnchorB = Vector2f(-0.5f, 0);
        d.frequencyHz = frequency;
        d.dampingRatio = 0.5f;
        auto* joint = Make<WeldSolverJoint2D>(s, d);
        s.b->m_Sweep.a = 0.01f; // within the angular tolerance, but off
        s.b->m_Sweep.c.y = 0.001f;
        JointArrays2D arrays(s.a, s.b, 0.02f, false);
        joint->PrepareVelocities(arrays.data);
        for (int i = 0; i < 4; ++i)
            joint->SolvePositions(arrays.data);
        float angle = arrays.positions[1].a - arrays.positions[0].a;
        if (frequency > 0.0f)
            EXPECT_NEAR(angle, 0.01f, 1e-3f); // the spring keeps the angle for the velocity phase
        else
            EXPECT_NEAR(angle, 0.0f, 1e-4f);
    }
}

// --- rope -------------------------------------------------------------------------------------

TEST(SolverRopeJoint2D, CoincidentAnchorsApplyNothing)
{
    // The rope is nominally stretched, 0.004 against a maximum of 0.001, but anchors this close
    // give no usable direction. All three phases must leave the bodies exactly as they were and
    // clear the planted impulse.
    TwoBodies s(Vector2f(0, 0), Vector2f(0.004f, 0));
    s.b->m_LinearVelocity = Vector2f(0, 3);
    auto d = s.Join<RopeSolverJointDef2D>();
    d.maxLength = 0.001f;
    auto* joint = Make<RopeSolverJoint2D>(s, d);
    joint->m_Impulse = -2.0f;
    JointArrays2D arrays(s.a, s.b, 0.02f, true);
    joint->PrepareVelocities(arrays.data);
    joint->SolveVelocities(arrays.data);
    joint->SolvePositions(arrays.data);
    EXPECT_EQ(joint->m_Impulse, 0.0f);
    EXPECT_EQ(arrays.velocities[1].v, Vector2f(0, 3));
    EXPECT_EQ(arrays.velocities[0].v, Vector2f(0, 0));
    EXPECT_EQ(arrays.positions[1].c, Vector2f(0.004f, 0));
}

TEST(SolverRopeJoint2D, SlackRopeLetsBodiesCloseAndATautOneIsPulledBackInCappedSteps)
{
    TwoBodies s(Vector2f(0, 0), Vector2f(1, 0));
    auto d = s.Join<RopeSolverJointDef2D>();
    d.maxLength = 2.0f;
    auto* joint = Make<RopeSolverJoint2D>(s, d);
    // Slack: closing at speed passes untouched, opening up to the maximum within one step.
    s.b->m_LinearVelocity = Vector2f(-30, 0);
    JointArrays2D closing(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(closing.data);
    joint->SolveVelocities(closing.data);
    EXPECT_EQ(closing.velocities[1].v.x, -30.0f);
    EXPECT_EQ(joint->m_State, kSolverInactiveLimit);
    s.b->m_LinearVelocity = Vector2f(100, 0);
    JointArrays2D opening(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(opening.data);
    for (int i = 0; i < 8; ++i)
        joint->SolveVelocities(opening.data);
    // The rope's impulse acts on both bodies, so the speed at which they part is what is limited:
    // a slack of 2 - 1 = 1 over 0.02 seconds allows 50 of the 100.
    float relative = opening.velocities[1].v.x - opening.velocities[0].v.x;
    EXPECT_NEAR(relative, 50.0f, 1e-3f); // exactly the slack of 1 over one step

    // Taut by 0.3: the correction moves at most maxLinearCorrection per iteration.
    SolverTunables2D tunables;
    tunables.maxLinearCorrection = 0.05f;
    SetSolverTunables2D(tunables);
    // The arrays take their values from the bodies, so the new state is set before they are built.
    // The length then runs 2.3, 2.25, 2.20, 2.15, above the maximum of 2 throughout, which is why
    // SolvePositions keeps returning false.
    s.b->m_Sweep.c = Vector2f(2.3f, 0);
    s.b->m_LinearVelocity = Vector2f(0, 0);
    JointArrays2D taut(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(taut.data);
    EXPECT_EQ(joint->m_State, kSolverAtUpperLimit);
    float previous = 2.3f;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(joint->SolvePositions(taut.data));
        float length = taut.positions[1].c.x - taut.positions[0].c.x;
        EXPECT_NEAR(previous - length, 0.05f, 1e-5f);
        previous = length;
    }
    SetSolverTunables2D(SolverTunables2D());
}

// --- pulley -----------------------------------------------------------------------------------

TEST(SolverPulleyJoint2D, ASideWithinFiveHundredthsOfItsGroundAnchorExertsNoForce)
{
    TwoBodies s(Vector2f(0, 0), Vector2f(3, 0));
    auto d = s.Join<PulleySolverJointDef2D>();
    d.groundAnchorA = Vector2f(0, 0.04f); // body A's anchor hangs right under it
    d.groundAnchorB = Vector2f(3, 2);
    d.lengthA = 0.04f;
    d.lengthB = 2.0f;
    auto* joint = Make<PulleySolverJoint2D>(s, d);
    // The constant is length A plus ratio times length B: 0.04 + 1 * 2 with the default ratio.
    EXPECT_FLOAT_EQ(joint->m_Constant, 2.04f);
    // Body B moves away from its ground anchor above, which lengthens its side and makes the
    // pulley resist.
    s.b->m_LinearVelocity = Vector2f(0, -1);
    JointArrays2D arrays(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(arrays.data);
    joint->SolveVelocities(arrays.data);
    EXPECT_EQ(joint->m_UA, Vector2f(0, 0));
    EXPECT_EQ(arrays.velocities[0].v, Vector2f(0, 0));
    EXPECT_EQ(arrays.velocities[0].w, 0.0f);
    EXPECT_GT(arrays.velocities[1].v.y, -1.0f); // side B still pulls

    // The shift is subtracted: (3, 2) - (1, 1) = (2, 1).
    joint->ShiftOrigin(Vector2f(1, 1));
    EXPECT_EQ(joint->m_GroundAnchorB, Vector2f(2, 1));
}

// --- gear -------------------------------------------------------------------------------------

TEST(SolverGearJoint2D, TakesTheJointsSecondBodiesAndNeverScalesItsImpulse)
{
    SolverWorldTest2D t(Vector2f(0, 0));
    SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
    SolverBody2D* wheel1 = t.Body(kSolverDynamicBody, Vector2f(0, 0));
    SolverBody2D* wheel2 = t.Body(kSolverDynamicBody, Vector2f(3, 0));
    t.Circle(wheel1, 1.0f);
    t.Circle(wheel2, 0.5f);
    RevoluteSolverJointDef2D r1;
    r1.bodyA = ground;
    r1.bodyB = wheel1;
    RevoluteSolverJointDef2D r2;
    r2.bodyA = ground;
    r2.bodyB = wheel2;
    // Puts the second pivot under wheel 2's centre, as the ground body is at the origin.
    r2.localAnchorA = Vector2f(3, 0);
    SolverJoint2D* j1 = t.world->CreateJoint(&r1);
    SolverJoint2D* j2 = t.world->CreateJoint(&r2);
    GearSolverJointDef2D g;
    g.bodyA = ground; // replaced by the joints' bodies B
    g.bodyB = ground;
    g.joint1 = j1;
    g.joint2 = j2;
    g.ratio = 2.0f;
    auto* gear = static_cast<GearSolverJoint2D*>(t.world->CreateJoint(&g));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->m_BodyA, wheel1);
    EXPECT_EQ(gear->m_BodyB, wheel2);
    // The gear reads joint 1's angle relative to that joint's first body, which it keeps as body
    // C.
    EXPECT_EQ(gear->m_BodyC, ground);

    wheel1->m_AngularVelocity = 2.0f;
    t.world->Simulate(0.02f, 8, 3);
    EXPECT_NE(gear->m_Impulse, 0.0f); // the first step couples the spin
    for (int i = 0; i < 10; ++i)
        t.world->Simulate(0.02f, 8, 3);
    // angle 1 + 2 * angle 2 stays at 0.
    EXPECT_NEAR(wheel1->GetAngle() + 2.0f * wheel2->GetAngle(), 0.0f, 1e-3f);
    // Two wheels that never turned would also satisfy the equation above.
    EXPECT_GT(std::fabs(wheel1->GetAngle()), 0.05f);

    gear->m_Impulse = 1.0f;
    // The order matters: the gear's bodies A, B, C and D, with the ground as first body of both
    // joints.
    JointArrays2D arrays({wheel1, wheel2, ground, ground}, 0.02f, true);
    // A joint that scales its impulse by the step ratio would come out at 0.5 instead of 1.
    arrays.data.step.dtRatio = 0.5f;
    // Cleared so that the spin afterwards is the warm-start impulse alone, the inverse inertia
    // times 1.
    arrays.velocities[0].w = 0.0f;
    gear->PrepareVelocities(arrays.data);
    EXPECT_EQ(gear->m_Impulse, 1.0f);
    EXPECT_FLOAT_EQ(arrays.velocities[0].w, wheel1->m_InvInertia * 1.0f);
    // Neither revolute joint was given an index here, so both references print 0.
    EXPECT_NE(DumpOf(gear).find("  jd.joint1 = joints[0];\n  jd.joint2 = joints[0];\n"), std::string::npos);
}

// --- motor and mouse --------------------------------------------------------------------------

TEST(SolverMotorJoint2D, FullCorrectionClosesTheOffsetInOneStepAndNoneOnlyDamps)
{
    for (float factor : {0.0f, 1.0f})
    {
        SCOPED_TRACE(factor);
        SolverWorldTest2D t(Vector2f(0, 0));
        SolverBody2D* ground = t.Body(kSolverStaticBody, Vector2f(0, 0));
        // The body drifts upwards at 1 and would reach y = 0.02 in one step. Both factors have to
        // stop that; only the x offset depends on the factor.
        SolverBody2D* body = t.Body(kSolverDynamicBody, Vector2f(1, 0), Vector2f(0, 1));
        t.Box(body, 0.25f, 0.25f);
        MotorSolverJointDef2D d;
        d.bodyA = ground;
        d.bodyB = body;
        d.linearOffset = Vector2f(1.5f, 0);
        // Large enough that the caps do not matter: closing the 0.5 offset in one step takes a
        // speed of 0.5 / 0.02 = 25.
        d.maxForce = 100000.0f;
        d.maxTorque = 100000.0f;
        d.correctionFactor = factor;
        t.world->CreateJoint(&d);
        t.world->Simulate(0.02f, 8, 3);
        if (factor == 1.0f)
            EXPECT_NEAR(body->GetPosition().x, 1.5f, 1e-3f);
        else
            EXPECT_NEAR(body->GetPosition().x, 1.0f, 1e-5f);
        EXPECT_NEAR(body->GetPosition().y, 0.0f, 1e-3f);
    }
}

TEST(SolverMouseJoint2D, WithoutFrequencyItIsRigidAndBodyBLosesTwoPercentOfItsSpin)
{
    TwoBodies s(Vector2f(0, 0), Vector2f(1, 0));
    auto d = s.Join<MouseSolverJointDef2D>();
    // The target lies on body B's centre, so the local anchor is zero and the joint's impulse has
    // no lever arm. The spin therefore changes by the damping alone, 10 * 0.98 = 9.8.
    d.target = Vector2f(1, 0);
    d.maxForce = 1000.0f;
    auto* joint = Make<MouseSolverJoint2D>(s, d);
    EXPECT_EQ(joint->m_LocalAnchorB, Vector2f(0, 0));
    s.b->m_AngularVelocity = 10.0f;
    JointArrays2D arrays(s.a, s.b, 0.02f, false);
    joint->PrepareVelocities(arrays.data);
    EXPECT_EQ(joint->m_Gamma, 0.0f);
    EXPECT_EQ(joint->m_Beta, 0.0f);
    EXPECT_FLOAT_EQ(arrays.velocities[1].w, 9.8f);

    joint->ShiftOrigin(Vector2f(2, -3));
    EXPECT_EQ(joint->m_Target, Vector2f(-1, 3));
    // Body A plays no part in the anchor: it is the target, already shifted to (1, 0) - (2, -3).
    EXPECT_EQ(joint->WorldAnchorA(), Vector2f(-1, 3));
    EXPECT_EQ(DumpOf(joint), "Mouse joint dumping is not supported.\n");
}

// --- dumps ------------------------------------------------------------------------------------

TEST(SolverJointKinds2D, RevoluteDumpWritesTheDefinitionLineByLine)
{
    TwoBodies s;
    auto d = s.Join<RevoluteSolverJointDef2D>();
    d.localAnchorA = Vector2f(1, 2);
    d.enableLimit = true;
    d.upperAngle = 0.5f;
    auto* joint = Make<RevoluteSolverJoint2D>(s, d);
    // Three different indices, so that a swapped body or joint reference would show in the text.
    // The dump uses them as places in the bodies and joints arrays of the code it writes.
    s.a->m_IslandIndex = 4;
    s.b->m_IslandIndex = 7;
    joint->m_Index = 3;
    // Flags print as bool(0) or bool(1), floats with 15 decimals. The values 1, 2 and 0.5 are
    // exact in binary, so the expected digits carry no rounding.
    EXPECT_EQ(DumpOf(joint), "  b2RevoluteJointDef jd;\n"
                             "  jd.bodyA = bodies[4];\n"
                             "  jd.bodyB = bodies[7];\n"
                             "  jd.collideConnected = bool(0);\n"
                             "  jd.localAnchorA.Set(1.000000000000000e+00f, 2.000000000000000e+00f);\n"
                             "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                             "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                             "  jd.enableLimit = bool(1);\n"
                             "  jd.lowerAngle = 0.000000000000000e+00f;\n"
                             "  jd.upperAngle = 5.000000000000000e-01f;\n"
                             "  jd.enableMotor = bool(0);\n"
                             "  jd.motorSpeed = 0.000000000000000e+00f;\n"
                             "  jd.maxMotorTorque = 0.000000000000000e+00f;\n"
                             "  joints[3] = m_world->CreateJoint(&jd);\n");
}

TEST(SolverJointKinds2D, EveryDumpStartsWithItsDefinitionAndEndsWithCreateJoint)
{
    TwoBodies s;
    // The five joints share one world and the same two bodies; none is stepped, so they do not
    // disturb each other. The mouse joint is absent because its dump is a single message without a
    // definition.
    const std::pair<const char*, SolverJoint2D*> joints[] = {
        {"  b2PrismaticJointDef jd;\n", Make<PrismaticSolverJoint2D>(s, s.Join<PrismaticSolverJointDef2D>())},
        {"  b2WeldJointDef jd;\n", Make<WeldSolverJoint2D>(s, s.Join<WeldSolverJointDef2D>())},
        {"  b2RopeJointDef jd;\n", Make<RopeSolverJoint2D>(s, s.Join<RopeSolverJointDef2D>())},
        {"  b2PulleyJointDef jd;\n", Make<PulleySolverJoint2D>(s, s.Join<PulleySolverJointDef2D>())},
        {"  b2MotorJointDef jd;\n", Make<MotorSolverJoint2D>(s, s.Join<MotorSolverJointDef2D>())},
    };
    for (const auto& [head, joint] : joints)
    {
        SCOPED_TRACE(head);
        ASSERT_NE(joint, nullptr);
        joint->m_Index = 9;
        std::string text = DumpOf(joint);
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // starts-with test.
        EXPECT_EQ(text.rfind(head, 0), 0u);
        const std::string tail = "  joints[9] = m_world->CreateJoint(&jd);\n";
        // Stops the test before the subtraction below could wrap around for a text shorter than
        // the tail.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
}
