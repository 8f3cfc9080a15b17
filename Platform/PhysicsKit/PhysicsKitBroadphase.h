#pragma once
// The scene's broad phase: Bullet's two trees (objects that moved lately, objects that stayed
// put), and a third tree of the character controllers' bodies. Bullet files a kinematic body
// with the static ones (its group and mask), so two controllers never pair: a moved controller
// is paired against the other two trees only, and any other object against all three. Queries
// (Bullet's ray and box tests, and the kit's own walks) see all three. A crowd of controllers
// standing in one spot is one small part of the third tree, which a controller's move can leave
// out whole instead of meeting each member of it; nothing else learns that the tree exists.
// Private to the kit. Proxies are made, moved and paired on the thread that updates the world;
// queries may walk the trees from several threads at once, as Bullet's own allow.

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <unordered_map>

namespace physx
{
class KitBroadphase : public btDbvtBroadphase
{
public:
    explicit KitBroadphase(btOverlappingPairCache* pairCache) : btDbvtBroadphase(pairCache) {}
    ~KitBroadphase() override;
    KitBroadphase(const KitBroadphase&) = delete;
    KitBroadphase& operator=(const KitBroadphase&) = delete;

    // Names the owner (a controller's manager) of an object whose proxy goes into the
    // controllers' tree, or null: asked once, when the proxy is made, and only of proxies in
    // the static group that do not collide with that group (so that no two members pair).
    using CrowdMember = const void* (*)(const btCollisionObject& object);
    void SetCrowdMember(CrowdMember member) { m_Member = member; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPointer, int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin = btVector3(0, 0, 0),
                 const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;

    // The controllers' tree.
    const btDbvt& Crowd() const { return m_Crowd; }
    // What every member of the controllers' tree answered to SetCrowdMember when they all
    // answered the same (their manager); null when they did not, or the tree is empty.
    const void* CrowdOwner() const { return m_Owners.size() == 1 ? m_Owners.begin()->first : nullptr; }
    // How many times the controllers' tree was rebuilt whole.
    std::size_t CrowdRebuilds() const { return m_Rebuilds; }

private:
    // A proxy of the controllers' tree: its stage is kCrowdStage, which no list of Bullet's
    // stages has, and it keeps what SetCrowdMember answered for it.
    static constexpr int kCrowdStage = -1;
    struct CrowdProxy : btDbvtProxy
    {
        using btDbvtProxy::btDbvtProxy;
        const void* owner = nullptr;
    };
    static bool InCrowd(const btBroadphaseProxy* proxy)
    {
        return static_cast<const btDbvtProxy*>(proxy)->stage == kCrowdStage;
    }
    // Adds the pairs of the proxy with every leaf of the tree its volume meets.
    void PairWith(btDbvtProxy& proxy, const btDbvt& tree, const btDbvtVolume& volume);
    // The tree is kept by single insertions, a controller's each time it leaves the margin
    // of its leaf. A crowd made in one spot, or walking apart from one (every member leaving
    // its margin in the same frame), would make the tree grow deep and each insertion descend
    // further: once an inserted leaf lies deeper than twice the depth a balanced tree has
    // (plus kDepthSlack), the tree is rebuilt top-down, at most once in kRebuildEvery-th as
    // many insertions as it has leaves, from kRebuildLeaves leaves on.
    static constexpr int kRebuildLeaves = 64;
    static constexpr int kDepthSlack = 8;
    static constexpr int kRebuildEvery = 16;
    static constexpr int kBottomUpLeaves = 8;
    void KeepShallow(const btDbvtNode* leaf);
    int m_InsertionsSinceRebuild = 0;
    std::size_t m_Rebuilds = 0;

    btDbvt m_Crowd;
    // The stack of the pairing walks (the world's updates, on one thread).
    btNodeStack m_Stack;
    CrowdMember m_Member = nullptr;
    std::unordered_map<const void*, std::size_t> m_Owners;
};
} // namespace physx
