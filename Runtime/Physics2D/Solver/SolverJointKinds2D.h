#pragma once

// The solver's constraint joints beyond distance, friction and wheel: revolute, prismatic,
// weld, rope, pulley, gear, motor and mouse. Each is made by MakeJoint from its definition
// and lives in the world's small-block pool. Accumulated impulses persist across steps (warm
// starting); the solver cache is valid only inside one step. Main thread only, like the
// rest of the solver. Setters that change a motor or a limit wake both bodies first.

#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

// Limit states of the limited joints (the rope joint uses only inactive and upper).
enum SolverLimitState2D
{
    kSolverInactiveLimit = 0,
    kSolverAtLowerLimit = 1,
    kSolverAtUpperLimit = 2,
    kSolverEqualLimits = 3
};

constexpr float kSolverAngularSlop2D = 0.034906588f;
// The mouse joint takes this share of body B's angular velocity into every step.
constexpr float kSolverMouseAngularDamping2D = 0.98f;

// Setters that change a motor or a limit wake both bodies first.
inline void WakeJointBodies2D(SolverJoint2D& joint)
{
    joint.m_BodyA->Wake();
    joint.m_BodyB->Wake();
}

// A body's position and velocity as the step's arrays hold them at its island index: what
// PrepareVelocities starts from (`auto [cA, aA, vA, wA] = LoadBodyState2D(data, m_A.index);`).
struct SolverBodyState2D
{
    Vector2f c;
    float a;
    Vector2f v;
    float w;
};
inline SolverBodyState2D LoadBodyState2D(const SolverData2D& data, int index)
{
    return {data.positions[index].c, data.positions[index].a, data.velocities[index].v,
            data.velocities[index].w};
}

// A phase's results written back into the step's arrays at a body's island index.
inline void StoreVelocity2D(const SolverData2D& data, int index, const Vector2f& v, float w)
{
    data.velocities[index].v = v;
    data.velocities[index].w = w;
}
inline void StorePosition2D(const SolverData2D& data, int index, const Vector2f& c, float a)
{
    data.positions[index].c = c;
    data.positions[index].a = a;
}

// The impulse P at the lever arms rA and rB applied to both bodies' velocities (v, w), or to
// their positions (c, a) in the position phase: body B takes it, body A the opposite.
inline void ApplyImpulse2D(const SolverJointBody2D& a, const SolverJointBody2D& b, const Vector2f& rA,
                           const Vector2f& rB, const Vector2f& P, Vector2f& linearA, float& angularA,
                           Vector2f& linearB, float& angularB)
{
    linearA -= a.invMass * P;
    angularA -= a.invI * Cross2D(rA, P);
    linearB += b.invMass * P;
    angularB += b.invI * Cross2D(rB, P);
}

// The effective mass of a point constraint between lever arms rA and rB (inverted 2x2).
inline Mat22 PointConstraintMass2D(const Vector2f& rA, const Vector2f& rB, float mA, float mB, float iA,
                                   float iB)
{
    Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K.Inverse();
}

// The point constraint's matrix with the relative angle as third row (not inverted).
inline Mat33 PointAngleMatrix2D(const Vector2f& rA, const Vector2f& rB, float mA, float mB, float iA,
                                float iB)
{
    Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}

// --- revolute ---------------------------------------------------------------------------------

struct RevoluteSolverJointDef2D : SolverJointDef2D
{
    RevoluteSolverJointDef2D() { type = kSolverRevoluteJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class RevoluteSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    Vec3Solver m_Impulse;
    float m_MotorImpulse;
    bool m_EnableMotor;
    float m_MaxMotorTorque;
    float m_MotorSpeed;
    bool m_EnableLimit;
    float m_ReferenceAngle;
    float m_LowerAngle;
    float m_UpperAngle;
    SolverJointBody2D m_A, m_B;
    Vector2f m_RA, m_RB;
    Mat33 m_Mass;
    float m_MotorMass;
    int m_LimitState;

    explicit RevoluteSolverJoint2D(const RevoluteSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override;
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;

    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_MotorImpulse; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);
};

// --- prismatic --------------------------------------------------------------------------------

struct PrismaticSolverJointDef2D : SolverJointDef2D
{
    PrismaticSolverJointDef2D() { type = kSolverPrismaticJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    Vector2f localAxisA = Vector2f(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class PrismaticSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    Vector2f m_LocalXAxisA; // unit, unless the definition's axis was shorter than the epsilon
    Vector2f m_LocalYAxisA;
    float m_ReferenceAngle;
    Vec3Solver m_Impulse;
    float m_MotorImpulse;
    float m_LowerTranslation;
    float m_UpperTranslation;
    float m_MaxMotorForce;
    float m_MotorSpeed;
    bool m_EnableLimit;
    bool m_EnableMotor;
    int m_LimitState;
    SolverJointBody2D m_A, m_B;
    Vector2f m_Axis, m_Perp;
    float m_S1, m_S2;
    float m_A1, m_A2;
    Mat33 m_K;
    float m_MotorMass;

    explicit PrismaticSolverJoint2D(const PrismaticSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override;
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.y; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;

    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float inv_dt) const { return inv_dt * m_MotorImpulse; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorForce(float force);
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);
};

// --- weld -------------------------------------------------------------------------------------

struct WeldSolverJointDef2D : SolverJointDef2D
{
    WeldSolverJointDef2D() { type = kSolverWeldJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float referenceAngle = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class WeldSolverJoint2D : public SolverJoint2D
{
public:
    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Bias;
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    float m_ReferenceAngle;
    float m_Gamma;
    Vec3Solver m_Impulse;
    SolverJointBody2D m_A, m_B;
    Vector2f m_RA, m_RB;
    Mat33 m_Mass;

    explicit WeldSolverJoint2D(const WeldSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override;
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;
};

// --- rope -------------------------------------------------------------------------------------

struct RopeSolverJointDef2D : SolverJointDef2D
{
    RopeSolverJointDef2D() { type = kSolverRopeJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float maxLength = 0.0f;
};

class RopeSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    float m_MaxLength;
    float m_Length;
    float m_Impulse;
    SolverJointBody2D m_A, m_B;
    Vector2f m_U;
    Vector2f m_RA, m_RB;
    float m_Mass;
    int m_State;

    explicit RopeSolverJoint2D(const RopeSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return (inv_dt * m_Impulse) * m_U; }
    float ReactionTorque(float) const override { return 0.0f; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;
};

// --- pulley -----------------------------------------------------------------------------------

struct PulleySolverJointDef2D : SolverJointDef2D
{
    PulleySolverJointDef2D() { type = kSolverPulleyJoint; }
    Vector2f groundAnchorA;
    Vector2f groundAnchorB;
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

class PulleySolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_GroundAnchorA;
    Vector2f m_GroundAnchorB;
    float m_LengthA;
    float m_LengthB;
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    float m_Constant;
    float m_Ratio;
    float m_Impulse;
    SolverJointBody2D m_A, m_B;
    Vector2f m_UA, m_UB;
    Vector2f m_RA, m_RB;
    float m_Mass;

    explicit PulleySolverJoint2D(const PulleySolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return (inv_dt * m_Impulse) * m_UB; }
    float ReactionTorque(float) const override { return 0.0f; }
    void DumpDefinition() override;
    void ShiftOrigin(const Vector2f& newOrigin) override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;
};

// --- gear -------------------------------------------------------------------------------------

// Both joints must be revolute or prismatic joints; the gear's bodies A and B are their
// bodies B, whatever the definition names.
struct GearSolverJointDef2D : SolverJointDef2D
{
    GearSolverJointDef2D() { type = kSolverGearJoint; }
    SolverJoint2D* joint1 = nullptr;
    SolverJoint2D* joint2 = nullptr;
    float ratio = 1.0f;
};

class GearSolverJoint2D : public SolverJoint2D
{
public:
    SolverJoint2D* m_Joint1;
    SolverJoint2D* m_Joint2;
    int m_TypeA;
    int m_TypeB;
    SolverBody2D* m_BodyC;
    SolverBody2D* m_BodyD;
    Vector2f m_LocalAnchorA, m_LocalAnchorB, m_LocalAnchorC, m_LocalAnchorD;
    Vector2f m_LocalAxisC, m_LocalAxisD;
    float m_ReferenceAngleA;
    float m_ReferenceAngleB;
    float m_Constant;
    float m_Ratio;
    float m_Impulse;
    SolverJointBody2D m_A, m_B, m_C, m_D;
    Vector2f m_JvAC, m_JvBD;
    float m_JwA, m_JwB, m_JwC, m_JwD;
    float m_Mass;

    explicit GearSolverJoint2D(const GearSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return (inv_dt * m_Impulse) * m_JvAC; }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_Impulse * m_JwA; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;
};

// --- motor ------------------------------------------------------------------------------------

struct MotorSolverJointDef2D : SolverJointDef2D
{
    MotorSolverJointDef2D() { type = kSolverMotorJoint; }
    Vector2f linearOffset;
    float angularOffset = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
};

class MotorSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LinearOffset;
    float m_AngularOffset;
    Vector2f m_LinearImpulse;
    float m_AngularImpulse;
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionFactor;
    SolverJointBody2D m_A, m_B;
    Vector2f m_RA, m_RB;
    Vector2f m_LinearError;
    float m_AngularError;
    Mat22 m_LinearMass;
    float m_AngularMass;

    explicit MotorSolverJoint2D(const MotorSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override { return m_BodyA->GetPosition(); }
    Vector2f WorldAnchorB() const override { return m_BodyB->GetPosition(); }
    Vector2f ReactionForce(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D&) override { return true; }
};

// --- mouse ------------------------------------------------------------------------------------

struct MouseSolverJointDef2D : SolverJointDef2D
{
    MouseSolverJointDef2D() { type = kSolverMouseJoint; }
    Vector2f target;
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class MouseSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LocalAnchorB;
    Vector2f m_Target;
    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Beta;
    Vector2f m_Impulse;
    float m_MaxForce;
    float m_Gamma;
    SolverJointBody2D m_B;
    Vector2f m_RB;
    Mat22 m_Mass;
    Vector2f m_C;

    explicit MouseSolverJoint2D(const MouseSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override { return m_Target; }
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return inv_dt * m_Impulse; }
    float ReactionTorque(float) const override { return 0.0f; }
    void DumpDefinition() override;
    void ShiftOrigin(const Vector2f& newOrigin) override { m_Target -= newOrigin; }
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D&) override { return true; }
};

// The dump lines every joint shares: the bodies by island index and collide-connected; then
// the kind's own fields, a vector as "  jd.<name>.Set(x, y);" and a number as
// "  jd.<name> = value;", floats widened to double; and the closing CreateJoint line.
void DumpJointHead2D(const SolverJoint2D& joint);
void DumpJointVector2D(const char* name, const Vector2f& value);
void DumpJointFloat2D(const char* name, float value);
void DumpJointBool2D(const char* name, bool value);
void DumpJointTail2D(const SolverJoint2D& joint);
