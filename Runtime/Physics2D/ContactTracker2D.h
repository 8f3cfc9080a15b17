#pragma once
// The 2D contact filter and contact tracker. The filter decides which fixture pairs may
// touch; the tracker folds the solver's per-fixture contacts into one record per pair of
// colliders and, after each step, turns the records into the collision and trigger messages.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Collider2D;
class Rigidbody2D;
struct MonoObject;

struct ContactRecord2D
{
    enum State
    {
        kDead = 0,
        kEntered = 1,
        kExited = 2,
        kStaying = 3,
        kSuspended = 4
    };
    Rigidbody2D* rigidbody = nullptr;
    Rigidbody2D* otherRigidbody = nullptr;
    Collider2D* collider = nullptr;
    Collider2D* otherCollider = nullptr;
    int32_t pointCount = 0;
    int32_t fixtureContactCount = 0;
    Vector2f normal;
    Vector2f points[2];
    float separations[2] = {0.0f, 0.0f};
    Vector2f relativeVelocity;
    int32_t state = kDead;
    bool swapped = false;
    bool isTrigger = false;
    bool dispatched = false;
    bool enabled = false;
};

class ColliderContactFilter2D : public PairFilter2D
{
public:
    bool CanCollide(SolverFixture2D* fixtureA, SolverFixture2D* fixtureB) override;
};

class ContactTracker2D : public ContactEvents2D
{
public:
    // The pair key: the two colliders' instance IDs, the smaller first.
    typedef std::pair<int32_t, int32_t> PairKey;

    ~ContactTracker2D() override;

    void OnContactBegin(SolverContact2D* contact) override;
    void OnContactEnd(SolverContact2D* contact) override;
    void OnPreSolve(SolverContact2D* contact, const ContactManifold2D* oldManifold) override;
    void OnPostSolve(SolverContact2D*, const SolverContactImpulses2D*) override {}

    void DispatchMessages();
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    void SetPairStatesForCollider(const Collider2D& collider, int state);
    void RemovePairsOfCollider(const Collider2D& collider);
    void RemovePairsOfRigidbody(const Rigidbody2D& body);

    const std::map<PairKey, ContactRecord2D>& GetPairs() const { return m_Pairs; }
    static PairKey KeyOf(const Collider2D* a, const Collider2D* b);

private:
    void Deliver(ContactRecord2D& copy);

    std::map<PairKey, ContactRecord2D> m_Pairs;
    std::vector<ContactRecord2D> m_Pending;
};

// The managed "Collision2D" of a record, seen from the side its swapped flag names.
MonoObject* CreateCollisionObject(const ContactRecord2D& record);
