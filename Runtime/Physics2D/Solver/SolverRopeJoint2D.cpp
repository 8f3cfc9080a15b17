/*
 * Pulls two anchors back when they are further apart than a maximum length and does nothing while
 * they are closer. PrepareVelocities has to run first, since it caches the direction, length and
 * effective mass and applies the stored impulse. SolveVelocities limits the separating speed with
 * these, and SolvePositions remeasures the gap but reuses the cached mass.
 */
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- rope joint -------------------------------------------------------------------------------
// One-sided distance row: the anchors may come together freely but not move further apart
// than the maximum length.

RopeSolverJoint2D::RopeSolverJoint2D(const RopeSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_MaxLength = def->maxLength;
    m_Mass = 0.0f;
    m_Impulse = 0.0f;
    m_State = kSolverInactiveLimit;
    m_Length = 0.0f;
}

Vector2f RopeSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f RopeSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

void RopeSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    // Points from A's anchor to B's, so a negative impulse along it draws the anchors together.
    m_U = cB + m_RB - cA - m_RA;
    m_Length = Magnitude(m_U);

    float C = m_Length - m_MaxLength;
    m_State = C > 0.0f ? kSolverAtUpperLimit : kSolverInactiveLimit;

    if (m_Length <= kSolverLinearSlop2D)
    {
        // Anchors on top of each other: no direction to pull along this step.
        m_U = Vector2f(0.0f, 0.0f);
        // Zero mass makes the later velocity and position passes compute a zero impulse. Returning
        // early skips the velocity store, which is fine because nothing has changed.
        m_Mass = 0.0f;
        m_Impulse = 0.0f;
        return;
    }
    m_U *= 1.0f / m_Length;

    float crA = Cross2D(m_RA, m_U);
    float crB = Cross2D(m_RB, m_U);
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    float invMass = mA + iA * crA * crA + mB + iB * crB * crB;
    // Zero when neither body can respond, which turns the row off instead of dividing by zero.
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        Vector2f P = m_Impulse * m_U;
        vA -= mA * P;
        wA -= iA * Cross2D(m_RA, P);
        vB += mB * P;
        wB += iB * Cross2D(m_RB, P);
    }
    else
        m_Impulse = 0.0f;

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void RopeSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;

    Vector2f vpA = vA + Cross2D(wA, m_RA);
    Vector2f vpB = vB + Cross2D(wB, m_RB);
    float C = m_Length - m_MaxLength;
    float Cdot = Dot(m_U, vpB - vpA);
    // A slack rope lets the anchors close this step's gap at any speed.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    // With maximum 10, length 9.5 and inv_dt 60 the slack allows a speed of 30. Separating at 20
    // gives Cdot -10 and a positive impulse, which the clamp discards; at 40 Cdot is 10 and the
    // excess is braked.
    float impulse = -m_Mass * Cdot;
    float oldImpulse = m_Impulse;
    // The accumulated impulse never rises above zero, so the rope can pull but not push. Just the
    // change in the total is applied.
    m_Impulse = std::fmin(0.0f, m_Impulse + impulse);
    impulse = m_Impulse - oldImpulse;

    Vector2f P = impulse * m_U;
    ApplyImpulse2D(m_A, m_B, m_RA, m_RB, P, vA, wA, vB, wB);

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool RopeSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f u = cB + rB - cA - rA;
    float length = NormalizeSolver2D(u);
    // The lower bound of 0 ignores slack; the upper bound caps how far one pass may move the
    // bodies.
    float C = ClampSolver2D(length - m_MaxLength, 0.0f, g_SolverTunables2D.maxLinearCorrection);

    float impulse = -m_Mass * C;
    Vector2f P = impulse * u;
    ApplyImpulse2D(m_A, m_B, rA, rB, P, cA, aA, cB, aB);

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    // Uses the signed, unclamped excess from before the correction, so a slack rope passes at
    // once.
    return length - m_MaxLength < kSolverLinearSlop2D;
}

void RopeSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2RopeJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("localAnchorA", m_LocalAnchorA);
    DumpJointVector2D("localAnchorB", m_LocalAnchorB);
    DumpJointFloat2D("maxLength", m_MaxLength);
    DumpJointTail2D(*this);
}
