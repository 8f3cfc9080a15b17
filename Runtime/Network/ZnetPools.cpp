/*
 * Carries blocks and event records between threads through lock-free queues and returns them to
 * their bus for reuse. Taking an item tries the free queue first and grows the pool when that
 * yields nothing. A block goes back when its last reference is dropped, an event when it is
 * released or recycled, each to the bus recorded in it. Allocated items are also chained through a
 * header, which the bus destructor walks, so no item may be used after its bus is gone.
 */
#include "Runtime/Network/ZnetPools.h"

#include <new>

ZnetQueue::ZnetQueue() : m_Head(&m_Stub), m_Tail(&m_Stub) {}

void ZnetQueue::Push(ZnetLink* item)
{
    item->m_Next.store(nullptr, std::memory_order_relaxed);
    // The exchange fixes the order among producers. Until the next line links the item, the chain
    // has a gap that Pop must tolerate.
    ZnetLink* previous = m_Head.exchange(item, std::memory_order_acq_rel);
    previous->m_Next.store(item, std::memory_order_release);
}

ZnetLink* ZnetQueue::Pop()
{
    ZnetLink* tail = m_Tail;
    ZnetLink* next = tail->m_Next.load(std::memory_order_acquire);
    if (tail == &m_Stub)
    {
        if (next == nullptr)
            return nullptr;
        m_Tail = next;
        tail = next;
        next = next->m_Next.load(std::memory_order_acquire);
    }
    if (next != nullptr)
    {
        m_Tail = next;
        return tail;
    }
    if (tail != m_Head.load(std::memory_order_acquire))
        return nullptr; // a push is half done; the item shows up on a later pop
    // The last item can leave only once something follows it. With A alone in the queue, pushing
    // the stub links A to the stub, the tail moves to the stub and A is returned.
    Push(&m_Stub);
    next = tail->m_Next.load(std::memory_order_acquire);
    if (next != nullptr)
    {
        m_Tail = next;
        return tail;
    }
    // Another producer got in before the stub and has not linked its item yet, so the tail item
    // stays for a later pop.
    return nullptr;
}

void ZnetTimerNode::Unlink()
{
    // A null m_Prev means the node is in no list, so unlinking twice does nothing.
    if (m_Prev == nullptr)
        return;
    m_Prev->m_Next = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
}

void ZnetReleaseBlock(ZnetBlock* block)
{
    if (block == nullptr)
        return;
    if (block->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        block->m_Bus->Recycle(block);
}

void ZnetReleaseEvent(ZnetEvent* event)
{
    if (event == nullptr)
        return;
    ZnetReleaseBlock(event->m_Block);
    event->m_Block = nullptr;
    ZnetRecycleEvent(event);
}

void ZnetRecycleEvent(ZnetEvent* event)
{
    if (event == nullptr)
        return;
    // A recycled event must not stay in a timer list, which would then reach a record already in
    // reuse.
    event->m_Timer.Unlink();
    event->m_Block = nullptr;
    event->m_Bus->Recycle(event);
}

namespace
{
// Every allocated item is also chained here through a word in front of it, so the bus can run
// the destructors at the end whatever queue the item was left in.
struct ItemHeader
{
    ItemHeader* next;
    void* pad;
};
} // namespace

ZnetBus::ZnetBus(const char* name, Kind kind, uint32_t blockCapacity, size_t chunkBytes, uint32_t limit)
    : m_Name(name), m_Kind(kind), m_BlockCapacity(blockCapacity), m_Limit(limit),
      m_Pool(false, name,
             sizeof(ItemHeader) + (kind == kBlocks ? sizeof(ZnetBlock) + blockCapacity : sizeof(ZnetEvent)),
             chunkBytes, MemLabelId(kMemZnetId), 16)
{
}

ZnetBus::~ZnetBus()
{
    for (ItemHeader* header = reinterpret_cast<ItemHeader*>(m_AllItems); header != nullptr;)
    {
        ItemHeader* next = header->next;
        if (m_Kind == kBlocks)
            reinterpret_cast<ZnetBlock*>(header + 1)->~ZnetBlock();
        else
            reinterpret_cast<ZnetEvent*>(header + 1)->~ZnetEvent();
        header = next;
    }
    m_Pool.DeallocateAll();
}

ZnetBlock* ZnetBus::TakeBlock()
{
    ZnetBlock* block = static_cast<ZnetBlock*>(m_Free.Pop());
    if (block == nullptr)
    {
        ItemHeader* header = static_cast<ItemHeader*>(m_Pool.Allocate());
        if (header == nullptr)
            return nullptr;
        header->next = reinterpret_cast<ItemHeader*>(m_AllItems);
        m_AllItems = reinterpret_cast<ZnetLink*>(header);
        block = new (header + 1) ZnetBlock();
        block->m_Bus = this;
        ++m_Allocated;
    }
    block->m_Capacity = m_BlockCapacity;
    block->m_Length = 0;
    block->m_AddressLength = 0;
    block->m_RefCount.store(1, std::memory_order_relaxed);
    return block;
}

ZnetEvent* ZnetBus::TakeEvent()
{
    ZnetEvent* event = static_cast<ZnetEvent*>(m_Free.Pop());
    if (event == nullptr)
    {
        ItemHeader* header = static_cast<ItemHeader*>(m_Pool.Allocate());
        if (header == nullptr)
            return nullptr;
        header->next = reinterpret_cast<ItemHeader*>(m_AllItems);
        m_AllItems = reinterpret_cast<ZnetLink*>(header);
        event = new (header + 1) ZnetEvent();
        ++m_Allocated;
    }
    ZnetBus* bus = this;
    // Rebuilding the record resets its fields to their defaults, m_Bus included, so the bus is set
    // again afterwards.
    event->~ZnetEvent();
    event = new (event) ZnetEvent();
    event->m_Bus = bus;
    return event;
}

void ZnetBus::PushReady(ZnetEvent* event)
{
    // Counting before the push keeps PopReady from taking the count below zero; it may briefly
    // exceed what can be popped.
    m_ReadyCount.fetch_add(1, std::memory_order_acq_rel);
    m_Ready.Push(event);
}

ZnetEvent* ZnetBus::PopReady()
{
    ZnetEvent* event = static_cast<ZnetEvent*>(m_Ready.Pop());
    if (event != nullptr)
        m_ReadyCount.fetch_sub(1, std::memory_order_acq_rel);
    return event;
}

// Chunks hold about 1024 packets' data in whole 4096-byte units plus one: 1500 gives 375 + 1
// units, 1540096 bytes.
ZnetTransportBuses::ZnetTransportBuses(uint16_t maxPacketSize, uint16_t maxReceived, uint16_t maxSent)
    : m_Received("ReceivedMessagesBus", ZnetBus::kBlocks, maxPacketSize,
                 (size_t(maxPacketSize) * 1024 / 4096 + 1) * 4096, maxReceived),
      m_SentMessages("SentMessagesBus", ZnetBus::kBlocks, maxPacketSize,
                     (size_t(maxPacketSize) * 1024 / 4096 + 1) * 4096, maxSent),
      m_SentPackets("SentPacketBus", ZnetBus::kBlocks, maxPacketSize,
                    (size_t(maxPacketSize) * 1024 / 4096 + 1) * 4096, maxSent)
{
}
