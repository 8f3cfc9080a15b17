/*
 * Draws random numbers under one process-wide lock and keeps the small records behind a
 * connection's traffic: seen packet IDs, byte budget, messages waiting for their turn, fragments
 * and timers. Sequence differences are taken modulo 8 or 16 bits, so a wrapped number still counts
 * as ahead. The timer wheel links nodes it does not own: Schedule files them by delay and
 * NextDueSlot hands a due slot's nodes to the caller.
 */
#include "Runtime/Network/ZnetConnection.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetWire.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace
{
std::mutex s_RandomLock;
bool s_RandomSeeded = false;
uint32_t s_X, s_Y, s_Z, s_W;
} // namespace

uint32_t ZnetRandom()
{
    std::lock_guard<std::mutex> lock(s_RandomLock);
    // Even with a clock value of 0 the second word becomes 1, so the state is not all zero, which
    // xorshift could not leave.
    if (!s_RandomSeeded)
    {
        s_RandomSeeded = true;
        s_X = uint32_t(time(nullptr));
        s_Y = s_X * 1812433253u + 1;
        s_Z = s_Y * 1812433253u + 1;
        s_W = s_Z * 1812433253u + 1;
    }
    const uint32_t t = s_X ^ (s_X << 11);
    s_X = s_Y;
    s_Y = s_Z;
    s_Z = s_W;
    s_W = s_W ^ (s_W >> 19) ^ t ^ (t >> 8);
    return s_W;
}

void ZnetPacketWindow::Start(uint16_t id)
{
    m_Newest = id;
    m_Mask = ~0u;
    m_Enabled = true;
}

bool ZnetPacketWindow::Check(uint16_t id, uint32_t& lost)
{
    lost = 0;
    if (!m_Enabled)
        return false;
    const uint16_t d = uint16_t(id - m_Newest);
    if (d == 0)
        return false;
    if (d < 0x7FFF)
    {
        // A jump of more than 32 IDs neither moves the window nor counts as loss.
        if (d > 32)
            return false;
        lost = d - 1u;
        // Bit k stands for the ID k behind the newest. Going from 10 to 13 gives d 3 and lost 2,
        // and leaves bits 1 and 2 clear for 12 and 11. Shifting a 32-bit word by 32 is undefined,
        // hence the separate case.
        m_Mask = d == 32 ? 1u : (m_Mask << d) | 1u;
        m_Newest = id;
        return false;
    }
    const uint16_t k = uint16_t(m_Newest - id);
    if (k <= 31)
        return (m_Mask >> k) & 1u;
    return false;
}

void ZnetTokenBucket::Init(uint32_t now, uint32_t rate, float factor)
{
    m_Rate = rate;
    // The bucket starts full, and a factor below 1 counts as 1: rate 10000 with factor 1.5 gives
    // 15000 bytes, with 0.5 it gives 10000.
    m_Capacity = m_Tokens = uint32_t(double(rate) * (factor > 1.0f ? factor : 1.0f));
    m_LastRefill = now;
}

bool ZnetTokenBucket::Consume(uint32_t now, uint32_t bytes)
{
    if (m_Capacity == 0)
        return true;
    // Times are in milliseconds: 50 of them at rate 20000 add 1000 bytes. The unsigned difference
    // survives a clock wrap, and 64 bits hold the product.
    const uint64_t refill = uint64_t(now - m_LastRefill) * m_Rate / 1000;
    m_LastRefill = now;
    m_Tokens = uint32_t(std::min<uint64_t>(uint64_t(m_Tokens) + refill, m_Capacity));
    if (bytes > m_Tokens)
        return false;
    m_Tokens -= bytes;
    return true;
}

void ZnetTokenBucket::Charge(uint32_t bytes)
{
    m_Tokens = bytes > m_Tokens ? 0 : m_Tokens - bytes;
}

bool ZnetOrderingRing::Insert(uint8_t sequence, ZnetEvent* event)
{
    if (m_Expected == 0)
    {
        // The first message (or one after the expected number wrapped to 0) starts the ring.
        m_Expected = sequence;
        if (m_Slots[m_ReadPosition] != nullptr)
            return false;
        m_Slots[m_ReadPosition] = event;
        return true;
    }
    // Modulo 256, sequence 2 is 8 ahead of an expected 250, while the past 249 gives 255 and fails
    // the size test.
    const uint8_t d = uint8_t(sequence - m_Expected);
    if (d >= m_Size)
        return false;
    ZnetEvent*& slot = m_Slots[(m_ReadPosition + d) % m_Size];
    if (slot != nullptr)
        return false;
    slot = event;
    return true;
}

ZnetEvent* ZnetOrderingRing::TakeInOrder()
{
    ZnetEvent* event = m_Slots[m_ReadPosition];
    if (event == nullptr)
        return nullptr;
    m_Slots[m_ReadPosition] = nullptr;
    m_ReadPosition = uint8_t((m_ReadPosition + 1) % m_Size);
    ++m_Expected;
    return event;
}

void ZnetOrderingRing::Clear()
{
    for (ZnetEvent*& slot : m_Slots)
    {
        ZnetReleaseEvent(slot);
        slot = nullptr;
    }
    m_ReadPosition = 0;
    m_Expected = 0;
}

void ZnetChannelState::Clear()
{
    ZnetReleaseEvent(m_ReceivedLatest.exchange(nullptr));
    ZnetReleaseEvent(m_OutgoingLatest.exchange(nullptr));
    if (m_Ring != nullptr)
        m_Ring->Clear();
    m_OutgoingSequence = 0;
    m_LastReceivedSequence = 0;
}

void ZnetReassembly::ReleaseFragments()
{
    for (Entry& entry : m_Fragments)
    {
        ZnetReleaseBlock(entry.block);
        entry = Entry();
    }
    m_Received = 0;
    m_Expected = 0;
}

void ZnetReassembly::Reset()
{
    ReleaseFragments();
    // The low bit keeps the ID from being 0, which stands for no message.
    m_OutgoingId = uint8_t(ZnetRandom() | 1u);
    m_IncomingId = 0;
}

// There is one slot more than the longest timeout has ticks: 1000 at tick 10 gives 101 slots, so
// an entry 100 ticks ahead does not land in the current slot.
ZnetTimerWheel::ZnetTimerWheel(uint32_t tick, uint32_t maxTimeout, uint32_t now)
    : m_SlotCount(maxTimeout / (tick == 0 ? 1 : tick) + 1), m_Tick(tick == 0 ? 1 : tick), m_NextTickTime(now)
{
    m_Slots = new Slot[m_SlotCount];
}

ZnetTimerWheel::~ZnetTimerWheel()
{
    // The nodes point back at the list heads inside the slots, so they are unlinked before the
    // slots are freed.
    Clear();
    delete[] m_Slots;
}

void ZnetTimerWheel::Clear()
{
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        for (ZnetTimerNode& head : m_Slots[i].lists)
            while (head.m_Next != nullptr)
                head.m_Next->Unlink();
}

void ZnetTimerWheel::Schedule(Kind kind, ZnetTimerNode* entry, uint32_t timeout, uint16_t connectionId)
{
    char message[128];
    if (entry->IsLinked())
    {
        if (kind == kPing)
            snprintf(message, sizeof(message), "AddPing: Connection {%d} has already in the list",
                     connectionId);
        else if (kind == kConnect)
            snprintf(message, sizeof(message), "AddConnection: Connection {%d} has already in the list",
                     connectionId);
        else
            snprintf(message, sizeof(message), "Event has already in the list");
        ErrorString(message);
        return;
    }
    // Rounded down, but raised to one slot ahead: at tick 10 a timeout of 25 gives 2 and a timeout
    // of 5 gives 1.
    uint32_t k = timeout / m_Tick;
    if (k < 1)
        k = 1;
    if (k >= m_SlotCount)
    {
        if (kind == kPing)
            snprintf(message, sizeof(message), "Requested timeout for ping is to big: {%u}", timeout);
        else if (kind == kConnect)
            snprintf(message, sizeof(message), "Requested timeout for connecting request is to big: {%u}",
                     timeout);
        else
            snprintf(message, sizeof(message), "Requested timeout for RTO timer is too big: {%u}", timeout);
        ErrorString(message);
        k = m_SlotCount - 1;
    }
    ZnetTimerNode& head = m_Slots[(m_Current + k) % m_SlotCount].lists[kind];
    entry->m_Prev = &head;
    entry->m_Next = head.m_Next;
    if (head.m_Next != nullptr)
        head.m_Next->m_Prev = entry;
    head.m_Next = entry;
}

namespace
{
// Overwrites the target head, so that list must be empty. The first node's back pointer moves too,
// or it would still name the old head.
void MoveList(ZnetTimerNode& from, ZnetTimerNode& to)
{
    to.m_Next = from.m_Next;
    if (to.m_Next != nullptr)
        to.m_Next->m_Prev = &to;
    from.m_Next = nullptr;
}
} // namespace

bool ZnetTimerWheel::NextDueSlot(uint32_t now, ZnetTimerNode& resends, ZnetTimerNode& pings,
                                 ZnetTimerNode& connects)
{
    if (!ZnetTimeAfter(now, m_NextTickTime))
        return false;
    Slot& slot = m_Slots[m_Current];
    m_Current = (m_Current + 1) % m_SlotCount;
    // Advanced by one tick rather than set to now, so after a pause repeated calls work through
    // each missed slot in turn.
    m_NextTickTime += m_Tick;
    MoveList(slot.lists[kResend], resends);
    MoveList(slot.lists[kPing], pings);
    MoveList(slot.lists[kConnect], connects);
    return true;
}
