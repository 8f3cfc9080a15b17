// Controller run-time records: creation from a constant, the one-block copy, state machine
// records and runtime-built constants, animation sets, and the old field names.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace evaltest;

namespace
{
// A controller of three layers over two state machines (the second with three motion sets,
// one per layer, and states whose blend trees have 1 and 3 nodes) and parameters of every
// kind, built from the runtime constructors.
struct BuiltController
{
    // Declared before the other members, so it is destroyed last; the destructor body hands blocks
    // back to it while it is still alive.
    CountingAllocator allocator;
    // The last number is the slot in the array of that kind. The trigger shares the bool array, so
    // it has slot 1 after the bool's slot 0, and the other kinds start at 0.
    ValueTable table{{{1, 0, kValueFloat, 0},
                      {2, 0, kValueBool, 0},
                      {3, 0, kValueTrigger, 1},
                      {4, 0, kValueInt, 0},
                      {5, 0, kValueQuaternion, 0}}};
    ValueArray* defaults = nullptr;
    BlendTreeConstant* small = nullptr;
    BlendTreeConstant* large = nullptr;
    BlendTreeConstant* single = nullptr;
    StateConstant* states[3] = {};
    StateMachineConstant* machines[2] = {};
    LayerConstant* layers[3] = {};
    ControllerConstant* constant = nullptr;
    // Holds the three-node tree. Member destructors run after the destructor body, so the state
    // that points at that tree is gone before these blocks are.
    ChainedBlockAllocator blocks{4096};

    // Builds from the bottom up, since a creator takes pointers to the records one level below it:
    // values and trees, then states, state machines, layers and the controller.
    BuiltController()
    {
        defaults = CreateValueArray(table.constant, allocator);
        // The default values differ from zero, so a controller memory that was merely cleared
        // would fail the checks. The trigger's bool slot is left as created and is expected to
        // read false.
        defaults->m_FloatValues.Get()[0] = 0.75f;
        defaults->m_BoolValues.Get()[0] = true;
        defaults->m_IntValues.Get()[0] = 3;
        defaults->m_QuaternionValues.Get()[0] = float4(0, 1, 0, 0);
        small = CreateSingleClipBlendTree(0, allocator);
        single = CreateSingleClipBlendTree(1, allocator);
        large = NewBlobRecord<BlendTreeConstant>(blocks);
        AllocateBlobArray(large->m_NodeCount, large->m_NodeArray, 3, blocks);
        // The array holds offsets, not nodes, so a node record has to be allocated and set for
        // every slot before the tree can be walked.
        for (uint32_t i = 0; i < 3; ++i)
            large->m_NodeArray.Get()[i].Set(NewBlobRecord<BlendTreeNodeConstant>(blocks));
        BlendTreeConstant* first[1] = {small};
        states[0] = CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, first, 1, 10, 20,
                                        30, 0, false, allocator);
        // Null in the middle means motion set 1 has no tree. The state then stores two trees and
        // the index list 0, -1, 1.
        BlendTreeConstant* threeSets[3] = {single, nullptr, large};
        states[1] = CreateStateConstant(nullptr, 0, 2.0f, 0, false, true, true, 0, 0.5f, 0, threeSets, 3, 11,
                                        21, 31, 0, true, allocator);
        // Three motion sets without a tree in any of them. The last ID, 10, equals the first ID of
        // states[0] on purpose: the lookup test needs one ID that matches two states.
        states[2] = CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, nullptr, 3, 12,
                                        22, 10, 0, false, allocator);
        StateConstant* one[1] = {states[0]};
        StateConstant* two[2] = {states[1], states[2]};
        // The third argument is the default state and the last number the motion-set count, so
        // machine 0 starts in state 0 with one set and machine 1 in state 1 with three.
        machines[0] = CreateStateMachineConstant(one, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        machines[1] = CreateStateMachineConstant(two, 2, 1, nullptr, 0, nullptr, 0, 3, allocator);
        layers[0] = CreateLayerConstant(0, 0, allocator);
        layers[1] = CreateLayerConstant(1, 2, allocator);
        layers[2] = CreateLayerConstant(1, 1, allocator);
        // The three weights differ, so a mixed-up layer order shows, and they are exact in binary,
        // so they can be compared with EXPECT_EQ.
        layers[0]->m_DefaultWeight = 1.0f;
        layers[1]->m_DefaultWeight = 0.25f;
        layers[2]->m_DefaultWeight = 0.5f;
        constant = CreateControllerConstant(3, layers, 2, machines, &table.constant, defaults, allocator);
    }
    ~BuiltController()
    {
        // The creators link the records they are given and do not take them over, so the parts are
        // destroyed here one by one, the holder of a reference before its target. The three-node
        // tree has no call because it belongs to the block allocator.
        DestroyBuiltControllerConstant(constant, allocator);
        for (LayerConstant* layer : layers)
            ReleaseBlob(layer, allocator);
        for (StateMachineConstant* machine : machines)
            DestroyStateMachineConstant(machine, allocator);
        for (StateConstant* state : states)
            DestroyStateConstant(state, allocator);
        DestroySingleClipBlendTree(small, allocator);
        DestroySingleClipBlendTree(single, allocator);
        DestroyValueArray(defaults, allocator);
    }
};

// Checks a controller memory that holds the fixture's defaults. It serves both a newly created
// memory and a copy whose changed fields were set back. A failed ASSERT leaves this helper only;
// the calling test carries on.
void ExpectFreshMemory(const ControllerMemory& memory)
{
    ASSERT_EQ(3u, memory.m_LayerCount);
    EXPECT_EQ(1.0f, memory.m_LayerWeights.Get()[0]);
    EXPECT_EQ(0.25f, memory.m_LayerWeights.Get()[1]);
    EXPECT_EQ(0.5f, memory.m_LayerWeights.Get()[2]);
    const ValueArray& values = *memory.m_Values.Get();
    EXPECT_EQ(0.75f, values.m_FloatValues.Get()[0]);
    EXPECT_TRUE(values.m_BoolValues.Get()[0]);
    // The trigger's slot, next to the bool in the same array.
    EXPECT_FALSE(values.m_BoolValues.Get()[1]);
    EXPECT_EQ(3, values.m_IntValues.Get()[0]);
    ExpectNear4(float4(0, 1, 0, 0), values.m_QuaternionValues.Get()[0], 0.0f);
    // Quaternions need 16-byte alignment. In a one-block copy this depends on where the array
    // lands inside the block, so the check matters there as well as after creation.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values.m_QuaternionValues.Get()) % 16);
    ASSERT_EQ(2u, memory.m_StateMachineCount);
    const int32_t defaultStates[2] = {0, 1};
    const uint32_t motionSets[2] = {1, 3};
    for (uint32_t s = 0; s < 2; ++s)
    {
        SCOPED_TRACE(s);
        const StateMachineMemory& machine = *memory.m_StateMachineMemory.Get()[s].Get();
        EXPECT_EQ(defaultStates[s], machine.m_CurrentStateIndex);
        // An index of -1 means no transition is running; 0 would already name the first transition
        // of a list.
        EXPECT_EQ(-1, machine.m_TransitionIndex);
        EXPECT_EQ(-1, machine.m_TransitionSourceStateIndex);
        EXPECT_EQ(1, machine.m_TransitionType);
        ASSERT_EQ(motionSets[s], machine.m_MotionSetCount);
        // Reads the last slot, 0 for machine 0 and 2 for machine 1, so the array has to be as long
        // as its count says.
        EXPECT_EQ(0.0f, machine.m_MotionSetAutoWeightArray.Get()[motionSets[s] - 1]);
        EXPECT_FALSE(machine.m_InTransition);
    }
    EXPECT_EQ(0u, memory.m_FirstEval);
    EXPECT_FALSE(memory.m_InPlayback);
}
} // namespace

// Makes the three run-time records of one controller constant, the memory, the input and the
// workspace, and checks that their sizes and start values follow from the constant.
TEST(ControllerMemory, CreatedFromTheConstantsDefaults)
{
    BuiltController built;
    ControllerMemory* memory = CreateControllerMemory(*built.constant, built.allocator);
    ASSERT_NE(nullptr, memory);
    ExpectFreshMemory(*memory);
    DestroyControllerMemory(memory, built.allocator);

    ControllerInput* input = CreateControllerInput(*built.constant, built.allocator);
    EXPECT_EQ(1.0f, input->m_SpeedMultiplier);
    EXPECT_EQ(0, input->m_GotoStateRequests[1].m_StateID);
    DestroyControllerInput(input, built.allocator);

    ControllerWorkspace* workspace = CreateControllerWorkspace(*built.constant, built.allocator);
    ASSERT_NE(nullptr, workspace);
    EXPECT_NE(nullptr, workspace->m_TriggerResetMarks) << "a bool and a trigger";
    EXPECT_EQ(0, workspace->m_TriggerResetMarks[1]);
    // The machines have 1 and 3 motion sets, so the shared array needs max(1, 3) = 3 slots and
    // slot 2 is the last.
    EXPECT_EQ(0.0f, workspace->m_MotionSetTimingWeights[2]) << "room for the largest motion-set count";
    // Machine 1 has trees of 1 and 3 nodes. Its workspace set has one entry per motion set, and
    // each checked entry has room for 3 nodes, even entry 0, whose only tree has a single node.
    const BlendTreeWorkspaceSet& set = *workspace->m_StateMachineWorkspaces[1]->m_BlendTrees;
    ASSERT_EQ(3u, set.m_Count);
    EXPECT_EQ(3u, set.m_Outputs[2]->leafCapacity) << "the largest tree has 3 nodes";
    EXPECT_EQ(3u, set.m_Workspaces[0]->nodeCapacity);
    EXPECT_EQ(128u, workspace->m_StateMachineOutputs[0]->m_CurrentStateMessage);
    DestroyControllerWorkspace(workspace, built.allocator);
}

// With nothing to hold, the records themselves are still made, but their arrays stay null. Code
// that reads them has to go by the counts and not expect a pointer.
TEST(ControllerMemory, AControllerWithoutParametersOrLayers)
{
    CountingAllocator allocator;
    ControllerConstant* empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    ControllerMemory* memory = CreateControllerMemory(*empty, allocator);
    // The value record exists even though the constant was given no parameters and no defaults, so
    // m_Values can be followed without a null check here.
    const ValueArray& values = *memory->m_Values.Get();
    EXPECT_EQ(0u, values.m_BoolCount + values.m_IntCount + values.m_FloatCount + values.m_PositionCount +
                      values.m_QuaternionCount + values.m_ScaleCount);
    EXPECT_TRUE(values.m_FloatValues.IsNull());
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    ControllerInput* input = CreateControllerInput(*empty, allocator);
    EXPECT_EQ(nullptr, input->m_GotoStateRequests);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*empty, allocator);
    EXPECT_EQ(nullptr, workspace->m_TriggerResetMarks);
    EXPECT_EQ(nullptr, workspace->m_MotionSetTimingWeights);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerInput(input, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyBuiltControllerConstant(empty, allocator);
}

TEST(ControllerMemory, RecordLayoutsOfThisBuild)
{
    // 64-bit offsets start on 8 bytes, so each count before one is followed by 4 bytes of
    // padding, in memory and in the block the blob writer lays out alike.
    EXPECT_EQ(48u, sizeof(ControllerMemory));
    // A 4-byte count and 4 bytes of padding put the first offset at 8. Two such count and offset
    // pairs take 32 bytes, so m_Values starts at 32 and ends at 40, which leaves 8 bytes of the 48
    // for the flags and tail padding.
    EXPECT_EQ(8u, offsetof(ControllerMemory, m_StateMachineMemory));
    EXPECT_EQ(32u, offsetof(ControllerMemory, m_Values));
    EXPECT_EQ(96u, sizeof(StateMachineMemory));
    EXPECT_EQ(88u, offsetof(StateMachineMemory, m_InInterruptedTransition));
    // Six kinds of value, each with a count, padding and an offset: 6 * (4 + 4 + 8) = 96.
    EXPECT_EQ(96u, sizeof(ValueArray));
}

TEST(ControllerMemory, ACopyInOneBlockHoldsTheSameValues)
{
    BuiltController built;
    ControllerMemory* memory = CreateControllerMemory(*built.constant, built.allocator);
    StateMachineMemory& second = *memory->m_StateMachineMemory.Get()[1].Get();
    // The changes reach three depths, the top record, a nested record and that record's array, so
    // a copy that missed one level would show the defaults again.
    second.m_TransitionTime = 0.375f;
    second.m_InTransition = true;
    second.m_MotionSetAutoWeightArray.Get()[2] = 0.5f;
    memory->m_FirstEval = 2;
    memory->m_InPlayback = true;

    const size_t before = built.allocator.Live();
    ControllerMemory* copy = CopyControllerMemoryToBlock(*memory, built.allocator);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(before + 1, built.allocator.Live()) << "one block";
    // The original goes before the copy is read, so an offset that still led back into the old
    // blocks would not find its values there.
    DestroyControllerMemory(memory, built.allocator);
    ASSERT_EQ(2u, copy->m_StateMachineCount);
    const StateMachineMemory& copied = *copy->m_StateMachineMemory.Get()[1].Get();
    EXPECT_EQ(0.375f, copied.m_TransitionTime);
    EXPECT_TRUE(copied.m_InTransition);
    EXPECT_EQ(0.5f, copied.m_MotionSetAutoWeightArray.Get()[2]);
    EXPECT_EQ(1, copied.m_CurrentStateIndex);
    EXPECT_EQ(2u, copy->m_FirstEval);
    EXPECT_TRUE(copy->m_InPlayback);
    // Undoes every change made above, so the shared check can compare the remaining fields of the
    // copy with the fixture's defaults.
    copy->m_FirstEval = 0;
    copy->m_InPlayback = false;
    copy->m_StateMachineMemory.Get()[1].Get()->m_InTransition = false;
    copy->m_StateMachineMemory.Get()[1].Get()->m_TransitionTime = 0.0f;
    copy->m_StateMachineMemory.Get()[1].Get()->m_MotionSetAutoWeightArray.Get()[2] = 0.0f;
    ExpectFreshMemory(*copy);
    // The nested records and arrays lie inside the same allocation, so a single Free of the top
    // pointer releases them, and DestroyControllerMemory is not used.
    built.allocator.Free(copy);
}

TEST(ControllerMemory, StateRecordsAndQueries)
{
    BuiltController built;
    const StateConstant& state = *built.states[1];
    ASSERT_EQ(3u, state.m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, state.m_BlendTreeConstantIndexArray.Get()[0]);
    EXPECT_EQ(-1, state.m_BlendTreeConstantIndexArray.Get()[1]);
    EXPECT_EQ(1, state.m_BlendTreeConstantIndexArray.Get()[2]);
    EXPECT_EQ(2u, state.m_BlendTreeConstantCount);
    // Motion set 2 goes through index 1 to the second stored tree. The equal pointer shows that
    // the state links the tree it was given and does not copy it.
    EXPECT_EQ(built.large, GetStateBlendTree(state, 2));
    EXPECT_EQ(nullptr, GetStateBlendTree(state, 1));
    // A motion set past the state's count of 3 gives null, the same answer as a set without a
    // tree.
    EXPECT_EQ(nullptr, GetStateBlendTree(state, 7));
    EXPECT_EQ(2.0f, state.m_Speed);
    EXPECT_TRUE(state.m_Mirror && state.m_Loop);
    EXPECT_FALSE(state.m_IKOnFeet);
    // The largest tree over the machine's states: 1 and 3 nodes in one state and none in the other
    // give 3.
    EXPECT_EQ(3u, MaxBlendTreeNodeCount(*built.machines[1]));

    // States without blend trees give a workspace set of capacity 0.
    StateConstant* bare[1] = {built.states[2]};
    StateMachineConstant* plain =
        CreateStateMachineConstant(bare, 1, 0, nullptr, 0, nullptr, 0, 3, built.allocator);
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*plain, 0, built.allocator);
    EXPECT_EQ(0u, workspace->m_BlendTrees->m_Workspaces[0]->nodeCapacity);
    EXPECT_EQ(0u, workspace->m_BlendTrees->m_Outputs[2]->leafCapacity);
    DestroyStateMachineWorkspace(workspace, built.allocator);
    // Destroys the machine alone; its state still belongs to the fixture, whose destructor
    // releases it.
    DestroyStateMachineConstant(plain, built.allocator);

    // An ID that is one state's name and a later state's full path finds the earlier state.
    StateConstant* pair[2] = {built.states[0], built.states[2]};
    StateMachineConstant* both =
        CreateStateMachineConstant(pair, 2, 0, nullptr, 0, nullptr, 0, 1, built.allocator);
    // ID 10 is the first ID of state 0 and the last ID of state 1. States are searched in order,
    // so state 0 wins.
    EXPECT_EQ(0, FindStateIndex(*both, 10));
    EXPECT_EQ(1, FindStateIndex(*both, 22));
    EXPECT_EQ(-1, FindStateIndex(*both, 99));
    DestroyStateMachineConstant(both, built.allocator);
}

// The source state index chooses the list that the transition index counts in: -1 means the
// machine's any-state list, otherwise the list of that state.
TEST(ControllerMemory, ActiveTransitions)
{
    CountingAllocator allocator;
    ChainedBlockAllocator blocks(1024);
    TransitionConstant* own[2] = {NewBlobRecord<TransitionConstant>(blocks),
                                  NewBlobRecord<TransitionConstant>(blocks)};
    TransitionConstant* any[1] = {NewBlobRecord<TransitionConstant>(blocks)};
    StateConstant* state = CreateStateConstant(own, 2, 1.0f, 0, true, true, false, 0, 0.0f, 0, nullptr, 0, 1,
                                               2, 3, 0, false, allocator);
    StateConstant* states[1] = {state};
    StateMachineConstant* machine =
        CreateStateMachineConstant(states, 1, 0, any, 1, nullptr, 0, 1, allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
    EXPECT_EQ(nullptr, GetActiveTransitionConstant(*machine, *memory));
    // A new memory has source -1, so this is true although no transition is running. Look at the
    // transition index first.
    EXPECT_TRUE(IsAnyStateTransition(*memory));
    memory->m_TransitionIndex = 0;
    EXPECT_EQ(any[0], GetActiveTransitionConstant(*machine, *memory));
    // With source 0, index 1 now means the second transition of state 0 and no longer an entry of
    // the any-state list.
    memory->m_TransitionSourceStateIndex = 0;
    memory->m_TransitionIndex = 1;
    EXPECT_FALSE(IsAnyStateTransition(*memory));
    EXPECT_EQ(own[1], GetActiveTransitionConstant(*machine, *memory));
    memory->m_TransitionIndex = 5; // past the list
    EXPECT_EQ(nullptr, GetActiveTransitionConstant(*machine, *memory));
    DestroyOneArrayBlob(memory, allocator);
    DestroyStateMachineConstant(machine, allocator);
    DestroyStateConstant(state, allocator);
}

TEST(ControllerMemory, AnimationSetsAndTheirClipMemories)
{
    CountingAllocator allocator;
    ClipData data;
    // Four dense values over two frames make 2 curves; with the 3 constants the clip has 5 curves
    // in all.
    data.dense = {0, 1, 2, 3};
    data.constants = {5, 6, 7};
    data.Link(0, 2, 2, 1.0f);
    ClipMuscleConstant muscle;
    muscle.m_Clip.Set(&data.clip);
    // Two clips, one layer and three parameters. Parameters start unmapped at -1, and slot 2 is
    // the last of them.
    AnimationSet* set = CreateAnimationSet(2, 1, 3, allocator);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(-1, set->m_ParameterMap[2]);
    EXPECT_EQ(-1, set->m_First);
    EXPECT_EQ(nullptr, set->m_LayerMasks[0]);
    // Points at a local object, so data and muscle have to outlive the set.
    set->m_ClipConstant[0].m_Clip = &muscle; // the second entry has no clip
    // Limits the stored form to 3 curves: the 2 dense ones come first, which leaves room for 3 - 2
    // = 1 constant. Without the limit the loop below expects 3 constants and 5 outputs.
    set->m_ClipConstant[0].m_TotalUsedOptimizedCurveCount = 3;
    for (bool stored : {true, false})
    {
        SCOPED_TRACE(stored);
        AnimationSetMemory* memory = CreateAnimationSetMemory(*set, stored, allocator);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(nullptr, memory->m_ClipMemory[1]);
        EXPECT_EQ(stored ? 1 : 3, memory->m_ClipMemory[0]->constantCount);
        EXPECT_EQ(stored ? 3u : 5u, memory->m_ClipOutput->count);
        DestroyAnimationSetMemory(memory, allocator);
    }
    DestroyAnimationSet(set, allocator);
}

// Old stored layouts under the current type names: layers as "m_HumanLayerArray", a state's
// path ID as "m_ID".
struct StoredOldController
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    // Has to be the current type's name, because the stored type tree carries it and the renamed
    // fields are looked up for that type.
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_LayerArray, m_LayerCount, "m_HumanLayerArray");
    }
};

struct StoredOldState
{
    uint32_t m_ID = 77;
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the stored record as version 3 of its type, which the reader sees along with the
        // field name.
        transfer.SetVersion(3);
        transfer.Transfer(m_ID, "m_ID");
    }
};

TEST(ControllerMemory, OldFieldNamesLoadIntoTheCurrentFields)
{
    // Has to run before the reads below: the stored names differ from the current ones and are
    // matched through these conversions.
    RegisterControllerConstantNameConversions();
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredOldController controller;
    AllocateBlobArray(controller.m_LayerCount, controller.m_LayerArray, 2, storedAllocator);
    for (uint32_t i = 0; i < 2; ++i)
    {
        controller.m_LayerArray.Get()[i].Set(NewBlobRecord<LayerConstant>(storedAllocator));
        // The weights become 0.5 and 1.5. The test reads the second, so the whole array has to
        // arrive and not just its first element.
        controller.m_LayerArray.Get()[i]->m_DefaultWeight = 0.5f + float(i);
    }
    // The result lives in the second allocator, apart from the stored records, and needs no
    // destroy call of its own.
    const ControllerConstant* read =
        ReadStoredLayout<ControllerConstant>(controller, storedAllocator, allocator);
    ASSERT_EQ(2u, read->m_LayerCount);
    EXPECT_EQ(1.5f, BlobRecordAt(read->m_LayerArray, 1).m_DefaultWeight);

    StoredOldState state;
    EXPECT_EQ(77u, ReadStoredLayout<StateConstant>(state, storedAllocator, allocator)->m_PathID);
}

// A state machine may have as many motion sets as the controller has layers, as in the fixture
// with three of each, but not more. Creation then returns null and logs a line.
TEST(ControllerMemory, MoreMotionSetsThanLayersAreRefused)
{
    CountingAllocator allocator;
    // 0x40000000 is 1073741824. At four bytes per float weight, an array of that length would take
    // 2^32 bytes, one more than a 32-bit size can express.
    StateMachineConstant* machine =
        CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 0x40000000u, allocator);
    StateMachineConstant* machines[1] = {machine};
    ControllerConstant* constant =
        CreateControllerConstant(0, nullptr, 1, machines, nullptr, nullptr, allocator);
    // The captured lines are shared, so earlier output is dropped first. The count of 2 below is
    // then one line from each refused call.
    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, CreateControllerMemory(*constant, allocator));
    EXPECT_EQ(nullptr, CreateControllerWorkspace(*constant, allocator));
    ASSERT_EQ(2u, logcapture::Lines().size());
    EXPECT_EQ("Controller state machine 0 claims 1073741824 motion sets for 0 layers; its run-time records "
              "are not made",
              logcapture::Lines()[0]);
    DestroyBuiltControllerConstant(constant, allocator);
    DestroyStateMachineConstant(machine, allocator);
}
