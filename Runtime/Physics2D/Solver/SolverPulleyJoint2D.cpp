/*
 * Solves a pulley as one equality row that ties two rope segments together, so that when one
 * shortens the other pays out. PrepareVelocities must run first in a step: it captures both
 * bodies' mass data and caches the lever arms, rope directions and effective mass, and it replays
 * the impulse left from the previous step. SolveVelocities then works from those cached values and
 * adds to the same running impulse. SolvePositions rebuilds the geometry from the current
 * positions on each call, because every pass moves the bodies.
 */
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- pulley joint -----------------------------------------------------------------------------
// length A + ratio * length B stays at its value when the joint was made; each length runs
// from a fixed ground point to the body's anchor.

// A rope segment shorter than this has no direction and exerts no force.
static const float kPulleyMinSegment2D = 10.0f * kSolverLinearSlop2D;

// The unit direction from the ground point to the anchor, or zero when too short.
static Vector2f PulleyDirection2D(Vector2f segment, float* length)
{
    *length = Magnitude(segment);
    // The length is reported even when the direction is zero, so the length error stays exact
    // while the short side gets no push.
    if (*length > kPulleyMinSegment2D)
        return (1.0f / *length) * segment;
    return Vector2f(0.0f, 0.0f);
}

PulleySolverJoint2D::PulleySolverJoint2D(const PulleySolverJointDef2D* def) : SolverJoint2D(def)
{
    m_GroundAnchorA = def->groundAnchorA;
    m_GroundAnchorB = def->groundAnchorB;
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_LengthA = def->lengthA;
    m_LengthB = def->lengthB;
    m_Ratio = def->ratio;
    // With lengths 3 and 4 and ratio 2 the constant is 11; if side A grows to 5, side B must
    // shrink to 3.
    m_Constant = def->lengthA + m_Ratio * def->lengthB;
    m_Impulse = 0.0f;
    m_Mass = 0.0f;
}

Vector2f PulleySolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f PulleySolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

// Ground points are stored in world space and must move with the origin. The body anchors are
// local and need no change.
void PulleySolverJoint2D::ShiftOrigin(const Vector2f& newOrigin)
{
    m_GroundAnchorA -= newOrigin;
    m_GroundAnchorB -= newOrigin;
}

void PulleySolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    m_RA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    float lengthA = 0.0f, lengthB = 0.0f;
    m_UA = PulleyDirection2D(cA + m_RA - m_GroundAnchorA, &lengthA);
    m_UB = PulleyDirection2D(cB + m_RB - m_GroundAnchorB, &lengthB);

    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    float ruA = Cross2D(m_RA, m_UA);
    float ruB = Cross2D(m_RB, m_UB);
    // Holds the inverse effective mass until it is inverted below. Side B counts with the ratio
    // squared, once for its speed and once for its impulse. Two immovable bodies give 0, which
    // skips the division and leaves the row without effect.
    m_Mass = (mA + iA * ruA * ruA) + m_Ratio * m_Ratio * (mB + iB * ruB * ruB);
    if (m_Mass > 0.0f)
        m_Mass = 1.0f / m_Mass;

    if (data.step.warmStarting)
    {
        // Rescales the impulse of the last step to the length of this one before applying it.
        m_Impulse *= data.step.dtRatio;
        Vector2f PA = -m_Impulse * m_UA;
        Vector2f PB = (-m_Ratio * m_Impulse) * m_UB;
        vA += mA * PA;
        wA += iA * Cross2D(m_RA, PA);
        vB += mB * PB;
        wB += iB * Cross2D(m_RB, PB);
    }
    else
        m_Impulse = 0.0f;

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void PulleySolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;

    Vector2f vpA = vA + Cross2D(wA, m_RA);
    Vector2f vpB = vB + Cross2D(wB, m_RB);
    float Cdot = -Dot(m_UA, vpA) - m_Ratio * Dot(m_UB, vpB);
    // No clamp follows, so the row acts in both directions. With unit inverse masses, no rotation
    // and ratio 2, the mass is 1/5; A leaving at speed 5 gives Cdot -5 and impulse 1, so A slows
    // to 4, B gets -2, and 4 + 2 * -2 = 0.
    float impulse = -m_Mass * Cdot;
    m_Impulse += impulse;

    Vector2f PA = -impulse * m_UA;
    Vector2f PB = (-m_Ratio * impulse) * m_UB;
    vA += m_A.invMass * PA;
    wA += m_A.invI * Cross2D(m_RA, PA);
    vB += m_B.invMass * PB;
    wB += m_B.invI * Cross2D(m_RB, PB);

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool PulleySolverJoint2D::SolvePositions(const SolverData2D& data)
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
    float lengthA = 0.0f, lengthB = 0.0f;
    Vector2f uA = PulleyDirection2D(cA + rA - m_GroundAnchorA, &lengthA);
    Vector2f uB = PulleyDirection2D(cB + rB - m_GroundAnchorB, &lengthB);

    float ruA = Cross2D(rA, uA);
    float ruB = Cross2D(rB, uB);
    float mass = (mA + iA * ruA * ruA) + m_Ratio * m_Ratio * (mB + iB * ruB * ruB);
    if (mass > 0.0f)
        mass = 1.0f / mass;

    // Negative when the rope is too long, which makes the impulse positive and draws both anchors
    // towards their ground points.
    float C = m_Constant - lengthA - m_Ratio * lengthB;
    float impulse = -mass * C;
    Vector2f PA = -impulse * uA;
    Vector2f PB = (-m_Ratio * impulse) * uB;
    cA += mA * PA;
    aA += iA * Cross2D(rA, PA);
    cB += mB * PB;
    aB += iB * Cross2D(rB, PB);

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    // Judges the error found on entry, before this pass corrected it.
    return std::fabs(C) < kSolverLinearSlop2D;
}

void PulleySolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2PulleyJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("groundAnchorA", m_GroundAnchorA);
    DumpJointVector2D("groundAnchorB", m_GroundAnchorB);
    DumpJointVector2D("localAnchorA", m_LocalAnchorA);
    DumpJointVector2D("localAnchorB", m_LocalAnchorB);
    DumpJointFloat2D("lengthA", m_LengthA);
    DumpJointFloat2D("lengthB", m_LengthB);
    DumpJointFloat2D("ratio", m_Ratio);
    DumpJointTail2D(*this);
}
