#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"

#include <cmath>

// --- mouse joint ------------------------------------------------------------------------------
// A soft spring pulling one point of body B towards a world target, limited by a maximum
// force. Only body B is solved; body A merely anchors the joint in the world's lists.

MouseSolverJoint2D::MouseSolverJoint2D(const MouseSolverJointDef2D* def) : SolverJoint2D(def)
{
    m_Target = def->target;
    m_LocalAnchorB = MulT(m_BodyB->m_Xf, m_Target);
    m_MaxForce = def->maxForce;
    m_Impulse = Vector2f(0.0f, 0.0f);
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Beta = 0.0f;
    m_Gamma = 0.0f;
}

Vector2f MouseSolverJoint2D::WorldAnchorB() const
{
    return Mul(m_BodyB->m_Xf, m_LocalAnchorB);
}

void MouseSolverJoint2D::DumpDefinition()
{
    SolverLog2D("Mouse joint dumping is not supported.\n");
}

void MouseSolverJoint2D::PrepareVelocities(const SolverData2D& data)
{
    m_B.Take(m_BodyB);

    auto [cB, aB, vB, wB] = LoadBodyState2D(data, m_B.index);
    Rot2D qB(aB);

    float mass = m_BodyB->m_Mass;
    float omega = 6.2831855f * m_FrequencyHz;
    float d = 2.0f * mass * m_DampingRatio * omega;
    float k = mass * (omega * omega);
    float h = data.step.dt;
    m_Gamma = h * (d + h * k);
    if (m_Gamma != 0.0f)
        m_Gamma = 1.0f / m_Gamma;
    m_Beta = h * k * m_Gamma;

    m_RB = Mul(qB, m_LocalAnchorB - m_B.localCenter);
    const float mB = m_B.invMass, iB = m_B.invI;
    Mat22 K;
    K.ex.x = mB + iB * m_RB.y * m_RB.y + m_Gamma;
    K.ex.y = -iB * m_RB.x * m_RB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mB + iB * m_RB.x * m_RB.x + m_Gamma;
    m_Mass = K.Inverse();

    m_C = m_Beta * (cB + m_RB - m_Target);
    wB *= kSolverMouseAngularDamping2D;

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        vB += mB * m_Impulse;
        wB += iB * Cross2D(m_RB, m_Impulse);
    }
    else
        m_Impulse = Vector2f(0.0f, 0.0f);

    StoreVelocity2D(data, m_B.index, vB, wB);
}

void MouseSolverJoint2D::SolveVelocities(const SolverData2D& data)
{
    Vector2f vB = data.velocities[m_B.index].v;
    float wB = data.velocities[m_B.index].w;

    Vector2f Cdot = vB + Cross2D(wB, m_RB);
    Vector2f impulse = Mul(m_Mass, -(Cdot + m_C + m_Gamma * m_Impulse));
    Vector2f oldImpulse = m_Impulse;
    m_Impulse += impulse;
    float maxImpulse = data.step.dt * m_MaxForce;
    float lengthSquared = Dot(m_Impulse, m_Impulse);
    if (lengthSquared > maxImpulse * maxImpulse)
        m_Impulse *= maxImpulse / std::sqrt(lengthSquared);
    impulse = m_Impulse - oldImpulse;

    vB += m_B.invMass * impulse;
    wB += m_B.invI * Cross2D(m_RB, impulse);
    StoreVelocity2D(data, m_B.index, vB, wB);
}
