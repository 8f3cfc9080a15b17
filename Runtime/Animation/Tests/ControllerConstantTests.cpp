// The controller constant records: their defaults, the destination encoding, state and
// parameter lookups, and the tree check over small trees built in a block allocator.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// These defaults matter to readers as well: a field that a stored layout lacks can only keep what
// the fresh record holds. Changing one therefore changes how older data loads, not just new
// records.
TEST(ControllerConstantRecords, DefaultsAreThoseOfAFreshRecord)
{
    // The records are placed in this allocator and the test never frees them one by one, so it has
    // to outlive every pointer taken from it.
    ChainedBlockAllocator allocator(4096);
    const TransitionConstant* transition = NewBlobRecord<TransitionConstant>(allocator);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->m_ExitTime, 0.9f);
    EXPECT_FALSE(transition->m_HasExitTime);
    EXPECT_TRUE(transition->m_OrderedInterruption);
    EXPECT_EQ(transition->m_InterruptionSource, kInterruptionSourceNone);
    EXPECT_TRUE(transition->m_ConditionConstantArray.IsNull());

    const BlendTreeNodeConstant* node = NewBlobRecord<BlendTreeNodeConstant>(allocator);
    // Zero cannot stand for "no clip" here, since clip numbers are checked as indices into the
    // controller's clip list and 0 names the first one. All bits set is used instead.
    EXPECT_EQ(node->m_ClipID, 0xFFFFFFFFu);
    EXPECT_EQ(node->m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node->m_BlendEventYID, 0xFFFFFFFFu);

    const StateConstant* state = NewBlobRecord<StateConstant>(allocator);
    EXPECT_EQ(state->m_Speed, 1.0f);
    EXPECT_TRUE(state->m_IKOnFeet);
    EXPECT_TRUE(state->m_WriteDefaultValues);
    const ConditionConstant* condition = NewBlobRecord<ConditionConstant>(allocator);
    EXPECT_EQ(condition->m_ConditionMode, static_cast<uint32_t>(kConditionModeIf));
    const LayerConstant* layer = NewBlobRecord<LayerConstant>(allocator);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
    // Single records inside a record start null; they are not built along with their owner.
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
}

// One number encodes three cases: a state index below 30000, a selector index from 30000 up, and a
// reserved value that is neither. The rows sit on both sides of the split, so an off-by-one in
// either test shows.
TEST(ControllerConstantRecords, DestinationsSplitAtThirtyThousand)
{
    struct Case
    {
        uint32_t value;
        bool state;
        bool selector;
    };
    const Case cases[] = {{0, true, false},
                          {29999, true, false},
                          {30000, false, true},
                          {30002, false, true},
                          {kNoDestination, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IsStateDestination(c.value), c.state);
        EXPECT_EQ(IsSelectorDestination(c.value), c.selector);
    }
    // The index is what remains after taking off 30000, so 30002 names selector 2. It has a
    // meaning only for values that are selector destinations.
    EXPECT_EQ(SelectorIndexOf(30000), 0u);
    EXPECT_EQ(SelectorIndexOf(30002), 2u);
}

TEST(ControllerConstantRecords, ArraysKeepTheirCountAndAlignTheirElements)
{
    ChainedBlockAllocator allocator(4096);
    ValueArray* values = NewBlobRecord<ValueArray>(allocator);
    NewBlobRecord<bool>(allocator); // leaves the bump pointer off any alignment
    // The call sets the count and the pointer together, so the two cannot disagree. Code that
    // walks such an array relies on that pairing.
    AllocateBlobArray(values->m_PositionCount, values->m_PositionValues, 3, allocator);
    EXPECT_EQ(values->m_PositionCount, 3u);
    ASSERT_FALSE(values->m_PositionValues.IsNull());
    // The four-float elements need 16-byte alignment whatever was allocated before them; the
    // single bool above makes sure the allocator really has to pad.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_PositionValues.Get()) % 16, 0u);
    // The last element is read to show that new storage is cleared to its very end.
    EXPECT_EQ(values->m_PositionValues.Get()[2].w, 0.0f);
    // An empty array gets no storage at all: the count is 0 and the pointer stays null, so the
    // count has to be looked at before any element is touched.
    AllocateBlobArray(values->m_BoolCount, values->m_BoolValues, 0, allocator);
    EXPECT_EQ(values->m_BoolCount, 0u);
    EXPECT_TRUE(values->m_BoolValues.IsNull());
}

TEST(ControllerConstantLookups, StatesAreFoundByFullPathPathOrNameInOrder)
{
    // The built states carry three IDs each, spaced by hundreds: state 1 answers to 301, state 2
    // to 202 and state 0 to 100.
    TreeBuilder tree(3);
    EXPECT_EQ(FindStateIndex(tree.Machine(), 301), 1);
    EXPECT_EQ(FindStateIndex(tree.Machine(), 202), 2);
    EXPECT_EQ(FindStateIndex(tree.Machine(), 100), 0);
    // An ID that no state carries gives -1, so callers have to test the result before using it as
    // an index.
    EXPECT_EQ(FindStateIndex(tree.Machine(), 7), -1);
    // The earlier state wins even when a later one matches by its full path.
    tree.State(2).m_FullPathID = 100;
    // State 0 matches 100 by one of its other IDs and state 2 by its full path. Getting 0 means
    // the search tries all three IDs of one state before it goes on to the next, not one kind of
    // ID over all the states.
    EXPECT_EQ(FindStateIndex(tree.Machine(), 100), 0);

    ChainedBlockAllocator allocator(4096);
    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
    AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 2, allocator);
    values->m_ValueArray.Get()[0].m_ID = 55;
    values->m_ValueArray.Get()[1].m_ID = 66;
    EXPECT_EQ(FindParameterIndex(values, 66), 1);
    EXPECT_EQ(FindParameterIndex(values, 0), -1);
    EXPECT_EQ(FindParameterIndex(values, 77), -1);
    // A null table is accepted and reads as a table without parameters.
    EXPECT_EQ(FindParameterIndex(nullptr, 55), -1);
}

TEST(ControllerConstantCheck, BrokenTreesAreNamedByTheirFirstBreach)
{
    struct Case
    {
        const char* name;
        // Each function damages one thing in an otherwise good tree, so the message can only come
        // from that change.
        std::function<void(TreeBuilder&)> breakIt;
        const char* problem; // empty: the tree is well formed
    };
    // An index is good only while it is below its count, so most rows use the first bad value:
    // state machine 1 of 1, or destination 2 of 2 states. Destination 30001 means selector 1,
    // which is past the single selector there is. A reserved "no destination" and selector 30000
    // are both accepted.
    const Case cases[] = {
        {"well formed", [](TreeBuilder&) {}, ""},
        {"no destination",
         [](TreeBuilder& t)
         { BlobRecordAt(t.State(0).m_TransitionConstantArray, 0).m_DestinationState = kNoDestination; },
         ""},
        {"selector destination",
         [](TreeBuilder& t)
         { BlobRecordAt(t.State(0).m_TransitionConstantArray, 0).m_DestinationState = 30000; },
         ""},
        {"layer past the state machines",
         [](TreeBuilder& t) { BlobRecordAt(t.constant->m_LayerArray, 0).m_StateMachineIndex = 1; },
         "layer 0: state machine 1 is past the 1 state machines"},
        {"motion set past the count",
         [](TreeBuilder& t) { BlobRecordAt(t.constant->m_LayerArray, 0).m_StateMachineMotionSetIndex = 1; },
         "layer 0: motion set 1 is past its state machine's 1"},
        {"state destination past the states",
         [](TreeBuilder& t) { BlobRecordAt(t.State(1).m_TransitionConstantArray, 0).m_DestinationState = 2; },
         "state machine 0: destination 2 is not one of its 2 states"},
        {"selector past the nodes",
         [](TreeBuilder& t)
         { BlobRecordAt(t.State(0).m_TransitionConstantArray, 0).m_DestinationState = 30001; },
         "state machine 0: destination 30001 names no selector node (it has 1)"},
        {"blend tree index past the trees",
         [](TreeBuilder& t) { t.State(0).m_BlendTreeConstantIndexArray.Get()[0] = 1; },
         "state machine 0: blend tree index 1 is past the state's 1 trees"},
        {"motion sets missing", [](TreeBuilder& t) { t.Machine().m_MotionSetCount = 2; },
         "state machine 0: a state has 1 motion set entries for 2 motion sets"},
        {"clip past the list", [](TreeBuilder& t) { t.Node(1).m_ClipID = 4; },
         "blend tree: clip 4 is past the controller's 1 clips"},
        {"child past the nodes",
         [](TreeBuilder& t)
         {
             // The built tree has a single node, so 0 is the one valid child index and 1 is the
             // smallest that must be refused.
             BlendTreeNodeConstant& node = t.Node(0);
             AllocateBlobArray(node.m_ChildCount, node.m_ChildIndices, 1, t.allocator);
             node.m_ChildIndices.Get()[0] = 1;
         },
         "blend tree: child index 1 is past its 1 nodes"},
        {"thresholds per child",
         [](TreeBuilder& t)
         {
             BlendTreeNodeConstant& node = t.Node(0);
             AllocateBlobArray(node.m_ChildCount, node.m_ChildIndices, 1, t.allocator);
             // The new record has no thresholds while the node has one child, and the check wants
             // one for each child. The child index stays at its cleared value 0, a valid node, so
             // the child test passes and the threshold test is reached.
             node.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(t.allocator));
         },
         "blend tree: 0 thresholds for 1 children"},
        {"record array with a hole",
         [](TreeBuilder& t) { t.Machine().m_StateConstantArray.Get()[1].Set(nullptr); },
         "a state machine's states has a count but no elements"},
        {"default values too short",
         [](TreeBuilder& t)
         {
             ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(t.allocator);
             AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, t.allocator);
             // The parameter has ID 9 and is a float stored at index 0, so the default values need
             // at least one float. The tree supplies none.
             values->m_ValueArray.Get()[0] = {9, 0, kParameterFloat, 0};
             t.constant->m_Values.Set(values);
         },
         "default values: 0 floats for parameters up to index 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tree is rebuilt for each row, since the functions change it in place and the damage
        // would otherwise pile up.
        TreeBuilder tree(2);
        c.breakIt(tree);
        std::string problem;
        // The returned flag and the message have to agree: true with an empty message, false with
        // a filled one.
        EXPECT_EQ(CheckControllerConstant(*tree.constant, 1, &problem),
                  problem.empty() && c.problem[0] == '\0');
        // The whole text is compared, so the index, the count and the place named in a message are
        // part of what the check promises.
        EXPECT_EQ(problem, c.problem);
    }
}

// Null arrays with a count of 0 are valid, and so is an empty clip list. The check must not ask
// for a layer or a value table.
TEST(ControllerConstantCheck, AnEmptyControllerIsWellFormed)
{
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    std::string problem;
    EXPECT_TRUE(CheckControllerConstant(*constant, 0, &problem));
    EXPECT_EQ(problem, "");
}

// The constant is not const because writing can change it: single records that are null are
// created in the given allocator and hung into the tree. That allocator therefore has to live as
// long as the tree. The flag selects the reversed byte order.
template <bool kSwap>
std::vector<uint8_t> WriteConstant(ControllerConstant& constant, ChainedBlockAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed<kSwap>(constant, bytes, 0, &allocator);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The returned tree lies in the caller's allocator and stays valid only as long as that does. It
// is returned even when the read ran past the end, so callers that feed damaged bytes should pass
// the flag and look at it.
template <bool kSwap>
ControllerConstant* ReadConstant(const std::vector<uint8_t>& bytes, ChainedBlockAllocator& allocator,
                                 bool* outOfBounds = nullptr)
{
    // Reading starts from a fresh record, so a field the stream does not fill shows its default.
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    const streamtest::ReadResult read = streamtest::ReadStreamed<kSwap>(*constant, bytes, 0, &allocator);
    if (outOfBounds != nullptr)
        *outOfBounds = read.outOfBounds;
    return constant;
}

TEST(ControllerConstantStream, WriteReadWriteIsByteIdenticalInEitherByteOrder)
{
    TreeBuilder tree(3);
    // This is the root node of the last state's tree, the deepest place the test fills. Changes
    // here show that nested arrays and single records survive the trip.
    BlendTreeNodeConstant& node = tree.Node(2);
    node.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(tree.allocator));
    // Two thresholds go with the two children set below; the tree check further down would refuse
    // any other pairing.
    AllocateBlobArray(node.m_Blend1dData->m_ChildThresholdCount, node.m_Blend1dData->m_ChildThresholdArray, 2,
                      tree.allocator);
    node.m_Blend1dData->m_ChildThresholdArray.Get()[1] = 0.5f;
    AllocateBlobArray(node.m_ChildCount, node.m_ChildIndices, 2,
                      tree.allocator); // two children: node 0 twice
    node.m_Duration = 1.25f;
    BlobRecordAt(tree.State(1).m_TransitionConstantArray, 0).m_InterruptionSource = 3;
    const std::vector<uint8_t> first = WriteConstant<false>(*tree.constant, tree.allocator);
    // The writer completed every null single record (masks, blend data, values) into the tree.
    EXPECT_FALSE(BlobRecordAt(tree.constant->m_LayerArray, 0).m_SkeletonMask.IsNull());
    EXPECT_FALSE(tree.constant->m_Values.IsNull());

    ChainedBlockAllocator readBack(4096);
    // The block is sized well above the stream because records in memory also need room for
    // pointers and padding. With it in place the whole tree must fit, and the block count of 1
    // shows that reading added no further block.
    readBack.AddBlock(first.size() * 4);
    ControllerConstant* read = ReadConstant<false>(first, readBack);
    EXPECT_EQ(readBack.GetBlockCount(), 1);
    ASSERT_EQ(read->m_StateMachineCount, 1u);
    StateMachineConstant& machine = BlobRecordAt(read->m_StateMachineArray, 0);
    ASSERT_EQ(machine.m_StateConstantCount, 3u);
    const StateConstant& state = BlobRecordAt(machine.m_StateConstantArray, 2);
    EXPECT_EQ(state.m_FullPathID, 302u);
    const BlendTreeNodeConstant& readNode =
        BlobRecordAt(BlobRecordAt(state.m_BlendTreeConstantArray, 0).m_NodeArray, 0);
    EXPECT_EQ(readNode.m_Duration, 1.25f);
    ASSERT_FALSE(readNode.m_Blend1dData.IsNull());
    EXPECT_EQ(readNode.m_Blend1dData->m_ChildThresholdArray.Get()[1], 0.5f);
    // The interruption source is set to 3 on one transition only, so reading it back also shows
    // that transitions stay with their own state.
    EXPECT_EQ(BlobRecordAt(BlobRecordAt(machine.m_StateConstantArray, 1).m_TransitionConstantArray, 0)
                  .m_InterruptionSource,
              3);
    std::string problem;
    EXPECT_TRUE(CheckControllerConstant(*read, 1, &problem)) << problem;
    // Writing the tree again and comparing all bytes covers every transferred field, including
    // those without an expectation of their own.
    EXPECT_EQ(WriteConstant<false>(*read, readBack), first);

    // A byte-reversed stream reads as the same tree.
    const std::vector<uint8_t> swapped = WriteConstant<true>(*tree.constant, tree.allocator);
    // Both orders must take the same number of bytes, since swapping reorders bytes within values
    // and adds none. The test for inequality then makes sure that swapping took place.
    EXPECT_EQ(swapped.size(), first.size());
    EXPECT_NE(swapped, first);
    ChainedBlockAllocator swappedBack(4096);
    // The reversed bytes are read back and written in the normal order, so equality with the first
    // stream proves every value was swapped exactly once each way.
    EXPECT_EQ(WriteConstant<false>(*ReadConstant<true>(swapped, swappedBack), swappedBack), first);
}

TEST(ControllerConstantStream, AnEmptyControllerReadsWithEmptyValueRecords)
{
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* empty = NewBlobRecord<ControllerConstant>(allocator);
    // The constant has no value table and no default values when it is written; the records found
    // after reading exist because the stream carries them as empty ones.
    const std::vector<uint8_t> bytes = WriteConstant<false>(*empty, allocator);
    ChainedBlockAllocator readBack(4096);
    ControllerConstant* read = ReadConstant<false>(bytes, readBack);
    EXPECT_EQ(read->m_LayerCount, 0u);
    EXPECT_EQ(read->m_StateMachineCount, 0u);
    // Code that uses a controller read this way can follow both pointers without a null test, but
    // the arrays inside them are still null when their counts are 0.
    ASSERT_FALSE(read->m_Values.IsNull());
    EXPECT_EQ(read->m_Values->m_ValueArraySize, 0u);
    EXPECT_TRUE(read->m_Values->m_ValueArray.IsNull());
    ASSERT_FALSE(read->m_DefaultValues.IsNull());
    EXPECT_EQ(read->m_DefaultValues->m_FloatCount, 0u);
}

TEST(ControllerConstantStream, CountsPastTheStreamEndReadAsEmpty)
{
    TreeBuilder tree(2);
    std::vector<uint8_t> bytes = WriteConstant<false>(*tree.constant, tree.allocator);
    // The layer count, first in the stream, made larger than the stream could hold.
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    bytes[2] = 0xFF;
    bytes[3] = 0x0F;
    ChainedBlockAllocator readBack(4096);
    bool outOfBounds = false;
    ControllerConstant* read = ReadConstant<false>(bytes, readBack, &outOfBounds);
    EXPECT_TRUE(outOfBounds);
    // A refused count is set to 0 along with a null array, so later loops over the layers simply
    // do nothing.
    EXPECT_EQ(read->m_LayerCount, 0u);
    EXPECT_TRUE(read->m_LayerArray.IsNull());
    // Truncated: the tree is still built, with what could be read.
    bytes = WriteConstant<false>(*tree.constant, tree.allocator);
    bytes.resize(bytes.size() / 2);
    ChainedBlockAllocator truncatedBack(4096);
    outOfBounds = false;
    ControllerConstant* truncated = ReadConstant<false>(bytes, truncatedBack, &outOfBounds);
    EXPECT_TRUE(outOfBounds);
    // The layers come first in the stream, so their count lies in the half that was kept. The flag
    // is the only sign here that the rest is incomplete.
    EXPECT_EQ(truncated->m_LayerCount, 1u);
}

TEST(ControllerConstantStream, TheTypeTreeNamesRecordArraysThroughOffsetPointers)
{
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    TypeTree tree;
    // This transfer only describes the layout: it visits the fields and fills the type tree,
    // without a stream of values.
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(*constant, "m_Controller");
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Type(), "ControllerConstant");
    struct Case
    {
        const char* path;
        const char* type;
        int version;
    };
    // Each record array takes two steps: "Array.data" is the element, an offset pointer, and the
    // next "data" is the record it points to. The versions 3 and 2 decide which conversions run
    // for stored data, so they have to change together with the layouts.
    const Case cases[] = {
        {"m_LayerArray", "vector", 1},
        {"m_LayerArray.Array.data", "OffsetPtr", 1},
        {"m_LayerArray.Array.data.data", "LayerConstant", 1},
        {"m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int", 1},
        {"m_LayerArray.Array.data.data.m_SkeletonMask.data.m_Data.Array.data", "SkeletonMaskElement", 1},
        {"m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data", "StateConstant", 3},
        {"m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray."
         "Array.data."
         "data.m_NodeArray.Array.data.data",
         "BlendTreeNodeConstant", 2},
        {"m_Values.data", "ValueArrayConstant", 1},
        {"m_DefaultValues.data.m_PositionValues.Array.data", "float4", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = FindByPath(root, c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), c.type);
        EXPECT_EQ(node.GetNode().m_Version, c.version);
    }
    // Describing the tree adds nothing to it.
    EXPECT_TRUE(constant->m_Values.IsNull());
}

TEST(ControllerConstantStream, TheTolerantReaderReadsTheCurrentLayout)
{
    TreeBuilder source(2);
    // The values differ from the defaults, 0.25 against 0.9 for the exit time, so a reader that
    // skipped the fields would be caught.
    BlobRecordAt(source.State(1).m_TransitionConstantArray, 0).m_ExitTime = 0.25f;
    source.Node(1).m_CycleOffset = 0.5f;
    const std::vector<uint8_t> bytes = WriteConstant<false>(*source.constant, source.allocator);
    TypeTree tree;
    {
        // The record is needed only while the layout is described. The type tree is declared
        // outside the block because it is used after this storage has gone.
        ChainedBlockAllocator scratch(4096);
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(*NewBlobRecord<ControllerConstant>(scratch), "m_Controller");
    }
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* read = NewBlobRecord<ControllerConstant>(allocator);
    // This reader finds fields through the stored type tree instead of assuming a fixed order,
    // which is what lets it take older layouts. Given the current layout, it must lose nothing.
    streamtest::ReadSafeBinary(*read, tree.Root(), bytes, 0, &allocator, "m_Controller");
    std::string problem;
    EXPECT_TRUE(CheckControllerConstant(*read, 1, &problem)) << problem;
    ASSERT_EQ(read->m_StateMachineCount, 1u);
    StateMachineConstant& machine = BlobRecordAt(read->m_StateMachineArray, 0);
    ASSERT_EQ(machine.m_StateConstantCount, 2u);
    const StateConstant& state = BlobRecordAt(machine.m_StateConstantArray, 1);
    EXPECT_EQ(BlobRecordAt(state.m_TransitionConstantArray, 0).m_ExitTime, 0.25f);
    EXPECT_EQ(BlobRecordAt(BlobRecordAt(state.m_BlendTreeConstantArray, 0).m_NodeArray, 0).m_CycleOffset,
              0.5f);
    // Equal bytes show that the tolerant path builds the same tree as the direct reader, with no
    // conversion applied by mistake.
    EXPECT_EQ(WriteConstant<false>(*read, allocator), bytes);
}

// Old layouts, stored under the current type names.
struct StoredStateV1
{
    float m_Speed = 2.0f;
    // The value is stored and is not zero, so a reader that simply copied the field would be
    // noticed.
    float m_CycleOffset = 0.7f;
    // The type name must be that of the current record, because the reader uses it together with
    // the version to recognise an old layout.
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    }
};

// In this version the thresholds are an array of the node itself. The current layout keeps them in
// a separate record for one-dimensional blending, so reading has to build that record.
struct StoredNodeV1
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    uint32_t m_ThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The macro takes the array and its count as a pair, and the count field has to be the one
        // that was filled together with this array.
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildThresholdArray, m_ThresholdCount, "m_ChildThresholdArray");
    }
};

// This version keeps the clips of a state in leaf infos, each a list of IDs with an index offset,
// while the tree nodes hold clip IDs and not indices. Only the fields that the conversion needs
// are stored.
struct StoredStateV2
{
    uint32_t m_TreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_LeafCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version must be 2, one below the current 3, for the leaf infos to be converted.
        transfer.SetVersion(2);
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_BlendTreeConstantArray, m_TreeCount,
                                         "m_BlendTreeConstantArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_LeafInfoArray, m_LeafCount, "m_LeafInfoArray");
    }
};

// A layer stored without its skeleton mask, and a controller stored without its parameter
// table and default values.
struct StoredLayerWithoutMask
{
    uint32_t m_StateMachineIndex = 0;
    // The value is an arbitrary marker that shows the layer itself was read, so a null mask cannot
    // be explained by a failed read.
    uint32_t m_Binding = 77;
    static const char* GetTypeString() { return "LayerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_Binding, "m_Binding");
    }
};

struct StoredControllerWithoutValues
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_LayerArray, m_LayerCount, "m_LayerArray");
    }
};

TEST(ControllerConstantOldLayouts, AVersionOneStateHasNoCycleOffset)
{
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredStateV1 stored;
    // Stored data and the result use separate allocators, so the record that is read cannot point
    // into the old one unnoticed.
    const StateConstant* state = ReadStoredLayout<StateConstant>(stored, storedAllocator, allocator);
    EXPECT_EQ(state->m_Speed, 2.0f);
    // The stored 0.7 is dropped on purpose for version 1, and the state ends with no offset.
    EXPECT_EQ(state->m_CycleOffset, 0.0f);
}

TEST(ControllerConstantOldLayouts, AVersionOneNodeMovesItsThresholdsIntoOneDimensionalData)
{
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredNodeV1 stored;
    // Children and thresholds have separate counts in the old node. The child indices stay 0, as
    // only their number matters here.
    AllocateBlobArray(stored.m_ChildCount, stored.m_ChildIndices, 2, storedAllocator);
    AllocateBlobArray(stored.m_ThresholdCount, stored.m_ChildThresholdArray, 2, storedAllocator);
    stored.m_ChildThresholdArray.Get()[0] = -1.0f;
    stored.m_ChildThresholdArray.Get()[1] = 3.0f;
    const BlendTreeNodeConstant* node =
        ReadStoredLayout<BlendTreeNodeConstant>(stored, storedAllocator, allocator);
    EXPECT_EQ(node->m_ChildCount, 2u);
    // The old node had no such record, so this one was made while reading, with the two thresholds
    // copied in their stored order.
    ASSERT_FALSE(node->m_Blend1dData.IsNull());
    ASSERT_EQ(node->m_Blend1dData->m_ChildThresholdCount, 2u);
    EXPECT_EQ(node->m_Blend1dData->m_ChildThresholdArray.Get()[0], -1.0f);
    EXPECT_EQ(node->m_Blend1dData->m_ChildThresholdArray.Get()[1], 3.0f);
}

TEST(ControllerConstantOldLayouts, LeafInfoConversionTurnsClipIDsIntoIndicesAndTheLastMatchWins)
{
    // The stored tree, its nodes and both leaf infos share one allocator; the converted state gets
    // the other.
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredStateV2 stored;
    AllocateBlobArray(stored.m_TreeCount, stored.m_BlendTreeConstantArray, 1, storedAllocator);
    BlendTreeConstant* tree = NewBlobRecord<BlendTreeConstant>(storedAllocator);
    stored.m_BlendTreeConstantArray.Get()[0].Set(tree);
    AllocateBlobArray(tree->m_NodeCount, tree->m_NodeArray, 3, storedAllocator);
    const uint32_t ids[] = {700, 800, 900}; // 700 in both leaf infos, 900 in none
    for (uint32_t n = 0; n < 3; ++n)
    {
        tree->m_NodeArray.Get()[n].Set(NewBlobRecord<BlendTreeNodeConstant>(storedAllocator));
        tree->m_NodeArray.Get()[n]->m_ClipID = ids[n];
    }
    AllocateBlobArray(stored.m_LeafCount, stored.m_LeafInfoArray, 2, storedAllocator);
    const uint32_t first[] = {800, 700}, second[] = {700};
    LeafInfoConstant& a = stored.m_LeafInfoArray.Get()[0];
    AllocateBlobArray(a.m_IDCount, a.m_IDArray, 2, storedAllocator);
    std::copy(first, first + 2, a.m_IDArray.Get());
    // A clip's index is the offset of its leaf info plus its position in the ID list: 800 becomes
    // 10 + 0 and 700 becomes 10 + 1 here.
    a.m_IndexOffset = 10;
    LeafInfoConstant& b = stored.m_LeafInfoArray.Get()[1];
    AllocateBlobArray(b.m_IDCount, b.m_IDArray, 1, storedAllocator);
    std::copy(second, second + 1, b.m_IDArray.Get());
    // Clip 700 is found again in this list and becomes 20 + 0. For that to happen after the first
    // match gave 11, the lookup has to use the stored ID and not the value already converted.
    b.m_IndexOffset = 20;

    const StateConstant* state = ReadStoredLayout<StateConstant>(stored, storedAllocator, allocator);
    ASSERT_EQ(state->m_BlendTreeConstantCount, 1u);
    const BlendTreeConstant& read = BlobRecordAt(state->m_BlendTreeConstantArray, 0);
    ASSERT_EQ(read.m_NodeCount, 3u);
    EXPECT_EQ(BlobRecordAt(read.m_NodeArray, 0).m_ClipID, 20u);  // 10 + 1 first, then 20 + 0
    EXPECT_EQ(BlobRecordAt(read.m_NodeArray, 1).m_ClipID, 10u);  // 10 + 0
    EXPECT_EQ(BlobRecordAt(read.m_NodeArray, 2).m_ClipID, 900u); // no match keeps its value
}
TEST(ControllerConstantOldLayouts, TheTolerantReaderMakesASingleRecordOnlyWhereItsNodeIsStored)
{
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredLayerWithoutMask layer;
    // The tolerant reader goes by the nodes present in the stored type tree. The mask has no node
    // there, so no record is made, whereas the writer would have completed it.
    const LayerConstant* read = ReadStoredLayout<LayerConstant>(layer, storedAllocator, allocator);
    EXPECT_EQ(read->m_Binding, 77u);
    EXPECT_TRUE(read->m_SkeletonMask.IsNull());

    // The parameter table is the exception: every reader completes it with an empty record.
    StoredControllerWithoutValues controller;
    AllocateBlobArray(controller.m_LayerCount, controller.m_LayerArray, 1, storedAllocator);
    // This layer is written with the current record type, so the writer creates its missing mask
    // and the stored tree gets a mask node.
    controller.m_LayerArray.Get()[0].Set(NewBlobRecord<LayerConstant>(storedAllocator));
    const ControllerConstant* constant =
        ReadStoredLayout<ControllerConstant>(controller, storedAllocator, allocator);
    ASSERT_EQ(constant->m_LayerCount, 1u);
    // The stored layer had its mask node (the current layout), so it has a mask.
    EXPECT_FALSE(BlobRecordAt(constant->m_LayerArray, 0).m_SkeletonMask.IsNull());
    ASSERT_FALSE(constant->m_Values.IsNull());
    EXPECT_EQ(constant->m_Values->m_ValueArraySize, 0u);
    EXPECT_TRUE(constant->m_Values->m_ValueArray.IsNull());
    // The default values have no stored node and get no empty record, so code that uses a
    // controller from older data must allow for null here.
    EXPECT_TRUE(constant->m_DefaultValues.IsNull());
}

// The name table of a tree's hashes, alone in a stream.
struct NameTableHolder
{
    IDToNameMap names;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The map is transferred under a name of its own, "m_TOS", which the paths below look for.
        TransferIDToNameMap(names, transfer);
    }
};

TEST(ControllerConstantNames, TheNameTableIsWrittenInAscendingKeysWithEachStringAligned)
{
    NameTableHolder holder;
    // The larger key is given first, so the ascending order of the output cannot come from the
    // order of insertion.
    holder.names = {{5u, "b"}, {2u, "abc"}};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(holder, bytes);
    // Each entry is a key, a length and the text, padded to four bytes. The length counts the text
    // only, so "abc" stores 3 although it takes four bytes. The total is 4 + 12 + 12 = 28 bytes.
    const std::vector<uint8_t> expected = {2,   0,   0,   0,             // count
                                           2,   0,   0,   0, 3, 0, 0, 0, // key 2, length 3
                                           'a', 'b', 'c', 0,             // text, one byte of align
                                           5,   0,   0,   0, 1, 0, 0, 0, // key 5, length 1
                                           'b', 0,   0,   0};            // text, three bytes of align
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // A reader replaces what the map held.
    NameTableHolder read;
    // The old key 9 is not in the stream, so it would remain if the reader merged entries rather
    // than replacing them.
    read.names = {{9u, "old"}};
    streamtest::ReadStreamed(read, bytes);
    EXPECT_EQ(read.names, holder.names);

    // The type tree: "map" of "pair" ("first": "unsigned int", "second": "string").
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(read, "holder");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_TOS").Type(), "map");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_TOS.Array.data").Type(), "pair");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_TOS.Array.data.first").Type(), "unsigned int");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_TOS.Array.data.second").Type(), "string");
}

TEST(ControllerConstantRecords, FourFloatValuesAreStoredAsXYZWInSixteenByteAlignedStorage)
{
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    ValueArray& values = *constant->m_DefaultValues;
    // The second element is the one filled, so a wrong element size would move its values and be
    // seen.
    AllocateBlobArray(values.m_QuaternionCount, values.m_QuaternionValues, 2, allocator);
    values.m_QuaternionValues.Get()[1] = float4(1.0f, 2.0f, 3.0f, 4.0f);
    const std::vector<uint8_t> bytes = WriteConstant<false>(*constant, allocator);
    ChainedBlockAllocator readBack(4096);
    readBack.Allocate(4, 4); // the next allocation would be 4-byte aligned only
    const ControllerConstant* read = ReadConstant<false>(bytes, readBack);
    const ValueArray& readValues = *read->m_DefaultValues;
    ASSERT_EQ(readValues.m_QuaternionCount, 2u);
    // The reader has to ask for the alignment itself: the four bytes taken above leave the next
    // free address unsuited to four-float values.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(readValues.m_QuaternionValues.Get()) % 16, 0u);
    EXPECT_EQ(readValues.m_QuaternionValues.Get()[1].z, 3.0f);
    EXPECT_EQ(readValues.m_QuaternionValues.Get()[1].w, 4.0f);

    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(*constant, "m_Controller");
    const TypeTreeIterator element =
        FindByPath(tree.Root(), "m_DefaultValues.data.m_QuaternionValues.Array.data");
    std::vector<std::string> names;
    // All children are collected and compared as one list, so a missing, extra or reordered
    // component fails. The order matters because it is the order of the floats in the stream.
    for (TypeTreeIterator child = element.Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(names, (std::vector<std::string>{"x:float", "y:float", "z:float", "w:float"}));
}
} // namespace
