// The animator controller asset: its stored form through every back end, how the stored size
// sizes the constant's blocks, the name table, the old field names, and how clip changes
// reach the controller's users.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Safe to call from every helper and test: the work runs once per process. The animation classes
// are registered first, then the controller, and only then does InitializeAllClasses run, so that
// it finds them all.
void EnsureControllerClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a nested call would return at once instead of registering the
    // classes again.
    done = true;
    animtest::EnsureAnimationClasses();
    classtest::RegisterAbsent<AnimatorController>();
    Object::InitializeAllClasses();
}

// The caller owns the result and ends it with DestroyController, or with MainThreadCleanup
// followed by DestroySingleObject. The new controller has no constant until SetController, a read
// or a write gives it one.
AnimatorController* NewController(const char* name = "controller")
{
    EnsureControllerClasses();
    auto* controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    controller->SetName(name);
    return controller;
}

// The clean-up needs a living object, so it comes before the destruction. It may already have run
// on the same controller, and the controller may hold no constant.
void DestroyController(AnimatorController* controller)
{
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
}

// A controller of `states` states with a name table, two clip references and one behaviour
// range.
AnimatorController* NewFilledController(uint32_t states, const char* name = "controller")
{
    AnimatorController* controller = NewController(name);
    // The tree is built inside the controller's own allocator, so its records outlive this local
    // builder and go away with the controller's blocks.
    TreeBuilder tree(states, &controller->GetConstantAllocator());
    // Stored size 0 means no size is claimed. Tests that need one call SetController again with
    // the same constant.
    controller->SetController(tree.constant, 0);
    controller->GetTOS() = {{300u, "Base Layer.Idle"}, {7u, "Speed"}};
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>::FromInstanceID(4242));
    // A null reference keeps its slot in the list. Later checks expect to see the 0 in the watched
    // clips and in the reference visit.
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>::FromInstanceID(0));
    StateMachineBehaviourVectorDescription& behaviours =
        controller->GetStateMachineBehaviourVectorDescription();
    // The range starts at 0 and covers one entry of the index list. That entry is 0, which picks
    // the first behaviour, 5151.
    behaviours.m_StateMachineBehaviourRanges.push_back({StateKey{301u, 0}, StateRange{0u, 1u}});
    behaviours.m_StateMachineBehaviourIndices.push_back(0u);
    controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(5151));
    return controller;
}

// Goes through the object's own write path, unlike the direct field transfer used in the test
// below. The bytes are copied out because the temporary array ends with this function.
std::vector<uint8_t> WriteFieldsSwapped(AnimatorController& controller)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed<true>(controller, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(AnimatorControllerFormat, WriteReadWriteIsByteIdenticalAndSwappedWritingIsEmpty)
{
    AnimatorController* source = NewFilledController(3);
    // The reference bytes: the rewritten copy and the controller read from swapped data must both
    // reproduce them exactly.
    const std::vector<uint8_t> first = animtest::WriteStreamed(*source);

    // Starts under a different name, so the name check below can only pass if the read replaced
    // it.
    AnimatorController* read = NewController("other");
    ASSERT_TRUE(animtest::ReadStreamed(*read, first));
    EXPECT_STREQ(read->GetName(), "controller");
    ASSERT_NE(read->GetAsset(), nullptr);
    std::string problem;
    EXPECT_TRUE(CheckControllerConstant(*read->GetAsset(), 2, &problem)) << problem;
    // Follows state machine 0 to its last state, index 2 of the three built, so the read has to
    // have reached the end of the state array.
    EXPECT_EQ(BlobRecordAt(BlobRecordAt(read->GetAsset()->m_StateMachineArray, 0).m_StateConstantArray, 2)
                  .m_FullPathID,
              302u);
    EXPECT_EQ(read->StringFromID(300u), "Base Layer.Idle");
    // An ID that is not in the table gives an empty string, not an error.
    EXPECT_EQ(read->StringFromID(8u), "");
    ASSERT_EQ(read->GetAnimationClips().size(), 2u);
    EXPECT_EQ(read->GetAnimationClips()[0].GetInstanceID(), 4242);
    const auto& ranges = read->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].first.m_StateID, 301u);
    EXPECT_EQ(ranges[0].second.m_Count, 1u);
    ASSERT_EQ(read->GetStateMachineBehaviours().size(), 1u);
    EXPECT_EQ(read->GetStateMachineBehaviours()[0].GetInstanceID(), 5151);
    dynamic_array<int32_t> watched(kMemTempAlloc);
    read->CollectClipsToWatch(watched);
    // The null reference is reported too, so positions here match positions in the clip list.
    EXPECT_EQ(std::vector<int32_t>(watched.begin(), watched.end()), (std::vector<int32_t>{4242, 0}));
    EXPECT_EQ(animtest::WriteStreamed(*read), first);

    // The controller is never written byte-swapped; a byte-reversed stream of its fields (as
    // the field transfer writes it) still reads as the same controller.
    EXPECT_TRUE(WriteFieldsSwapped(*source).empty());
    // Filled by the cached writer in the block below. FinishWriting has to run, and the writer and
    // its cache go out of scope, before the bytes are looked at.
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    {
        // The field transfer itself, past the object's redirect that writes nothing swapped.
        MemoryCacheWriter cacher(swapped);
        StreamedBinaryWrite<true> writer;
        writer.Init(0).StartWriting(cacher);
        source->Transfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    // Swapping reorders bytes inside each value but adds or drops none, so both forms have the
    // same length.
    ASSERT_EQ(swapped.size(), first.size());
    AnimatorController* fromSwapped = NewController("swapped");
    EXPECT_FALSE(streamtest::ReadStreamed<true>(*fromSwapped, swapped).outOfBounds);
    // Compared in native order: equal bytes here mean that every written field survived the
    // swapped read.
    EXPECT_EQ(animtest::WriteStreamed(*fromSwapped), first);

    // Writing a controller without a constant writes an empty one, whose parameter table and
    // default values are empty records.
    AnimatorController* empty = NewController("empty");
    const std::vector<uint8_t> emptyBytes = animtest::WriteStreamed(*empty);
    // The write leaves the source controller itself with an empty constant, not just the stream.
    // Building a type tree, tested further down, does not do this.
    ASSERT_NE(empty->GetAsset(), nullptr);
    AnimatorController* emptyRead = NewController("emptyRead");
    ASSERT_TRUE(animtest::ReadStreamed(*emptyRead, emptyBytes));
    const ControllerConstant* constant = emptyRead->GetAsset();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_LayerCount, 0u);
    EXPECT_EQ(constant->m_StateMachineCount, 0u);
    // The record must exist even when it counts nothing, since code that follows the pointer
    // relies on it. The assertion also guards the dereference on the next line.
    ASSERT_FALSE(constant->m_Values.IsNull());
    EXPECT_EQ(constant->m_Values->m_ValueArraySize, 0u);
    ASSERT_FALSE(constant->m_DefaultValues.IsNull());
    EXPECT_EQ(constant->m_DefaultValues->m_BoolCount + constant->m_DefaultValues->m_FloatCount, 0u);

    for (AnimatorController* c : {source, read, fromSwapped, empty, emptyRead})
        DestroyController(c);
}

// Each case stores a controller with a chosen size claim, reads it back and looks at the
// allocator's chain: how many blocks it has and how large the latest one is.
TEST(AnimatorControllerFormat, TheStoredSizeReservesTheFirstBlock)
{
    // How much a read of the three-state tree takes, measured on a first read.
    AnimatorController* source = NewFilledController(3);
    AnimatorController* measure = NewController();
    ASSERT_TRUE(animtest::ReadStreamed(*measure, animtest::WriteStreamed(*source)));
    // Measured rather than written as a number, so the cases still hold when a record of the
    // constant grows or shrinks.
    const uint32_t treeSize = uint32_t(measure->GetConstantAllocator().GetAllocatedSize());
    // The cases lean on these bounds: the tree has to overflow a 64-byte first block, and it has
    // to be small enough for one default block when no size is stored.
    ASSERT_GT(treeSize, 64u);
    ASSERT_LT(treeSize, 4096u);
    DestroyController(measure);

    struct Case
    {
        const char* name;
        uint32_t storedSize;
        // 1250 floats of 4 bytes make the 5000-byte array; 0 leaves the default values empty.
        uint32_t defaultFloats; // a 4-byte array of this many in the default values
        int blocks;
        // Capacity of the block opened last. For the 5000-byte array that is the array's own
        // block: 5000 bytes plus up to 3 bytes of padding to reach a 4-byte boundary, so 5003.
        size_t currentCapacity;
    };
    const Case cases[] = {
        {"the tree's own size: one block of it", treeSize, 0, 1, treeSize},
        {"0: the first allocation opens a default block", 0, 0, 1, AnimatorController::kDefaultBlockSize},
        // Blocks after the first are at least the default size.
        {"too small: further default blocks", 64, 0, 2, AnimatorController::kDefaultBlockSize},
        // 5000 bytes do not fit the default block: a block of their own with alignment slack.
        {"a 5000-byte array", 0, 1250, 2, 5000 + 3},
        // Outside data may claim any size: the reservation is held.
        {"a claim of 4 GB", 0xFFFFFFFFu, 0, 1, AnimatorController::kMaxControllerReservation},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatorController* stored = NewFilledController(3);
        // Every case replaces the default values, with an empty array where the count is 0. The
        // record and its array come from the controller's own allocator, so they live as long as
        // the tree that points to them.
        ValueArray* defaults = NewBlobRecord<ValueArray>(stored->GetConstantAllocator());
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, c.defaultFloats,
                          stored->GetConstantAllocator());
        stored->GetAsset()->m_DefaultValues.Set(defaults);
        // The tree stays the same and only the size claim changes. The claim is written as given,
        // not computed from the tree, which is how a wrong one gets into the bytes.
        stored->SetController(stored->GetAsset(), c.storedSize);
        const std::vector<uint8_t> bytes = animtest::WriteStreamed(*stored);
        AnimatorController* read = NewController();
        ASSERT_TRUE(animtest::ReadStreamed(*read, bytes));
        // The claim is kept as it was read even when the reservation is smaller: the last case
        // still reports 0xFFFFFFFF here while its block has only the maximum reservation.
        EXPECT_EQ(read->GetControllerSize(), c.storedSize);
        EXPECT_EQ(read->GetConstantAllocator().GetBlockCount(), c.blocks);
        EXPECT_EQ(read->GetConstantAllocator().GetCurrentCapacity(), c.currentCapacity);
        // Writing repeats the stored claim and does not replace it with the size really used;
        // otherwise the bytes would differ in the cases with a wrong claim.
        EXPECT_EQ(animtest::WriteStreamed(*read), bytes);

        // The clean-up releases every block and keeps the stored size; a new read starts a
        // new chain.
        read->MainThreadCleanup();
        EXPECT_EQ(read->GetAsset(), nullptr);
        EXPECT_EQ(read->GetConstantAllocator().GetBlockCount(), 0);
        EXPECT_EQ(read->GetControllerSize(), c.storedSize);
        EXPECT_TRUE(read->GetAnimationClips().empty());
        EXPECT_EQ(read->StringFromID(300u), "");
        // The same object is filled a second time after its clean-up. The block count must match
        // the first read, so no block of the old chain is counted.
        ASSERT_TRUE(animtest::ReadStreamed(*read, bytes));
        EXPECT_EQ(read->GetConstantAllocator().GetBlockCount(), c.blocks);
        DestroyController(read);
        DestroyController(stored);
    }
    DestroyController(source);
}

TEST(AnimatorControllerFormat, TheTypeTreeHasTheNameDirectlyUnderTheVersionFiveRoot)
{
    AnimatorController* controller = NewController();
    TypeTree tree;
    animtest::BuildTree(*controller, tree);
    // Describing the asset leaves it without a constant.
    EXPECT_EQ(controller->GetAsset(), nullptr);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "AnimatorController");
    EXPECT_EQ(root.GetNode().m_Version, 5);
    std::vector<std::string> fields;
    // Walks only the direct children of the root, so m_Name must sit there itself and not inside a
    // base class node. The order is checked as well, because it is the order of the stored bytes.
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_Name", "m_ControllerSize", "m_Controller", "m_TOS", "m_AnimationClips",
                          "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours"}));
    struct Case
    {
        const char* path;
        const char* type;
    };
    // In these paths Array.data is an element of an array. The second data in the layer path is
    // the record behind that element's offset pointer, and "(int&)" is part of the stored field
    // name.
    const Case cases[] = {
        {"m_ControllerSize", "unsigned int"},
        {"m_Controller", "ControllerConstant"},
        {"m_Controller.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int"},
        {"m_TOS", "map"},
        {"m_TOS.Array.data.second", "string"},
        {"m_AnimationClips.Array.data", "PPtr<AnimationClip>"},
        {"m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges", "map"},
        {"m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.first",
         "StateKey"},
        {"m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.first.m_"
         "LayerIndex",
         "int"},
        {"m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.second.m_Count",
         "unsigned int"},
        {"m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.Array.data",
         "unsigned int"},
        {"m_StateMachineBehaviours.Array.data", "PPtr<MonoBehaviour>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = FindByPath(root, c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), c.type);
    }
    EXPECT_NE(FindByPath(root, "m_StateMachineBehaviours").GetNode().m_MetaFlag & kAlignBytesFlag, 0u);

    // The tolerant reader over that tree reads what the streamed writer wrote.
    AnimatorController* source = NewFilledController(2);
    // The tree was built from a controller without a constant, yet it has to describe these bytes
    // of a filled one: it holds the layout, not the contents.
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*source);
    AnimatorController* read = NewController("tolerant");
    ASSERT_TRUE(animtest::ReadTolerant(*read, tree, bytes));
    EXPECT_EQ(read->StringFromID(7u), "Speed");
    EXPECT_EQ(animtest::WriteStreamed(*read), bytes);
    for (AnimatorController* c : {controller, source, read})
        DestroyController(c);
}

// Old field names of the constant's records.
struct StoredStateWithID
{
    // A nonzero value, so that a field left at zero cannot pass for one that was read.
    uint32_t m_ID = 0x1234u;
    // Takes the name of the current type, so the stored layout presents itself as a StateConstant
    // with a differently named field.
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the stored layout as version 3, so the old name is tested together with that
        // version.
        transfer.SetVersion(3);
        transfer.Transfer(m_ID, "m_ID");
    }
};

// Holds just the layer count and array under their old name and leaves out every other field of
// the constant, so the reader also has to cope with their absence.
struct StoredHumanLayers
{
    uint32_t m_HumanLayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_HumanLayerArray;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_HumanLayerArray, m_HumanLayerCount, "m_HumanLayerArray");
    }
};

TEST(AnimatorControllerFormat, OldFieldNamesAreReadUnderTheCurrentOnes)
{
    EnsureControllerClasses();
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    gotest::RegisterMessageHandlersWith(+[] { AnimatorController::InitializeClass(); });
    // The stored records and the records read from them live in separate allocators, so a result
    // cannot simply point back into its source.
    ChainedBlockAllocator storedAllocator(4096), allocator(4096);
    StoredStateWithID state;
    EXPECT_EQ(ReadStoredLayout<StateConstant>(state, storedAllocator, allocator)->m_PathID, 0x1234u);

    StoredHumanLayers layers;
    // Sets both the count and the array; the elements are pointers that still need a record each,
    // which the loop supplies.
    AllocateBlobArray(layers.m_HumanLayerCount, layers.m_HumanLayerArray, 2, storedAllocator);
    for (uint32_t i = 0; i < 2; ++i)
    {
        layers.m_HumanLayerArray.Get()[i].Set(NewBlobRecord<LayerConstant>(storedAllocator));
        // Distinct values, 10 and 11, show that the elements keep their order and are not all read
        // from the first one.
        layers.m_HumanLayerArray.Get()[i]->m_Binding = 10 + i;
    }
    const ControllerConstant* constant =
        ReadStoredLayout<ControllerConstant>(layers, storedAllocator, allocator);
    // The count has to arrive along with the renamed array; the assertion keeps the next line from
    // indexing an empty one.
    ASSERT_EQ(constant->m_LayerCount, 2u);
    EXPECT_EQ(BlobRecordAt(constant->m_LayerArray, 1).m_Binding, 11u);
}

TEST(AnimatorControllerFormat, BadStoredDataReadsSafely)
{
    AnimatorController* source = NewFilledController(2);
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*source);
    // Truncated anywhere: the reader reports leaving the data and the controller still has a
    // (partly zero) tree.
    for (size_t keep : {size_t(4), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    {
        // The lengths run from 4 bytes, too few even for the 10 letters of the name, which is the
        // first field, up to a stream that lacks only its last byte.
        SCOPED_TRACE(keep);
        AnimatorController* read = NewController();
        EXPECT_FALSE(
            animtest::ReadStreamed(*read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep)));
        EXPECT_NE(read->GetAsset(), nullptr);
        DestroyController(read);
    }
    // A tree whose layer names a state machine it does not have is refused when loaded.
    AnimatorController* broken = NewFilledController(2, "broken");
    // The tree has one state machine, so 0 is the only valid index.
    BlobRecordAt(broken->GetAsset()->m_LayerArray, 0).m_StateMachineIndex = 5;
    // Drops lines captured earlier, so the message looked for below must come from this load.
    logcapture::Lines().clear();
    broken->AwakeFromLoad(kDidLoadFromDisk);
    // The refusal discards the whole constant, and with it the linking of clips, although the clip
    // references are still in the list.
    EXPECT_EQ(broken->GetAsset(), nullptr);
    EXPECT_EQ(broken->GetClipLinks().GetSize(), 0);
    EXPECT_TRUE(
        logcapture::Has("The animator controller 'broken' holds a broken state machine and is not used: "
                        "layer 0: state machine 5 is past the 1 state machines"));
    DestroyController(broken);
    DestroyController(source);
}

TEST(AnimatorControllerFormat, TheReferenceVisitSeesTheClipsAndBehavioursOnly)
{
    AnimatorController* controller = NewFilledController(1);
    std::vector<int32_t> seen;
    RemapPPtrTransfer remap(0, false);
    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t>* seen;
        // Records each reference the visit offers and hands the same ID back, so the visit leaves
        // the controller's references unchanged.
        int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
        {
            seen->push_back(oldInstanceID);
            return oldInstanceID;
        }
    } collect;
    collect.seen = &seen;
    remap.SetGenerateIDFunctor(&collect);
    controller->VirtualRedirectTransfer(remap);
    // The order follows the fields: clips first, then behaviours. The null clip is offered as
    // well, while the state IDs and the name table are not references and do not show up.
    EXPECT_EQ(seen, (std::vector<int32_t>{4242, 0, 5151}));
    DestroyController(controller);
}

// A user of controllers that counts the change messages it receives.
int g_ControllerChanges = 0;
// A message handler is a plain function here, so the count lives in a global. SetUp resets it for
// each test.
void CountControllerChange(void*, int, MessageData&)
{
    ++g_ControllerChanges;
}

class AnimatorControllerNotification : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureControllerClasses();
        // Two handlers are needed for the chain: the controller's own, which pass clip messages
        // on, and the counter on the test component, which stands at the end as the controller's
        // user.
        gotest::RegisterMessageHandlersWith(+[]
                                            {
                                                AnimatorController::InitializeClass();
                                                Zelva::GameObject::RegisterMessageHandler(
                                                    gotest::kTestComponentA, kDidModifyAnimatorController,
                                                    &CountControllerChange, 0);
                                            });
        g_ControllerChanges = 0;
    }
};

TEST_F(AnimatorControllerNotification, ClipChangesReachTheUsersAndTheCleanUpTellsThemOnceMore)
{
    AnimationClip* clip = animtest::NewClip(false, "walk");
    AnimationClip* deleted = animtest::NewClip(false, "run");
    AnimatorController* controller = NewFilledController(1);
    dynamic_array<PPtr<AnimationClip>>& clips = controller->GetAnimationClips();
    // Removes the placeholder references of the filled controller, so the list holds exactly the
    // four added next.
    clips.clear();
    // A missing reference (0) and one that finds no object are skipped.
    for (int32_t id : {clip->GetInstanceID(), 0, 987654, deleted->GetInstanceID()})
        clips.push_back(PPtr<AnimationClip>::FromInstanceID(id));
    controller->AwakeFromLoad(kDidLoadFromDisk);
    // Two of the four references find a clip, and only those are linked.
    EXPECT_EQ(controller->GetClipLinks().GetSize(), 2);
    // Built on first use over the clips that resolve.
    ASSERT_NE(controller->GetAnimationSetBindings(), nullptr);
    // The count covers all four slots, including the two without a clip, so it is the length of
    // the list and not the number of links.
    EXPECT_EQ(controller->GetAnimationSetBindings()->m_AnimationSet->m_ClipCount, 4u);

    gotest::TestComponent* animator = gotest::NewComponent(gotest::kTestComponentA, "animator");
    UserList animatorUsers(animator);
    // Joins the two lists to each other, which is why both ends are checked after the clean-up.
    controller->GetUserList().AddUser(animatorUsers);

    // The message goes from the clip to its user, the controller, which sends its own change
    // message to the animator, where the counter goes from 0 to 1.
    clip->GetUserList().SendMessage(kDidModifyMotion);
    EXPECT_EQ(g_ControllerChanges, 1);
    // A deleted clip sends kDidDeleteMotion on its way out.
    animtest::DestroyClip(deleted);
    EXPECT_EQ(g_ControllerChanges, 2);
    // The destroyed clip has left the links by itself; only the walk clip remains.
    EXPECT_EQ(controller->GetClipLinks().GetSize(), 1);

    controller->MainThreadCleanup();
    // The clean-up sends one last change message. It has to go out before the user list is
    // emptied, or the animator would not hear of it.
    EXPECT_EQ(g_ControllerChanges, 3);
    EXPECT_EQ(controller->GetUserList().GetSize(), 0);
    EXPECT_EQ(controller->GetClipLinks().GetSize(), 0);
    EXPECT_EQ(animatorUsers.GetSize(), 0);
    // The link is gone from the clip's side too, so the clip keeps no pointer to a controller
    // about to be destroyed.
    EXPECT_EQ(clip->GetUserList().GetSize(), 0);
    // Nothing is linked any more: a further clip change reaches nobody.
    clip->GetUserList().SendMessage(kDidModifyMotion);
    EXPECT_EQ(g_ControllerChanges, 3);

    // The clean-up has already run above, so the object is destroyed directly instead of through
    // DestroyController.
    Object::DestroySingleObject(controller);
    Object::DestroySingleObject(animator);
    animtest::DestroyClip(clip);
}

TEST_F(AnimatorControllerNotification, AControllerWithoutAConstantLinksNoClips)
{
    AnimationClip* clip = animtest::NewClip(false, "walk");
    AnimatorController* controller = NewController();
    // This clip does resolve, so the missing links below come from the missing constant and not
    // from a bad reference.
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    controller->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(controller->GetClipLinks().GetSize(), 0);
    // Without a constant there is nothing to bind, so the request yields null instead of building
    // an empty set; callers have to check for it.
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    clip->GetUserList().SendMessage(kDidModifyMotion);
    EXPECT_EQ(g_ControllerChanges, 0);
    DestroyController(controller);
    animtest::DestroyClip(clip);
}
} // namespace
