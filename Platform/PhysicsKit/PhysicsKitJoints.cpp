#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// Joints: the Bullet constraints that stand for each kind, their drives, limits, breaking and
// projection.

namespace physx
{
// Joints

void PxActorImpl::RebuildJoints()
{
    for (PxJointImpl* joint : joints)
        joint->Rebuild();
}

void PxActorImpl::DetachJoints()
{
    for (PxJointImpl* joint : joints)
        joint->Detach();
}

void PxJointImpl::Link()
{
    for (PxRigidActor* actor : actors)
        if (actor != nullptr)
        {
            auto& list = actor->impl()->joints;
            if (std::find(list.begin(), list.end(), this) == list.end())
                list.push_back(this);
        }
}

void PxJointImpl::Unlink()
{
    for (PxRigidActor* actor : actors)
        if (actor != nullptr)
        {
            auto& list = actor->impl()->joints;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
}

void PxJointImpl::Detach()
{
    if (constraint == nullptr)
        return;
    scene->world->removeConstraint(constraint);
    auto& list = scene->joints;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete constraint;
    constraint = nullptr;
    scene = nullptr;
}

namespace
{
// The distance joint as one row on the distance between the two anchor points, active only
// when the distance leaves the range by more than the tolerance; the spring makes it soft.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB,
                       const PxDistanceJoint& joint)
        : btTypedConstraint(D6_SPRING_2_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB),
          m_Min(joint.getMinDistance()), m_Max(joint.getMaxDistance()), m_Tolerance(joint.getTolerance()),
          m_Stiffness(joint.getStiffness()), m_Damping(joint.getDamping()),
          m_Flags(joint.getDistanceJointFlags())
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Side != 0 ? 1 : 0;
        info->nub = 6 - info->m_numConstraintRows;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 n = m_Direction;
        const btVector3 rA = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 rB = m_WorldB - m_rbB.getCenterOfMassPosition();
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = -n[k];
            info->m_J1angularAxis[k] = -rA.cross(n)[k];
            if (info->m_J2linearAxis != nullptr)
                info->m_J2linearAxis[k] = n[k];
            info->m_J2angularAxis[k] = rB.cross(n)[k];
        }
        const float target = m_Side > 0 ? m_Max : m_Min;
        if (m_Flags & PxDistanceJointFlag::eSPRING_ENABLED)
        {
            // An implicit spring and damper: the row holds the speed along it at the one the
            // spring and damper reach at the end of the step,
            //   v' = (v - K h k x) / (1 + K h (h k + c)),
            // with x the distance beyond the range's end, v the speed the step would reach
            // without the row (the bodies' forces included) and 1 / K the row's mass. At rest
            // the spring holds the forces along it: x = f / k.
            const float h = 1.0f / info->fps;
            const btVector3 turnA = rA.cross(n), turnB = rB.cross(n);
            const float inverseMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                      turnA.dot(m_rbA.getInvInertiaTensorWorld() * turnA) +
                                      turnB.dot(m_rbB.getInvInertiaTensorWorld() * turnB);
            const btVector3 vA = m_rbA.getLinearVelocity() + m_rbA.getTotalForce() * (m_rbA.getInvMass() * h);
            const btVector3 vB = m_rbB.getLinearVelocity() + m_rbB.getTotalForce() * (m_rbB.getInvMass() * h);
            const btVector3 wA =
                m_rbA.getAngularVelocity() + m_rbA.getInvInertiaTensorWorld() * m_rbA.getTotalTorque() * h;
            const btVector3 wB =
                m_rbB.getAngularVelocity() + m_rbB.getInvInertiaTensorWorld() * m_rbB.getTotalTorque() * h;
            const float v = n.dot(vB - vA) + turnB.dot(wB) - turnA.dot(wA);
            const float x = m_Distance - target;
            info->m_constraintError[0] = (v - inverseMass * h * m_Stiffness * x) /
                                         (1.0f + inverseMass * h * (h * m_Stiffness + m_Damping));
            info->cfm[0] = 0.0f;
        }
        else
        {
            info->m_constraintError[0] = info->fps * info->erp * (target - m_Distance);
            info->cfm[0] = 0.0f;
        }
        // Too far: only pull; too close: only push.
        info->m_lowerLimit[0] = m_Side > 0 ? -SIMD_INFINITY : 0.0f;
        info->m_upperLimit[0] = m_Side > 0 ? 0.0f : SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    void Measure()
    {
        m_WorldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        m_WorldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 d = m_WorldB - m_WorldA;
        m_Distance = d.length();
        m_Direction = m_Distance > 1e-6f ? d / m_Distance : btVector3(1, 0, 0);
        m_Side = 0;
        if ((m_Flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && m_Distance > m_Max + m_Tolerance)
            m_Side = 1;
        else if ((m_Flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && m_Distance < m_Min - m_Tolerance &&
                 m_Distance > 1e-6f)
            m_Side = -1;
    }

    btVector3 m_PivotA, m_PivotB;
    float m_Min, m_Max, m_Tolerance, m_Stiffness, m_Damping;
    PxU32 m_Flags;
    btVector3 m_WorldA, m_WorldB, m_Direction;
    float m_Distance = 0.0f;
    int m_Side = 0;
};

// The kit's motion of Bullet's D6 axis k (0-2 linear, 3 twist, 4 and 5 the swings).
PxD6Axis::Enum D6AxisMotion(int k)
{
    return static_cast<PxD6Axis::Enum>(k);
}

// The drive acting on Bullet's D6 axis k: the linear drives, then the twist and swing drives
// or, when it has any effect, the slerp drive on all three rotations.
PxD6JointDrive D6AxisDrive(const PxD6Joint& d6, int k)
{
    if (k < 3)
        return d6.getDrive(static_cast<PxD6Drive::Enum>(k));
    const PxD6JointDrive slerp = d6.getDrive(PxD6Drive::eSLERP);
    if (slerp.stiffness > 0.0f || slerp.damping > 0.0f)
        return slerp;
    return d6.getDrive(k == 3 ? PxD6Drive::eTWIST : PxD6Drive::eSWING);
}

// The drive's target velocity on axis k, in the first actor's joint frame.
float D6AxisVelocity(const PxD6Joint& d6, int k)
{
    PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    return k < 3 ? (&linear.x)[k] : (&angular.x)[k - 3];
}

// A drive with a damper and a target velocity pushes the axis towards that velocity.
bool D6VelocityDriven(const PxD6Joint& d6, int k)
{
    return D6AxisDrive(d6, k).damping > 0.0f && D6AxisVelocity(d6, k) != 0.0f;
}

// The range of a limited axis: the linear limit both ways, the twist pair, each swing both
// ways (Bullet's y rotation of this order stays within a quarter turn).
void D6LimitRange(const PxD6Joint& d6, int k, float& lower, float& upper)
{
    if (k < 3)
    {
        lower = -d6.getLinearLimit().value;
        upper = d6.getLinearLimit().value;
    }
    else if (k == 3)
    {
        lower = d6.getTwistLimit().lower;
        upper = d6.getTwistLimit().upper;
    }
    else
    {
        const PxJointLimitCone cone = d6.getSwingLimit();
        upper = k == 4 ? std::min(cone.yAngle, 1.5f) : std::min(cone.zAngle, 3.1f);
        lower = -upper;
    }
}

// A limited axis whose limit has a spring or a damper: the limit is soft, a spring beyond the
// range pulling the axis back.
bool D6LimitSpring(const PxD6Joint& d6, int k, float& lower, float& upper, float& stiffness, float& damping)
{
    if (d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eLIMITED)
        return false;
    if (k < 3)
    {
        stiffness = d6.getLinearLimit().stiffness;
        damping = d6.getLinearLimit().damping;
    }
    else if (k == 3)
    {
        stiffness = d6.getTwistLimit().stiffness;
        damping = d6.getTwistLimit().damping;
    }
    else
    {
        stiffness = d6.getSwingLimit().stiffness;
        damping = d6.getSwingLimit().damping;
    }
    if (stiffness <= 0.0f && damping <= 0.0f)
        return false;
    D6LimitRange(d6, k, lower, upper);
    return true;
}

// The restitution of a limited axis' limit and the least speed into the limit that bounces.
void D6LimitBounce(const PxD6Joint& d6, int k, float& restitution, float& threshold)
{
    if (k < 3)
    {
        restitution = d6.getLinearLimit().restitution;
        threshold = d6.getLinearLimit().bounceThreshold;
    }
    else if (k == 3)
    {
        restitution = d6.getTwistLimit().restitution;
        threshold = d6.getTwistLimit().bounceThreshold;
    }
    else
    {
        restitution = d6.getSwingLimit().restitution;
        threshold = d6.getSwingLimit().bounceThreshold;
    }
    restitution = std::max(0.0f, std::min(restitution, 1.0f));
}

// A revolute joint's limit on Bullet's hinge. The hinge turns a joint that hits its limit back
// at its relaxation factor times the bias factor times its speed, so the relaxation is the
// restitution over the bias: a limit without restitution stops the joint, one of 1 sends it
// back as fast as it came. A bounce is only allowed while the joint turns at least at the
// limit's bounce threshold.
// The angular part of a D6 joint's projection. The solver holds each locked or limited
// angular axis on Bullet's angles of the joint: x, y and z angles whose x-y-z turn carries the
// constraint's second frame back onto its first. The projection measures on the same angles:
// the nearest turn the axes allow has every locked angle at 0, every limited one clamped to its
// range and every free one as it is, and a turn further than the tolerance from it is pulled
// back to the tolerance. `turn` is the second actor's frame in the first one's; with the world
// as the first actor the constraint's frames run the other way. True when the turn changed.
bool ProjectD6Turn(const PxD6Joint& d6, bool worldFirst, float tolerance, btQuaternion& turn)
{
    bool bounded = false;
    for (int k = 3; k < 6; ++k)
        bounded |= d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eFREE;
    if (!bounded)
        return false;
    // The turn from the constraint's second frame to its first, as Rx(a) Ry(b) Rz(c).
    const btQuaternion back = worldFirst ? turn : turn.inverse();
    const btMatrix3x3 m(back);
    btScalar angles[3];
    angles[1] = std::asin(std::max(btScalar(-1), std::min(btScalar(1), m[0][2])));
    if (std::fabs(m[0][2]) < btScalar(1) - btScalar(1e-6))
    {
        angles[0] = std::atan2(-m[1][2], m[2][2]);
        angles[2] = std::atan2(-m[0][1], m[0][0]);
    }
    else
    {
        angles[0] = std::atan2(m[2][1], m[1][1]);
        angles[2] = 0;
    }
    btScalar allowed[3];
    for (int i = 0; i < 3; ++i)
    {
        const int k = i + 3;
        allowed[i] = angles[i];
        const PxD6Motion::Enum motion = d6.getMotion(D6AxisMotion(k));
        if (motion == PxD6Motion::eLOCKED)
            allowed[i] = 0;
        else if (motion == PxD6Motion::eLIMITED)
        {
            float lower, upper;
            D6LimitRange(d6, k, lower, upper);
            allowed[i] = std::max(btScalar(lower), std::min(btScalar(upper), angles[i]));
        }
    }
    const btQuaternion nearest = btQuaternion(btVector3(1, 0, 0), allowed[0]) *
                                 btQuaternion(btVector3(0, 1, 0), allowed[1]) *
                                 btQuaternion(btVector3(0, 0, 1), allowed[2]);
    btQuaternion away = nearest.inverse() * back;
    if (away.getW() < 0)
        away = -away;
    const float angle = 2.0f * std::acos(std::min(1.0f, float(away.getW())));
    if (angle <= tolerance || angle <= 1e-6f)
        return false;
    const btQuaternion projected = nearest * btQuaternion::getIdentity().slerp(away, tolerance / angle);
    turn = worldFirst ? projected : projected.inverse();
    return true;
}

// A revolute joint's angle, limits and drive speed count the turn of the second actor relative
// to the first (as the D6 joint's drive velocities do); Bullet's hinge counts the turn of the
// constraint's first body relative to its second. That first body is the joint's first actor
// unless the first actor is the world: the sign that takes the kit's angle or speed to Bullet's.
float BulletAngleSign(const PxJointImpl& joint)
{
    return joint.actors[0] != nullptr ? -1.0f : 1.0f;
}

// A kit range [lower, upper] in Bullet's sense.
void BulletRange(float sign, float& lower, float& upper)
{
    if (sign < 0.0f)
    {
        const float kitLower = lower;
        lower = -upper;
        upper = -kitLower;
    }
}

void SetHingeLimit(btHingeConstraint& hinge, float sign, const PxJointAngularLimitPair& limit,
                   bool allowBounce)
{
    const float bias = 0.3f;
    const float restitution = allowBounce ? std::max(0.0f, std::min(limit.restitution, 1.0f)) : 0.0f;
    float lower = limit.lower, upper = limit.upper;
    BulletRange(sign, lower, upper);
    hinge.setLimit(lower, upper, 0.9f, bias, restitution / bias);
}

btTypedConstraint* MakeConstraint(PxJoint& joint, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                  const btTransform& frameB, float dt)
{
    // Bullet's hinge turns about the frames' z axis, the kit's about x.
    const btQuaternion xToZ(btVector3(0, 1, 0), SIMD_HALF_PI);
    switch (joint.getConcreteType())
    {
    case PxJointConcreteType::eFIXED:
        // The solve holds the anchors' relative velocity; what a step's motion opens between
        // them (a spinning pair drifts apart) is taken back after the step (ProjectWeld).
        return new btFixedConstraint(a, b, frameA, frameB);
    case PxJointConcreteType::eDISTANCE:
        return new DistanceConstraint(a, b, frameA.getOrigin(), frameB.getOrigin(),
                                      static_cast<const PxDistanceJoint&>(joint));
    case PxJointConcreteType::eREVOLUTE:
    {
        const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(joint);
        btTransform turnA = frameA, turnB = frameB;
        turnA.setRotation(frameA.getRotation() * xToZ);
        turnB.setRotation(frameB.getRotation() * xToZ);
        auto* hinge = new btHingeConstraint(a, b, turnA, turnB);
        const PxU32 flags = revolute.getRevoluteJointFlags();
        const float sign = BulletAngleSign(*joint.impl());
        if (flags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            SetHingeLimit(*hinge, sign, revolute.getLimit(), true);
        if (flags & PxRevoluteJointFlag::eDRIVE_ENABLED)
            hinge->enableAngularMotor(true, sign * revolute.getDriveVelocity(),
                                      std::min(revolute.getDriveForceLimit(), 1e30f) * dt);
        return hinge;
    }
    case PxJointConcreteType::eD6:
    {
        const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
        auto* six = new btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ);
        // Bullet's axes 0-2 are the linear motions, 3 the twist, 4 and 5 the swings.
        for (int k = 0; k < 6; ++k)
        {
            const PxD6Motion::Enum motion = d6.getMotion(D6AxisMotion(k));
            float lower = 0.0f, upper = 0.0f;
            float stiffness = 0.0f, damping = 0.0f;
            if (motion == PxD6Motion::eFREE || D6LimitSpring(d6, k, lower, upper, stiffness, damping))
            {
                // Free, or limited by a spring that the step switches on beyond the range.
                lower = 1.0f;
                upper = -1.0f;
            }
            else if (motion == PxD6Motion::eLIMITED)
            {
                D6LimitRange(d6, k, lower, upper);
                // A hard limit lets the axis move freely up to it (Bullet's own stop
                // correction would slow it down long before) and bounces back by its
                // restitution; the step switches the bounce off below the limit's threshold.
                six->setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, k);
                float restitution, threshold;
                D6LimitBounce(d6, k, restitution, threshold);
                six->setBounce(k, restitution);
            }
            six->setLimit(k, lower, upper);
        }
        // The drives and the soft limits' springs are the step's (BeforeStep): Bullet's own
        // spring is explicit and, to stay stable, caps a stiff one far below what it was given.
        return six;
    }
    default:
        return nullptr;
    }
}
} // namespace

// A joint acts while its first actor (or, without one, its second) is in a scene and the
// other is in the same scene or is the world.
void PxJointImpl::Rebuild()
{
    Detach();
    if (flags & PxConstraintFlag::eBROKEN)
        return;
    int own = actors[0] != nullptr ? 0 : 1;
    PxRigidActor* first = actors[own];
    PxRigidActor* second = actors[1 - own];
    if (first == nullptr || !first->impl()->inWorld)
        return;
    PxScene* world = first->impl()->scene;
    if (second != nullptr && (!second->impl()->inWorld || second->impl()->scene != world))
        return;
    const btTransform frameA = ToBt(first->impl()->massLocal).inverse() * ToBt(frames[own]);
    const btTransform frameB = second != nullptr
                                   ? ToBt(second->impl()->massLocal).inverse() * ToBt(frames[1 - own])
                                   : ToBt(frames[1 - own]);
    btRigidBody& bodyB = second != nullptr ? *second->impl()->body : btTypedConstraint::getFixedBody();
    const float dt = world->impl()->stepDt > 0.0f ? world->impl()->stepDt : 0.02f;
    constraint = MakeConstraint(*owner, *first->impl()->body, bodyB, frameA, frameB, dt);
    if (constraint == nullptr)
        return;
    constraint->setJointFeedback(&feedback);
    constraint->enableFeedback(true);
    scene = world->impl();
    scene->world->addConstraint(constraint, (flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
    scene->joints.push_back(this);
    first->impl()->body->activate(true);
    if (second != nullptr)
        second->impl()->body->activate(true);
}

// After a step: the joints' forces, and those past their break values break.
void PxSceneImpl::CheckJoints()
{
    for (PxJointImpl* joint : std::vector<PxJointImpl*>(joints))
    {
        joint->force = joint->feedback.m_appliedForceBodyA;
        joint->torque = joint->feedback.m_appliedTorqueBodyA;
        if (joint->force.length() > joint->breakForce || joint->torque.length() > joint->breakTorque)
        {
            joint->flags |= PxConstraintFlag::eBROKEN;
            joint->Detach();
            broken.push_back(joint);
        }
    }
}

// The second actor's velocity relative to the first along D6 axis k (at the second frame's
// origin for a linear axis), with the inverse of the mass (or inertia) the axis moves and
// each body's lever arm to that origin.
float D6RelativeAxisVelocity(btRigidBody* const bodies[2], const btTransform frame[2], int k,
                             btVector3 arms[2], float& inverseMass)
{
    const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
    float velocity = 0.0f;
    inverseMass = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        if (bodies[i] == nullptr)
            continue;
        const float side = i == 1 ? 1.0f : -1.0f;
        const btMatrix3x3& inertia = bodies[i]->getInvInertiaTensorWorld();
        if (k < 3)
        {
            arms[i] = frame[1].getOrigin() - bodies[i]->getCenterOfMassPosition();
            velocity += side * bodies[i]->getVelocityInLocalPoint(arms[i]).dot(axis);
            const btVector3 turn = arms[i].cross(axis);
            inverseMass += bodies[i]->getInvMass() + turn.dot(inertia * turn);
        }
        else
        {
            velocity += side * bodies[i]->getAngularVelocity().dot(axis);
            inverseMass += axis.dot(inertia * axis);
        }
    }
    return velocity;
}

// A body's inverse inertia about a pivot it turns about (its own inertia plus its mass times the
// lever's square, across the turn), in world axes; false for a body that does not move.
bool PivotInverseInertia(const btRigidBody& body, const btVector3& pivot, btMatrix3x3& out)
{
    if (!(body.getInvMass() > 0.0f))
        return false;
    const btMatrix3x3& inverseInertia = body.getInvInertiaTensorWorld();
    if (!(std::fabs(inverseInertia.determinant()) > 0.0f))
        return false;
    const btVector3 r = pivot - body.getCenterOfMassPosition();
    const btScalar m = 1.0f / body.getInvMass();
    const btScalar rr = r.dot(r);
    btMatrix3x3 inertia = inverseInertia.inverse();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inertia[row][column] += m * ((row == column ? rr : 0.0f) - r[row] * r[column]);
    if (!(std::fabs(inertia.determinant()) > 0.0f))
        return false;
    out = inertia.inverse();
    return true;
}

// Where a D6 drive holds Bullet's axis k: the drive pose's offset or angle (the twist from
// the pose's x rotation alone, the swings from its z-y-x angles), in Bullet's measure of the axis.
float D6DriveTarget(const PxD6Joint& d6, int k)
{
    const PxTransform target = d6.getDrivePosition();
    if (k < 3)
        return (&target.p.x)[k];
    btVector3 angles;
    btTransform(ToBt(target.q)).getBasis().getEulerZYX(angles[2], angles[1], angles[0]);
    angles[0] = 2.0f * std::atan2(target.q.x, target.q.w);
    return angles[k - 3];
}

// Before a step: the velocity drives of a D6 joint push each driven axis by their damper
// towards the target velocity (never past it in one step, nor beyond the force limit); a soft
// limit's spring holds while the axis is beyond its range; a free-spinning revolute motor only
// acts while the joint turns slower than its target, in the target's direction.
void PxJointImpl::BeforeStep(float dt)
{
    if (constraint == nullptr)
        return;
    if (owner->getConcreteType() == PxJointConcreteType::eREVOLUTE)
    {
        const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(*owner);
        const PxU32 revoluteFlags = revolute.getRevoluteJointFlags();
        auto* hinge = static_cast<btHingeConstraint*>(constraint);
        const btVector3 axis = hinge->getRigidBodyA().getWorldTransform().getBasis() *
                               hinge->getFrameOffsetA().getBasis().getColumn(2);
        const float spin =
            (hinge->getRigidBodyA().getAngularVelocity() - hinge->getRigidBodyB().getAngularVelocity())
                .dot(axis);
        const PxJointAngularLimitPair limit = revolute.getLimit();
        if ((revoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) && limit.restitution > 0.0f)
            SetHingeLimit(*hinge, BulletAngleSign(*this), limit, std::fabs(spin) >= limit.bounceThreshold);
        if (!(revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) ||
            !(revoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN))
            return;
        const float target = hinge->getMotorTargetVelocity();
        hinge->enableMotor(target > 0.0f ? spin < target : target < 0.0f ? spin > target : true);
        return;
    }
    if (owner->getConcreteType() != PxJointConcreteType::eD6)
        return;
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(*owner);
    auto* six = static_cast<btGeneric6DofSpring2Constraint*>(constraint);
    btRigidBody* bodies[2] = {nullptr, nullptr};
    btTransform frame[2];
    for (int i = 0; i < 2; ++i)
    {
        frame[i] = ToBt(frames[i]);
        if (actors[i] == nullptr)
            continue;
        bodies[i] = actors[i]->impl()->body;
        frame[i] = bodies[i]->getWorldTransform() * ToBt(actors[i]->impl()->massLocal).inverse() * frame[i];
    }
    bool pushed = false;
    for (int k = 0; k < 6; ++k)
    {
        if (!D6VelocityDriven(d6, k))
            continue;
        const PxD6JointDrive drive = D6AxisDrive(d6, k);
        const float target = D6AxisVelocity(d6, k);
        const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const float velocity = D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass);
        if (inverseMass <= 0.0f)
            continue;
        const float most = std::min(std::fabs(target - velocity) / inverseMass, drive.forceLimit * dt);
        const float impulse = std::max(-most, std::min(most, drive.damping * (target - velocity) * dt));
        for (int i = 0; i < 2; ++i)
        {
            if (bodies[i] == nullptr)
                continue;
            const btVector3 push = axis * (i == 1 ? impulse : -impulse);
            if (k < 3)
                bodies[i]->applyImpulse(push, arms[i]);
            else
                bodies[i]->applyTorqueImpulse(push);
            pushed = true;
        }
    }
    six->calculateTransforms();
    // The springs: a position drive pulls its axis towards the drive's target, a soft limit's
    // spring pulls an axis that is beyond its range back to the range. Each acts with the
    // stiffness and damper it was given, as an implicit spring: the impulse is the one after
    // which the spring's force, taken at the axis' position and velocity at the end of the step,
    // is what moved it (backward Euler over the step). A spring of any stiffness then stays
    // bounded and none overshoots by the step: a stiff undamped one oscillates and loses a
    // little each step (the more, the fewer steps a period takes). Bullet's offsets along the
    // axes run the way the second actor moves relative to the first, its angles the other way;
    // both turn round when the first actor is the world (the constraint's first body is then
    // the second actor).
    const float linearSign = actors[0] != nullptr ? 1.0f : -1.0f;
    bool pinned = true;
    for (int k = 0; k < 3; ++k)
        pinned = pinned && d6.getMotion(D6AxisMotion(k)) == PxD6Motion::eLOCKED;
    for (int k = 0; k < 6; ++k)
    {
        // The axis in Bullet's measure, which the drive's target and the limits' ranges use, and
        // the sign that turns it into the second actor's motion relative to the first.
        const float sign = k < 3 ? linearSign : -linearSign;
        const float measured = k < 3 ? six->getRelativePivotPosition(k) : six->getAngle(k - 3);
        // In double: a spring or damper may be as large as the largest float.
        double stiffness = 0.0, damping = 0.0, pull = 0.0;
        double forceLimit = DBL_MAX;
        const PxD6JointDrive drive = D6AxisDrive(d6, k);
        const bool velocityDriven = D6VelocityDriven(d6, k);
        if (drive.stiffness > 0.0f || (drive.damping > 0.0f && !velocityDriven))
        {
            // A velocity drive's damper acts above; its stiffness still holds the target pose.
            stiffness = drive.stiffness;
            damping = velocityDriven ? 0.0f : drive.damping;
            pull = stiffness * sign * (double(D6DriveTarget(d6, k)) - measured);
            forceLimit = drive.forceLimit;
        }
        float lower, upper, limitStiffness, limitDamping;
        if (D6LimitSpring(d6, k, lower, upper, limitStiffness, limitDamping) &&
            (measured < lower || measured > upper))
        {
            stiffness += limitStiffness;
            damping += limitDamping;
            pull += double(limitStiffness) * sign * ((measured < lower ? lower : upper) - measured);
            forceLimit = DBL_MAX;
        }
        if (!(stiffness > 0.0 || damping > 0.0))
            continue;
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const double velocity = D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass);
        // With no linear axis free, a turn is about the joint's pivot: the spring turns each
        // body about it (the pivot stays where it is), with the inertia there.
        const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
        const bool aboutPivot = k >= 3 && pinned;
        btMatrix3x3 pivotInverse[2];
        bool turns[2] = {false, false};
        if (aboutPivot)
        {
            inverseMass = 0.0f;
            for (int i = 0; i < 2; ++i)
                if (bodies[i] != nullptr &&
                    PivotInverseInertia(*bodies[i], frame[1].getOrigin(), pivotInverse[i]))
                {
                    turns[i] = true;
                    inverseMass += axis.dot(pivotInverse[i] * axis);
                }
        }
        if (!(inverseMass > 0.0f))
            continue;
        const double h = dt;
        const double resist = damping + h * stiffness;
        double impulse = h * (pull - resist * velocity) / (1.0 + inverseMass * h * resist);
        impulse = std::max(-forceLimit * h, std::min(forceLimit * h, impulse));
        if (d6.getMotion(D6AxisMotion(k)) == PxD6Motion::eLIMITED &&
            !D6LimitSpring(d6, k, lower, upper, limitStiffness, limitDamping))
        {
            // A spring never pushes the axis onto or past a hard limit within the step: it stops
            // a hair (1e-4) short of the stop. The limit's own row, which only meets the push in
            // the solve, stops an axis dead that the push would carry onto the stop or beyond.
            D6LimitRange(d6, k, lower, upper);
            const double push = sign * impulse;
            const double speed = sign * velocity;
            const double next = measured + h * (speed + inverseMass * push);
            double allowed = push;
            const double margin = 1e-4;
            if (push > 0.0 && next > upper - margin)
                allowed =
                    std::max(0.0, std::min(push, ((upper - margin - measured) / h - speed) / inverseMass));
            else if (push < 0.0 && next < lower + margin)
                allowed =
                    std::min(0.0, std::max(push, ((lower + margin - measured) / h - speed) / inverseMass));
            impulse = sign * allowed;
        }
        if (!std::isfinite(impulse) || impulse == 0.0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (bodies[i] == nullptr)
                continue;
            const btVector3 push = axis * btScalar(i == 1 ? impulse : -impulse);
            if (aboutPivot)
            {
                if (!turns[i])
                    continue;
                const btVector3 turn = pivotInverse[i] * push;
                const btVector3 lever = bodies[i]->getCenterOfMassPosition() - frame[1].getOrigin();
                bodies[i]->setAngularVelocity(bodies[i]->getAngularVelocity() + turn);
                bodies[i]->setLinearVelocity(bodies[i]->getLinearVelocity() + turn.cross(lever));
            }
            else if (k < 3)
                bodies[i]->applyImpulse(push, arms[i]);
            else
                bodies[i]->applyTorqueImpulse(push);
            pushed = true;
        }
    }
    // A hard limit bounces only off an axis moving at least at the limit's threshold.
    for (int k = 0; k < 6; ++k)
    {
        float lower, upper, stiffness, damping;
        if (d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eLIMITED ||
            D6LimitSpring(d6, k, lower, upper, stiffness, damping))
            continue;
        float restitution, threshold;
        D6LimitBounce(d6, k, restitution, threshold);
        if (restitution <= 0.0f || threshold <= 0.0f)
            continue;
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const float speed = std::fabs(D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass));
        six->setBounce(k, speed >= threshold ? restitution : 0.0f);
    }
    if (pushed)
        for (btRigidBody* body : bodies)
            if (body != nullptr)
                body->activate(true);
}

bool PxJointImpl::WorldFrames(btTransform frame[2], bool dynamic[2]) const
{
    for (int i = 0; i < 2; ++i)
    {
        frame[i] = ToBt(frames[i]);
        if (actors[i] == nullptr)
            continue;
        const PxActorImpl& a = *actors[i]->impl();
        if (a.body == nullptr)
            return false;
        frame[i] = a.body->getWorldTransform() * ToBt(a.massLocal).inverse() * frame[i];
        dynamic[i] = actors[i]->isRigidDynamic() && !a.Kinematic();
    }
    return true;
}

void PxJointImpl::ProjectWeld()
{
    btTransform frame[2];
    bool dynamic[2] = {false, false};
    if (!WorldFrames(frame, dynamic))
        return;
    btRigidBody* bodies[2] = {nullptr, nullptr};
    float inverseMass[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i)
        if (dynamic[i])
        {
            bodies[i] = actors[i]->impl()->body;
            inverseMass[i] = bodies[i]->getInvMass();
        }
    const float total = inverseMass[0] + inverseMass[1];
    const btVector3 apart = frame[1].getOrigin() - frame[0].getOrigin();
    // (Nothing is moved by a distance that is not a number.)
    if (!(total > 0.0f) || !(apart.length2() > kWeldProjectionSlop * kWeldProjectionSlop))
        return;
    // Each body takes its share of the inverse masses, so the pair's centre of mass stays.
    const btVector3 moves[2] = {apart * (inverseMass[0] / total), -apart * (inverseMass[1] / total)};
    for (int i = 0; i < 2; ++i)
    {
        if (bodies[i] == nullptr || inverseMass[i] == 0.0f)
            continue;
        btTransform moved = bodies[i]->getWorldTransform();
        moved.setOrigin(moved.getOrigin() + moves[i]);
        bodies[i]->setWorldTransform(moved);
        bodies[i]->setInterpolationWorldTransform(moved);
        scene->world->updateSingleAabb(bodies[i]);
    }
}

void PxJointImpl::Project()
{
    if (constraint != nullptr && owner->getConcreteType() == PxJointConcreteType::eFIXED)
        return ProjectWeld();
    if (constraint == nullptr || owner->getConcreteType() != PxJointConcreteType::eD6 ||
        (owner->getConstraintFlags() & PxConstraintFlag::ePROJECTION) == 0)
        return;
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(*owner);
    btTransform frame[2];
    bool dynamic[2] = {false, false};
    if (!WorldFrames(frame, dynamic))
        return;
    const int moved = dynamic[1] ? 1 : dynamic[0] ? 0 : -1;
    if (moved < 0)
        return;
    // The second frame in the first one's space.
    const btTransform relative = frame[0].inverse() * frame[1];
    btVector3 offset = relative.getOrigin();
    btVector3 locked(0, 0, 0);
    for (int k = 0; k < 3; ++k)
        if (d6.getMotion(D6AxisMotion(k)) == PxD6Motion::eLOCKED)
            locked[k] = offset[k];
    bool projected = false;
    const float linearTolerance = std::max(0.0f, d6.getProjectionLinearTolerance());
    const float apart = locked.length();
    if (apart > linearTolerance)
    {
        offset -= locked * (1.0f - linearTolerance / apart);
        projected = true;
    }
    btQuaternion turn = relative.getRotation();
    const float angularTolerance = std::max(0.0f, d6.getProjectionAngularTolerance());
    if (ProjectD6Turn(d6, actors[0] == nullptr, angularTolerance, turn))
        projected = true;
    if (!projected)
        return;
    const btTransform corrected(turn, offset);
    PxActorImpl& a = *actors[moved]->impl();
    const btTransform movedFrame = moved == 1 ? frame[0] * corrected : frame[1] * corrected.inverse();
    const btTransform body = movedFrame * ToBt(frames[moved]).inverse() * ToBt(a.massLocal);
    a.body->setWorldTransform(body);
    a.body->setInterpolationWorldTransform(body);
    // The world updates the bounds of awake bodies only.
    scene->world->updateSingleAabb(a.body);
}

PxJoint::PxJoint(PxU32 type) : m_Type(type)
{
    m_Impl = new PxJointImpl();
    m_Impl->owner = this;
    m_Constraint.m_Joint = this;
}

PxJoint::~PxJoint()
{
    m_Impl->Detach();
    m_Impl->Unlink();
    if (m_Impl->scene == nullptr)
        for (PxRigidActor* actor : m_Impl->actors)
            if (actor != nullptr && actor->impl()->scene != nullptr)
            {
                auto& list = actor->impl()->scene->impl()->broken;
                list.erase(std::remove(list.begin(), list.end(), m_Impl), list.end());
            }
    delete m_Impl;
}

void PxJoint::release()
{
    LogCall("releaseJoint", this);
    delete this;
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    LogCall("setActors", this);
    m_Impl->Detach();
    m_Impl->Unlink();
    m_Impl->actors[0] = actor0;
    m_Impl->actors[1] = actor1;
    m_Impl->Link();
    m_Impl->Rebuild();
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Impl->actors[0];
    actor1 = m_Impl->actors[1];
}

void PxJoint::setLocalPose(PxU32 actor, const PxTransform& pose)
{
    if (actor > 1 || !Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setLocalPose: invalid argument");
    LogCall("setLocalPose", this);
    m_Impl->frames[actor] = pose;
    m_Impl->Rebuild();
}

PxTransform PxJoint::getLocalPose(PxU32 actor) const
{
    return m_Impl->frames[actor > 1 ? 1 : actor];
}

void PxJoint::setBreakForce(float force, float torque)
{
    if (std::isnan(force) || std::isnan(torque) || force < 0.0f || torque < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: invalid argument");
    LogCall("setBreakForce", this);
    m_Impl->breakForce = force;
    m_Impl->breakTorque = torque;
}

void PxJoint::getBreakForce(float& force, float& torque) const
{
    force = m_Impl->breakForce;
    torque = m_Impl->breakTorque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    const PxU32 before = m_Impl->flags;
    m_Impl->flags = value ? (before | flag) : (before & ~PxU32(flag));
    // Collision between the two bodies is decided when the constraint joins the world.
    if ((before ^ m_Impl->flags) & PxConstraintFlag::eCOLLISION_ENABLED)
        m_Impl->Rebuild();
}

PxU32 PxJoint::getConstraintFlags() const
{
    return m_Impl->flags;
}

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = FromBt(m_Joint->impl()->force);
    angular = FromBt(m_Joint->impl()->torque);
}

PxU32 PxConstraint::getFlags() const
{
    return m_Joint->getConstraintFlags();
}

namespace
{
template <class Joint>
Joint* CreateJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                   const PxTransform& frame1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !Finite(frame0) || !Finite(frame1))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJointCreate: invalid actors or frames");
        return nullptr;
    }
    auto* joint = new Joint();
    joint->impl()->frames[0] = frame0;
    joint->impl()->frames[1] = frame1;
    joint->setActors(actor0, actor1);
    return joint;
}
} // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxFixedJoint>(actor0, frame0, actor1, frame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxDistanceJoint>(actor0, frame0, actor1, frame1);
}

namespace
{
bool ValidDistanceValue(float value, const char* name)
{
    if (Finite(value) && value >= 0.0f)
        return true;
    ReportError(PxErrorCode::eINVALID_PARAMETER, name);
    return false;
}
} // namespace

void PxDistanceJoint::setMinDistance(float distance)
{
    if (!ValidDistanceValue(distance, "PxDistanceJoint::setMinDistance: invalid value"))
        return;
    m_MinDistance = distance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setMaxDistance(float distance)
{
    if (!ValidDistanceValue(distance, "PxDistanceJoint::setMaxDistance: invalid value"))
        return;
    m_MaxDistance = distance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setTolerance(float tolerance)
{
    if (!ValidDistanceValue(tolerance, "PxDistanceJoint::setTolerance: invalid value"))
        return;
    m_Tolerance = tolerance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setStiffness(float stiffness)
{
    if (!ValidDistanceValue(stiffness, "PxDistanceJoint::setStiffness: invalid value"))
        return;
    m_Stiffness = stiffness;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setDamping(float damping)
{
    if (!ValidDistanceValue(damping, "PxDistanceJoint::setDamping: invalid value"))
        return;
    m_Damping = damping;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setDistanceJointFlags(PxU32 flags)
{
    m_DistanceFlags = flags;
    m_Impl->Rebuild();
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxRevoluteJoint>(actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1)
{
    return CreateJoint<PxD6Joint>(actor0, frame0, actor1, frame1);
}

namespace
{
bool ValidLimit(const PxJointAngularLimitPair& limit)
{
    return Finite(limit.lower) && Finite(limit.upper) && limit.lower <= limit.upper &&
           Finite(limit.restitution) && Finite(limit.contactDistance);
}
} // namespace

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    if (!ValidLimit(limit))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setLimit: invalid limit");
    m_Limit = limit;
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setDriveVelocity(float velocity)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRevoluteJoint::setDriveVelocity: invalid value");
    m_DriveVelocity = velocity;
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setDriveForceLimit(float limit)
{
    if (std::isnan(limit) || limit < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRevoluteJoint::setDriveForceLimit: invalid value");
    m_DriveForceLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    if (axis > PxD6Axis::eSWING2)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setMotion: invalid axis");
    m_Motion[axis] = motion;
    m_Impl->Rebuild();
}
void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    if (!ValidLimit(limit))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setTwistLimit: invalid limit");
    m_TwistLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    if (index > PxD6Drive::eSLERP || !Finite(drive.stiffness) || !Finite(drive.damping) ||
        drive.stiffness < 0.0f || drive.damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrive: invalid drive");
    m_Drive[index] = drive;
    m_Impl->Rebuild();
}
void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    if (!Finite(limit.value) || limit.value < 0.0f || !Finite(limit.contactDistance))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setLinearLimit: invalid limit");
    m_LinearLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setSwingLimit(const PxJointLimitCone& cone)
{
    if (!Finite(cone.yAngle) || !Finite(cone.zAngle) || cone.yAngle < 0.0f || cone.zAngle < 0.0f ||
        !Finite(cone.contactDistance))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setSwingLimit: invalid cone");
    m_SwingLimit = cone;
    m_Impl->Rebuild();
}
void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!Finite(linear) || !Finite(angular))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDriveVelocity: invalid velocity");
    m_DriveLinearVelocity = linear;
    m_DriveAngularVelocity = angular;
    m_Impl->Rebuild();
}
void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrivePosition: invalid pose");
    m_DrivePosition = pose;
    m_Impl->Rebuild();
}

// Cooked meshes
} // namespace physx
