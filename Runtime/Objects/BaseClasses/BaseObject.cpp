// Object base: flags word, events, the managed wrapper link and two-phase destruction.
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
// The pool of event entries, one block per entry.
struct EventEntryPool
{
    // Three pointers are the room for an entry's userData, next and callback; a further field
    // would need bigger blocks.
    EventEntryPool() : pool(false, "EventManager", 3 * sizeof(void*), 4096, MemLabelId(kMemPoolAllocId), 16)
    {
    }
    MemoryPool pool;
};
RuntimeStatic<EventEntryPool> s_EventPool(kMemManager, "Objects", "EventManager", 0);

MemoryPool& EventPool()
{
    // Engine code runs after run-time initialisation; tests may reach events before it.
    if (s_EventPool.IsNull())
        s_EventPool.Initialize();
    return s_EventPool->pool;
}

// A single slot: registering another callback replaces this one, and null turns the notice off.
Object::ObjectDestroyCallback s_DestroyedCallback = nullptr;
// The destroy functions below do not test this flag; a caller that honours it asks
// GetDisableImmediateDestruction first.
bool s_DisableImmediateDestruction = false;
} // namespace

// The class ID bits may have been stored before the constructor runs (the registration
// paths write them into the memory first); the constructor keeps them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0), m_EventIndex(nullptr), m_MonoReference(0), m_CachedScriptingObject(nullptr)
{
    // A volatile read: the compiler may otherwise treat the storage as dead at this point.
    const uint32_t previous = *reinterpret_cast<volatile uint32_t*>(&m_Flags);
    // Every bit outside the two masks starts at 0, whatever the memory held before.
    m_Flags = (previous & kCachedClassIDMask) | (static_cast<uint32_t>(label.identifier) & kMemLabelMask);
}
#pragma GCC diagnostic pop

// Releases neither the event entries nor the scripting handle; BeginDestroy does that and must run
// first.
Object::~Object() = default;
void Object::MainThreadCleanup() {}
void Object::AwakeFromLoad(AwakeFromLoadMode) {}
void Object::AwakeFromLoadThreaded() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::SmartReset() {}
const char* Object::GetName() const
{
    return "";
}
void Object::SetName(const char*) {}
bool Object::ShouldIgnoreInGarbageDependencyTracking()
{
    return false;
}
void Object::SetHideFlags(int flags)
{
    SetHideFlagsObjectOnly(flags);
}
int64_t Object::GetRuntimeMemorySize() const
{
    return 0;
}
ClassIDType Object::GetClassIDVirtualInternal() const
{
    return 0;
}
bool Object::GetNeedsPerObjectTypeTree() const
{
    return false;
}
void Object::VirtualRedirectTransfer(StreamedBinaryWrite<1>&) {}
void Object::VirtualRedirectTransfer(SafeBinaryRead&) {}
void Object::VirtualRedirectTransfer(StreamedBinaryRead<1>&) {}
void Object::VirtualRedirectTransfer(ProxyTransfer&) {}
void Object::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void Object::VirtualRedirectTransfer(StreamedBinaryRead<0>&) {}
void Object::VirtualRedirectTransfer(StreamedBinaryWrite<0>&) {}

const char* Object::GetClassStringStatic()
{
    return "Object";
}

const char* Object::GetPPtrTypeString()
{
    return "PPtr<Object>";
}

// Changes the bit alone; the PersistentManager's file mapping is not touched.
void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= 1u << kIsPersistentBit;
    else
        m_Flags &= ~(1u << kIsPersistentBit);
}

// Replaces the six hide-flag bits. Higher bits of the argument are dropped so they cannot spill
// into neighbouring flags: 0x41 is stored as 0x01.
void Object::SetHideFlagsObjectOnly(int flags)
{
    m_Flags = (m_Flags & ~static_cast<uint32_t>(kHideFlagsMask)) |
              ((static_cast<uint32_t>(flags) & 0x3Fu) << kHideFlagsShift);
}

// Only the lowest bit counts: 3 sets the flag, 2 clears it.
void Object::SetTemporaryFlags(int flags)
{
    m_Flags =
        (m_Flags & ~(1u << kTemporaryFlagBit)) | ((static_cast<uint32_t>(flags) & 1u) << kTemporaryFlagBit);
}

const char* Object::GetClassName() const
{
    return ClassIDToString(GetClassID());
}

// Puts the entry at the head, so the newest callback runs first and one added during InvokeEvent
// waits for the next event. Duplicates are not checked: a pair added twice is called twice and
// needs two removals.
void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = static_cast<EventEntry*>(EventPool().Allocate());
    entry->userData = userData;
    entry->next = m_EventIndex;
    entry->callback = callback;
    m_EventIndex = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // Walking the address of each link lets the head and later entries be unlinked the same way.
    // The newest matching entry goes; no match changes nothing.
    EventEntry** link = &m_EventIndex;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            EventPool().Deallocate(entry);
            return;
        }
        link = &entry->next;
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventIndex; entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

// The successor's address is held while a callback runs, so a callback may remove its own entry
// but must not remove the one after it.
void Object::InvokeEvent(int eventCode)
{
    EventEntry* entry = m_EventIndex;
    while (entry != nullptr)
    {
        // Read the successor first: the callback may remove its own entry.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventCode);
        entry = next;
    }
}

void Object::ClearEvents()
{
    EventEntry* entry = m_EventIndex;
    // The list is detached before its blocks are freed, so m_EventIndex never points at a freed
    // entry. No callback is called here.
    m_EventIndex = nullptr;
    while (entry != nullptr)
    {
        EventEntry* next = entry->next;
        EventPool().Deallocate(entry);
        entry = next;
    }
}

// Links a wrapper through a new handle, or with null undoes the link. Linking does not free an
// earlier handle, so m_MonoReference must hold none by then, as RevertWeakHandle ensures.
void Object::SetCachedScriptingObject(MonoObject* object)
{
    if (object != nullptr)
    {
        m_MonoReference = scripting_gchandle_new(object);
        m_CachedScriptingObject = object;
        return;
    }
    // With no cached wrapper, a weak handle left in m_MonoReference by SetupWeakHandle stays as it
    // is.
    if (m_CachedScriptingObject == nullptr)
        return;
    // The wrapper is written to before its handle is freed, while the handle still keeps it alive.
    Scripting::SetCachedPtrOnScriptingWrapper(m_CachedScriptingObject, nullptr);
    scripting_gchandle_free(m_MonoReference);
    m_MonoReference = 0;
    m_CachedScriptingObject = nullptr;
}

// Swaps the strong handle for a weak one, so the wrapper can be collected. The weak handle is made
// first, while the strong one still gives the target, and stored last, because
// SetCachedScriptingObject(nullptr) zeroes m_MonoReference.
void Object::SetupWeakHandle()
{
    if (m_MonoReference == 0)
        return;
    const uint32_t weak = scripting_gchandle_weak_new(scripting_gchandle_get_target(m_MonoReference));
    SetCachedScriptingObject(nullptr);
    m_MonoReference = weak;
}

// Makes the link strong again if the wrapper still exists. False means there was no handle or the
// wrapper has been collected; either way m_MonoReference is 0 and a new wrapper can be linked.
bool Object::RevertWeakHandle()
{
    if (m_MonoReference == 0)
        return false;
    MonoObject* target = scripting_gchandle_get_target(m_MonoReference);
    scripting_gchandle_free(m_MonoReference);
    m_MonoReference = 0;
    if (target == nullptr)
        return false;
    SetCachedScriptingObject(target);
    return true;
}

// First phase: cuts the object off from everything that refers to it but leaves its memory valid
// for FinishDestroy. Event callbacks run first, while the instance ID still resolves; the
// destroyed callback and MainThreadCleanup run after the map entry is gone but can still read the
// ID, which is zeroed only then.
void Object::BeginDestroy(Object* object)
{
    if (object->m_EventIndex != nullptr)
    {
        object->InvokeEvent(kWillDestroyEvent);
        object->ClearEvents();
    }
    if (ms_IDToPointer != nullptr)
        ms_IDToPointer->Erase(object->m_InstanceID);
    NoteInstanceIDRemoval();
    if (s_DestroyedCallback != nullptr)
        s_DestroyedCallback(object->m_InstanceID);
    object->MainThreadCleanup();
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject != nullptr)
    {
        // Must come before the unlinking below, which clears the cached pointer used here.
        Scripting::SetInstanceIDOnScriptingWrapper(object->m_CachedScriptingObject, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void Object::FinishDestroy(Object* object)
{
    // The label is kept in the object's own flags, so it is read before the destructor ends the
    // object's life.
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    free_alloc_internal(object, label);
}

// Takes no lock; DestroyObjectLocked runs the same two phases under the object creation mutex.
void Object::DestroyObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    BeginDestroy(object);
    FinishDestroy(object);
}

void Object::DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    // Held across both phases, so code that looks objects up under this mutex never meets a
    // half-destroyed one. Event callbacks therefore run with it held.
    Mutex::AutoLock lock(GetObjectCreationMutex());
    BeginDestroy(object);
    FinishDestroy(object);
}

void Object::DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // Done before the destruction, since BeginDestroy zeroes the instance ID that the mapping is
    // removed by.
    if (object->IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->RemoveObjectFromFileMapping(object->GetInstanceID(), true);
    DestroyObjectLocked(object);
}

// Removes the file mapping even when no object with this ID is in memory; in that case nothing
// else happens.
void Object::DestroyObjectByInstanceID(int32_t instanceID)
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->RemoveObjectFromFileMapping(instanceID, false);
    // Lookup and destruction share one lock, so no other thread taking it can destroy the object
    // between the two.
    Mutex::AutoLock lock(GetObjectCreationMutex());
    Object* object = IDToPointer(instanceID);
    if (object != nullptr)
    {
        BeginDestroy(object);
        FinishDestroy(object);
    }
}

void Object::RegisterDestroyedCallback(ObjectDestroyCallback callback)
{
    s_DestroyedCallback = callback;
}

void Object::SetDisableImmediateDestruction(bool disable)
{
    s_DisableImmediateDestruction = disable;
}

bool Object::GetDisableImmediateDestruction()
{
    return s_DisableImmediateDestruction;
}
