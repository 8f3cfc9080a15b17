#include "Runtime/Physics2D/Solver/SolverBroadPhase2D.h"

#include <algorithm>
#include <cstring>

void TreeStack2D::Grow()
{
    int* data = (int*)SolverHeapAlloc2D(2 * m_Capacity * sizeof(int));
    std::memcpy(data, m_Data, m_Count * sizeof(int));
    if (m_Data != m_Local)
        SolverHeapFree2D(m_Data);
    m_Data = data;
    m_Capacity *= 2;
}

static void LinkFreeNodes(AabbTreeNode2D* nodes, int from, int capacity)
{
    for (int i = from; i < capacity - 1; ++i)
    {
        nodes[i].parentOrNext = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].parentOrNext = -1;
    nodes[capacity - 1].height = -1;
}

AabbTree2D::AabbTree2D()
{
    m_Root = -1;
    m_NodeCapacity = 16;
    m_NodeCount = 0;
    m_Nodes = (AabbTreeNode2D*)SolverHeapAlloc2D(m_NodeCapacity * sizeof(AabbTreeNode2D));
    std::memset((void*)m_Nodes, 0, m_NodeCapacity * sizeof(AabbTreeNode2D));
    LinkFreeNodes(m_Nodes, 0, m_NodeCapacity);
    m_FreeList = 0;
    m_InsertionCount = 0;
}

AabbTree2D::~AabbTree2D()
{
    SolverHeapFree2D(m_Nodes);
}

int AabbTree2D::AllocateNode()
{
    if (m_FreeList == -1)
    {
        AabbTreeNode2D* old = m_Nodes;
        m_NodeCapacity *= 2;
        m_Nodes = (AabbTreeNode2D*)SolverHeapAlloc2D(m_NodeCapacity * sizeof(AabbTreeNode2D));
        std::memcpy((void*)m_Nodes, old, m_NodeCount * sizeof(AabbTreeNode2D));
        std::memset((void*)(m_Nodes + m_NodeCount), 0,
                    (m_NodeCapacity - m_NodeCount) * sizeof(AabbTreeNode2D));
        SolverHeapFree2D(old);
        LinkFreeNodes(m_Nodes, m_NodeCount, m_NodeCapacity);
        m_FreeList = m_NodeCount;
    }
    int id = m_FreeList;
    m_FreeList = m_Nodes[id].parentOrNext;
    m_Nodes[id].parentOrNext = -1;
    m_Nodes[id].child1 = -1;
    m_Nodes[id].child2 = -1;
    m_Nodes[id].height = 0;
    m_Nodes[id].userData = nullptr;
    ++m_NodeCount;
    return id;
}

void AabbTree2D::FreeNode(int id)
{
    m_Nodes[id].parentOrNext = m_FreeList;
    m_Nodes[id].height = -1;
    m_FreeList = id;
    --m_NodeCount;
}

int AabbTree2D::AddProxy(const Aabb2D& box, void* userData)
{
    int id = AllocateNode();
    Vector2f r(kFatMargin, kFatMargin);
    m_Nodes[id].box.lower = box.lower - r;
    m_Nodes[id].box.upper = box.upper + r;
    m_Nodes[id].userData = userData;
    m_Nodes[id].height = 0;
    InsertLeaf(id);
    return id;
}

void AabbTree2D::RemoveProxy(int id)
{
    RemoveLeaf(id);
    FreeNode(id);
}

bool AabbTree2D::UpdateProxy(int id, const Aabb2D& box, const Vector2f& displacement)
{
    if (m_Nodes[id].box.Contains(box))
        return false;
    RemoveLeaf(id);
    Aabb2D b = box;
    Vector2f r(kFatMargin, kFatMargin);
    b.lower = b.lower - r;
    b.upper = b.upper + r;
    Vector2f d = kDisplacementMultiplier * displacement;
    if (d.x < 0.0f)
        b.lower.x += d.x;
    else
        b.upper.x += d.x;
    if (d.y < 0.0f)
        b.lower.y += d.y;
    else
        b.upper.y += d.y;
    m_Nodes[id].box = b;
    InsertLeaf(id);
    return true;
}

void AabbTree2D::InsertLeaf(int leaf)
{
    ++m_InsertionCount;
    if (m_Root == -1)
    {
        m_Root = leaf;
        m_Nodes[m_Root].parentOrNext = -1;
        return;
    }
    Aabb2D leafBox = m_Nodes[leaf].box;
    int index = m_Root;
    while (!m_Nodes[index].IsLeaf())
    {
        int child1 = m_Nodes[index].child1;
        int child2 = m_Nodes[index].child2;
        float area = m_Nodes[index].box.Perimeter();
        float combinedArea = Union2D(m_Nodes[index].box, leafBox).Perimeter();
        float cost = 2.0f * combinedArea;
        float inheritanceCost = 2.0f * (combinedArea - area);

        float cost1;
        Aabb2D u1 = Union2D(leafBox, m_Nodes[child1].box);
        if (m_Nodes[child1].IsLeaf())
            cost1 = u1.Perimeter() + inheritanceCost;
        else
            cost1 = (u1.Perimeter() - m_Nodes[child1].box.Perimeter()) + inheritanceCost;

        float cost2;
        Aabb2D u2 = Union2D(leafBox, m_Nodes[child2].box);
        if (m_Nodes[child2].IsLeaf())
            cost2 = u2.Perimeter() + inheritanceCost;
        else
            cost2 = (u2.Perimeter() - m_Nodes[child2].box.Perimeter()) + inheritanceCost;

        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }

    int sibling = index;
    int oldParent = m_Nodes[sibling].parentOrNext;
    int newParent = AllocateNode();
    m_Nodes[newParent].parentOrNext = oldParent;
    m_Nodes[newParent].userData = nullptr;
    m_Nodes[newParent].box = Union2D(leafBox, m_Nodes[sibling].box);
    m_Nodes[newParent].height = m_Nodes[sibling].height + 1;
    if (oldParent != -1)
    {
        if (m_Nodes[oldParent].child1 == sibling)
            m_Nodes[oldParent].child1 = newParent;
        else
            m_Nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_Root = newParent;
    }
    m_Nodes[newParent].child1 = sibling;
    m_Nodes[newParent].child2 = leaf;
    m_Nodes[sibling].parentOrNext = newParent;
    m_Nodes[leaf].parentOrNext = newParent;

    index = m_Nodes[leaf].parentOrNext;
    while (index != -1)
    {
        index = Balance(index);
        int child1 = m_Nodes[index].child1;
        int child2 = m_Nodes[index].child2;
        m_Nodes[index].height = 1 + std::max(m_Nodes[child1].height, m_Nodes[child2].height);
        m_Nodes[index].box = Union2D(m_Nodes[child1].box, m_Nodes[child2].box);
        index = m_Nodes[index].parentOrNext;
    }
}

void AabbTree2D::RemoveLeaf(int leaf)
{
    if (leaf == m_Root)
    {
        m_Root = -1;
        return;
    }
    int parent = m_Nodes[leaf].parentOrNext;
    int grandParent = m_Nodes[parent].parentOrNext;
    int sibling = m_Nodes[parent].child1 == leaf ? m_Nodes[parent].child2 : m_Nodes[parent].child1;
    if (grandParent != -1)
    {
        if (m_Nodes[grandParent].child1 == parent)
            m_Nodes[grandParent].child1 = sibling;
        else
            m_Nodes[grandParent].child2 = sibling;
        m_Nodes[sibling].parentOrNext = grandParent;
        FreeNode(parent);
        int index = grandParent;
        while (index != -1)
        {
            index = Balance(index);
            int child1 = m_Nodes[index].child1;
            int child2 = m_Nodes[index].child2;
            m_Nodes[index].box = Union2D(m_Nodes[child1].box, m_Nodes[child2].box);
            m_Nodes[index].height = 1 + std::max(m_Nodes[child1].height, m_Nodes[child2].height);
            index = m_Nodes[index].parentOrNext;
        }
    }
    else
    {
        m_Root = sibling;
        m_Nodes[sibling].parentOrNext = -1;
        FreeNode(parent);
    }
}

int AabbTree2D::Balance(int iA)
{
    AabbTreeNode2D* A = m_Nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;
    int iB = A->child1;
    int iC = A->child2;
    AabbTreeNode2D* B = m_Nodes + iB;
    AabbTreeNode2D* C = m_Nodes + iC;
    int balance = C->height - B->height;

    if (balance > 1)
    {
        int iF = C->child1;
        int iG = C->child2;
        AabbTreeNode2D* F = m_Nodes + iF;
        AabbTreeNode2D* G = m_Nodes + iG;
        C->child1 = iA;
        C->parentOrNext = A->parentOrNext;
        A->parentOrNext = iC;
        if (C->parentOrNext != -1)
        {
            if (m_Nodes[C->parentOrNext].child1 == iA)
                m_Nodes[C->parentOrNext].child1 = iC;
            else
                m_Nodes[C->parentOrNext].child2 = iC;
        }
        else
        {
            m_Root = iC;
        }
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parentOrNext = iA;
            A->box = Union2D(B->box, G->box);
            C->box = Union2D(A->box, F->box);
            A->height = 1 + std::max(B->height, G->height);
            C->height = 1 + std::max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parentOrNext = iA;
            A->box = Union2D(B->box, F->box);
            C->box = Union2D(A->box, G->box);
            A->height = 1 + std::max(B->height, F->height);
            C->height = 1 + std::max(A->height, G->height);
        }
        return iC;
    }
    if (balance < -1)
    {
        int iD = B->child1;
        int iE = B->child2;
        AabbTreeNode2D* D = m_Nodes + iD;
        AabbTreeNode2D* E = m_Nodes + iE;
        B->child1 = iA;
        B->parentOrNext = A->parentOrNext;
        A->parentOrNext = iB;
        if (B->parentOrNext != -1)
        {
            if (m_Nodes[B->parentOrNext].child1 == iA)
                m_Nodes[B->parentOrNext].child1 = iB;
            else
                m_Nodes[B->parentOrNext].child2 = iB;
        }
        else
        {
            m_Root = iB;
        }
        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parentOrNext = iA;
            A->box = Union2D(C->box, E->box);
            B->box = Union2D(A->box, D->box);
            A->height = 1 + std::max(C->height, E->height);
            B->height = 1 + std::max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parentOrNext = iA;
            A->box = Union2D(C->box, D->box);
            B->box = Union2D(A->box, E->box);
            A->height = 1 + std::max(C->height, D->height);
            B->height = 1 + std::max(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

// ---------------------------------------------------------------------------------------------

SolverBroadPhase2D::SolverBroadPhase2D()
{
    m_ProxyCount = 0;
    m_MoveCapacity = 16;
    m_MoveCount = 0;
    m_MoveBuffer = (int*)SolverHeapAlloc2D(m_MoveCapacity * sizeof(int));
    m_MoveLives = (uint32_t*)SolverHeapAlloc2D(m_MoveCapacity * sizeof(uint32_t));
    m_ProxyLives = nullptr;
    m_LifeCapacity = 0;
    m_PairCapacity = 16;
    m_PairCount = 0;
    m_PairBuffer = (ProxyPair2D*)SolverHeapAlloc2D(m_PairCapacity * sizeof(ProxyPair2D));
    m_QueryProxyId = -1;
}

SolverBroadPhase2D::~SolverBroadPhase2D()
{
    SolverHeapFree2D(m_MoveBuffer);
    SolverHeapFree2D(m_MoveLives);
    SolverHeapFree2D(m_ProxyLives);
    SolverHeapFree2D(m_PairBuffer);
}

int SolverBroadPhase2D::AddProxy(const Aabb2D& box, void* userData)
{
    int id = m_Tree.AddProxy(box, userData);
    if (id >= m_LifeCapacity)
    {
        int capacity = std::max(m_LifeCapacity, 16);
        while (capacity <= id)
            capacity *= 2;
        uint32_t* lives = (uint32_t*)SolverHeapAlloc2D(size_t(capacity) * sizeof(uint32_t));
        if (m_LifeCapacity > 0)
            std::memcpy(lives, m_ProxyLives, size_t(m_LifeCapacity) * sizeof(uint32_t));
        std::memset(lives + m_LifeCapacity, 0, size_t(capacity - m_LifeCapacity) * sizeof(uint32_t));
        SolverHeapFree2D(m_ProxyLives);
        m_ProxyLives = lives;
        m_LifeCapacity = capacity;
    }
    ++m_ProxyCount;
    BufferMove(id);
    return id;
}

void SolverBroadPhase2D::RemoveProxy(int id)
{
    ++m_ProxyLives[id];
    --m_ProxyCount;
    m_Tree.RemoveProxy(id);
}

void SolverBroadPhase2D::UpdateProxy(int id, const Aabb2D& box, const Vector2f& displacement)
{
    if (m_Tree.UpdateProxy(id, box, displacement))
        BufferMove(id);
}

void SolverBroadPhase2D::MarkMoved(int id)
{
    BufferMove(id);
}

void SolverBroadPhase2D::BufferMove(int id)
{
    if (m_MoveCount == m_MoveCapacity)
    {
        int* old = m_MoveBuffer;
        uint32_t* oldLives = m_MoveLives;
        m_MoveCapacity *= 2;
        m_MoveBuffer = (int*)SolverHeapAlloc2D(m_MoveCapacity * sizeof(int));
        m_MoveLives = (uint32_t*)SolverHeapAlloc2D(m_MoveCapacity * sizeof(uint32_t));
        std::memcpy(m_MoveBuffer, old, m_MoveCount * sizeof(int));
        std::memcpy(m_MoveLives, oldLives, m_MoveCount * sizeof(uint32_t));
        SolverHeapFree2D(old);
        SolverHeapFree2D(oldLives);
    }
    m_MoveBuffer[m_MoveCount] = id;
    m_MoveLives[m_MoveCount] = m_ProxyLives[id];
    ++m_MoveCount;
}

bool SolverBroadPhase2D::QueryCallback(int proxyId)
{
    if (proxyId == m_QueryProxyId)
        return true;
    if (m_PairCount == m_PairCapacity)
    {
        ProxyPair2D* old = m_PairBuffer;
        m_PairCapacity *= 2;
        m_PairBuffer = (ProxyPair2D*)SolverHeapAlloc2D(m_PairCapacity * sizeof(ProxyPair2D));
        std::memcpy(m_PairBuffer, old, m_PairCount * sizeof(ProxyPair2D));
        SolverHeapFree2D(old);
    }
    m_PairBuffer[m_PairCount].proxyIdA = std::min(proxyId, m_QueryProxyId);
    m_PairBuffer[m_PairCount].proxyIdB = std::max(proxyId, m_QueryProxyId);
    ++m_PairCount;
    return true;
}

void SolverBroadPhase2D::CollectPairs()
{
    m_PairCount = 0;
    for (int i = 0; i < m_MoveCount; ++i)
    {
        m_QueryProxyId = m_MoveBuffer[i];
        if (m_QueryProxyId == -1 || m_MoveLives[i] != m_ProxyLives[m_QueryProxyId])
            continue;
        const Aabb2D fatBox = m_Tree.FatBox(m_QueryProxyId);
        m_Tree.Overlap(this, fatBox);
    }
    m_MoveCount = 0;
    std::sort(m_PairBuffer, m_PairBuffer + m_PairCount,
              [](const ProxyPair2D& a, const ProxyPair2D& b)
              {
                  if (a.proxyIdA != b.proxyIdA)
                      return a.proxyIdA < b.proxyIdA;
                  return a.proxyIdB < b.proxyIdB;
              });
}
