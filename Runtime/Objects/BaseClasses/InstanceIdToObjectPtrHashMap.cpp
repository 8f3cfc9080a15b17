/*
 * Maps instance IDs to object pointers in one open-addressed array of slots. Look-ups, inserts and
 * erases share one probe routine, which reports either the key's slot or the slot where it could
 * go. Erasing only marks a slot, and the next insert does any pending shrinking or growing, so the
 * array is never reallocated by an erase. The used count includes deleted slots, and the live
 * count is the difference between the two counters. Bucket counts must be powers of two, since a
 * mask picks the bucket.
 */
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"

#include <cstdint>
#include <utility>

float InstanceIdToObjectPtrHashMap::s_ShrinkFactor = 0.2f;

namespace
{
// No bucket index can reach this value.
const size_t kNotFound = SIZE_MAX;
}

// Relies on unsigned arithmetic wrapping at 32 bits. Probing and rebuilding must use the same
// hash, or stored keys could no longer be found.
uint32_t InstanceIdToObjectPtrHashMap::Hash(uint32_t k)
{
    uint32_t h = k + 0x7ED55D16u + (k << 12);
    h = (h ^ 0xC761C23Cu) ^ (h >> 19);
    h = h + 0x165667B1u + (h << 5);
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    h = h + 0xFD7046C5u + (h << 3);
    h = (h ^ 0xB55A4F09u) ^ (h >> 16);
    return h;
}

// Doubles until the elements fill less than half the buckets. Starting from 32, say, 100 elements
// pass over 64 and 128 (100 >= 64) and stop at 256.
size_t InstanceIdToObjectPtrHashMap::MinSize(size_t elementCount, size_t minBuckets)
{
    size_t size = kMinBuckets;
    while (size < minBuckets || elementCount >= size / 2)
        size *= 2;
    return size;
}

InstanceIdToObjectPtrHashMap::InstanceIdToObjectPtrHashMap(size_t wantedSlots, MemLabelId slotLabel)
    : m_NumDeleted(0), m_UseDeleted(true),
      m_UseEmpty(true), m_DeletedPair{kDeletedKey, nullptr}, m_EmptyPair{kEmptyKey, nullptr},
      m_Table(nullptr), m_NumBuckets(MinSize(0, wantedSlots)), m_NumElements(0), m_ShrinkThreshold(0),
      m_EnlargeThreshold(0), m_ConsiderShrink(false), m_SlotLabel(slotLabel)
{
    m_Table = static_cast<Slot*>(malloc_internal(m_NumBuckets * sizeof(Slot), 16, m_SlotLabel,
                                                 kAllocateOptionNone, __FILE__, __LINE__));
    // The allocation is raw memory, and probing stops only at an empty key, so every slot must be
    // marked first.
    for (size_t i = 0; i < m_NumBuckets; ++i)
        m_Table[i] = m_EmptyPair;
    ResetThresholds();
}

InstanceIdToObjectPtrHashMap::~InstanceIdToObjectPtrHashMap()
{
    // Frees the slots only; the objects they point to are not deleted.
    free_alloc_internal(m_Table, m_SlotLabel);
}

void InstanceIdToObjectPtrHashMap::ResetThresholds()
{
    // For 256 buckets with a shrink factor of 0.2, growth starts above 128 used slots and
    // shrinking below 51 live ones.
    m_EnlargeThreshold = static_cast<size_t>(static_cast<float>(m_NumBuckets) * 0.5f);
    m_ShrinkThreshold = static_cast<size_t>(static_cast<float>(m_NumBuckets) * s_ShrinkFactor);
}

InstanceIdToObjectPtrHashMap::Position InstanceIdToObjectPtrHashMap::FindPosition(int32_t key) const
{
    // The step grows by one each time, giving offsets 1, 3, 6 and so on, which reaches every
    // bucket of a power-of-two table. The loop ends because at least half the slots are kept
    // empty.
    const size_t mask = m_NumBuckets - 1;
    size_t bucket = Hash(static_cast<uint32_t>(key)) & mask;
    size_t firstDeleted = kNotFound;
    size_t probes = 0;
    while (m_Table[bucket].first != kEmptyKey)
    {
        // A deleted slot does not end the search, as the key may lie further along. The first one
        // is remembered so that an insert can reuse it.
        if (m_UseDeleted && m_NumDeleted > 0 && m_Table[bucket].first == kDeletedKey)
        {
            if (firstDeleted == kNotFound)
                firstDeleted = bucket;
        }
        else if (m_Table[bucket].first == key)
            return Position{bucket, kNotFound};
        ++probes;
        bucket = (bucket + probes) & mask;
    }
    return Position{kNotFound, firstDeleted != kNotFound ? firstDeleted : bucket};
}

Object* InstanceIdToObjectPtrHashMap::Find(int32_t key) const
{
    if (m_NumElements == m_NumDeleted || !IsLiveKey(key))
        return nullptr;
    const Position position = FindPosition(key);
    return position.found != kNotFound ? m_Table[position.found].second : nullptr;
}

bool InstanceIdToObjectPtrHashMap::Contains(int32_t key) const
{
    if (m_NumElements == m_NumDeleted || !IsLiveKey(key))
        return false;
    return FindPosition(key).found != kNotFound;
}

bool InstanceIdToObjectPtrHashMap::Insert(int32_t key, Object* value)
{
    // The special keys can never be stored: they would make the slot look empty or deleted.
    if (!IsLiveKey(key))
        return false;
    // Must come before the search, because a rebuild moves the slots and would make a found
    // position stale.
    ResizeDelta(1);
    const Position position = FindPosition(key);
    if (position.found != kNotFound)
        return false;
    Slot& slot = m_Table[position.insertAt];
    // A reused deleted slot is already in the used count. With 10 used and 3 deleted, the insert
    // leaves 10 used and 2 deleted, so live entries go from 7 to 8.
    if (m_UseDeleted && m_NumDeleted > 0 && slot.first == kDeletedKey)
        --m_NumDeleted;
    else
        ++m_NumElements;
    slot.first = key;
    slot.second = value;
    return true;
}

bool InstanceIdToObjectPtrHashMap::Erase(int32_t key)
{
    if (m_NumElements == m_NumDeleted || !IsLiveKey(key))
        return false;
    const Position position = FindPosition(key);
    if (position.found == kNotFound)
        return false;
    // Marking the slot empty instead would cut the probe path of keys stored beyond it.
    m_Table[position.found] = m_DeletedPair;
    ++m_NumDeleted;
    m_ConsiderShrink = true;
    return true;
}

void InstanceIdToObjectPtrHashMap::ResizeDelta(size_t delta)
{
    if (m_ConsiderShrink)
    {
        const size_t live = m_NumElements - m_NumDeleted;
        if (live < m_ShrinkThreshold && m_NumBuckets > kMinBuckets)
        {
            // With 256 buckets, 10 live entries and a factor of 0.2, the size falls to 128, 64 and
            // then 32, where 10 is no longer below 6.4, unless kMinBuckets stops it sooner.
            size_t size = m_NumBuckets / 2;
            while (size > kMinBuckets && static_cast<float>(live) < static_cast<float>(size) * s_ShrinkFactor)
                size /= 2;
            Rebuild(size);
        }
        m_ConsiderShrink = false;
    }
    if (m_NumBuckets > 0 && m_NumElements + delta <= m_EnlargeThreshold)
        return;
    const size_t needed = MinSize(m_NumElements + delta, 0);
    if (m_NumBuckets >= needed)
        return;
    // The need to grow is judged with deleted slots counted, but the new size with live ones only.
    // A table clogged with deleted slots may therefore keep its size or even get smaller.
    Rebuild(MinSize(m_NumElements - m_NumDeleted + delta, 0));
}

void InstanceIdToObjectPtrHashMap::Rebuild(size_t buckets)
{
    Slot* table = static_cast<Slot*>(
        malloc_internal(buckets * sizeof(Slot), 16, m_SlotLabel, kAllocateOptionNone, __FILE__, __LINE__));
    for (size_t i = 0; i < buckets; ++i)
        table[i] = m_EmptyPair;
    const size_t mask = buckets - 1;
    size_t used = 0;
    for (size_t i = 0; i < m_NumBuckets; ++i)
    {
        const Slot& slot = m_Table[i];
        if (!IsLiveKey(slot.first))
            continue;
        // Live keys are unique and the new table has no deleted slots, so the first empty slot
        // will do without comparing keys.
        size_t bucket = Hash(static_cast<uint32_t>(slot.first)) & mask;
        size_t probes = 0;
        while (table[bucket].first != kEmptyKey)
        {
            ++probes;
            bucket = (bucket + probes) & mask;
        }
        table[bucket] = slot;
        ++used;
    }
    free_alloc_internal(m_Table, m_SlotLabel);
    m_Table = table;
    m_NumBuckets = buckets;
    m_NumElements = used;
    m_NumDeleted = 0;
    ResetThresholds();
}
