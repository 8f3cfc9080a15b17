/*
 * Turns a resources path or a ready list of instance IDs into a load whose work is split between
 * two threads. Creation gathers the IDs, stores them in the operation and hands it to the preload
 * manager. Perform then reads the objects under the persistent manager's lock and pushes IDs into
 * the integration queue, which is the only state the two threads share here without a lock.
 * Time-sliced calls drain that queue on the main thread while loading may still be running, and a
 * last unsliced pass finishes the rest and releases the queue's memory.
 */
#include "Runtime/SceneLoading/AssetLoadOperation.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <new>
#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------------------------
// LoadedInstanceIDQueue

LoadedInstanceIDQueue::Block* LoadedInstanceIDQueue::AllocateBlock()
{
    // This allocation option reports exhaustion as null, which Push passes on as false instead of
    // ending the program.
    void* memory = malloc_internal(kBlockSize, 16, kMemSerialization, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = new (memory) Block;
    // Relaxed stores are enough because no other thread can see the block yet. The release store
    // that later links it, through m_Head or next, makes these values visible to the consumer.
    block->next.store(nullptr, std::memory_order_relaxed);
    block->written.store(0, std::memory_order_relaxed);
    block->read = 0;
    return block;
}

bool LoadedInstanceIDQueue::Push(int32_t instanceID)
{
    if (m_Tail == nullptr)
    {
        // First block (or first after Free): the consumer sees it through the head.
        Block* block = AllocateBlock();
        if (block == nullptr)
            return false;
        m_Tail = block;
        m_Head.store(block, std::memory_order_release);
    }
    // Only the producer writes this count, so it can read its own value back without ordering.
    uint32_t written = m_Tail->written.load(std::memory_order_relaxed);
    // With 8-byte pointers the header takes 16 bytes, so a block holds (4096 - 16) / 4 = 1020 IDs
    // and the 1021st push links a second block. If that allocation fails, the full tail stays in
    // place and the next push tries again.
    if (written == kIDsPerBlock)
    {
        Block* block = AllocateBlock();
        if (block == nullptr)
            return false;
        // The full block is never touched again by the producer once the next is linked.
        m_Tail->next.store(block, std::memory_order_release);
        m_Tail = block;
        written = 0;
    }
    m_Tail->IDs()[written] = instanceID;
    // The ID is stored before the count is released. A consumer that acquires the new count
    // therefore also sees the ID; the reverse order could expose an unwritten slot.
    m_Tail->written.store(written + 1, std::memory_order_release);
    return true;
}

LoadedInstanceIDQueue::Block* LoadedInstanceIDQueue::ReadableHead()
{
    Block* head = m_Head.load(std::memory_order_acquire);
    while (head != nullptr)
    {
        if (head->read < head->written.load(std::memory_order_acquire))
            return head;
        // Everything published has been read but the block still has free slots, so the producer
        // will go on writing here and the block must stay.
        if (head->read < kIDsPerBlock)
            return nullptr;
        // Drained and full: free it once the producer has moved on to a newer block.
        Block* next = head->next.load(std::memory_order_acquire);
        // A full, drained block without a successor is still the producer's m_Tail, and its next
        // field is yet to be written. Freeing it now would leave the producer with a dangling
        // pointer.
        if (next == nullptr)
            return nullptr;
        m_Head.store(next, std::memory_order_release);
        head->~Block();
        free_alloc_internal(head, kMemSerialization);
        head = next;
    }
    return nullptr;
}

bool LoadedInstanceIDQueue::Peek(int32_t& instanceID)
{
    Block* head = ReadableHead();
    if (head == nullptr)
        return false;
    instanceID = head->IDs()[head->read];
    return true;
}

bool LoadedInstanceIDQueue::Pop(int32_t& instanceID)
{
    Block* head = ReadableHead();
    if (head == nullptr)
        return false;
    instanceID = head->IDs()[head->read];
    ++head->read;
    return true;
}

void LoadedInstanceIDQueue::Free()
{
    Block* block = m_Head.load(std::memory_order_acquire);
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        block->~Block();
        free_alloc_internal(block, kMemSerialization);
        block = next;
    }
    // Clearing both ends returns the queue to its initial state, so a later Push starts with a
    // fresh block.
    m_Head.store(nullptr, std::memory_order_release);
    m_Tail = nullptr;
}

size_t LoadedInstanceIDQueue::GetBlockCount() const
{
    size_t count = 0;
    for (Block* block = m_Head.load(std::memory_order_acquire); block != nullptr;
         block = block->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

namespace
{
const int kAnimationClipClassID = 74;
const int kTextureClassID = 27;
const int kMeshClassID = 43;
} // namespace

bool IsProceduralMaterialWorkInProgress()
{
    const PreloadManager::SubstanceHooks& hooks = PreloadManager::GetSubstanceHooks();
    // An unset hook counts as no work, so integration can complete without it.
    return hooks.isProcessing != nullptr && hooks.isProcessing();
}

// ---------------------------------------------------------------------------------------------
// AssetLoadOperation

AssetLoadOperation::AssetLoadOperation() : m_InstanceIDs(MemLabelId(kMemSerializationId)) {}

AssetLoadOperation::~AssetLoadOperation() = default;

bool AssetLoadOperation::NeedsTimeSlicedIntegration(int classID)
{
    const int bases[] = {kAnimationClipClassID, kTextureClassID, kMeshClassID};
    // The registry lookup comes first, so a base class that is not registered is skipped before
    // the derivation test.
    for (int base : bases)
        if (Object::ClassIDToRTTI(base) != nullptr && Object::IsDerivedFromClassID(classID, base))
            return true;
    return false;
}

void AssetLoadOperation::LoadedObjectCallback(Object* object, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return;
    if (NeedsTimeSlicedIntegration(object->GetClassID()))
        static_cast<AssetLoadOperation*>(userData)->QueueForIntegration(object->GetInstanceID());
}

void AssetLoadOperation::AddLoadedObjectCallback(LoadProgress& progress)
{
    // The callback holds a raw pointer to this operation, so the operation must outlive every use
    // of the progress object.
    progress.callbacks.push_back(
        std::make_pair(&AssetLoadOperation::LoadedObjectCallback, static_cast<void*>(this)));
}

void AssetLoadOperation::QueueInstanceIDsBeingLoaded(PersistentManager& manager,
                                                     bool (*filter)(int32_t, void*), void* filterData)
{
    // The set yields IDs in ascending order. Some may already have been queued by the
    // loaded-object callback; such repeats are left in the queue.
    std::set<int32_t> beingLoaded;
    manager.GetInstanceIDsBeingLoaded(beingLoaded);
    for (int32_t instanceID : beingLoaded)
        if (filter == nullptr || filter(instanceID, filterData))
            QueueForIntegration(instanceID);
}

void AssetLoadOperation::Perform()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
    {
        LoadProgress progress;
        progress.progress = &m_Progress;
        // Loading is scaled to 0.9, which leaves the last step to 1 for the end of Perform, after
        // the IDs have been queued.
        progress.scale = 0.9f;
        progress.totalItems = static_cast<float>(m_InstanceIDs.size());
        AddLoadedObjectCallback(progress);
        // One lock spans both the load and the collection of pending IDs, so other users of this
        // lock cannot get in between them.
        manager->Lock();
        manager->LoadObjectsThreaded(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), progress);
        QueueInstanceIDsBeingLoaded(*manager);
        manager->Unlock();
    }
    SetProgress(1.0f);
}

// The budget is checked before each object, not during it, so one slow object can overrun the
// slice. Elapsed time is cut to whole milliseconds: with a budget of 2, another object may start
// at 1.9 ms. A budget of 0 integrates nothing while IDs are queued.
bool AssetLoadOperation::IntegrateTimeSliced(int millisecondsLeft)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    const std::uint64_t start = GetHighResolutionTicks();
    int32_t instanceID = 0;
    while (manager != nullptr && m_IntegrationQueue.Peek(instanceID))
    {
        const std::uint64_t elapsedMs = TicksToNanoseconds(GetElapsedTicks(start)) / 1000000u;
        if (static_cast<int64_t>(elapsedMs) >= millisecondsLeft)
            return false;
        // The main thread never waits for the loading thread: a taken lock ends the slice
        // and the ID stays queued.
        if (!manager->TryLockIntegration())
            return false;
        // Taken only after the lock succeeds. This thread is the sole consumer, so Pop returns the
        // same ID that Peek showed.
        m_IntegrationQueue.Pop(instanceID);
        // Entered with the lock held; leaves it. An ID the table no longer holds was
        // integrated already (listed twice, or read directly meanwhile).
        manager->IntegrateThreadedObject(instanceID);
    }
    // An empty queue only describes this moment; the loading thread may still push more IDs
    // afterwards.
    return !IsProceduralMaterialWorkInProgress();
}

void AssetLoadOperation::IntegrateMainThread()
{
    // The loading thread is done: what the slices did not reach integrates now.
    PersistentManager* manager = GetPersistentManagerPtr();
    int32_t instanceID = 0;
    while (manager != nullptr && m_IntegrationQueue.Pop(instanceID))
        manager->ReadObject(instanceID);
    // Releasing the blocks is allowed here only because the producer has finished.
    m_IntegrationQueue.Free();
}

// ---------------------------------------------------------------------------------------------
// Creation

namespace
{
// Appends the ID, then (depth first) what the resources list as its dependencies; an ID
// already listed stops its branch. An explicit stack keeps deep chains off the call stack.
void AddWithDependencies(const std::vector<ResourceManager::Dependency>& dependencies, int32_t instanceID,
                         std::unordered_set<int32_t>& listed, dynamic_array<int32_t>& out)
{
    // Example: if A lists B and C, and B lists D, the output is A, B, D, C.
    std::vector<int32_t> pending{instanceID};
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        // IDs are marked when popped, not when pushed, so one may wait on the stack twice yet is
        // output once. This also ends dependency cycles.
        if (!listed.insert(id).second)
            continue;
        out.push_back(id);
        // The binary search needs the dependency table sorted by ascending instance ID of
        // m_Object; otherwise entries could be missed and their dependencies left out.
        auto found = std::lower_bound(dependencies.begin(), dependencies.end(), id,
                                      [](const ResourceManager::Dependency& entry, int32_t value)
                                      { return entry.m_Object.GetInstanceID() < value; });
        if (found == dependencies.end() || found->m_Object.GetInstanceID() != id)
            continue;
        // Pushed in reverse so that the first dependency is visited first.
        for (auto it = found->m_Dependencies.rbegin(); it != found->m_Dependencies.rend(); ++it)
            pending.push_back(it->GetInstanceID());
    }
}
} // namespace

AssetLoadOperation* CreateAssetLoadOperation(dynamic_array<int32_t>&& instanceIDs)
{
    AssetLoadOperation* operation = new AssetLoadOperation();
    if (instanceIDs.empty())
    {
        // Nothing to load: done at once (performed, then integrated).
        operation->SetProgress(1.0f);
        operation->SetState(PreloadOperation::kPerformed);
        operation->SetState(PreloadOperation::kIntegrated);
        return operation;
    }
    // The list must be in place before queuing, since the loading thread may start on the
    // operation from then on. The swap leaves the caller's array with the operation's former,
    // empty contents.
    operation->GetInstanceIDs().swap(instanceIDs);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void CollectResourceInstanceIDs(ResourceManager* resources, const std::string& path,
                                dynamic_array<int32_t>& instanceIDs)
{
    if (resources != nullptr)
    {
        const std::vector<ResourceManager::Dependency>& dependencies = resources->GetDependentAssets();
        // Shared by all resources in the range, so a dependency common to several of them is
        // listed once, at its first visit.
        std::unordered_set<int32_t> listed;
        const ResourceManager::Range range =
            path.empty() ? resources->GetAllResources() : resources->FindResourcesByPath(path);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.GetInstanceID() != 0)
                AddWithDependencies(dependencies, it->second.GetInstanceID(), listed, instanceIDs);
    }
    // A reference of instance ID 0 (a missing object) is nothing to load.
    instanceIDs.erase(std::remove(instanceIDs.begin(), instanceIDs.end(), 0), instanceIDs.end());
}

AssetLoadOperation* CreateResourceLoadOperation(ResourceManager* resources, const std::string& path)
{
    dynamic_array<int32_t> instanceIDs(kMemDynamicArray);
    CollectResourceInstanceIDs(resources, path, instanceIDs);
    return CreateAssetLoadOperation(std::move(instanceIDs));
}
