/*
 * Keeps the list of fixture pairs that may collide in the 2D solver and refreshes their contact
 * points. FindNewPairs hands the set to the broad phase, OnPair turns a reported proxy pair into a
 * pooled contact, and UpdateContacts later refreshes that contact or removes it once filtering or
 * its boxes reject the pair. A contact sits on three lists at once, the set's own and one for each
 * of its two bodies, so linking and unlinking must cover all three. Solver impulses live in the
 * manifold and are carried over from one refresh to the next.
 */
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cmath>
#include <new>

// The set's constructor points at these two shared statics, so a set does not own its filter or
// listener. Both pointers are tested before use: a null filter lets pairs through and a null
// listener means no events.
PairFilter2D SolverContactSet2D::s_DefaultFilter;
ContactEvents2D SolverContactSet2D::s_DefaultListener;

// A shared non-zero group decides alone: two fixtures in group 3 collide and two in group -3 do
// not, whatever their masks say. With groups 3 and 5, or both 0, the masks decide, and each side
// must accept the other's category, so one refusal is enough to block the pair.
bool PairFilter2D::CanCollide(SolverFixture2D* fixtureA, SolverFixture2D* fixtureB)
{
    const SolverFilter2D& filterA = fixtureA->m_Filter;
    const SolverFilter2D& filterB = fixtureB->m_Filter;
    if (filterA.group == filterB.group && filterA.group != 0)
        return filterA.group > 0;
    return (filterA.mask & filterB.category) != 0 && (filterA.category & filterB.mask) != 0;
}

// --- contact ----------------------------------------------------------------------------------

SolverContact2D::SolverContact2D(SolverFixture2D* fA, int childA, SolverFixture2D* fB, int childB,
                                 int pairKind)
{
    // kTouching starts clear, so the first Refresh that finds contact reports OnContactBegin.
    m_Flags = kEnabled;
    m_FixtureA = fA;
    m_FixtureB = fB;
    m_ChildA = childA;
    m_ChildB = childB;
    m_Manifold.pointCount = 0;
    m_Manifold.kind = ContactManifold2D::kCircles;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_LinkA = BodyContactLink2D{nullptr, nullptr, nullptr, nullptr};
    m_LinkB = BodyContactLink2D{nullptr, nullptr, nullptr, nullptr};
    m_ImpactCount = 0;
    m_ImpactTime = 1.0f;
    // Geometric mean, so a fixture with zero friction makes the pair frictionless: 0.4 and 0.9
    // give 0.6. Restitution below takes the larger value instead, so one bouncy fixture is enough.
    m_Friction = std::sqrt(fA->m_Friction * fB->m_Friction);
    m_Restitution = fA->m_Restitution > fB->m_Restitution ? fA->m_Restitution : fB->m_Restitution;
    m_TangentSpeed = 0.0f;
    m_PairKind = pairKind;
}

// The casts are unchecked: they rely on m_PairKind matching the shapes in their stored order,
// which MakeContact arranges by swapping the fixtures where needed.
void SolverContact2D::BuildManifold(ContactManifold2D* manifold, const Transform2D& xfA,
                                    const Transform2D& xfB)
{
    const SolverShape2D* shapeA = m_FixtureA->m_Shape;
    const SolverShape2D* shapeB = m_FixtureB->m_Shape;
    switch (m_PairKind)
    {
    case kCircleCircle:
        ManifoldCircleCircle(manifold, static_cast<const SolverCircleShape2D*>(shapeA), xfA,
                             static_cast<const SolverCircleShape2D*>(shapeB), xfB);
        break;
    case kPolygonCircle:
        ManifoldPolygonCircle(manifold, static_cast<const SolverPolygonShape2D*>(shapeA), xfA,
                              static_cast<const SolverCircleShape2D*>(shapeB), xfB);
        break;
    case kPolygonPolygon:
        ManifoldPolygonPolygon(manifold, static_cast<const SolverPolygonShape2D*>(shapeA), xfA,
                               static_cast<const SolverPolygonShape2D*>(shapeB), xfB);
        break;
    case kEdgeCircle:
        ManifoldEdgeCircle(manifold, static_cast<const SolverEdgeShape2D*>(shapeA), xfA,
                           static_cast<const SolverCircleShape2D*>(shapeB), xfB);
        break;
    case kEdgePolygon:
        ManifoldEdgePolygon(manifold, static_cast<const SolverEdgeShape2D*>(shapeA), xfA,
                            static_cast<const SolverPolygonShape2D*>(shapeB), xfB);
        break;
    case kChainCircle:
    case kChainPolygon:
    {
        const SolverChainShape2D* chain = static_cast<const SolverChainShape2D*>(shapeA);
        // A chain is collided one segment at a time. The segment picked by m_ChildA is written to
        // a local edge that lives only for this call, and the edge routines do the rest.
        SolverEdgeShape2D edge;
        chain->ChildEdge(&edge, m_ChildA);
        if (m_PairKind == kChainCircle)
            ManifoldEdgeCircle(manifold, &edge, xfA, static_cast<const SolverCircleShape2D*>(shapeB), xfB);
        else
            ManifoldEdgePolygon(manifold, &edge, xfA, static_cast<const SolverPolygonShape2D*>(shapeB), xfB);
        break;
    }
    default:
        manifold->pointCount = 0;
        break;
    }
}

namespace
{
struct PairRegistryEntry
{
    int pairKind; // -1: never collide
    // True when the fixtures must trade places so that the shape BuildManifold expects first
    // becomes A. A circle meeting a polygon finds kPolygonCircle with swapped set, so the polygon
    // is stored as A.
    bool swapped;
};
// Indexed [kind of fixture A][kind of fixture B]: circle, edge, polygon, chain.
const PairRegistryEntry kPairRegistry[4][4] = {
    {{SolverContact2D::kCircleCircle, false},
     {SolverContact2D::kEdgeCircle, true},
     {SolverContact2D::kPolygonCircle, true},
     {SolverContact2D::kChainCircle, true}},
    {{SolverContact2D::kEdgeCircle, false}, {-1, false}, {SolverContact2D::kEdgePolygon, false}, {-1, false}},
    {{SolverContact2D::kPolygonCircle, false},
     {SolverContact2D::kEdgePolygon, true},
     {SolverContact2D::kPolygonPolygon, false},
     {SolverContact2D::kChainPolygon, true}},
    {{SolverContact2D::kChainCircle, false},
     {-1, false},
     {SolverContact2D::kChainPolygon, false},
     {-1, false}},
};
} // namespace

// Returns null for pairs that never collide, such as edge against edge, before taking memory from
// the pool. The contact's fixture A may be the caller's fixture B, so callers must read the order
// back from the contact.
SolverContact2D* SolverContact2D::MakeContact(SolverFixture2D* fixtureA, int childA,
                                              SolverFixture2D* fixtureB, int childB, SmallBlockPool2D* pool)
{
    int kindA = fixtureA->m_Shape->m_Kind;
    int kindB = fixtureB->m_Shape->m_Kind;
    if (kindA < 0 || kindA >= 4 || kindB < 0 || kindB >= 4)
        return nullptr;
    const PairRegistryEntry& entry = kPairRegistry[kindA][kindB];
    if (entry.pairKind < 0)
        return nullptr;
    void* memory = pool->Allocate(sizeof(SolverContact2D));
    if (entry.swapped)
        return new (memory) SolverContact2D(fixtureB, childB, fixtureA, childA, entry.pairKind);
    return new (memory) SolverContact2D(fixtureA, childA, fixtureB, childB, entry.pairKind);
}

// The contact must already be off all lists, because its links are stored inside it. Bodies that
// were pressing on each other are woken, so that one resting on the other can react to losing its
// support.
void SolverContact2D::FreeContact(SolverContact2D* contact, SmallBlockPool2D* pool)
{
    SolverFixture2D* fixtureA = contact->m_FixtureA;
    SolverFixture2D* fixtureB = contact->m_FixtureB;
    if (contact->m_Manifold.pointCount > 0 && !fixtureA->m_Sensor && !fixtureB->m_Sensor)
    {
        fixtureA->m_Body->Wake();
        fixtureB->m_Body->Wake();
    }
    contact->~SolverContact2D();
    pool->Free(contact, sizeof(SolverContact2D));
}

// Recomputes touching state and contact points from the current body transforms, then reports
// changes to the listener. kEnabled is set again on each call unless kKeptDisabled is set, so
// clearing kEnabled alone lasts only until the next refresh.
void SolverContact2D::Refresh(ContactEvents2D* listener)
{
    ContactManifold2D oldManifold = m_Manifold;
    if ((m_Flags & kKeptDisabled) == 0)
        m_Flags |= kEnabled;

    bool touching = false;
    bool wasTouching = (m_Flags & kTouching) != 0;
    bool sensor = m_FixtureA->m_Sensor || m_FixtureB->m_Sensor;
    SolverBody2D* bodyA = m_FixtureA->m_Body;
    SolverBody2D* bodyB = m_FixtureB->m_Body;
    const Transform2D& xfA = bodyA->m_Xf;
    const Transform2D& xfB = bodyB->m_Xf;

    if (sensor)
    {
        touching = ShapesOverlap(m_FixtureA->m_Shape, m_ChildA, m_FixtureB->m_Shape, m_ChildB, xfA, xfB);
        // A sensor pair keeps no points, so it gets begin and end events but gives the solver
        // nothing to push on.
        m_Manifold.pointCount = 0;
    }
    else
    {
        BuildManifold(&m_Manifold, xfA, xfB);
        touching = m_Manifold.pointCount > 0;
        for (int i = 0; i < m_Manifold.pointCount; ++i)
        {
            ManifoldEntry2D* mp2 = m_Manifold.points + i;
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            // Points are matched by id rather than by index, since their order can change between
            // refreshes. If the old point at index 1 had impulse 3 and its id now appears at index
            // 0, that point starts with 3; a point with a new id starts at 0.
            uint32_t key2 = mp2->id.Key();
            for (int j = 0; j < oldManifold.pointCount; ++j)
            {
                const ManifoldEntry2D* mp1 = oldManifold.points + j;
                if (mp1->id.Key() == key2)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }
        // Only a change of touching state wakes the bodies, so a steadily resting pair is not kept
        // awake by its own refreshes.
        if (touching != wasTouching)
        {
            bodyA->Wake();
            bodyB->Wake();
        }
    }

    if (touching)
        m_Flags |= kTouching;
    else
        m_Flags &= ~kTouching;

    // kTouching is already up to date when the callbacks run. OnPreSolve repeats on each refresh
    // while a non-sensor pair touches and also receives the manifold as it was before.
    if (listener)
    {
        if (!wasTouching && touching)
            listener->OnContactBegin(this);
        if (wasTouching && !touching)
            listener->OnContactEnd(this);
        if (!sensor && touching)
            listener->OnPreSolve(this, &oldManifold);
    }
}

// --- contact manager --------------------------------------------------------------------------

SolverContactSet2D::SolverContactSet2D()
    : m_ContactFilter(&s_DefaultFilter), m_ContactListener(&s_DefaultListener)
{
}

void SolverContactSet2D::FindNewPairs()
{
    m_BroadPhase.GatherPairs(this);
}

void SolverContactSet2D::OnPair(void* proxyUserA, void* proxyUserB)
{
    SolverProxy2D* proxyA = (SolverProxy2D*)proxyUserA;
    SolverProxy2D* proxyB = (SolverProxy2D*)proxyUserB;
    SolverFixture2D* fixtureA = proxyA->fixture;
    SolverFixture2D* fixtureB = proxyB->fixture;
    int indexA = proxyA->childIndex;
    int indexB = proxyB->childIndex;
    SolverBody2D* bodyA = fixtureA->m_Body;
    SolverBody2D* bodyB = fixtureB->m_Body;
    if (bodyA == bodyB)
        return;

    // Searching one body's list is enough, since a contact is linked into both. Both fixture
    // orders are compared because MakeContact may have stored the pair swapped.
    for (BodyContactLink2D* edge = bodyB->m_ContactList; edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        SolverFixture2D* fA = edge->contact->m_FixtureA;
        SolverFixture2D* fB = edge->contact->m_FixtureB;
        int iA = edge->contact->m_ChildA;
        int iB = edge->contact->m_ChildB;
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->CanCollideWith(bodyA))
        return;
    if (m_ContactFilter && !m_ContactFilter->CanCollide(fixtureA, fixtureB))
        return;

    SolverContact2D* c = SolverContact2D::MakeContact(fixtureA, indexA, fixtureB, indexB, m_Allocator);
    if (c == nullptr)
        return;
    c->m_Flags |= SolverContact2D::kNew;

    // Read back the contact's own order, since MakeContact may have swapped it. m_LinkA must go on
    // the list of the contact's body A, because RemoveContact unlinks it from there.
    fixtureA = c->m_FixtureA;
    fixtureB = c->m_FixtureB;
    bodyA = fixtureA->m_Body;
    bodyB = fixtureB->m_Body;

    c->m_Prev = nullptr;
    c->m_Next = m_ContactList;
    if (m_ContactList)
        m_ContactList->m_Prev = c;
    m_ContactList = c;

    c->m_LinkA.contact = c;
    c->m_LinkA.other = bodyB;
    c->m_LinkA.prev = nullptr;
    c->m_LinkA.next = bodyA->m_ContactList;
    if (bodyA->m_ContactList)
        bodyA->m_ContactList->prev = &c->m_LinkA;
    bodyA->m_ContactList = &c->m_LinkA;

    c->m_LinkB.contact = c;
    c->m_LinkB.other = bodyA;
    c->m_LinkB.prev = nullptr;
    c->m_LinkB.next = bodyB->m_ContactList;
    if (bodyB->m_ContactList)
        bodyB->m_ContactList->prev = &c->m_LinkB;
    bodyB->m_ContactList = &c->m_LinkB;

    if (!fixtureA->m_Sensor && !fixtureB->m_Sensor)
    {
        bodyA->Wake();
        bodyB->Wake();
    }
    ++m_ContactCount;
}

// The contact must belong to this set, and the pointer is dead on return. The end event goes out
// first, while the contact is still linked and whole; the memory is freed last because the
// unlinking reads the links inside it.
void SolverContactSet2D::RemoveContact(SolverContact2D* c)
{
    SolverBody2D* bodyA = c->m_FixtureA->m_Body;
    SolverBody2D* bodyB = c->m_FixtureB->m_Body;
    if (m_ContactListener && c->IsTouching())
        m_ContactListener->OnContactEnd(c);

    if (c->m_Prev)
        c->m_Prev->m_Next = c->m_Next;
    if (c->m_Next)
        c->m_Next->m_Prev = c->m_Prev;
    if (c == m_ContactList)
        m_ContactList = c->m_Next;

    if (c->m_LinkA.prev)
        c->m_LinkA.prev->next = c->m_LinkA.next;
    if (c->m_LinkA.next)
        c->m_LinkA.next->prev = c->m_LinkA.prev;
    if (&c->m_LinkA == bodyA->m_ContactList)
        bodyA->m_ContactList = c->m_LinkA.next;

    if (c->m_LinkB.prev)
        c->m_LinkB.prev->next = c->m_LinkB.next;
    if (c->m_LinkB.next)
        c->m_LinkB.next->prev = c->m_LinkB.prev;
    if (&c->m_LinkB == bodyB->m_ContactList)
        bodyB->m_ContactList = c->m_LinkB.next;

    SolverContact2D::FreeContact(c, m_Allocator);
    --m_ContactCount;
}

void SolverContactSet2D::UpdateContacts(bool onlyNew)
{
    SolverContact2D* c = m_ContactList;
    while (c)
    {
        // Taken before anything else because RemoveContact frees c along with its m_Next.
        SolverContact2D* next = c->m_Next;
        bool wasNew = (c->m_Flags & SolverContact2D::kNew) != 0;
        c->m_Flags &= ~SolverContact2D::kNew;
        // With onlyNew set, contacts that are neither new nor waiting to be filtered again are
        // skipped. kNew is cleared on the first visit either way, so a contact counts as new for
        // one pass only.
        if (onlyNew && !wasNew && (c->m_Flags & SolverContact2D::kRefilter) == 0)
        {
            c = next;
            continue;
        }
        SolverFixture2D* fixtureA = c->m_FixtureA;
        SolverFixture2D* fixtureB = c->m_FixtureB;
        SolverBody2D* bodyA = fixtureA->m_Body;
        SolverBody2D* bodyB = fixtureB->m_Body;

        // Filter rules are tested again only on request. A pair that still passes drops the flag
        // and goes on to the normal checks; a rejected pair is removed even if both bodies sleep.
        if (c->m_Flags & SolverContact2D::kRefilter)
        {
            if (!bodyB->CanCollideWith(bodyA) ||
                (m_ContactFilter && !m_ContactFilter->CanCollide(fixtureA, fixtureB)))
            {
                RemoveContact(c);
                c = next;
                continue;
            }
            c->m_Flags &= ~SolverContact2D::kRefilter;
        }

        // A static body never counts as active, so a sleeping box on static ground is skipped and
        // keeps its manifold, impulses included, for when it wakes.
        bool activeA = bodyA->IsAwake() && bodyA->m_Type != kSolverStaticBody;
        bool activeB = bodyB->IsAwake() && bodyB->m_Type != kSolverStaticBody;
        if (!activeA && !activeB)
        {
            c = next;
            continue;
        }

        int proxyIdA = fixtureA->m_Proxies[c->m_ChildA].proxyId;
        int proxyIdB = fixtureB->m_Proxies[c->m_ChildB].proxyId;
        // The contact lives as long as the broad-phase boxes overlap, even if the shapes
        // themselves are apart, so touching can begin and end many times on one contact.
        if (!m_BroadPhase.FatBoxesOverlap(proxyIdA, proxyIdB))
        {
            RemoveContact(c);
            c = next;
            continue;
        }
        c->Refresh(m_ContactListener);
        c = next;
    }
}
