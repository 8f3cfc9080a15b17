#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- weld joint -------------------------------------------------------------------------------
// The point constraint of the revolute joint plus a locked relative angle, which a positive
// frequency turns into a spring. Bodies of zero inverse inertia keep the angle row out.

WeldSolverJoint2D::WeldSolverJoint2D(const WeldSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_ReferenceAngle = def->referenceAngle;
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Impulse = Vec3Solver();
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
}

Vector2f WeldSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f WeldSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

Vector2f WeldSolverJoint2D::ReactionForce(float inv_dt) const
{
    return inv_dt * Vector2f(m_Impulse.x, m_Impulse.y);
}

void WeldSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);

    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    Mat33 K = PointAngleMatrix2D(m_RA, m_RB, mA, mB, iA, iB);

    if (m_FrequencyHz > 0.0f)
    {
        K.GetInverse22(&m_Mass);
        float invM = iA + iB;
        float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        float C = aB - aA - m_ReferenceAngle;
        float omega = 6.2831855f * m_FrequencyHz;
        float d = 2.0f * m * m_DampingRatio * omega;
        float k = m * omega * omega;
        float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
        invM += m_Gamma;
        m_Mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        K.GetInverse22(&m_Mass);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_Mass);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        Vector2f P(m_Impulse.x, m_Impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross2D(m_RA, P) + m_Impulse.z);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + m_Impulse.z);
    }
    else
        m_Impulse = Vec3Solver();

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void WeldSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;

    if (m_FrequencyHz > 0.0f)
    {
        float Cdot2 = wB - wA;
        float impulse2 = -m_Mass.ez.z * (Cdot2 + m_Bias + m_Gamma * m_Impulse.z);
        m_Impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        Vector2f Cdot1 = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        Vector2f impulse1(-(m_Mass.ex.x * Cdot1.x + m_Mass.ey.x * Cdot1.y),
                          -(m_Mass.ex.y * Cdot1.x + m_Mass.ey.y * Cdot1.y));
        m_Impulse.x += impulse1.x;
        m_Impulse.y += impulse1.y;
        vA -= mA * impulse1;
        wA -= iA * Cross2D(m_RA, impulse1);
        vB += mB * impulse1;
        wB += iB * Cross2D(m_RB, impulse1);
    }
    else
    {
        Vector2f Cdot1 = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        float Cdot2 = wB - wA;
        Vec3Solver impulse(-(m_Mass.ex.x * Cdot1.x + m_Mass.ey.x * Cdot1.y + m_Mass.ez.x * Cdot2),
                           -(m_Mass.ex.y * Cdot1.x + m_Mass.ey.y * Cdot1.y + m_Mass.ez.y * Cdot2),
                           -(m_Mass.ex.z * Cdot1.x + m_Mass.ey.z * Cdot1.y + m_Mass.ez.z * Cdot2));
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        m_Impulse.z += impulse.z;
        Vector2f P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross2D(m_RA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + impulse.z);
    }

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool WeldSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Mat33 K = PointAngleMatrix2D(rA, rB, mA, mB, iA, iB);

    Vector2f C1 = cB + rB - cA - rA;
    float positionError = Magnitude(C1);
    float angularError = 0.0f;

    if (m_FrequencyHz > 0.0f)
    {
        Vector2f P = -K.Solve22(C1);
        cA -= mA * P;
        aA -= iA * Cross2D(rA, P);
        cB += mB * P;
        aB += iB * Cross2D(rB, P);
    }
    else
    {
        float C2 = aB - aA - m_ReferenceAngle;
        angularError = std::fabs(C2);
        Vec3Solver impulse;
        if (K.ez.z > 0.0f)
        {
            Vec3Solver solved = K.Solve33(Vec3Solver(C1.x, C1.y, C2));
            impulse = Vec3Solver(-solved.x, -solved.y, -solved.z);
        }
        else
        {
            Vector2f solved = K.Solve22(C1);
            impulse = Vec3Solver(-solved.x, -solved.y, 0.0f);
        }
        Vector2f P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (Cross2D(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (Cross2D(rB, P) + impulse.z);
    }

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    return positionError <= kSolverLinearSlop2D && angularError <= kSolverAngularSlop2D;
}

void WeldSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2WeldJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("localAnchorA", m_LocalAnchorA);
    DumpJointVector2D("localAnchorB", m_LocalAnchorB);
    DumpJointFloat2D("referenceAngle", m_ReferenceAngle);
    DumpJointFloat2D("frequencyHz", m_FrequencyHz);
    DumpJointFloat2D("dampingRatio", m_DampingRatio);
    DumpJointTail2D(*this);
}
