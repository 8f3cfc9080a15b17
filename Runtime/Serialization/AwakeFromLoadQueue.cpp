#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"

#include <algorithm>

namespace
{
AwakeFromLoadQueue::HasFatherFunction s_HasFather = nullptr;
AwakeFromLoadQueue::ScriptExecutionOrderFunction s_ScriptExecutionOrder = nullptr;
AwakeFromLoadQueue::RepairFunction s_Repair = nullptr;

// How many items ahead the batch loops ask for the object table's entry.
constexpr size_t kPrefetchDistance = 8;
// How many items ahead the awake loop asks for the object itself: the awake of a small object
// is short, so the request has to be made further ahead to arrive in time.
constexpr size_t kObjectPrefetchDistance = 16;

Object* FindObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return object;
}

int ExecutionOrderOf(int32_t instanceID)
{
    if (s_ScriptExecutionOrder == nullptr || instanceID == 0)
        return 0;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(114))
        return 0;
    return s_ScriptExecutionOrder(object);
}
} // namespace

void AwakeFromLoadQueue::SetHasFatherFunction(HasFatherFunction function)
{
    s_HasFather = function;
}

void AwakeFromLoadQueue::SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    s_ScriptExecutionOrder = function;
}

void AwakeFromLoadQueue::SetRepairFunction(RepairFunction function)
{
    s_Repair = function;
}

AwakeFromLoadQueue::RepairFunction AwakeFromLoadQueue::GetRepairFunction()
{
    return s_Repair;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label) : m_Label(label)
{
    for (dynamic_array<Item>& bucket : m_ItemArrays)
        bucket = dynamic_array<Item>(label);
}

AwakeFromLoadQueue::~AwakeFromLoadQueue() = default;

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kMaxQueues; ++i)
        m_ItemArrays[i].reserve(count);
}

int AwakeFromLoadQueue::DetermineQueueIndex(ClassIDType classID, Object& object)
{
    if (classID == 114)
        return kMonoBehaviourQueue;
    if (classID == 156)
        return kTerrainsQueue;
    if (classID == 95)
        return kAnimatorQueue;
    if (classID == 54 || classID == 50)
        return kRigidbodyQueue;
    if (Object::IsDerivedFromClassID(classID, 53))
        return kCollider2DQueue;
    if (classID == 223)
        return kCanvasQueue;
    if (classID == 224)
        return kRectTransformQueue;
    if (Object::IsDerivedFromClassID(classID, 4) && (s_HasFather == nullptr || !s_HasFather(&object)))
        return kRootTransformQueue;
    if (classID == 1 || Object::IsDerivedFromClassID(classID, 2))
        return kGameObjectAndComponentQueue;
    if (Object::IsDerivedFromClassID(classID, 9))
        return kManagersQueue;
    return kAssetQueue;
}

int AwakeFromLoadQueue::QueueIndexOfNewClass(ClassIDType classID, Object& object)
{
    // A batch usually holds runs of one class: its bucket is remembered for the next item.
    // Only transforms depend on the object itself (their parent), so they are never kept.
    const int index = DetermineQueueIndex(classID, object);
    m_HaveLastClass = !Object::IsDerivedFromClassID(classID, 4);
    m_LastClassID = classID;
    m_LastClassQueue = index;
    return index;
}

void AwakeFromLoadQueue::ClearBucket(int index)
{
    m_ItemArrays[index].clear_dealloc();
}

void AwakeFromLoadQueue::Clear()
{
    for (int i = 0; i < kMaxQueues; ++i)
        ClearBucket(i);
    m_Repaired = false;
}

bool AwakeFromLoadQueue::IsInQueue(Object& object) const
{
    for (const dynamic_array<Item>& bucket : m_ItemArrays)
        for (const Item& item : bucket)
            if (item.object == &object)
                return true;
    return false;
}

void AwakeFromLoadQueue::AwakeItems(int index, AwakeFromLoadMode mode)
{
    // By index and by instance ID: an awakened object may destroy another queued one. The
    // object table's entry of an item a few places ahead is fetched while this one wakes.
    // While the queue's own registration stands (nothing destroyed since), the item's object
    // is what the look-up would find, and the table is not touched: the object a few places
    // ahead is fetched instead (a hint only; it reads nothing the awake could have freed).
    for (size_t i = 0; i < m_ItemArrays[index].size(); ++i)
    {
        const Item& item = m_ItemArrays[index][i];
        if (ItemsAreRegistered())
        {
            if (i + kObjectPrefetchDistance < m_ItemArrays[index].size())
                PrefetchForRead(m_ItemArrays[index][i + kObjectPrefetchDistance].object);
            item.object->AwakeFromLoad(mode);
            continue;
        }
        if (i + kPrefetchDistance < m_ItemArrays[index].size())
            Object::PrefetchInstanceID(m_ItemArrays[index][i + kPrefetchDistance].instanceID);
        if (Object* object = FindObject(item.instanceID))
            object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::CheckConsistencyItems(int index)
{
    for (size_t i = 0; i < m_ItemArrays[index].size(); ++i)
        if (Object* object = FindObject(m_ItemArrays[index][i].instanceID))
            object->CheckConsistency();
}

void AwakeFromLoadQueue::SortByInstanceID(int index)
{
    // Loads fill buckets mostly in ascending ID order already (the integration table is
    // keyed by ID): a sorted bucket is left as it is.
    const auto byID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    if (std::is_sorted(m_ItemArrays[index].begin(), m_ItemArrays[index].end(), byID))
        return;
    std::sort(m_ItemArrays[index].begin(), m_ItemArrays[index].end(), byID);
}

void AwakeFromLoadQueue::SortScriptsByExecutionOrder()
{
    dynamic_array<Item>& bucket = m_ItemArrays[kMonoBehaviourQueue];
    if (bucket.size() < 2)
        return;
    // Each item's order is looked up once, not at every comparison.
    struct Keyed
    {
        int order;
        Item item;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(bucket.size());
    for (const Item& item : bucket)
        keyed.push_back(Keyed{ExecutionOrderOf(item.instanceID), item});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b)
              {
                  if (a.order != b.order)
                      return a.order < b.order;
                  return a.item.instanceID > b.item.instanceID;
              });
    for (size_t i = 0; i < keyed.size(); ++i)
        bucket[i] = keyed[i].item;
}

void AwakeFromLoadQueue::AwakeAll(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (int i = 0; i < kMaxQueues; ++i)
    {
        if (i == kMonoBehaviourQueue)
            SortScriptsByExecutionOrder();
        if (checkConsistency)
            CheckConsistencyItems(i);
        AwakeItems(i, mode);
    }
}

void AwakeFromLoadQueue::AwakeBucket(int index, AwakeFromLoadMode mode, bool checkConsistency)
{
    if (index < 0 || index >= kMaxQueues)
        return;
    SortByInstanceID(index);
    if (checkConsistency)
        CheckConsistencyItems(index);
    AwakeItems(index, mode);
}

void AwakeFromLoadQueue::RepairLoadedObjects()
{
    if (s_Repair == nullptr || m_Repaired)
        return;
    m_Repaired = true;
    m_Dropped.clear();
    s_Repair(*this);
    if (!m_Dropped.empty())
    {
        std::sort(m_Dropped.begin(), m_Dropped.end());
        for (dynamic_array<Item>& bucket : m_ItemArrays)
        {
            size_t kept = 0;
            for (size_t i = 0; i < bucket.size(); ++i)
                if (!std::binary_search(m_Dropped.begin(), m_Dropped.end(), bucket[i].object))
                    bucket[kept++] = bucket[i];
            bucket.resize_uninitialized(kept);
        }
        m_Dropped.clear();
    }
    // A transform whose damaged father link the repair cut is a root now.
    dynamic_array<Item>& others = m_ItemArrays[kGameObjectAndComponentQueue];
    size_t kept = 0;
    for (size_t i = 0; i < others.size(); ++i)
    {
        const Item item = others[i];
        if (item.object != nullptr && Object::IsDerivedFromClassID(item.classID, 4) && s_HasFather != nullptr &&
            !s_HasFather(item.object))
            m_ItemArrays[kRootTransformQueue].push_back(item);
        else
            others[kept++] = item;
    }
    others.resize_uninitialized(kept);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad()
{
    // Nothing of the load wakes before its references are repaired: a game object's awake
    // already sends messages to its components.
    RepairLoadedObjects();
    for (int i = 0; i < kMaxQueues; ++i)
        AwakeBucket(i, kDefaultAwakeFromLoadInvokeMonoBehaviour, true);
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    Mutex::AutoLock lock(GetObjectCreationMutex());
    size_t count = 0;
    for (const dynamic_array<Item>& bucket : m_ItemArrays)
        count += bucket.size();
    const uint64_t removalsBefore = Object::GetInstanceIDRemovalCount();
    // Bucket by bucket, in one batch: the object table takes them in its own slot order. The
    // objects' IDs are compared with the queued ones in the pass that enters them, so that
    // the objects (cold by now in a large batch) are visited once.
    dynamic_array<Object*> objects(kMemTempAlloc);
    dynamic_array<int32_t> queuedIDs(kMemTempAlloc);
    objects.resize_uninitialized(count);
    queuedIDs.resize_uninitialized(count);
    size_t next = 0;
    for (const dynamic_array<Item>& bucket : m_ItemArrays)
        for (const Item& item : bucket)
        {
            objects[next] = item.object;
            queuedIDs[next++] = item.instanceID;
        }
    bool idsUnchanged = true;
    const bool entered =
        Object::RegisterInstanceIDsNoLock(objects.data(), objects.size(), queuedIDs.data(), &idsUnchanged);
    m_AllRegistered = entered && idsUnchanged;
    m_RemovalCountAtRegistration = removalsBefore;
}
