#pragma once
// The table from instance ID to live object: the engine's dense hash map keyed by instance
// ID, hashed with Jenkins' 32-bit integer hash, with -1 marking empty and -2 deleted slots.

#include "Runtime/Foundation/Containers/DenseHashMap.h"

#include <cstdint>

class Object;

struct InstanceIDHashFunctor
{
    // Robert Jenkins' 32-bit integer hash.
    size_t operator()(int32_t key) const
    {
        uint32_t k = static_cast<uint32_t>(key);
        uint32_t h = k + 0x7ED55D16u + (k << 12);
        h = (h ^ 0xC761C23Cu) ^ (h >> 19);
        h = h + 0x165667B1u + (h << 5);
        h = (h + 0xD3A2646Cu) ^ (h << 9);
        h = h + 0xFD7046C5u + (h << 3);
        h = (h ^ 0xB55A4F09u) ^ (h >> 16);
        return h;
    }
};

class InstanceIdToObjectPtrHashMap : public dense_hash_map<int32_t, Object*, InstanceIDHashFunctor>
{
public:
    typedef dense_hash_map<int32_t, Object*, InstanceIDHashFunctor> Base;

    enum
    {
        kEmptyKey = -1,
        kDeletedKey = -2
    };

    explicit InstanceIdToObjectPtrHashMap(size_t wantedSlots, MemLabelId slotLabel = MemLabelId(kMemSTLId))
        : Base(slotLabel, wantedSlots)
    {
        set_empty_key(kEmptyKey);
        set_deleted_key(kDeletedKey);
    }

    static bool IsLiveKey(int32_t key) { return key != kEmptyKey && key != kDeletedKey; }

    // The object of the key, or null (also for the two marker keys).
    Object* Find(int32_t key) const
    {
        if (!IsLiveKey(key))
            return nullptr;
        const_iterator found = find(key);
        return found != end() ? found->second : nullptr;
    }
    bool Contains(int32_t key) const { return IsLiveKey(key) && find(key) != end(); }
    // Enters the pair unless the key is present (then the table keeps what it has). The
    // marker keys are refused: stored, they would make their slot look empty or deleted.
    bool Insert(int32_t key, Object* value)
    {
        return IsLiveKey(key) && insert(value_type(key, value)).second;
    }
    bool Erase(int32_t key) { return IsLiveKey(key) && erase(key) == 1; }
};
