// The playable graph without scripts: ports and their pooled blocks, the two passes and the
// shape hash, and the director manager playing graphs of engine nodes through its frame
// hooks.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Tests/ThreadProcessorTime.h"
#include "Runtime/Mono/Director/Playable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
int CountGraphLog(const std::string& text)
{
    const std::vector<std::string>& lines = logcapture::Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& line)
                                          { return line.find(text) != std::string::npos; }));
}

// An engine node that records the passes reaching it. A worker-safe graph is prepared on a
// worker while the main thread prepares the others, so the shared log takes a lock.
class RecordingGraphNode : public Playable
{
public:
    RecordingGraphNode(std::string name, std::vector<std::string>& log, bool workerSafe = true)
        : m_Name(std::move(name)), m_Log(log), m_WorkerSafe(workerSafe)
    {
    }
    bool CanPrepareOffMainThread() const override { return m_WorkerSafe; }
    void PrepareFrame(FrameData*, Playable*) override { Record("prepare " + m_Name); }
    void ProcessFrame(int32_t port, FrameData*, void*, void*) override
    {
        Record("process " + m_Name + " " + std::to_string(port));
    }

private:
    void Record(std::string line)
    {
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        m_Log.push_back(std::move(line));
    }
    std::string m_Name;
    std::vector<std::string>& m_Log;
    bool m_WorkerSafe;
};

// A player whose mode a test chooses and which counts topology changes.
class RecordingDirectorPlayer : public DirectorPlayer
{
public:
    explicit RecordingDirectorPlayer(int32_t mode = kTimeUpdateGameTime)
        : DirectorPlayer(kMemBaseObject, kCreateObjectDefault), m_Mode(mode)
    {
    }
    int32_t GetTimeUpdateMode() const override { return m_Mode; }
    void OnGraphTopologyChanged(FrameData* frameData, Playable*, int32_t) override
    {
        ++changes;
        flagsSeen = frameData->flags;
    }
    int changes = 0;
    int32_t flagsSeen = 0;

private:
    int32_t m_Mode;
};

class PlayableGraphTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyDirectorManager();
        CreateDirectorManager();
        logcapture::Lines().clear();
    }
    void TearDown() override { DestroyDirectorManager(); }
};

TEST_F(PlayableGraphTest, PortsGrowThroughTheSizeClassesThenDoubleInPlace)
{
    Playable node;
    EXPECT_EQ(node.GetInputCount(), 0);
    EXPECT_EQ(node.GetOutputCount(), 1);
    EXPECT_EQ(node.GetOutputPort(0).target, nullptr);
    EXPECT_EQ(node.GetSizeClass(), 0);

    struct Step
    {
        int appends;
        int sizeClass;
        size_t capacity;
    };
    // An append that would fill the block moves the node first, so class c holds 4 << c minus one.
    const Step steps[] = {{3, 0, 4},   {4, 1, 8},   {7, 1, 8},   {8, 2, 16},   {16, 3, 32},
                          {31, 3, 32}, {32, 4, 64}, {63, 4, 64}, {64, 4, 128}, {200, 4, 256}};
    Playable source;
    int appended = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.appends);
        for (; appended < step.appends; ++appended)
            ASSERT_TRUE(node.SetInputConnection(&source, -1));
        EXPECT_EQ(node.GetInputCount(), step.appends);
        EXPECT_EQ(node.GetSizeClass(), step.sizeClass);
        EXPECT_EQ(node.GetInputCapacity(), step.capacity);
        EXPECT_EQ(node.GetInputPort(step.appends - 1).playable, &source);
        EXPECT_EQ(node.GetOutputCount(), 1); // the output moves along
    }
}

TEST_F(PlayableGraphTest, ConnectionsRefuseMissingOrOccupiedPortsAndWeightsStayInRange)
{
    Playable a, b, c;
    ASSERT_TRUE(Playable::Connect(&a, &b, -1, -1));
    EXPECT_EQ(b.GetInputPort(0).playable, &a);
    EXPECT_EQ(b.GetInputWeight(0), 1.0f);
    EXPECT_EQ(a.GetOutputPort(0).target, &b);

    // Output 0 of a already feeds b: c keeps the input it made, a keeps b.
    EXPECT_FALSE(Playable::Connect(&a, &c, -1, -1));
    EXPECT_EQ(
        CountGraphLog("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                      "Disconnect it first"),
        1);
    EXPECT_EQ(c.GetInputCount(), 1);
    EXPECT_EQ(a.GetOutputPort(0).target, &b);

    // An output feeding the player may be taken by a node.
    Playable fed;
    ASSERT_TRUE(fed.SetOutputConnection(Playable::kPlayerMarker, 0));
    EXPECT_EQ(Playable::ManagedObjectOf(Playable::kPlayerMarker), nullptr);
    EXPECT_TRUE(Playable::Connect(&fed, &c, -1, -1));

    struct WeightCase
    {
        const char* name;
        int32_t index;
        float weight;
        float expected; // the weight of input 0 afterwards
    };
    const WeightCase weights[] = {
        {"negative weight ignored", 0, -0.5f, 1.0f}, {"index at the count ignored", 1, 0.25f, 1.0f},
        {"negative index ignored", -1, 0.25f, 1.0f}, {"zero accepted", 0, 0.0f, 0.0f},
        {"positive accepted", 0, 0.75f, 0.75f},
    };
    for (const WeightCase& w : weights)
    {
        SCOPED_TRACE(w.name);
        b.SetInputWeight(w.index, w.weight);
        EXPECT_EQ(b.GetInputWeight(0), w.expected);
    }
    EXPECT_EQ(b.GetInputWeight(b.GetInputCount()), -1.0f);
    EXPECT_EQ(b.GetInputWeight(-1), -1.0f);

    // Ports below -1 are refused on both sides.
    EXPECT_FALSE(b.SetInputConnection(&c, -2));
    EXPECT_FALSE(c.SetOutputConnection(&b, -2));
    EXPECT_EQ(CountGraphLog("attempting to explicitely set an output connection to a non-existing port"), 1);
    // A replaced input keeps its weight; one past the count is refused silently.
    EXPECT_TRUE(b.SetInputConnection(&c, 0));
    EXPECT_EQ(b.GetInputPort(0).playable, &c);
    EXPECT_EQ(b.GetInputWeight(0), 0.75f);
    EXPECT_FALSE(b.SetInputConnection(&c, 1));
}

TEST_F(PlayableGraphTest, DisconnectAndClearInputsEmptyBothSides)
{
    Playable a, b, root;
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &root, -1, -1));
    root.SetInputWeight(0, 0.5f);

    Playable::Disconnect(&root, -1);
    Playable::Disconnect(&root, 2);
    EXPECT_EQ(CountGraphLog("Attempt to disconnect invalid input (-1)"), 1);
    EXPECT_EQ(CountGraphLog("Attempt to disconnect invalid input (2)"), 1);

    Playable::Disconnect(&root, 0);
    EXPECT_EQ(root.GetInputCount(), 2);
    EXPECT_EQ(root.GetInputPort(0).playable, nullptr);
    EXPECT_EQ(root.GetInputWeight(0), 0.5f);
    EXPECT_EQ(a.GetOutputPort(0).target, nullptr);

    root.ClearInputs();
    EXPECT_EQ(root.GetInputCount(), 0);
    EXPECT_EQ(root.GetOutputCount(), 0);
    EXPECT_EQ(b.GetOutputPort(0).target, nullptr);
    // With no output left the node cannot feed anything.
    EXPECT_FALSE(Playable::Connect(&root, &a, -1, -1));
    EXPECT_EQ(CountGraphLog("attempting to explicitely set an output connection to a non-existing port"), 1);
}

TEST_F(PlayableGraphTest, DestroyingANodeEmptiesTheLiveNeighboursPorts)
{
    Playable root, leaf;
    {
        Playable middle;
        ASSERT_TRUE(Playable::Connect(&leaf, &middle, -1, -1));
        ASSERT_TRUE(Playable::Connect(&middle, &root, -1, -1));
    }
    EXPECT_EQ(root.GetInputCount(), 1);
    EXPECT_EQ(root.GetInputPort(0).playable, nullptr);
    EXPECT_EQ(leaf.GetOutputPort(0).target, nullptr);
}

namespace
{
class CountedPlayable : public Playable
{
public:
    explicit CountedPlayable(int& deleted) : m_Deleted(deleted) {}
    ~CountedPlayable() override { ++m_Deleted; }

private:
    int& m_Deleted;
};

CountedPlayable* NewCountedPlayable(int& deleted)
{
    return new (kMemDirector, false, alignof(CountedPlayable), __FILE__, __LINE__) CountedPlayable(deleted);
}
} // namespace

// Every phase takes the queued nodes in and deletes the released ones: a node queued as
// released twice is deleted once, phases with empty queues change nothing, and a node added
// and released before one phase is gone after it.
TEST_F(PlayableGraphTest, APhaseTakesQueuedNodesInAndDeletesAReleasedOneOnce)
{
    DirectorManager& manager = GetDirectorManager();
    int deleted = 0;
    CountedPlayable* a = NewCountedPlayable(deleted);
    CountedPlayable* b = NewCountedPlayable(deleted);
    manager.QueuePlayableAdded(a);
    manager.QueuePlayableAdded(b);
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetLivePlayables().size(), 2u);

    manager.QueuePlayableRemoved(a);
    manager.QueuePlayableRemoved(a);
    manager.RunPhase(3);
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(manager.GetLivePlayables().size(), 1u);
    EXPECT_EQ(manager.GetLivePlayables()[0], b);

    for (int phase = 0; phase < 7; ++phase)
        manager.RunPhase(phase);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(manager.GetLivePlayables().size(), 1u);

    CountedPlayable* c = NewCountedPlayable(deleted);
    manager.QueuePlayableAdded(c);
    manager.QueuePlayableRemoved(c);
    manager.QueuePlayableRemoved(b);
    manager.RunPhase(5);
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(manager.GetLivePlayables().empty());
}

namespace
{
// A node whose destruction releases another, as an owner releasing what it made.
class ReleasingPlayable : public CountedPlayable
{
public:
    ReleasingPlayable(int& deleted, Playable* next) : CountedPlayable(deleted), m_Next(next) {}
    ~ReleasingPlayable() override { GetDirectorManager().QueuePlayableRemoved(m_Next); }

private:
    Playable* m_Next;
};

// The fastest of three phase runs that delete every other node of `count` live ones, per
// deleted node, in nanoseconds of the thread's processor time.
double DrainNanosecondsPerRemoval(size_t count)
{
    DirectorManager& manager = GetDirectorManager();
    double best = 1e300;
    int deleted = 0;
    for (int run = 0; run < 3; ++run)
    {
        std::vector<CountedPlayable*> nodes;
        for (size_t i = 0; i < count; ++i)
        {
            nodes.push_back(NewCountedPlayable(deleted));
            manager.QueuePlayableAdded(nodes.back());
        }
        manager.RunPhase(0);
        // Every other node, in no order the lists were made in.
        std::vector<CountedPlayable*> leaving;
        for (size_t i = 0; i < count; i += 2)
            leaving.push_back(nodes[i]);
        std::shuffle(leaving.begin(), leaving.end(), std::mt19937(17));
        for (CountedPlayable* node : leaving)
            manager.QueuePlayableRemoved(node);
        const double start = threadtime::Nanoseconds();
        manager.RunPhase(1);
        const double ns = threadtime::Nanoseconds() - start;
        EXPECT_EQ(manager.GetLivePlayables().size(), count / 2);
        best = std::min(best, ns / static_cast<double>(count / 2));
        for (size_t i = 1; i < count; i += 2)
            manager.QueuePlayableRemoved(nodes[i]);
        manager.RunPhase(2);
        EXPECT_TRUE(manager.GetLivePlayables().empty());
    }
    EXPECT_EQ(deleted, static_cast<int>(3 * count));
    return best;
}
} // namespace

// Removals a node's destruction queues are taken in the same phase.
TEST_F(PlayableGraphTest, RemovalsQueuedByADyingNodeAreTakenInTheSamePhase)
{
    DirectorManager& manager = GetDirectorManager();
    int deleted = 0;
    CountedPlayable* last = NewCountedPlayable(deleted);
    auto* middle = new (kMemDirector, false, alignof(ReleasingPlayable), __FILE__, __LINE__)
        ReleasingPlayable(deleted, last);
    auto* first = new (kMemDirector, false, alignof(ReleasingPlayable), __FILE__, __LINE__)
        ReleasingPlayable(deleted, middle);
    CountedPlayable* a = NewCountedPlayable(deleted);
    CountedPlayable* b = NewCountedPlayable(deleted);
    for (Playable* node : std::vector<Playable*>{a, last, middle, first, b})
        manager.QueuePlayableAdded(node);
    manager.RunPhase(0);

    manager.QueuePlayableRemoved(first);
    manager.RunPhase(1);
    EXPECT_EQ(deleted, 3);
    const std::vector<Playable*>& live = manager.GetLivePlayables();
    EXPECT_EQ(std::set<Playable*>(live.begin(), live.end()), (std::set<Playable*>{a, b}));
    // The counter lives on this stack: nothing may be left for the manager's tear-down.
    manager.QueuePlayableRemoved(a);
    manager.QueuePlayableRemoved(b);
    manager.RunPhase(2);
    EXPECT_EQ(deleted, 5);
}

TEST_F(PlayableGraphTest, DeletingSixtyFourTimesAsManyNodesCostsTheSamePerNode)
{
    // A removal that searches the live list costs 64 times as much per node with 64 times the
    // nodes, less what a short search costs anyway (about 15 times here); one walk of the list
    // per phase about the same. The margin covers a working set 64 times as large, which misses
    // the caches more often on a busy machine.
    const double few = DrainNanosecondsPerRemoval(1000);
    const double many = DrainNanosecondsPerRemoval(64000);
    EXPECT_LT(many, 8.0 * few) << "per node: " << few << " ns with 1,000 nodes, " << many
                               << " ns with 64,000";
}

TEST(ConnectionBlockPoolTest, BlocksAreRecycledAndADryClassIsToppedUpOnce)
{
    ConnectionBlockPool pool;
    ConnectionBlock* first = pool.Acquire(0);
    EXPECT_TRUE(pool.HasGrown());
    EXPECT_EQ(first->inputs.capacity(), 4u);
    first->inputs.push_back({1.0f, nullptr});
    pool.Return(first);
    EXPECT_EQ(pool.GetInUseCount(0), 0);

    // Recycled, emptied, and nothing new allocated.
    ConnectionBlock* again = pool.Acquire(0);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->inputs.empty());
    EXPECT_EQ(pool.GetAllocatedCount(0), 1);

    ConnectionBlock* b1 = pool.Acquire(1);
    ConnectionBlock* b2 = pool.Acquire(1);
    EXPECT_EQ(b1->outputs.capacity(), 8u);
    pool.Prewarm();
    // Class 0 and 1 ran dry: each gets as many free blocks as it ever had.
    EXPECT_FALSE(pool.HasGrown());
    EXPECT_EQ(pool.GetAllocatedCount(0), 2);
    EXPECT_EQ(pool.GetAllocatedCount(1), 4);
    EXPECT_EQ(pool.GetInUseCount(1), 2);
    EXPECT_EQ(pool.GetAllocatedCount(2), 0);
    ConnectionBlock* b3 = pool.Acquire(1);
    EXPECT_FALSE(pool.HasGrown());

    // Growing below class 4 moves to the next class and returns the old block.
    b3->inputs.push_back({0.5f, nullptr});
    ConnectionBlock* grown = pool.Grow(b3);
    EXPECT_EQ(grown->sizeClass, 2);
    ASSERT_EQ(grown->inputs.size(), 1u);
    EXPECT_EQ(grown->inputs[0].weight, 0.5f);
    EXPECT_EQ(pool.GetInUseCount(1), 2);

    for (ConnectionBlock* block : {again, b1, b2, grown})
        pool.Return(block);
    pool.Shutdown();
    for (int c = 0; c < ConnectionBlockPool::kSizeClassCount; ++c)
        EXPECT_EQ(pool.GetAllocatedCount(c), 0);
}

TEST_F(PlayableGraphTest, PreparationDescendsIntoPlayingInputsOfWeightZeroProcessingSkipsThem)
{
    std::vector<std::string> log;
    RecordingGraphNode root("root", log), heavy("heavy", log), silent("silent", log), below("below", log),
        paused("paused", log);
    ASSERT_TRUE(Playable::Connect(&heavy, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&silent, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&paused, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&below, &silent, -1, -1));
    root.SetInputWeight(1, 0.0f);
    root.SetInputWeight(2, 0.0f);
    paused.SetPlayState(kPlayStatePaused);
    EXPECT_EQ(paused.GetPlayState(), kPlayStatePaused);

    FrameData frame;
    GraphVisitor prepare;
    prepare.callback = &Playable::PrepareVisit;
    prepare.followPlaying = true;
    Playable::Visit(prepare, &frame, &root, nullptr, nullptr, 0, nullptr, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare root", "prepare heavy"}));
    EXPECT_TRUE(prepare.workerSafe);
    const uint64_t hash = prepare.hash;

    // The node below the silent input is part of the shape.
    Playable other;
    Playable::Disconnect(&silent, 0);
    ASSERT_TRUE(silent.SetInputConnection(&other, 0));
    Playable::Visit(prepare, &frame, &root, nullptr, nullptr, 0, nullptr, 1.0f);
    EXPECT_NE(prepare.hash, hash);
    ASSERT_TRUE(silent.SetInputConnection(&below, 0));
    Playable::Visit(prepare, &frame, &root, nullptr, nullptr, 0, nullptr, 1.0f);
    EXPECT_EQ(prepare.hash, hash);

    log.clear();
    GraphVisitor process;
    process.callback = &Playable::ProcessVisit;
    Playable::Visit(process, &frame, &root, nullptr, nullptr, 7, nullptr, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"process root 7", "process heavy 7"}));
}

TEST_F(PlayableGraphTest, APassReachesEachNodeOfACycleOnceAndNotesNodesThatNeedTheMainThread)
{
    std::vector<std::string> log;
    RecordingGraphNode a("a", log), b("b", log, false);
    ASSERT_TRUE(Playable::Connect(&a, &b, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &a, -1, -1));
    FrameData frame;
    GraphVisitor prepare;
    prepare.callback = &Playable::PrepareVisit;
    prepare.followPlaying = true;
    Playable::Visit(prepare, &frame, &a, nullptr, nullptr, 0, nullptr, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare a", "prepare b"}));
    EXPECT_FALSE(prepare.workerSafe);
    // An engine node without a managed object needs no main thread.
    Playable plain;
    EXPECT_TRUE(plain.CanPrepareOffMainThread());
}

// A time manager in the context whose every frame lasts 0.02 s.
class DirectorFixedFrames
{
public:
    DirectorFixedFrames()
    {
        TimeManager::SetRealtimeSource(&Clock);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->SetMaximumDeltaTime(100.0f);
        m_Time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        Frame();
        Frame();
    }
    ~DirectorFixedFrames()
    {
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
    }
    void Frame()
    {
        Now() += 0.02;
        m_Time->Update();
    }
    float Delta() const { return m_Time->GetDeltaTime(); }

private:
    static double& Now()
    {
        static double now = 100.0;
        return now;
    }
    static double Clock() { return Now(); }
    TimeManager* m_Time;
};

TEST_F(PlayableGraphTest, APlayerFollowsTheFrameClockAfterSetTime)
{
    DirectorFixedFrames frames;
    frames.Frame();
    ASSERT_NEAR(frames.Delta(), 0.02f, 1e-6f);
    ASSERT_NE(gPlayerLoopCallbacks[kPlayerLoopDirectorPendingWork], nullptr);

    std::vector<std::string> log;
    RecordingGraphNode root("root", log);
    RecordingDirectorPlayer player;
    EXPECT_EQ(player.GetTime(), 0.0);
    player.Play(&root, nullptr);
    DirectorPlayerData* data = player.GetPlayerData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(root.GetOutputPort(0).target, Playable::kPlayerMarker);
    EXPECT_EQ(data->outputPorts[0], 0);
    EXPECT_EQ(log, std::vector<std::string>{"prepare root"}); // at bind
    EXPECT_EQ(data->frameData.updateId, 0);

    player.SetTime(2.0);
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
    EXPECT_EQ(data->frameData.lastTime, 2.0);
    EXPECT_EQ(data->frameData.time, 2.0 + frames.Delta());
    EXPECT_EQ(data->frameData.updateId, 1);
    EXPECT_EQ(player.GetTime(), data->frameData.time);

    // Phase 2 prepares, then processes with the player's output port.
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare root", "process root 0"}));
    // Other phases hold nothing of this player.
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase3);
    EXPECT_TRUE(log.empty());
    player.Stop();
    EXPECT_EQ(player.GetTime(), 0.0);
}

TEST_F(PlayableGraphTest, AManualPlayerIsPreparedAtBindOnlyAndNeverAdvances)
{
    DirectorFixedFrames frames;
    std::vector<std::string> log;
    RecordingGraphNode root("root", log);
    RecordingDirectorPlayer player(kTimeUpdateManual);
    player.Play(&root, nullptr);
    DirectorPlayerData* data = player.GetPlayerData();
    EXPECT_TRUE(data->registered);
    EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
    player.SetTime(1.5);
    frames.Frame();
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.GetTime(), 1.5);
    EXPECT_EQ(data->frameData.updateId, 0);
    EXPECT_EQ(log, std::vector<std::string>{"prepare root"});
}

TEST_F(PlayableGraphTest, PlayingTwiceFreesTheFirstDataAtTheNextPhaseRun)
{
    std::vector<std::string> log;
    RecordingGraphNode first("first", log), second("second", log);
    RecordingDirectorPlayer player;
    player.Play(&first, nullptr);
    DirectorPlayerData* old = player.GetPlayerData();
    player.Play(&second, nullptr);
    EXPECT_NE(player.GetPlayerData(), old);
    // Still listed until the next phase run.
    EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), 2u);
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers(),
              std::vector<DirectorPlayerData*>{player.GetPlayerData()});
    EXPECT_EQ(log, (std::vector<std::string>{"prepare second", "process second 0"}));
    ASSERT_EQ(GetDirectorManager().GetBatches(2).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetBatches(2)[0].entries.size(), 1u);

    // Cleaning the component up unlists its play at once.
    player.MainThreadCleanup();
    EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
    EXPECT_TRUE(GetDirectorManager().GetBatches(2)[0].entries.empty());
    EXPECT_EQ(player.GetPlayerData(), nullptr);
}

namespace
{
// `count` players, each playing a graph of one node (worker-safe or not by turns).
struct ManyPlayers
{
    explicit ManyPlayers(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            nodes.push_back(std::make_unique<RecordingGraphNode>("n", log, i % 2 == 0));
            players.push_back(std::make_unique<RecordingDirectorPlayer>());
            players.back()->Play(nodes.back().get(), nullptr);
        }
    }
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingGraphNode>> nodes;
    std::vector<std::unique_ptr<RecordingDirectorPlayer>> players;
};

std::multiset<DirectorPlayerData*> DataOf(const std::vector<PlayerOutputEntry>& entries)
{
    std::multiset<DirectorPlayerData*> data;
    for (const PlayerOutputEntry& entry : entries)
        data.insert(entry.data);
    return data;
}
} // namespace

TEST_F(PlayableGraphTest, CleaningPlayersUpInAnyOrderUnlistsExactlyTheirPlays)
{
    ManyPlayers many(9);
    // One player plays twice: its first play stays listed until the next phase run, and the
    // clean-up unlists both.
    many.players[4]->Play(many.nodes[4].get(), nullptr);
    std::multiset<DirectorPlayerData*> kept;
    for (size_t i = 0; i < many.players.size(); ++i)
        if (i % 3 != 1)
            kept.insert(many.players[i]->GetPlayerData());
    for (size_t i : {7u, 1u, 4u})
        many.players[i]->MainThreadCleanup();

    DirectorManager& manager = GetDirectorManager();
    const std::vector<DirectorPlayerData*>& frame = manager.GetFrameTimePlayers();
    EXPECT_EQ(std::multiset<DirectorPlayerData*>(frame.begin(), frame.end()), kept);
    std::multiset<DirectorPlayerData*> checked = DataOf(manager.GetWorkerEntries(2));
    for (DirectorPlayerData* data : DataOf(manager.GetMainThreadEntries(2)))
        checked.insert(data);
    EXPECT_EQ(checked, kept);
    ASSERT_EQ(manager.GetBatches(2).size(), 1u);
    EXPECT_EQ(DataOf(manager.GetBatches(2)[0].entries), kept);

    // The phase run frees the released plays and processes the six left, each once.
    many.log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(std::count(many.log.begin(), many.log.end(), "process n 0"), 6);
    for (auto& player : many.players)
        player->MainThreadCleanup();
    EXPECT_TRUE(manager.GetFrameTimePlayers().empty());
    EXPECT_TRUE(manager.GetMainThreadEntries(2).empty());
    EXPECT_TRUE(manager.GetWorkerEntries(2).empty());
    EXPECT_TRUE(manager.GetBatches(2)[0].entries.empty());
}

namespace
{
// A player that asks for batch callbacks of its own in phase 2 besides the player's one.
void OtherBatch(const PlayerOutputEntry*, size_t) {}
void ThirdBatch(const PlayerOutputEntry*, size_t) {}
class ManyBatchesPlayer : public RecordingDirectorPlayer
{
public:
    void CollectPhaseCallbacks(std::vector<PhaseCallbackRequest>& list) override
    {
        DirectorPlayer::CollectPhaseCallbacks(list);
        list.push_back({&OtherBatch, 2});
        list.push_back({&ThirdBatch, 2});
    }
};
} // namespace

TEST_F(PlayableGraphTest, PlaysListedBeforeAPhaseGainsBatchesAreUnlistedFromTheirOwnBatch)
{
    // The first plays are listed in the phase's only batch; a later player adds two batches to
    // the phase, which moves the first batch's list of entries as the batches grow.
    ManyPlayers many(5);
    std::vector<std::string> log;
    RecordingGraphNode node("late", log);
    ManyBatchesPlayer late;
    late.Play(&node, nullptr);
    DirectorManager& manager = GetDirectorManager();
    ASSERT_EQ(manager.GetBatches(2).size(), 3u);
    for (size_t i : {0u, 3u})
        many.players[i]->MainThreadCleanup();
    const std::multiset<DirectorPlayerData*> kept = {many.players[1]->GetPlayerData(),
                                                     many.players[2]->GetPlayerData(),
                                                     many.players[4]->GetPlayerData(), late.GetPlayerData()};
    EXPECT_EQ(DataOf(manager.GetBatches(2)[0].entries), kept);
    for (size_t batch : {1u, 2u})
        EXPECT_EQ(DataOf(manager.GetBatches(2)[batch].entries),
                  std::multiset<DirectorPlayerData*>{late.GetPlayerData()})
            << "batch " << batch;
    late.MainThreadCleanup();
    for (size_t batch = 0; batch < 3; ++batch)
        EXPECT_EQ(DataOf(manager.GetBatches(2)[batch].entries).count(nullptr), 0u);
    EXPECT_TRUE(manager.GetBatches(2)[1].entries.empty());
    EXPECT_EQ(manager.GetBatches(2)[0].entries.size(), 3u);
    for (auto& player : many.players)
        player->MainThreadCleanup();
    EXPECT_TRUE(manager.GetBatches(2)[0].entries.empty());
}

namespace
{
// What cleaning a component up leaves listed: every frame-time play but those that have the
// component among their outputs and at most one output.
std::multiset<DirectorPlayerData*> ListedAfterRemovingOutput(DirectorPlayer* component)
{
    std::multiset<DirectorPlayerData*> left;
    for (DirectorPlayerData* data : GetDirectorManager().GetFrameTimePlayers())
        if (data->outputs.size() > 1 ||
            std::find(data->outputs.begin(), data->outputs.end(), component) == data->outputs.end())
            left.insert(data);
    return left;
}

std::multiset<DirectorPlayerData*> FrameTimePlays()
{
    const std::vector<DirectorPlayerData*>& frame = GetDirectorManager().GetFrameTimePlayers();
    return std::multiset<DirectorPlayerData*>(frame.begin(), frame.end());
}
} // namespace

TEST_F(PlayableGraphTest, RemovingOutputsInAnyOrderUnlistsThePlaysAScanOfThePlayersWould)
{
    // Six players: 1 plays twice (its first play is still listed until the next phase run); 2's
    // play is bound to 3 as well once listed (two outputs: no output removes it); 4 bound no root
    // and then one (a play listed without an output that gains one); 5 plays by the fixed step
    // (not a frame-time player: never removed by its output). Player 2 is deleted without its
    // clean-up in some rows, while its two-output play is still listed.
    struct Case
    {
        const char* name;
        std::vector<size_t> order;
        bool deleteTwo;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}, false},
        {"reversed", {5, 4, 3, 2, 1, 0}, false},
        {"the second output first", {3, 1, 4, 0, 2, 5}, false},
        {"the two-output play's first output deleted", {1, 3, 0, 5, 4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        std::vector<std::unique_ptr<RecordingGraphNode>> nodes;
        std::vector<std::unique_ptr<RecordingDirectorPlayer>> players;
        for (size_t i = 0; i < 6; ++i)
        {
            nodes.push_back(std::make_unique<RecordingGraphNode>("n" + std::to_string(i), log));
            players.push_back(std::make_unique<RecordingDirectorPlayer>());
        }
        {
            DirectorPlayerData* fixed = new (kMemDirector, false, alignof(DirectorPlayerData), __FILE__,
                                             __LINE__) DirectorPlayerData();
            fixed->SetUpdatePhase(0);
            fixed->Bind(nodes[5].get(), players[5].get(), -1, nullptr);
            fixed->Start();
            EXPECT_EQ(GetDirectorManager().GetFixedTimePlayers(), std::vector<DirectorPlayerData*>{fixed});
            players[5]->MainThreadCleanup();
            EXPECT_EQ(GetDirectorManager().GetFixedTimePlayers(), std::vector<DirectorPlayerData*>{fixed});
            fixed->Release();
            GetDirectorManager().RunPhase(5); // frees it
        }
        RecordingGraphNode second("second", log), late("late", log);
        for (size_t i : {0u, 1u, 1u, 2u, 3u})
            players[i]->Play(nodes[i].get(), nullptr);
        players[2]->GetPlayerData()->Bind(&second, players[3].get(), -1, nullptr);
        players[4]->Play(nullptr, nullptr);
        DirectorPlayerData* const lateBound = players[4]->GetPlayerData();
        lateBound->Bind(&late, players[4].get(), -1, nullptr);
        ASSERT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), 6u);
        DirectorPlayerData* const twoOutputs = players[2]->GetPlayerData();
        if (c.deleteTwo)
        {
            // Nothing removes its play now; the next phase run frees it (released by the
            // deletion), which must not read the deleted component.
            const std::multiset<DirectorPlayerData*> before = FrameTimePlays();
            players[2].reset();
            EXPECT_EQ(FrameTimePlays(), before);
        }
        for (size_t i : c.order)
        {
            SCOPED_TRACE("player " + std::to_string(i));
            const std::multiset<DirectorPlayerData*> expected = ListedAfterRemovingOutput(players[i].get());
            players[i]->MainThreadCleanup();
            EXPECT_EQ(FrameTimePlays(), expected);
            // Entries are made when a play is listed: the one listed without an output has none.
            std::multiset<DirectorPlayerData*> entries = expected;
            entries.erase(lateBound);
            EXPECT_EQ(DataOf(GetDirectorManager().GetBatches(2)[0].entries), entries);
        }
        // Only the two-output play is left; it was released with its player.
        EXPECT_EQ(FrameTimePlays(), std::multiset<DirectorPlayerData*>{twoOutputs});
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
        EXPECT_TRUE(GetDirectorManager().GetFixedTimePlayers().empty());

        // A component cleaned up plays again, and its new play is removed with it again.
        players[0]->Play(nodes[0].get(), nullptr);
        players[0]->Play(nodes[0].get(), nullptr);
        players[1]->Play(nodes[1].get(), nullptr);
        EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), 3u);
        players[0]->MainThreadCleanup();
        EXPECT_EQ(FrameTimePlays(), std::multiset<DirectorPlayerData*>{players[1]->GetPlayerData()});
        players[1]->MainThreadCleanup();
        EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    }
}

namespace
{
// The fastest of three runs of cleaning up `count` players and the phase run that frees their
// plays, per player, in nanoseconds of the thread's processor time.
double CleanupNanosecondsPerPlayer(size_t count)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run)
    {
        ManyPlayers many(count);
        const double start = threadtime::Nanoseconds();
        for (auto& player : many.players)
            player->MainThreadCleanup();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        const double ns = threadtime::Nanoseconds() - start;
        EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
        best = std::min(best, ns / static_cast<double>(count));
    }
    return best;
}
} // namespace

TEST_F(PlayableGraphTest, CleaningUpSixteenTimesAsManyPlayersCostsTheSamePerPlayer)
{
    // A removal that scans every listed play costs 16 times as much per player with 16 times
    // the players; one that goes to the play's places about the same. The margin covers a
    // working set 16 times as large, which misses the caches more often, the more so while
    // other processes share them (up to 5.7 times on two busy cores).
    const double few = CleanupNanosecondsPerPlayer(1000);
    const double many = CleanupNanosecondsPerPlayer(16000);
    EXPECT_LT(many, 8.0 * few) << "per player: " << few << " ns with 1,000 players, " << many
                               << " ns with 16,000";
}

TEST_F(PlayableGraphTest, BindingNothingLogsAndLeavesThePlayWithoutOutputs)
{
    RecordingDirectorPlayer player;
    player.Play(nullptr, nullptr);
    EXPECT_EQ(CountGraphLog("The playable you are trying to bind is null."), 1);
    ASSERT_NE(player.GetPlayerData(), nullptr);
    EXPECT_TRUE(player.GetPlayerData()->outputs.empty());
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2); // nothing to update

    Playable root;
    DirectorPlayerData* data =
        new (kMemDirector, false, alignof(DirectorPlayerData), __FILE__, __LINE__) DirectorPlayerData();
    data->Bind(&root, nullptr, -1, nullptr);
    EXPECT_EQ(CountGraphLog("The player you are trying to bind is null."), 1);
    EXPECT_TRUE(data->outputs.empty());
    data->Release();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2); // frees it
}

TEST_F(PlayableGraphTest, RewiringBetweenPhaseRunsFlagsTheUpdateAndTellsThePlayerOnce)
{
    std::vector<std::string> log;
    RecordingGraphNode root("root", log), a("a", log), b("b", log);
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    RecordingDirectorPlayer player;
    player.Play(&root, nullptr);
    DirectorPlayerData* data = player.GetPlayerData();

    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.changes, 0);

    Playable::Disconnect(&root, 0);
    ASSERT_TRUE(root.SetInputConnection(&b, 0));
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.changes, 1);
    EXPECT_EQ(player.flagsSeen & FrameData::kGraphTopologyChanged, FrameData::kGraphTopologyChanged);
    EXPECT_EQ(data->frameData.flags & FrameData::kGraphTopologyChanged, FrameData::kGraphTopologyChanged);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.changes, 1);

    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
    EXPECT_EQ(data->frameData.flags, 0);
}

namespace
{
// The hash a full preparation pass takes of the graph below root now.
uint64_t ShapeHashNow(Playable* root)
{
    GraphVisitor visitor;
    visitor.followPlaying = true;
    Playable::Visit(visitor, nullptr, root, nullptr, nullptr, 0, nullptr, 1.0f);
    return visitor.hash;
}

const PlayerOutputEntry* EntryOf(const Playable* root)
{
    for (const PlayerOutputEntry& entry : GetDirectorManager().GetMainThreadEntries(2))
        if (entry.root == root)
            return &entry;
    return nullptr;
}

uint32_t HashesOf(const RecordingDirectorPlayer& player)
{
    return player.GetPlayerData()->topologyHashCount.load();
}

// Two plays: root <- a (weight 1), root <- quiet (weight 0, paused) <- deep, root <- leaf
// (weight 0.5, paused, no inputs, as a mixer's clips); otherRoot <- b.
// Spare is connected by the changes that need a new node.
struct TwoGraphs
{
    explicit TwoGraphs(std::vector<std::string>& log)
    {
        auto make = [&](const char* name) { return std::make_unique<RecordingGraphNode>(name, log, false); };
        root = make("root");
        a = make("a");
        quiet = make("quiet");
        deep = make("deep");
        spare = make("spare");
        leaf = make("leaf");
        otherRoot = make("other");
        b = make("b");
        EXPECT_TRUE(Playable::Connect(a.get(), root.get(), -1, -1));
        EXPECT_TRUE(Playable::Connect(quiet.get(), root.get(), -1, -1));
        EXPECT_TRUE(Playable::Connect(deep.get(), quiet.get(), -1, -1));
        EXPECT_TRUE(Playable::Connect(leaf.get(), root.get(), -1, -1));
        EXPECT_TRUE(Playable::Connect(b.get(), otherRoot.get(), -1, -1));
        root->SetInputWeight(1, 0.0f);
        root->SetInputWeight(2, 0.5f);
        quiet->SetPlayState(kPlayStatePaused);
        leaf->SetPlayState(kPlayStatePaused);
        player.Play(root.get(), nullptr);
        other.Play(otherRoot.get(), nullptr);
    }
    ~TwoGraphs()
    {
        player.Stop();
        other.Stop();
    }
    std::unique_ptr<RecordingGraphNode> root, a, quiet, deep, spare, leaf, otherRoot, b;
    RecordingDirectorPlayer player, other;
};
} // namespace

// The frame's preparation pass runs every frame, but a graph is hashed again only after a
// change of its own shape: its ports, a node's play state, a weight reaching or leaving zero, a
// node destroyed. Each change is hashed once, and the stored hash is the one a full pass takes.
TEST_F(PlayableGraphTest, AGraphIsHashedAgainOnlyAfterAChangeOfItsOwnShape)
{
    struct Case
    {
        const char* name;
        void (*change)(TwoGraphs&);
        uint32_t hashes; // of the changed graph, in the phase run after the change
        int topologyChanges;
    };
    const Case cases[] = {
        {"nothing changes", [](TwoGraphs&) {}, 0, 0},
        {"a weight moves above zero", [](TwoGraphs& g) { g.root->SetInputWeight(0, 0.5f); }, 0, 0},
        {"the paused input's weight stays zero", [](TwoGraphs& g) { g.root->SetInputWeight(1, 0.0f); }, 0, 0},
        {"a playing input's weight drops to zero", [](TwoGraphs& g) { g.root->SetInputWeight(0, 0.0f); }, 0,
         0},
        {"a paused input without inputs is weighted anew",
         [](TwoGraphs& g)
         {
             g.root->SetInputWeight(2, 0.0f);
             g.root->SetInputWeight(2, 0.75f);
         },
         0, 0},
        {"a paused input without inputs leaves the mix",
         [](TwoGraphs& g) { g.root->SetInputWeight(2, 0.0f); }, 0, 0},
        {"the paused input gains weight", [](TwoGraphs& g) { g.root->SetInputWeight(1, 0.25f); }, 1, 1},
        {"the paused input starts playing", [](TwoGraphs& g) { g.quiet->SetPlayState(kPlayStatePlaying); }, 1,
         1},
        {"a paused input is paused again", [](TwoGraphs& g) { g.quiet->SetPlayState(kPlayStatePaused); }, 0,
         0},
        {"an input is rewired",
         [](TwoGraphs& g)
         {
             Playable::Disconnect(g.root.get(), 0);
             ASSERT_TRUE(g.root->SetInputConnection(g.spare.get(), 0));
         },
         1, 1},
        {"an input is appended",
         [](TwoGraphs& g) { ASSERT_TRUE(Playable::Connect(g.spare.get(), g.root.get(), -1, -1)); }, 1, 1},
        {"a node the pass does not enter is rewired",
         [](TwoGraphs& g) { Playable::Disconnect(g.quiet.get(), 0); }, 1, 0},
        {"a node of the graph is destroyed", [](TwoGraphs& g) { g.a.reset(); }, 1, 1},
        {"the root's inputs are cleared", [](TwoGraphs& g) { g.root->ClearInputs(); }, 1, 1},
        {"the other graph is rewired", [](TwoGraphs& g) { Playable::Disconnect(g.otherRoot.get(), 0); }, 0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        TwoGraphs g(log);
        ASSERT_EQ(HashesOf(g.player), 1u); // at bind
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        EXPECT_EQ(HashesOf(g.player), 1u);
        EXPECT_EQ(HashesOf(g.other), 1u);

        const bool otherChanged = std::string(c.name) == "the other graph is rewired";
        c.change(g);
        log.clear();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        EXPECT_EQ(HashesOf(g.player), 1u + c.hashes);
        EXPECT_EQ(g.player.changes, c.topologyChanges);
        EXPECT_EQ(HashesOf(g.other), otherChanged ? 2u : 1u);
        EXPECT_EQ(g.other.changes, otherChanged ? 1 : 0);
        // Still prepared: the pass itself runs every frame.
        EXPECT_NE(std::find(log.begin(), log.end(), "prepare root"), log.end());
        const PlayerOutputEntry* entry = EntryOf(g.root.get());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->topologyHash, ShapeHashNow(g.root.get()));

        // Hashed once per change: the next frames take the stored hash.
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        EXPECT_EQ(HashesOf(g.player), 1u + c.hashes);
        EXPECT_EQ(g.player.changes, c.topologyChanges);
    }
}

// One graph rewired every frame and one left alone: the first is hashed after each change and
// told each time, the second is hashed once in all, although the topology epoch moves every
// frame.
TEST_F(PlayableGraphTest, AGraphChangedEveryFrameIsHashedPerChangeAndAnUnchangedOneOnce)
{
    std::vector<std::string> log;
    TwoGraphs g(log);
    const int frames = 20;
    for (int f = 0; f < frames; ++f)
    {
        Playable::Disconnect(g.root.get(), 0);
        ASSERT_TRUE(g.root->SetInputConnection(f % 2 == 0 ? g.spare.get() : g.a.get(), 0));
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        ASSERT_EQ(EntryOf(g.root.get())->topologyHash, ShapeHashNow(g.root.get()));
    }
    EXPECT_EQ(HashesOf(g.player), 1u + frames);
    EXPECT_EQ(g.player.changes, frames);
    for (int f = 0; f < frames; ++f)
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(HashesOf(g.player), 1u + frames);
    EXPECT_EQ(HashesOf(g.other), 1u);
    EXPECT_EQ(g.other.changes, 0);
}

// Random edits of three graphs between phase runs (connections, weights around zero, play
// states): after every run each stored hash is the one a full pass takes, and a player is told
// exactly when that hash moved.
TEST_F(PlayableGraphTest, TheStoredHashFollowsRandomEditsAsAFullPassWouldSeeThem)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingGraphNode>> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(std::make_unique<RecordingGraphNode>("n" + std::to_string(i), log, false));
    RecordingDirectorPlayer players[3];
    uint64_t seen[3];
    int expectedChanges[3] = {};
    for (int p = 0; p < 3; ++p)
    {
        // Roots 0, 1, 2, each with two inputs from the rest.
        ASSERT_TRUE(Playable::Connect(nodes[3 + p].get(), nodes[p].get(), -1, -1));
        ASSERT_TRUE(Playable::Connect(nodes[6 + p].get(), nodes[p].get(), -1, -1));
        players[p].Play(nodes[p].get(), nullptr);
        seen[p] = ShapeHashNow(nodes[p].get());
    }
    uint32_t state = 12345;
    auto next = [&](uint32_t n)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int frame = 0; frame < 1000; ++frame)
    {
        SCOPED_TRACE(frame);
        const int edits = static_cast<int>(next(3));
        for (int e = 0; e < edits; ++e)
        {
            Playable* node = nodes[next(12)].get();
            Playable* source = nodes[3 + next(9)].get();
            switch (next(5))
            {
            case 0:
                if (node->GetInputCount() > 0)
                    Playable::Disconnect(node, static_cast<int32_t>(next(node->GetInputCount())));
                break;
            case 1:
                if (node->GetInputCount() > 0 && node->GetInputCount() < 6 && source != node)
                    node->SetInputConnection(source, static_cast<int32_t>(next(node->GetInputCount())));
                break;
            case 2:
                if (node->GetInputCount() > 0)
                    node->SetInputWeight(static_cast<int32_t>(next(node->GetInputCount())),
                                         next(3) == 0 ? 0.0f : 0.5f);
                break;
            case 3:
                source->SetPlayState(next(2) == 0 ? kPlayStatePaused : kPlayStatePlaying);
                break;
            default:
                if (node->GetInputCount() < 6 && source != node)
                    Playable::Connect(source, node, -1, -1);
                break;
            }
        }
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
        for (int p = 0; p < 3; ++p)
        {
            const uint64_t now = ShapeHashNow(nodes[p].get());
            if (now != seen[p])
                ++expectedChanges[p];
            seen[p] = now;
            ASSERT_EQ(EntryOf(nodes[p].get())->topologyHash, now) << "graph " << p;
            ASSERT_EQ(players[p].changes, expectedChanges[p]) << "graph " << p;
        }
    }
    for (RecordingDirectorPlayer& player : players)
        player.Stop();
}

TEST_F(PlayableGraphTest, AWorkerSafeGraphIsCheckedFromTheWorkerList)
{
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(2);
    std::vector<std::string> log;
    RecordingGraphNode safeRoot("safe", log), mainRoot("main", log, false);
    RecordingDirectorPlayer safePlayer, mainPlayer;
    safePlayer.Play(&safeRoot, nullptr);
    mainPlayer.Play(&mainRoot, nullptr);
    EXPECT_TRUE(safePlayer.GetPlayerData()->frameData.workerSafe);
    EXPECT_FALSE(mainPlayer.GetPlayerData()->frameData.workerSafe);
    ASSERT_EQ(GetDirectorManager().GetWorkerEntries(2).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetWorkerEntries(2)[0].root, &safeRoot);
    ASSERT_EQ(GetDirectorManager().GetMainThreadEntries(2).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetMainThreadEntries(2)[0].root, &mainRoot);
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log,
              (std::vector<std::string>{"prepare main", "prepare safe", "process main 0", "process safe 0"}));
    safePlayer.Stop();
    mainPlayer.Stop();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    if (ownQueue)
        DestroyJobQueue();
}

namespace
{
// A player that, told its graph changed, starts a play on each of the others and stops one:
// what an animator does when a new graph makes it play its controller.
class PlayingOthersDirectorPlayer : public RecordingDirectorPlayer
{
public:
    void OnGraphTopologyChanged(FrameData* frameData, Playable* root, int32_t port) override
    {
        RecordingDirectorPlayer::OnGraphTopologyChanged(frameData, root, port);
        for (size_t i = 0; i < others.size(); ++i)
            others[i]->Play(otherRoots[i], nullptr);
        if (stopped != nullptr)
            stopped->Stop();
    }
    std::vector<RecordingDirectorPlayer*> others;
    std::vector<Playable*> otherRoots;
    RecordingDirectorPlayer* stopped = nullptr;
};
} // namespace

// A topology change told to a player during a phase may list and unlist plays of that very
// phase; the phase goes on over its lists as they are then, and each play listed is checked.
TEST_F(PlayableGraphTest, APlayerToldOfAChangeMayStartAndStopPlaysOfThePhaseRunning)
{
    std::vector<std::string> log;
    RecordingGraphNode root("root", log, false), a("a", log, false), b("b", log, false),
        stoppedRoot("stopped", log, false);
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    PlayingOthersDirectorPlayer player;
    RecordingDirectorPlayer stoppedPlayer;
    stoppedPlayer.Play(&stoppedRoot, nullptr);
    player.Play(&root, nullptr);
    player.stopped = &stoppedPlayer;
    constexpr int kOthers = 64; // enough to move the phase's list more than once
    std::vector<std::unique_ptr<RecordingDirectorPlayer>> others;
    std::vector<std::unique_ptr<RecordingGraphNode>> otherRoots;
    for (int i = 0; i < kOthers; ++i)
    {
        others.push_back(std::make_unique<RecordingDirectorPlayer>());
        otherRoots.push_back(std::make_unique<RecordingGraphNode>("other" + std::to_string(i), log, false));
        player.others.push_back(others.back().get());
        player.otherRoots.push_back(otherRoots.back().get());
    }
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    ASSERT_EQ(player.changes, 0);

    Playable::Disconnect(&root, 0);
    ASSERT_TRUE(root.SetInputConnection(&b, 0));
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.changes, 1);
    // The change was stored with the entry where the list now keeps it: no second change.
    const PlayerOutputEntry* entry = EntryOf(&root);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->topologyHash, player.GetPlayerData()->HashTopology(&root));
    // The next phase takes every play, the new ones too, once; the stopped one is gone.
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(player.changes, 1);
    EXPECT_EQ(GetDirectorManager().GetMainThreadEntries(2).size(), size_t(kOthers + 1));
    EXPECT_EQ(std::count(log.begin(), log.end(), "process stopped 0"), 0);
    for (int i = 0; i < kOthers; ++i)
        EXPECT_EQ(std::count(log.begin(), log.end(), "process other" + std::to_string(i) + " 0"), 1) << i;
    EXPECT_EQ(std::count(log.begin(), log.end(), "process root 0"), 1);
    for (auto& other : others)
        other->Stop();
    player.Stop();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
}

namespace
{
// A node whose processing stops other plays and starts new ones: a script's ProcessFrame
// destroying another director or playing a graph of its own.
class StoppingGraphNode : public RecordingGraphNode
{
public:
    using RecordingGraphNode::RecordingGraphNode;
    void ProcessFrame(int32_t port, FrameData* frameData, void* a, void* b) override
    {
        RecordingGraphNode::ProcessFrame(port, frameData, a, b);
        for (RecordingDirectorPlayer* player : toStop)
            player->Stop();
        for (size_t i = 0; i < toStart.size(); ++i)
            toStart[i]->Play(startRoots[i], nullptr);
        toStop.clear();
        toStart.clear();
    }
    std::vector<RecordingDirectorPlayer*> toStop, toStart;
    std::vector<Playable*> startRoots;
};
} // namespace

// The processing batch goes over its plays as the phase found them: a play stopped by an
// earlier one's processing is not processed after it, and one started there waits for the
// next phase.
TEST_F(PlayableGraphTest, APlayStoppedOrStartedByAnotherOfItsBatchIsProcessedFromTheNextPhase)
{
    std::vector<std::string> log;
    StoppingGraphNode first("first", log, false);
    RecordingGraphNode later("later", log, false), fresh("fresh", log, false);
    RecordingDirectorPlayer firstPlayer, laterPlayer, freshPlayer;
    firstPlayer.Play(&first, nullptr);
    laterPlayer.Play(&later, nullptr);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    ASSERT_EQ(std::count(log.begin(), log.end(), "process later 0"), 1);

    first.toStop = {&laterPlayer};
    first.toStart = {&freshPlayer};
    first.startRoots = {&fresh};
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "process first 0"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "process later 0"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "process fresh 0"), 0);
    log.clear();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "process fresh 0"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "process later 0"), 0);
    firstPlayer.Stop();
    freshPlayer.Stop();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
}

TEST_F(PlayableGraphTest, TheManagerInstallsAndRemovesItsNineHooks)
{
    const int slots[] = {
        kPlayerLoopDirectorPhase2, kPlayerLoopDirectorPhase5,      kPlayerLoopDirectorPhase0,
        kPlayerLoopDirectorPhase3, kPlayerLoopDirectorPhase4,      kPlayerLoopDirectorPhase1,
        kPlayerLoopDirectorPhase6, kPlayerLoopDirectorPendingWork, kPlayerLoopDirectorFixedStepStart};
    for (int slot : slots)
        EXPECT_NE(gPlayerLoopCallbacks[slot], nullptr) << slot;
    Playable root;
    RecordingDirectorPlayer player;
    player.Play(&root, nullptr);
    DestroyDirectorManager();
    for (int slot : slots)
        EXPECT_EQ(gPlayerLoopCallbacks[slot], nullptr) << slot;
    // A play stopped after the manager's clean-up is freed at once and brings no manager back.
    player.Stop();
    EXPECT_EQ(player.GetPlayerData(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopDirectorPhase2], nullptr);
}

TEST_F(PlayableGraphTest, AFixedStepPlayerAdvancesByTheFixedDelta)
{
    DirectorFixedFrames frames;
    std::vector<std::string> log;
    RecordingGraphNode root("root", log);
    DirectorPlayerData* data =
        new (kMemDirector, false, alignof(DirectorPlayerData), __FILE__, __LINE__) DirectorPlayerData();
    data->SetUpdatePhase(0);
    RecordingDirectorPlayer player;
    data->Bind(&root, &player, -1, nullptr);
    data->Start();
    EXPECT_EQ(GetDirectorManager().GetFixedTimePlayers().size(), 1u);
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
    EXPECT_EQ(data->frameData.updateId, 0);
    CallPlayerLoopSlot(kPlayerLoopDirectorFixedStepStart);
    EXPECT_EQ(data->frameData.updateId, 1);
    EXPECT_EQ(data->frameData.time, static_cast<double>(GetTimeManager()->GetFixedDeltaTime()));
    // The phase of a registered data stays.
    data->SetUpdatePhase(3);
    EXPECT_EQ(data->updatePhase, 0);
    data->Release();
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase0);
    EXPECT_TRUE(GetDirectorManager().GetFixedTimePlayers().empty());
}
} // namespace
