#pragma once
// The base of every engine object: instance ID, cached class ID, memory label, hide flags,
// event list and the link to the managed wrapper; the class registry (class IDs, names,
// factories, the derived-from matrix) and the instance-ID table look-ups.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/ClassIDType.h"
#include "Runtime/Serialization/TransferFunctionsFwd.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

struct MonoObject;
class Object;
class Mutex;
class InstanceIdToObjectPtrHashMap;

// How an object is created: 0 from the main thread (the creation lock is taken), 1 by the
// loading thread (the caller enters the object in the table itself), 2 by a caller that
// holds the creation lock already (object cloning).
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,
    kCreateObjectFromNonMainThread = 1,
    kCreateObjectDefaultNoLock = 2
};

// How an object came to be awakened; the values this program passes. The fixed underlying
// type lets lower layers declare it without this header.
enum AwakeFromLoadMode : int
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1,
    kMadeFromDataAwakeFromLoad = 2, // made at run time from data (a texture from image data)
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
    kDefaultAwakeFromLoadInvokeMonoBehaviour = 3
};

// Event codes raised through Object::InvokeEvent.
enum
{
    kWillDestroyEvent = 2
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventCode);

// Object-creation lock around the instance-ID table.
void LockObjectCreation();
void UnlockObjectCreation();
Mutex& GetObjectCreationMutex();

class Object
{
public:
    typedef Object* (*FactoryFunction)(MemLabelId label, ObjectCreationMode mode);

    // One record per registered class.
    struct RTTI
    {
        RTTI* base;
        FactoryFunction factory;
        ClassIDType classID;
        const char* className;
        int32_t size;
        bool isAbstract;
        bool isSealed;
        bool isDeprecated;
    };

    // Bits of the flags word.
    enum
    {
        kMemLabelBits = 12,
        kMemLabelMask = (1u << kMemLabelBits) - 1,
        kTemporaryFlagBit = 13,
        kHideFlagsShift = 14,
        kHideFlagsBits = 6,
        kHideFlagsMask = ((1u << kHideFlagsBits) - 1) << kHideFlagsShift,
        kIsPersistentBit = 20,
        kCachedClassIDShift = 21,
        kCachedClassIDBits = 11,
        kCachedClassIDMask = 0xFFE00000u
    };

    // Number of class IDs the derived-from matrix covers once the classes are initialised.
    enum
    {
        kMatrixClassIDCount = 321
    };

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // 1-15: the operations the loading, naming and destruction machinery call.
    virtual ~Object();
    virtual void MainThreadCleanup();
    virtual void AwakeFromLoad(AwakeFromLoadMode mode);
    virtual void AwakeFromLoadThreaded();
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void SmartReset();
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool ShouldIgnoreInGarbageDependencyTracking();
    virtual void SetHideFlags(int flags);
    virtual int64_t GetRuntimeMemorySize() const;
    virtual ClassIDType GetClassIDVirtualInternal() const;
    virtual void SetCachedScriptingObject(MonoObject* object);
    virtual bool GetNeedsPerObjectTypeTree() const;
    // 16-22: each class routes these to its templated Transfer.
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer);
    virtual void VirtualRedirectTransfer(SafeBinaryRead& transfer);
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer);
    virtual void VirtualRedirectTransfer(ProxyTransfer& transfer);
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer& transfer);
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer);
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer);

    // Class statics of Object itself.
    static ClassIDType GetClassIDStatic() { return 0; }
    static const char* GetClassStringStatic();
    static const char* GetPPtrTypeString();
    static Object* PRODUCE(MemLabelId, ObjectCreationMode) { return nullptr; }
    static bool IsAbstract() { return true; }
    static bool IsSealedClass() { return false; }
    static bool AllowTransferOptimization() { return false; }

    // Object itself writes and reads no field; a class's Transfer starts with
    // Super::Transfer (transfer) and then names its own fields in file order.
    template <class TransferFunction> void Transfer(TransferFunction&) {}

    // Identity.
    int32_t GetInstanceID() const { return m_InstanceID; }
    bool IsInstanceIDCreated() const { return m_InstanceID != 0; }
    ClassIDType GetClassID() const { return static_cast<ClassIDType>(m_Flags >> kCachedClassIDShift); }
    static Object* CalculateCachedClassID(Object* object)
    {
        const uint32_t classID = static_cast<uint32_t>(object->GetClassIDVirtualInternal());
        object->m_Flags = (object->m_Flags & ~kCachedClassIDMask) | (classID << kCachedClassIDShift);
        return object;
    }
    MemLabelId GetMemoryLabel() const
    {
        return MemLabelId(static_cast<MemLabelIdentifier>(m_Flags & kMemLabelMask));
    }
    int GetMemoryLabelIdentifier() const { return static_cast<int>(m_Flags & kMemLabelMask); }
    bool IsPersistent() const { return (m_Flags >> kIsPersistentBit) & 1u; }
    void SetIsPersistent(bool persistent);
    int GetHideFlags() const { return static_cast<int>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    void SetHideFlagsObjectOnly(int flags);
    // The hide flag of an object that is never saved: the scene loads and the engine's clean-up
    // pass it over where they would destroy what is not stored in a file.
    static constexpr int kHideFlagDontSave = 4;
    bool TestHideFlag(int mask) const { return (GetHideFlags() & mask) == mask; }
    bool TestHideFlagAny(int mask) const { return (GetHideFlags() & mask) != 0; }
    int GetTemporaryFlags() const { return static_cast<int>((m_Flags >> kTemporaryFlagBit) & 1u); }
    void SetTemporaryFlags(int flags);
    uint32_t GetGCHandle() const { return m_MonoReference; }
    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject; }

    // Editor bookkeeping; nothing in the player.
    void SetDirty() {}
    void ClearPersistentDirty() {}
    void SetAwakeCalledInternal(bool) {}
    void SetAwakeDidLoadThreadedCalledInternal(bool) {}
    void SetResetCalledInternal(bool) {}
    void ThreadedCleanup() {}

    // Names.
    // Sets the name from an engine string (any type with c_str()).
    template <typename String> void SetNameCpp(const String& name) { SetName(name.c_str()); }
    const char* GetClassName() const;

    // Events.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // Link to the managed wrapper.
    void SetupWeakHandle();
    bool RevertWeakHandle();

    // Destruction in two phases.
    static void BeginDestroy(Object* object);
    static void FinishDestroy(Object* object);
    static void DestroyObjectNoLock(Object* object);
    static void DestroyObjectLocked(Object* object);
    static void DestroySingleObject(Object* object);
    static void DestroyObjectByInstanceID(int32_t instanceID);
    typedef void (*ObjectDestroyCallback)(int32_t instanceID);
    static void RegisterDestroyedCallback(ObjectDestroyCallback callback);
    static void SetDisableImmediateDestruction(bool disable);
    static bool GetDisableImmediateDestruction();

    // Class registry.
    static void RegisterClass();
    static void RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* name, int32_t size,
                              FactoryFunction factory, bool isAbstract, bool isSealed);
    static void MarkDeprecated(ClassIDType classID);
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CleanupAllClasses();

    static RTTI* ClassIDToRTTI(ClassIDType classID);
    static const char* ClassIDToString(ClassIDType classID);
    static ClassIDType StringToClassID(const char* name);
    static ClassIDType StringToClassIDCaseInsensitive(const char* name);
    static ClassIDType GetSuperClassID(ClassIDType classID);
    static bool IsClassIDSealed(ClassIDType classID);
    static bool IsClassIDDeprecated(ClassIDType classID);
    static bool IsValidClassID(ClassIDType classID) { return classID >= 0 && classID < ms_MaxClassID; }
    // False when either ID is outside the matrix (class IDs read from files reach this).
    static bool IsDerivedFromClassID(ClassIDType classID, ClassIDType baseClassID)
    {
        if (!IsValidClassID(classID) || !IsValidClassID(baseClassID))
            return false;
        const uint32_t bit = static_cast<uint32_t>(classID) * static_cast<uint32_t>(ms_MaxClassID) +
                             static_cast<uint32_t>(baseClassID);
        return (ms_IsDerivedFromBitMap[bit >> 5] >> (bit & 31)) & 1u;
    }
    bool IsDerivedFrom(ClassIDType baseClassID) const
    {
        return IsDerivedFromClassID(GetClassID(), baseClassID);
    }
    static void FindAllDerivedClasses(ClassIDType baseClassID, std::vector<ClassIDType>& out,
                                      bool onlyNonAbstract);
    static Object* Produce(ClassIDType classID, int32_t instanceID, MemLabelId label,
                           ObjectCreationMode mode);

    // Static set-up of the registry and the instance-ID table (run by the start-up list).
    static void StaticInitialize();
    static void StaticDestroy();

    // Instance IDs and the object table.
    static Object* AllocateAndAssignInstanceID(Object* object);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    // True when the table maps the object's ID to this object afterwards.
    static bool RegisterInstanceIDNoLock(Object* object);
    // Room in the object table for `count` more objects, so that registering a loaded batch
    // grows the table once; the caller holds the creation lock.
    static void ReserveInstanceIDsNoLock(size_t count);
    // RegisterInstanceIDNoLock for many objects: true when the table maps each object's ID
    // to that object afterwards. The objects are entered in the order of their table slots
    // (keeping the given order among equal IDs), so that a large batch walks the table once
    // instead of missing the cache at every object.
    // With expectedIDs, idsAsExpected tells whether each object's ID was its expected one
    // (read in the same pass that reads the IDs to enter them).
    static bool RegisterInstanceIDsNoLock(Object* const* objects, size_t count,
                                          const int32_t* expectedIDs = nullptr,
                                          bool* idsAsExpected = nullptr);
    // A hint for loops over many objects: the table entry of the ID is read soon.
    static void PrefetchInstanceID(int32_t instanceID);
    static void InsertObjectInMap(Object* object);
    static void DoneLoadingManagers();
    static Object* IDToPointer(int32_t instanceID);
    static Object* IDToPointerNoThreadCheck(int32_t instanceID);
    static Object* IDToPointerThreadSafe(int32_t instanceID);
    static void CheckInstanceIDsLoaded(int32_t* instanceIDs, int count);
    static int GetLoadedObjectCount();
    static InstanceIdToObjectPtrHashMap* GetIDToPointerMapInternal() { return ms_IDToPointer; }
    // Grows whenever an entry may leave the object table (an object destroyed or given a new
    // ID): while it stands still, an object found under an ID is still found under it.
    static uint64_t GetInstanceIDRemovalCount()
    {
        return ms_InstanceIDRemovals.load(std::memory_order_relaxed);
    }
    static void FindObjectsOfType(ClassIDType classID, std::vector<Object*>& out, bool sorted = false);
    static void FindInstanceIDsOfType(ClassIDType classID, std::vector<int32_t>& out, bool sorted = false);
    // Class IDs are a list ended by -1.
    static void FindObjectsOfTypes(std::vector<Object*>& out, ClassIDType classID, ...);
    static void FindInstanceIDsOfTypes(std::vector<int32_t>& out, ClassIDType classID, ...);
    static bool FindAnyObjectOfType(ClassIDType classID);

    static int ms_MaxClassID;
    static uint32_t* ms_IsDerivedFromBitMap;
    static InstanceIdToObjectPtrHashMap* ms_IDToPointer;
    static std::atomic<uint64_t> ms_InstanceIDRemovals;
    static void NoteInstanceIDRemoval() { ms_InstanceIDRemovals.fetch_add(1, std::memory_order_relaxed); }

protected:
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

private:
    struct EventEntry
    {
        void* userData;
        EventEntry* next;
        ObjectEventCallback callback;
    };
    void ClearEvents();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    uint32_t m_MonoReference;
    MonoObject* m_CachedScriptingObject;
};

typedef void (*ClassHookFunction)();
// Stores the four class hooks of a class; a second registration logs and replaces them.
void RegisterInitializeClassCallback(ClassIDType classID, ClassHookFunction registerClass,
                                     ClassHookFunction initClass, ClassHookFunction postInitClass,
                                     ClassHookFunction cleanupClass);

Object* ReadObjectFromPersistentManager(int32_t instanceID);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int32_t instanceID, bool includePartiallyLoaded);
Object* LoadOrResolveInstanceID(int32_t instanceID, bool readFromDisk);
bool InstanceIDIsAvailable(int32_t instanceID);
struct LocalSerializedObjectIdentifier;
void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                 LocalSerializedObjectIdentifier& identifier);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                 int32_t& instanceID);

// Class declarations. Inside a class body:
//   ZELVA_DECLARE_OBJECT_CLASS(Texture2D, "Texture2D", Texture, 28, false, false)
// declares the class statics, the factory, the registration hook and the class ID. Each
// class provides a constructor (MemLabelId, ObjectCreationMode).
template <typename T, bool Abstract> struct ObjectProducer
{
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = malloc_internal(sizeof(T), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) T(label, mode) : nullptr;
    }
};
template <typename T> struct ObjectProducer<T, true>
{
    static Object* Produce(MemLabelId, ObjectCreationMode) { return nullptr; }
};

#define ZELVA_DECLARE_OBJECT_CLASS(TYPE, NAME, BASE, ID, ABSTRACT, SEALED)                                   \
public:                                                                                                      \
    typedef BASE Super;                                                                                      \
    static constexpr ClassIDType kClassID = ID;                                                              \
    static ClassIDType GetClassIDStatic()                                                                    \
    {                                                                                                        \
        return kClassID;                                                                                     \
    }                                                                                                        \
    static const char* GetClassStringStatic()                                                                \
    {                                                                                                        \
        return NAME;                                                                                         \
    }                                                                                                        \
    static const char* GetPPtrTypeString()                                                                   \
    {                                                                                                        \
        return "PPtr<" NAME ">";                                                                             \
    }                                                                                                        \
    static bool IsAbstract()                                                                                 \
    {                                                                                                        \
        return ABSTRACT;                                                                                     \
    }                                                                                                        \
    static bool IsSealedClass()                                                                              \
    {                                                                                                        \
        return SEALED;                                                                                       \
    }                                                                                                        \
    static bool AllowTransferOptimization()                                                                  \
    {                                                                                                        \
        return false;                                                                                        \
    }                                                                                                        \
    static Object* PRODUCE(MemLabelId label, ObjectCreationMode mode)                                        \
    {                                                                                                        \
        return ObjectProducer<TYPE, ABSTRACT>::Produce(label, mode);                                         \
    }                                                                                                        \
    static void RegisterClass()                                                                              \
    {                                                                                                        \
        if (Object::ClassIDToRTTI(BASE::GetClassIDStatic()) == nullptr)                                      \
            BASE::RegisterClass();                                                                           \
        Object::RegisterClass(ID, BASE::GetClassIDStatic(), NAME, static_cast<int32_t>(sizeof(TYPE)),        \
                              &TYPE::PRODUCE, ABSTRACT, SEALED);                                             \
    }                                                                                                        \
    ClassIDType GetClassIDVirtualInternal() const override                                                   \
    {                                                                                                        \
        return ID;                                                                                           \
    }                                                                                                        \
                                                                                                             \
private:

// The type-tree builder describes an object under a root node "Base" typed with the
// object's class name; a caller that opened the root already (BuildTypeTreeForObject) gets
// the fields below its own root.
template <class TypeTreeTransfer, class T>
void TransferObjectRootTypeTree(TypeTreeTransfer& transfer, T& object)
{
    if (!transfer.GetCurrentNode().IsNull())
    {
        object.Transfer(transfer);
        return;
    }
    transfer.BeginTransfer("Base", object.GetClassName(), reinterpret_cast<char*>(&object), 0);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

// The tolerant reader opens the stored root "Base": absent data leaves the object as it is,
// a stored root of another type goes through a registered converter.
template <class TolerantTransfer, class T>
void TransferObjectRootTolerant(TolerantTransfer& transfer, T& object)
{
    bool (*converter)(void* data, TolerantTransfer& transfer) = nullptr; // the reader's ConversionFunction
    const int result = transfer.BeginTransfer("Base", object.GetClassName(), &converter, false);
    if (result == 0)
        return;
    if (result > 0)
        object.Transfer(transfer);
    else if (converter != nullptr)
        converter(&object, transfer);
    transfer.EndTransfer();
}

// Routes the back ends to the class's templated Transfer. Inside the class body:
//   ZELVA_DECLARE_OBJECT_SERIALIZE()
// and in its .cpp, after including the back-end headers (StreamedBinaryWrite.h,
// StreamedBinaryRead.h, SafeBinaryRead.h, ProxyTransfer.h, RemapPPtrTransfer.h):
//   ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Transform)
#define ZELVA_DECLARE_OBJECT_SERIALIZE()                                                                     \
    void VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer) override;                                 \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;                                         \
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;                                  \
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;                                          \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;                                      \
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;                                  \
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;

#define ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TYPE)                                                               \
    void TYPE::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)                                     \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    ZELVA_IMPLEMENT_OBJECT_SERIALIZE_EXCEPT_SWAPPED_WRITE(TYPE)

// A class that is never written in swapped byte order: that entry point writes nothing.
#define ZELVA_IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(TYPE)                                         \
    void TYPE::VirtualRedirectTransfer(StreamedBinaryWrite<1>&) {}                                           \
    ZELVA_IMPLEMENT_OBJECT_SERIALIZE_EXCEPT_SWAPPED_WRITE(TYPE)

#define ZELVA_IMPLEMENT_OBJECT_SERIALIZE_EXCEPT_SWAPPED_WRITE(TYPE)                                          \
    void TYPE::VirtualRedirectTransfer(SafeBinaryRead& transfer)                                             \
    {                                                                                                        \
        TransferObjectRootTolerant(transfer, *this);                                                         \
    }                                                                                                        \
    void TYPE::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)                                      \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void TYPE::VirtualRedirectTransfer(ProxyTransfer& transfer)                                              \
    {                                                                                                        \
        TransferObjectRootTypeTree(transfer, *this);                                                         \
    }                                                                                                        \
    void TYPE::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)                                          \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void TYPE::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)                                      \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void TYPE::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)                                     \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }

// EditorExtension (18): between Object and game objects, components and named objects.
class EditorExtension : public Object
{
    ZELVA_DECLARE_OBJECT_CLASS(EditorExtension, "EditorExtension", Object, 18, false, false)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    bool IsPrefabParent() const { return false; }
    void MarkDependencies() {}
    void ThreadedCleanup() {}
};

// Type test on an object pointer by class ID (no run-time type information).
template <typename T> inline T* dynamic_zelva_object_cast(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object)
                                                                             : nullptr;
}
