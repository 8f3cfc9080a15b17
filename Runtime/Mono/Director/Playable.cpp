/*
 * Plays graphs of playable nodes for player components. A play is bound to a root and an output,
 * which prepares the graph once and takes its first hash, and is then started, which lists it with
 * the manager for a time step and an update phase. A phase drains the queues of destroyed plays
 * and of added and removed nodes, prepares its entries' graphs in jobs or on the calling thread,
 * then hands copies of its entries to batch callbacks that process them. Nodes keep their ports in
 * pooled blocks and stamp changes of shape with a global epoch, so a graph is hashed again only
 * after a newer stamp. Released plays and nodes are deleted at a later drain, not at once.
 */
#include "Runtime/Mono/Director/Playable.h"

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace
{
// Node addresses are 16-byte aligned: their low bits carry nothing, and the table takes its
// buckets from the low bits of the hash.
struct PlayableAddressHash
{
    size_t operator()(const Playable* node) const
    {
        // A multiplication carries bits upwards only. The first shift therefore folds the high
        // half of the address into the low half, and the last one brings the mixed high bits back
        // down to where the bucket is chosen.
        uint64_t x = reinterpret_cast<uintptr_t>(node);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
};
typedef dense_hash_map<const Playable*, bool, PlayableAddressHash> PlayableAddressSet;

// Every node alive, engine nodes included: destroying a node empties only the ports of
// neighbours that still live. One flat table, so that a node's insertion at creation and its
// removal at destruction each touch about one bucket however many nodes live (tens of
// thousands when thousands of animated objects play). Never freed: nodes may outlive every
// other static.
PlayableAddressSet& AllPlayables()
{
    static PlayableAddressSet* all = []
    {
        auto* set = new (kMemDirector, false, alignof(PlayableAddressSet), __FILE__, __LINE__)
            PlayableAddressSet(MemLabelId(kMemDirector));
        // Null marks an unused bucket and the address 2 an erased one, so neither may be inserted
        // as a key. Both are set before the table is handed out, because inserting needs the first
        // and erasing the second.
        set->set_empty_key(nullptr);
        // The player marker's address, never a node's (spelt out: this may run before the
        // marker's own initialisation).
        set->set_deleted_key(reinterpret_cast<const Playable*>(uintptr_t(2)));
        return set;
    }();
    return *all;
}
// Held around each use of AllPlayables(). It is not recursive: code that runs while it is held
// must not create or destroy a node.
std::mutex& AllPlayablesLock()
{
    static std::mutex lock;
    return lock;
}

// A port may be empty (null) or hold the player marker, and neither can be dereferenced. Pointers
// read from ports go through this test before they are followed.
bool IsNode(const Playable* node)
{
    return node != nullptr && node != Playable::kPlayerMarker;
}
} // namespace

// First of three steps, each reading what the one before asked for: the block, then its array of
// input ports, then the nodes in those ports. Called out of order, or with no work in between, the
// later steps wait for memory themselves.
void Playable::PrefetchPortBlock() const
{
    PrefetchForRead(m_Connections);
}

void Playable::PrefetchInputPorts() const
{
    // One request per 64 bytes of the array. With ports of 16 bytes, five ports are 80 bytes and
    // take two requests, at offsets 0 and 64; no ports take none.
    constexpr size_t kLine = 64;
    const char* first = reinterpret_cast<const char*>(m_Connections->inputs.data());
    const size_t bytes = m_Connections->inputs.size() * sizeof(PlayableInputPort);
    for (size_t offset = 0; offset < bytes; offset += kLine)
        PrefetchForRead(first + offset);
}

void Playable::PrefetchInputs() const
{
    for (const PlayableInputPort& port : m_Connections->inputs)
        if (IsNode(port.playable))
            PrefetchForRead(port.playable);
}

namespace
{

// Null before the manager is created and again after it is destroyed. Code that may run at exit
// tests this pointer, because GetDirectorManager() would create a new manager.
DirectorManager* gDirectorManager = nullptr;
// Each manager's serial: a play notes the one that lists it.
std::atomic<uint64_t> gDirectorManagerSerial{0};

// Advanced by every change of a graph's shape; starts above the stamp of a node never changed.
std::atomic<uint64_t> gTopologyEpoch{1};
} // namespace

// ConnectionBlock and its pool

ConnectionBlock::ConnectionBlock() : inputs(kMemDirector), outputs(kMemDirector)
{
    _next = nullptr;
}

// Size class c reserves 4 << c ports on each side: 4 for class 0, 8 for class 1, 32 for class 3.
// The allocated count covers free blocks as well as those in use, and Prewarm takes its growth
// from it.
ConnectionBlock* ConnectionBlockPool::NewBlock(int sizeClass)
{
    ConnectionBlock* block =
        new (kMemDirector, false, alignof(ConnectionBlock), __FILE__, __LINE__) ConnectionBlock();
    block->sizeClass = sizeClass;
    block->inputs.reserve(size_t(4) << sizeClass);
    block->outputs.reserve(size_t(4) << sizeClass);
    m_Allocated[sizeClass].fetch_add(1);
    return block;
}

// A reused block is emptied here, not when it is returned, so a block in the free stack still
// holds its old ports. Finding the stack empty costs an allocation and sets the flag that lets the
// next Prewarm restock.
ConnectionBlock* ConnectionBlockPool::Acquire(int sizeClass)
{
    ConnectionBlock* block = static_cast<ConnectionBlock*>(m_Free[sizeClass].Pop());
    if (block != nullptr)
    {
        block->inputs.clear();
        block->outputs.clear();
    }
    else
    {
        block = NewBlock(sizeClass);
        m_Grew.exchange(true);
    }
    m_InUse[sizeClass].fetch_add(1);
    return block;
}

// The push comes last: from then on another thread may take the block, so neither this method nor
// the caller may touch it afterwards.
void ConnectionBlockPool::Return(ConnectionBlock* block)
{
    m_InUse[block->sizeClass].fetch_sub(1);
    m_Free[block->sizeClass].Push(block);
}

// The caller must store the returned block in place of its own, which may already be back in the
// pool, and must drop references into the old ports. A full block of class 0 (4 ports) becomes one
// of class 1 (8 ports) with the same contents.
ConnectionBlock* ConnectionBlockPool::Grow(ConnectionBlock* block)
{
    // The largest class has no bigger one to move to, so its arrays double in place and the block
    // keeps its class and its address.
    if (block->sizeClass == kSizeClassCount - 1)
    {
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    ConnectionBlock* grown = Acquire(block->sizeClass + 1);
    for (const PlayableInputPort& port : block->inputs)
        grown->inputs.push_back(port);
    for (const PlayableOutputPort& port : block->outputs)
        grown->outputs.push_back(port);
    Return(block);
    return grown;
}

// Does nothing unless Acquire has found an empty stack since the last call. Allocation is thus
// moved from the middle of a graph change to one point of the frame.
void ConnectionBlockPool::Prewarm()
{
    if (!m_Grew.load())
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        const int32_t allocated = m_Allocated[c].load();
        if (allocated <= 0 || !m_Free[c].IsEmpty())
            continue;
        // Taken before the loop, because NewBlock raises the allocated count. The fraction is cut
        // off: with a factor of 0.5, three allocated blocks give one new block.
        const int32_t count = static_cast<int32_t>(static_cast<float>(allocated) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
            m_Free[c].Push(NewBlock(c));
    }
    m_Grew.exchange(false);
}

// Frees only the blocks in the free stacks. Blocks held by nodes that are still alive stay valid,
// and the pool object itself is never destroyed, so such a node can still return its block later.
void ConnectionBlockPool::Shutdown()
{
    for (int c = 0; c < kSizeClassCount; ++c)
        while (ConnectionBlock* block = static_cast<ConnectionBlock*>(m_Free[c].Pop()))
        {
            m_Allocated[c].fetch_sub(1);
            delete_internal(block, kMemDirector);
        }
}

ConnectionBlockPool& GetConnectionBlockPool()
{
    static ConnectionBlockPool* pool =
        new (kMemDirector, false, alignof(ConnectionBlockPool), __FILE__, __LINE__) ConnectionBlockPool();
    return *pool;
}

// Playable

// The address 2: no node lives there.
Playable* const Playable::kPlayerMarker = reinterpret_cast<Playable*>(uintptr_t(2));

// Shared by the constructors. A node starts with no inputs and one unconnected output, and from
// here on its neighbours' destructors count it as alive.
void Playable::Initialize()
{
    m_Connections = GetConnectionBlockPool().Acquire(0);
    m_Connections->outputs.push_back({0.0f, nullptr});
    std::lock_guard<std::mutex> guard(AllPlayablesLock());
    AllPlayables().insert(std::make_pair(static_cast<const Playable*>(this), true));
}

Playable::Playable()
{
    Initialize();
}

// Wraps an object the script side already has. With a null object the node is a plain engine node:
// it has no handle and is not queued for the manager's live list, so ReleaseAllPlayables does not
// reach it and its owner must release it.
Playable::Playable(MonoObject* managed)
{
    Initialize();
    if (managed == nullptr)
        return;
    m_ManagedObject = managed;
    m_ManagedHandle = scripting_gchandle_new(managed);
    m_CallbackIndex = GetDirectorManager().GetCallbackIndex(scripting_object_get_class(managed));
    GetDirectorManager().QueuePlayableAdded(this);
}

// Creates the managed object too and writes the node's address into it. When the class is null or
// the object cannot be made, the node stays usable as an engine node without callbacks.
Playable::Playable(MonoClass* klass)
{
    Initialize();
    if (klass == nullptr)
        return;
    MonoObject* managed = scripting_object_new(klass);
    if (managed == nullptr)
        return;
    m_ManagedObject = managed;
    m_ManagedHandle = scripting_gchandle_new(managed);
    SetNativePointerOfManaged(managed, this);
    GetDirectorManager().QueuePlayableAdded(this);
    m_CallbackIndex = GetDirectorManager().GetCallbackIndex(klass);
}

Playable::~Playable()
{
    // Live neighbours forget this node: their ports would otherwise point at freed memory.
    // Their shape changed: a graph that held this node is hashed again. One hold of the lock
    // for the node's removal and its neighbours' checks: a neighbour found alive cannot finish
    // its own destruction meanwhile.
    {
        std::lock_guard<std::mutex> guard(AllPlayablesLock());
        PlayableAddressSet& all = AllPlayables();
        // Erased before the ports are walked, so a node connected to itself is not taken for a
        // live neighbour.
        all.erase(this);
        auto alive = [&all](const Playable* node) { return IsNode(node) && all.count(node) != 0; };
        for (const PlayableOutputPort& output : m_Connections->outputs)
            if (alive(output.target))
                for (PlayableInputPort& port : output.target->m_Connections->inputs)
                    if (port.playable == this)
                    {
                        // The neighbour's port is emptied, not removed: its other ports keep their
                        // indices and their weights.
                        port.playable = nullptr;
                        output.target->MarkShapeChanged();
                    }
        for (const PlayableInputPort& input : m_Connections->inputs)
            if (alive(input.playable))
                for (PlayableOutputPort& port : input.playable->m_Connections->outputs)
                    if (port.target == this)
                    {
                        port.target = nullptr;
                        input.playable->MarkShapeChanged();
                    }
    }
    // Returned only after both port arrays have been read, since another node may take the block
    // at once.
    GetConnectionBlockPool().Return(m_Connections);
    ReleaseHandle();
}

// Asks for the table buckets of a batch of nodes about to be destroyed, so that each destructor's
// erase finds its bucket in the cache. Only the addresses are used and the nodes are not read. The
// lock stays held for the batch because an insertion elsewhere could move the table.
void Playable::PrefetchLiveEntries(const Playable* const* nodes, size_t count)
{
    std::lock_guard<std::mutex> guard(AllPlayablesLock());
    const PlayableAddressSet& all = AllPlayables();
    for (size_t i = 0; i < count; ++i)
        all.prefetch(nodes[i]);
}

uint64_t Playable::GetTopologyEpoch()
{
    return gTopologyEpoch.load(std::memory_order_relaxed);
}

void Playable::MarkShapeChanged()
{
    // fetch_add returns the old value, hence the + 1. With the epoch at 7, the node is stamped 8
    // and the epoch becomes 8: a graph hashed at 7 sees 8 > 7 and is hashed again, one hashed at 8
    // is not.
    m_ShapeStamp.store(gTopologyEpoch.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Goes through the handle rather than m_ManagedObject. An engine node, or one whose handle was
// released, gives null, so callers must test the result.
MonoObject* Playable::GetManagedObject() const
{
    return m_ManagedHandle != 0 ? scripting_gchandle_get_target(m_ManagedHandle) : nullptr;
}

MonoObject* Playable::ManagedObjectOf(Playable* node)
{
    return IsNode(node) ? node->GetManagedObject() : nullptr;
}

// May be called twice: the drain of the removal queue calls it just before the destructor does.
// Zeroing the handle makes the second call do nothing.
void Playable::ReleaseHandle()
{
    if (m_ManagedHandle != 0)
        scripting_gchandle_free(m_ManagedHandle);
    m_ManagedHandle = 0;
    m_ManagedObject = nullptr;
}

// The index has three meanings: 0 is a class not looked up yet, -1 a class that implements no
// callback, and above 0 the record's place counted from 1. The first two give null here.
const ScriptCallbackSet* Playable::Callbacks() const
{
    return m_CallbackIndex > 0 ? GetDirectorManager().GetCallbackSet(m_CallbackIndex) : nullptr;
}

// A missing method or managed object is no error. An exception raised by the script is logged and
// goes no further, so the pass goes on to the other nodes.
void Playable::Invoke(MonoMethod* method, void** arguments)
{
    MonoObject* managed = GetManagedObject();
    if (method == nullptr || managed == nullptr)
        return;
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, managed, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
}

namespace
{
// The structure is cleared first, so null frame data reaches the script as zeros. The script is
// handed this copy, and what it does with it leaves the play's own frame data unchanged.
ManagedFrameData ToManaged(const FrameData* frameData)
{
    ManagedFrameData managed;
    std::memset(&managed, 0, sizeof(managed));
    if (frameData != nullptr)
    {
        managed.updateId = frameData->updateId;
        managed.time = frameData->time;
        managed.lastTime = frameData->lastTime;
        managed.timeScale = frameData->timeScale;
    }
    return managed;
}
} // namespace

// An index that is still 0 is not resolved here, only in ProcessFrame: the look-up writes the
// manager's class map without a lock, and preparation may run in jobs.
void Playable::PrepareFrame(FrameData* frameData, Playable*)
{
    const ScriptCallbackSet* callbacks = Callbacks();
    if (callbacks == nullptr || callbacks->prepareFrame == nullptr)
        return;
    ManagedFrameData managed = ToManaged(frameData);
    void* arguments[] = {&managed};
    Invoke(callbacks->prepareFrame, arguments);
}

void Playable::ProcessFrame(int32_t, FrameData* frameData, void*, void*)
{
    // Resolved at the first processing when it was not set at construction. A class without
    // callbacks becomes -1, so the look-up is not repeated for it.
    if (m_CallbackIndex == 0)
        if (MonoObject* managed = GetManagedObject())
            m_CallbackIndex = GetDirectorManager().GetCallbackIndex(scripting_object_get_class(managed));
    const ScriptCallbackSet* callbacks = Callbacks();
    if (callbacks == nullptr || callbacks->processFrame == nullptr)
        return;
    ManagedFrameData managed = ToManaged(frameData);
    // The runtime takes the address of a value type but the object pointer itself for a reference
    // type, hence & for the frame data and none for the user data.
    void* arguments[] = {&managed, frameData != nullptr ? frameData->userData : nullptr};
    Invoke(callbacks->processFrame, arguments);
}

void Playable::SetTime(double time)
{
    const ScriptCallbackSet* callbacks = Callbacks();
    // A script class that has callbacks but no OnSetTime stops the spread: its inputs are not
    // reached through it. Nodes with index 0 or -1 have no record and pass the time straight on to
    // their inputs.
    if (m_CallbackIndex > 0 && (callbacks == nullptr || callbacks->onSetTime == nullptr))
        return;
    if (m_Spreading)
        return;
    // Set until the inputs are done, so a cycle ends at its first repeated node: with A feeding B
    // and B feeding A, the second call on A returns at once. It is not a mark for the whole pass,
    // and a node shared by two parents gets the time twice.
    m_Spreading = true;
    if (callbacks != nullptr)
    {
        float seconds = static_cast<float>(time);
        void* arguments[] = {&seconds};
        Invoke(callbacks->onSetTime, arguments);
    }
    // By index: the callback may connect more inputs while the time spreads.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Connections->inputs[i].playable; IsNode(input))
            input->SetTime(time);
    m_Spreading = false;
}

void Playable::SetPlayState(int32_t state)
{
    // Whether a pass descends into a node of weight zero follows its state.
    if ((state == kPlayStatePlaying) != (m_PlayState == kPlayStatePlaying))
        MarkShapeChanged();
    // Stored before the early returns below, so the node's own state changes even when its class
    // has no OnSetPlayState or the call came back through a cycle. Only the callback and the
    // spread to the inputs are skipped then.
    m_PlayState = state;
    const ScriptCallbackSet* callbacks = Callbacks();
    if (m_CallbackIndex > 0 && (callbacks == nullptr || callbacks->onSetPlayState == nullptr))
        return;
    if (m_Spreading)
        return;
    m_Spreading = true;
    if (callbacks != nullptr)
    {
        int32_t value = state;
        void* arguments[] = {&value};
        Invoke(callbacks->onSetPlayState, arguments);
    }
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Connections->inputs[i].playable; IsNode(input))
            input->SetPlayState(state);
    m_Spreading = false;
}

// Passes the three pointers unchanged to the inputs, with the same guard against cycles as
// SetTime. This base version does nothing else with them; a node type that cares overrides it.
void Playable::Notify(void* a, void* b, void* c)
{
    if (m_Spreading)
        return;
    m_Spreading = true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Connections->inputs[i].playable; IsNode(input))
            input->Notify(a, b, c);
    m_Spreading = false;
}

// Port -1 appends a new port with weight 1. An existing port takes the new source and keeps its
// weight. Anything else returns false with nothing changed.
bool Playable::SetInputConnection(Playable* source, int32_t port)
{
    if (port >= 0 && port >= GetInputCount())
        return false;
    if (port == -1)
    {
        // Grows while one place is still free: with a capacity of 4 and 3 inputs, 3 + 1 >= 4 moves
        // the node to a larger block before the fourth is added. The node's block may therefore
        // change in any append, and references into its ports do not survive one.
        if (m_Connections->inputs.size() + 1 >= m_Connections->inputs.capacity())
            m_Connections = GetConnectionBlockPool().Grow(m_Connections);
        m_Connections->inputs.push_back({1.0f, source});
        MarkShapeChanged();
        return true;
    }
    // Ports below -1 are refused.
    if (port < 0 || m_Connections->inputs[port].playable == kPlayerMarker)
        return false;
    m_Connections->inputs[port].playable = source;
    MarkShapeChanged();
    return true;
}

// Port -1 means the first output here; outputs are never appended. A port that holds a node is
// refused until it is disconnected, while an empty one or one holding the player marker is
// overwritten.
bool Playable::SetOutputConnection(Playable* target, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& slot = m_Connections->outputs[port].target;
    if (IsNode(slot))
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                      "Disconnect it first",
                      port);
        ErrorString(message);
        return false;
    }
    slot = target;
    MarkShapeChanged();
    return true;
}

// Links both directions: the target's input port names the source, and the source's output port
// names the target. A target that is null or the player marker has no ports of its own, so only
// the source's output is written, which is how Bind marks a root.
bool Playable::Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    if (IsNode(target) && !target->SetInputConnection(source, targetPort))
        return false;
    if (source != nullptr && !source->SetOutputConnection(target, sourcePort))
        return false;
    return true;
}

void Playable::Disconnect(Playable* node, int32_t inputPort)
{
    if (node == nullptr)
        return;
    // As an unsigned number -1 becomes 4294967295, so one comparison refuses negative and too
    // large ports alike.
    if (static_cast<uint32_t>(inputPort) >= static_cast<uint32_t>(node->GetInputCount()))
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Attempt to disconnect invalid input (%d)", inputPort);
        ErrorString(message);
        return;
    }
    PlayableInputPort& port = node->m_Connections->inputs[inputPort];
    if (IsNode(port.playable) && port.playable->GetOutputCount() > 0)
    {
        port.playable->m_Connections->outputs[0].target = nullptr;
        port.playable->MarkShapeChanged();
    }
    // The port stays in place, empty and with its weight, so the input count and the other indices
    // do not change.
    port.playable = nullptr;
    node->MarkShapeChanged();
}

void Playable::ClearInputs()
{
    // The sources are told while the ports still name them; once the block is gone, nothing here
    // would know them. Disconnect leaves the count as it is, so the index can simply run up.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        Disconnect(this, i);
    GetConnectionBlockPool().Return(m_Connections);
    m_Connections = GetConnectionBlockPool().Acquire(0);
    MarkShapeChanged();
}

// The script's object stops naming the node at once, but the node itself lives until the manager
// next drains its queues. Null and the player marker are ignored.
void Playable::Release(Playable* node)
{
    if (!IsNode(node))
        return;
    if (MonoObject* managed = node->GetManagedObject())
        SetNativePointerOfManaged(managed, nullptr);
    GetDirectorManager().QueuePlayableRemoved(node);
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (index < 0 || index >= GetInputCount() || weight < 0.0f)
        return;
    // A preparation pass enters a paused input only while its weight is positive, and entering a
    // node adds the nodes in its ports to the hash: only then can the weight move the hash (a
    // mixer whose paused clips are weighted anew every frame changes no shape).
    PlayableInputPort& port = m_Connections->inputs[index];
    // For a paused input that has inputs of its own, going from 0 to 0.5 marks a change, but going
    // from 0.5 to 0.7 does not.
    if ((weight > 0.0f) != (port.weight > 0.0f) && IsNode(port.playable) &&
        port.playable->GetPlayState() != kPlayStatePlaying && port.playable->GetInputCount() > 0)
        MarkShapeChanged();
    port.weight = weight;
}

// The -1 for a bad index cannot be mistaken for a weight, since SetInputWeight refuses negative
// ones.
float Playable::GetInputWeight(int32_t index) const
{
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Connections->inputs[index].weight;
}

void Playable::Visit(GraphVisitor& visitor, FrameData* context, Playable* node, Playable* parent, void* a,
                     int32_t b, void* c, float weight)
{
    if (!IsNode(node))
        return;
    // No parent means the root of the pass, so the hash and the worker flag start afresh. The
    // visitor's shapeChanged is not reset here: a caller that wants it uses a new visitor.
    if (parent == nullptr)
    {
        visitor.hash = 0;
        visitor.workerSafe = true;
    }
    // A node already below on this path closes a cycle: it was reached once.
    if (node->m_Visiting.exchange(true))
        return;
    if (visitor.workerSafe && !node->CanPrepareOffMainThread())
        visitor.workerSafe = false;
    if (node->GetShapeStamp() > visitor.changedSince)
        visitor.shapeChanged = true;
    // The weight is the product of the port weights on the path from the root: two ports of 0.5
    // give 0.25. A node reached at weight 0 is still hashed and checked for changes, but not
    // called back.
    if (weight > 0.0f && visitor.callback != nullptr)
        visitor.callback(context, node, parent, a, b, c);
    // By index: a callback may change the graph.
    for (int32_t i = 0; i < node->GetInputCount(); ++i)
    {
        const PlayableInputPort port = node->m_Connections->inputs[i];
        const int k = i + 1;
        // A node in a port decides by its state whether the pass descends into it.
        if (IsNode(port.playable) && port.playable->GetShapeStamp() > visitor.changedSince)
            visitor.shapeChanged = true;
        if (visitor.hashShape && port.playable != nullptr && k <= 64)
        {
            // The address is multiplied by an odd constant and rotated by the port number, so the
            // same node in port 1 and in port 2 gives different values. Ports after the 64th and
            // empty ports add nothing. The root's own address is not in the hash, only what its
            // ports and those below it hold.
            const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(port.playable)) *
                               UINT64_C(0x106689D45497FDB5);
            visitor.hash ^= std::rotl(v, k);
        }
        // With followPlaying set, a playing input is entered even at weight 0. The processing pass
        // clears it, and there the weight alone decides.
        const bool playing = IsNode(port.playable) && port.playable->GetPlayState() == kPlayStatePlaying &&
                             visitor.followPlaying;
        if (playing || port.weight > 0.0f)
            Visit(visitor, context, port.playable, node, a, b, c,
                  static_cast<float>(static_cast<double>(weight) * static_cast<double>(port.weight)));
    }
    // Cleared on the way out: the flag marks the current path, not the whole pass, so a node fed
    // to two parents is visited once for each.
    node->m_Visiting.store(false);
}

void Playable::PrepareVisit(FrameData* context, Playable* node, Playable* parent, void*, int32_t, void*)
{
    node->PrepareFrame(context, parent);
}

// Puts the visitor's values in the order ProcessFrame takes: b is the output port, a the output
// component and c a spare pointer, which ProcessFrameBatch passes as null.
void Playable::ProcessVisit(FrameData* context, Playable* node, Playable*, void* a, int32_t b, void* c)
{
    node->ProcessFrame(b, context, a, c);
}

// DirectorPlayerData

DirectorPlayerData::DirectorPlayerData()
    : outputs(kMemDirector), rootPlayables(kMemDirector), topologyHashes(kMemDirector),
      topologyEpochs(kMemDirector), outputPorts(kMemDirector), playerSlots(kMemDirector),
      entrySlots(kMemDirector)
{
}

// Adds an output to the play and runs one preparation pass straight away to learn the graph's hash
// and whether its nodes may prepare in jobs. The arrays of outputs, ports, roots, hashes and
// epochs grow together, because RegisterPlayer reads them at one index. Bind must come before
// Start, which makes the entries from them. A null root or output logs an error and adds nothing.
void DirectorPlayerData::Bind(Playable* root, DirectorPlayer* output, int32_t port, MonoObject* userData)
{
    if (root == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (output == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    Playable::Connect(root, Playable::kPlayerMarker, -1, -1);
    outputs.push_back(output);
    // A negative port picks the root's last output: with one output that is 1 - 1 = 0.
    outputPorts.push_back(port < 0 ? root->GetOutputCount() - 1 : port);
    rootPlayables.push_back(root);
    frameData.updateId = 0;
    userDataHandle = userData != nullptr ? scripting_gchandle_new(userData) : 0;
    bool workerSafe = true;
    // Read before the pass: a change its callbacks make is newer and is seen next frame.
    const uint64_t epoch = Playable::GetTopologyEpoch();
    const uint64_t hash = PrepareAndHash(root, &workerSafe);
    frameData.workerSafe = workerSafe;
    topologyHashes.push_back(hash);
    topologyEpochs.push_back(epoch);
    // A play that was listed before it had an output can only now be filed under that output.
    if (gDirectorManager != nullptr)
        gDirectorManager->OutputBound(this);
}

uint64_t DirectorPlayerData::PrepareAndHash(Playable* root, bool* workerSafe)
{
    GraphVisitor visitor;
    visitor.callback = &Playable::PrepareVisit;
    visitor.followPlaying = true;
    Playable::Visit(visitor, &frameData, root, nullptr, nullptr, 0, nullptr, 1.0f);
    topologyHashCount.fetch_add(1, std::memory_order_relaxed);
    if (workerSafe != nullptr)
        *workerSafe = visitor.workerSafe;
    return visitor.hash;
}

// Prepares like PrepareAndHash but only looks for a stamp newer than the last hash, which saves
// hashing the ports in a frame where nothing changed.
bool DirectorPlayerData::PrepareAndCheckShape(Playable* root, uint64_t hashedAt)
{
    GraphVisitor visitor;
    visitor.callback = &Playable::PrepareVisit;
    visitor.followPlaying = true;
    visitor.hashShape = false;
    // Nothing anywhere changed since the hash: no node needs looking at.
    visitor.changedSince = Playable::GetTopologyEpoch() == hashedAt ? GraphVisitor::kNoShapeCheck : hashedAt;
    Playable::Visit(visitor, &frameData, root, nullptr, nullptr, 0, nullptr, 1.0f);
    return visitor.shapeChanged;
}

// Has no callback, so no node is prepared a second time. It follows playing inputs just as
// PrepareAndHash does; otherwise the two would reach different nodes and their hashes could not be
// compared.
uint64_t DirectorPlayerData::HashTopology(Playable* root)
{
    GraphVisitor visitor;
    visitor.followPlaying = true;
    Playable::Visit(visitor, &frameData, root, nullptr, nullptr, 0, nullptr, 1.0f);
    topologyHashCount.fetch_add(1, std::memory_order_relaxed);
    return visitor.hash;
}

// A second call does nothing. A play in manual mode is marked as registered but not listed, so the
// manager neither advances its time nor runs it in a phase.
void DirectorPlayerData::Start()
{
    if (registered)
        return;
    frameData.userData = userDataHandle != 0 ? scripting_gchandle_get_target(userDataHandle) : nullptr;
    if (timeUpdateMode != kTimeUpdateManual)
        GetDirectorManager().RegisterPlayer(this);
    registered = true;
}

// The caller must drop its pointer: the data is deleted here when there is no manager, and
// otherwise at a later drain. Until then the cleared registered flag makes a running batch skip
// it.
void DirectorPlayerData::Release()
{
    // Set before queueing, because the drain deletes only data that carries this flag.
    destroyPending = true;
    if (userDataHandle != 0)
        scripting_gchandle_free(userDataHandle);
    userDataHandle = 0;
    frameData.userData = nullptr;
    registered = false;
    // After the manager's clean-up (a component destroyed at exit) nothing lists the data.
    if (gDirectorManager == nullptr)
    {
        delete_internal(this, kMemDirector);
        return;
    }
    // Also a data that never started: the drain is what frees it.
    gDirectorManager->QueuePlayerDestruction(this);
}

// One step of the play's clock: from time 1.0 with a delta of 0.02 it gives lastTime 1.0 and time
// 1.02. The time scale is only recorded for the nodes; the delta is not multiplied by it here.
// Clearing the flags also ends the last step's report of a changed graph.
void DirectorPlayerData::Advance(float delta)
{
    frameData.flags = 0;
    const TimeManager* time = GetTimeManager();
    frameData.timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    frameData.lastTime = frameData.time;
    frameData.updateId += 1;
    frameData.time = frameData.lastTime + delta;
}

// Manual mode takes the play off the manager's lists, which does nothing when it was not listed.
// Other modes are only stored; AdvanceJob reads them at each step and Start when it decides
// whether to list the play.
void DirectorPlayerData::SetTimeUpdateMode(int32_t mode)
{
    if (mode == kTimeUpdateManual)
        GetDirectorManager().UnregisterPlayer(this);
    timeUpdateMode = mode;
}

void DirectorPlayerData::SetUpdatePhase(int32_t phase)
{
    // Fixed once the play has started: its entries sit in the lists of that phase, and the phase
    // also chose its time list.
    if (!registered && phase != updatePhase)
        updatePhase = phase;
}

// DirectorManager

namespace
{
// A player loop slot takes a function without arguments, so each phase needs one of its own.
void RunPhase0()
{
    GetDirectorManager().RunPhase(0);
}
void RunPhase1()
{
    GetDirectorManager().RunPhase(1);
}
void RunPhase2()
{
    GetDirectorManager().RunPhase(2);
}
void RunPhase3()
{
    GetDirectorManager().RunPhase(3);
}
void RunPhase4()
{
    GetDirectorManager().RunPhase(4);
}
void RunPhase5()
{
    GetDirectorManager().RunPhase(5);
}
void RunPhase6()
{
    GetDirectorManager().RunPhase(6);
}
void AdvanceFrameTimeHook()
{
    GetDirectorManager().AdvanceFrameTime();
}
void AdvanceFixedTimeHook()
{
    GetDirectorManager().AdvanceFixedTime();
}
void ReleaseAllPlayablesHook()
{
    // Tests the pointer instead of calling GetDirectorManager(), so that unloading a scene does
    // not create a manager just to empty it.
    if (gDirectorManager != nullptr)
        gDirectorManager->ReleaseAllPlayables();
}

struct HookSlot
{
    PlayerLoopSlot slot;
    PlayerLoopCallback callback;
};
// The constructor installs these and the destructor clears them from the same table, so a slot
// added here is also given back.
const HookSlot kHooks[] = {
    {kPlayerLoopDirectorPhase2, &RunPhase2},
    {kPlayerLoopDirectorPhase5, &RunPhase5},
    {kPlayerLoopDirectorPhase0, &RunPhase0},
    {kPlayerLoopDirectorPhase3, &RunPhase3},
    {kPlayerLoopDirectorPhase4, &RunPhase4},
    {kPlayerLoopDirectorPhase1, &RunPhase1},
    {kPlayerLoopDirectorPhase6, &RunPhase6},
    {kPlayerLoopDirectorPendingWork, &AdvanceFrameTimeHook},
    {kPlayerLoopDirectorFixedStepStart, &AdvanceFixedTimeHook},
};
} // namespace

// The serial tells this manager's notes in plays and outputs from those of an earlier manager,
// whose list positions mean nothing here.
DirectorManager::DirectorManager() : m_Serial(++gDirectorManagerSerial)
{
    for (const HookSlot& hook : kHooks)
        SetPlayerLoopSlot(hook.slot, hook.callback);
    GlobalCallbacks::Get().didUnloadScene.Register(&ReleaseAllPlayablesHook);
    // The list the player never raises: leaving play mode.
    GlobalCallbacks::Get().notRaisedInPlayer.Register(&ReleaseAllPlayablesHook);
    GetConnectionBlockPool();
}

DirectorManager::~DirectorManager()
{
    // Plays go first, while the lists they must leave still exist. Nodes follow, and the pool is
    // shut down last because destroyed nodes return their blocks to it.
    DrainDestroyQueue();
    ReleaseAllPlayables();
    GlobalCallbacks::Get().didUnloadScene.Unregister(&ReleaseAllPlayablesHook);
    GlobalCallbacks::Get().notRaisedInPlayer.Unregister(&ReleaseAllPlayablesHook);
    for (const HookSlot& hook : kHooks)
        ClearPlayerLoopSlot(hook.slot, hook.callback);
    GetConnectionBlockPool().Shutdown();
}

// The pointer travels in a small node of its own, so one object can wait in two queues, or twice
// in one. The drain that pops the node frees it. The stack hands out the latest entry first, so
// the order of the calls is not kept.
void DirectorManager::Push(AtomicStack& stack, void* pointer)
{
    PointerNode* node = new (kMemDirector, false, alignof(PointerNode), __FILE__, __LINE__) PointerNode();
    node->_next = nullptr;
    node->pointer = pointer;
    stack.Push(node);
}

namespace
{
// The script base class of every managed playable.
bool IsScriptPlayableBase(MonoClass* klass)
{
    return klass != nullptr && std::strcmp(scripting_class_get_name(klass), "Playable") == 0 &&
           std::strcmp(scripting_class_get_namespace(klass), "ZelvaEngine.Experimental.Director") == 0;
}

MonoClass* ScriptPlayableBaseOf(MonoClass* klass)
{
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
        if (IsScriptPlayableBase(current))
            return current;
    return nullptr;
}

// Searched in the class, then in each base class up to (without) the script base class,
// which is searched only when it is the class itself.
MonoMethod* FindCallback(MonoClass* klass, const char* name)
{
    for (MonoClass* current = klass; current != nullptr;)
    {
        // The -1 accepts any number of parameters. The look-up may answer with an inherited
        // method, so a result counts only when the class being searched declares it; the base's
        // own versions are thus not taken for overrides.
        const ScriptingMethodMono found = scripting_class_get_method_from_name(current, name, -1);
        if (!found.IsEmpty() && scripting_method_get_class(found.method) == current)
            return found.method;
        if (IsScriptPlayableBase(current))
            break;
        MonoClass* parent = scripting_class_get_parent(current);
        if (IsScriptPlayableBase(parent))
            break;
        current = parent;
    }
    return nullptr;
}
} // namespace

// Returns a record's place counted from 1, or -1 when the class has no callback, and never 0,
// which nodes use for "not looked up". The -1 is remembered too, so a class without callbacks is
// searched once.
int16_t DirectorManager::GetCallbackIndex(MonoClass* klass)
{
    if (klass == nullptr)
        return -1;
    if (auto it = m_ClassMap.find(klass); it != m_ClassMap.end())
        return it->second;
    // A generic class and its instances share the record of their first non-generic base.
    MonoClass* key = scripting_class_first_non_generic_base(klass, ScriptPlayableBaseOf(klass));
    if (key == nullptr)
        key = klass;
    if (auto it = m_ClassMap.find(key); it != m_ClassMap.end())
        return it->second;
    ScriptCallbackSet set;
    set.prepareFrame = FindCallback(key, "PrepareFrame");
    set.processFrame = FindCallback(key, "ProcessFrame");
    set.onSetTime = FindCallback(key, "OnSetTime");
    set.onSetPlayState = FindCallback(key, "OnSetPlayState");
    if (set.prepareFrame == nullptr && set.processFrame == nullptr && set.onSetTime == nullptr &&
        set.onSetPlayState == nullptr)
    {
        m_ClassMap[key] = -1;
        return -1;
    }
    m_Cache.push_back(set);
    // The size after the push: the first record gets 1 and lies at m_Cache[0].
    const int16_t index = static_cast<int16_t>(m_Cache.size());
    m_ClassMap[key] = index;
    return index;
}

// The pointer leads into a vector that a look-up of a new class may move, so it must not be kept
// across a call into script. The callers here read the method from it before they invoke.
const ScriptCallbackSet* DirectorManager::GetCallbackSet(int16_t index) const
{
    if (index <= 0 || static_cast<size_t>(index) > m_Cache.size())
        return nullptr;
    return &m_Cache[index - 1];
}

void DirectorManager::QueuePlayableAdded(Playable* node)
{
    Push(m_AddQueue, node);
}

void DirectorManager::QueuePlayableRemoved(Playable* node)
{
    Push(m_RemoveQueue, node);
}

void DirectorManager::DrainPlayableQueues()
{
    // Additions before removals: a node created and released between two drains enters the live
    // list and leaves it again below. The other way round, a deleted node would be put into the
    // list.
    while (PointerNode* entry = static_cast<PointerNode*>(m_AddQueue.Pop()))
    {
        m_Live.push_back(static_cast<Playable*>(entry->pointer));
        delete_internal(entry, kMemDirector);
    }
    // One node is destroyed once even when it was queued twice. Every phase drains the
    // queues, and most find them empty: the set is made only for a removal.
    PointerNode* entry = static_cast<PointerNode*>(m_RemoveQueue.Pop());
    if (entry == nullptr)
        return;
    // The live list is walked once per batch of removals, not searched once per node: a frame
    // that destroys N of M live nodes costs N + M, not N times M. A node's destruction may queue
    // more removals; they make the next batch.
    std::unordered_set<Playable*> destroyed;
    std::vector<Playable*> batch;
    while (entry != nullptr)
    {
        for (; entry != nullptr; entry = static_cast<PointerNode*>(m_RemoveQueue.Pop()))
        {
            Playable* node = static_cast<Playable*>(entry->pointer);
            delete_internal(entry, kMemDirector);
            // Remembers nodes for the whole drain, not just for the batch, so a node queued again
            // by a later destruction is not deleted twice. Only the address is looked at, never
            // the node.
            if (destroyed.insert(node).second)
                batch.push_back(node);
        }
        const std::unordered_set<Playable*> leaving(batch.begin(), batch.end());
        // The nodes leave the live list before the first of them is deleted, so the list holds no
        // freed node while their destructors run.
        m_Live.erase(std::remove_if(m_Live.begin(), m_Live.end(),
                                    [&](Playable* live) { return leaving.count(live) != 0; }),
                     m_Live.end());
        for (Playable* node : batch)
        {
            node->ReleaseHandle();
            delete_internal(node, kMemDirector);
        }
        batch.clear();
        entry = static_cast<PointerNode*>(m_RemoveQueue.Pop());
    }
}

void DirectorManager::ReleaseAllPlayables()
{
    // Without its record, a callback index handed out earlier gives null until classes have been
    // looked up again.
    m_ClassMap.clear();
    m_Cache.clear();
    m_Cache.shrink_to_fit();
    const std::vector<Playable*> live = m_Live;
    for (Playable* node : live)
    {
        // The managed objects let go of all these nodes before the drain below deletes the first
        // one.
        if (MonoObject* managed = node->GetManagedObject())
            SetNativePointerOfManaged(managed, nullptr);
        QueuePlayableRemoved(node);
    }
    DrainPlayableQueues();
}

namespace
{
// The two overloads let the templates below work on lists of plays and lists of entries alike.
DirectorPlayerData* OwnerOf(DirectorPlayerData* data)
{
    return data;
}
DirectorPlayerData* OwnerOf(const PlayerOutputEntry& entry)
{
    return entry.data;
}

// The place of the slot's element in its list: the noted index, or (should it ever be stale) a
// search.
template <class T> size_t PlaceOf(const std::vector<T>& list, size_t noted, const DirectorPlayerData* data)
{
    if (noted < list.size() && OwnerOf(list[noted]) == data)
        return noted;
    for (size_t i = 0; i < list.size(); ++i)
        if (OwnerOf(list[i]) == data)
            return i;
    return list.size();
}

// Removes the element at the index of the list the key names by moving the last one into its
// place, whose owner's slot follows it.
template <class T>
void SwapRemoveAt(std::vector<T>& list, const DirectorPlayerData::ListSlot& key, size_t index,
                  dynamic_array<DirectorPlayerData::ListSlot> DirectorPlayerData::*slots)
{
    // The cost does not depend on the list's length, but its order is lost. Removing index 0 of A,
    // B, C leaves C, B, and C's slot changes from 2 to 0. The slot is matched by list and by old
    // index, since one play may stand in the same list several times. The removed element's own
    // slot must already be gone.
    const size_t last = list.size() - 1;
    if (index != last)
    {
        list[index] = list[last];
        auto& moved = OwnerOf(list[index])->*slots;
        for (size_t i = 0; i < moved.size(); ++i)
            if (moved[i].SameList(key) && moved[i].index == last)
            {
                moved[i].index = index;
                break;
            }
    }
    list.pop_back();
    // The next removal from this list moves its last element (objects destroyed in the order
    // they were made leave from the front): that element's owner and its slots, in another
    // object that has rarely been touched lately, are asked for now, a removal ahead, the
    // slots of the element before it once its owner's line has come in.
    if (list.size() >= 2)
    {
        const DirectorPlayerData* following = OwnerOf(list[list.size() - 2]);
        PrefetchForRead((OwnerOf(list.back())->*slots).data());
        PrefetchForRead(&(following->*slots));
    }
    else if (!list.empty())
        PrefetchForRead(&(OwnerOf(list.back())->*slots));
}
} // namespace

std::vector<DirectorPlayerData*>& DirectorManager::PlayerList(int32_t list)
{
    return list == 0 ? m_FrameTimePlayers : m_FixedTimePlayers;
}

// A slot stores either one of the two list constants or the position of a batch. Batches may
// therefore be added at the end, but not removed or reordered while entries are listed. The
// returned pointer holds only until a batch is added.
std::vector<PlayerOutputEntry>* DirectorManager::EntryList(int32_t phase, int32_t which)
{
    if (phase < 0 || phase >= kPhaseCount)
        return nullptr;
    Phase& lists = m_Phases[phase];
    if (which == DirectorPlayerData::kWorkerList)
        return &lists.worker;
    if (which == DirectorPlayerData::kMainList)
        return &lists.main;
    return which >= 0 && static_cast<size_t>(which) < lists.batches.size() ? &lists.batches[which].entries
                                                                           : nullptr;
}

void DirectorManager::ListPlayer(bool fixedTime, DirectorPlayerData* data)
{
    if (data->listedBy != m_Serial)
    {
        // Slots a manager that is gone noted mean nothing here.
        data->playerSlots.clear();
        data->entrySlots.clear();
        data->indexedUnder = nullptr;
        data->listedBy = m_Serial;
    }
    std::vector<DirectorPlayerData*>& list = PlayerList(fixedTime ? 1 : 0);
    // The size before the push is the index the play is about to get.
    data->playerSlots.push_back({fixedTime ? 1 : 0, 0, list.size()});
    list.push_back(data);
    if (!fixedTime)
        IndexUnderOutput(data);
}

void DirectorManager::IndexUnderOutput(DirectorPlayerData* data)
{
    // Only a play with one output is ever removed by UnregisterOutput; outputs are never taken
    // off a play, so one with more never becomes one.
    if (data->indexedUnder != nullptr || data->outputs.size() != 1)
        return;
    DirectorPlayer* output = data->outputs[0];
    if (output->m_FramePlaysListedBy != m_Serial)
    {
        // Plays a manager that is gone listed mean nothing here.
        output->m_FramePlay = nullptr;
        output->m_MoreFramePlays.clear();
        output->m_FramePlaysListedBy = m_Serial;
    }
    // The first play is kept in a plain field and only further ones in the array. The array is
    // filled only while the field is, which is what lets UnregisterOutput and UnindexFromOutput
    // start from the field.
    if (output->m_FramePlay == nullptr)
        output->m_FramePlay = data;
    else
        output->m_MoreFramePlays.push_back(data);
    data->indexedUnder = output;
}

void DirectorManager::UnindexFromOutput(DirectorPlayerData* data)
{
    DirectorPlayer* output = data->indexedUnder;
    if (output == nullptr)
        return;
    data->indexedUnder = nullptr;
    dynamic_array<DirectorPlayerData*>& more = output->m_MoreFramePlays;
    if (output->m_FramePlay == data)
    {
        // The last of the further plays moves up, so the field is empty only when the output has
        // no plays left.
        output->m_FramePlay = more.empty() ? nullptr : more.back();
        if (!more.empty())
            more.pop_back();
        return;
    }
    for (size_t i = 0; i < more.size(); ++i)
        if (more[i] == data)
        {
            more[i] = more.back();
            more.pop_back();
            return;
        }
}

// Files the play under its first output if it already stands in the frame-time list. A second
// output does not undo that, so UnregisterOutput checks the number of outputs again.
void DirectorManager::OutputBound(DirectorPlayerData* data)
{
    if (data->listedBy != m_Serial)
        return;
    for (const DirectorPlayerData::ListSlot& slot : data->playerSlots)
        if (slot.list == 0)
        {
            IndexUnderOutput(data);
            return;
        }
}

// Cuts the link from both ends but leaves the plays listed. Without it, unlisting such a play
// later would write to a component that may be gone.
void DirectorManager::ForgetOutput(DirectorPlayer* component)
{
    if (component->m_FramePlaysListedBy != m_Serial)
        return;
    if (component->m_FramePlay != nullptr)
        component->m_FramePlay->indexedUnder = nullptr;
    for (DirectorPlayerData* data : component->m_MoreFramePlays)
        data->indexedUnder = nullptr;
    component->m_FramePlay = nullptr;
    component->m_MoreFramePlays.clear();
}

void DirectorManager::ListEntry(int32_t phase, int32_t which, const PlayerOutputEntry& entry)
{
    std::vector<PlayerOutputEntry>* list = EntryList(phase, which);
    if (list == nullptr)
        return;
    entry.data->entrySlots.push_back({phase, which, list->size()});
    list->push_back(entry);
}

// Removes one occurrence and returns false when there was none.
bool DirectorManager::UnlistPlayer(bool fixedTime, DirectorPlayerData* data)
{
    const DirectorPlayerData::ListSlot key = {fixedTime ? 1 : 0, 0, 0};
    std::vector<DirectorPlayerData*>& list = PlayerList(key.list);
    // The first occurrence: the slot of the lowest index.
    auto& slots = data->playerSlots;
    size_t chosen = slots.size();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].SameList(key) && (chosen == slots.size() || slots[i].index < slots[chosen].index))
            chosen = i;
    if (chosen == slots.size())
        return false;
    const size_t place = PlaceOf(list, slots[chosen].index, data);
    // The slot goes before the element does: the element moved into the hole may belong to this
    // same play, and its slot must be found without meeting this one.
    slots[chosen] = slots.back();
    slots.pop_back();
    if (place < list.size())
        SwapRemoveAt(list, key, place, &DirectorPlayerData::playerSlots);

    bool stillFrameTime = false;
    for (size_t i = 0; i < slots.size(); ++i)
        stillFrameTime = stillFrameTime || slots[i].list == 0;
    // While the play still stands in the frame-time list a further time, it stays filed under its
    // output.
    if (!fixedTime && !stillFrameTime)
        UnindexFromOutput(data);
    return true;
}

void DirectorManager::UnlistEntries(DirectorPlayerData* data)
{
    auto& slots = data->entrySlots;
    while (!slots.empty())
    {
        // Taken off the play's slots first: the element moved into the hole may be its own.
        const DirectorPlayerData::ListSlot slot = slots.back();
        slots.pop_back();
        std::vector<PlayerOutputEntry>* list = EntryList(slot.list, slot.which);
        if (list == nullptr)
            continue;
        const size_t place = PlaceOf(*list, slot.index, data);
        if (place < list->size())
            SwapRemoveAt(*list, slot, place, &DirectorPlayerData::entrySlots);
    }
}

// Lists the play for its time step and makes one entry per output for preparation, plus one for
// each batch the output asks for. Those batches may belong to other phases. Entries are copies, so
// the hash and epoch in them move on independently of the play's arrays.
void DirectorManager::RegisterPlayer(DirectorPlayerData* data)
{
    // Phase 0 plays advance with the fixed step, those of the other phases with the frame.
    ListPlayer(data->updatePhase == 0, data);
    for (size_t i = 0; i < data->outputs.size(); ++i)
    {
        const PlayerOutputEntry entry = {data,
                                         data->outputs[i],
                                         data->outputPorts[i],
                                         data->rootPlayables[i],
                                         data->topologyHashes[i],
                                         data->topologyEpochs[i]};
        ListEntry(data->updatePhase,
                  data->frameData.workerSafe ? DirectorPlayerData::kWorkerList
                                             : DirectorPlayerData::kMainList,
                  entry);
        std::vector<PhaseCallbackRequest> requests;
        entry.output->CollectPhaseCallbacks(requests);
        for (const PhaseCallbackRequest& request : requests)
        {
            if (request.phase < 0 || request.phase >= kPhaseCount)
                continue;
            std::vector<PhaseBatch>& batches = m_Phases[request.phase].batches;
            // Entries that ask for the same callback in a phase share a batch, so the callback
            // runs once for all of them. A DirectorPlayer asks for ProcessFrameBatch in phase 2,
            // which gathers such components in one call.
            auto it =
                std::find_if(batches.begin(), batches.end(),
                             [&](const PhaseBatch& batch) { return batch.callback == request.callback; });
            if (it == batches.end())
            {
                batches.push_back({request.callback, {}});
                it = batches.end() - 1;
            }
            ListEntry(request.phase, static_cast<int32_t>(it - batches.begin()), entry);
        }
    }
}

void DirectorManager::UnregisterPlayer(DirectorPlayerData* data)
{
    // A play another manager listed is in none of these lists.
    if (data->listedBy != m_Serial)
        return;
    const bool inFrame = UnlistPlayer(false, data);
    const bool inFixed = UnlistPlayer(true, data);
    if (!inFrame && !inFixed)
        return;
    // Every entry of the play, in its phase's lists and in every batch.
    UnlistEntries(data);
}

// Removes the plays whose one output is this component. Plays with several outputs stay listed for
// the sake of the others.
void DirectorManager::UnregisterOutput(DirectorPlayer* component)
{
    if (component->m_FramePlaysListedBy != m_Serial)
        return;
    // Copies: unregistering a play takes it off the component's plays. The first is nearly
    // always the only one.
    DirectorPlayerData* const first = component->m_FramePlay;
    const dynamic_array<DirectorPlayerData*> more = component->m_MoreFramePlays;
    if (first != nullptr && first->outputs.size() <= 1)
        UnregisterPlayer(first);
    for (DirectorPlayerData* data : more)
        if (data->outputs.size() <= 1)
            UnregisterPlayer(data);
    // What is left was bound to another output after it was listed: it is never removed by an
    // output, and must not point at this one once it is gone.
    ForgetOutput(component);
}

void DirectorManager::QueuePlayerDestruction(DirectorPlayerData* data)
{
    Push(m_DestroyQueue, data);
}

void DirectorManager::DrainDestroyQueue()
{
    while (PointerNode* entry = static_cast<PointerNode*>(m_DestroyQueue.Pop()))
    {
        DirectorPlayerData* data = static_cast<DirectorPlayerData*>(entry->pointer);
        // Unlisted before it is deleted, because the time and phase lists hold plain pointers to
        // the data. For a play that was never listed this does nothing.
        UnregisterPlayer(data);
        if (data->destroyPending)
            delete_internal(data, kMemDirector);
        delete_internal(entry, kMemDirector);
    }
}

void DirectorManager::CheckEntry(PlayerOutputEntry& entry)
{
    // The graph is prepared every frame, but hashed only when a node of it changed its shape
    // after the last hash (most frames of most graphs change nothing).
    const uint64_t epoch = Playable::GetTopologyEpoch();
    const bool changed = entry.data->PrepareAndCheckShape(entry.root, entry.topologyEpoch);
    // Moved on even when this graph did not change. If it was hashed at 10 and other graphs raised
    // the epoch to 12, the pass finds no stamp above 10 and notes 12; while the epoch stays there,
    // the next pass needs no checks.
    entry.topologyEpoch = epoch;
    if (!changed)
        return;
    const uint64_t hash = entry.data->HashTopology(entry.root);
    // A newer stamp need not mean a new shape: an input that was replaced and then put back gives
    // the same hash, and the output is not told.
    if (hash == entry.topologyHash)
        return;
    entry.data->frameData.flags |= FrameData::kGraphTopologyChanged;
    // Stored first: the player told may start or stop plays, moving the list the entry is in.
    entry.topologyHash = hash;
    entry.output->OnGraphTopologyChanged(&entry.data->frameData, entry.root, entry.outputPort);
}

// The index is a position in the phase's worker list, whose address comes as the user data.
void DirectorManager::CheckWorkerEntry(void* userData, unsigned index)
{
    CheckEntry((*static_cast<std::vector<PlayerOutputEntry>*>(userData))[index]);
}

void DirectorManager::RunPhase(int phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    // Stopped plays are removed before nodes are deleted, so their entries are not prepared with a
    // root that is gone.
    DrainDestroyQueue();
    DrainPlayableQueues();
    Phase& lists = m_Phases[phase];
    JobFence fence;
    const bool toWorkers = !lists.worker.empty();
    if (toWorkers)
        ScheduleJobForEachFence(fence, &CheckWorkerEntry, &lists.worker,
                                static_cast<unsigned>(lists.worker.size()), nullptr);
    // By index, over the lists as they grow: a player told its graph changed, or a batch's
    // callback, may list and unlist plays of this phase (an animator starting its controller).
    for (size_t i = 0; i < lists.main.size(); ++i)
        CheckEntry(lists.main[i]);
    // Batches process the graphs, so the preparation running in jobs has to be finished first.
    if (toWorkers)
        SyncFence(fence);
    for (size_t i = 0; i < lists.batches.size(); ++i)
    {
        // The copy is taken off the member while the callback runs, in case it runs a phase.
        std::vector<PlayerOutputEntry> entries;
        // Takes over the member's storage, so a frame usually needs no new allocation, and gives
        // it back after the callback. The callback works on a copy because it may list or unlist
        // plays, which moves the entries.
        entries.swap(m_BatchEntries);
        entries.assign(lists.batches[i].entries.begin(), lists.batches[i].entries.end());
        const PhaseBatchCallback callback = lists.batches[i].callback;
        callback(entries.data(), entries.size());
        entries.swap(m_BatchEntries);
    }
}

namespace
{
// Lives on the stack of AdvancePlayers, which waits for the jobs before it returns.
struct AdvanceContext
{
    const std::vector<DirectorPlayerData*>* players;
    float gameDelta;
    float unscaledDelta;
    bool fixed;
};
} // namespace

void DirectorManager::AdvanceJob(void* userData, unsigned index)
{
    const AdvanceContext& context = *static_cast<const AdvanceContext*>(userData);
    DirectorPlayerData* data = (*context.players)[index];
    // In the fixed step the play's time mode does not matter: each play gets the fixed delta.
    if (context.fixed)
    {
        data->Advance(context.gameDelta);
        return;
    }
    switch (data->timeUpdateMode)
    {
    case kTimeUpdateDefault:
    case kTimeUpdateGameTime:
        data->Advance(context.gameDelta);
        break;
    case kTimeUpdateUnscaledGameTime:
        data->Advance(context.unscaledDelta);
        break;
    // In the remaining modes the time stands still, but the update number still rises and lastTime
    // catches up with time.
    default:
        data->Advance(0.0f);
        break;
    }
}

void DirectorManager::AdvancePlayers(const std::vector<DirectorPlayerData*>& players, float gameDelta,
                                     float unscaledDelta, bool fixed)
{
    if (players.empty())
        return;
    AdvanceContext context = {&players, gameDelta, unscaledDelta, fixed};
    JobFence fence;
    ScheduleJobForEachFence(fence, &AdvanceJob, &context, static_cast<unsigned>(players.size()), nullptr);
    SyncFence(fence);
}

void DirectorManager::AdvanceFrameTime()
{
    // Comes before the early return, so the pool is restocked even in a frame with no play listed.
    GetConnectionBlockPool().Prewarm();
    if (m_FrameTimePlayers.empty())
        return;
    const TimeManager* time = GetTimeManager();
    // Without a time manager the deltas are 0: plays are still updated, but their time does not
    // move.
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
    AdvancePlayers(m_FrameTimePlayers, delta, unscaled, false);
}

void DirectorManager::AdvanceFixedTime()
{
    if (m_FixedTimePlayers.empty())
        return;
    const TimeManager* time = GetTimeManager();
    AdvancePlayers(m_FixedTimePlayers, time != nullptr ? time->GetFixedDeltaTime() : 0.0f, 0.0f, true);
}

void CreateDirectorManager()
{
    if (gDirectorManager == nullptr)
        gDirectorManager =
            new (kMemDirector, false, alignof(DirectorManager), __FILE__, __LINE__) DirectorManager();
}

void DestroyDirectorManager()
{
    if (gDirectorManager == nullptr)
        return;
    // The global is cleared only afterwards. While the destructor runs, the nodes it deletes may
    // still ask for the manager and must get this one, not a new one.
    delete_internal(gDirectorManager, kMemDirector);
    gDirectorManager = nullptr;
}

// Creates the manager on first use, so it never returns a null reference. A call after the
// clean-up would therefore start a second manager.
DirectorManager& GetDirectorManager()
{
    if (gDirectorManager == nullptr)
        CreateDirectorManager();
    return *gDirectorManager;
}

// DirectorPlayer

DirectorPlayer::DirectorPlayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

DirectorPlayer::~DirectorPlayer()
{
    // Comes before Stop: the play is deleted only at a later drain, and unlisting it there would
    // write to this component if the play were still filed under it.
    if (gDirectorManager != nullptr)
        gDirectorManager->ForgetOutput(this);
    Stop();
}

void DirectorPlayer::CollectPhaseCallbacks(std::vector<PhaseCallbackRequest>& list)
{
    // The same phase as ConfigureUpdatePhase sets, so the graph is prepared and then processed
    // within one run of phase 2.
    list.push_back({&DirectorPlayer::ProcessFrameBatch, 2});
}

// Moves only the play's clock; the nodes are not told. The next Advance takes this value as
// lastTime. Without a play the call is ignored, and GetTime gives 0.
void DirectorPlayer::SetTime(double seconds)
{
    if (m_PlayerData != nullptr)
        m_PlayerData->frameData.time = seconds;
}

double DirectorPlayer::GetTime() const
{
    return m_PlayerData != nullptr ? m_PlayerData->frameData.time : 0.0;
}

// The order matters: the mode and the phase have to be set before Start, which picks the lists
// from them, and Bind has to come before it to supply the entries. A running play is stopped
// first, so the component holds one at a time. With a null root, Bind logs an error and the play
// runs with no entries.
void DirectorPlayer::Play(Playable* root, MonoObject* userData)
{
    Stop();
    DirectorPlayerData* data =
        new (kMemDirector, false, alignof(DirectorPlayerData), __FILE__, __LINE__) DirectorPlayerData();
    m_PlayerData = data;
    data->SetTimeUpdateMode(GetTimeUpdateMode());
    ConfigureUpdatePhase();
    data->Bind(root, this, -1, userData);
    data->Start();
}

void DirectorPlayer::Stop()
{
    if (m_PlayerData == nullptr)
        return;
    m_PlayerData->Release();
    m_PlayerData = nullptr;
}

void DirectorPlayer::ConfigureUpdatePhase()
{
    if (m_PlayerData != nullptr)
        m_PlayerData->SetUpdatePhase(2);
}

void DirectorPlayer::MainThreadCleanup()
{
    // Takes the plays off the lists now instead of at the next drain, so a phase that runs in
    // between no longer calls this component.
    GetDirectorManager().UnregisterOutput(this);
    Stop();
    Super::MainThreadCleanup();
}

void DirectorPlayer::ProcessFrameBatch(const PlayerOutputEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const PlayerOutputEntry& entry = entries[i];
        // Stopped or unlisted by an earlier play's processing in this batch (its component
        // destroyed, say): the data lives until the next phase's drain, its output may not.
        if (!entry.data->registered || entry.data->entrySlots.empty())
            continue;
        GraphVisitor visitor;
        visitor.callback = &Playable::ProcessVisit;
        // Preparation enters playing inputs of weight 0, processing does not: a node without
        // weight contributes nothing to the output.
        visitor.followPlaying = false;
        visitor.hashShape = false;
        Playable::Visit(visitor, &entry.data->frameData, entry.root, nullptr, entry.output, entry.outputPort,
                        nullptr, 1.0f);
    }
}

namespace
{
void RegisterDirectorPlayerClass()
{
    DirectorPlayer::RegisterClass();
}

struct DirectorPlayerClassHooks
{
    DirectorPlayerClassHooks()
    {
        // Runs when the static object below is constructed, so the class is known to the engine's
        // start-up before any code asks for it.
        RegisterInitializeClassCallback(DirectorPlayer::GetClassIDStatic(), &RegisterDirectorPlayerClass,
                                        nullptr, nullptr, nullptr);
    }
} s_DirectorPlayerClassHooks;

void CreateDirectorManagerAtStartup(void*)
{
    CreateDirectorManager();
}
void DestroyDirectorManagerAtCleanup(void*)
{
    DestroyDirectorManager();
}
StartupCallbackRegistrar s_DirectorManagerStartup(&CreateDirectorManagerAtStartup,
                                                  &DestroyDirectorManagerAtCleanup);
} // namespace
