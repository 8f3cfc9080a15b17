// Reading an animator controller of 200 states (4 transitions of 2 conditions each, one blend
// tree of an 8-child 1D node per state) with the streamed reader against the type-tree
// (tolerant) reader of the same bytes, in the same run. Prints the ratio, the stored size and
// the blocks one read takes.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>

namespace
{
// A generated controller is written once to bytes, together with a type tree that describes them,
// and both benchmarks read those bytes into a controller of their own. The streamed one uses
// ReadObjectFromBytes, the other drives SafeBinaryRead with the type tree. Each read is preceded
// by a cleanup of the controller and followed by the same check that it came back whole. The class
// registry has to be set up in main before the first controller is produced.
constexpr uint32_t kBenchStates = 200;
constexpr uint32_t kBenchTransitions = 4;
constexpr uint32_t kBenchConditions = 2;
constexpr uint32_t kBenchChildren = 8;

AnimatorController* NewBenchController()
{
    return static_cast<AnimatorController*>(
        Object::Produce(AnimatorController::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The array has to be allocated with room for index before this call, as only the slot is written
// here. The record comes from the allocator, so the returned reference is valid only as long as
// the allocator's memory.
template <class T>
T& AddBenchRecord(OffsetPtr<OffsetPtr<T>>& array, uint32_t index, ChainedBlockAllocator& allocator)
{
    T* record = NewBlobRecord<T>(allocator);
    array.Get()[index].Set(record);
    return *record;
}

// The tree is built from the top down, with each array allocated before its records are added. All
// of it comes from the controller's own constant allocator, so the records belong with the
// controller that SetController gives them to.
void FillBenchController(AnimatorController& controller)
{
    ChainedBlockAllocator& allocator = controller.GetConstantAllocator();
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    AddBenchRecord(constant->m_LayerArray, 0, allocator);
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = AddBenchRecord(constant->m_StateMachineArray, 0, allocator);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, kBenchStates, allocator);
    for (uint32_t s = 0; s < kBenchStates; ++s)
    {
        StateConstant& state = AddBenchRecord(machine.m_StateConstantArray, s, allocator);
        // Name ids run from 1000 to 1199 and full path ids from 5000 to 5199, so the two ranges do
        // not meet.
        state.m_NameID = 1000 + s;
        state.m_FullPathID = 5000 + s;
        AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, kBenchTransitions,
                          allocator);
        for (uint32_t t = 0; t < kBenchTransitions; ++t)
        {
            TransitionConstant& transition = AddBenchRecord(state.m_TransitionConstantArray, t, allocator);
            // The targets are the next four states, wrapping at the end: state 199 leads to 0, 1,
            // 2 and 3. No state leads to itself, since t + 1 is at most 4.
            transition.m_DestinationState = (s + t + 1) % kBenchStates;
            AllocateBlobArray(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray,
                              kBenchConditions, allocator);
            for (uint32_t c = 0; c < kBenchConditions; ++c)
                AddBenchRecord(transition.m_ConditionConstantArray, c, allocator).m_EventID = 7 + c;
        }
        AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1,
                          allocator);
        AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
        BlendTreeConstant& tree = AddBenchRecord(state.m_BlendTreeConstantArray, 0, allocator);
        // Node 0 is the root and nodes 1 to 8 are its children, hence one more node than there are
        // children.
        AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, kBenchChildren + 1, allocator);
        BlendTreeNodeConstant& root = AddBenchRecord(tree.m_NodeArray, 0, allocator);
        AllocateBlobArray(root.m_ChildCount, root.m_ChildIndices, kBenchChildren, allocator);
        // The blend data record has to be set before the next call, which allocates the thresholds
        // through it.
        root.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(allocator));
        AllocateBlobArray(root.m_Blend1dData->m_ChildThresholdCount,
                          root.m_Blend1dData->m_ChildThresholdArray, kBenchChildren, allocator);
        for (uint32_t k = 0; k < kBenchChildren; ++k)
        {
            // Child k is node k + 1, because the root takes index 0. The thresholds rise in steps
            // of 0.25, from 0 to 1.75.
            root.m_ChildIndices.Get()[k] = k + 1;
            root.m_Blend1dData->m_ChildThresholdArray.Get()[k] = float(k) * 0.25f;
            AddBenchRecord(tree.m_NodeArray, k + 1, allocator).m_ClipID = k;
        }
        // The path is stored under the full path id, so id 5199 gives "Base Layer.State199", the
        // entry that ReadWhole looks up.
        controller.GetTOS()[state.m_FullPathID] = "Base Layer.State" + std::to_string(s);
    }
    // The size is given as 0 because it is not known yet; BenchStored measures it and sets it
    // again.
    controller.SetController(constant, 0);
}

struct StoredBenchController
{
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    TypeTree tree;
    size_t blocks = 0;
};

// The controller is written twice. The first bytes are read into a second controller only to learn
// how much its allocator takes, and that size goes into the bytes that are kept. The static
// pointer makes this happen once, on the first call.
const StoredBenchController& BenchStored()
{
    static StoredBenchController* stored = []
    {
        auto* made = new StoredBenchController();
        AnimatorController* source = NewBenchController();
        FillBenchController(*source);
        // The stored size is what one read of the tree takes, so a read allocates one block.
        dynamic_array<uint8_t> first(kMemTempAlloc);
        WriteObjectToBytes(first, *source, 0);
        AnimatorController* measure = NewBenchController();
        ReadObjectFromBytes(*measure, first, 0);
        // The constant stays the same and only its size changes, so the second write stores the
        // same states.
        source->SetController(source->GetAsset(),
                              uint32_t(measure->GetConstantAllocator().GetAllocatedSize()));
        WriteObjectToBytes(made->bytes, *source, 0);
        // The type tree is built from the controller that was just written, so it describes the
        // layout of the kept bytes.
        BuildTypeTreeForObject(*source, made->tree, 0);
        // The cleanup comes before the second read, so that the block count belongs to a read of
        // the final bytes and not to the measuring read.
        measure->MainThreadCleanup();
        ReadObjectFromBytes(*measure, made->bytes, 0);
        made->blocks = size_t(measure->GetConstantAllocator().GetBlockCount());
        // Both controllers get their cleanup before they are destroyed, the same order as at the
        // end of each benchmark.
        for (AnimatorController* c : {source, measure})
        {
            c->MainThreadCleanup();
            Object::DestroySingleObject(c);
        }
        return made;
    }();
    return *stored;
}

// This samples the result: one state machine, the right number of states and the path of the last
// state. The null test comes first, as the later ones read through the pointer. The literal
// "State199" goes with kBenchStates = 200 and has to change with it.
bool ReadWhole(AnimatorController& controller)
{
    const ControllerConstant* constant = controller.GetAsset();
    return constant != nullptr && constant->m_StateMachineCount == 1 &&
           BlobRecordAt(constant->m_StateMachineArray, 0).m_StateConstantCount == kBenchStates &&
           controller.StringFromID(5000 + kBenchStates - 1) == "Base Layer.State199";
}

void BM_ReadControllerStreamed(benchmark::State& state)
{
    // Fetching the stored bytes before the loop keeps their first build out of the timing.
    const StoredBenchController& stored = BenchStored();
    AnimatorController* controller = NewBenchController();
    for (auto _ : state)
    {
        // The controller is reused, so what the previous read left is cleaned up first. Both
        // benchmarks do this inside the timing, and the cost therefore falls on both sides of the
        // ratio.
        controller->MainThreadCleanup();
        ReadObjectFromBytes(*controller, stored.bytes, 0);
        if (!ReadWhole(*controller))
            state.SkipWithError("the controller did not read back whole");
    }
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    state.SetItemsProcessed(state.iterations() * kBenchStates);
}

void BM_ReadControllerTypeTree(benchmark::State& state)
{
    const StoredBenchController& stored = BenchStored();
    AnimatorController* controller = NewBenchController();
    for (auto _ : state)
    {
        controller->MainThreadCleanup();
        // The cache reader and SafeBinaryRead are made anew for each pass, so their setup is part
        // of the time measured for this way of reading.
        MemoryCacheReader cacher(stored.bytes.data(), stored.bytes.size());
        SafeBinaryRead reader;
        // The reader gets the root of the stored type tree and the full byte range before the
        // transfer, and its cached reader is ended after it.
        reader.Init(stored.tree.Root(), 0, stored.bytes.size(), 0)
            .StartReading(cacher, 0, stored.bytes.size());
        controller->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        if (!ReadWhole(*controller))
            state.SkipWithError("the controller did not read back whole");
    }
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    // Items are states, 200 a pass in both benchmarks, so their rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kBenchStates);
}

BENCHMARK(BM_ReadControllerStreamed)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadControllerTypeTree)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // Registration has to lie between StaticInitialize and InitializeAllClasses;
    // AnimatorController is registered by its own call.
    Object::StaticInitialize();
    CreateLogOnceSet();
    RegisterAnimationClasses();
    AnimatorController::RegisterClass();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    ignoredlog::Install();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // BenchStored returns the data the benchmarks used, or builds it now if a filter left both
    // out.
    std::printf("stored size: %zu bytes, constant blocks per read: %zu\n", BenchStored().bytes.size(),
                BenchStored().blocks);
    // The names are plain strings, so renaming a benchmark function means changing them here too.
    reporter.PrintRatio("BM_ReadControllerStreamed", "BM_ReadControllerTypeTree");
    benchmark::Shutdown();
    return 0;
}
