/*
 * Resolves a group of contacts with sequential impulses: velocities are corrected so that touching
 * points stop approaching, and positions are nudged to reduce overlap. The constructor copies
 * contact and body data into two parallel arrays on a scratch stack, while body motion is read and
 * written through shared arrays indexed by island index. PrepareVelocities must run before
 * ApplyWarmStart and SolveVelocities because it fills in the normals, arms and masses they use.
 * SaveImpulses then puts the results back into the manifolds. The position passes work from
 * local-space geometry, which stays valid as the bodies move.
 */
#include "Runtime/Physics2D/Solver/SolverContactSolver2D.h"

#include <algorithm>
#include <cmath>

// Each body's m_IslandIndex must already be set and must index the given position and velocity
// arrays. Those arrays and the contact list are borrowed and must outlive the solver.
ContactConstraintSolver2D::ContactConstraintSolver2D(const SolverTimeStep2D& step, SolverContact2D** contacts,
                                                     int count, SolverPosition2D* positions,
                                                     SolverVelocity2D* velocities, StepScratchStack2D* stack)
{
    m_Step = step;
    m_Stack = stack;
    m_Count = count;
    m_PositionConstraints =
        (ContactPositionConstraint2D*)stack->Allocate(count * (int)sizeof(ContactPositionConstraint2D));
    m_VelocityConstraints =
        (ContactVelocityConstraint2D*)stack->Allocate(count * (int)sizeof(ContactVelocityConstraint2D));
    m_Positions = positions;
    m_Velocities = velocities;
    m_Contacts = contacts;

    for (int i = 0; i < m_Count; ++i)
    {
        SolverContact2D* contact = contacts[i];
        SolverFixture2D* fixtureA = contact->m_FixtureA;
        SolverFixture2D* fixtureB = contact->m_FixtureB;
        float radiusA = fixtureA->m_Shape->m_Radius;
        float radiusB = fixtureB->m_Shape->m_Radius;
        SolverBody2D* bodyA = fixtureA->m_Body;
        SolverBody2D* bodyB = fixtureB->m_Body;
        ContactManifold2D* manifold = &contact->m_Manifold;
        int pointCount = manifold->pointCount;

        ContactVelocityConstraint2D* vc = m_VelocityConstraints + i;
        vc->friction = contact->m_Friction;
        vc->restitution = contact->m_Restitution;
        vc->tangentSpeed = contact->m_TangentSpeed;
        vc->indexA = bodyA->m_IslandIndex;
        vc->indexB = bodyB->m_IslandIndex;
        vc->invMassA = bodyA->m_InvMass;
        vc->invMassB = bodyB->m_InvMass;
        vc->invIA = bodyA->m_InvInertia;
        vc->invIB = bodyB->m_InvInertia;
        vc->contactIndex = i;
        // The two constraints hold separate point counts on purpose: PrepareVelocities may lower
        // this one to 1, while the position constraint keeps both points.
        vc->pointCount = pointCount;
        vc->K = Mat22();
        vc->normalMass = Mat22();

        ContactPositionConstraint2D* pc = m_PositionConstraints + i;
        pc->indexA = bodyA->m_IslandIndex;
        pc->indexB = bodyB->m_IslandIndex;
        pc->invMassA = bodyA->m_InvMass;
        pc->invMassB = bodyB->m_InvMass;
        pc->localCenterA = bodyA->m_Sweep.localCenter;
        pc->localCenterB = bodyB->m_Sweep.localCenter;
        pc->invIA = bodyA->m_InvInertia;
        pc->invIB = bodyB->m_InvInertia;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = radiusA;
        pc->radiusB = radiusB;
        pc->kind = manifold->kind;

        for (int j = 0; j < pointCount; ++j)
        {
            ManifoldEntry2D* cp = manifold->points + j;
            VelocityConstraintPoint2D* vcp = vc->points + j;
            if (m_Step.warmStarting)
            {
                // Starting from the last impulses saves iterations. The scale adapts them to the
                // current step: a stored impulse of 2 with a dtRatio of 0.5 starts as 1.
                vcp->normalImpulse = m_Step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_Step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rA = Vector2f(0.0f, 0.0f);
            vcp->rB = Vector2f(0.0f, 0.0f);
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

// Releases the blocks in the reverse order of their allocation, as suits a stack allocator.
ContactConstraintSolver2D::~ContactConstraintSolver2D()
{
    m_Stack->Free(m_VelocityConstraints);
    m_Stack->Free(m_PositionConstraints);
}

// The normal turned clockwise by a quarter: (0, 1) gives (1, 0). Warm starting and solving must
// use the same direction, or stored friction impulses would change sign.
static inline Vector2f Tangent2D(const Vector2f& n)
{
    return Vector2f(n.y, -n.x);
}

// Turns manifolds and body state into world-space normals, arms and effective masses. It has to
// see the velocities before warm starting changes them, because the bounce is based on the
// approach speed at this moment.
void ContactConstraintSolver2D::PrepareVelocities()
{
    for (int i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint2D* vc = m_VelocityConstraints + i;
        ContactPositionConstraint2D* pc = m_PositionConstraints + i;
        float radiusA = pc->radiusA;
        float radiusB = pc->radiusB;
        ContactManifold2D* manifold = &m_Contacts[vc->contactIndex]->m_Manifold;
        int indexA = vc->indexA;
        int indexB = vc->indexB;
        float mA = vc->invMassA, mB = vc->invMassB;
        float iA = vc->invIA, iB = vc->invIB;
        Vector2f localCenterA = pc->localCenterA;
        Vector2f localCenterB = pc->localCenterB;

        Vector2f cA = m_Positions[indexA].c;
        float aA = m_Positions[indexA].a;
        Vector2f vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vector2f cB = m_Positions[indexB].c;
        float aB = m_Positions[indexB].a;
        Vector2f vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;

        Transform2D xfA, xfB;
        xfA.q.Set(aA);
        xfB.q.Set(aB);
        // The position array stores centres of mass, while shapes are placed relative to the body
        // origin, so the rotated local centre is subtracted to get the origin back.
        xfA.p = cA - Mul(xfA.q, localCenterA);
        xfB.p = cB - Mul(xfB.q, localCenterB);

        WorldContactPoints2D worldManifold;
        worldManifold.Compute(manifold, xfA, radiusA, xfB, radiusB);
        vc->normal = worldManifold.normal;

        int pointCount = vc->pointCount;
        for (int j = 0; j < pointCount; ++j)
        {
            VelocityConstraintPoint2D* vcp = vc->points + j;
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;
            float rnA = Cross2D(vcp->rA, vc->normal);
            float rnB = Cross2D(vcp->rB, vc->normal);
            // Velocity change along the normal per unit of impulse, including the spin it causes.
            // With mA = 1, mB = 0, iA = 0.5, iB = 0 and rnA = 2 it is 1 + 0.5 * 4 = 3, so
            // normalMass is 1/3. If neither body can respond the sum is 0, and so is the mass,
            // which avoids a division by zero.
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            Vector2f tangent = Tangent2D(vc->normal);
            float rtA = Cross2D(vcp->rA, tangent);
            float rtB = Cross2D(vcp->rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp->velocityBias = 0.0f;
            float vRel = Dot(vc->normal, vB + Cross2D(wB, vcp->rB) - vA - Cross2D(wA, vcp->rA));
            // Bounce applies only above a threshold speed, so slow contacts can settle. With a
            // threshold of 1 and restitution 0.5, an approach at vRel = -4 sets the bias to 2, and
            // the solver then aims for a separating speed of 2.
            if (vRel < -g_SolverTunables2D.velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (vc->pointCount == 2)
        {
            VelocityConstraintPoint2D* vcp1 = vc->points + 0;
            VelocityConstraintPoint2D* vcp2 = vc->points + 1;
            float rn1A = Cross2D(vcp1->rA, vc->normal);
            float rn1B = Cross2D(vcp1->rB, vc->normal);
            float rn2A = Cross2D(vcp2->rA, vc->normal);
            float rn2B = Cross2D(vcp2->rB, vc->normal);
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // Coupling term: how much an impulse at one point changes the normal speed at the
            // other.
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            const float kMaxConditionNumber = 1000.0f;
            // The determinant must be large enough for a usable inverse. With k11 = k22 = 2 and
            // k12 = 1 the test is 4 < 1000 * 3 and the pair is solved together. With k12 = 2 the
            // determinant is 0, so the two rows say the same thing and the first point alone
            // carries the contact.
            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.Inverse();
            }
            else
            {
                vc->pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses set by the constructor, equal and opposite on the two bodies. With
// warm starting off they are zero and the velocities stay as they are.
void ContactConstraintSolver2D::ApplyWarmStart()
{
    for (int i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint2D* vc = m_VelocityConstraints + i;
        int indexA = vc->indexA;
        int indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        Vector2f vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vector2f vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        Vector2f normal = vc->normal;
        Vector2f tangent = Tangent2D(normal);
        for (int j = 0; j < vc->pointCount; ++j)
        {
            VelocityConstraintPoint2D* vcp = vc->points + j;
            Vector2f P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            wA -= iA * Cross2D(vcp->rA, P);
            vA -= mA * P;
            wB += iB * Cross2D(vcp->rB, P);
            vB += mB * P;
        }
        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// One iteration over the contacts. Each contact writes its velocities back before the next one
// reads them, so contacts sharing a body see each other's corrections, and repeated calls bring
// them closer to agreement.
void ContactConstraintSolver2D::SolveVelocities()
{
    for (int i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint2D* vc = m_VelocityConstraints + i;
        int indexA = vc->indexA;
        int indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        int pointCount = vc->pointCount;

        Vector2f vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vector2f vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        Vector2f normal = vc->normal;
        Vector2f tangent = Tangent2D(normal);
        float friction = vc->friction;

        // Friction goes first so that the normal solve has the last word, since preventing
        // penetration matters more. Its limit therefore comes from the normal impulse accumulated
        // so far.
        for (int j = 0; j < pointCount; ++j)
        {
            VelocityConstraintPoint2D* vcp = vc->points + j;
            Vector2f dv = vB + Cross2D(wB, vcp->rB) - vA - Cross2D(wA, vcp->rA);
            // A non-zero tangentSpeed makes friction aim for that sliding speed instead of rest,
            // like a conveyor belt.
            float vt = Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            float maxFriction = friction * vcp->normalImpulse;
            float newImpulse = vcp->tangentImpulse + lambda;
            // The accumulated impulse is clamped, not the increment. With friction 0.5 and normal
            // impulse 4 the limit is 2; an accumulated 1.5 plus a lambda of 1 is cut to 2, and
            // only 0.5 is applied.
            if (newImpulse < -maxFriction)
                newImpulse = -maxFriction;
            if (newImpulse > maxFriction)
                newImpulse = maxFriction;
            // A bound that is not a non-negative number (negative or NaN friction) allows nothing.
            if (!(maxFriction >= 0.0f))
                newImpulse = 0.0f;
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            Vector2f P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * Cross2D(vcp->rA, P);
            vB += mB * P;
            wB += iB * Cross2D(vcp->rB, P);
        }

        if (pointCount == 1)
        {
            VelocityConstraintPoint2D* vcp = vc->points + 0;
            Vector2f dv = vB + Cross2D(wB, vcp->rB) - vA - Cross2D(wA, vcp->rA);
            float vn = Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            // Contacts push but never pull, so the total stays at or above zero, though one
            // increment may be negative and take back an earlier push: a total of 3 with lambda -5
            // ends at 0, and -3 is applied.
            float newImpulse = std::max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            Vector2f P = lambda * normal;
            vA -= mA * P;
            wA -= iA * Cross2D(vcp->rA, P);
            vB += mB * P;
            wB += iB * Cross2D(vcp->rB, P);
        }
        else if (pointCount == 2)
        {
            VelocityConstraintPoint2D* cp1 = vc->points + 0;
            VelocityConstraintPoint2D* cp2 = vc->points + 1;
            // Both points are solved at once for total impulses x >= 0 with resulting speeds K * x
            // + b >= 0, where a point with a positive impulse must end at speed zero. The four
            // cases of which points push are tried in turn, and the first valid one is used.
            Vector2f a(cp1->normalImpulse, cp2->normalImpulse);
            Vector2f dv1 = vB + Cross2D(wB, cp1->rB) - vA - Cross2D(wA, cp1->rA);
            Vector2f dv2 = vB + Cross2D(wB, cp2->rB) - vA - Cross2D(wA, cp2->rA);
            float vn1 = Dot(dv1, normal);
            float vn2 = Dot(dv2, normal);
            Vector2f b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // Removes the effect of the impulses already applied, so x comes out as a new total
            // rather than an increment.
            b -= Mul(vc->K, a);

            Vector2f x;
            bool solved = false;
            // Case one: both points push and both biased speeds become zero. A negative component
            // would mean pulling, so the case is then rejected.
            x = -Mul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                solved = true;
            if (!solved)
            {
                // Case two: only the first point pushes, and the second must not be left
                // approaching. With K rows (2, 1) and (1, 2) and b = (-2, 0), case one gives (4/3,
                // -2/3) and fails; here x.x = 0.5 * 2 = 1 and vn2 = 1, so it is accepted.
                x.x = -cp1->normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc->K.ex.y * x.x + b.y;
                if (x.x >= 0.0f && vn2 >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                // Case three mirrors case two, with the second point pushing alone.
                x.x = 0.0f;
                x.y = -cp2->normalMass * b.y;
                vn1 = vc->K.ey.x * x.y + b.x;
                if (x.y >= 0.0f && vn1 >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                // Case four: neither point pushes, valid only if both are already separating fast
                // enough.
                x.x = 0.0f;
                x.y = 0.0f;
                if (b.x >= 0.0f && b.y >= 0.0f)
                    solved = true;
            }
            // If no case fits, which rounding can cause, the velocities and accumulated impulses
            // from the normal solve are left unchanged for this iteration.
            if (solved)
            {
                // Only the difference from the old totals is applied, as the velocities already
                // contain a.
                Vector2f d = x - a;
                Vector2f P1 = d.x * normal;
                Vector2f P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (Cross2D(cp1->rA, P1) + Cross2D(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (Cross2D(cp1->rB, P1) + Cross2D(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// Run after the velocity iterations. The manifold is where SolverContact2D::Refresh looks for
// impulses to carry over by point id, and where the next solver's constructor reads its starting
// values.
void ContactConstraintSolver2D::SaveImpulses()
{
    for (int i = 0; i < m_Count; ++i)
    {
        ContactVelocityConstraint2D* vc = m_VelocityConstraints + i;
        ContactManifold2D* manifold = &m_Contacts[vc->contactIndex]->m_Manifold;
        for (int j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

namespace
{
// World-space view of one contact point, rebuilt from local data for the transforms at hand. The
// normal points from A to B in each handled kind, and a negative separation means overlap once the
// shape radii are taken off.
struct PositionManifold2D
{
    Vector2f normal;
    Vector2f point;
    float separation;

    void Initialize(const ContactPositionConstraint2D* pc, const Transform2D& xfA, const Transform2D& xfB,
                    int index)
    {
        switch (pc->kind)
        {
        case ContactManifold2D::kCircles:
        {
            Vector2f pointA = Mul(xfA, pc->localPoint);
            Vector2f pointB = Mul(xfB, pc->localPoints[0]);
            normal = pointB - pointA;
            NormalizeSolver2D(normal);
            point = 0.5f * (pointA + pointB);
            separation = Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
            break;
        }
        case ContactManifold2D::kFaceA:
        {
            normal = Mul(xfA.q, pc->localNormal);
            Vector2f planePoint = Mul(xfA, pc->localPoint);
            // The reference plane belongs to A and the clipped points to B. A point 0.1 behind the
            // plane, with both radii 0.01, has a separation of -0.12.
            Vector2f clipPoint = Mul(xfB, pc->localPoints[index]);
            separation = Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case ContactManifold2D::kFaceB:
        {
            normal = Mul(xfB.q, pc->localNormal);
            Vector2f planePoint = Mul(xfB, pc->localPoint);
            Vector2f clipPoint = Mul(xfA, pc->localPoints[index]);
            separation = Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            // Flipped only after the separation is measured, because that needs the outward normal
            // of B's face, while callers expect A to B.
            normal = -normal;
            break;
        }
        default:
            normal = Vector2f(0.0f, 0.0f);
            point = Vector2f(0.0f, 0.0f);
            separation = 0.0f;
            break;
        }
    }
};

// One pass of non-linear position projection; a body outside `movable` (when given) is
// treated as immovable.
float SolvePositionPass(ContactPositionConstraint2D* constraints, int count, SolverPosition2D* positions,
                        float baumgarte, bool restrict, int toiIndexA, int toiIndexB)
{
    // Starts at zero, so the result is never positive. It records the deepest overlap as measured
    // before each correction, not what is left after the pass.
    float minSeparation = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        ContactPositionConstraint2D* pc = constraints + i;
        int indexA = pc->indexA;
        int indexB = pc->indexB;
        Vector2f localCenterA = pc->localCenterA;
        Vector2f localCenterB = pc->localCenterB;
        int pointCount = pc->pointCount;

        // Zero inverse mass and inertia make a body immovable. In a restricted pass only the two
        // given indices keep their real values, so other bodies are pushed against but stay put.
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        if (!restrict || indexA == toiIndexA || indexA == toiIndexB)
        {
            mA = pc->invMassA;
            iA = pc->invIA;
        }
        if (!restrict || indexB == toiIndexA || indexB == toiIndexB)
        {
            mB = pc->invMassB;
            iB = pc->invIB;
        }

        Vector2f cA = positions[indexA].c;
        float aA = positions[indexA].a;
        Vector2f cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int j = 0; j < pointCount; ++j)
        {
            // Rebuilt for each point, since correcting the previous point has already moved the
            // bodies.
            Transform2D xfA, xfB;
            xfA.q.Set(aA);
            xfB.q.Set(aB);
            xfA.p = cA - Mul(xfA.q, localCenterA);
            xfB.p = cB - Mul(xfB.q, localCenterB);

            PositionManifold2D psm;
            psm.Initialize(pc, xfA, xfB, j);
            Vector2f normal = psm.normal;
            Vector2f point = psm.point;
            float separation = psm.separation;
            Vector2f rA = point - cA;
            Vector2f rB = point - cB;
            minSeparation = std::min(minSeparation, separation);

            // Corrects only part of the overlap beyond the slop, limited per pass, and never pulls
            // bodies together. With slop 0.005, baumgarte 0.2 and a separation of -0.055, C is 0.2
            // * -0.05 = -0.01, before the limit. Leaving the slop in place keeps resting shapes
            // touching instead of flickering between contact and none.
            float C = std::clamp(baumgarte * (separation + kSolverLinearSlop2D),
                                 -g_SolverTunables2D.maxLinearCorrection, 0.0f);
            float rnA = Cross2D(rA, normal);
            float rnB = Cross2D(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;
            Vector2f P = impulse * normal;
            cA -= mA * P;
            aA -= iA * Cross2D(rA, P);
            cB += mB * P;
            aB += iB * Cross2D(rB, P);
        }
        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
} // namespace

// Returns true when the deepest overlap found is within three slops. Zero would be out of reach as
// a goal, because the pass stops pushing once only one slop of overlap is left.
bool ContactConstraintSolver2D::SolvePositions()
{
    float minSeparation = SolvePositionPass(m_PositionConstraints, m_Count, m_Positions,
                                            g_SolverTunables2D.baumgarteScale, false, -1, -1);
    return minSeparation >= -3.0f * kSolverLinearSlop2D;
}

// Only the two bodies of the impact may move here, and the tolerance is tighter, at one and a half
// slops.
bool ContactConstraintSolver2D::SolveImpactPositions(int toiIndexA, int toiIndexB)
{
    float minSeparation =
        SolvePositionPass(m_PositionConstraints, m_Count, m_Positions,
                          g_SolverTunables2D.baumgarteTimeOfImpactScale, true, toiIndexA, toiIndexB);
    return minSeparation >= -1.5f * kSolverLinearSlop2D;
}
