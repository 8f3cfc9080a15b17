#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <new>

SolverWorld2D::SolverWorld2D(const Vector2f& gravity)
{
    m_Flags = kAutoClearForces;
    m_ContactManager.m_Allocator = &m_BlockAllocator;
    m_BodyList = nullptr;
    m_JointList = nullptr;
    m_BodyCount = 0;
    m_JointCount = 0;
    m_Gravity = gravity;
    m_SleepAllowed = true;
    m_DestructionListener = nullptr;
    m_PreviousInvDt = 0.0f;
    m_WarmStartEnabled = true;
    m_ContinuousCollision = true;
    m_OneImpactPerStep = false;
    m_StepFinished = true;
}

SolverWorld2D::~SolverWorld2D()
{
    // Shapes own heap memory (chain vertices); bodies, contacts and joints go with the pool.
    for (SolverBody2D* b = m_BodyList; b; b = b->m_Next)
    {
        SolverFixture2D* f = b->m_FixtureList;
        while (f)
        {
            SolverFixture2D* next = f->m_Next;
            f->m_ProxyCount = 0;
            f->Destroy(&m_BlockAllocator);
            f = next;
        }
    }
}

SolverBody2D* SolverWorld2D::CreateBody(const SolverBodyDef2D* def)
{
    if (IsLocked() || def == nullptr)
        return nullptr;
    void* memory = m_BlockAllocator.Allocate(sizeof(SolverBody2D));
    SolverBody2D* b = new (memory) SolverBody2D(def, this);
    b->m_Prev = nullptr;
    b->m_Next = m_BodyList;
    if (m_BodyList)
        m_BodyList->m_Prev = b;
    m_BodyList = b;
    ++m_BodyCount;
    return b;
}

void SolverWorld2D::DestroyBody(SolverBody2D* b)
{
    if (IsLocked() || b == nullptr)
        return;

    BodyJointLink2D* je = b->m_JointList;
    while (je)
    {
        BodyJointLink2D* next = je->next;
        if (m_DestructionListener)
            m_DestructionListener->OnJointGoingAway(je->joint);
        DestroyJoint(je->joint);
        b->m_JointList = next;
        je = next;
    }
    b->m_JointList = nullptr;

    BodyContactLink2D* ce = b->m_ContactList;
    while (ce)
    {
        BodyContactLink2D* next = ce->next;
        m_ContactManager.RemoveContact(ce->contact);
        ce = next;
    }
    b->m_ContactList = nullptr;

    SolverFixture2D* f = b->m_FixtureList;
    while (f)
    {
        SolverFixture2D* next = f->m_Next;
        if (m_DestructionListener)
            m_DestructionListener->OnFixtureGoingAway(f);
        f->RemoveProxies(&m_ContactManager.m_BroadPhase);
        f->Destroy(&m_BlockAllocator);
        f->~SolverFixture2D();
        m_BlockAllocator.Free(f, sizeof(SolverFixture2D));
        b->m_FixtureList = next;
        --b->m_FixtureCount;
        f = next;
    }
    b->m_FixtureList = nullptr;
    b->m_FixtureCount = 0;

    if (b->m_Prev)
        b->m_Prev->m_Next = b->m_Next;
    if (b->m_Next)
        b->m_Next->m_Prev = b->m_Prev;
    if (b == m_BodyList)
        m_BodyList = b->m_Next;
    --m_BodyCount;
    b->~SolverBody2D();
    m_BlockAllocator.Free(b, sizeof(SolverBody2D));
}

static void RefilterContactsBetween(SolverBody2D* bodyA, SolverBody2D* bodyB)
{
    for (BodyContactLink2D* edge = bodyB->m_ContactList; edge; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->m_Flags |= SolverContact2D::kRefilter;
    }
}

SolverJoint2D* SolverWorld2D::CreateJoint(const SolverJointDef2D* def)
{
    if (IsLocked() || def == nullptr || def->bodyA == nullptr || def->bodyB == nullptr)
        return nullptr;
    SolverJoint2D* j = MakeJoint(def, &m_BlockAllocator);
    if (j == nullptr)
        return nullptr;

    j->m_Prev = nullptr;
    j->m_Next = m_JointList;
    if (m_JointList)
        m_JointList->m_Prev = j;
    m_JointList = j;
    ++m_JointCount;

    j->m_LinkA.joint = j;
    j->m_LinkA.other = j->m_BodyB;
    j->m_LinkA.prev = nullptr;
    j->m_LinkA.next = j->m_BodyA->m_JointList;
    if (j->m_BodyA->m_JointList)
        j->m_BodyA->m_JointList->prev = &j->m_LinkA;
    j->m_BodyA->m_JointList = &j->m_LinkA;

    j->m_LinkB.joint = j;
    j->m_LinkB.other = j->m_BodyA;
    j->m_LinkB.prev = nullptr;
    j->m_LinkB.next = j->m_BodyB->m_JointList;
    if (j->m_BodyB->m_JointList)
        j->m_BodyB->m_JointList->prev = &j->m_LinkB;
    j->m_BodyB->m_JointList = &j->m_LinkB;

    if (!def->collideConnected)
        RefilterContactsBetween(def->bodyA, def->bodyB);
    return j;
}

void SolverWorld2D::DestroyJoint(SolverJoint2D* j)
{
    if (IsLocked() || j == nullptr)
        return;
    bool collideConnected = j->m_CollideConnected;

    if (j->m_Prev)
        j->m_Prev->m_Next = j->m_Next;
    if (j->m_Next)
        j->m_Next->m_Prev = j->m_Prev;
    if (j == m_JointList)
        m_JointList = j->m_Next;

    SolverBody2D* bodyA = j->m_BodyA;
    SolverBody2D* bodyB = j->m_BodyB;
    bodyA->Wake();
    bodyB->Wake();

    if (j->m_LinkA.prev)
        j->m_LinkA.prev->next = j->m_LinkA.next;
    if (j->m_LinkA.next)
        j->m_LinkA.next->prev = j->m_LinkA.prev;
    if (&j->m_LinkA == bodyA->m_JointList)
        bodyA->m_JointList = j->m_LinkA.next;
    j->m_LinkA.prev = nullptr;
    j->m_LinkA.next = nullptr;

    if (j->m_LinkB.prev)
        j->m_LinkB.prev->next = j->m_LinkB.next;
    if (j->m_LinkB.next)
        j->m_LinkB.next->prev = j->m_LinkB.prev;
    if (&j->m_LinkB == bodyB->m_JointList)
        bodyB->m_JointList = j->m_LinkB.next;
    j->m_LinkB.prev = nullptr;
    j->m_LinkB.next = nullptr;

    FreeJoint(j, &m_BlockAllocator);
    --m_JointCount;

    if (!collideConnected)
        RefilterContactsBetween(bodyA, bodyB);
}

void SolverWorld2D::Simulate(float dt, int velocityIterations, int positionIterations)
{
    if (m_Flags & kFixtureAdded)
    {
        m_ContactManager.FindNewPairs();
        m_Flags &= ~kFixtureAdded;
    }
    m_Flags |= kLocked;

    SolverTimeStep2D step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_PreviousInvDt * dt;
    step.warmStarting = m_WarmStartEnabled;

    m_ContactManager.UpdateContacts(true);

    if (m_StepFinished && step.dt > 0.0f)
        SolveIslands(step);
    if (m_ContinuousCollision && step.dt > 0.0f)
        SolveImpacts(step);
    if (step.dt > 0.0f)
        m_PreviousInvDt = step.inv_dt;

    if (m_Flags & kAutoClearForces)
    {
        for (SolverBody2D* body = m_BodyList; body; body = body->m_Next)
        {
            body->m_Force = Vector2f(0.0f, 0.0f);
            body->m_Torque = 0.0f;
        }
    }

    m_ContactManager.UpdateContacts(false);
    m_Flags &= ~kLocked;
}

namespace
{
struct WorldOverlapQuery2D
{
    const SolverBroadPhase2D* broadPhase;
    OverlapCallback2D* callback;
    bool QueryCallback(int proxyId)
    {
        SolverProxy2D* proxy = (SolverProxy2D*)broadPhase->ProxyData(proxyId);
        return callback->OnFixtureFound(proxy->fixture);
    }
};

struct WorldRayQuery2D
{
    const SolverBroadPhase2D* broadPhase;
    RayHitCallback2D* callback;
    float RayCastCallback(const RayQuery2D& input, int proxyId)
    {
        SolverProxy2D* proxy = (SolverProxy2D*)broadPhase->ProxyData(proxyId);
        SolverFixture2D* fixture = proxy->fixture;
        RayHit2D output;
        if (!fixture->m_Shape->CastRay(&output, input, fixture->m_Body->m_Xf, proxy->childIndex))
            return input.fractionLimit;
        float fraction = output.fraction;
        Vector2f point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->OnRayHit(fixture, point, output.normal, fraction);
    }
};
} // namespace

void SolverWorld2D::OverlapBox(OverlapCallback2D* callback, const Aabb2D& box) const
{
    if (callback == nullptr)
        return;
    WorldOverlapQuery2D query{&m_ContactManager.m_BroadPhase, callback};
    m_ContactManager.m_BroadPhase.Overlap(&query, box);
}

void SolverWorld2D::CastRay(RayHitCallback2D* callback, const Vector2f& p1, const Vector2f& p2) const
{
    if (callback == nullptr)
        return;
    WorldRayQuery2D query{&m_ContactManager.m_BroadPhase, callback};
    RayQuery2D input;
    input.p1 = p1;
    input.p2 = p2;
    input.fractionLimit = 1.0f;
    m_ContactManager.m_BroadPhase.CastRay(&query, input);
}

// Every long-lived solver object is served by the pool's size classes, not by the heap.
static_assert(sizeof(SolverBody2D) <= SmallBlockPool2D::kMaxBlockSize, "bodies come from the pool");
static_assert(sizeof(SolverFixture2D) <= SmallBlockPool2D::kMaxBlockSize, "fixtures come from the pool");
static_assert(sizeof(SolverContact2D) <= SmallBlockPool2D::kMaxBlockSize, "contacts come from the pool");
static_assert(sizeof(DistanceSolverJoint2D) <= SmallBlockPool2D::kMaxBlockSize, "joints come from the pool");
static_assert(sizeof(FrictionSolverJoint2D) <= SmallBlockPool2D::kMaxBlockSize, "joints come from the pool");
static_assert(sizeof(SolverPolygonShape2D) <= SmallBlockPool2D::kMaxBlockSize, "shapes come from the pool");
