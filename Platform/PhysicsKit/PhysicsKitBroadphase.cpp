#include "Platform/PhysicsKit/PhysicsKitBroadphase.h"

// The controllers' tree beside Bullet's two: what goes in, the pairs its members make with the
// other trees' objects, and the queries that walk it too.

namespace physx
{
namespace
{
// Pairs one proxy with each leaf it meets, as Bullet's own collider does.
struct LeafPairer : btDbvt::ICollide
{
    LeafPairer(btDbvtBroadphase& broadphase, btDbvtProxy& proxy) : m_Broadphase(broadphase), m_Proxy(proxy) {}
    void Process(const btDbvtNode* leaf) override
    {
        auto* other = static_cast<btDbvtProxy*>(leaf->data);
        if (other == &m_Proxy)
            return;
        m_Broadphase.m_paircache->addOverlappingPair(&m_Proxy, other);
        ++m_Broadphase.m_newpairs;
    }
    btDbvtBroadphase& m_Broadphase;
    btDbvtProxy& m_Proxy;
};

struct AabbTester : btDbvt::ICollide
{
    explicit AabbTester(btBroadphaseAabbCallback& callback) : m_Callback(callback) {}
    void Process(const btDbvtNode* leaf) override
    {
        m_Callback.process(static_cast<btBroadphaseProxy*>(leaf->data));
    }
    btBroadphaseAabbCallback& m_Callback;
};

struct RayTester : btDbvt::ICollide
{
    explicit RayTester(btBroadphaseRayCallback& callback) : m_Callback(callback) {}
    void Process(const btDbvtNode* leaf) override
    {
        m_Callback.process(static_cast<btBroadphaseProxy*>(leaf->data));
    }
    btBroadphaseRayCallback& m_Callback;
};
} // namespace

KitBroadphase::~KitBroadphase()
{
    m_Crowd.clear();
}

void KitBroadphase::KeepShallow(const btDbvtNode* leaf)
{
    ++m_InsertionsSinceRebuild;
    const int leaves = m_Crowd.m_leaves;
    if (leaves < kRebuildLeaves || m_InsertionsSinceRebuild < leaves / kRebuildEvery)
        return;
    int balanced = 0;
    while ((1 << balanced) < leaves)
        ++balanced;
    int depth = 0;
    for (const btDbvtNode* node = leaf; node->parent != nullptr; node = node->parent)
        ++depth;
    if (depth <= 2 * balanced + kDepthSlack)
        return;
    m_Crowd.optimizeTopDown(kBottomUpLeaves);
    m_InsertionsSinceRebuild = 0;
    ++m_Rebuilds;
}

void KitBroadphase::PairWith(btDbvtProxy& proxy, const btDbvt& tree, const btDbvtVolume& volume)
{
    LeafPairer pairer(*this, proxy);
    tree.collideTVNoStackAlloc(tree.m_root, volume, m_Stack, pairer);
}

btBroadphaseProxy* KitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                              int shapeType, void* userPointer, int group, int mask,
                                              btDispatcher* dispatcher)
{
    // Only a proxy in the static group that does not collide with that group may join: no two
    // of them pass the pair filter's group test, so none needs pairing with another.
    const void* owner = nullptr;
    if (m_Member != nullptr && userPointer != nullptr && group == btBroadphaseProxy::StaticFilter &&
        (mask & btBroadphaseProxy::StaticFilter) == 0)
        owner = m_Member(*static_cast<const btCollisionObject*>(userPointer));
    if (owner == nullptr)
    {
        auto* proxy = static_cast<btDbvtProxy*>(
            btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPointer, group, mask, dispatcher));
        PairWith(*proxy, m_Crowd, proxy->leaf->volume);
        return proxy;
    }
    auto* proxy =
        new (btAlignedAlloc(sizeof(CrowdProxy), 16)) CrowdProxy(aabbMin, aabbMax, userPointer, group, mask);
    proxy->owner = owner;
    proxy->stage = kCrowdStage;
    proxy->m_uniqueId = ++m_gid;
    const btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    proxy->leaf = m_Crowd.insert(volume, proxy);
    ++m_Owners[owner];
    PairWith(*proxy, m_sets[DYNAMIC_SET], volume);
    PairWith(*proxy, m_sets[FIXED_SET], volume);
    KeepShallow(proxy->leaf);
    return proxy;
}

void KitBroadphase::destroyProxy(btBroadphaseProxy* absolute, btDispatcher* dispatcher)
{
    if (!InCrowd(absolute))
        return btDbvtBroadphase::destroyProxy(absolute, dispatcher);
    auto* proxy = static_cast<CrowdProxy*>(absolute);
    m_Crowd.remove(proxy->leaf);
    auto owner = m_Owners.find(proxy->owner);
    if (owner != m_Owners.end() && --owner->second == 0)
        m_Owners.erase(owner);
    m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    proxy->~CrowdProxy();
    btAlignedFree(proxy);
    m_needcleanup = true;
}

void KitBroadphase::setAabb(btBroadphaseProxy* absolute, const btVector3& aabbMin, const btVector3& aabbMax,
                            btDispatcher* dispatcher)
{
    auto* proxy = static_cast<btDbvtProxy*>(absolute);
    if (!InCrowd(proxy))
    {
        // Bullet pairs the proxy with its own two trees when its leaf moves or grows (a leaf
        // that still holds the new bounds stays as it is): the controllers' tree then too.
        const btDbvtNode* leaf = proxy->leaf;
        const btDbvtVolume before = leaf->volume;
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
        if (proxy->leaf != leaf || NotEqual(before, proxy->leaf->volume))
            PairWith(*proxy, m_Crowd, proxy->leaf->volume);
        return;
    }
    // As Bullet moves a leaf of its moving tree: one that still holds the new bounds with its
    // margin stays; one the bounds left behind entirely is put where they are.
    btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    bool moved = false;
    if (NotEqual(volume, proxy->leaf->volume))
    {
        if (Intersect(proxy->leaf->volume, volume))
        {
            const btVector3 delta = aabbMin - proxy->m_aabbMin;
            btVector3 velocity((proxy->m_aabbMax - proxy->m_aabbMin) / 2 * m_prediction);
            for (int i = 0; i < 3; ++i)
                if (delta[i] < 0)
                    velocity[i] = -velocity[i];
            moved = m_Crowd.update(proxy->leaf, volume, velocity, gDbvtMargin);
        }
        else
        {
            m_Crowd.update(proxy->leaf, volume);
            moved = true;
        }
    }
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    if (moved)
    {
        KeepShallow(proxy->leaf);
        PairWith(*proxy, m_sets[DYNAMIC_SET], proxy->leaf->volume);
        PairWith(*proxy, m_sets[FIXED_SET], proxy->leaf->volume);
        m_needcleanup = true;
    }
}

void KitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                            btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                            const btVector3& aabbMax)
{
    btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
    // Queries may come from several threads at once: each walks with a stack of its own.
    thread_local btAlignedObjectArray<const btDbvtNode*> stack;
    RayTester tester(callback);
    m_Crowd.rayTestInternal(m_Crowd.m_root, rayFrom, rayTo, callback.m_rayDirectionInverse, callback.m_signs,
                            callback.m_lambda_max, aabbMin, aabbMax, stack, tester);
}

void KitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                             btBroadphaseAabbCallback& callback)
{
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
    thread_local btNodeStack stack;
    AabbTester tester(callback);
    m_Crowd.collideTVNoStackAlloc(m_Crowd.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), stack, tester);
}

void KitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher)
{
    // Refined a little each pass, as Bullet refines its moving tree (controllers walking apart
    // leave the tree's early shape behind).
    m_Crowd.optimizeIncremental(1 + (m_Crowd.m_leaves * m_dupdates) / 100);
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void KitBroadphase::resetPool(btDispatcher* dispatcher)
{
    // Bullet starts its ids again once its own trees are empty, which the controllers' proxies
    // still holding theirs would then share.
    if (m_Crowd.empty())
        btDbvtBroadphase::resetPool(dispatcher);
}

void KitBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const
{
    btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
    if (m_Crowd.empty())
        return;
    const btDbvtVolume& crowd = m_Crowd.m_root->volume;
    if (m_sets[DYNAMIC_SET].empty() && m_sets[FIXED_SET].empty())
    {
        aabbMin = crowd.Mins();
        aabbMax = crowd.Maxs();
        return;
    }
    aabbMin.setMin(crowd.Mins());
    aabbMax.setMax(crowd.Maxs());
}
} // namespace physx
