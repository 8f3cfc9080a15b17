/*
 * Declares the node, the node pool and the open list of a path search. A node is reached by
 * polygon reference through the pool's hash, by pointer from the heap, and by one-based index from
 * another node's parent field. The heap owns no nodes, so it has to be emptied whenever the pool
 * is cleared.
 */
#pragma once

#include "Runtime/Navigation/NavMesh.h"

// One search node per visited polygon.
struct dtNode
{
    Vector3f pos;
    float cost;
    float total;
    // Parent index + 1 in bits 0-29 (0 = none), open (bit 30) and closed (bit 31).
    uint32_t pidxFlags;
    dtPolyRef id;

    static const uint32_t kOpen = 0x40000000u;
    static const uint32_t kClosed = 0x80000000u;
    static const uint32_t kParentMask = 0x3fffffffu;

    uint32_t pidx() const { return pidxFlags & kParentMask; }
    // Replaces the parent and keeps the open and closed bits: 0x40000005 with p = 7 becomes
    // 0x40000007.
    void setPidx(uint32_t p) { pidxFlags = (pidxFlags & ~kParentMask) | (p & kParentMask); }
    bool isOpen() const { return (pidxFlags & kOpen) != 0; }
    bool isClosed() const { return (pidxFlags & kClosed) != 0; }
    void setOpen() { pidxFlags |= kOpen; }
    void clearOpen() { pidxFlags &= ~kOpen; }
    void setClosed() { pidxFlags |= kClosed; }
    void clearClosed() { pidxFlags &= ~kClosed; }
};

static const uint16_t DT_NULL_IDX = 0xffff;

uint32_t dtHashRef(dtPolyRef ref);
int dtNextPow2(int v);

class dtNodePool
{
public:
    dtNodePool(int maxNodes, int hashSize);
    ~dtNodePool();
    // False when an array could not be allocated.
    bool isValid() const { return m_nodes != nullptr && m_first != nullptr && m_next != nullptr; }
    void clear();
    dtNode* getNode(dtPolyRef id);
    dtNode* findNode(dtPolyRef id);
    // One-based so that 0 can stand for no parent: the first node gives 1. A non-null node must
    // point into this pool.
    uint32_t getNodeIdx(const dtNode* node) const
    {
        return node == nullptr ? 0 : static_cast<uint32_t>(node - m_nodes) + 1;
    }
    dtNode* getNodeAtIdx(uint32_t idx) { return idx == 0 ? nullptr : &m_nodes[idx - 1]; }
    int getNodeCount() const { return m_nodeCount; }
    int getMaxNodes() const { return m_maxNodes; }
    int getHashSize() const { return m_hashSize; }

private:
    dtNodePool(const dtNodePool&) = delete;
    dtNodePool& operator=(const dtNodePool&) = delete;

    // Allocated once and not moved, so node pointers stay valid while the pool lives.
    dtNode* m_nodes;
    // Index of the first node in each bucket, DT_NULL_IDX when the bucket is empty; m_next,
    // indexed by node, links the rest.
    uint16_t* m_first;
    uint16_t* m_next;
    int m_maxNodes;
    int m_hashSize;
    int m_nodeCount;
};

// Open list: a binary min-heap on the node total.
class dtNodeQueue
{
public:
    explicit dtNodeQueue(int n);
    ~dtNodeQueue();
    bool isValid() const { return m_heap != nullptr; }
    void clear() { m_size = 0; }
    bool empty() const { return m_size == 0; }
    dtNode* top() { return m_heap[0]; }
    // The queue must not be empty. The last heap entry is taken out and finds its new place from
    // the root down.
    dtNode* pop()
    {
        dtNode* result = m_heap[0];
        --m_size;
        trickleDown(0, m_heap[m_size]);
        return result;
    }
    // The caller must keep size within capacity, since the heap array does not grow.
    void push(dtNode* node)
    {
        ++m_size;
        bubbleUp(m_size - 1, node);
    }
    void modify(dtNode* node);
    int size() const { return m_size; }
    int capacity() const { return m_capacity; }

private:
    dtNodeQueue(const dtNodeQueue&) = delete;
    dtNodeQueue& operator=(const dtNodeQueue&) = delete;
    void bubbleUp(int i, dtNode* node);
    void trickleDown(int i, dtNode* node);

    dtNode** m_heap;
    int m_capacity;
    int m_size;
};

// Pool objects made and destroyed through the allocation hooks; null when out of memory.
dtNodePool* dtAllocNodePool(int maxNodes, int hashSize);
void dtFreeNodePool(dtNodePool* pool);
dtNodeQueue* dtAllocNodeQueue(int n);
void dtFreeNodeQueue(dtNodeQueue* queue);
