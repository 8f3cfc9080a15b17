// Instance IDs, the table from ID to live object, its lock, and the look-ups and
// searches over live objects.
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <cstdarg>

InstanceIdToObjectPtrHashMap* Object::ms_IDToPointer = nullptr;
std::atomic<uint64_t> Object::ms_InstanceIDRemovals{0};

namespace
{
const int32_t kFirstRunTimeCounter = -10;
const int32_t kCounterAfterManagers = -10000;
const size_t kInitialTableSlots = 0x20000;
// Batches from this size on are entered in the order of their table slots.
const size_t kSlotOrderedBatch = 4096;
// How many regions of the table the slot order tells apart. Few enough that the scatter into
// region order writes to a few hundred streams (their current cache lines stay in L1), while
// a region of a table for some 100,000 objects (1024 buckets, 16 KB) still fits in L1 for the
// inserts.
const size_t kSlotOrderedRegions = 256;
// How many objects ahead the plain registration loop asks for the table's entry, and the
// first pass of the slot-ordered one for the object itself.
const size_t kRegisterPrefetchDistance = 8;
// The same for the slot-ordered loop, whose entries ahead lie close together.
const size_t kSlotOrderedPrefetchDistance = 16;

// Changed only inside the object-creation lock.
int32_t s_LowestInstanceID = kFirstRunTimeCounter;

Mutex& CreationMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// The registry's static set-up creates the table before any object exists.
void ObjectStaticInitialize(void*)
{
    Object::StaticInitialize();
}
void ObjectStaticDestroy(void*)
{
    Object::StaticDestroy();
}
struct RegisterObjectStatics
{
    RegisterObjectStatics()
    {
        StartupCallbackRegistry::Register(&ObjectStaticInitialize, &ObjectStaticDestroy, 0);
    }
} s_RegisterObjectStatics;

// True when the table maps the object's ID to the object afterwards (an ID present already
// keeps the object it names).
bool EnterInTable(Object* object)
{
    if (Object::ms_IDToPointer == nullptr ||
        !InstanceIdToObjectPtrHashMap::IsLiveKey(object->GetInstanceID()))
        return false;
    return Object::ms_IDToPointer
               ->insert(InstanceIdToObjectPtrHashMap::value_type(object->GetInstanceID(), object))
               .first->second == object;
}

template <typename Visit> void ForEachLiveObject(Visit visit)
{
    const InstanceIdToObjectPtrHashMap* table = Object::ms_IDToPointer;
    if (table == nullptr)
        return;
    for (const auto& entry : *table)
        if (entry.second != nullptr && !visit(entry.second))
            return;
}

bool DerivesFromAny(const Object* object, const std::vector<ClassIDType>& classIDs)
{
    for (ClassIDType classID : classIDs)
        if (object->IsDerivedFrom(classID))
            return true;
    return false;
}

std::vector<ClassIDType> CollectClassIDs(ClassIDType first, va_list args)
{
    std::vector<ClassIDType> classIDs;
    for (ClassIDType classID = first; classID != -1; classID = va_arg(args, ClassIDType))
        classIDs.push_back(classID);
    return classIDs;
}
} // namespace

Mutex& GetObjectCreationMutex()
{
    return CreationMutex();
}

void LockObjectCreation()
{
    CreationMutex().Lock();
}

void UnlockObjectCreation()
{
    CreationMutex().Unlock();
}

void Object::StaticInitialize()
{
    if (ms_IDToPointer != nullptr)
        return;
    ms_IDToPointer = new (kMemBaseObject, false, 16, __FILE__, __LINE__)
        InstanceIdToObjectPtrHashMap(kInitialTableSlots, MemLabelId(kMemSTLId));
}

void Object::StaticDestroy()
{
    NoteInstanceIDRemoval();
    delete_internal(ms_IDToPointer, kMemBaseObject);
    ms_IDToPointer = nullptr;
}

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    Mutex::AutoLock lock(CreationMutex());
    return AllocateAndAssignInstanceIDNoLock(object);
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    // An object that is already in the table under its current ID leaves that entry: otherwise
    // the old ID would still name the object after it is destroyed.
    if (ms_IDToPointer != nullptr && object->GetInstanceID() != 0 &&
        ms_IDToPointer->Find(object->GetInstanceID()) == object)
    {
        ms_IDToPointer->Erase(object->GetInstanceID());
        NoteInstanceIDRemoval();
    }
    s_LowestInstanceID -= 2;
    object->SetInstanceID(s_LowestInstanceID);
    CalculateCachedClassID(object);
    EnterInTable(object);
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(CreationMutex());
    EnterInTable(object);
}

void Object::ReserveInstanceIDsNoLock(size_t count)
{
    if (ms_IDToPointer != nullptr && count > 0)
        ms_IDToPointer->resize(ms_IDToPointer->size() + count);
}

bool Object::RegisterInstanceIDsNoLock(Object* const* objects, size_t count, const int32_t* expectedIDs,
                                       bool* idsAsExpected)
{
    InstanceIdToObjectPtrHashMap* table = ms_IDToPointer;
    bool asExpected = true;
    if (idsAsExpected != nullptr)
        *idsAsExpected = true;
    if (count == 0)
        return true;
    if (table != nullptr)
        table->resize(table->size() + count);
    const size_t buckets = table != nullptr ? table->bucket_count() : 0;
    if (count < kSlotOrderedBatch || buckets < kSlotOrderedBatch)
    {
        bool allRegistered = true;
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kRegisterPrefetchDistance < count)
                PrefetchInstanceID(objects[i + kRegisterPrefetchDistance]->GetInstanceID());
            allRegistered = RegisterInstanceIDNoLock(objects[i]) && allRegistered;
            if (expectedIDs != nullptr)
                asExpected = objects[i]->GetInstanceID() == expectedIDs[i] && asExpected;
        }
        if (idsAsExpected != nullptr)
            *idsAsExpected = asExpected;
        return allRegistered;
    }

    // The objects are visited once in the given order (their memory is usually laid out in
    // that order); the table is then filled region by region: a stable counting sort on the
    // high bits of each entry's home slot. The first pass keeps only each object's ID and
    // hash beside the caller's array of objects; the second gathers the entries in region
    // order from those. Each ID is hashed once: the entries carry their hash to the table.
    struct Entry
    {
        int32_t instanceID;
        // The table's hash of the ID (a 32-bit hash; a table never has more buckets).
        uint32_t hash;
        Object* object;
    };
    int shift = 0;
    while ((buckets >> shift) > kSlotOrderedRegions)
        ++shift;
    const size_t regionCount = buckets >> shift;
    const InstanceIDHashFunctor hash;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    dynamic_array<Entry> ordered(kMemTempAlloc);
    dynamic_array<uint32_t> regionStart(kMemTempAlloc);
    ids.resize_uninitialized(count);
    hashes.resize_uninitialized(count);
    regionStart.resize_initialized(regionCount + 1, 0);
    const auto regionOf = [&](uint32_t hashed) { return (size_t(hashed) & (buckets - 1)) >> shift; };
    bool allRegistered = true;
    size_t live = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kRegisterPrefetchDistance < count)
            PrefetchForRead(objects[i + kRegisterPrefetchDistance]);
        const int32_t instanceID = CalculateCachedClassID(objects[i])->GetInstanceID();
        if (expectedIDs != nullptr)
            asExpected = instanceID == expectedIDs[i] && asExpected;
        ids[i] = instanceID;
        if (!InstanceIdToObjectPtrHashMap::IsLiveKey(instanceID))
        {
            allRegistered = false;
            continue;
        }
        hashes[i] = uint32_t(hash(instanceID));
        ++regionStart[regionOf(hashes[i]) + 1];
        ++live;
    }
    for (size_t region = 0; region < regionCount; ++region)
        regionStart[region + 1] += regionStart[region];
    ordered.resize_uninitialized(live);
    for (size_t i = 0; i < count; ++i)
        if (InstanceIdToObjectPtrHashMap::IsLiveKey(ids[i]))
            ordered[regionStart[regionOf(hashes[i])]++] = Entry{ids[i], hashes[i], objects[i]};
    for (size_t i = 0; i < live; ++i)
    {
        if (i + kSlotOrderedPrefetchDistance < live)
            table->prefetch_hashed(ordered[i + kSlotOrderedPrefetchDistance].hash);
        const Entry& entry = ordered[i];
        allRegistered =
            table->insert_hashed_reserved(
                     InstanceIdToObjectPtrHashMap::value_type(entry.instanceID, entry.object), entry.hash)
                    .first->second == entry.object &&
            allRegistered;
    }
    if (idsAsExpected != nullptr)
        *idsAsExpected = asExpected;
    return allRegistered;
}

void Object::PrefetchInstanceID(int32_t instanceID)
{
    if (ms_IDToPointer != nullptr)
        ms_IDToPointer->prefetch(instanceID);
}

bool Object::RegisterInstanceIDNoLock(Object* object)
{
    CalculateCachedClassID(object);
    return EnterInTable(object);
}

void Object::InsertObjectInMap(Object* object)
{
    EnterInTable(object);
}

void Object::DoneLoadingManagers()
{
    Mutex::AutoLock lock(CreationMutex());
    if (s_LowestInstanceID > kCounterAfterManagers)
        s_LowestInstanceID = kCounterAfterManagers;
}

Object* Object::IDToPointer(int32_t instanceID)
{
    return ms_IDToPointer != nullptr ? ms_IDToPointer->Find(instanceID) : nullptr;
}

Object* Object::IDToPointerNoThreadCheck(int32_t instanceID)
{
    return IDToPointer(instanceID);
}

Object* Object::IDToPointerThreadSafe(int32_t instanceID)
{
    Mutex::AutoLock lock(CreationMutex());
    return IDToPointer(instanceID);
}

void Object::CheckInstanceIDsLoaded(int32_t* instanceIDs, int count)
{
    if (ms_IDToPointer == nullptr || instanceIDs == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (ms_IDToPointer->Contains(instanceIDs[i]))
            instanceIDs[i] = 0;
}

int Object::GetLoadedObjectCount()
{
    return ms_IDToPointer != nullptr ? static_cast<int>(ms_IDToPointer->size()) : 0;
}

void Object::FindObjectsOfType(ClassIDType classID, std::vector<Object*>& out, bool sorted)
{
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->IsDerivedFrom(classID))
                out.push_back(object);
            return true;
        });
    if (sorted)
        std::sort(out.begin(), out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindInstanceIDsOfType(ClassIDType classID, std::vector<int32_t>& out, bool sorted)
{
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->IsDerivedFrom(classID))
                out.push_back(object->GetInstanceID());
            return true;
        });
    if (sorted)
        std::sort(out.begin(), out.end());
}

void Object::FindObjectsOfTypes(std::vector<Object*>& out, ClassIDType classID, ...)
{
    va_list args;
    va_start(args, classID);
    const std::vector<ClassIDType> classIDs = CollectClassIDs(classID, args);
    va_end(args);
    ForEachLiveObject(
        [&](Object* object)
        {
            if (DerivesFromAny(object, classIDs))
                out.push_back(object);
            return true;
        });
}

void Object::FindInstanceIDsOfTypes(std::vector<int32_t>& out, ClassIDType classID, ...)
{
    va_list args;
    va_start(args, classID);
    const std::vector<ClassIDType> classIDs = CollectClassIDs(classID, args);
    va_end(args);
    ForEachLiveObject(
        [&](Object* object)
        {
            if (DerivesFromAny(object, classIDs))
                out.push_back(object->GetInstanceID());
            return true;
        });
}

bool Object::FindAnyObjectOfType(ClassIDType classID)
{
    bool found = false;
    ForEachLiveObject(
        [&](Object* object)
        {
            found = object->IsDerivedFrom(classID);
            return !found;
        });
    return found;
}

Object* ReadObjectFromPersistentManager(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObjectByInstanceID(instanceID) : nullptr;
}

namespace
{
// Resolution as a reference does it.
Object* ResolveAsReference(int32_t instanceID)
{
    return PPtr<Object>::FromInstanceID(instanceID);
}
} // namespace

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int32_t instanceID, bool includePartiallyLoaded)
{
    if (!includePartiallyLoaded)
        return ResolveAsReference(instanceID);
    if (Object* object = Object::IDToPointerThreadSafe(instanceID))
        return object;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindPartiallyLoadedObject(instanceID) : nullptr;
}

Object* LoadOrResolveInstanceID(int32_t instanceID, bool readFromDisk)
{
    if (!readFromDisk)
        return ResolveAsReference(instanceID);
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->ReadObject(instanceID) : nullptr;
}

bool InstanceIDIsAvailable(int32_t instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                 LocalSerializedObjectIdentifier& identifier)
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
    else
        identifier = LocalSerializedObjectIdentifier();
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                 int32_t& instanceID)
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
    else
        instanceID = 0;
}
