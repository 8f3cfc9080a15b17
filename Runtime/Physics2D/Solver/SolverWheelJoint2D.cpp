#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cmath>

// --- wheel joint ------------------------------------------------------------------------------
// Point-to-line row along the perpendicular ay, spring row along the axis ax, motor row on
// the relative angular velocity.

void WheelSolverJointDef2D::Initialize(SolverBody2D* a, SolverBody2D* b, const Vector2f& anchor,
                                       const Vector2f& axis)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = MulT(a->m_Xf, anchor);
    localAnchorB = MulT(b->m_Xf, anchor);
    localAxisA = MulT(a->m_Xf.q, axis);
}

WheelSolverJoint2D::WheelSolverJoint2D(const WheelSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_LocalXAxisA = def->localAxisA;
    m_LocalYAxisA = Vector2f(-m_LocalXAxisA.y, m_LocalXAxisA.x);
    m_Mass = 0.0f;
    m_Impulse = 0.0f;
    m_MotorMass = 0.0f;
    m_MotorImpulse = 0.0f;
    m_SpringMass = 0.0f;
    m_SpringImpulse = 0.0f;
    m_MaxMotorTorque = def->maxMotorTorque;
    m_MotorSpeed = def->motorSpeed;
    m_EnableMotor = def->enableMotor;
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    m_Ax = Vector2f(0.0f, 0.0f);
    m_Ay = Vector2f(0.0f, 0.0f);
    m_SAx = m_SBx = m_SAy = m_SBy = 0.0f;
}

Vector2f WheelSolverJoint2D::WorldAnchorA() const
{
    return Mul(m_BodyA->m_Xf, m_LocalAnchorA);
}

Vector2f WheelSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

Vector2f WheelSolverJoint2D::ReactionForce(float inv_dt) const
{
    return inv_dt * (m_Impulse * m_Ay + m_SpringImpulse * m_Ax);
}

float WheelSolverJoint2D::GetJointSpeed() const
{
    return m_BodyB->m_AngularVelocity - m_BodyA->m_AngularVelocity;
}

void WheelSolverJoint2D::EnableMotor(bool flag)
{
    m_BodyA->Wake();
    m_BodyB->Wake();
    m_EnableMotor = flag;
}

void WheelSolverJoint2D::SetMotorSpeed(float speed)
{
    m_BodyA->Wake();
    m_BodyB->Wake();
    m_MotorSpeed = speed;
}

void WheelSolverJoint2D::SetMaxMotorTorque(float torque)
{
    m_BodyA->Wake();
    m_BodyB->Wake();
    m_MaxMotorTorque = torque;
}

void WheelSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_A.Take(m_BodyA);
    m_B.Take(m_BodyB);

    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;

    auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);
    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f d = cB + rB - cA - rA;

    // Point to line.
    m_Ay = Mul(qA, m_LocalYAxisA);
    m_SAy = Cross2D(d + rA, m_Ay);
    m_SBy = Cross2D(rB, m_Ay);
    m_Mass = mA + mB + iA * m_SAy * m_SAy + iB * m_SBy * m_SBy;
    if (m_Mass > 0.0f)
        m_Mass = 1.0f / m_Mass;

    // Spring.
    m_SpringMass = 0.0f;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    if (m_FrequencyHz > 0.0f)
    {
        m_Ax = Mul(qA, m_LocalXAxisA);
        m_SAx = Cross2D(d + rA, m_Ax);
        m_SBx = Cross2D(rB, m_Ax);
        float invMass = mA + mB + iA * m_SAx * m_SAx + iB * m_SBx * m_SBx;
        if (invMass > 0.0f)
        {
            m_SpringMass = 1.0f / invMass;
            float C = Dot(d, m_Ax);
            float omega = 6.2831855f * m_FrequencyHz;
            float damp = 2.0f * m_SpringMass * m_DampingRatio * omega;
            float k = m_SpringMass * omega * omega;
            float h = data.step.dt;
            m_Gamma = h * (damp + h * k);
            if (m_Gamma > 0.0f)
                m_Gamma = 1.0f / m_Gamma;
            m_Bias = C * h * k * m_Gamma;
            m_SpringMass = invMass + m_Gamma;
            if (m_SpringMass > 0.0f)
                m_SpringMass = 1.0f / m_SpringMass;
        }
    }
    else
        m_SpringImpulse = 0.0f;

    // Motor.
    if (m_EnableMotor)
    {
        m_MotorMass = iA + iB;
        if (m_MotorMass > 0.0f)
            m_MotorMass = 1.0f / m_MotorMass;
    }
    else
    {
        m_MotorMass = 0.0f;
        m_MotorImpulse = 0.0f;
    }

    if (data.step.warmStarting && (m_FrequencyHz > 0.0f || m_EnableMotor))
    {
        m_Impulse *= data.step.dtRatio;
        m_SpringImpulse *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        Vector2f P = m_Impulse * m_Ay + m_SpringImpulse * m_Ax;
        float LA = m_Impulse * m_SAy + m_SpringImpulse * m_SAx + m_MotorImpulse;
        float LB = m_Impulse * m_SBy + m_SpringImpulse * m_SBx + m_MotorImpulse;
        vA -= m_A.invMass * P;
        wA -= m_A.invI * LA;
        vB += m_B.invMass * P;
        wB += m_B.invI * LB;
    }
    else
    {
        m_Impulse = 0.0f;
        m_SpringImpulse = 0.0f;
        m_MotorImpulse = 0.0f;
    }
    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

void WheelSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    const float mA = m_A.invMass, mB = m_B.invMass;
    const float iA = m_A.invI, iB = m_B.invI;
    Vector2f vA = data.velocities[m_A.index].v;
    float wA = data.velocities[m_A.index].w;
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;

    if (m_FrequencyHz > 0.0f)
    {
        float Cdot = Dot(m_Ax, vB - vA) + m_SBx * wB - m_SAx * wA;
        float impulse = -m_SpringMass * (Cdot + m_Bias + m_Gamma * m_SpringImpulse);
        m_SpringImpulse += impulse;
        Vector2f P = impulse * m_Ax;
        float LA = impulse * m_SAx;
        float LB = impulse * m_SBx;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    if (m_EnableMotor)
    {
        float Cdot = wB - wA - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = data.step.dt * m_MaxMotorTorque;
        m_MotorImpulse = std::fmax(-maxImpulse, std::fmin(oldImpulse + impulse, maxImpulse));
        impulse = m_MotorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        float Cdot = Dot(m_Ay, vB - vA) + m_SBy * wB - m_SAy * wA;
        float impulse = -m_Mass * Cdot;
        m_Impulse += impulse;
        Vector2f P = impulse * m_Ay;
        float LA = impulse * m_SAy;
        float LB = impulse * m_SBy;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    StoreVelocity2D(data, m_A.index, vA, wA);
    StoreVelocity2D(data, m_B.index, vB, wB);
}

bool WheelSolverJoint2D::SolvePositions(const SolverData2D& data)
{
    Vector2f cA = data.positions[m_A.index].c;
    float aA = data.positions[m_A.index].a;
    Vector2f cB = data.positions[m_B.index].c;
    float aB = data.positions[m_B.index].a;

    Rot2D qA(aA), qB(aB);
    Vector2f rA = Mul(qA, m_LocalAnchorA - m_A.localCenter);
    Vector2f rB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    Vector2f d = (cB - cA) + rB - rA;
    Vector2f ay = Mul(qA, m_LocalYAxisA);
    float sAy = Cross2D(d + rA, ay);
    float sBy = Cross2D(rB, ay);

    float C = Dot(d, ay);
    float k = m_A.invMass + m_B.invMass + m_A.invI * m_SAy * m_SAy + m_B.invI * m_SBy * m_SBy;
    float impulse = k != 0.0f ? -C / k : 0.0f;
    Vector2f P = impulse * ay;
    float LA = impulse * sAy;
    float LB = impulse * sBy;
    cA -= m_A.invMass * P;
    aA -= m_A.invI * LA;
    cB += m_B.invMass * P;
    aB += m_B.invI * LB;

    StorePosition2D(data, m_A.index, cA, aA);
    StorePosition2D(data, m_B.index, cB, aB);
    return std::fabs(C) <= kSolverLinearSlop2D;
}

void WheelSolverJoint2D::DumpDefinition()
{
    SolverLog2D("  b2WheelJointDef jd;\n");
    DumpJointHead2D(*this);
    SolverLog2D("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorA.x,
                (double)m_LocalAnchorA.y);
    SolverLog2D("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", (double)m_LocalAnchorB.x,
                (double)m_LocalAnchorB.y);
    SolverLog2D("  jd.localAxisA.Set(%.15lef, %.15lef);\n", (double)m_LocalXAxisA.x, (double)m_LocalXAxisA.y);
    SolverLog2D("  jd.enableMotor = bool(%d);\n", m_EnableMotor);
    SolverLog2D("  jd.motorSpeed = %.15lef;\n", (double)m_MotorSpeed);
    SolverLog2D("  jd.maxMotorTorque = %.15lef;\n", (double)m_MaxMotorTorque);
    SolverLog2D("  jd.frequencyHz = %.15lef;\n", (double)m_FrequencyHz);
    SolverLog2D("  jd.dampingRatio = %.15lef;\n", (double)m_DampingRatio);
    SolverLog2D("  joints[%d] = m_world->CreateJoint(&jd);\n", m_Index);
}
