#pragma once
// The memory that carries datagrams, messages and events between the script thread and the
// transport's worker: reference-counted blocks and event records, pooled per bus and handed
// over through intrusive lock-free queues. A queue has any number of pushing threads and one
// popping thread; every bus is taken from by one thread only (its pool belongs to that
// thread), and items go back through the bus's free queue from either thread. Nothing here
// waits: an empty pool allocates, and a failed allocation answers null.

#include "Runtime/Foundation/Memory/MemoryPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The link of every queued item.
struct ZnetLink
{
    std::atomic<ZnetLink*> m_Next{nullptr};
};

// Intrusive FIFO, several producers and one consumer. An item is in at most one queue. A pop
// may miss an item whose push has not finished; it is found by a later pop.
class ZnetQueue
{
public:
    ZnetQueue();
    ZnetQueue(const ZnetQueue&) = delete;
    ZnetQueue& operator=(const ZnetQueue&) = delete;

    void Push(ZnetLink* item);
    ZnetLink* Pop();

private:
    std::atomic<ZnetLink*> m_Head;
    ZnetLink* m_Tail;
    ZnetLink m_Stub;
};

// An intrusive doubly-linked list entry of the worker's timer lists.
struct ZnetTimerNode
{
    ZnetTimerNode* m_Prev = nullptr;
    ZnetTimerNode* m_Next = nullptr;
    void* m_Owner = nullptr; // the event or connection the entry belongs to
    bool IsLinked() const { return m_Prev != nullptr; }
    void Unlink();
};

class ZnetBus;

// A datagram, a queued message (its header area, then the payload) or a packet being built.
struct ZnetBlock : ZnetLink
{
    uint8_t m_Address[128];
    uint32_t m_AddressLength = 0;
    std::atomic<int32_t> m_RefCount{1};
    uint32_t m_Capacity = 0;
    uint16_t m_Length = 0;
    ZnetBus* m_Bus = nullptr;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
};
// Drops one reference; the last hands the block back to its bus. Null does nothing.
void ZnetReleaseBlock(ZnetBlock* block);

// A message or notification that refers to (part of) a block.
struct ZnetEvent : ZnetLink
{
    ZnetTimerNode m_Timer{nullptr, nullptr,
                          this}; // the resend list while a reliable message waits for its ack
    ZnetBlock* m_Block = nullptr;
    uint8_t* m_Data = nullptr;
    uint32_t m_HostTag = 0;
    uint16_t m_Length = 0;
    uint8_t m_FragmentId = 0;
    uint8_t m_FragmentCount = 0;
    uint8_t m_FragmentIndex = 0;
    uint8_t m_Combined = 0;
    int32_t m_HostId = -1;
    uint16_t m_ConnectionId = 0;
    uint8_t m_ChannelId = 0;
    bool m_Acked = false;
    ZnetBus* m_Bus = nullptr;

    static ZnetEvent* FromTimer(ZnetTimerNode* node) { return static_cast<ZnetEvent*>(node->m_Owner); }
};
// Releases the event's block (if any) and hands the event back to its bus. Null does nothing.
void ZnetReleaseEvent(ZnetEvent* event);
// Hands the event back without touching its block.
void ZnetRecycleEvent(ZnetEvent* event);

// One pool of blocks or events with a ready queue for hand-over and a free queue for reuse.
class ZnetBus
{
public:
    enum Kind
    {
        kBlocks,
        kEvents
    };
    // Blocks hold blockCapacity data bytes each; memory is reserved in chunks of chunkBytes.
    ZnetBus(const char* name, Kind kind, uint32_t blockCapacity, size_t chunkBytes, uint32_t limit);
    ~ZnetBus();
    ZnetBus(const ZnetBus&) = delete;
    ZnetBus& operator=(const ZnetBus&) = delete;

    // Only the bus's taking thread calls these. Null when memory runs out.
    ZnetBlock* TakeBlock();
    ZnetEvent* TakeEvent();
    // Any thread: back to the free queue.
    void Recycle(ZnetLink* item) { m_Free.Push(item); }

    // Hand-over of ready events (host received-event queue).
    void PushReady(ZnetEvent* event);
    ZnetEvent* PopReady();
    int32_t GetReadyCount() const { return m_ReadyCount.load(std::memory_order_acquire); }
    uint32_t GetLimit() const { return m_Limit; }
    uint32_t GetBlockCapacity() const { return m_BlockCapacity; }
    const char* GetName() const { return m_Name; }
    // Items allocated so far (tests).
    size_t GetAllocatedCount() const { return m_Allocated; }

private:
    const char* m_Name;
    Kind m_Kind;
    uint32_t m_BlockCapacity;
    uint32_t m_Limit;
    MemoryPool m_Pool;
    ZnetQueue m_Ready;
    ZnetQueue m_Free;
    std::atomic<int32_t> m_ReadyCount{0};
    size_t m_Allocated = 0;
    ZnetLink* m_AllItems = nullptr; // for destruction: every item ever allocated
};

// The three transport-wide buses.
struct ZnetTransportBuses
{
    explicit ZnetTransportBuses(uint16_t maxPacketSize, uint16_t maxReceived, uint16_t maxSent);
    ZnetBus m_Received;     // "ReceivedMessagesBus": received datagrams (worker takes)
    ZnetBus m_SentMessages; // "SentMessagesBus": queued messages (script takes)
    ZnetBus m_SentPackets;  // "SentPacketBus": packets being built and system packets (worker takes)
};
