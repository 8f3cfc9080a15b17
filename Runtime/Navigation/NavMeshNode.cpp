/*
 * Gives a path search a fixed pool of nodes, found by polygon reference through a chained hash
 * table, and a binary heap of node pointers ordered by total. The pool hands nodes out in index
 * order and takes them back only all together, in clear. Both objects are built by placement new
 * in dtAlloc memory, so they are released through the matching dtFree functions, which run the
 * destructor first.
 */
#include "Runtime/Navigation/NavMeshNode.h"

#include <new>

uint32_t dtHashRef(dtPolyRef ref)
{
    uint64_t k = ref;
    k = (k << 18) - k - 1;
    k ^= k >> 31;
    k *= 21;
    k ^= k >> 11;
    k += k << 6;
    k ^= k >> 22;
    return static_cast<uint32_t>(k);
}

// Smears the top set bit of v - 1 downwards and adds one: 5 gives 4, 7, then 8. The subtraction
// keeps 8 at 8.
int dtNextPow2(int v)
{
    if (v <= 1)
        return 1;
    unsigned int u = static_cast<unsigned int>(v) - 1;
    u |= u >> 1;
    u |= u >> 2;
    u |= u >> 4;
    u |= u >> 8;
    u |= u >> 16;
    return static_cast<int>(u + 1);
}

// hashSize must be a power of two, because hashSize - 1 serves as the bucket mask, and maxNodes at
// most 65535, so that no index equals DT_NULL_IDX.
dtNodePool::dtNodePool(int maxNodes, int hashSize)
    : m_nodes(nullptr), m_first(nullptr), m_next(nullptr), m_maxNodes(maxNodes), m_hashSize(hashSize),
      m_nodeCount(0)
{
    m_nodes = static_cast<dtNode*>(dtAlloc(sizeof(dtNode) * static_cast<size_t>(maxNodes)));
    m_next = static_cast<uint16_t*>(dtAlloc(sizeof(uint16_t) * static_cast<size_t>(maxNodes)));
    m_first = static_cast<uint16_t*>(dtAlloc(sizeof(uint16_t) * static_cast<size_t>(hashSize)));
    if (m_first != nullptr)
        for (int i = 0; i < hashSize; ++i)
            m_first[i] = DT_NULL_IDX;
    if (m_next != nullptr)
        for (int i = 0; i < maxNodes; ++i)
            m_next[i] = DT_NULL_IDX;
}

dtNodePool::~dtNodePool()
{
    dtFree(m_nodes);
    dtFree(m_next);
    dtFree(m_first);
}

// Resetting the bucket heads is enough, since getNode rewrites an m_next entry when it hands that
// node out again.
void dtNodePool::clear()
{
    for (int i = 0; i < m_hashSize; ++i)
        m_first[i] = DT_NULL_IDX;
    m_nodeCount = 0;
}

dtNode* dtNodePool::findNode(dtPolyRef id)
{
    const uint32_t bucket = dtHashRef(id) & static_cast<uint32_t>(m_hashSize - 1);
    for (uint16_t i = m_first[bucket]; i != DT_NULL_IDX; i = m_next[i])
        if (m_nodes[i].id == id)
            return &m_nodes[i];
    return nullptr;
}

// Returns an existing node with its search state intact, or a new one with zero costs and flags;
// null means the pool is full. The caller fills pos of a new node.
dtNode* dtNodePool::getNode(dtPolyRef id)
{
    const uint32_t bucket = dtHashRef(id) & static_cast<uint32_t>(m_hashSize - 1);
    for (uint16_t i = m_first[bucket]; i != DT_NULL_IDX; i = m_next[i])
        if (m_nodes[i].id == id)
            return &m_nodes[i];
    if (m_nodeCount >= m_maxNodes)
        return nullptr;
    const uint16_t i = static_cast<uint16_t>(m_nodeCount);
    ++m_nodeCount;
    dtNode* node = &m_nodes[i];
    node->pidxFlags = 0;
    node->cost = 0.0f;
    node->total = 0.0f;
    node->id = id;
    m_next[i] = m_first[bucket];
    m_first[bucket] = i;
    return node;
}

dtNodeQueue::dtNodeQueue(int n) : m_heap(nullptr), m_capacity(n), m_size(0)
{
    m_heap = static_cast<dtNode**>(dtAlloc(sizeof(dtNode*) * static_cast<size_t>(n + 1)));
}

dtNodeQueue::~dtNodeQueue()
{
    dtFree(m_heap);
}

void dtNodeQueue::bubbleUp(int i, dtNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_heap[parent]->total > node->total)
    {
        m_heap[i] = m_heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_heap[i] = node;
}

// Pulls the smaller child up until the hole reaches a leaf, then places node from there. Popping
// from totals 1, 3, 2, 7, 4 moves 2 to the root and puts 4 in slot 2: 2, 3, 4, 7.
void dtNodeQueue::trickleDown(int i, dtNode* node)
{
    int child = i * 2 + 1;
    while (child < m_size)
    {
        if (child + 1 < m_size && m_heap[child]->total > m_heap[child + 1]->total)
            ++child;
        m_heap[i] = m_heap[child];
        i = child;
        child = i * 2 + 1;
    }
    bubbleUp(i, node);
}

// Searches linearly and moves the node only towards the root, so it suits a total that has gone
// down. A node not in the heap is ignored.
void dtNodeQueue::modify(dtNode* node)
{
    for (int i = 0; i < m_size; ++i)
        if (m_heap[i] == node)
        {
            bubbleUp(i, node);
            return;
        }
}

dtNodePool* dtAllocNodePool(int maxNodes, int hashSize)
{
    void* mem = dtAlloc(sizeof(dtNodePool));
    if (mem == nullptr)
        return nullptr;
    dtNodePool* pool = new (mem) dtNodePool(maxNodes, hashSize);
    if (!pool->isValid())
    {
        dtFreeNodePool(pool);
        return nullptr;
    }
    return pool;
}

void dtFreeNodePool(dtNodePool* pool)
{
    if (pool == nullptr)
        return;
    pool->~dtNodePool();
    dtFree(pool);
}

dtNodeQueue* dtAllocNodeQueue(int n)
{
    void* mem = dtAlloc(sizeof(dtNodeQueue));
    if (mem == nullptr)
        return nullptr;
    dtNodeQueue* queue = new (mem) dtNodeQueue(n);
    if (!queue->isValid())
    {
        dtFreeNodeQueue(queue);
        return nullptr;
    }
    return queue;
}

void dtFreeNodeQueue(dtNodeQueue* queue)
{
    if (queue == nullptr)
        return;
    queue->~dtNodeQueue();
    dtFree(queue);
}
