#pragma once
// The table from instance ID to live object: open addressing, power-of-two slot counts
// (at least 32), Jenkins' 32-bit integer hash, triangular probing, key -1 for empty and
// -2 for deleted slots. It grows past half full and shrinks only at an insert after
// erasures.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>
#include <cstdint>

class Object;

class InstanceIdToObjectPtrHashMap
{
public:
    struct Slot
    {
        int32_t first;
        Object* second;
    };

    enum
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
        kMinBuckets = 32
    };

    explicit InstanceIdToObjectPtrHashMap(size_t wantedSlots, MemLabelId slotLabel = MemLabelId(kMemSTLId));
    ~InstanceIdToObjectPtrHashMap();
    InstanceIdToObjectPtrHashMap(const InstanceIdToObjectPtrHashMap&) = delete;
    InstanceIdToObjectPtrHashMap& operator=(const InstanceIdToObjectPtrHashMap&) = delete;

    // The object of the key, or null.
    Object* Find(int32_t key) const;
    bool Contains(int32_t key) const;
    // Enters the pair unless the key is present (then the table keeps what it has).
    // Returns true when the pair was entered.
    bool Insert(int32_t key, Object* value);
    // Marks the key's slot deleted; the slot count does not change.
    bool Erase(int32_t key);

    size_t size() const { return m_NumElements - m_NumDeleted; }
    size_t bucket_count() const { return m_NumBuckets; }
    size_t GetUsedSlots() const { return m_NumElements; }
    size_t GetDeletedSlots() const { return m_NumDeleted; }
    size_t GetEnlargeThreshold() const { return m_EnlargeThreshold; }
    size_t GetShrinkThreshold() const { return m_ShrinkThreshold; }
    const Slot& GetSlot(size_t index) const { return m_Table[index]; }
    static bool IsLiveKey(int32_t key) { return key != kEmptyKey && key != kDeletedKey; }

    static uint32_t Hash(uint32_t key);
    // The smallest power of two from 32 that is at least minBuckets and of which half is
    // more than elementCount.
    static size_t MinSize(size_t elementCount, size_t minBuckets);

    static float s_ShrinkFactor;

private:
    // Probe result: the slot holding the key, or SIZE_MAX with the insert position.
    struct Position
    {
        size_t found;
        size_t insertAt;
    };
    Position FindPosition(int32_t key) const;
    void ResizeDelta(size_t delta);
    void Rebuild(size_t buckets);
    void ResetThresholds();

    size_t m_NumDeleted;
    bool m_UseDeleted;
    bool m_UseEmpty;
    Slot m_DeletedPair;
    Slot m_EmptyPair;
    Slot* m_Table;
    size_t m_NumBuckets;
    size_t m_NumElements;
    size_t m_ShrinkThreshold;
    size_t m_EnlargeThreshold;
    bool m_ConsiderShrink;
    MemLabelId m_SlotLabel;
};
