/*
 * Finds which fixture boxes may touch, and answers box and ray queries over the same tree. Both
 * tree walks keep node ids on an explicit stack, skip a subtree whose box fails the test, and pass
 * leaf ids to a callback that can stop the walk. The broad phase owns the tree and forwards
 * queries to it, so the ids a callback receives also work with ProxyData and FatBox. GatherPairs
 * first has CollectPairs fill the pair buffer, then reports each run of equal pairs once to the
 * sink.
 */
#pragma once

// The broad phase: one proxy per fixture child in a bounding-box tree, with fattened boxes
// stretched along the motion, and candidate pairs of the proxies that moved.

#include "Runtime/Physics2D/Solver/SolverShapes2D.h"

#include <cmath>

struct AabbTreeNode2D
{
    Aabb2D box;
    void* userData;
    int parentOrNext;
    int child1, child2;
    int height;
    // Only child1 is tested, so a node that gets children must have child1 filled in.
    bool IsLeaf() const { return child1 == -1; }
};

// Traversal stack: local storage for 256 entries, doubling on the heap beyond.
class TreeStack2D
{
public:
    TreeStack2D() : m_Data(m_Local), m_Count(0), m_Capacity(kLocal) {}
    ~TreeStack2D()
    {
        // m_Data differs from m_Local only after growth, so this comparison decides whether there
        // is a heap block to free.
        if (m_Data != m_Local)
            SolverHeapFree2D(m_Data);
    }
    void Push(int v)
    {
        if (m_Count == m_Capacity)
            Grow();
        m_Data[m_Count++] = v;
    }
    // There is no underflow check; callers test Empty() first, as both tree walks do.
    int Pop() { return m_Data[--m_Count]; }
    bool Empty() const { return m_Count == 0; }

private:
    static constexpr int kLocal = 256;
    void Grow();
    int m_Local[kLocal];
    int* m_Data;
    int m_Count;
    int m_Capacity;
};

class AabbTree2D
{
public:
    static constexpr float kFatMargin = 0.1f;
    static constexpr float kDisplacementMultiplier = 2.0f;

    AabbTree2D();
    ~AabbTree2D();
    AabbTree2D(const AabbTree2D&) = delete;
    AabbTree2D& operator=(const AabbTree2D&) = delete;

    int AddProxy(const Aabb2D& box, void* userData);
    void RemoveProxy(int id);
    bool UpdateProxy(int id, const Aabb2D& box, const Vector2f& displacement);
    const Aabb2D& FatBox(int id) const { return m_Nodes[id].box; }
    void* ProxyData(int id) const { return m_Nodes[id].userData; }

    int GetHeight() const { return m_Root == -1 ? 0 : m_Nodes[m_Root].height; }
    int GetInsertionCount() const { return m_InsertionCount; }

    // callback->QueryCallback(id) → bool (false ends the query).
    template <typename T> void Overlap(T* callback, const Aabb2D& box) const;
    // callback->RayCastCallback(input, id) → float: 0 ends, positive clips, negative ignores.
    template <typename T> void CastRay(T* callback, const RayQuery2D& input) const;

private:
    int AllocateNode();
    void FreeNode(int id);
    void InsertLeaf(int leaf);
    void RemoveLeaf(int leaf);
    int Balance(int a);

    int m_Root;
    AabbTreeNode2D* m_Nodes;
    int m_NodeCount;
    int m_NodeCapacity;
    int m_FreeList;
    int m_InsertionCount;
};

template <typename T> void AabbTree2D::Overlap(T* callback, const Aabb2D& box) const
{
    TreeStack2D stack;
    // An empty tree has root -1, which is pushed like any other id and dropped by the -1 test
    // below, so no callback runs.
    stack.Push(m_Root);
    while (!stack.Empty())
    {
        int id = stack.Pop();
        if (id == -1)
            continue;
        const AabbTreeNode2D* node = m_Nodes + id;
        if (Overlap2D(node->box, box))
        {
            if (node->IsLeaf())
            {
                // A false result abandons every node still on the stack, not just this branch.
                if (!callback->QueryCallback(id))
                    return;
            }
            else
            {
                stack.Push(node->child1);
                stack.Push(node->child2);
            }
        }
    }
}

// Two tests prune a node: its box against the box around the remaining segment, then its box
// against the ray's line. The children are visited in stack order rather than by distance, so a
// far leaf can be reported before a nearer one, and the callback has to clip to end up with the
// closest hit.
template <typename T> void AabbTree2D::CastRay(T* callback, const RayQuery2D& input) const
{
    Vector2f p1 = input.p1;
    Vector2f p2 = input.p2;
    Vector2f r = p2 - p1;
    NormalizeSolver2D(r);
    // v is perpendicular to the ray. If p1 and p2 coincide, v is zero, the separation below is
    // never positive, and the segment box alone decides.
    Vector2f v = Cross2D(1.0f, r);
    Vector2f absV(std::fabs(v.x), std::fabs(v.y));
    float maxFraction = input.fractionLimit;

    Aabb2D segment;
    {
        Vector2f t = p1 + maxFraction * (p2 - p1);
        segment.lower = Min(p1, t);
        segment.upper = Max(p1, t);
    }
    TreeStack2D stack;
    stack.Push(m_Root);
    while (!stack.Empty())
    {
        int id = stack.Pop();
        if (id == -1)
            continue;
        const AabbTreeNode2D* node = m_Nodes + id;
        if (!Overlap2D(node->box, segment))
            continue;
        Vector2f c = node->box.Center();
        Vector2f h = node->box.Extents();
        // Distance of the box centre from the line, less the box's reach along v. For a ray from
        // (0,0) to (4,4) and a box centred at (3,1) with half sizes 0.5, this is about 1.414 -
        // 0.707 = 0.707, so the node is skipped although the segment's box overlaps it.
        float separation = std::fabs(Dot(v, p1 - c)) - (absV.x * h.x + absV.y * h.y);
        if (separation > 0.0f)
            continue;
        if (node->IsLeaf())
        {
            RayQuery2D sub;
            // The end points stay those of the full ray, so returned fractions always refer to p2
            // - p1 and not to the clipped part.
            sub.p1 = input.p1;
            sub.p2 = input.p2;
            sub.fractionLimit = maxFraction;
            float value = callback->RayCastCallback(sub, id);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                // The value is taken as it is, so a callback that wants no change returns a
                // negative number or sub.fractionLimit. With p1 (0,0), p2 (10,0) and value 0.3,
                // the segment box now ends at x = 3, and nodes beyond it are dropped.
                maxFraction = value;
                Vector2f t = p1 + maxFraction * (p2 - p1);
                segment.lower = Min(p1, t);
                segment.upper = Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}

struct ProxyPair2D
{
    int proxyIdA;
    int proxyIdB;
};

class SolverBroadPhase2D
{
public:
    SolverBroadPhase2D();
    ~SolverBroadPhase2D();
    SolverBroadPhase2D(const SolverBroadPhase2D&) = delete;
    SolverBroadPhase2D& operator=(const SolverBroadPhase2D&) = delete;

    int AddProxy(const Aabb2D& box, void* userData);
    void RemoveProxy(int id);
    void UpdateProxy(int id, const Aabb2D& box, const Vector2f& displacement);
    void MarkMoved(int id);

    const Aabb2D& FatBox(int id) const { return m_Tree.FatBox(id); }
    void* ProxyData(int id) const { return m_Tree.ProxyData(id); }
    // Compares the stored tree boxes, so true means only that the shapes may touch.
    bool FatBoxesOverlap(int a, int b) const { return Overlap2D(m_Tree.FatBox(a), m_Tree.FatBox(b)); }
    int GetProxyCount() const { return m_ProxyCount; }
    int GetMoveCount() const { return m_MoveCount; }
    const AabbTree2D& GetTree() const { return m_Tree; }

    // Hands each distinct pair of overlapping fat boxes involving a moved proxy to
    // sink->OnPair(userDataA, userDataB), in ascending proxy-id order.
    template <typename T> void GatherPairs(T* sink);

    template <typename T> void Overlap(T* callback, const Aabb2D& box) const
    {
        m_Tree.Overlap(callback, box);
    }
    template <typename T> void CastRay(T* callback, const RayQuery2D& input) const
    {
        m_Tree.CastRay(callback, input);
    }

    // Tree query callback used while gathering pairs.
    bool QueryCallback(int proxyId);

private:
    void BufferMove(int id);
    void CollectPairs();

    AabbTree2D m_Tree;
    int m_ProxyCount;
    // Each moved entry keeps the life of its proxy when it was buffered; removing a proxy
    // starts a new life for its id, so the entries of the removed proxy are passed over
    // without searching the buffer for them.
    int* m_MoveBuffer;
    uint32_t* m_MoveLives;
    uint32_t* m_ProxyLives;
    int m_LifeCapacity;
    int m_MoveCapacity;
    int m_MoveCount;
    ProxyPair2D* m_PairBuffer;
    int m_PairCapacity;
    int m_PairCount;
    int m_QueryProxyId;
};

template <typename T> void SolverBroadPhase2D::GatherPairs(T* sink)
{
    CollectPairs();
    int i = 0;
    while (i < m_PairCount)
    {
        // Only neighbouring duplicates are merged, so equal pairs must lie side by side in the
        // buffer. Pairs (1,4), (1,4), (2,3) give two OnPair calls. primary is read again after
        // OnPair returns, so the sink must not start another GatherPairs or otherwise change the
        // buffer.
        const ProxyPair2D* primary = m_PairBuffer + i;
        sink->OnPair(m_Tree.ProxyData(primary->proxyIdA), m_Tree.ProxyData(primary->proxyIdB));
        ++i;
        while (i < m_PairCount)
        {
            const ProxyPair2D* pair = m_PairBuffer + i;
            if (pair->proxyIdA != primary->proxyIdA || pair->proxyIdB != primary->proxyIdB)
                break;
            ++i;
        }
    }
}
