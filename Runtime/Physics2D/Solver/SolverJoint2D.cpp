#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

void SolverLog2D(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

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

void SolverJoint2D::DumpDefinition()
{
    SolverLog2D("// Dump is not supported for this joint type.\n");
}

static int JointKindSize(int type)
{
    switch (type)
    {
    case kSolverDistanceJoint:
        return sizeof(DistanceSolverJoint2D);
    case kSolverFrictionJoint:
        return sizeof(FrictionSolverJoint2D);
    case kSolverWheelJoint:
        return sizeof(WheelSolverJoint2D);
    default:
        return 0;
    }
}

SolverJoint2D* MakeJoint(const SolverJointDef2D* def, SmallBlockPool2D* pool)
{
    if (def == nullptr)
        return nullptr;
    int size = JointKindSize(def->type);
    if (size == 0)
        return nullptr;
    void* memory = pool->Allocate(size);
    if (memory == nullptr)
        return nullptr;
    switch (def->type)
    {
    case kSolverDistanceJoint:
        return new (memory) DistanceSolverJoint2D(static_cast<const DistanceSolverJointDef2D*>(def));
    case kSolverFrictionJoint:
        return new (memory) FrictionSolverJoint2D(static_cast<const FrictionSolverJointDef2D*>(def));
    case kSolverWheelJoint:
        return new (memory) WheelSolverJoint2D(static_cast<const WheelSolverJointDef2D*>(def));
    default:
        return nullptr;
    }
}

void FreeJoint(SolverJoint2D* joint, SmallBlockPool2D* pool)
{
    if (joint == nullptr)
        return;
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
    m_Impulse = 0.0f;
    m_Gamma = 0.0f;
    m_Bias = 0.0f;
    m_IndexA = m_IndexB = 0;
    m_InvMassA = m_InvMassB = m_InvIA = m_InvIB = m_Mass = 0.0f;
}

Vector2f DistanceSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f DistanceSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

void DistanceSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_IndexA = m_BodyA->m_IslandIndex;
    m_IndexB = m_BodyB->m_IslandIndex;
    m_LocalCenterA = m_BodyA->m_Sweep.localCenter;
    m_LocalCenterB = m_BodyB->m_Sweep.localCenter;
    m_InvMassA = m_BodyA->m_InvMass;
    m_InvMassB = m_BodyB->m_InvMass;
    m_InvIA = m_BodyA->m_InvInertia;
    m_InvIB = m_BodyB->m_InvInertia;

    Vector2f cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vector2f vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vector2f cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;
    Vector2f vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_RB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    m_U = cB + m_RB - cA - m_RA;

    float length = Magnitude(m_U);
    if (length > kSolverLinearSlop2D)
        m_U *= 1.0f / length;
    else
        m_U = Vector2f(0.0f, 0.0f);

    float crAu = Cross2D(m_RA, m_U);
    float crBu = Cross2D(m_RB, m_U);
    float invMass = m_InvMassA + m_InvIA * crAu * crAu + m_InvMassB + m_InvIB * crBu * crBu;
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_FrequencyHz > 0.0f)
    {
        float C = length - m_Length;
        float omega = 6.2831855f * m_FrequencyHz;
        float d = 2.0f * m_Mass * m_DampingRatio * omega;
        float k = m_Mass * omega * omega;
        float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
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
        m_Impulse *= data.step.dtRatio;
        Vector2f P = m_Impulse * m_U;
        vA -= m_InvMassA * P;
        wA -= m_InvIA * Cross2D(m_RA, P);
        vB += m_InvMassB * P;
        wB += m_InvIB * Cross2D(m_RB, P);
    }
    else
    {
        m_Impulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void DistanceSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vector2f vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;

    Vector2f vpA = vA + Cross2D(wA, m_RA);
    Vector2f vpB = vB + Cross2D(wB, m_RB);
    float Cdot = Dot(m_U, vpB - vpA);
    float impulse = -m_Mass * (Cdot + m_Bias + m_Gamma * m_Impulse);
    m_Impulse += impulse;

    Vector2f P = impulse * m_U;
    vA -= m_InvMassA * P;
    wA -= m_InvIA * Cross2D(m_RA, P);
    vB += m_InvMassB * P;
    wB += m_InvIB * Cross2D(m_RB, P);

    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

bool DistanceSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    if (m_FrequencyHz > 0.0f)
        return true;

    Vector2f cA = data.positions[m_IndexA].c;
    float aA = data.positions[m_IndexA].a;
    Vector2f cB = data.positions[m_IndexB].c;
    float aB = data.positions[m_IndexB].a;

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);
    Vector2f u = cB + rB - cA - rA;
    float length = NormalizeSolver2D(u);
    float C = length - m_Length;
    float maxCorrection = g_SolverTunables2D.maxLinearCorrection;
    if (C < -maxCorrection)
        C = -maxCorrection;
    if (C > maxCorrection)
        C = maxCorrection;

    float impulse = -m_Mass * C;
    Vector2f P = impulse * u;
    cA -= m_InvMassA * P;
    aA -= m_InvIA * Cross2D(rA, P);
    cB += m_InvMassB * P;
    aB += m_InvIB * Cross2D(rB, P);

    data.positions[m_IndexA].c = cA;
    data.positions[m_IndexA].a = aA;
    data.positions[m_IndexB].c = cB;
    data.positions[m_IndexB].a = aB;
    return std::fabs(C) < kSolverLinearSlop2D;
}

void DistanceSolverJoint2D::DumpDefinition()
{
    int indexA = m_BodyA->m_IslandIndex;
    int indexB = m_BodyB->m_IslandIndex;
    SolverLog2D("  b2DistanceJointDef jd;\n");
    SolverLog2D("  jd.bodyA = bodies[%d];\n", indexA);
    SolverLog2D("  jd.bodyB = bodies[%d];\n", indexB);
    SolverLog2D("  jd.collideConnected = bool(%d);\n", m_CollideConnected);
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
    m_LinearImpulse = Vector2f(0.0f, 0.0f);
    m_AngularImpulse = 0.0f;
    m_MaxForce = def->maxForce;
    m_MaxTorque = def->maxTorque;
    m_IndexA = m_IndexB = 0;
    m_InvMassA = m_InvMassB = m_InvIA = m_InvIB = m_AngularMass = 0.0f;
}

Vector2f FrictionSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f FrictionSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

void FrictionSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_IndexA = m_BodyA->m_IslandIndex;
    m_IndexB = m_BodyB->m_IslandIndex;
    m_LocalCenterA = m_BodyA->m_Sweep.localCenter;
    m_LocalCenterB = m_BodyB->m_Sweep.localCenter;
    m_InvMassA = m_BodyA->m_InvMass;
    m_InvMassB = m_BodyB->m_InvMass;
    m_InvIA = m_BodyA->m_InvInertia;
    m_InvIB = m_BodyB->m_InvInertia;

    float aA = data.positions[m_IndexA].a;
    Vector2f vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    float aB = data.positions[m_IndexB].a;
    Vector2f vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_LocalCenterA);
    m_RB = Mul(qB, m_LocalAnchorB - m_LocalCenterB);

    float mA = m_InvMassA, mB = m_InvMassB;
    float iA = m_InvIA, iB = m_InvIB;
    Mat22 K;
    K.ex.x = mA + mB + iA * m_RA.y * m_RA.y + iB * m_RB.y * m_RB.y;
    K.ex.y = -iA * m_RA.x * m_RA.y - iB * m_RB.x * m_RB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * m_RA.x * m_RA.x + iB * m_RB.x * m_RB.x;
    m_LinearMass = K.Inverse();

    m_AngularMass = iA + iB;
    if (m_AngularMass > 0.0f)
        m_AngularMass = 1.0f / m_AngularMass;

    if (data.step.warmStarting)
    {
        m_LinearImpulse *= data.step.dtRatio;
        m_AngularImpulse *= data.step.dtRatio;
        Vector2f P = m_LinearImpulse;
        vA -= mA * P;
        wA -= iA * (Cross2D(m_RA, P) + m_AngularImpulse);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + m_AngularImpulse);
    }
    else
    {
        m_LinearImpulse = Vector2f(0.0f, 0.0f);
        m_AngularImpulse = 0.0f;
    }
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void FrictionSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_IndexA].v;
    float wA = data.velocities[m_IndexA].w;
    Vector2f vB = data.velocities[m_IndexB].v;
    float wB = data.velocities[m_IndexB].w;
    float mA = m_InvMassA, mB = m_InvMassB;
    float iA = m_InvIA, iB = m_InvIB;
    float h = data.step.dt;

    {
        float Cdot = wB - wA;
        float impulse = -m_AngularMass * Cdot;
        float oldImpulse = m_AngularImpulse;
        float maxImpulse = h * m_MaxTorque;
        float newImpulse = oldImpulse + impulse;
        if (newImpulse < -maxImpulse)
            newImpulse = -maxImpulse;
        if (newImpulse > maxImpulse)
            newImpulse = maxImpulse;
        m_AngularImpulse = newImpulse;
        impulse = m_AngularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        Vector2f Cdot = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        Vector2f impulse = -Mul(m_LinearMass, Cdot);
        Vector2f oldImpulse = m_LinearImpulse;
        m_LinearImpulse += impulse;
        float maxImpulse = h * m_MaxForce;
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
    data.velocities[m_IndexA].v = vA;
    data.velocities[m_IndexA].w = wA;
    data.velocities[m_IndexB].v = vB;
    data.velocities[m_IndexB].w = wB;
}

void FrictionSolverJoint2D::DumpDefinition()
{
    int indexA = m_BodyA->m_IslandIndex;
    int indexB = m_BodyB->m_IslandIndex;
    SolverLog2D("  b2FrictionJointDef jd;\n");
    SolverLog2D("  jd.bodyA = bodies[%d];\n", indexA);
    SolverLog2D("  jd.bodyB = bodies[%d];\n", indexB);
    SolverLog2D("  jd.collideConnected = bool(%d);\n", m_CollideConnected);
    SolverLog2D("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorA.x,
                (double)m_LocalAnchorA.y);
    SolverLog2D("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorB.x,
                (double)m_LocalAnchorB.y);
    SolverLog2D("  jd.maxForce = %.15lef;\n", (double)m_MaxForce);
    SolverLog2D("  jd.maxTorque = %.15lef;\n", (double)m_MaxTorque);
    SolverLog2D("  joints[%d] = m_world->CreateJoint(&jd);\n", m_Index);
}
