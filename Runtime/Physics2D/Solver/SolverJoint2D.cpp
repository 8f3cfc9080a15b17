/*
 * Creates, destroys and prints the solver's joints, and implements the distance and friction
 * joints. MakeJoint checks a definition, takes a pool block of the size its type needs and
 * constructs the joint there; FreeJoint finds the same size again from the joint's type. In a
 * step, PrepareVelocities must run first: it stores the anchors, masses and body indices that
 * SolveVelocities and SolvePositions reuse. Impulses accumulate in the joint across iterations and
 * steps, which is what makes warm starting possible. The dump functions write C++ source text that
 * recreates a joint.
 */
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <new>

// Formats like printf and writes to standard output, so the arguments must match the format
// string.
void SolverLog2D(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// Copies the shared part of the definition. The joint starts outside any list: its neighbours and
// both body links are null until it is linked in.
SolverJoint2D::SolverJoint2D(const SolverJointDef2D* def)
{
    m_Type = def->type;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_BodyA = def->bodyA;
    m_BodyB = def->bodyB;
    m_Index = 0;
    m_CollideConnected = def->collideConnected;
    m_IslandFlag = false;
    m_UserData = def->userData;
    m_LinkA = BodyJointLink2D{nullptr, nullptr, nullptr, nullptr};
    m_LinkB = BodyJointLink2D{nullptr, nullptr, nullptr, nullptr};
}

// Fallback for joint types without their own dump. The text is itself a C++ comment, so the dumped
// source still compiles around it.
void SolverJoint2D::DumpDefinition()
{
    SolverLog2D("// Dump is not supported for this joint type.\n");
}

// Prints the part common to the dumped joints. The bodies are named by m_IslandIndex, so these
// indices must match the dumped bodies array when this runs; solving islands overwrites them.
void DumpJointHead2D(const SolverJoint2D& joint)
{
    SolverLog2D("  jd.bodyA = bodies[%d];\n", joint.m_BodyA->m_IslandIndex);
    SolverLog2D("  jd.bodyB = bodies[%d];\n", joint.m_BodyB->m_IslandIndex);
    SolverLog2D("  jd.collideConnected = bool(%d);\n", joint.m_CollideConnected);
}

void DumpJointVector2D(const char* name, const Vector2f& value)
{
    // The f after %.15le is a literal character that makes the number a float constant: 0.5 prints
    // as 5.000000000000000e-01f.
    SolverLog2D("  jd.%s.Set(%.15lef, %.15lef);\n", name, (double)value.x, (double)value.y);
}

void DumpJointFloat2D(const char* name, float value)
{
    SolverLog2D("  jd.%s = %.15lef;\n", name, (double)value);
}

void DumpJointBool2D(const char* name, bool value)
{
    // The flag prints as bool(1) or bool(0), which is a valid C++ expression.
    SolverLog2D("  jd.%s = bool(%d);\n", name, value);
}

void DumpJointTail2D(const SolverJoint2D& joint)
{
    // The joint's m_Index picks its place in the dumped array. It starts as 0, so it must be
    // numbered before the dump for joints to get different places.
    SolverLog2D("  joints[%d] = m_world->CreateJoint(&jd);\n", joint.m_Index);
}

// The block size of each kind; 0 for a type that is no joint.
static int JointKindSize(int type)
{
    // MakeJoint and FreeJoint both take the size from here, so a block returns to the pool with
    // the size it was allocated with. A new joint type needs a case here as well as in MakeJoint.
    switch (type)
    {
    case kSolverRevoluteJoint:
        return sizeof(RevoluteSolverJoint2D);
    case kSolverPrismaticJoint:
        return sizeof(PrismaticSolverJoint2D);
    case kSolverDistanceJoint:
        return sizeof(DistanceSolverJoint2D);
    case kSolverPulleyJoint:
        return sizeof(PulleySolverJoint2D);
    case kSolverMouseJoint:
        return sizeof(MouseSolverJoint2D);
    case kSolverGearJoint:
        return sizeof(GearSolverJoint2D);
    case kSolverWheelJoint:
        return sizeof(WheelSolverJoint2D);
    case kSolverWeldJoint:
        return sizeof(WeldSolverJoint2D);
    case kSolverFrictionJoint:
        return sizeof(FrictionSolverJoint2D);
    case kSolverRopeJoint:
        return sizeof(RopeSolverJoint2D);
    case kSolverMotorJoint:
        return sizeof(MotorSolverJoint2D);
    default:
        return 0;
    }
}

// A gear reads both joints when it is made: each must be a revolute or a prismatic joint.
static bool GearCouplesUsableJoints(const GearSolverJointDef2D* def)
{
    // Both pointers are checked for null before their type is read.
    for (const SolverJoint2D* joint : {def->joint1, def->joint2})
        if (joint == nullptr ||
            (joint->m_Type != kSolverRevoluteJoint && joint->m_Type != kSolverPrismaticJoint))
            return false;
    return true;
}

// Builds a joint in memory the pool has supplied. The static_cast is unchecked, so each case in
// MakeJoint must pair the joint class with the definition class that belongs to def->type.
template <class Joint, class Def> static SolverJoint2D* Construct(void* memory, const SolverJointDef2D* def)
{
    // Stops the build if a joint class grows beyond the largest block the pool can supply.
    static_assert(sizeof(Joint) <= SmallBlockPool2D::kMaxBlockSize, "joints come from the small-block pool");
    return new (memory) Joint(static_cast<const Def*>(def));
}

// Returns null for a missing definition, an unknown type, unsuitable gear or mouse input, or a
// failed allocation. The definition checks come before the allocation, so refusing one leaves no
// block behind.
SolverJoint2D* MakeJoint(const SolverJointDef2D* def, SmallBlockPool2D* pool)
{
    if (def == nullptr)
        return nullptr;
    int size = JointKindSize(def->type);
    if (size == 0)
        return nullptr;
    if (def->type == kSolverGearJoint &&
        !GearCouplesUsableJoints(static_cast<const GearSolverJointDef2D*>(def)))
        return nullptr;
    // The mouse joint measures its anchor on body B when it is made.
    if (def->type == kSolverMouseJoint && def->bodyB == nullptr)
        return nullptr;
    void* memory = pool->Allocate(size);
    if (memory == nullptr)
        return nullptr;
    switch (def->type)
    {
    case kSolverRevoluteJoint:
        return Construct<RevoluteSolverJoint2D, RevoluteSolverJointDef2D>(memory, def);
    case kSolverPrismaticJoint:
        return Construct<PrismaticSolverJoint2D, PrismaticSolverJointDef2D>(memory, def);
    case kSolverDistanceJoint:
        return Construct<DistanceSolverJoint2D, DistanceSolverJointDef2D>(memory, def);
    case kSolverPulleyJoint:
        return Construct<PulleySolverJoint2D, PulleySolverJointDef2D>(memory, def);
    case kSolverMouseJoint:
        return Construct<MouseSolverJoint2D, MouseSolverJointDef2D>(memory, def);
    case kSolverGearJoint:
        return Construct<GearSolverJoint2D, GearSolverJointDef2D>(memory, def);
    case kSolverWheelJoint:
        return Construct<WheelSolverJoint2D, WheelSolverJointDef2D>(memory, def);
    case kSolverWeldJoint:
        return Construct<WeldSolverJoint2D, WeldSolverJointDef2D>(memory, def);
    case kSolverFrictionJoint:
        return Construct<FrictionSolverJoint2D, FrictionSolverJointDef2D>(memory, def);
    case kSolverRopeJoint:
        return Construct<RopeSolverJoint2D, RopeSolverJointDef2D>(memory, def);
    default: // kSolverMotorJoint: JointKindSize admits no other type
        return Construct<MotorSolverJoint2D, MotorSolverJointDef2D>(memory, def);
    }
}

// Ends the joint's life and returns its block; a null joint is accepted. It does not unlink the
// joint from any list.
void FreeJoint(SolverJoint2D* joint, SmallBlockPool2D* pool)
{
    if (joint == nullptr)
        return;
    // Read before the destructor runs, since m_Type may not be used once the joint is destroyed.
    int size = JointKindSize(joint->m_Type);
    if (size == 0)
        return;
    joint->~SolverJoint2D();
    pool->Free(joint, size);
}

// --- distance joint ---------------------------------------------------------------------------

DistanceSolverJoint2D::DistanceSolverJoint2D(const DistanceSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_Length = def->length;
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    // No impulse has built up yet. The softness, bias and mass are placeholders until
    // PrepareVelocities works them out.
    m_Impulse = 0.0f;
    m_Gamma = 0.0f;
    m_Bias = 0.0f;
    m_Mass = 0.0f;
}

// Uses the body's current transform, not the solver's position copies, so during a solve it does
// not show corrections still to be written back.
Vector2f DistanceSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f DistanceSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

// Works out the direction, the effective mass and the spring terms for this step, then applies the
// impulse carried over from the last one. SolveVelocities reuses these values unchanged in each
// iteration.
void DistanceSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    // The solver's positions are centres of mass, so the anchor is measured from the centre before
    // it is rotated.
    m_RA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    m_U = cB + m_RB - cA - m_RA;

    float length = Magnitude(m_U);
    // When the anchors nearly coincide there is no usable direction. A zero vector makes the
    // impulse zero and avoids dividing by a tiny length.
    if (length > kSolverLinearSlop2D)
        m_U *= 1.0f / length;
    else
        m_U = Vector2f(0.0f, 0.0f);

    float crAu = Cross2D(m_RA, m_U);
    float crBu = Cross2D(m_RB, m_U);
    // Inverse mass felt along the line between the anchors. Two bodies of inverse mass 0.5 with
    // anchors at their centres give 1, so m_Mass is 1. If neither body can move, the sum is 0 and
    // m_Mass stays 0, which turns the joint off.
    float invMass = m_A.invMass + m_A.invI * crAu * crAu + m_B.invMass + m_B.invI * crBu * crBu;
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    // A positive frequency turns the rigid rod into a damped spring; zero or less keeps it rigid.
    if (m_FrequencyHz > 0.0f)
    {
        float C = length - m_Length;
        float omega = 6.2831855f * m_FrequencyHz;
        // Damping and stiffness come from the rigid mass, so the frequency means the same for
        // light and heavy bodies. With m_Mass = 2, 1 Hz, ratio 0.5 and h = 0.02: d is about 12.57,
        // k about 78.96, and m_Gamma about 3.53. A stretch of 0.1 then gives a bias of about 0.56.
        float d = 2.0f * m_Mass * m_DampingRatio * omega;
        float k = m_Mass * omega * omega;
        float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
        // The softness enters the mass after d and k are derived from the rigid value. In the same
        // example the inverse mass goes from 0.5 to about 4.03, and m_Mass falls to about 0.25.
        invMass += m_Gamma;
        m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // Rescales the stored impulse for a changed step length; a ratio of 0.5 halves it.
        m_Impulse *= data.step.dtRatio;
        Vector2f P = m_Impulse * m_U;
        ApplyImpulse2D(m_A, m_B, m_RA, m_RB, P, vA, wA, vB, wB);
    }
    else
    {
        // Drops the old impulse, as SolveVelocities would otherwise add to a value that was not
        // applied in this step.
        m_Impulse = 0.0f;
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void DistanceSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;

    Vector2f vpA = vA + Cross2D(wA, m_RA);
    Vector2f vpB = vB + Cross2D(wB, m_RB);
    float Cdot = Dot(m_U, vpB - vpA);
    // Aims for zero speed along the joint, offset by the bias; the m_Gamma term gives way as
    // impulse builds up. For a rigid joint with m_Mass = 1 and anchors parting at speed 2, the
    // impulse is -2 and pulls them together. There is no clamp, so the joint can both push and
    // pull.
    float impulse = -m_Mass * (Cdot + m_Bias + m_Gamma * m_Impulse);
    m_Impulse += impulse;

    Vector2f P = impulse * m_U;
    ApplyImpulse2D(m_A, m_B, m_RA, m_RB, P, vA, wA, vB, wB);

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

// Corrects the length error left after movement by shifting positions directly, without touching
// velocities. Returns true when the error found in this pass is within tolerance.
bool DistanceSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    // A spring is meant to stretch, and its error is handled through the bias. Reporting success
    // keeps it from holding up the position loop or sleeping.
    if (m_FrequencyHz > 0.0f)
        return true;

    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;

    // The anchors are computed afresh, because the positions have moved since PrepareVelocities
    // and change again with each pass.
    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f u = cB + rB - cA - rA;
    float length = NormalizeSolver2D(u);
    float C = length - m_Length;
    float maxCorrection = g_SolverTunables2D.maxLinearCorrection;
    // Limits one pass to a small shift, so a large error is removed over several passes without a
    // jump. With length 5, m_Length 3 and a limit of 0.2, C drops from 2 to 0.2.
    if (C < -maxCorrection)
        C = -maxCorrection;
    if (C > maxCorrection)
        C = maxCorrection;

    float impulse = -m_Mass * C;
    Vector2f P = impulse * u;
    ApplyImpulse2D(m_A, m_B, rA, rB, P, cA, aA, cB, aB);

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    // C was measured before this pass's correction, so a joint that has just been fixed is
    // normally reported as good one pass later.
    return std::fabs(C) < kSolverLinearSlop2D;
}

// Prints the settings from the definition. Impulse, mass and bias are left out, since a recreated
// joint works them out again.
void DistanceSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2DistanceJointDef jd;\n");
    DumpJointHead2D(*this);
    SolverLog2D("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorA.x,
                (double)m_LocalAnchorA.y);
    SolverLog2D("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorB.x,
                (double)m_LocalAnchorB.y);
    SolverLog2D("  jd.length = %.15lef;\n", (double)m_Length);
    SolverLog2D("  jd.frequencyHz = %.15lef;\n", (double)m_FrequencyHz);
    SolverLog2D("  jd.dampingRatio = %.15lef;\n", (double)m_DampingRatio);
    SolverLog2D("  joints[%d] = m_world->CreateJoint(&jd);\n", m_Index);
}

// --- friction joint ---------------------------------------------------------------------------

FrictionSolverJoint2D::FrictionSolverJoint2D(const FrictionSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    // Both impulses are running totals, limited in SolveVelocities by the maximum force and
    // torque.
    m_LinearImpulse = Vector2f(0.0f, 0.0f);
    m_AngularImpulse = 0.0f;
    m_MaxForce = def->maxForce;
    m_MaxTorque = def->maxTorque;
    m_AngularMass = 0.0f;
}

Vector2f FrictionSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f FrictionSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

// Prepares a linear and an angular constraint that resist relative motion at the anchors. No
// position error is measured, as friction opposes speed and does not pull the bodies back to a
// place.
void FrictionSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);

    float mA = m_A.invMass, mB = m_B.invMass;
    float iA = m_A.invI, iB = m_B.invI;
    m_LinearMass = PointConstraintMass2D(m_RA, m_RB, mA, mB, iA, iB);

    // If neither body can rotate, the value stays 0 and the angular impulse comes out as 0, with
    // no division by zero.
    m_AngularMass = iA + iB;
    if (m_AngularMass > 0.0f)
        m_AngularMass = 1.0f / m_AngularMass;

    if (data.step.warmStarting)
    {
        m_LinearImpulse *= data.step.dtRatio;
        m_AngularImpulse *= data.step.dtRatio;
        Vector2f P = m_LinearImpulse;
        vA -= mA * P;
        // Body A receives the opposite of what B receives, so the joint adds no net momentum.
        wA -= iA * (Cross2D(m_RA, P) + m_AngularImpulse);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + m_AngularImpulse);
    }
    else
    {
        m_LinearImpulse = Vector2f(0.0f, 0.0f);
        m_AngularImpulse = 0.0f;
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

// Brakes the relative rotation first, then the relative movement at the anchors. Each part is
// limited by its total impulse over the step, not by the impulse of one iteration.
void FrictionSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    float mA = m_A.invMass, mB = m_B.invMass;
    float iA = m_A.invI, iB = m_B.invI;
    float h = data.step.dt;

    {
        float Cdot = wB - wA;
        float impulse = -m_AngularMass * Cdot;
        float oldImpulse = m_AngularImpulse;
        // Torque times step length is the largest angular impulse allowed in the step.
        float maxImpulse = h * m_MaxTorque;
        float newImpulse = oldImpulse + impulse;
        if (newImpulse < -maxImpulse)
            newImpulse = -maxImpulse;
        if (newImpulse > maxImpulse)
            newImpulse = maxImpulse;
        m_AngularImpulse = newImpulse;
        // Applies just the part of the total that is new. With a limit of 0.1, an old total of
        // 0.08 and a wanted impulse of 0.05, the total is cut from 0.13 to 0.1 and 0.02 is
        // applied. A later iteration can take impulse back in the same way.
        impulse = m_AngularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        // Uses the angular velocities just changed above, so the linear part accounts for the
        // rotation already braked.
        Vector2f Cdot = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        Vector2f impulse = -Mul(m_LinearMass, Cdot);
        Vector2f oldImpulse = m_LinearImpulse;
        m_LinearImpulse += impulse;
        float maxImpulse = h * m_MaxForce;
        // Limits the length of the vector and not each axis, so friction is equally strong in
        // every direction. With a limit of 1, a total of (3, 4) has length 5 and becomes (0.6,
        // 0.8).
        if (Dot(m_LinearImpulse, m_LinearImpulse) > maxImpulse * maxImpulse)
        {
            NormalizeSolver2D(m_LinearImpulse);
            m_LinearImpulse *= maxImpulse;
        }
        impulse = m_LinearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * Cross2D(m_RA, impulse);
        vB += mB * impulse;
        wB += iB * Cross2D(m_RB, impulse);
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

// Prints the anchors and the two limits; the accumulated impulses belong to the running simulation
// and are left out.
void FrictionSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2FrictionJointDef jd;\n");
    DumpJointHead2D(*this);
    SolverLog2D("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorA.x,
                (double)m_LocalAnchorA.y);
    SolverLog2D("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorB.x,
                (double)m_LocalAnchorB.y);
    SolverLog2D("  jd.maxForce = %.15lef;\n", (double)m_MaxForce);
    SolverLog2D("  jd.maxTorque = %.15lef;\n", (double)m_MaxTorque);
    SolverLog2D("  joints[%d] = m_world->CreateJoint(&jd);\n", m_Index);
}
