#pragma once
// The persistent manager's integration table: instance ID -> IntegrationRecord for every
// object between its production and its integration. Records live in an open-addressing
// hash map; a batch whose instance IDs run first, first + 2, ... (a file read as a whole gets
// its IDs handed out in a row) may instead keep its records in a flat array indexed by
// (ID - first) / 2, which needs neither hashing nor a table several times the batch's size.
// The caller takes the manager's integration lock around every call.

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"

#include <cstddef>
#include <cstdint>

class Object;
class TypeTree;

// An object between its read and its integration. The flags and the class ID sit beside the
// ID, before the pointers, so that a record takes 24 bytes instead of 32 (a whole file's flat
// array is zeroed and scanned once per load).
struct IntegrationRecord
{
    int32_t instanceID = 0;
    // Read through the type-tree-driven reader.
    bool safeLoaded : 1 = false;
    // The read has finished (AwakeFromLoadThreaded included).
    bool loaded : 1 = false;
    // A read of the object has started; false for objects only preallocated.
    bool readRequested : 1 = false;
    // The object's class ID as cached in the object when it was produced (cached class IDs
    // fit 16 bits), so that integration can sort the records into awake buckets without
    // visiting every object.
    uint16_t classID = 0;
    // The type tree the object was read with; null until read.
    const TypeTree* oldType = nullptr;
    Object* object = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(IntegrationRecord) == 24, "the flags fill the ID's padding");

class IntegrationTable
{
public:
    explicit IntegrationTable(MemLabelId label) : m_Hashed(label), m_Run(label)
    {
        m_Hashed.set_empty_key(-1);
        m_Hashed.set_deleted_key(-2);
    }

    // The record of the ID, or null. Records of the hash map move when it grows: callers keep
    // the object, not the record, across insertions.
    IntegrationRecord* Find(int32_t instanceID)
    {
        if (IntegrationRecord* slot = RunSlot(instanceID))
            return slot->object != nullptr ? slot : nullptr;
        if (instanceID == -1 || instanceID == -2)
            return nullptr;
        auto found = m_Hashed.find(instanceID);
        return found != m_Hashed.end() ? &found->second : nullptr;
    }
    // A hint that the record of the ID will be looked at soon: asks for its slot of the flat
    // array (records of the hash map are left alone).
    void Prefetch(int32_t instanceID)
    {
        if (IntegrationRecord* slot = RunSlot(instanceID))
            PrefetchForRead(slot);
    }
    // Enters a record (its object is never null) whose ID the table does not hold.
    IntegrationRecord* Insert(const IntegrationRecord& record)
    {
        if (IntegrationRecord* slot = RunSlot(record.instanceID))
            return InsertInRunSlot(*slot, record);
        return &m_Hashed.insert(std::make_pair(record.instanceID, record)).first->second;
    }
    void Erase(int32_t instanceID)
    {
        if (IntegrationRecord* slot = RunSlot(instanceID))
        {
            if (slot->object != nullptr)
            {
                *slot = IntegrationRecord();
                if (--m_RunCount == 0)
                    DropRun();
            }
            return;
        }
        if (instanceID != -1 && instanceID != -2)
            m_Hashed.erase(instanceID);
    }
    size_t Size() const { return m_Hashed.size() + m_RunCount; }
    bool Empty() const { return Size() == 0; }
    void Clear()
    {
        m_Hashed.clear();
        DropRun();
    }
    // Room for count more records in the hash map.
    void Reserve(size_t count) { m_Hashed.resize(m_Hashed.size() + count); }
    // Room for the records of the count IDs first, first + 2, ... in the flat array (an empty
    // one left from before is given up). Refused (false) while the array holds records or
    // when the hash map holds any of those IDs.
    bool ReserveRun(int32_t firstInstanceID, size_t count)
    {
        if (m_Run.size() != 0 && m_RunCount == 0)
            DropRun();
        if (m_Run.size() != 0 || count == 0 ||
            int64_t(firstInstanceID) + 2 * (int64_t(count) - 1) > int64_t(INT32_MAX))
            return false;
        for (const auto& entry : m_Hashed)
            if (int64_t(entry.first) >= firstInstanceID &&
                (int64_t(entry.first) - firstInstanceID) % 2 == 0 &&
                size_t((int64_t(entry.first) - firstInstanceID) / 2) < count)
                return false;
        m_RunFirst = firstInstanceID;
        m_Run.resize_initialized(count, IntegrationRecord());
        return true;
    }
    // Every record: the flat array's in ascending ID order, then the hash map's.
    template <typename Visit> void ForEach(Visit visit)
    {
        if (m_RunCount != 0)
            for (IntegrationRecord& record : m_Run)
                if (record.object != nullptr)
                    visit(record);
        for (auto& entry : m_Hashed)
            visit(entry.second);
    }

    // The flat array's slot of the ID, in use or free; null when the ID is not one of the
    // array's. A slot stays where it is until the array holds no record any more.
    IntegrationRecord* RunSlot(int32_t instanceID)
    {
        // IDs below the first wrap to offsets past any array's size.
        const uint64_t offset = uint64_t(int64_t(instanceID) - int64_t(m_RunFirst));
        if ((offset & 1) != 0 || (offset >> 1) >= m_Run.size())
            return nullptr;
        return m_Run.data() + (offset >> 1);
    }
    // Enters a record in a free slot of the flat array (RunSlot of its ID).
    IntegrationRecord* InsertInRunSlot(IntegrationRecord& slot, const IntegrationRecord& record)
    {
        slot = record;
        ++m_RunCount;
        return &slot;
    }
    // Enters the record of a just-produced object, not read yet, in a free slot of the flat
    // array (RunSlot of its ID). The fields are stored one by one: a record assembled on the
    // stack and copied in as a whole would be read back before its pieces reached the cache,
    // which stalls the copy every time.
    IntegrationRecord* InsertProducedInRunSlot(IntegrationRecord& slot, int32_t instanceID, Object* object,
                                               uint16_t classID, bool readRequested)
    {
        slot.instanceID = instanceID;
        slot.safeLoaded = false;
        slot.loaded = false;
        slot.readRequested = readRequested;
        slot.classID = classID;
        slot.oldType = nullptr;
        slot.object = object;
        ++m_RunCount;
        return &slot;
    }

private:
    void DropRun()
    {
        m_Run.clear_dealloc();
        m_RunCount = 0;
        m_RunFirst = 0;
    }

    dense_hashtable<int32_t, IntegrationRecord> m_Hashed;
    dynamic_array<IntegrationRecord> m_Run;
    int32_t m_RunFirst = 0;
    size_t m_RunCount = 0;
};
