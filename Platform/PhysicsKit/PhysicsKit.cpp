#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <cstdlib>

// Scenes and their step: the Bullet world, pair cache and dispatcher the kit puts under a
// scene, the step and the reports after it, the foundation and physics objects, and the call log.

namespace physx
{
namespace
{
bool s_CallLogEnabled = false;
std::vector<PxCallRecord> s_CallLog;
std::mutex s_CallLogMutex;

PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;

// The allocator of the first foundation serves Bullet for the rest of the process: blocks
// made while a foundation lived may be freed after it was released.
PxAllocatorCallback* s_BulletAllocator = nullptr;

void* BulletAllocate(size_t size, int alignment)
{
    (void)alignment; // every block is 16-aligned, the most Bullet asks for
    return s_BulletAllocator->allocate(size, "bullet", __FILE__, __LINE__);
}
void BulletFree(void* pointer)
{
    if (pointer != nullptr)
        s_BulletAllocator->deallocate(pointer);
}
// The first allocator offered (a foundation's or a configuration built ahead) becomes Bullet's.
void OfferBulletAllocator(PxAllocatorCallback& allocator)
{
    if (s_BulletAllocator != nullptr)
        return;
    s_BulletAllocator = &allocator;
    btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
}
} // namespace

void LogCall(const char* name, const void* object)
{
    if (!s_CallLogEnabled)
        return;
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLog.push_back(PxCallRecord{name, object});
}

void ReportError(int code, const char* message)
{
    if (s_Foundation != nullptr && (s_Foundation->getErrorLevel() & code) != 0)
        s_Foundation->getErrorCallback().reportError(code, message, __FILE__, 0);
}

// The broad phase's pairs, with the partners of every proxy, so that the pairs of one proxy
// are visited without a walk over all pairs: when its object leaves the world, and when its
// shape changes and its pairs' collision algorithms are cleared. Each pair knows where each
// proxy stands in the other's list, so that a pair leaves both lists in constant time (a
// floor may have thousands of partners).
class KitPairCache : public btHashedOverlappingPairCache
{
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
    {
        const int before = getNumOverlappingPairs();
        btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        if (getNumOverlappingPairs() > before)
            Link(proxy0, proxy1);
        return pair;
    }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                btDispatcher* dispatcher) override
    {
        const int before = getNumOverlappingPairs();
        void* info = btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
        if (getNumOverlappingPairs() < before)
            Unlink(proxy0, proxy1);
        return info;
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        auto found = m_Partners.find(proxy);
        if (found == m_Partners.end())
            return;
        const std::vector<btBroadphaseProxy*> partners = found->second;
        for (btBroadphaseProxy* partner : partners)
            removeOverlappingPair(proxy, partner, dispatcher);
    }
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        auto found = m_Partners.find(proxy);
        if (found == m_Partners.end())
            return;
        for (btBroadphaseProxy* partner : found->second)
            if (btBroadphasePair* pair = findPair(proxy, partner))
                cleanOverlappingPair(*pair, dispatcher);
    }

private:
    using Key = std::pair<const btBroadphaseProxy*, const btBroadphaseProxy*>;
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.first) * 31u ^ std::hash<const void*>()(key.second);
        }
    };
    // Where each proxy of a pair stands in the other's list: first's place in second's
    // list, and second's place in first's.
    struct Places
    {
        uint32_t firstInSecond;
        uint32_t secondInFirst;
    };
    static Key KeyOf(const btBroadphaseProxy* a, const btBroadphaseProxy* b)
    {
        return std::less<const btBroadphaseProxy*>()(a, b) ? Key(a, b) : Key(b, a);
    }
    // The place of partner in owner's list, in the pair's record.
    static uint32_t& PlaceOf(Places& places, const Key& key, const btBroadphaseProxy* owner)
    {
        return owner == key.first ? places.secondInFirst : places.firstInSecond;
    }
    void Link(btBroadphaseProxy* a, btBroadphaseProxy* b)
    {
        const Key key = KeyOf(a, b);
        std::vector<btBroadphaseProxy*>& first = m_Partners[key.first];
        std::vector<btBroadphaseProxy*>& second = m_Partners[key.second];
        m_Places[key] = Places{static_cast<uint32_t>(second.size()), static_cast<uint32_t>(first.size())};
        first.push_back(const_cast<btBroadphaseProxy*>(key.second));
        second.push_back(const_cast<btBroadphaseProxy*>(key.first));
    }
    void Unlink(btBroadphaseProxy* a, btBroadphaseProxy* b)
    {
        const Key key = KeyOf(a, b);
        auto found = m_Places.find(key);
        if (found == m_Places.end())
            return;
        const Places places = found->second;
        m_Places.erase(found);
        Drop(key.first, places.secondInFirst);
        Drop(key.second, places.firstInSecond);
    }
    // Takes the entry at the place out of the owner's list: the last one moves there.
    void Drop(const btBroadphaseProxy* owner, uint32_t place)
    {
        auto found = m_Partners.find(owner);
        std::vector<btBroadphaseProxy*>& list = found->second;
        const uint32_t last = static_cast<uint32_t>(list.size() - 1);
        if (place != last)
        {
            list[place] = list[last];
            PlaceOf(m_Places.find(KeyOf(owner, list[place]))->second, KeyOf(owner, list[place]), owner) =
                place;
        }
        list.pop_back();
        if (list.empty())
            m_Partners.erase(found);
    }

    std::unordered_map<const btBroadphaseProxy*, std::vector<btBroadphaseProxy*>> m_Partners;
    std::unordered_map<Key, Places, KeyHash> m_Places;
};

namespace
{
// The scene's dispatcher: a manifold that goes away outside the narrow phase of awake bodies
// may have been one of a sleeping pair, which Report then no longer keeps unexamined.
class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(PxSceneImpl& scene, btCollisionConfiguration* configuration)
        : btCollisionDispatcher(configuration), m_Scene(scene)
    {
    }
    void releaseManifold(btPersistentManifold* manifold) override
    {
        if (!m_Scene.stepping || (!m_Scene.AwakeInLastStep(manifold->getBody0()) &&
                                  !m_Scene.AwakeInLastStep(manifold->getBody1())))
            m_Scene.frozenPairsStale = true;
        btCollisionDispatcher::releaseManifold(manifold);
    }

private:
    PxSceneImpl& m_Scene;
};
} // namespace

bool PxSceneImpl::AwakeInLastStep(const btCollisionObject* object) const
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body == nullptr || body->getUserIndex2() == stepSerial;
}

bool PxSceneImpl::PairFrozen(const KnownPair& pair) const
{
    return !pair.a->IsTrigger() && !pair.b->IsTrigger() && !AwakeInLastStep(pair.a->actor->impl()->body) &&
           !AwakeInLastStep(pair.b->actor->impl()->body);
}

// Tasks

void PxBaseTask::release() {}
void PxBaseTask::addReference()
{
    __atomic_add_fetch(&m_References, 1, __ATOMIC_ACQ_REL);
}
void PxBaseTask::removeReference()
{
    if (__atomic_sub_fetch(&m_References, 1, __ATOMIC_ACQ_REL) == 0)
    {
        run();
        release();
    }
}
int PxBaseTask::getReference() const
{
    return __atomic_load_n(&m_References, __ATOMIC_ACQUIRE);
}

namespace
{
// The step of a scene as one task of the dispatcher.
struct StepTask : PxBaseTask
{
    PxSceneImpl* scene = nullptr;
    void run() override
    {
        scene->StepWorld(scene->stepDt);
        PxBaseTask* completion = scene->completion;
        scene->completion = nullptr;
        scene->stepDone.store(true, std::memory_order_release);
        if (completion != nullptr)
            completion->removeReference();
    }
    const char* getName() const override { return "Simulation Step"; }
    void release() override { delete this; }
};
} // namespace

// Contact pairs

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    const PxU32 count = std::min(contactCount, bufferSize);
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = points[i];
    return count;
}

void PxSceneImpl::ForgetShape(PxShapeImpl* shape)
{
    forgottenPairs.insert(shape->serial);
    // Without reports (no steps), the known pairs are cleared of them once they outnumber
    // the pairs.
    if (forgottenPairs.size() > pairs.size())
    {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [this](const KnownPair& pair) { return Forgotten(pair); }),
                    pairs.end());
        forgottenPairs.clear();
    }
    forgottenFilters.insert(shape->serial);
    if (forgottenFilters.size() > 16 && 2 * forgottenFilters.size() > filterCache.size())
    {
        for (auto it = filterCache.begin(); it != filterCache.end();)
            it = forgottenFilters.count(it->first.first) != 0 || forgottenFilters.count(it->first.second) != 0
                     ? filterCache.erase(it)
                     : std::next(it);
        forgottenFilters.clear();
    }
}

void PxSceneImpl::AddActorToList(PxRigidActor& actor)
{
    actor.impl()->sceneSlot = actors.size();
    actors.push_back(&actor);
}

void PxSceneImpl::RemoveActorFromList(PxActorImpl& actor)
{
    actors[actor.sceneSlot] = nullptr;
    if (++actorHoles * 2 <= actors.size())
        return;
    size_t kept = 0;
    for (PxRigidActor* other : actors)
        if (other != nullptr)
        {
            other->impl()->sceneSlot = kept;
            actors[kept++] = other;
        }
    actors.resize(kept);
    actorHoles = 0;
}

void PxSceneImpl::BeforeBroadPhasePass()
{
    // Only a pass puts leaves into the fixed tree: what it lost since the last pass left it
    // (removed, or moved back to the moving tree).
    const int leaves = broadphase->m_sets[1].m_leaves;
    if (leaves < fixedTreeLeaves)
        fixedTreeChurn += size_t(fixedTreeLeaves - leaves);
    // This pass would move the proxies of the next stage (those that stayed put for as many
    // passes as there are stages) into the fixed tree, one insertion at a time. A few are
    // left to it. Many (a level's colliders) are moved here, as the pass moves them, but
    // with the fixed tree rebuilt each time it has doubled, so that no insertion descends
    // a tree grown lopsided by the ones before; the pass then finds the stage empty.
    const int next = (broadphase->m_stageCurrent + 1) % btDbvtBroadphase::STAGECOUNT;
    size_t entering = 0;
    for (const btDbvtProxy* proxy = broadphase->m_stageRoots[next]; proxy != nullptr; proxy = proxy->links[1])
        ++entering;
    fixedTreeChurn += entering;
    if (entering < kFixedTreeRebuildChurn)
        return;
    btDbvt& fixed = broadphase->m_sets[1];
    btDbvtProxy*& resting = broadphase->m_stageRoots[btDbvtBroadphase::STAGECOUNT];
    int rebuiltAt = fixed.m_leaves;
    btDbvtProxy* proxy = broadphase->m_stageRoots[next];
    broadphase->m_stageRoots[next] = nullptr;
    while (proxy != nullptr)
    {
        btDbvtProxy* following = proxy->links[1];
        proxy->links[0] = nullptr;
        proxy->links[1] = resting;
        if (resting != nullptr)
            resting->links[0] = proxy;
        resting = proxy;
        broadphase->m_sets[0].remove(proxy->leaf);
        proxy->leaf = fixed.insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
        proxy->stage = btDbvtBroadphase::STAGECOUNT;
        if (fixed.m_leaves >= 2 * rebuiltAt + int(kFixedTreeRebuildChurn))
        {
            fixed.optimizeTopDown(kFixedTreeBottomUpLeaves);
            rebuiltAt = fixed.m_leaves;
        }
        proxy = following;
    }
    broadphase->m_fixedleft = fixed.m_leaves;
    broadphase->m_needcleanup = true;
}

void PxSceneImpl::AfterBroadPhasePass()
{
    btDbvt& fixed = broadphase->m_sets[1];
    if (fixedTreeChurn >= kFixedTreeRebuildChurn && fixedTreeChurn * 4 >= size_t(fixed.m_leaves))
    {
        fixed.optimizeTopDown(kFixedTreeBottomUpLeaves);
        fixedTreeChurn = 0;
        ++fixedTreeRebuilds;
    }
    fixedTreeLeaves = fixed.m_leaves;
    movingTreeLeaves = broadphase->m_sets[0].m_leaves;
}

void PxSceneImpl::AfterObjectAdded()
{
    btDbvt& moving = broadphase->m_sets[0];
    if (size_t(moving.m_leaves) < kFixedTreeRebuildChurn || moving.m_leaves < 2 * movingTreeLeaves)
        return;
    moving.optimizeTopDown(kFixedTreeBottomUpLeaves);
    movingTreeLeaves = moving.m_leaves;
}

void PxSceneImpl::PrepareStep()
{
    int iterations = 1;
    for (PxRigidActor* actor : actors)
    {
        if (actor == nullptr || !actor->isRigidDynamic())
            continue;
        PxActorImpl& a = *actor->impl();
        iterations = std::max<int>(iterations, static_cast<int>(a.positionIterations));
        if (a.Kinematic() && a.hasTarget)
        {
            a.pose = a.target;
            a.body->setWorldTransform(a.BodyTransform());
            // Its trigger shapes are at the target in this step's tests, as its solid ones are.
            a.UpdateFollowers();
        }
    }
    world->getSolverInfo().m_numIterations = iterations;
}

void PxActorImpl::AfterStep()
{
    PoseFromBody();
    hasTarget = false;
    // A kinematic body's velocity is its move of this step; it is done.
    if (Kinematic())
    {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    const btVector3 w = body->getAngularVelocity();
    const float speed = w.length();
    if (speed > maxAngularVelocity && speed > 0.0f)
        body->setAngularVelocity(w * (maxAngularVelocity / speed));
    // The step's bounds were those before the solve moved the body (and where Bullet predicted
    // it): queries until the next step find it where it is.
    if (inWorld)
        RefreshBounds(*scene->impl()->world, *body);
    UpdateFollowers();
}

// Only the world's moving bodies that are awake after the step can have moved: a static actor
// moves only when told to, and Bullet puts bodies to sleep before it integrates them. A
// joint's projection may also have moved a sleeping body back into its limits.
void PxSceneImpl::FinishStep()
{
    const btAlignedObjectArray<btRigidBody*>& moving = world->MovingBodies();
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->isActive())
            if (const auto* record = static_cast<const ObjectRecord*>(moving[i]->getUserPointer()))
                record->actor->AfterStep();
    for (PxJointImpl* joint : joints)
        for (PxRigidActor* actor : joint->actors)
            if (actor != nullptr && actor->isRigidDynamic() && !actor->impl()->body->isActive())
                actor->impl()->AfterStep();
    CheckJoints();
}

namespace
{
PxShapeImpl* ShapeOfPoint(const btCollisionObject* object, int index)
{
    auto* record = static_cast<const ObjectRecord*>(object->getUserPointer());
    if (record == nullptr)
        return nullptr;
    if (record->shape != nullptr)
        return record->shape;
    if (record->actor->lone != nullptr)
        return record->actor->lone;
    for (PxShape* shape : record->actor->shapes)
        if (shape->impl()->childIndex == index || (index < 0 && shape->impl()->childIndex == 0))
            return shape->impl();
    return nullptr;
}
} // namespace

// Reports after a step: every manifold's points are grouped per shape pair and compared with
// the pairs that touched after the previous step: new pairs are found, old ones persist, the
// missing ones are lost. Each pair reports only the events its filter flags ask for, and its
// points are gathered only when it reports them: a scene whose bodies nobody listens to pays
// for one sorted list of touching points (kept between steps) and the walk over its pairs.
// The narrow phase leaves the manifold of two bodies that both sleep as it was, so while no
// such manifold went away, no filter or contact offset changed and no pair asks to hear that
// it persists, the pairs of sleeping bodies stand as they were without being looked at: only
// the manifolds of awake bodies are grouped and sorted, and a step in which nothing was awake
// costs nothing here.
void PxSceneImpl::Report()
{
    ReportBrokenJoints();
    const bool keepFrozen = !frozenPairsStale && stepsSinceReport <= 1 &&
                            filterChangesSeen == s_FilterChanges && persistingPairs == 0;
    frozenPairsStale = false;
    stepsSinceReport = 0;
    filterChangesSeen = s_FilterChanges;
    if (keepFrozen && awakeBodies == 0 && followers == 0 && forgottenPairs.empty())
        return;
    GatherTouchPoints(keepFrozen);
    std::vector<PairEvent> events;
    MergeTouchesIntoPairs(keepFrozen, events);
    if (callback == nullptr)
        return;
    SendPairEvents(events);
}

// Tells the callback which joints broke in the last step.
void PxSceneImpl::ReportBrokenJoints()
{
    if (!broken.empty())
    {
        std::vector<PxConstraintInfo> infos;
        for (PxJointImpl* joint : broken)
        {
            PxConstraintInfo info;
            info.externalReference = joint->owner;
            infos.push_back(info);
        }
        broken.clear();
        if (callback != nullptr)
            callback->onConstraintBreak(infos.data(), static_cast<PxU32>(infos.size()));
    }
}

void PxSceneImpl::GatherTouchPoints(bool keepFrozen)
{
    // The touching points in pair order, the points of a pair in manifold order: one entry
    // for the points of a manifold that follow one another with the same pair (usually all).
    std::vector<TouchPoint>& touches = touchPoints;
    touches.clear();
    const int manifoldCount = dispatcher->getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (keepFrozen && !AwakeInLastStep(manifold->getBody0()) && !AwakeInLastStep(manifold->getBody1()))
            continue;
        TouchPoint* entry = nullptr;
        // The points of a manifold mostly name the same child shapes: each side's shape is
        // looked up again only when its index changes.
        int index0 = 0, index1 = 0;
        PxShapeImpl* a = nullptr;
        PxShapeImpl* b = nullptr;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (p == 0 || point.m_index0 != index0)
                a = ShapeOfPoint(manifold->getBody0(), index0 = point.m_index0);
            if (p == 0 || point.m_index1 != index1)
                b = ShapeOfPoint(manifold->getBody1(), index1 = point.m_index1);
            if (a == nullptr || b == nullptr || a->actor == b->actor)
                continue;
            if (point.getDistance() > a->contactOffset + b->contactOffset)
                continue;
            const bool swap = b->serial < a->serial;
            PxShapeImpl* first = swap ? b : a;
            PxShapeImpl* second = swap ? a : b;
            const std::pair<uint64_t, uint64_t> key(first->serial, second->serial);
            if (entry != nullptr && entry->key == key)
            {
                entry->points |= 1u << p;
                continue;
            }
            touches.push_back(TouchPoint{key, first, second, manifold, touches.size(), 1u << p, swap});
            entry = &touches.back();
        }
    }
    std::sort(touches.begin(), touches.end(),
              [](const TouchPoint& x, const TouchPoint& y)
              { return x.key != y.key ? x.key < y.key : x.sequence < y.sequence; });
}

void PxSceneImpl::MergeTouchesIntoPairs(bool keepFrozen, std::vector<PairEvent>& events)
{
    const std::vector<TouchPoint>& touches = touchPoints;
    // The pairs no touch was seen for are lost, unless both of their bodies slept through the
    // step: the touching pairs and the known pairs are both in pair order, so one walk meets
    // every known pair once.
    std::vector<KnownPair>& next = nextPairs;
    next.clear();
    size_t persisting = 0;
    auto keep = [&next, &persisting](const KnownPair& pair)
    {
        next.push_back(pair);
        if ((pair.state.pairFlags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0 && !pair.a->IsTrigger() &&
            !pair.b->IsTrigger())
            ++persisting;
    };
    // A pair of a shape that left the scene goes without a word (its shapes may be gone).
    auto settle = [this, &events, keepFrozen, &keep](const KnownPair& pair)
    {
        if (Forgotten(pair))
            return;
        if (keepFrozen && PairFrozen(pair))
            return keep(pair);
        const PxU32 flags = Filter(*pair.a, *pair.b).pairFlags;
        if (pair.state.touching && (flags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            events.push_back(
                PairEvent{pair.state.creation, pair.a, pair.b, PxPairFlag::eNOTIFY_TOUCH_LOST, flags, 0, 0});
    };
    size_t known = 0;
    for (size_t begin = 0; begin < touches.size();)
    {
        const std::pair<uint64_t, uint64_t> key = touches[begin].key;
        size_t end = begin + 1;
        while (end < touches.size() && touches[end].key == key)
            ++end;
        while (known < pairs.size() && pairs[known].key < key)
            settle(pairs[known++]);
        KnownPair pair{key, touches[begin].a, touches[begin].b, PairState()};
        if (known < pairs.size() && pairs[known].key == key)
        {
            // A shape that left the scene and came back makes its pairs anew.
            if (!Forgotten(pairs[known]))
                pair.state = pairs[known].state;
            ++known;
        }
        PairState& state = pair.state;
        if (state.creation == 0)
            state.creation = nextPairSerial++;
        if (!state.filtered || state.generation0 != pair.a->filterGeneration ||
            state.generation1 != pair.b->filterGeneration)
        {
            const FilterResult& filter = Filter(*pair.a, *pair.b);
            state.filtered = true;
            state.generation0 = filter.generation0;
            state.generation1 = filter.generation1;
            state.pairFlags = filter.pairFlags;
        }
        const PxU32 flags = state.pairFlags;
        const PxU32 happened =
            state.touching ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        const bool trigger = pair.a->IsTrigger() || pair.b->IsTrigger();
        state.touching = true;
        if ((flags & happened) != 0 && !(trigger && happened == PxPairFlag::eNOTIFY_TOUCH_PERSISTS))
            events.push_back(PairEvent{state.creation, pair.a, pair.b, happened, flags, begin, end});
        keep(pair);
        begin = end;
    }
    while (known < pairs.size())
        settle(pairs[known++]);
    pairs.swap(next);
    persistingPairs = persisting;
    forgottenPairs.clear();
}

void PxSceneImpl::SendPairEvents(std::vector<PairEvent>& events)
{
    const std::vector<TouchPoint>& touches = touchPoints;
    // Every pair has its own creation number: the order is total.
    std::sort(events.begin(), events.end(),
              [](const PairEvent& x, const PairEvent& y) { return x.order < y.order; });
    std::vector<PxContactPairPoint> points;
    for (const PairEvent& event : events)
    {
        if (event.a->IsTrigger() || event.b->IsTrigger())
        {
            PxTriggerPair pair;
            const bool firstIsTrigger = event.a->IsTrigger();
            pair.triggerShape = firstIsTrigger ? event.a->owner : event.b->owner;
            pair.otherShape = firstIsTrigger ? event.b->owner : event.a->owner;
            pair.status = event.events;
            callback->onTrigger(&pair, 1);
            continue;
        }
        PxContactPairHeader header;
        header.actors[0] = event.a->actor;
        header.actors[1] = event.b->actor;
        for (int side = 0; side < 2; ++side)
        {
            const PxRigidActor* actor = header.actors[side];
            if (actor == nullptr || !actor->isRigidDynamic())
                continue;
            const PxActorImpl& a = *actor->impl();
            header.preSolverVelocities[side] =
                FromBt(AwakeInLastStep(a.body) ? a.preSolverVelocity : a.body->getLinearVelocity());
        }
        PxContactPair pair;
        pair.shapes[0] = event.a->owner;
        pair.shapes[1] = event.b->owner;
        pair.events = event.events;
        if (event.end > event.begin && (event.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) != 0)
        {
            points.clear();
            bool impulses = false;
            for (size_t i = event.begin; i < event.end; ++i)
                for (int p = 0; p < touches[i].manifold->getNumContacts(); ++p)
                {
                    if ((touches[i].points & (1u << p)) == 0)
                        continue;
                    const btManifoldPoint& point = touches[i].manifold->getContactPoint(p);
                    const bool swap = touches[i].swap;
                    PxContactPairPoint out;
                    out.position = FromBt(swap ? point.m_positionWorldOnA : point.m_positionWorldOnB);
                    const btVector3 normal = swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                    out.normal = FromBt(normal);
                    out.separation = point.getDistance();
                    out.impulse = FromBt(normal * point.getAppliedImpulse());
                    impulses = impulses || point.getAppliedImpulse() != 0.0f;
                    points.push_back(out);
                }
            pair.contactCount = static_cast<PxU32>(points.size());
            pair.points = points.data();
            if (impulses)
                pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
        }
        callback->onContact(header, &pair, 1);
    }
}

namespace
{
// One collision configuration kept from the last released scene for the next one. Its
// constructor writes every block of its contact and algorithm pools (some megabytes), which
// made each scene re-creation (a single scene load recreates an empty scene) cost milliseconds
// of page faults. A released scene has returned every block to the pools, so the next scene
// starts from the same state a new configuration has.
std::mutex s_SpareConfigurationLock;
btDefaultCollisionConfiguration* s_SpareConfiguration = nullptr;

// A character controller's body goes into the broad phase's controllers' tree, under its
// manager; its trigger shapes' objects (it has none of its own) and every other object do not.
const void* ControllerBodyOwner(const btCollisionObject& object)
{
    const auto* record = static_cast<const ObjectRecord*>(object.getUserPointer());
    if (record == nullptr || record->shape != nullptr || record->actor == nullptr ||
        record->actor->controller == nullptr)
        return nullptr;
    return record->actor->controllerOwner;
}

// A configuration built ahead on a thread of the kit's own (PxPrepareCollisionConfiguration):
// queued until that thread begins, building while it runs. Whoever moves it out of kQueued
// first does the build: the thread, or a scene created before the thread had a processor
// (which then builds its own rather than wait for the thread to be scheduled). The lock and
// this word destroy nothing at exit, so a thread still running then touches live objects.
enum PreparationState : int
{
    kNoPreparation,
    kPreparationQueued,
    kPreparationBuilding,
};
std::atomic<int> s_Preparation{kNoPreparation};

void GiveBackCollisionConfiguration(btDefaultCollisionConfiguration* configuration);

void BuildPreparedConfiguration()
{
    int queued = kPreparationQueued;
    if (!s_Preparation.compare_exchange_strong(queued, kPreparationBuilding))
        return; // a scene or a release came first
    GiveBackCollisionConfiguration(new btDefaultCollisionConfiguration());
    s_Preparation.store(kNoPreparation);
    s_Preparation.notify_all();
}

// Afterwards no build runs or will run: a queued one is dropped, one under way waited for.
void SettlePreparation()
{
    for (;;)
    {
        int state = s_Preparation.load();
        if (state == kNoPreparation)
            return;
        if (state == kPreparationQueued)
        {
            if (s_Preparation.compare_exchange_strong(state, kNoPreparation))
                return;
            continue;
        }
        s_Preparation.wait(state);
    }
}

btDefaultCollisionConfiguration* TakeCollisionConfiguration()
{
    SettlePreparation();
    {
        std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
        if (s_SpareConfiguration != nullptr)
            return std::exchange(s_SpareConfiguration, nullptr);
    }
    return new btDefaultCollisionConfiguration();
}

void GiveBackCollisionConfiguration(btDefaultCollisionConfiguration* configuration)
{
    {
        std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
        if (s_SpareConfiguration == nullptr)
        {
            s_SpareConfiguration = configuration;
            return;
        }
    }
    delete configuration;
}

void FreeSpareCollisionConfiguration()
{
    std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
    delete std::exchange(s_SpareConfiguration, nullptr);
}

void ReleaseSpareAtExit()
{
    PxReleaseSpareCollisionConfiguration();
}

// A child forked during a build has no thread to finish it: it forgets the build (what was
// made of it stays unreachable in the child), and the lock is held across the fork so that
// the child's copy is not left locked by the thread.
void LockSpareBeforeFork()
{
    s_SpareConfigurationLock.lock();
}
void UnlockSpareAfterFork()
{
    s_SpareConfigurationLock.unlock();
}
void ForgetBuildInChild()
{
    s_SpareConfigurationLock.unlock();
    int building = kPreparationBuilding;
    s_Preparation.compare_exchange_strong(building, kNoPreparation);
}
} // namespace

void PxPrepareCollisionConfiguration(PxAllocatorCallback& allocator)
{
    OfferBulletAllocator(allocator);
    {
        std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
        if (s_SpareConfiguration != nullptr)
            return;
    }
    int none = kNoPreparation;
    if (!s_Preparation.compare_exchange_strong(none, kPreparationQueued))
        return;
    // An exit while the thread builds would otherwise free the allocator's heaps under it: the
    // handler, registered after the allocator was made, runs before the allocator goes.
    static const bool s_Handlers =
        std::atexit(&ReleaseSpareAtExit) == 0 &&
        pthread_atfork(&LockSpareBeforeFork, &UnlockSpareAfterFork, &ForgetBuildInChild) == 0;
    (void)s_Handlers;
    const auto build = [](void*) -> void*
    {
        pthread_setname_np(pthread_self(), "PhysicsPools");
        BuildPreparedConfiguration();
        return nullptr;
    };
    // The thread starts on another processor than this one's, when the process may use another:
    // started beside its creator, it took the processor from the main thread for its whole build.
    // That is a preference: where the thread may not be given those processors (the C library
    // then refuses the thread), it starts without them.
    cpu_set_t processors;
    const int current = sched_getcpu();
    const bool offThisProcessor = current >= 0 &&
                                  sched_getaffinity(0, sizeof(processors), &processors) == 0 &&
                                  CPU_ISSET(current, &processors) && CPU_COUNT(&processors) > 1;
    if (offThisProcessor)
        CPU_CLR(current, &processors);
    // The thread takes no signal sent to the process: those stay with the threads that expect
    // them (the player's stop handlers, the runtime's own). Its own faults it takes, as the audio
    // start's thread does: a blocked fault signal ends the process at once, past the crash handler.
    sigset_t all, previous;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int error = 0;
    for (const bool chooseProcessors : {offThisProcessor, false})
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        if (chooseProcessors)
            pthread_attr_setaffinity_np(&attributes, sizeof(processors), &processors);
        pthread_t thread;
        error = pthread_create(&thread, &attributes, build, nullptr);
        pthread_attr_destroy(&attributes);
        if (error == 0 || !chooseProcessors)
            break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0)
        s_Preparation.store(kNoPreparation); // no thread: the first scene builds its own
}

bool PxWaitForPreparedCollisionConfiguration()
{
    for (int state = s_Preparation.load(); state != kNoPreparation; state = s_Preparation.load())
        s_Preparation.wait(state);
    std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
    return s_SpareConfiguration != nullptr;
}

void PxReleaseSpareCollisionConfiguration()
{
    SettlePreparation();
    FreeSpareCollisionConfiguration();
}

PxScene::~PxScene()
{
    if (m_Impl == nullptr)
        return;
    // Actors still in the scene leave it, the last added first.
    const std::vector<PxRigidActor*> left(m_Impl->actors);
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        if (*it != nullptr)
            removeActor(**it, false);
    while (!m_Impl->cloths.empty())
        removeActor(*m_Impl->cloths.back());
    delete m_Impl->world;
    delete m_Impl->solver;
    delete m_Impl->broadphase;
    delete m_Impl->pairCache;
    delete m_Impl->dispatcher;
    GiveBackCollisionConfiguration(m_Impl->configuration);
    delete m_Impl->pairFilter;
    delete m_Impl;
}

void PxScene::release()
{
    LogCall("releaseScene", this);
    fetchResults(true);
    delete this;
}

void PxScene::addActor(PxRigidActor& actor)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxScene::addActor: the actor is already in a scene");
    LogCall("addActor", &actor);
    a.scene = this;
    m_Impl->AddActorToList(actor);
    btRigidBody* body = a.body;
    body->setWorldTransform(a.BodyTransform());
    body->setInterpolationWorldTransform(body->getWorldTransform());
    m_Impl->world->addRigidBody(body);
    if (a.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
        body->setGravity(btVector3(0, 0, 0));
    a.inWorld = true;
    a.RebuildCompound();
    a.RebuildJoints();
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != this)
        return;
    LogCall("removeActor", &actor);
    a.DetachJoints();
    m_Impl->world->removeRigidBody(a.body);
    for (PxShape* shape : a.shapes)
    {
        a.DropFollower(*shape->impl());
        m_Impl->ForgetShape(shape->impl());
    }
    a.inWorld = false;
    m_Impl->strayQueryActors.erase(&a);
    a.scene = nullptr;
    m_Impl->RemoveActorFromList(a);
}

PxU32 PxScene::getNbActors(PxU32 typeFlags) const
{
    PxU32 count = 0;
    for (PxRigidActor* actor : m_Impl->actors)
        if (actor != nullptr &&
            typeFlags & (actor->isRigidDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                                 : PxActorTypeSelectionFlag::eRIGID_STATIC))
            ++count;
    return count;
}

PxU32 PxScene::getActors(PxU32 typeFlags, PxRigidActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 index = 0, written = 0;
    for (PxRigidActor* actor : m_Impl->actors)
    {
        if (actor == nullptr ||
            !(typeFlags & (actor->isRigidDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                                   : PxActorTypeSelectionFlag::eRIGID_STATIC)))
            continue;
        if (index++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = actor;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (!Finite(gravity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: gravity is not valid");
    LogCall("setGravity", this);
    m_Impl->gravity = gravity;
    m_Impl->world->setGravity(ToBt(gravity));
}
PxVec3 PxScene::getGravity() const
{
    return m_Impl->gravity;
}
void PxScene::setBounceThresholdVelocity(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::setBounceThresholdVelocity: invalid");
    LogCall("setBounceThresholdVelocity", this);
    m_Impl->bounceThreshold = value;
}
float PxScene::getBounceThresholdVelocity() const
{
    return m_Impl->bounceThreshold;
}
void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback)
{
    m_Impl->callback = callback;
}
PxSimulationEventCallback* PxScene::getSimulationEventCallback() const
{
    return m_Impl->callback;
}
PxU32 PxScene::getFlags() const
{
    return m_Impl->flags;
}

PxCpuDispatcher* PxScene::getCpuDispatcher() const
{
    return m_Impl->cpuDispatcher;
}

void PxScene::simulate(float dt, PxBaseTask* completionTask)
{
    if (!Finite(dt) || dt <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxScene::simulate: the time step must be greater than zero");
        if (completionTask != nullptr)
        {
            // Nothing runs: the completion task still gets its turn.
            completionTask->addReference();
            completionTask->removeReference();
        }
        return;
    }
    if (m_Impl->stepPending)
        fetchResults(true);
    LogCall("simulate", this);
    m_Impl->PrepareStep();
    m_Impl->stepDt = dt;
    m_Impl->stepPending = true;
    m_Impl->stepDone.store(false, std::memory_order_release);
    m_Impl->completion = completionTask;
    if (completionTask != nullptr)
        completionTask->addReference();
    auto* step = new StepTask();
    step->scene = m_Impl;
    // A step in which no body is awake has next to nothing to do: handing it to a worker would
    // cost more (waking the worker) than running it here, so it runs on the calling thread and
    // its results are ready when simulate returns.
    if (m_Impl->cpuDispatcher != nullptr && m_Impl->world->AnyBodyAwake())
        m_Impl->cpuDispatcher->submitTask(*step);
    else
    {
        step->run();
        step->release();
    }
}

bool PxScene::checkResults(bool block) const
{
    if (!m_Impl->stepPending)
        return true;
    while (block && !m_Impl->stepDone.load(std::memory_order_acquire))
        std::this_thread::yield();
    return m_Impl->stepDone.load(std::memory_order_acquire);
}

bool PxScene::fetchResults(bool block)
{
    if (!m_Impl->stepPending)
        return true;
    if (!checkResults(block))
        return false;
    m_Impl->stepPending = false;
    LogCall("fetchResults", this);
    m_Impl->FinishStep();
    // The cloths step here, on the fetching thread: their owners read them right after.
    for (size_t i = 0; i < m_Impl->cloths.size(); ++i)
        m_Impl->cloths[i]->step(m_Impl->stepDt, m_Impl->gravity);
    m_Impl->Report();
    return true;
}

void PxScene::addActor(PxCloth& cloth)
{
    if (cloth.m_Scene != nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxScene::addActor: the cloth is already in a scene");
    LogCall("addCloth", &cloth);
    cloth.m_Scene = this;
    m_Impl->cloths.push_back(&cloth);
}

void PxScene::removeActor(PxCloth& cloth)
{
    if (cloth.m_Scene != this)
        return;
    LogCall("removeCloth", &cloth);
    cloth.m_Scene = nullptr;
    auto& list = m_Impl->cloths;
    list.erase(std::remove(list.begin(), list.end(), &cloth), list.end());
}

PxU32 PxScene::getNbCloths() const
{
    return PxU32(m_Impl->cloths.size());
}

PxU32 PxScene::getCloths(PxCloth** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Impl->cloths.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->cloths[i];
    return written;
}

// Foundation and physics object

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator,
                                 PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION || s_Foundation != nullptr)
        return nullptr;
    s_Foundation = new PxFoundation();
    s_Foundation->m_Allocator = &allocator;
    s_Foundation->m_Error = &errorCallback;
    OfferBulletAllocator(allocator);
    return s_Foundation;
}

void PxFoundation::release()
{
    if (s_Foundation == this)
        s_Foundation = nullptr;
    delete this;
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool,
                           void*)
{
    if (version != PX_PHYSICS_VERSION || s_Physics != nullptr)
        return nullptr;
    s_Physics = new PxPhysics();
    s_Physics->m_Foundation = &foundation;
    s_Physics->m_Scale = scale;
    gCompoundChildShapePairCallback = &ShapePairAllowed;
    gCompoundCompoundChildShapePairCallback = &ShapePairAllowed;
    gContactAddedCallback = &ContactAdded;
    return s_Physics;
}

void PxPhysics::release()
{
    for (PxMaterial* material : std::vector<PxMaterial*>(m_Materials))
        material->release();
    m_Materials.clear();
    if (s_Physics == this)
        s_Physics = nullptr;
    PxReleaseSpareCollisionConfiguration();
    delete this;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& description)
{
    if (!Finite(description.gravity))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: gravity is not valid");
        return nullptr;
    }
    PxScene* scene = new PxScene();
    PxSceneImpl* s = new PxSceneImpl();
    scene->m_Impl = s;
    s->owner = scene;
    s->configuration = TakeCollisionConfiguration();
    s->dispatcher = new KitDispatcher(*s, s->configuration);
    s->dispatcher->setNearCallback(&NearCallback);
    s->pairCache = new KitPairCache();
    s->broadphase = new KitBroadphase(s->pairCache);
    s->broadphase->SetCrowdMember(&ControllerBodyOwner);
    s->solver = new btSequentialImpulseConstraintSolver();
    s->world = new KitWorld(*s, s->dispatcher, s->broadphase, s->solver, s->configuration);
    s->pairFilter = new PairFilter();
    s->broadphase->getOverlappingPairCache()->setOverlapFilterCallback(s->pairFilter);
    s->gravity = description.gravity;
    s->world->setGravity(ToBt(description.gravity));
    s->bounceThreshold = description.bounceThresholdVelocity;
    s->flags = description.flags;
    s->cpuDispatcher = description.cpuDispatcher;
    s->filterShader = description.filterShader;
    s->callback = description.simulationEventCallback;
    LogCall("createScene", scene);
    return scene;
}

struct PxActorMaker
{
    template <class T> static T* MakeActor(const PxTransform& pose)
    {
        T* actor = new T();
        PxActorImpl* a = new PxActorImpl();
        a->owner = actor;
        a->pose = pose;
        a->record.actor = a;
        a->compound = new btCompoundShape(true, 0);
        a->empty = new btEmptyShape();
        const bool dynamic = actor->isRigidDynamic();
        btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, a->empty,
                                                      dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
        a->body = new btRigidBody(info);
        a->body->setUserPointer(&a->record);
        a->body->setCollisionFlags(a->body->getCollisionFlags() |
                                   btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        a->body->setWorldTransform(a->BodyTransform());
        a->body->setDamping(0.0f, 0.0f);
        const float speed = std::sqrt(2.0f * a->sleepThreshold);
        a->body->setSleepingThresholds(speed, speed);
        actor->m_Impl = a;
        return actor;
    }
};

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!Finite(pose))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic: pose is not valid");
        return nullptr;
    }
    PxRigidStatic* actor = PxActorMaker::MakeActor<PxRigidStatic>(pose);
    LogCall("createRigidStatic", actor);
    return actor;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!Finite(pose))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: pose is not valid");
        return nullptr;
    }
    PxRigidDynamic* actor = PxActorMaker::MakeActor<PxRigidDynamic>(pose);
    LogCall("createRigidDynamic", actor);
    return actor;
}

PxPhysics* PxGetPhysics()
{
    return s_Physics;
}

bool PxInitExtensions(PxPhysics&)
{
    return true;
}
void PxCloseExtensions() {}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
        return nullptr;
    return new PxCooking(params);
}
void PxCooking::release()
{
    delete this;
}

void PxStepWorldDirectly(PxScene& scene, float dt)
{
    scene.impl()->StepWorld(dt);
}

size_t PxSceneFixedTreeRebuilds(const PxScene& scene)
{
    return scene.impl()->fixedTreeRebuilds;
}

void PxSceneImpl::StepWorld(float dt)
{
    for (PxJointImpl* joint : joints)
        joint->BeforeStep(dt);
    world->stepSimulation(dt, 0);
    for (PxJointImpl* joint : joints)
        joint->Project();
}

void PxSetCallLogEnabled(bool enabled)
{
    s_CallLogEnabled = enabled;
}
const std::vector<PxCallRecord>& PxGetCallLog()
{
    return s_CallLog;
}
void PxClearCallLog()
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLog.clear();
}
size_t PxCountCalls(const char* name, const void* object)
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    size_t count = 0;
    for (const PxCallRecord& record : s_CallLog)
        if (record.name == name && (object == nullptr || record.object == object))
            ++count;
    return count;
}
} // namespace physx
