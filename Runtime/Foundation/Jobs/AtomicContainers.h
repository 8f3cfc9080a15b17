#pragma once
// Lock-free containers of intrusive nodes for handing work between threads: a tagged stack
// (LIFO, any number of pushers and poppers) and a queue (FIFO, many producers and
// consumers). On this 64-bit build a pointer and its change tag do not fit one 64-bit word;
// they travel together as one 16-byte word changed with a 16-byte compare-and-swap
// (cmpxchg16b, enabled by -mcx16). Every tagged pointer of the job system uses this header.
//
// Nodes are never handed back to the system while a container may still read them: their
// owners recycle them through pools and free them only when no container is in use.

#include <atomic>
#include <cstdint>
#include <cstring>

// A pointer with a change tag, read and swapped as one 16-byte word.
struct alignas(16) AtomicTaggedPointer
{
    void* pointer;
    std::uint64_t tag;
};
static_assert(sizeof(AtomicTaggedPointer) == 16, "the tagged word must be one 16-byte unit");

inline void CpuPause()
{
    __builtin_ia32_pause();
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer ties synchronisation to an atomic's address and width: a read of one half
// would never pair with the 16-byte swap that wrote the word, and every hand-over published
// through a tag (a group's completion, for instance) would be reported as a race. Under it the
// word is read whole with the same swap (a value swapped for itself changes nothing).
inline AtomicTaggedPointer AtomicLoadTagged(const AtomicTaggedPointer* word)
{
    auto* bits = reinterpret_cast<unsigned __int128*>(const_cast<AtomicTaggedPointer*>(word));
    const unsigned __int128 found = __sync_val_compare_and_swap(bits, 0, 0);
    AtomicTaggedPointer result;
    std::memcpy(&result, &found, sizeof(result));
    return result;
}

inline std::uint64_t AtomicLoadTag(const AtomicTaggedPointer* word)
{
    return AtomicLoadTagged(word).tag;
}
#else
// Reads the word. The two halves are read separately (pointer after tag); a torn read is
// harmless because every change goes through AtomicCompareExchangeTagged, which compares
// both halves at once.
inline AtomicTaggedPointer AtomicLoadTagged(const AtomicTaggedPointer* word)
{
    AtomicTaggedPointer result;
    result.tag = __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&word->pointer, __ATOMIC_ACQUIRE);
    return result;
}

inline std::uint64_t AtomicLoadTag(const AtomicTaggedPointer* word)
{
    return __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
}
#endif

// Swaps the whole word for desired when it equals expected (full barrier). On failure
// expected receives the value found.
inline bool AtomicCompareExchangeTagged(AtomicTaggedPointer* word, AtomicTaggedPointer& expected,
                                        AtomicTaggedPointer desired)
{
    unsigned __int128 expectedBits, desiredBits;
    std::memcpy(&expectedBits, &expected, sizeof(expectedBits));
    std::memcpy(&desiredBits, &desired, sizeof(desiredBits));
    const unsigned __int128 found =
        __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(word), expectedBits, desiredBits);
    if (found == expectedBits)
        return true;
    std::memcpy(&expected, &found, sizeof(found));
    return false;
}

// Stores the whole word at once.
inline void AtomicStoreTagged(AtomicTaggedPointer* word, AtomicTaggedPointer value)
{
    AtomicTaggedPointer expected = AtomicLoadTagged(word);
    while (!AtomicCompareExchangeTagged(word, expected, value))
    {
    }
}

// The link every node starts with.
struct AtomicStackNode
{
    AtomicStackNode* _next;

    AtomicStackNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicStackNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELEASE); }
};

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's dynamic annotations (its run-time defines them).
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

// The link of a node that was on a stack's top (or in the run below it) when the top was read:
// by now another thread may have taken the node and own it, and write into it as it likes (a
// freed block handed out again holds its new owner's data there). What was read is used only
// by the swap that would take the node, and that swap fails on the tag when the node was taken
// meanwhile. ThreadSanitizer would pair this read with the new owner's plain writes and report
// a race that the tag makes harmless, so this one read is left out of its checks (its acquire
// still counts).
inline AtomicStackNode* NextOfSharedNode(const AtomicStackNode* node)
{
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AtomicStackNode* next = node->Next();
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    return next;
#else
    return node->Next();
#endif
}

// A queue node: the link and a three-word payload.
struct AtomicNode : AtomicStackNode
{
    void* data[3];

    AtomicNode* Next() const { return static_cast<AtomicNode*>(AtomicStackNode::Next()); }
};

// Tagged LIFO. The tag grows by one on every change, so a node popped and pushed back
// between another thread's read and its swap still makes that swap fail.
class AtomicStack
{
public:
    AtomicStack() { Clear(); }
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Clear()
    {
        m_Top.pointer = nullptr;
        m_Top.tag = 0;
    }
    bool IsEmpty() const { return AtomicLoadTagged(&m_Top).pointer == nullptr; }
    // Whether the node is on top now (an acquire of the top): what its pusher wrote before the
    // push that put it there is then visible, even when it was read before this look.
    bool IsTop(const AtomicStackNode* node) const { return AtomicLoadTagged(&m_Top).pointer == node; }
    std::uint64_t GetTag() const { return AtomicLoadTag(&m_Top); }

    void Push(AtomicStackNode* node) { PushAll(node, node); }
    // Pushes a chain linked through the nodes' links, first to last.
    void PushAll(AtomicStackNode* first, AtomicStackNode* last)
    {
        AtomicTaggedPointer top = AtomicLoadTagged(&m_Top);
        for (;;)
        {
            last->SetNext(static_cast<AtomicStackNode*>(top.pointer));
            if (AtomicCompareExchangeTagged(&m_Top, top, AtomicTaggedPointer{first, top.tag + 1}))
                return;
        }
    }
    AtomicStackNode* Pop()
    {
        AtomicTaggedPointer top = AtomicLoadTagged(&m_Top);
        for (;;)
        {
            AtomicStackNode* node = static_cast<AtomicStackNode*>(top.pointer);
            if (node == nullptr)
                return nullptr;
            if (AtomicCompareExchangeTagged(&m_Top, top,
                                            AtomicTaggedPointer{NextOfSharedNode(node), top.tag + 1}))
                return node;
        }
    }
    // Pops a run of nodes from the top in one swap: the top node and each following node for
    // which accept(top, node, runLength) is true, runLength being the nodes taken so far. The nodes read
    // while walking may be taken by other threads meanwhile; the swap then fails on the tag
    // and the walk starts again, so accept must only read what stays readable (atomics of
    // records that live as long as the stack's users). The run comes back linked, with last
    // and count set; last's link is left as it was.
    template <class Accept> AtomicStackNode* PopRun(Accept accept, AtomicStackNode*& last, unsigned& count)
    {
        return PopRun([](AtomicStackNode*, AtomicStackNode*&, unsigned&) { return false; }, accept, last,
                      count);
    }
    // PopRun that first asks known(top, last, count) whether the top heads a run whose last
    // node and length were recorded when it was pushed: such a run is taken whole, without the
    // walk, which on a contended stack every thread would repeat for every run. What known read
    // is trusted only when the top is still the same afterwards (the tag moves on every change):
    // the run is then on the stack as it was pushed.
    template <class Known, class Accept>
    AtomicStackNode* PopRun(Known known, Accept accept, AtomicStackNode*& last, unsigned& count)
    {
        AtomicTaggedPointer top = AtomicLoadTagged(&m_Top);
        for (;;)
        {
            AtomicStackNode* first = static_cast<AtomicStackNode*>(top.pointer);
            if (first == nullptr)
                return nullptr;
            AtomicStackNode* end = first;
            unsigned n = 1;
            if (known(first, end, n))
            {
                std::atomic_thread_fence(std::memory_order_acquire);
                const AtomicTaggedPointer again = AtomicLoadTagged(&m_Top);
                if (again.pointer != top.pointer || again.tag != top.tag)
                {
                    top = again;
                    continue;
                }
            }
            else
            {
                end = first;
                n = 1;
                for (AtomicStackNode* next = NextOfSharedNode(end); next != nullptr && accept(first, next, n);
                     next = NextOfSharedNode(end))
                {
                    end = next;
                    ++n;
                }
            }
            if (AtomicCompareExchangeTagged(&m_Top, top,
                                            AtomicTaggedPointer{NextOfSharedNode(end), top.tag + 1}))
            {
                last = end;
                count = n;
                return first;
            }
        }
    }
    // Takes the whole chain, leaving the stack empty.
    AtomicStackNode* PopAll()
    {
        AtomicTaggedPointer top = AtomicLoadTagged(&m_Top);
        for (;;)
        {
            if (top.pointer == nullptr)
                return nullptr;
            if (AtomicCompareExchangeTagged(&m_Top, top, AtomicTaggedPointer{nullptr, top.tag + 1}))
                return static_cast<AtomicStackNode*>(top.pointer);
        }
    }

private:
    AtomicTaggedPointer m_Top;
};

// FIFO that always holds one dummy node: the head points at it and the first entry is the
// dummy's next. A dequeue hands back the old dummy carrying the dequeued entry's payload;
// the dequeued node becomes the new dummy, so node identity does not follow the entry.
class AtomicQueue
{
public:
    // The queue starts with the given dummy node, which it does not own.
    explicit AtomicQueue(AtomicNode* dummy)
    {
        dummy->SetNext(nullptr);
        m_Head.pointer = dummy;
        m_Head.tag = 0;
        m_Tail.store(dummy);
    }
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    // The current dummy node (the queue's last node when it is empty); its owner frees it.
    AtomicNode* GetDummy() const { return static_cast<AtomicNode*>(AtomicLoadTagged(&m_Head).pointer); }
    bool IsEmpty() const { return GetDummy()->Next() == nullptr; }

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Enqueues a chain linked through the nodes' links, first to last.
    void EnqueueAll(AtomicNode* first, AtomicNode* last)
    {
        last->SetNext(nullptr);
        AtomicNode* previous = m_Tail.exchange(last);
        previous->SetNext(first);
    }
    AtomicNode* Dequeue()
    {
        AtomicTaggedPointer head = AtomicLoadTagged(&m_Head);
        for (;;)
        {
            AtomicNode* dummy = static_cast<AtomicNode*>(head.pointer);
            AtomicNode* next = dummy->Next();
            if (next == nullptr)
            {
                // Empty unless the head moved meanwhile.
                AtomicTaggedPointer again = AtomicLoadTagged(&m_Head);
                if (again.pointer == head.pointer && again.tag == head.tag)
                    return nullptr;
                head = again;
                continue;
            }
            void* payload[3];
            for (int i = 0; i < 3; ++i)
                payload[i] = __atomic_load_n(&next->data[i], __ATOMIC_RELAXED);
            if (AtomicCompareExchangeTagged(&m_Head, head, AtomicTaggedPointer{next, head.tag + 1}))
            {
                // A losing dequeue may still read this node's payload: the copy is atomic.
                for (int i = 0; i < 3; ++i)
                    __atomic_store_n(&dummy->data[i], payload[i], __ATOMIC_RELAXED);
                return dummy;
            }
        }
    }

private:
    AtomicTaggedPointer m_Head;
    std::atomic<AtomicNode*> m_Tail;
};
