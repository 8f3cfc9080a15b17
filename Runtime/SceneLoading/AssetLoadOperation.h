#pragma once
// The object-loading preload operation: the loading thread reads a list of objects through
// the persistent manager, and the main thread integrates the loaded objects that need
// main-thread work (animation clips, textures, meshes) a few at a time, within the time
// slice the preload manager grants each update. The scene load derives from it.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class Object;
class PersistentManager;
struct LoadProgress;

// Instance IDs handed from one producer thread to one consumer thread without a lock. The
// IDs live in linked blocks of 4096 bytes (label kMemSerialization): the producer fills the
// newest block and links a new one when it is full; the consumer frees a drained block once
// a newer one exists. Free releases every block and may run only while neither side works.
class LoadedInstanceIDQueue
{
public:
    enum
    {
        kBlockSize = 4096
    };
    struct Block
    {
        std::atomic<Block*> next;
        // Published count of IDs written (producer), and the consumer's read position.
        std::atomic<uint32_t> written;
        uint32_t read;
        // The IDs follow the header, up to the end of the block.
        int32_t* IDs() { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(this) + sizeof(Block)); }
    };
    static constexpr size_t kHeaderSize = sizeof(Block);
    static constexpr size_t kIDsPerBlock = (kBlockSize - kHeaderSize) / sizeof(int32_t);

    LoadedInstanceIDQueue() = default;
    ~LoadedInstanceIDQueue() { Free(); }
    LoadedInstanceIDQueue(const LoadedInstanceIDQueue&) = delete;
    LoadedInstanceIDQueue& operator=(const LoadedInstanceIDQueue&) = delete;

    // Producer side. False only when no block could be allocated (the ID is not queued).
    bool Push(int32_t instanceID);
    // Consumer side: the oldest ID without taking it, or false when the queue is empty.
    bool Peek(int32_t& instanceID);
    // Consumer side: takes the oldest ID; false when empty.
    bool Pop(int32_t& instanceID);
    bool IsEmpty()
    {
        int32_t unused;
        return !Peek(unused);
    }
    void Free();
    // Blocks held now (tests, diagnostics; consumer side or quiescent).
    size_t GetBlockCount() const;

private:
    Block* AllocateBlock();
    // Consumer: the head block with an unread ID, dropping drained blocks; null when empty.
    Block* ReadableHead();

    std::atomic<Block*> m_Head{nullptr};
    Block* m_Tail = nullptr;
};

class AssetLoadOperation : public PreloadOperation
{
public:
    AssetLoadOperation();
    ~AssetLoadOperation() override;

    // The objects Perform loads, filled by the creator before the operation is queued.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }

    // Loading thread: reads every listed object (under the persistent manager's lock), queues
    // the loaded objects that need main-thread work as they arrive and then everything the
    // persistent manager still holds for integration; progress ends at 1.
    void Perform() override;
    // Main thread: integrates queued objects one at a time until the queue is empty or the
    // slice is spent. False when the slice ran out, the persistent manager's integration lock
    // was taken by another thread (nothing is lost: the ID stays queued), or procedural-
    // material work is still in progress; true when the queue is empty and no such work is.
    bool IntegrateTimeSliced(int millisecondsLeft) override;
    // Main thread, once: integrates what is still queued and frees the queue's blocks.
    void IntegrateMainThread() override;

    // True for classes whose loaded objects are integrated on the main thread within the
    // time slices: those derived from AnimationClip (74), Texture (27) or Mesh (43), of the
    // ones the class registry knows.
    static bool NeedsTimeSlicedIntegration(int classID);
    // The loaded-object callback (userData is the operation): queues the object's instance ID
    // when NeedsTimeSlicedIntegration holds for its class.
    static void LoadedObjectCallback(Object* object, void* userData);
    // Adds LoadedObjectCallback to a batch load's progress.
    void AddLoadedObjectCallback(LoadProgress& progress);
    // Loading thread: the persistent manager's hand-over of every instance ID it holds for
    // integration. With a filter, only IDs for which it answers true are queued.
    void QueueInstanceIDsBeingLoaded(PersistentManager& manager, bool (*filter)(int32_t, void*) = nullptr,
                                     void* filterData = nullptr);
    // Producer side of the integration queue.
    void QueueForIntegration(int32_t instanceID) { m_IntegrationQueue.Push(instanceID); }
    LoadedInstanceIDQueue& GetIntegrationQueue() { return m_IntegrationQueue; }

protected:
    dynamic_array<int32_t> m_InstanceIDs;
    LoadedInstanceIDQueue m_IntegrationQueue;
};

class ResourceManager;

// The background load of resources (the request behind a script's resources load): the
// objects of the resources path (every resource for an empty path) with their dependencies,
// each instance ID once, depth first, queued on the preload manager. Nothing selected gives
// an operation that is already done (progress 1) and is not queued. One reference, the
// caller's. Without a resource manager nothing is selected.
AssetLoadOperation* CreateResourceLoadOperation(ResourceManager* resources, const std::string& path);
// The instance IDs that operation loads, in order (0 left out).
void CollectResourceInstanceIDs(ResourceManager* resources, const std::string& path,
                                dynamic_array<int32_t>& out);
// The same for instance IDs collected by the caller (already in load order): an empty list
// gives an operation that is done at once.
AssetLoadOperation* CreateAssetLoadOperation(dynamic_array<int32_t>&& instanceIDs);

// Whether the procedural-material system has work in progress; false while there is no
// such system (the preload manager's procedural-material hooks, unset: none).
bool IsProceduralMaterialWorkInProgress();
