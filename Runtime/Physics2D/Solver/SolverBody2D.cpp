#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <new>

// --- fixtures ---------------------------------------------------------------------------------

void SolverFixture2D::Create(SmallBlockPool2D* pool, SolverBody2D* body, const SolverFixtureDef2D* def)
{
    m_UserData = def->userData;
    m_Friction = def->friction;
    m_Restitution = def->restitution;
    m_Body = body;
    m_Next = nullptr;
    m_Filter = def->filter;
    m_Sensor = def->sensor;
    m_Shape = def->shape->Copy(pool);
    int childCount = m_Shape->ChildCount();
    m_Proxies =
        childCount > 0 ? (SolverProxy2D*)pool->Allocate(childCount * (int)sizeof(SolverProxy2D)) : nullptr;
    for (int i = 0; i < childCount; ++i)
    {
        m_Proxies[i].fixture = nullptr;
        m_Proxies[i].proxyId = -1;
        m_Proxies[i].childIndex = i;
    }
    m_ProxyCount = 0;
    m_Density = def->density;
}

void SolverFixture2D::Destroy(SmallBlockPool2D* pool)
{
    int childCount = m_Shape->ChildCount();
    if (m_Proxies)
        pool->Free(m_Proxies, childCount * (int)sizeof(SolverProxy2D));
    m_Proxies = nullptr;
    SolverShape2D::FreeCopy(m_Shape, pool);
    m_Shape = nullptr;
}

void SolverFixture2D::InsertProxies(SolverBroadPhase2D* broadPhase, const Transform2D& xf)
{
    m_ProxyCount = m_Shape->ChildCount();
    for (int i = 0; i < m_ProxyCount; ++i)
    {
        SolverProxy2D* proxy = m_Proxies + i;
        m_Shape->ChildBox(&proxy->box, xf, i);
        proxy->proxyId = broadPhase->AddProxy(proxy->box, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void SolverFixture2D::RemoveProxies(SolverBroadPhase2D* broadPhase)
{
    for (int i = 0; i < m_ProxyCount; ++i)
    {
        SolverProxy2D* proxy = m_Proxies + i;
        broadPhase->RemoveProxy(proxy->proxyId);
        proxy->proxyId = -1;
    }
    m_ProxyCount = 0;
}

void SolverFixture2D::MoveProxies(SolverBroadPhase2D* broadPhase, const Transform2D& xf1,
                                  const Transform2D& xf2)
{
    for (int i = 0; i < m_ProxyCount; ++i)
    {
        SolverProxy2D* proxy = m_Proxies + i;
        Aabb2D box1, box2;
        m_Shape->ChildBox(&box1, xf1, proxy->childIndex);
        m_Shape->ChildBox(&box2, xf2, proxy->childIndex);
        proxy->box = Union2D(box1, box2);
        Vector2f displacement = xf2.p - xf1.p;
        broadPhase->UpdateProxy(proxy->proxyId, proxy->box, displacement);
    }
}

void SolverFixture2D::RefreshFilter()
{
    if (m_Body == nullptr)
        return;
    for (BodyContactLink2D* edge = m_Body->m_ContactList; edge; edge = edge->next)
    {
        SolverContact2D* contact = edge->contact;
        if (contact->m_FixtureA == this || contact->m_FixtureB == this)
            contact->m_Flags |= SolverContact2D::kRefilter;
    }
    SolverWorld2D* world = m_Body->m_World;
    if (world == nullptr)
        return;
    for (int i = 0; i < m_ProxyCount; ++i)
        world->m_ContactManager.m_BroadPhase.MarkMoved(m_Proxies[i].proxyId);
}

// --- bodies -----------------------------------------------------------------------------------

SolverBody2D::SolverBody2D(const SolverBodyDef2D* def, SolverWorld2D* world)
{
    m_Flags = 0;
    if (def->continuous)
        m_Flags |= kContinuous;
    if (def->fixedRotation)
        m_Flags |= kFixedRotation;
    if (def->sleepAllowed)
        m_Flags |= kMaySleep;
    if (def->awake)
        m_Flags |= kAwake;
    if (def->active)
        m_Flags |= kActive;
    m_World = world;
    m_IslandIndex = 0;
    m_Xf.p = def->position;
    m_Xf.q.Set(def->angle);
    m_Sweep.localCenter = Vector2f(0.0f, 0.0f);
    m_Sweep.c0 = m_Xf.p;
    m_Sweep.c = m_Xf.p;
    m_Sweep.a0 = def->angle;
    m_Sweep.a = def->angle;
    m_Sweep.alpha0 = 0.0f;
    m_JointList = nullptr;
    m_ContactList = nullptr;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_LinearVelocity = def->linearVelocity;
    m_AngularVelocity = def->angularVelocity;
    m_LinearDamping = def->linearDamping;
    m_AngularDamping = def->angularDamping;
    m_GravityScale = def->gravityScale;
    m_Force = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
    m_SleepTime = 0.0f;
    m_Type = def->type;
    if (m_Type == kSolverDynamicBody)
    {
        m_Mass = 1.0f;
        m_InvMass = 1.0f;
    }
    else
    {
        m_Mass = 0.0f;
        m_InvMass = 0.0f;
    }
    m_Inertia = 0.0f;
    m_InvInertia = 0.0f;
    m_UserData = def->userData;
    m_FixtureList = nullptr;
    m_FixtureCount = 0;
}

SolverFixture2D* SolverBody2D::CreateFixture(const SolverFixtureDef2D* def)
{
    if (m_World->IsLocked() || def == nullptr || def->shape == nullptr)
        return nullptr;
    SmallBlockPool2D* pool = &m_World->m_BlockAllocator;
    void* memory = pool->Allocate(sizeof(SolverFixture2D));
    SolverFixture2D* fixture = new (memory) SolverFixture2D;
    fixture->Create(pool, this, def);
    if (m_Flags & kActive)
        fixture->InsertProxies(&m_World->m_ContactManager.m_BroadPhase, m_Xf);
    fixture->m_Next = m_FixtureList;
    m_FixtureList = fixture;
    ++m_FixtureCount;
    fixture->m_Body = this;
    if (fixture->m_Density > 0.0f)
        UpdateMass();
    m_World->m_Flags |= SolverWorld2D::kFixtureAdded;
    return fixture;
}

void SolverBody2D::DestroyFixture(SolverFixture2D* fixture)
{
    if (m_World->IsLocked() || fixture == nullptr || fixture->m_Body != this)
        return;
    SolverFixture2D** node = &m_FixtureList;
    bool found = false;
    while (*node)
    {
        if (*node == fixture)
        {
            *node = fixture->m_Next;
            found = true;
            break;
        }
        node = &(*node)->m_Next;
    }
    if (!found)
        return;

    BodyContactLink2D* edge = m_ContactList;
    while (edge)
    {
        SolverContact2D* contact = edge->contact;
        edge = edge->next;
        if (contact->m_FixtureA == fixture || contact->m_FixtureB == fixture)
            m_World->m_ContactManager.RemoveContact(contact);
    }
    SmallBlockPool2D* pool = &m_World->m_BlockAllocator;
    if (m_Flags & kActive)
        fixture->RemoveProxies(&m_World->m_ContactManager.m_BroadPhase);
    fixture->Destroy(pool);
    fixture->m_Body = nullptr;
    fixture->m_Next = nullptr;
    fixture->~SolverFixture2D();
    pool->Free(fixture, sizeof(SolverFixture2D));
    --m_FixtureCount;
    UpdateMass();
}

void SolverBody2D::SetTransform(const Vector2f& position, float angle)
{
    if (m_World->IsLocked())
        return;
    m_Xf.q.Set(angle);
    m_Xf.p = position;
    m_Sweep.c = Mul(m_Xf, m_Sweep.localCenter);
    m_Sweep.a = angle;
    m_Sweep.c0 = m_Sweep.c;
    m_Sweep.a0 = angle;
    SolverBroadPhase2D* broadPhase = &m_World->m_ContactManager.m_BroadPhase;
    for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
        f->MoveProxies(broadPhase, m_Xf, m_Xf);
}

static void DestroyBodyContacts(SolverBody2D* body)
{
    BodyContactLink2D* edge = body->m_ContactList;
    while (edge)
    {
        BodyContactLink2D* next = edge->next;
        body->m_World->m_ContactManager.RemoveContact(edge->contact);
        edge = next;
    }
    body->m_ContactList = nullptr;
}

void SolverBody2D::ChangeType(SolverBodyType2D type)
{
    if (m_World->IsLocked() || m_Type == type)
        return;
    m_Type = type;
    UpdateMass();
    if (m_Type == kSolverStaticBody)
    {
        m_LinearVelocity = Vector2f(0.0f, 0.0f);
        m_AngularVelocity = 0.0f;
        m_Sweep.a0 = m_Sweep.a;
        m_Sweep.c0 = m_Sweep.c;
        RefreshProxies();
    }
    Wake();
    m_Force = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
    DestroyBodyContacts(this);
    SolverBroadPhase2D* broadPhase = &m_World->m_ContactManager.m_BroadPhase;
    for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
    {
        for (int i = 0; i < f->m_ProxyCount; ++i)
            broadPhase->MarkMoved(f->m_Proxies[i].proxyId);
    }
}

void SolverBody2D::ChangeActive(bool flag)
{
    if (flag == IsActive())
        return;
    SolverBroadPhase2D* broadPhase = &m_World->m_ContactManager.m_BroadPhase;
    if (flag)
    {
        m_Flags |= kActive;
        for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
            f->InsertProxies(broadPhase, m_Xf);
    }
    else
    {
        m_Flags &= ~kActive;
        for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
            f->RemoveProxies(broadPhase);
        DestroyBodyContacts(this);
    }
}

void SolverBody2D::ChangeFixedRotation(bool flag)
{
    bool status = (m_Flags & kFixedRotation) != 0;
    if (status == flag)
        return;
    if (flag)
        m_Flags |= kFixedRotation;
    else
        m_Flags &= ~kFixedRotation;
    m_AngularVelocity = 0.0f;
    UpdateMass();
}

void SolverBody2D::PutToSleep()
{
    m_Flags &= ~kAwake;
    m_SleepTime = 0.0f;
    m_LinearVelocity = Vector2f(0.0f, 0.0f);
    m_AngularVelocity = 0.0f;
    m_Force = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void SolverBody2D::UpdateMass()
{
    m_Mass = 0.0f;
    m_InvMass = 0.0f;
    m_Inertia = 0.0f;
    m_InvInertia = 0.0f;
    m_Sweep.localCenter = Vector2f(0.0f, 0.0f);

    if (m_Type == kSolverStaticBody || m_Type == kSolverKinematicBody)
    {
        m_Sweep.c0 = m_Xf.p;
        m_Sweep.c = m_Xf.p;
        m_Sweep.a0 = m_Sweep.a;
        return;
    }

    float summedMass = 0.0f;
    float summedInertia = 0.0f;
    Vector2f localCenter(0.0f, 0.0f);
    for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
    {
        if (f->m_Density == 0.0f || f->IsTrigger())
            continue;
        MassProperties2D massData;
        f->m_Shape->MassProperties(&massData, f->m_Density);
        summedMass += massData.mass;
        localCenter += massData.mass * massData.center;
        summedInertia += massData.inertia;
    }

    if (summedMass > 0.0f)
    {
        m_Mass = summedMass;
        m_InvMass = 1.0f / summedMass;
        localCenter *= m_InvMass;
    }
    else
    {
        m_Mass = 1.0f;
        m_InvMass = 1.0f;
    }

    SolverBodyOwner2D* rb = m_UserData;
    float ownerMass = rb ? rb->GetMass() : m_Mass;
    if (m_Flags & kFixedRotation)
    {
        m_Mass = ownerMass;
        m_Inertia = 0.0f;
        m_InvInertia = 0.0f;
    }
    else
    {
        if (summedInertia > 0.0f)
        {
            float centreInertia = summedInertia - summedMass * Dot(localCenter, localCenter);
            if (rb && rb->IsInertiaOverridden())
                m_Inertia = rb->GetInertiaOverride();
            else if (rb)
                m_Inertia = centreInertia * (ownerMass / summedMass);
            else
                m_Inertia = centreInertia;
        }
        else
        {
            m_Inertia = rb && rb->IsInertiaOverridden() ? rb->GetInertiaOverride() : 1.0f;
        }
        m_Mass = ownerMass;
        m_InvInertia = 1.0f / m_Inertia;
    }
    m_InvMass = 1.0f / m_Mass;

    if (rb && rb->IsCentreOfMassOverridden())
        localCenter = rb->GetCentreOfMassOverride();

    Vector2f oldCenter = m_Sweep.c;
    m_Sweep.localCenter = localCenter;
    m_Sweep.c = Mul(m_Xf, m_Sweep.localCenter);
    m_Sweep.c0 = m_Sweep.c;
    m_LinearVelocity += Cross2D(m_AngularVelocity, m_Sweep.c - oldCenter);

    if (rb)
        rb->RebuildConstraints(false);
}

void SolverBody2D::RefreshProxies()
{
    Transform2D xf1;
    xf1.q.Set(m_Sweep.a0);
    xf1.p = m_Sweep.c0 - Mul(xf1.q, m_Sweep.localCenter);
    SolverBroadPhase2D* broadPhase = &m_World->m_ContactManager.m_BroadPhase;
    for (SolverFixture2D* f = m_FixtureList; f; f = f->m_Next)
        f->MoveProxies(broadPhase, xf1, m_Xf);
}

void SolverBody2D::PoseFromSweep()
{
    m_Xf.q.Set(m_Sweep.a);
    m_Xf.p = m_Sweep.c - Mul(m_Xf.q, m_Sweep.localCenter);
}

void SolverBody2D::AdvanceTo(float alpha)
{
    m_Sweep.AdvanceTo(alpha);
    m_Sweep.c = m_Sweep.c0;
    m_Sweep.a = m_Sweep.a0;
    PoseFromSweep();
}

bool SolverBody2D::CanCollideWith(const SolverBody2D* other) const
{
    if (m_Type == kSolverStaticBody && other->m_Type == kSolverStaticBody)
        return false;
    for (BodyJointLink2D* edge = m_JointList; edge; edge = edge->next)
    {
        if (edge->other == other && !edge->joint->m_CollideConnected)
            return false;
    }
    return true;
}
