/*
 * Keeps two anchors together while optionally limiting and driving the relative angle. The setters
 * change the settings between steps and wake the bodies. In a step, PrepareVelocities comes first:
 * it caches the masses and lever arms, picks the limit state and applies the stored impulses.
 * SolveVelocities runs the motor and then the point and limit rows, using that state.
 * SolvePositions trusts the same limit state but recomputes the geometry, turning the bodies back
 * inside the limit before closing the anchor gap.
 */
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- revolute joint ---------------------------------------------------------------------------
// A point constraint (two rows) plus an optional angle limit row and a motor on the relative
// angular velocity. Bodies of zero inverse inertia (fixed rotation) get neither limit nor motor.

// Lower and upper angles closer than twice the angular slop lock the angle.
static const float kEqualAngleLimits2D = 2.0f * kSolverAngularSlop2D;

RevoluteSolverJoint2D::RevoluteSolverJoint2D(const RevoluteSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_ReferenceAngle = def->referenceAngle;
    // x and y accumulate the point impulse and z the limit impulse; the motor has its own
    // accumulator.
    m_Impulse = Vec3Solver();
    m_MotorImpulse = 0.0f;
    m_LowerAngle = def->lowerAngle;
    m_UpperAngle = def->upperAngle;
    m_MaxMotorTorque = def->maxMotorTorque;
    m_MotorSpeed = def->motorSpeed;
    m_EnableLimit = def->enableLimit;
    m_EnableMotor = def->enableMotor;
    m_LimitState = kSolverInactiveLimit;
    m_MotorMass = 0.0f;
}

Vector2f RevoluteSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f RevoluteSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

// Impulse divided by time: (0, 2) at an inv_dt of 60 reads as (0, 120). The limit and motor shares
// are angular and are left out.
Vector2f RevoluteSolverJoint2D::ReactionForce(float inv_dt) const
{
    return inv_dt * Vector2f(m_Impulse.x, m_Impulse.y);
}

// The difference is not wrapped here, so limits can be compared with it directly, without a jump
// at half a turn.
float RevoluteSolverJoint2D::GetJointAngle() const
{
    return m_BodyB->m_Sweep.a - m_BodyA->m_Sweep.a - m_ReferenceAngle;
}

float RevoluteSolverJoint2D::GetJointSpeed() const
{
    return m_BodyB->m_AngularVelocity - m_BodyA->m_AngularVelocity;
}

// Bodies are woken even if the flag is unchanged. The stored motor impulse is left for
// PrepareVelocities to clear when the motor is off.
void RevoluteSolverJoint2D::EnableMotor(bool flag)
{
    WakeJointBodies2D(*this);
    m_EnableMotor = flag;
}

void RevoluteSolverJoint2D::SetMotorSpeed(float speed)
{
    WakeJointBodies2D(*this);
    m_MotorSpeed = speed;
}

void RevoluteSolverJoint2D::SetMaxMotorTorque(float torque)
{
    WakeJointBodies2D(*this);
    m_MaxMotorTorque = torque;
}

void RevoluteSolverJoint2D::EnableLimit(bool flag)
{
    // Returning early keeps sleeping bodies asleep and preserves the accumulated limit impulse
    // when nothing changes.
    if (flag == m_EnableLimit)
        return;
    WakeJointBodies2D(*this);
    m_EnableLimit = flag;
    m_Impulse.z = 0.0f;
}

void RevoluteSolverJoint2D::SetLimits(float lower, float upper)
{
    if (lower == m_LowerAngle && upper == m_UpperAngle)
        return;
    WakeJointBodies2D(*this);
    // The stored impulse belongs to the old limits; warm starting would otherwise push the bodies
    // with it in the next step.
    m_Impulse.z = 0.0f;
    m_LowerAngle = lower;
    m_UpperAngle = upper;
}

void RevoluteSolverJoint2D::PrepareVelocities(const SolverData2D& data)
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
    // With no inverse inertia on either side no torque can change the angle, and the angular mass
    // would need a division by zero.
    const bool fixedRotation = (iA + iB == 0.0f);

    // Couples the two point rows with the angle row. Solve33 uses the whole matrix, Solve22 just
    // the point block.
    m_Mass = PointAngleMatrix2D(m_RA, m_RB, mA, mB, iA, iB);

    // Inverse of the summed inverse inertias: 1 and 3 give 0.25. SolvePositions also uses it to
    // scale the limit correction.
    m_MotorMass = iA + iB;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;

    if (!m_EnableMotor || fixedRotation)
        m_MotorImpulse = 0.0f;

    if (m_EnableLimit && !fixedRotation)
    {
        // The equal case is tested first, so nearly coincident limits lock the joint whatever its
        // angle. Otherwise, with limits -0.5 and 0.5, an angle of 0.6 selects the upper limit and
        // 0.2 leaves the row inactive.
        float jointAngle = aB - aA - m_ReferenceAngle;
        if (std::fabs(m_UpperAngle - m_LowerAngle) < kEqualAngleLimits2D)
            m_LimitState = kSolverEqualLimits;
        else if (jointAngle <= m_LowerAngle)
        {
            // An impulse is carried over only while the same limit stays active. The lower limit
            // pushes with positive z and the upper with negative z, so a value kept across a
            // switch would have the wrong sign.
            if (m_LimitState != kSolverAtLowerLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kSolverAtLowerLimit;
        }
        else if (jointAngle >= m_UpperAngle)
        {
            if (m_LimitState != kSolverAtUpperLimit)
                m_Impulse.z = 0.0f;
            m_LimitState = kSolverAtUpperLimit;
        }
        else
        {
            m_LimitState = kSolverInactiveLimit;
            m_Impulse.z = 0.0f;
        }
    }
    else
        m_LimitState = kSolverInactiveLimit;

    if (data.step.warmStarting)
    {
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        Vector2f P(m_Impulse.x, m_Impulse.y);
        vA -= mA * P;
        // Motor and limit impulses are pure torques, so they join the angular part and leave the
        // linear velocity alone.
        wA -= iA * (Cross2D(m_RA, P) + m_MotorImpulse + m_Impulse.z);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + m_MotorImpulse + m_Impulse.z);
    }
    else
    {
        m_Impulse = Vec3Solver();
        m_MotorImpulse = 0.0f;
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void RevoluteSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    const bool fixedRotation = (iA + iB == 0.0f);

    // The motor runs before the point rows, so the anchor constraint corrects whatever drift the
    // motor causes. Equal limits lock the angle and leave the motor nothing to turn.
    if (m_EnableMotor && m_LimitState != kSolverEqualLimits && !fixedRotation)
    {
        float Cdot = wB - wA - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorTorque;
        // The clamp acts on the running total, not on this increment. With a maximum of 1, an old
        // total of 0.9 and an increment of 0.3, the total becomes 1 and 0.1 is applied; a later
        // iteration can still take some back.
        m_MotorImpulse = ClampSolver2D(oldImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_EnableLimit && m_LimitState != kSolverInactiveLimit && !fixedRotation)
    {
        Vector2f Cdot1 = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        float Cdot2 = wB - wA;
        Vec3Solver impulse = m_Mass.Solve33(Vec3Solver(Cdot1.x, Cdot1.y, Cdot2));
        impulse = Vec3Solver(-impulse.x, -impulse.y, -impulse.z);

        bool reduce = false;
        // Each limit may push one way only. Equal limits never set reduce, so their row can act in
        // both directions.
        if (m_LimitState == kSolverAtLowerLimit)
            reduce = m_Impulse.z + impulse.z < 0.0f;
        else if (m_LimitState == kSolverAtUpperLimit)
            reduce = m_Impulse.z + impulse.z > 0.0f;

        if (reduce)
        {
            // The limit would pull: drop its row and solve the point constraint alone.
            Vector2f rhs = -Cdot1 + m_Impulse.z * Vector2f(m_Mass.ez.x, m_Mass.ez.y);
            // Removing the accumulated z also removes its effect on the anchor velocity; the extra
            // term in rhs makes up for that through the matrix's third column.
            Vector2f reduced = m_Mass.Solve22(rhs);
            impulse.x = reduced.x;
            impulse.y = reduced.y;
            // Cancels exactly what was accumulated: with 0.4 stored and a solution of -0.7, the
            // total would be -0.3, so -0.4 is applied and the total ends at zero.
            impulse.z = -m_Impulse.z;
            m_Impulse.x += reduced.x;
            m_Impulse.y += reduced.y;
            m_Impulse.z = 0.0f;
        }
        else
        {
            m_Impulse.x += impulse.x;
            m_Impulse.y += impulse.y;
            m_Impulse.z += impulse.z;
        }

        Vector2f P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (Cross2D(m_RA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (Cross2D(m_RB, P) + impulse.z);
    }
    else
    {
        Vector2f Cdot = vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA);
        Vector2f impulse = m_Mass.Solve22(-Cdot);
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        vA -= mA * impulse;
        wA -= iA * Cross2D(m_RA, impulse);
        vB += mB * impulse;
        wB += iB * Cross2D(m_RB, impulse);
    }

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool RevoluteSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    const bool fixedRotation = (iA + iB == 0.0f);
    const float maxCorrection = g_SolverTunables2D.maxAngularCorrection;

    float angularError = 0.0f;
    float positionError = 0.0f;

    if (m_EnableLimit && m_LimitState != kSolverInactiveLimit && !fixedRotation)
    {
        float angle = aB - aA - m_ReferenceAngle;
        float C = 0.0f;
        if (m_LimitState == kSolverEqualLimits)
        {
            // A locked angle is corrected in both directions and without slop, by at most
            // maxCorrection per pass.
            C = ClampSolver2D(angle - m_LowerAngle, -maxCorrection, maxCorrection);
            angularError = std::fabs(C);
        }
        else if (m_LimitState == kSolverAtLowerLimit)
        {
            C = angle - m_LowerAngle;
            angularError = -C;
            // Leaves one slop of violation in place so that the limit stays in contact instead of
            // flickering. If the slop were 0.03 and the angle 0.10 below the limit, C would be
            // -0.07. The upper clamp of 0 stops any pull towards the limit from inside.
            C = ClampSolver2D(C + kSolverAngularSlop2D, -maxCorrection, 0.0f);
        }
        else
        {
            C = angle - m_UpperAngle;
            angularError = C;
            C = ClampSolver2D(C - kSolverAngularSlop2D, 0.0f, maxCorrection);
        }
        float limitImpulse = -m_MotorMass * C;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    {
        // The limit correction may have changed both angles, so the rotations must be rebuilt
        // before the anchor gap is measured.
        Rot2D qA(aA), qB(aB);
        Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
        Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
        Vector2f C = cB + rB - cA - rA;
        positionError = Magnitude(C);

        Mat22 K;
        // A symmetric 2x2 matrix for the point rows alone, made from the fresh lever arms rather
        // than those cached in PrepareVelocities.
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
        Vector2f impulse = -K.Solve(C);

        cA -= mA * impulse;
        aA -= iA * Cross2D(rA, impulse);
        cB += mB * impulse;
        aB += iB * Cross2D(rB, impulse);
    }

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    // Both errors were measured before their corrections, so a pass that had to fix much reports
    // false and asks for another.
    return positionError <= kSolverLinearSlop2D && angularError <= kSolverAngularSlop2D;
}

void RevoluteSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2RevoluteJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("localAnchorA", m_LocalAnchorA);
    DumpJointVector2D("localAnchorB", m_LocalAnchorB);
    DumpJointFloat2D("referenceAngle", m_ReferenceAngle);
    DumpJointBool2D("enableLimit", m_EnableLimit);
    DumpJointFloat2D("lowerAngle", m_LowerAngle);
    DumpJointFloat2D("upperAngle", m_UpperAngle);
    DumpJointBool2D("enableMotor", m_EnableMotor);
    DumpJointFloat2D("motorSpeed", m_MotorSpeed);
    DumpJointFloat2D("maxMotorTorque", m_MaxMotorTorque);
    DumpJointTail2D(*this);
}
