#pragma once
// The playable graph and its player. A Playable is a node with weighted input ports and
// output ports, kept in a pooled ConnectionBlock of five size classes (4, 8, 16, 32, 64
// ports, then doubled in place). Nodes made for managed objects call the script callbacks
// their class overrides, looked up once per class. A DirectorPlayer binds a root and, every
// frame, the DirectorManager advances its time, walks the graph once to prepare it and hash
// its shape, and once more to process it; the nine frame hooks drive it (the player-loop
// slots kPlayerLoopDirectorPhase0 to kPlayerLoopDirectorPhase6, kPlayerLoopDirectorPendingWork
// and kPlayerLoopDirectorFixedStepStart).
// Graph changes, script callbacks and queue drains run on the main thread; the preparation
// of graphs without script callbacks and the time advance run in job workers.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class Playable;
class DirectorPlayer;

// The frame record handed to every playable of a pass (its address is the pass context).
struct FrameData
{
    enum
    {
        kGraphTopologyChanged = 1
    };
    int32_t updateId = 0;
    double time = 0.0;
    double lastTime = 0.0;
    float timeScale = 1.0f;
    bool workerSafe = true;
    int32_t flags = 0;
    MonoObject* userData = nullptr;
};

// The managed "FrameData" struct script callbacks receive.
struct ManagedFrameData
{
    int32_t updateId;
    double time;
    double lastTime;
    float timeScale;
};
static_assert(offsetof(ManagedFrameData, updateId) == 0 && offsetof(ManagedFrameData, time) == 8 &&
                  offsetof(ManagedFrameData, lastTime) == 16 && offsetof(ManagedFrameData, timeScale) == 24,
              "the managed struct's layout");

enum PlayState
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1
};

enum TimeUpdateMode
{
    kTimeUpdateDefault = 0,
    kTimeUpdateGameTime = 1,
    kTimeUpdateUnscaledGameTime = 2,
    kTimeUpdateManual = 3
};

struct PlayableInputPort
{
    float weight;
    Playable* playable;
};
struct PlayableOutputPort
{
    float weight; // not read
    Playable* target;
};

// A node's ports. The link is used while the block waits on a free stack of the pool.
struct ConnectionBlock : AtomicStackNode
{
    ConnectionBlock();
    dynamic_array<PlayableInputPort> inputs;
    dynamic_array<PlayableOutputPort> outputs;
    int32_t sizeClass = 0;
};

// Blocks of five size classes, each reserved for 4 << class ports. Counters are atomic and
// the free stacks lock-free, so nodes may be made and freed from any thread; Prewarm and
// Shutdown run on the main thread outside the passes.
class ConnectionBlockPool
{
public:
    enum
    {
        kSizeClassCount = 5
    };
    ConnectionBlockPool() = default;
    ConnectionBlockPool(const ConnectionBlockPool&) = delete;
    ConnectionBlockPool& operator=(const ConnectionBlockPool&) = delete;

    // A recycled block with empty arrays, or a new one (which sets the growth flag).
    ConnectionBlock* Acquire(int sizeClass);
    // Room for more inputs: class 4 doubles in place; smaller classes move to the next class
    // (the old block is returned).
    ConnectionBlock* Grow(ConnectionBlock* block);
    void Return(ConnectionBlock* block);
    // After a growth: each class that ran dry gets as many new free blocks as it ever had.
    void Prewarm();
    // Frees the free blocks.
    void Shutdown();

    int32_t GetAllocatedCount(int sizeClass) const { return m_Allocated[sizeClass].load(); }
    int32_t GetInUseCount(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool HasGrown() const { return m_Grew.load(); }

private:
    ConnectionBlock* NewBlock(int sizeClass);

    std::atomic<int32_t> m_Allocated[kSizeClassCount] = {};
    std::atomic<int32_t> m_InUse[kSizeClassCount] = {};
    AtomicStack m_Free[kSizeClassCount];
    float m_GrowthFactor = 1.0f;
    std::atomic<bool> m_Grew{false};
};
// The one pool; it outlives every node.
ConnectionBlockPool& GetConnectionBlockPool();

// The script callbacks one managed class overrides (null when it does not).
struct ScriptCallbackSet
{
    MonoMethod* prepareFrame = nullptr;
    MonoMethod* processFrame = nullptr;
    MonoMethod* onSetTime = nullptr;
    MonoMethod* onSetPlayState = nullptr;
};

// One pass over a graph. A pass that does not hash may instead look for nodes whose shape
// changed after a topology epoch (see Playable::GetShapeStamp).
struct GraphVisitor
{
    typedef void (*Callback)(FrameData* context, Playable* node, Playable* parent, void* a, int32_t b,
                             void* c);
    Callback callback = nullptr; // null: the pass only hashes
    bool workerSafe = true;
    uint64_t hash = 0;
    bool followPlaying = false;
    bool hashShape = true;
    // Set by a pass that met a node (reached, or in an input port of a reached node) stamped
    // after `changedSince`; kNoShapeCheck looks for none.
    uint64_t changedSince = kNoShapeCheck;
    bool shapeChanged = false;
    static constexpr uint64_t kNoShapeCheck = UINT64_MAX;
};

class Playable
{
public:
    // The target of an output that feeds a director player: neither null nor a node.
    static Playable* const kPlayerMarker;

    // An engine node: no managed object, no callbacks, outside the live list.
    Playable();
    // A node for a managed object (null: as the engine node); queued as added.
    explicit Playable(MonoObject* managed);
    // A node with a new uninitialised object of the class (null: as the engine node); the
    // object's native pointer names the node.
    explicit Playable(MonoClass* klass);
    // Returns the block to the pool; live neighbours forget this node.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool CanPrepareOffMainThread() const { return m_CallbackIndex == -1; }
    // Script "PrepareFrame" when the class has it.
    virtual void PrepareFrame(FrameData* frameData, Playable* parent);
    // Script "OnSetTime" (as a float), then every input; a class with callbacks but no
    // "OnSetTime" stops the time here.
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    // Stores the state; script "OnSetPlayState", then every input (a class with callbacks but
    // no "OnSetPlayState" stops after storing).
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const { return m_PlayState; }
    // Forwards to every connected input.
    virtual void Notify(void* a, void* b, void* c);
    // Script "ProcessFrame" with the frame data's user data.
    virtual void ProcessFrame(int32_t port, FrameData* frameData, void* output, void* extra);
    virtual void ReleaseHandle();
    // Port -1 appends an input of weight 1; another port must exist and not hold the marker.
    virtual bool SetInputConnection(Playable* source, int32_t port);
    // Port -1 is port 0. A missing port, or one feeding a node, is refused with a logged error.
    virtual bool SetOutputConnection(Playable* target, int32_t port);

    // The target takes the source as an input, then the source the target as an output;
    // false as soon as one refuses (an input made by the first step stays).
    static bool Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
    // Empties an input port (its weight stays) after clearing output 0 of the node in it.
    static void Disconnect(Playable* node, int32_t inputPort);
    // Disconnects every input, then takes a fresh block: no inputs and no outputs are left.
    void ClearInputs();
    // Clears the managed object's pointer to the node and queues the node as removed.
    static void Release(Playable* node);
    // Null for null and for the marker.
    static MonoObject* ManagedObjectOf(Playable* node);
    // Asks for the entries of the live-node table that destroying these nodes removes and
    // reads (one hold of the table's lock), so that their misses are waited for together.
    static void PrefetchLiveEntries(const Playable* const* nodes, size_t count);

    // An index past the inputs or a negative weight changes nothing; the getter answers -1
    // for such an index.
    void SetInputWeight(int32_t index, float weight);
    float GetInputWeight(int32_t index) const;

    int32_t GetInputCount() const { return static_cast<int32_t>(m_Connections->inputs.size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(m_Connections->outputs.size()); }
    const PlayableInputPort& GetInputPort(int32_t index) const { return m_Connections->inputs[index]; }
    // Asks for every input node's memory at once, before a walk that visits them one by one (the
    // nodes of a graph nobody touched lately are rarely cached).
    void PrefetchInputs() const;
    // Ask for the node's port block, and (reading the block) its input ports: the steps of a
    // walk that prefetches a whole graph a level at a time.
    void PrefetchPortBlock() const;
    void PrefetchInputPorts() const;
    const PlayableOutputPort& GetOutputPort(int32_t index) const { return m_Connections->outputs[index]; }
    int32_t GetSizeClass() const { return m_Connections->sizeClass; }
    size_t GetInputCapacity() const { return m_Connections->inputs.capacity(); }

    MonoObject* GetManagedObject() const;
    int16_t GetCallbackIndex() const { return m_CallbackIndex; }

    // What a node is, set once by its class's constructor, so that a pass over a graph can tell
    // its nodes apart without asking the run-time type of each one it meets.
    enum Family : uint8_t
    {
        kFamilyOther = 0,
        kFamilyAnimation = 1
    };
    Family GetFamily() const { return m_Family; }
    // Bits a family's classes define for their own subclasses (each constructor adds its own),
    // read the same way as the family.
    uint8_t GetKinds() const { return m_Kinds; }

    // The shape of a graph (which nodes a preparation pass reaches and the nodes in their input
    // ports) changes only through a node's own ports, its play state, and the weight of a paused
    // input that has inputs of its own reaching or leaving zero. Each such change takes the next
    // value of one process-wide topology epoch and stamps the node it changed with it, so that a
    // player re-hashes its graph only when a node of it carries a stamp newer than its last hash.
    uint64_t GetShapeStamp() const { return m_ShapeStamp.load(std::memory_order_relaxed); }
    static uint64_t GetTopologyEpoch();

    // One pass from a node (the root when parent is null): calls the visitor's callback on
    // each reached node with positive accumulated weight, and hashes the shape. A node on a
    // cycle is reached once.
    static void Visit(GraphVisitor& visitor, FrameData* context, Playable* node, Playable* parent, void* a,
                      int32_t b, void* c, float weight);
    static void PrepareVisit(FrameData* context, Playable* node, Playable* parent, void* a, int32_t b,
                             void* c);
    static void ProcessVisit(FrameData* context, Playable* node, Playable* parent, void* a, int32_t b,
                             void* c);

protected:
    void SetFamily(Family family) { m_Family = family; }
    void AddKinds(uint8_t kinds) { m_Kinds = static_cast<uint8_t>(m_Kinds | kinds); }

private:
    void Initialize();
    void MarkShapeChanged();
    const ScriptCallbackSet* Callbacks() const;
    void Invoke(MonoMethod* method, void** arguments);

    MonoObject* m_ManagedObject = nullptr;
    ConnectionBlock* m_Connections = nullptr;
    int32_t m_PlayState = kPlayStatePlaying;
    int16_t m_CallbackIndex = -1;
    Family m_Family = kFamilyOther;
    uint8_t m_Kinds = 0;
    ScriptingGCHandle m_ManagedHandle = 0;
    // Set while a time or state spreads from this node, or a pass is below it: a cycle a
    // script made reaches each of its nodes once instead of recursing without end.
    bool m_Spreading = false;
    std::atomic<bool> m_Visiting{false};
    std::atomic<uint64_t> m_ShapeStamp{0};
};

struct PlayerOutputEntry;

// The state of one play of a DirectorPlayer.
struct DirectorPlayerData
{
    DirectorPlayerData();

    // Binds one output (see DirectorPlayer::Play). A null root or output logs and binds nothing.
    void Bind(Playable* root, DirectorPlayer* output, int32_t port, MonoObject* userData);
    void Start();
    // Hands the data to the manager, which frees it at its next phase run.
    void Release();
    void Advance(float delta);
    void SetTimeUpdateMode(int32_t mode);
    void SetUpdatePhase(int32_t phase);
    // One preparation pass from the root; answers the topology hash.
    uint64_t PrepareAndHash(Playable* root, bool* workerSafe = nullptr);
    // The frame's preparation pass without the hash: true when a node of the graph changed its
    // shape after the topology epoch `hashedAt` (then HashTopology tells whether it differs).
    bool PrepareAndCheckShape(Playable* root, uint64_t hashedAt);
    // A pass that only hashes the shape (no node is prepared).
    uint64_t HashTopology(Playable* root);

    int32_t timeUpdateMode = kTimeUpdateDefault;
    dynamic_array<DirectorPlayer*> outputs;
    dynamic_array<Playable*> rootPlayables;
    dynamic_array<uint64_t> topologyHashes;
    // The topology epoch each output's hash was taken at.
    dynamic_array<uint64_t> topologyEpochs;
    dynamic_array<int32_t> outputPorts;
    FrameData frameData;
    int32_t updatePhase = 2;
    bool registered = false;
    bool destroyPending = false;
    ScriptingGCHandle userDataHandle = 0;
    // How many times this play's graph was hashed (at bind, then after each change of its shape).
    std::atomic<uint32_t> topologyHashCount{0};

    // Where the manager lists this play, so that it is unlisted without a search: its places in
    // the player lists and those of its entries in the phase lists and batches. A list is named
    // by its owner's fields, not its address: a phase's batches live in a growing array, which
    // moves their entry lists when it grows. Kept by the manager whose serial is noted (a play
    // outlives a manager only in tests).
    struct ListSlot
    {
        // Player lists: 0 frame-time, 1 fixed-time. Entry lists: the phase, and the list in it
        // (kWorkerList, kMainList, or the index of a batch).
        int32_t list;
        int32_t which;
        size_t index;
        bool SameList(const ListSlot& other) const { return list == other.list && which == other.which; }
    };
    enum
    {
        kWorkerList = -1,
        kMainList = -2
    };
    dynamic_array<ListSlot> playerSlots;
    dynamic_array<ListSlot> entrySlots;
    // The output whose frame-time plays (DirectorPlayer's own list) hold this play while it is a
    // frame-time player with one output, null otherwise.
    DirectorPlayer* indexedUnder = nullptr;
    uint64_t listedBy = 0;
};

struct PlayerOutputEntry
{
    DirectorPlayerData* data;
    DirectorPlayer* output;
    int32_t outputPort;
    Playable* root;
    uint64_t topologyHash;
    // The topology epoch at which the hash was last known to hold.
    uint64_t topologyEpoch;
};

typedef void (*PhaseBatchCallback)(const PlayerOutputEntry* entries, size_t count);

struct PhaseBatch
{
    PhaseBatchCallback callback;
    std::vector<PlayerOutputEntry> entries;
};

// A (batch callback, phase) pair an output asks for.
struct PhaseCallbackRequest
{
    PhaseBatchCallback callback;
    int32_t phase;
};

// Schedules every playing player and keeps the live playables and the script-callback cache.
class DirectorManager
{
public:
    enum
    {
        kPhaseCount = 7
    };
    // Installs the nine frame hooks and the clean-up of playables after scene unloads and on
    // leaving play mode.
    DirectorManager();
    // Drains the destroy queue, releases every playable, frees the pool's free blocks.
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Playables.
    int16_t GetCallbackIndex(MonoClass* klass);
    // The record of a 1-based index, null for another value.
    const ScriptCallbackSet* GetCallbackSet(int16_t index) const;
    void QueuePlayableAdded(Playable* node);
    void QueuePlayableRemoved(Playable* node);
    void DrainPlayableQueues();
    void ReleaseAllPlayables();
    // Adds 1 atomically and answers the new value (1 first).
    int32_t GenerateUniqueId() { return ++m_UniqueIds; }
    const std::vector<Playable*>& GetLivePlayables() const { return m_Live; }

    // Players.
    void RegisterPlayer(DirectorPlayerData* data);
    void UnregisterPlayer(DirectorPlayerData* data);
    void UnregisterOutput(DirectorPlayer* component);
    void QueuePlayerDestruction(DirectorPlayerData* data);
    // A play bound to an output while it is listed: a first output makes it one that
    // UnregisterOutput of that output removes.
    void OutputBound(DirectorPlayerData* data);
    // The component is going away: no play is left indexed under it.
    void ForgetOutput(DirectorPlayer* component);
    void RunPhase(int phase);
    void AdvanceFrameTime();
    void AdvanceFixedTime();

    const std::vector<DirectorPlayerData*>& GetFrameTimePlayers() const { return m_FrameTimePlayers; }
    const std::vector<DirectorPlayerData*>& GetFixedTimePlayers() const { return m_FixedTimePlayers; }
    const std::vector<PlayerOutputEntry>& GetWorkerEntries(int phase) const { return m_Phases[phase].worker; }
    const std::vector<PlayerOutputEntry>& GetMainThreadEntries(int phase) const
    {
        return m_Phases[phase].main;
    }
    const std::vector<PhaseBatch>& GetBatches(int phase) const { return m_Phases[phase].batches; }

private:
    struct PointerNode : AtomicStackNode
    {
        void* pointer;
    };
    struct Phase
    {
        std::vector<PlayerOutputEntry> worker;
        std::vector<PlayerOutputEntry> main;
        std::vector<PhaseBatch> batches;
    };
    static void Push(AtomicStack& stack, void* pointer);
    void DrainDestroyQueue();
    static void CheckEntry(PlayerOutputEntry& entry);
    static void CheckWorkerEntry(void* userData, unsigned index);
    static void AdvanceJob(void* userData, unsigned index);
    void AdvancePlayers(const std::vector<DirectorPlayerData*>& players, float gameDelta, float unscaledDelta,
                        bool fixed);

    // Listing and unlisting keep the plays' slots (DirectorPlayerData::playerSlots, entrySlots)
    // and each output's list of its frame-time plays; removal swaps the last element into the
    // hole and moves the slot of its owner.
    void ListPlayer(bool fixedTime, DirectorPlayerData* data);
    void ListEntry(int32_t phase, int32_t which, const PlayerOutputEntry& entry);
    bool UnlistPlayer(bool fixedTime, DirectorPlayerData* data);
    void UnlistEntries(DirectorPlayerData* data);
    std::vector<DirectorPlayerData*>& PlayerList(int32_t list);
    // Adds the play to its only output's frame-time plays, or takes it off them.
    void IndexUnderOutput(DirectorPlayerData* data);
    void UnindexFromOutput(DirectorPlayerData* data);
    // Null for a list that does not exist.
    std::vector<PlayerOutputEntry>* EntryList(int32_t phase, int32_t which);

    Phase m_Phases[kPhaseCount];
    // A batch's entries as its phase began: a batch callback may start or stop plays, which
    // lists and unlists entries of that very batch.
    std::vector<PlayerOutputEntry> m_BatchEntries;
    std::vector<DirectorPlayerData*> m_FrameTimePlayers;
    std::vector<DirectorPlayerData*> m_FixedTimePlayers;
    // This manager's serial, which the plays it lists and the outputs it indexes them under note.
    const uint64_t m_Serial;
    AtomicStack m_DestroyQueue;
    std::map<MonoClass*, int16_t> m_ClassMap;
    std::vector<ScriptCallbackSet> m_Cache;
    std::vector<Playable*> m_Live;
    AtomicStack m_AddQueue;
    AtomicStack m_RemoveQueue;
    std::atomic<int32_t> m_UniqueIds{0};
};
// The manager the start-up list created (made here on first use when no start-up ran).
DirectorManager& GetDirectorManager();
// The start-up list's pair; also used by tests for a fresh manager.
void CreateDirectorManager();
void DestroyDirectorManager();

// A component that plays a playable graph. Registered abstract: the concrete players derive.
class DirectorPlayer : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(DirectorPlayer, "DirectorPlayer", Behaviour, 320, true, false)
public:
    DirectorPlayer(MemLabelId label, ObjectCreationMode mode);
    ~DirectorPlayer() override;

    // Appends (ProcessFrameBatch, phase 2).
    virtual void CollectPhaseCallbacks(std::vector<PhaseCallbackRequest>& list);
    virtual void OnGraphTopologyChanged(FrameData*, Playable*, int32_t) {}
    virtual void SetTimeUpdateMode(int32_t) {}
    virtual int32_t GetTimeUpdateMode() const { return kTimeUpdateGameTime; }
    // Sets the current time of a play (the previous time stays).
    virtual void SetTime(double seconds);
    // 0 when not playing.
    virtual double GetTime() const;
    // Stops, then plays a new graph from the root.
    virtual void Play(Playable* root, MonoObject* userData);
    virtual void Stop();
    virtual void ConfigureUpdatePhase();

    void MainThreadCleanup() override;
    void AddToManager() override {}
    void RemoveFromManager() override {}

    DirectorPlayerData* GetPlayerData() const { return m_PlayerData; }
    // One processing pass per entry from its root.
    static void ProcessFrameBatch(const PlayerOutputEntry* entries, size_t count);

private:
    friend class DirectorManager;
    DirectorPlayerData* m_PlayerData = nullptr;
    // The frame-time plays whose only output is this component, which UnregisterOutput removes:
    // the current play and plays released since the last phase run, rarely more than one. Kept
    // on the component rather than in a table of the manager, so that removing an output reads
    // no memory beside the component and its plays; the manager whose serial is noted keeps it.
    DirectorPlayerData* m_FramePlay = nullptr;
    dynamic_array<DirectorPlayerData*> m_MoreFramePlays{kMemDirector};
    uint64_t m_FramePlaysListedBy = 0;
};
