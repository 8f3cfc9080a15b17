#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- motor joint ------------------------------------------------------------------------------
// Drives body B towards a position and angle relative to body A, within a maximum force and
// torque; the correction factor sets how much of the remaining error each step closes.

MotorSolverJoint2D::MotorSolverJoint2D(const MotorSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LinearOffset = def->linearOffset;
    m_AngularOffset = def->angularOffset;
    m_LinearImpulse = Vector2f(0.0f, 0.0f);
    m_AngularImpulse = 0.0f;
    m_MaxForce = def->maxForce;
    m_MaxTorque = def->maxTorque;
    m_CorrectionFactor = def->correctionFactor;
    m_AngularError = 0.0f;
    m_AngularMass = 0.0f;
}

void MotorSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    // Lever arms from the centres of mass to the body origins.
    m_RA = Mul(qA, -m_A.localCenter);
    m_RB = Mul(qB, -m_B.localCenter);

    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    m_LinearMass = PointConstraintMass2D(m_RA, m_RB, mA, mB, iA, iB);
    m_AngularMass = iA + iB;
    if (m_AngularMass > 0.0f)
        m_AngularMass = 1.0f / m_AngularMass;

    m_LinearError = cB + m_RB - cA - m_RA - Mul(qA, m_LinearOffset);
    m_AngularError = aB - aA - m_AngularOffset;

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
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void MotorSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    const float h = data.step.dt;
    const float inv_h = data.step.inv_dt;

    {
        float Cdot = wB - wA + inv_h * m_CorrectionFactor * m_AngularError;
        float impulse = -m_AngularMass * Cdot;
        float oldImpulse = m_AngularImpulse;
        float maxImpulse = h * m_MaxTorque;
        m_AngularImpulse = ClampSolver2D(oldImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_AngularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        Vector2f Cdot =
            vB + Cross2D(wB, m_RB) - vA - Cross2D(wA, m_RA) + inv_h * m_CorrectionFactor * m_LinearError;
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

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void MotorSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2MotorJointDef jd;\n");
    DumpJointHead2D(*this);
    DumpJointVector2D("linearOffset", m_LinearOffset);
    DumpJointFloat2D("angularOffset", m_AngularOffset);
    DumpJointFloat2D("maxForce", m_MaxForce);
    DumpJointFloat2D("maxTorque", m_MaxTorque);
    DumpJointFloat2D("correctionFactor", m_CorrectionFactor);
    DumpJointTail2D(*this);
}
