/*
 * Holds two joints to one linear relation by pushing four bodies at once. The constructor reads
 * both joints and fixes the constant from their coordinates at that moment. In a step
 * PrepareVelocities must run first, because it fills the body indices, the Jacobian and the
 * effective mass that the later passes rely on. SolveVelocities then corrects the rate of the
 * combined coordinate and SolvePositions the remaining drift. Each pass loads the four bodies,
 * changes local copies and stores them back.
 */
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- gear joint -------------------------------------------------------------------------------
// coordinate A + ratio * coordinate B stays constant, each coordinate the angle of a revolute
// joint or the translation of a prismatic joint. Bodies C and D are the two joints' bodies A,
// bodies A and B their bodies B. The gear applies its accumulated impulse unscaled when it
// warm-starts: the coupling carries over whole between steps of different lengths.

namespace
{
// Reads one coupled joint: the fixed body's anchor, axis and reference angle, and the
// joint's current coordinate.
struct GearSide2D
{
    SolverBody2D* fixedBody;
    SolverBody2D* movingBody;
    Vector2f localAnchorFixed;
    Vector2f localAnchorMoving;
    Vector2f localAxisFixed;
    float referenceAngle;
    float coordinate;
};

GearSide2D ReadGearSide2D(const SolverJoint2D* joint)
{
    GearSide2D side;
    side.fixedBody = joint->m_BodyA;
    side.movingBody = joint->m_BodyB;
    const Transform2D& xfFixed = side.fixedBody->m_Xf;
    const Transform2D& xfMoving = side.movingBody->m_Xf;
    if (joint->m_Type == kSolverRevoluteJoint)
    {
        const auto* revolute = static_cast<const RevoluteSolverJoint2D*>(joint);
        side.localAnchorFixed = revolute->m_LocalAnchorA;
        side.localAnchorMoving = revolute->m_LocalAnchorB;
        side.referenceAngle = revolute->m_ReferenceAngle;
        // A revolute side has no axis; the zero vector just fills the field, since the solver
        // tests the joint type first.
        side.localAxisFixed = Vector2f(0.0f, 0.0f);
        side.coordinate = side.movingBody->m_Sweep.a - side.fixedBody->m_Sweep.a - side.referenceAngle;
    }
    else
    {
        // Every type other than revolute is read as prismatic, so the coupled joints must be one
        // of these two kinds.
        const auto* prismatic = static_cast<const PrismaticSolverJoint2D*>(joint);
        side.localAnchorFixed = prismatic->m_LocalAnchorA;
        side.localAnchorMoving = prismatic->m_LocalAnchorB;
        side.referenceAngle = prismatic->m_ReferenceAngle;
        side.localAxisFixed = prismatic->m_LocalXAxisA;
        Vector2f pC = side.localAnchorFixed;
        // Brings the moving anchor into the fixed body's frame, where its offset from the fixed
        // anchor along the axis is the translation. This works from body origins and
        // SolvePositions from centres of mass, but both reach the same anchors.
        Vector2f pA = MulT(xfFixed.q, Mul(xfMoving.q, side.localAnchorMoving) + (xfMoving.p - xfFixed.p));
        side.coordinate = Dot(pA - pC, side.localAxisFixed);
    }
    return side;
}
} // namespace

GearSolverJoint2D::GearSolverJoint2D(const GearSolverJointDef2D* def) : SolverJoint2D(def)
{
    // DumpDefinition goes back to these joints, so they must still exist then; the solve passes
    // use the values copied below.
    m_Joint1 = def->joint1;
    m_Joint2 = def->joint2;
    m_TypeA = m_Joint1->m_Type;
    m_TypeB = m_Joint2->m_Type;

    GearSide2D one = ReadGearSide2D(m_Joint1);
    m_BodyC = one.fixedBody;
    // Bodies A and B of the gear come from the coupled joints, not from the gear's definition.
    m_BodyA = one.movingBody;
    m_LocalAnchorC = one.localAnchorFixed;
    m_LocalAnchorA = one.localAnchorMoving;
    m_ReferenceAngleA = one.referenceAngle;
    m_LocalAxisC = one.localAxisFixed;

    GearSide2D two = ReadGearSide2D(m_Joint2);
    m_BodyD = two.fixedBody;
    m_BodyB = two.movingBody;
    m_LocalAnchorD = two.localAnchorFixed;
    m_LocalAnchorB = two.localAnchorMoving;
    m_ReferenceAngleB = two.referenceAngle;
    m_LocalAxisD = two.localAxisFixed;

    m_Ratio = def->ratio;
    // With ratio 2 and coordinates 0.5 and 0.25 the constant is 1. If the first later reaches 0.7,
    // the second has to go to 0.15 to keep it.
    m_Constant = one.coordinate + m_Ratio * two.coordinate;
    m_Impulse = 0.0f;
    m_JvAC = m_JvBD = Vector2f(0.0f, 0.0f);
    m_JwA = m_JwB = m_JwC = m_JwD = 0.0f;
    m_Mass = 0.0f;
}

Vector2f GearSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f GearSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

// Builds the Jacobian from the angles at the start of the step, and SolveVelocities reuses it
// unchanged. The terms for C and D are stored without their minus sign and subtracted wherever
// they are applied.
void GearSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    // Take must come first, as the states below are loaded through the indices in these copies.
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);
    m_C.Take(m_BodyC);
    m_D.Take(m_BodyD);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);
    auto [cC, aC, vC, wC] = LoadBodyState2D(data, m_C.index);
    auto [cD, aD, vD, wD] = LoadBodyState2D(data, m_D.index);

    Rot2D qA(aA), qB(aB), qC(aC), qD(aD);
    // Collects the inverse effective mass term by term and is inverted at the end. Two revolute
    // sides with ratio 2 and all four invI equal to 1 give 1 + 1 + 4 * 2 = 10, so the result is
    // 0.1.
    m_Mass = 0.0f;

    if (m_TypeA == kSolverRevoluteJoint)
    {
        m_JvAC = Vector2f(0.0f, 0.0f);
        m_JwA = 1.0f;
        m_JwC = 1.0f;
        m_Mass += m_A.invI + m_C.invI;
    }
    else
    {
        // The axis turns with body C. The impulse acts along it at the anchors, so each body gets
        // a lever arm measured from its centre of mass.
        Vector2f u = Mul(qC, m_LocalAxisC);
        Vector2f rC = Mul(qC, m_LocalAnchorC - m_C.localCenter);
        Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
        m_JvAC = u;
        m_JwC = Cross2D(rC, u);
        m_JwA = Cross2D(rA, u);
        m_Mass += m_C.invMass + m_A.invMass + m_C.invI * m_JwC * m_JwC + m_A.invI * m_JwA * m_JwA;
    }

    if (m_TypeB == kSolverRevoluteJoint)
    {
        m_JvBD = Vector2f(0.0f, 0.0f);
        // The whole B side carries the ratio, so its mass terms carry the ratio squared.
        m_JwB = m_Ratio;
        m_JwD = m_Ratio;
        m_Mass += m_Ratio * m_Ratio * (m_B.invI + m_D.invI);
    }
    else
    {
        Vector2f u = Mul(qD, m_LocalAxisD);
        Vector2f rD = Mul(qD, m_LocalAnchorD - m_D.localCenter);
        Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
        m_JvBD = m_Ratio * u;
        m_JwD = m_Ratio * Cross2D(rD, u);
        m_JwB = m_Ratio * Cross2D(rB, u);
        m_Mass += m_Ratio * m_Ratio * (m_D.invMass + m_B.invMass) + m_D.invI * m_JwD * m_JwD +
                  m_B.invI * m_JwB * m_JwB;
    }

    // Zero when none of the four bodies can respond, which makes the later impulse zero instead of
    // dividing by zero.
    m_Mass = m_Mass > 0.0f ? 1.0f / m_Mass : 0.0f;

    // With warm starting off the stored impulse is cleared, or the running sum would begin from
    // the previous step's value.
    if (data.step.warmStarting)
    {
        vA += (m_A.invMass * m_Impulse) * m_JvAC;
        wA += m_A.invI * m_Impulse * m_JwA;
        vB += (m_B.invMass * m_Impulse) * m_JvBD;
        wB += m_B.invI * m_Impulse * m_JwB;
        vC -= (m_C.invMass * m_Impulse) * m_JvAC;
        wC -= m_C.invI * m_Impulse * m_JwC;
        vD -= (m_D.invMass * m_Impulse) * m_JvBD;
        wD -= m_D.invI * m_Impulse * m_JwD;
    }
    else
        m_Impulse = 0.0f;

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
    StoreVelocity2D(data, m_C.index, vC, wC);
    StoreVelocity2D(data, m_D.index, vD, wD);
}

void GearSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    Vector2f vC = data.velocities[m_C.index].v;
    float wC = data.velocities[m_C.index].w;
    Vector2f vD = data.velocities[m_D.index].v;
    float wD = data.velocities[m_D.index].w;

    float Cdot = Dot(m_JvAC, vA - vC) + Dot(m_JvBD, vB - vD);
    Cdot += (m_JwA * wA - m_JwC * wC) + (m_JwB * wB - m_JwD * wD);
    // With two revolute sides, ratio 2 and all invI 1, the mass is 0.1. If wA is 1 and the other
    // speeds are 0, Cdot is 1 and the impulse -0.1. The speeds become wA 0.9, wC 0.1, wB -0.2 and
    // wD 0.2, and Cdot is then 0.8 - 0.8 = 0.
    float impulse = -m_Mass * Cdot;
    // The relation is an equality, so the sum is not clamped and may take either sign.
    m_Impulse += impulse;

    vA += (m_A.invMass * impulse) * m_JvAC;
    wA += m_A.invI * impulse * m_JwA;
    vB += (m_B.invMass * impulse) * m_JvBD;
    wB += m_B.invI * impulse * m_JwB;
    vC -= (m_C.invMass * impulse) * m_JvAC;
    wC -= m_C.invI * impulse * m_JwC;
    vD -= (m_D.invMass * impulse) * m_JvBD;
    wD -= m_D.invI * impulse * m_JwD;

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
    StoreVelocity2D(data, m_C.index, vC, wC);
    StoreVelocity2D(data, m_D.index, vD, wD);
}

// Rebuilds the Jacobian and the mass in locals, because the angles may have changed since
// PrepareVelocities and the members belong to the velocity pass.
bool GearSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;
    Vector2f cC = data.positions[m_C.index].c;
    float aC = data.positions[m_C.index].a;
    Vector2f cD = data.positions[m_D.index].c;
    float aD = data.positions[m_D.index].a;

    Rot2D qA(aA), qB(aB), qC(aC), qD(aD);
    float coordinateA, coordinateB;
    Vector2f JvAC, JvBD;
    float JwA, JwB, JwC, JwD;
    float mass = 0.0f;

    if (m_TypeA == kSolverRevoluteJoint)
    {
        JvAC = Vector2f(0.0f, 0.0f);
        JwA = 1.0f;
        JwC = 1.0f;
        mass += m_A.invI + m_C.invI;
        coordinateA = aA - aC - m_ReferenceAngleA;
    }
    else
    {
        Vector2f u = Mul(qC, m_LocalAxisC);
        Vector2f rC = Mul(qC, m_LocalAnchorC - m_C.localCenter);
        Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
        JvAC = u;
        JwC = Cross2D(rC, u);
        JwA = Cross2D(rA, u);
        mass += m_C.invMass + m_A.invMass + m_C.invI * JwC * JwC + m_A.invI * JwA * JwA;
        // Both anchors are taken relative to body C's centre of mass, so the offset between the
        // two centres goes into pA alone.
        Vector2f pC = rC;
        Vector2f pA = rA + (cA - cC);
        coordinateA = Dot(pA - pC, u);
    }

    if (m_TypeB == kSolverRevoluteJoint)
    {
        JvBD = Vector2f(0.0f, 0.0f);
        JwB = m_Ratio;
        JwD = m_Ratio;
        mass += m_Ratio * m_Ratio * (m_B.invI + m_D.invI);
        coordinateB = aB - aD - m_ReferenceAngleB;
    }
    else
    {
        Vector2f u = Mul(qD, m_LocalAxisD);
        Vector2f rD = Mul(qD, m_LocalAnchorD - m_D.localCenter);
        Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
        JvBD = m_Ratio * u;
        JwD = m_Ratio * Cross2D(rD, u);
        JwB = m_Ratio * Cross2D(rB, u);
        mass += m_Ratio * m_Ratio * (m_D.invMass + m_B.invMass) + m_D.invI * JwD * JwD + m_B.invI * JwB * JwB;
        Vector2f pD = rD;
        Vector2f pB = rB + (cB - cD);
        coordinateB = Dot(pB - pD, u);
    }

    float C = (coordinateA + m_Ratio * coordinateB) - m_Constant;
    // One linearised step toward zero error. The prismatic terms depend on the angles being
    // changed, so a small remainder can stay.
    float impulse = mass > 0.0f ? -C / mass : 0.0f;

    cA += (m_A.invMass * impulse) * JvAC;
    aA += m_A.invI * impulse * JwA;
    cB += (m_B.invMass * impulse) * JvBD;
    aB += m_B.invI * impulse * JwB;
    cC -= (m_C.invMass * impulse) * JvAC;
    aC -= m_C.invI * impulse * JwC;
    cD -= (m_D.invMass * impulse) * JvBD;
    aD -= m_D.invI * impulse * JwD;

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    StorePosition2D(data, m_C.index, cC, aC);
    StorePosition2D(data, m_D.index, cD, aD);
    // The gear's error is left to the next step: it never holds the island back.
    return true;
}

void GearSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2GearJointDef jd;\n");
    DumpJointHead2D(*this);
    // The printed text looks the joints up by index, so both coupled joints have to be created
    // before this one when it is replayed.
    SolverLog2D("  jd.joint1 = joints[%d];\n", m_Joint1->m_Index);
    SolverLog2D("  jd.joint2 = joints[%d];\n", m_Joint2->m_Index);
    DumpJointFloat2D("ratio", m_Ratio);
    DumpJointTail2D(*this);
}
