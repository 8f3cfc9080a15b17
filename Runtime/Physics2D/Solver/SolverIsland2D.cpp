// Islands: the discrete solve of connected bodies, sleeping, and the time-of-impact pass.

#include "Runtime/Physics2D/Solver/SolverContactSolver2D.h"

#include <cmath>

namespace
{
// Working set for solving one group of connected bodies. The pointer arrays and the position and
// velocity copies come from the scratch stack and share one index per body. A caller runs Clear,
// then Add for each member, then one of the two solve methods, which load the copies from the
// bodies, work on the copies and write the result back.
class SolverIsland2D
{
public:
    // The capacities fix the array sizes for the life of the object, so the caller must keep the
    // number of Adds between two Clears within them.
    SolverIsland2D(int bodyCapacity, int contactCapacity, int jointCapacity, StepScratchStack2D* stack,
                   ContactEvents2D* listener)
    {
        m_BodyCapacity = bodyCapacity;
        m_ContactCapacity = contactCapacity;
        m_JointCapacity = jointCapacity;
        m_BodyCount = 0;
        m_ContactCount = 0;
        m_JointCount = 0;
        m_Stack = stack;
        m_Listener = listener;
        m_Bodies = (SolverBody2D**)stack->Allocate(bodyCapacity * (int)sizeof(SolverBody2D*));
        m_Contacts = (SolverContact2D**)stack->Allocate(contactCapacity * (int)sizeof(SolverContact2D*));
        m_Joints = (SolverJoint2D**)stack->Allocate(jointCapacity * (int)sizeof(SolverJoint2D*));
        m_Velocities = (SolverVelocity2D*)stack->Allocate(bodyCapacity * (int)sizeof(SolverVelocity2D));
        m_Positions = (SolverPosition2D*)stack->Allocate(bodyCapacity * (int)sizeof(SolverPosition2D));
    }
    ~SolverIsland2D()
    {
        // Blocks go back in the reverse order of their allocation, as a stack allocator needs.
        m_Stack->Free(m_Positions);
        m_Stack->Free(m_Velocities);
        m_Stack->Free(m_Joints);
        m_Stack->Free(m_Contacts);
        m_Stack->Free(m_Bodies);
    }

    void Clear()
    {
        // Resetting the counts is enough to reuse the arrays, as the next Adds overwrite the old
        // pointers.
        m_BodyCount = 0;
        m_ContactCount = 0;
        m_JointCount = 0;
    }
    void Add(SolverBody2D* body)
    {
        // The index is the body's slot in m_Bodies, m_Positions and m_Velocities. A static body
        // can join several islands in one step and gets a new index each time, so the value holds
        // just for the island being built or solved.
        body->m_IslandIndex = m_BodyCount;
        m_Bodies[m_BodyCount++] = body;
    }
    // The order of adding matters: ReportImpulses pairs contact i with velocity constraint i.
    void Add(SolverContact2D* contact) { m_Contacts[m_ContactCount++] = contact; }
    void Add(SolverJoint2D* joint) { m_Joints[m_JointCount++] = joint; }

    void SolveIsland(const SolverTimeStep2D& step, const Vector2f& gravity, bool sleepAllowed);
    void SolveImpactIsland(const SolverTimeStep2D& subStep, int toiIndexA, int toiIndexB);
    void ReportImpulses(const ContactVelocityConstraint2D* constraints);
    void IntegratePositions(float h);

    StepScratchStack2D* m_Stack;
    ContactEvents2D* m_Listener;
    SolverBody2D** m_Bodies;
    SolverContact2D** m_Contacts;
    SolverJoint2D** m_Joints;
    // Slot i of both arrays belongs to m_Bodies[i]. Contacts and joints correct these copies, and
    // the bodies see the outcome when the solve ends.
    SolverPosition2D* m_Positions;
    SolverVelocity2D* m_Velocities;
    int m_BodyCount, m_JointCount, m_ContactCount;
    int m_BodyCapacity, m_ContactCapacity, m_JointCapacity;
};

// Moves the copied positions by the solved velocities, after limiting how far a body can travel or
// turn in this step. The limited velocity is stored too, so that velocity and movement agree.
void SolverIsland2D::IntegratePositions(float h)
{
    const SolverTunables2D& tune = g_SolverTunables2D;
    for (int i = 0; i < m_BodyCount; ++i)
    {
        Vector2f c = m_Positions[i].c;
        float a = m_Positions[i].a;
        Vector2f v = m_Velocities[i].v;
        float w = m_Velocities[i].w;

        Vector2f translation = h * v;
        float translationSqr = Dot(translation, translation);
        if (translationSqr > tune.maxTranslationSpeedSquared)
        {
            // Scales the velocity so the movement is exactly the limit long. With a limit of 2 and
            // a movement of 8, the test sees 64 > 4, the ratio is 0.25 and h * v becomes 2 long in
            // the same direction.
            float ratio = tune.maxTranslationSpeed / std::sqrt(translationSqr);
            v *= ratio;
        }
        float rotation = h * w;
        // Squaring covers both directions of turning, and the ratio divides by the absolute value
        // so that w keeps its sign.
        if (rotation * rotation > tune.maxRotationSpeedSquared)
        {
            float ratio = tune.maxRotationSpeed / std::fabs(rotation);
            w *= ratio;
        }
        c += h * v;
        a += h * w;
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }
}

// Runs one full step for the island: forces, velocity constraints, movement, position correction,
// write-back, then the sleep test. The order matters, since each stage reads what the stage before
// left in the copies.
void SolverIsland2D::SolveIsland(const SolverTimeStep2D& step, const Vector2f& gravity, bool sleepAllowed)
{
    float h = step.dt;
    for (int i = 0; i < m_BodyCount; ++i)
    {
        SolverBody2D* b = m_Bodies[i];
        Vector2f c = b->m_Sweep.c;
        float a = b->m_Sweep.a;
        Vector2f v = b->m_LinearVelocity;
        float w = b->m_AngularVelocity;
        // Keeps the pose from before the step as the start of the sweep; the write-back below sets
        // its end. The impact pass searches between the two.
        b->m_Sweep.c0 = b->m_Sweep.c;
        b->m_Sweep.a0 = b->m_Sweep.a;
        // Forces, gravity and damping act on dynamic bodies alone; other types enter the solve
        // with the velocity they already have.
        if (b->m_Type == kSolverDynamicBody)
        {
            v += h * (b->m_GravityScale * gravity + b->m_InvMass * b->m_Force);
            w += h * b->m_InvInertia * b->m_Torque;
            // Dividing by 1 + h * damping cannot reverse the velocity for any damping of zero or
            // more. With h = 0.02 and damping 100 the factor is 1/3, where 1 - h * damping would
            // give -1.
            v *= 1.0f / (1.0f + h * b->m_LinearDamping);
            w *= 1.0f / (1.0f + h * b->m_AngularDamping);
        }
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }

    SolverData2D solverData;
    // The joints reach the same position and velocity arrays as the contact solver, so each
    // constraint works on what the others have already corrected.
    solverData.step = step;
    solverData.positions = m_Positions;
    solverData.velocities = m_Velocities;

    ContactConstraintSolver2D contactSolver(step, m_Contacts, m_ContactCount, m_Positions, m_Velocities,
                                            m_Stack);
    contactSolver.PrepareVelocities();
    if (step.warmStarting)
        contactSolver.ApplyWarmStart();
    // Joints are prepared after the contacts' warm start, and load velocities that already include
    // it.
    for (int i = 0; i < m_JointCount; ++i)
        m_Joints[i]->PrepareVelocities(solverData);

    for (int it = 0; it < step.velocityIterations; ++it)
    {
        // Contacts are solved last in each pass, so the velocities leaving the loop fit the
        // contacts more closely than the joints.
        for (int j = 0; j < m_JointCount; ++j)
            m_Joints[j]->SolveVelocities(solverData);
        contactSolver.SolveVelocities();
    }
    // Saved after the last pass, when the accumulated impulses are final.
    contactSolver.SaveImpulses();

    IntegratePositions(h);

    bool positionSolved = false;
    for (int it = 0; it < step.positionIterations; ++it)
    {
        bool contactsOkay = contactSolver.SolvePositions();
        bool jointsOkay = true;
        for (int j = 0; j < m_JointCount; ++j)
        {
            // The call stands apart from the && on purpose: written inside it, one failed joint
            // would short-circuit the rest and leave them uncorrected in this pass.
            bool jointOkay = m_Joints[j]->SolvePositions(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            // Stops the passes early and also permits sleeping below. If the iterations run out,
            // or there are none, the flag stays false.
            positionSolved = true;
            break;
        }
    }

    for (int i = 0; i < m_BodyCount; ++i)
    {
        SolverBody2D* body = m_Bodies[i];
        // A static body does not move, and it may belong to other islands of the same step.
        if (body->m_Type == kSolverStaticBody)
            continue;
        body->m_Sweep.c = m_Positions[i].c;
        body->m_Sweep.a = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->PoseFromSweep();
    }

    // Must run while contactSolver is alive, as it reads the solver's constraint array.
    ReportImpulses(contactSolver.m_VelocityConstraints);

    if (sleepAllowed)
    {
        // The island sleeps as a whole, so the shortest rest time decides. With rest times of 0.6
        // and 0.2 and a limit of 0.5, the minimum of 0.2 keeps both bodies awake. Static bodies
        // are left out of the minimum.
        float minSleepTime = kSolverMaxFloat2D;
        const SolverTunables2D& tune = g_SolverTunables2D;
        float linTolSqr = tune.linearSleepTolerance * tune.linearSleepTolerance;
        float angTolSqr = tune.angularSleepTolerance * tune.angularSleepTolerance;
        for (int i = 0; i < m_BodyCount; ++i)
        {
            SolverBody2D* b = m_Bodies[i];
            if (b->m_Type == kSolverStaticBody)
                continue;
            // The negated comparisons keep a NaN velocity from ever counting as resting.
            if ((b->m_Flags & SolverBody2D::kMaySleep) == 0 ||
                !(b->m_AngularVelocity * b->m_AngularVelocity <= angTolSqr) ||
                !(Dot(b->m_LinearVelocity, b->m_LinearVelocity) <= linTolSqr))
            {
                // One restless body brings the minimum to zero and keeps the island awake, while
                // the resting bodies go on collecting their own time.
                b->m_SleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_SleepTime += h;
                if (b->m_SleepTime < minSleepTime)
                    minSleepTime = b->m_SleepTime;
            }
        }
        // Without positionSolved, bodies could fall asleep with overlap or joint error still
        // uncorrected.
        if (minSleepTime >= tune.timeToSleep && positionSolved)
        {
            for (int i = 0; i < m_BodyCount; ++i)
                m_Bodies[i]->PutToSleep();
        }
    }
}

// Solves the rest of the step after an impact. toiIndexA and toiIndexB are the island slots of the
// two bodies that hit. It adds no gravity, force or damping, since SolveIsland has already applied
// them for the whole step.
void SolverIsland2D::SolveImpactIsland(const SolverTimeStep2D& subStep, int toiIndexA, int toiIndexB)
{
    for (int i = 0; i < m_BodyCount; ++i)
    {
        SolverBody2D* b = m_Bodies[i];
        // The caller has advanced the bodies to the moment of impact, so the sweep's end pose is
        // the pose at that moment.
        m_Positions[i].c = b->m_Sweep.c;
        m_Positions[i].a = b->m_Sweep.a;
        m_Velocities[i].v = b->m_LinearVelocity;
        m_Velocities[i].w = b->m_AngularVelocity;
    }

    ContactConstraintSolver2D contactSolver(subStep, m_Contacts, m_ContactCount, m_Positions, m_Velocities,
                                            m_Stack);
    for (int i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveImpactPositions(toiIndexA, toiIndexB))
            break;
    }

    // The corrected pose becomes the new sweep start of the two impacting bodies, so a later
    // search in this step begins from there and not from the pose before correction.
    m_Bodies[toiIndexA]->m_Sweep.c0 = m_Positions[toiIndexA].c;
    m_Bodies[toiIndexA]->m_Sweep.a0 = m_Positions[toiIndexA].a;
    m_Bodies[toiIndexB]->m_Sweep.c0 = m_Positions[toiIndexB].c;
    m_Bodies[toiIndexB]->m_Sweep.a0 = m_Positions[toiIndexB].a;

    // Prepared after the position correction, so the constraints are built from the corrected
    // poses. There is no warm start and no SaveImpulses: the impulses of this short sub-step do
    // not replace those saved by SolveIsland.
    contactSolver.PrepareVelocities();
    for (int i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocities();

    // Covers the time left after the impact, as subStep.dt is the remaining part of the step.
    IntegratePositions(subStep.dt);
    for (int i = 0; i < m_BodyCount; ++i)
    {
        SolverBody2D* body = m_Bodies[i];
        body->m_Sweep.c = m_Positions[i].c;
        body->m_Sweep.a = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->PoseFromSweep();
    }
    ReportImpulses(contactSolver.m_VelocityConstraints);
}

// Passes each contact's final impulses to the listener. The constraints must come from a solver
// built on the present contact list, because both arrays are read with the same index.
void SolverIsland2D::ReportImpulses(const ContactVelocityConstraint2D* constraints)
{
    if (m_Listener == nullptr)
        return;
    for (int i = 0; i < m_ContactCount; ++i)
    {
        SolverContact2D* c = m_Contacts[i];
        const ContactVelocityConstraint2D* vc = constraints + i;
        SolverContactImpulses2D impulse;
        impulse.count = vc->pointCount;
        for (int j = 0; j < 2; ++j)
        {
            // Both slots are filled whatever the point count, so the listener reads no
            // uninitialised value. With one point, slot 1 gets 0 for both impulses.
            impulse.normalImpulses[j] = j < vc->pointCount ? vc->points[j].normalImpulse : 0.0f;
            impulse.tangentImpulses[j] = j < vc->pointCount ? vc->points[j].tangentImpulse : 0.0f;
        }
        m_Listener->OnPostSolve(c, &impulse);
    }
}
} // namespace

// Splits the world into islands by a depth-first search over touching contacts and joints, and
// solves each island as soon as it is complete. Afterwards it updates the moved bodies' proxies
// and looks for new pairs.
void SolverWorld2D::SolveIslands(const SolverTimeStep2D& step)
{
    // The world totals are large enough for any island, since the island flags let a body, contact
    // or joint in once per island.
    SolverIsland2D island(m_BodyCount, m_ContactManager.m_ContactCount, m_JointCount, &m_StackAllocator,
                          m_ContactManager.m_ContactListener);

    // The flags mark what the search has reached, so marks from earlier passes must be gone before
    // the first seed.
    for (SolverBody2D* b = m_BodyList; b; b = b->m_Next)
        b->m_Flags &= ~SolverBody2D::kIsland;
    for (SolverContact2D* c = m_ContactManager.m_ContactList; c; c = c->m_Next)
        c->m_Flags &= ~SolverContact2D::kIsland;
    for (SolverJoint2D* j = m_JointList; j; j = j->m_Next)
        j->m_IslandFlag = false;

    // A body is flagged when it is pushed, not when it is popped, so it is pushed once per island
    // and the stack needs no more than one slot per body.
    int stackSize = m_BodyCount;
    SolverBody2D** stack = (SolverBody2D**)m_StackAllocator.Allocate(stackSize * (int)sizeof(SolverBody2D*));
    for (SolverBody2D* seed = m_BodyList; seed; seed = seed->m_Next)
    {
        if (seed->m_Flags & SolverBody2D::kIsland)
            continue;
        // A sleeping body starts no island, but an awake neighbour can still pull it into one,
        // where it is woken.
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        // An island grown from the ground would tie together everything that rests on it.
        if (seed->m_Type == kSolverStaticBody)
            continue;

        island.Clear();
        int stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_Flags |= SolverBody2D::kIsland;

        while (stackCount > 0)
        {
            SolverBody2D* b = stack[--stackCount];
            island.Add(b);
            b->Wake();
            // A static body joins the island so that its contacts have a slot to refer to, but the
            // search stops there. Two piles on the same ground stay separate islands and can fall
            // asleep independently.
            if (b->m_Type == kSolverStaticBody)
                continue;

            for (BodyContactLink2D* ce = b->m_ContactList; ce; ce = ce->next)
            {
                SolverContact2D* contact = ce->contact;
                if (contact->m_Flags & SolverContact2D::kIsland)
                    continue;
                // A contact that is disabled or not touching passes no force, so it does not
                // connect its bodies.
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_FixtureA->m_Sensor || contact->m_FixtureB->m_Sensor)
                    continue;
                island.Add(contact);
                // Both bodies link to the contact; the flag stops it from being added again from
                // the other side.
                contact->m_Flags |= SolverContact2D::kIsland;
                SolverBody2D* other = ce->other;
                // The contact is kept even if the other body is already in, which is how closed
                // loops such as three mutually touching bodies get all their contacts.
                if (other->m_Flags & SolverBody2D::kIsland)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= SolverBody2D::kIsland;
            }

            for (BodyJointLink2D* je = b->m_JointList; je; je = je->next)
            {
                if (je->joint->m_IslandFlag)
                    continue;
                SolverBody2D* other = je->other;
                // A joint to an inactive body is left out of the solve altogether, along with that
                // body.
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->m_IslandFlag = true;
                if (other->m_Flags & SolverBody2D::kIsland)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= SolverBody2D::kIsland;
            }
        }

        island.SolveIsland(step, m_Gravity, m_SleepAllowed);

        for (int i = 0; i < island.m_BodyCount; ++i)
        {
            SolverBody2D* b = island.m_Bodies[i];
            // Frees static bodies for the next island. The others keep the flag, so they are
            // solved once per step and can be recognised in the proxy loop below.
            if (b->m_Type == kSolverStaticBody)
                b->m_Flags &= ~SolverBody2D::kIsland;
        }
    }
    // Allocated after the island's arrays, so it must be freed before the island's destructor
    // releases those.
    m_StackAllocator.Free(stack);

    for (SolverBody2D* b = m_BodyList; b; b = b->m_Next)
    {
        // A body without the flag was in no island and did not move in this pass, so its proxies
        // still fit.
        if ((b->m_Flags & SolverBody2D::kIsland) == 0)
            continue;
        if (b->m_Type == kSolverStaticBody)
            continue;
        b->RefreshProxies();
    }
    // Runs after the last proxy update, so that the search for pairs sees the new places of all
    // moved bodies.
    m_ContactManager.FindNewPairs();
}

// Tells whether a body can cause an impact search; sleeping and static bodies cannot.
static bool BodyIsActiveForImpact(const SolverBody2D* b)
{
    return b->IsAwake() && b->m_Type != kSolverStaticBody;
}

namespace
{
// Forgets the impact times and counts left from the previous step.
void ResetImpactState(SolverBody2D* bodyList, SolverContact2D* contactList)
{
    for (SolverBody2D* b = bodyList; b; b = b->m_Next)
    {
        b->m_Flags &= ~SolverBody2D::kIsland;
        // The sweep begins at the start of the step again; alpha0 is the fraction of the step
        // already used up.
        b->m_Sweep.alpha0 = 0.0f;
    }
    for (SolverContact2D* c = contactList; c; c = c->m_Next)
    {
        c->m_Flags &= ~(SolverContact2D::kImpactCached | SolverContact2D::kIsland);
        c->m_ImpactCount = 0;
        // A value of 1 stands for no impact before the end of the step.
        c->m_ImpactTime = 1.0f;
    }
}

// The fraction of the step at which the contact's shapes first touch (1 when they do not), cached on the
// contact. False when the contact takes no part in the impact search.
bool ContactImpactTime(SolverContact2D* c, float& alpha)
{
    alpha = 1.0f;
    if (c->m_Flags & SolverContact2D::kImpactCached)
    {
        // The cached time holds while the two bodies keep their sweeps; ReleaseImpactIsland drops
        // the flag when a dynamic body has been moved.
        alpha = c->m_ImpactTime;
    }
    else
    {
        SolverFixture2D* fA = c->m_FixtureA;
        SolverFixture2D* fB = c->m_FixtureB;
        if (fA->m_Sensor || fB->m_Sensor)
            return false;
        SolverBody2D* bA = fA->m_Body;
        SolverBody2D* bB = fB->m_Body;
        // One awake body that is not static is enough; the other may be asleep or static.
        if (!BodyIsActiveForImpact(bA) && !BodyIsActiveForImpact(bB))
            return false;
        bool continuousA = (bA->m_Flags & SolverBody2D::kContinuous) != 0;
        bool continuousB = (bB->m_Flags & SolverBody2D::kContinuous) != 0;
        // At least one body must ask for continuous collision; other pairs are left to the
        // ordinary solve.
        if (!continuousA && !continuousB)
            return false;

        // Both sweeps must start at the same moment to be compared, so the one that lags is
        // advanced to the later start. If A was moved to 0.25 by an earlier impact and B is still
        // at 0, B is advanced to 0.25. This changes the body's own sweep, not a copy.
        float alpha0 = bA->m_Sweep.alpha0;
        if (bA->m_Sweep.alpha0 < bB->m_Sweep.alpha0)
        {
            alpha0 = bB->m_Sweep.alpha0;
            bA->m_Sweep.AdvanceTo(alpha0);
        }
        else if (bB->m_Sweep.alpha0 < bA->m_Sweep.alpha0)
        {
            alpha0 = bA->m_Sweep.alpha0;
            bB->m_Sweep.AdvanceTo(alpha0);
        }

        ImpactInput2D input;
        input.proxyA.FromShape(fA->m_Shape, c->m_ChildA);
        input.proxyB.FromShape(fB->m_Shape, c->m_ChildB);
        if (input.proxyA.vertices == nullptr || input.proxyB.vertices == nullptr)
            return false;
        input.sweepA = bA->m_Sweep;
        input.sweepB = bB->m_Sweep;
        input.tLimit = 1.0f;
        ImpactOutput2D output;
        FindImpactTime(&output, &input);

        float beta = output.t;
        if (output.state == ImpactOutput2D::kTouching)
        {
            // The result is a fraction of the time that remains, and is turned into a fraction of
            // the whole step. With alpha0 = 0.5 and beta = 0.4 the impact lies at 0.5 + 0.5 * 0.4
            // = 0.7.
            alpha = alpha0 + (1.0f - alpha0) * beta;
            if (alpha > 1.0f)
                alpha = 1.0f;
        }
        else
        {
            alpha = 1.0f;
        }
        c->m_ImpactTime = alpha;
        c->m_Flags |= SolverContact2D::kImpactCached;
    }
    return true;
}

// The enabled contact that touches earliest in the step, with the fraction of the step it touches at.
SolverContact2D* FindEarliestImpact(SolverContact2D* contactList, float& minAlpha)
{
    SolverContact2D* minContact = nullptr;
    minAlpha = 1.0f;
    for (SolverContact2D* c = contactList; c; c = c->m_Next)
    {
        if (!c->IsEnabled())
            continue;
        // Limits the work on bodies that keep hitting each other: counts 0 to 8 pass, so a contact
        // is handled at most nine times before it drops out of the search.
        if (c->m_ImpactCount > 8)
            continue;
        float alpha;
        if (!ContactImpactTime(c, alpha))
            continue;
        // The strict comparison keeps the first contact in the list on a tie, and leaves the
        // result null when no contact touches before 1.
        if (alpha < minAlpha)
        {
            minContact = c;
            minAlpha = alpha;
        }
    }
    return minContact;
}

// Adds the contacts of the two impacting bodies that touch at the impact time, and the bodies they lead to.
void GatherImpactNeighbours(SolverIsland2D& island, SolverBody2D* bA, SolverBody2D* bB, float minAlpha,
                            ContactEvents2D* listener)
{
    SolverBody2D* bodies[2] = {bA, bB};
    for (int i = 0; i < 2; ++i)
    {
        SolverBody2D* body = bodies[i];
        // Only a dynamic body is pushed by the impact, so only its neighbours can be affected.
        if (body->m_Type != kSolverDynamicBody)
            continue;
        for (BodyContactLink2D* ce = body->m_ContactList; ce; ce = ce->next)
        {
            // The island has fixed room; once it is full, further neighbours are left out of this
            // sub-step.
            if (island.m_BodyCount == island.m_BodyCapacity)
                break;
            if (island.m_ContactCount == island.m_ContactCapacity)
                break;
            SolverContact2D* contact = ce->contact;
            if (contact->m_Flags & SolverContact2D::kIsland)
                continue;
            SolverBody2D* other = ce->other;
            // Two dynamic bodies are joined here only if one of them is continuous. Contacts with
            // static and kinematic bodies pass, so that the push does not drive a body through
            // them.
            if (other->m_Type == kSolverDynamicBody && (body->m_Flags & SolverBody2D::kContinuous) == 0 &&
                (other->m_Flags & SolverBody2D::kContinuous) == 0)
                continue;
            if (contact->m_FixtureA->m_Sensor || contact->m_FixtureB->m_Sensor)
                continue;

            // The neighbour is moved to the impact time on trial, and this copy undoes the move if
            // the contact turns out not to touch.
            BodySweep2D backup = other->m_Sweep;
            // A body already in the island stands at the impact time and must not be advanced
            // again.
            if ((other->m_Flags & SolverBody2D::kIsland) == 0)
                other->AdvanceTo(minAlpha);
            contact->Refresh(listener);
            if (!contact->IsEnabled() || !contact->IsTouching())
            {
                other->m_Sweep = backup;
                other->PoseFromSweep();
                continue;
            }
            contact->m_Flags |= SolverContact2D::kIsland;
            island.Add(contact);
            // The contact stays in the island in this case; just the second Add of the body is
            // skipped.
            if (other->m_Flags & SolverBody2D::kIsland)
                continue;
            other->m_Flags |= SolverBody2D::kIsland;
            if (other->m_Type != kSolverStaticBody)
                other->Wake();
            island.Add(other);
        }
    }
}

// Builds the time step for what remains after the impact. With a step of 0.02 and minAlpha = 0.75,
// dt is 0.005 and inv_dt is 200. minAlpha must be below 1, or the division has a zero divisor;
// SolveImpacts leaves its loop before that.
SolverTimeStep2D ImpactSubStep(const SolverTimeStep2D& step, float minAlpha)
{
    SolverTimeStep2D subStep;
    subStep.dt = (1.0f - minAlpha) * step.dt;
    subStep.inv_dt = 1.0f / subStep.dt;
    subStep.dtRatio = 1.0f;
    subStep.positionIterations = 20;
    subStep.velocityIterations = step.velocityIterations;
    subStep.warmStarting = false;
    return subStep;
}

// Takes the island's bodies out of the island and lets their contacts search for impacts again.
void ReleaseImpactIsland(SolverIsland2D& island)
{
    for (int i = 0; i < island.m_BodyCount; ++i)
    {
        SolverBody2D* body = island.m_Bodies[i];
        body->m_Flags &= ~SolverBody2D::kIsland;
        if (body->m_Type != kSolverDynamicBody)
            continue;
        body->RefreshProxies();
        // The body has moved, so the cached impact times of its contacts are out of date. Contacts
        // with a static body are reached from the dynamic side.
        for (BodyContactLink2D* ce = body->m_ContactList; ce; ce = ce->next)
            ce->contact->m_Flags &= ~(SolverContact2D::kImpactCached | SolverContact2D::kIsland);
    }
}
} // namespace

// Repeatedly finds the earliest impact of the step, moves the two bodies to it, and solves a small
// island around them for the remaining time. Ends when no impact is left, or after one impact if
// m_OneImpactPerStep is set.
void SolverWorld2D::SolveImpacts(const SolverTimeStep2D& step)
{
    SolverIsland2D island(64, 32, 0, &m_StackAllocator, m_ContactManager.m_ContactListener);
    // If the last call stopped after a single impact, the step is unfinished, and its sweeps,
    // cached times and counts are kept so this call can go on from there.
    if (m_StepFinished)
        ResetImpactState(m_BodyList, m_ContactManager.m_ContactList);

    for (;;)
    {
        float minAlpha;
        SolverContact2D* minContact = FindEarliestImpact(m_ContactManager.m_ContactList, minAlpha);

        // An impact within a few rounding errors of the step's end leaves no useful time to solve,
        // and counts as none.
        if (minContact == nullptr || 1.0f - 10.0f * kSolverEpsilon2D < minAlpha)
        {
            m_StepFinished = true;
            break;
        }

        SolverFixture2D* fA = minContact->m_FixtureA;
        SolverFixture2D* fB = minContact->m_FixtureB;
        SolverBody2D* bA = fA->m_Body;
        SolverBody2D* bB = fB->m_Body;
        BodySweep2D backup1 = bA->m_Sweep;
        BodySweep2D backup2 = bB->m_Sweep;
        bA->AdvanceTo(minAlpha);
        bB->AdvanceTo(minAlpha);

        minContact->Refresh(m_ContactManager.m_ContactListener);
        minContact->m_Flags &= ~SolverContact2D::kImpactCached;
        // Counted before the touch test, so failed attempts use up the contact's limit as well.
        ++minContact->m_ImpactCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Disabling the contact makes FindEarliestImpact skip it; otherwise the search could
            // pick the same contact again. The bodies return to their earlier sweeps, as nothing
            // hit them.
            minContact->m_Flags &= ~SolverContact2D::kEnabled;
            bA->m_Sweep = backup1;
            bB->m_Sweep = backup2;
            bA->PoseFromSweep();
            bB->PoseFromSweep();
            continue;
        }

        bA->Wake();
        bB->Wake();
        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        // Marked before the neighbours are gathered, so that neither these bodies nor this contact
        // are added a second time.
        bA->m_Flags |= SolverBody2D::kIsland;
        bB->m_Flags |= SolverBody2D::kIsland;
        minContact->m_Flags |= SolverContact2D::kIsland;

        GatherImpactNeighbours(island, bA, bB, minAlpha, m_ContactManager.m_ContactListener);

        island.SolveImpactIsland(ImpactSubStep(step, minAlpha), bA->m_IslandIndex, bB->m_IslandIndex);
        ReleaseImpactIsland(island);

        // Done after each impact, so contacts created by the new movement can take part in the
        // next search.
        m_ContactManager.FindNewPairs();

        if (m_OneImpactPerStep)
        {
            m_StepFinished = false;
            break;
        }
    }
}
