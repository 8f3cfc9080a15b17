#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- prismatic joint --------------------------------------------------------------------------
// Rows: perpendicular (x), angular (y) and the axial limit (z), plus a motor along the axis.
// The axis is fixed in body A.

// Lower and upper translations closer than twice the linear slop lock the translation.
static const float kEqualTranslationLimits2D = 2.0f * kSolverLinearSlop2D;

PrismaticSolverJoint2D::PrismaticSolverJoint2D(const PrismaticSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_LocalXAxisA = Normalized2D(def->localAxisA);
    m_LocalYAxisA = Cross2D(1.0f, m_LocalXAxisA);
    m_ReferenceAngle = def->referenceAngle;
    m_Impulse = Vec3Solver();
    m_MotorMass = 0.0f;
    m_MotorImpulse = 0.0f;
    m_LowerTranslation = def->lowerTranslation;
    m_UpperTranslation = def->upperTranslation;
    m_MaxMotorForce = def->maxMotorForce;
    m_MotorSpeed = def->motorSpeed;
    m_EnableLimit = def->enableLimit;
    m_EnableMotor = def->enableMotor;
    m_LimitState = kSolverInactiveLimit;
    m_Axis = Vector2f(0.0f, 0.0f);
    m_Perp = Vector2f(0.0f, 0.0f);
    m_S1 = m_S2 = m_A1 = m_A2 = 0.0f;
}

Vector2f PrismaticSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f PrismaticSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

Vector2f PrismaticSolverJoint2D::ReactionForce(float inv_dt) const
{
    return inv_dt * (m_Impulse.x * m_Perp + (m_MotorImpulse + m_Impulse.z) * m_Axis);
}

float PrismaticSolverJoint2D::GetJointTranslation() const
{
    Vector2f pA = Mul(m_BodyA->m_Xf, m_LocalAnchorA);
    Vector2f pB = Mul(m_BodyB->m_Xf, m_LocalAnchorB);
    Vector2f axis = Mul(m_BodyA->m_Xf.q, m_LocalXAxisA);
    return Dot(pB - pA, axis);
}

float PrismaticSolverJoint2D::GetJointSpeed() const
{
    const SolverBody2D* bA = m_BodyA;
    const SolverBody2D* bB = m_BodyB;
    Vector2f rA = Mul(bA->m_Xf.q, m_LocalAnchorA - bA->m_Sweep.localCenter);
    Vector2f rB = Mul(bB->m_Xf.q, m_LocalAnchorB - bB->m_Sweep.localCenter);
    Vector2f p1 = bA->m_Sweep.c + rA;
    Vector2f p2 = bB->m_Sweep.c + rB;
    Vector2f d = p2 - p1;
    Vector2f axis = Mul(bA->m_Xf.q, m_LocalXAxisA);
    Vector2f vA = bA->m_LinearVelocity, vB = bB->m_LinearVelocity;
    float wA = bA->m_AngularVelocity, wB = bB->m_AngularVelocity;
    return Dot(d, Cross2D(wA, axis)) + Dot(axis, vB + Cross2D(wB, rB) - vA - Cross2D(wA, rA));
}

void PrismaticSolverJoint2D::EnableMotor(bool flag)
{
    WakeJointBodies2D(*this);
    m_EnableMotor = flag;
}

void PrismaticSolverJoint2D::SetMotorSpeed(float speed)
{
    WakeJointBodies2D(*this);
    m_MotorSpeed = speed;
}

void PrismaticSolverJoint2D::SetMaxMotorForce(float force)
{
    WakeJointBodies2D(*this);
    m_MaxMotorForce = force;
}

void PrismaticSolverJoint2D::EnableLimit(bool flag)
{
    if (flag == m_EnableLimit)
        return;
    WakeJointBodies2D(*this);
    m_EnableLimit = flag;
    m_Impulse.z = 0.0f;
}

void PrismaticSolverJoint2D::SetLimits(float lower, float upper)
{
    if (lower == m_LowerTranslation && upper == m_UpperTranslation)
        return;
    WakeJointBodies2D(*this);
    m_LowerTranslation = lower;
    m_UpperTranslation = upper;
    m_Impulse.z = 0.0f;
}

void PrismaticSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f d = (cB - cA) + rB - rA;

    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;

    // Motor row along the axis.
    m_Axis = Mul(qA, m_LocalXAxisA);
    m_A1 = Cross2D(d + rA, m_Axis);
    m_A2 = Cross2D(rB, m_Axis);
    m_MotorMass = mA + mB + iA * m_A1 * m_A1 + iB * m_A2 * m_A2;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;

    // Constraint rows.
    m_Perp = Mul(qA, m_LocalYAxisA);
    m_S1 = Cross2D(d + rA, m_Perp);
    m_S2 = Cross2D(rB, m_Perp);

    float k11 = mA + mB + iA * m_S1 * m_S1 + iB * m_S2 * m_S2;
    float k12 = iA * m_S1 + iB * m_S2;
    float k13 = iA * m_S1 * m_A1 + iB * m_S2 * m_A2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f; // both rotations fixed: keep the angular row solvable
    float k23 = iA * m_A1 + iB * m_A2;
    float k33 = mA + mB + iA * m_A1 * m_A1 + iB * m_A2 * m_A2;
    m_K.ex = Vec3Solver(k11, k12, k13);
    m_K.ey = Vec3Solver(k12, k22, k23);
    m_K.ez = Vec3Solver(k13, k23, k33);

    if (m_EnableLimit)
    {
        float translation = Dot(m_Axis, d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < kEqualTranslationLimits2D)
            m_LimitState = kSolverEqualLimits;
        else if (translation <= m_LowerTranslation)
        {
            if (m_LimitState != kSolverAtLowerLimit)
            {
                m_LimitState = kSolverAtLowerLimit;
                m_Impulse.z = 0.0f;
            }
        }
        else if (translation >= m_UpperTranslation)
        {
            if (m_LimitState != kSolverAtUpperLimit)
            {
                m_LimitState = kSolverAtUpperLimit;
                m_Impulse.z = 0.0f;
            }
        }
        else
        {
            m_LimitState = kSolverInactiveLimit;
            m_Impulse.z = 0.0f;
        }
    }
    else
    {
        m_LimitState = kSolverInactiveLimit;
        m_Impulse.z = 0.0f;
    }

    if (!m_EnableMotor)
        m_MotorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        float axial = m_MotorImpulse + m_Impulse.z;
        Vector2f P = m_Impulse.x * m_Perp + axial * m_Axis;
        float LA = m_Impulse.x * m_S1 + m_Impulse.y + axial * m_A1;
        float LB = m_Impulse.x * m_S2 + m_Impulse.y + axial * m_A2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_Impulse = Vec3Solver();
        m_MotorImpulse = 0.0f;
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void PrismaticSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;

    if (m_EnableMotor && m_LimitState != kSolverEqualLimits)
    {
        float Cdot = Dot(m_Axis, vB - vA) + m_A2 * wB - m_A1 * wA;
        float impulse = m_MotorMass * (m_MotorSpeed - Cdot);
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorForce;
        m_MotorImpulse = ClampSolver2D(oldImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        Vector2f P = impulse * m_Axis;
        float LA = impulse * m_A1;
        float LB = impulse * m_A2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    Vector2f Cdot1(Dot(m_Perp, vB - vA) + m_S2 * wB - m_S1 * wA, wB - wA);

    if (m_EnableLimit && m_LimitState != kSolverInactiveLimit)
    {
        float Cdot2 = Dot(m_Axis, vB - vA) + m_A2 * wB - m_A1 * wA;
        Vec3Solver f1 = m_Impulse;
        Vec3Solver df = m_K.Solve33(Vec3Solver(-Cdot1.x, -Cdot1.y, -Cdot2));
        m_Impulse.x += df.x;
        m_Impulse.y += df.y;
        m_Impulse.z += df.z;
        if (m_LimitState == kSolverAtLowerLimit)
            m_Impulse.z = std::fmax(m_Impulse.z, 0.0f);
        else if (m_LimitState == kSolverAtUpperLimit)
            m_Impulse.z = std::fmin(m_Impulse.z, 0.0f);

        // The limit row clamped: re-solve the other two rows for what it no longer takes.
        Vector2f b = -Cdot1 - (m_Impulse.z - f1.z) * Vector2f(m_K.ez.x, m_K.ez.y);
        Vector2f f2r = m_K.Solve22(b) + Vector2f(f1.x, f1.y);
        m_Impulse.x = f2r.x;
        m_Impulse.y = f2r.y;

        df = Vec3Solver(m_Impulse.x - f1.x, m_Impulse.y - f1.y, m_Impulse.z - f1.z);
        Vector2f P = df.x * m_Perp + df.z * m_Axis;
        float LA = df.x * m_S1 + df.y + df.z * m_A1;
        float LB = df.x * m_S2 + df.y + df.z * m_A2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        Vector2f df = m_K.Solve22(-Cdot1);
        m_Impulse.x += df.x;
        m_Impulse.y += df.y;
        Vector2f P = df.x * m_Perp;
        float LA = df.x * m_S1 + df.y;
        float LB = df.x * m_S2 + df.y;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool PrismaticSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    const float maxCorrection = g_SolverTunables2D.maxLinearCorrection;

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f d = cB + rB - cA - rA;

    Vector2f axis = Mul(qA, m_LocalXAxisA);
    float a1 = Cross2D(d + rA, axis);
    float a2 = Cross2D(rB, axis);
    Vector2f perp = Mul(qA, m_LocalYAxisA);
    float s1 = Cross2D(d + rA, perp);
    float s2 = Cross2D(rB, perp);

    Vector2f C1(Dot(perp, d), aB - aA - m_ReferenceAngle);
    float linearError = std::fabs(C1.x);
    float angularError = std::fabs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (m_EnableLimit)
    {
        float translation = Dot(axis, d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < kEqualTranslationLimits2D)
        {
            C2 = ClampSolver2D(translation, -maxCorrection, maxCorrection);
            linearError = std::fmax(linearError, std::fabs(translation));
            active = true;
        }
        else if (translation <= m_LowerTranslation)
        {
            C2 = ClampSolver2D(translation - m_LowerTranslation + kSolverLinearSlop2D, -maxCorrection, 0.0f);
            linearError = std::fmax(linearError, m_LowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_UpperTranslation)
        {
            C2 = ClampSolver2D(translation - m_UpperTranslation - kSolverLinearSlop2D, 0.0f, maxCorrection);
            linearError = std::fmax(linearError, translation - m_UpperTranslation);
            active = true;
        }
    }

    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;

    Vec3Solver impulse;
    if (active)
    {
        float k13 = iA * s1 * a1 + iB * s2 * a2;
        float k23 = iA * a1 + iB * a2;
        float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
        Mat33 K;
        K.ex = Vec3Solver(k11, k12, k13);
        K.ey = Vec3Solver(k12, k22, k23);
        K.ez = Vec3Solver(k13, k23, k33);
        impulse = K.Solve33(Vec3Solver(-C1.x, -C1.y, -C2));
    }
    else
    {
        Mat22 K;
        K.ex = Vector2f(k11, k12);
        K.ey = Vector2f(k12, k22);
        Vector2f impulse1 = K.Solve(-C1);
        impulse = Vec3Solver(impulse1.x, impulse1.y, 0.0f);
    }

    Vector2f P = impulse.x * perp + impulse.z * axis;
    float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    return linearError <= kSolverLinearSlop2D && angularError <= kSolverAngularSlop2D;
}

void PrismaticSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2PrismaticJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("localAnchorA", m_LocalAnchorA);
    DumpJointVector2D("localAnchorB", m_LocalAnchorB);
    DumpJointVector2D("localAxisA", m_LocalXAxisA);
    DumpJointFloat2D("referenceAngle", m_ReferenceAngle);
    DumpJointBool2D("enableLimit", m_EnableLimit);
    DumpJointFloat2D("lowerTranslation", m_LowerTranslation);
    DumpJointFloat2D("upperTranslation", m_UpperTranslation);
    DumpJointBool2D("enableMotor", m_EnableMotor);
    DumpJointFloat2D("motorSpeed", m_MotorSpeed);
    DumpJointFloat2D("maxMotorForce", m_MaxMotorForce);
    DumpJointTail2D(*this);
}
