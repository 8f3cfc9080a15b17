// The canvas group: its setters' notifications, the stored alpha's clamp and the group alpha
// that renderers below it compute.

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Writes the group with a marker alpha, puts `stored` in the marker's place and reads the
// bytes back into `target`, as a load from a file would.
void ReadWithStoredAlpha(CanvasGroup& source, CanvasGroup& target, float stored)
{
    // Inside 0 to 1, so the setter stores it unclamped and its bytes can be found. The source
    // group keeps this alpha afterwards.
    const float marker = 0.3125f;
    source.SetAlpha(marker);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(source, bytes));
    bool patched = false;
    // Tries every byte offset, since the place of the alpha in the stream is not assumed, and
    // patches only the first match. Adding on the left of the comparison keeps a stream shorter
    // than a float from underflowing the unsigned size.
    for (size_t i = 0; i + sizeof(float) <= bytes.size() && !patched; ++i)
        if (std::memcmp(bytes.data() + i, &marker, sizeof(float)) == 0)
        {
            std::memcpy(bytes.data() + i, &stored, sizeof(float));
            patched = true;
        }
    // Without this, a marker that was not found would let the read go on with the unpatched alpha.
    ASSERT_TRUE(patched);
    TypeTree tree;
    // The tree describes the layout of the bytes, so it is built from the object that wrote them.
    BuildTypeTreeForObject(source, tree, 0);
    streamtest::ReadSafeBinary(target, tree.Root(), bytes);
    // The copy is no component of the source's game object.
    target.SetGameObjectInternal(nullptr);
}

// root (group) holds child (group, renderer). The canvas is on no game object; the renderer is
// attached to it directly.
class CanvasGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transforms = std::make_unique<gotest::TransformFactoryScope>();
        gotest::BeginMessageRegistration();
        CanvasRenderer::InitializeClass();
        CanvasGroup::InitializeClass();
        Zelva::GameObject::InitializeMessageHandlers();
        root = gotest::NewSceneObject("root");
        child = gotest::NewSceneObject("child", root);
        rootGroup = uitest::Produce<CanvasGroup>();
        root->AddComponentInternal(rootGroup);
        childGroup = uitest::Produce<CanvasGroup>();
        child->AddComponentInternal(childGroup);
        renderer = uitest::Produce<CanvasRenderer>();
        child->AddComponentInternal(renderer);
        root->SetSelfActive(true);
        child->SetSelfActive(true);
        renderer->AttachToCanvas(canvas, false);
        // Starts each test with the group alpha bit clear; otherwise a bit left from the setup
        // would count as a notification.
        GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    }
    void TearDown() override
    {
        // Cleanup and ForgetCanvas run while renderer and canvas both still exist. The canvas is
        // not part of the tree, so it is destroyed on its own.
        renderer->MainThreadCleanup();
        GetCanvasRegistry().ForgetCanvas(canvas);
        gotest::DestroyTree(root);
        Object::DestroySingleObject(canvas);
    }
    // Whether the renderer below was told since the last sync.
    bool RendererNotified() const { return (renderer->GetDirtyBits() & kUIDirtyGroupAlpha) != 0; }
    // The record takes a new group alpha only when the queue is applied, so that comes first; it
    // also clears the bit RendererNotified reads.
    float RecordGroupAlpha()
    {
        GetCanvasRegistry().ApplyQueuedUpdates(canvas);
        return canvas->GetRenderData().GetRecord(renderer->GetMainSlot()).groupAlpha;
    }

    std::unique_ptr<gotest::TransformFactoryScope> transforms;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* child = nullptr;
    CanvasGroup* rootGroup = nullptr;
    CanvasGroup* childGroup = nullptr;
    CanvasRenderer* renderer = nullptr;
    Canvas* canvas = uitest::Produce<Canvas>();
};

TEST_F(CanvasGroupTest, AlphaSetterComparesBeforeClamping)
{
    struct Case
    {
        const char* name;
        float before;
        float value;
        float stored;
        bool notified;
    };
    // The setter compares the raw value with the stored one: 1.5 differs from 1, so the renderer
    // is told although the clamped result is 1 again.
    const Case cases[] = {
        {"above one on one: stored 1, still told", 1.0f, 1.5f, 1.0f, true},
        {"equal: nothing", 0.5f, 0.5f, 0.5f, false},
        {"below zero", 0.5f, -2.0f, 0.0f, true},
        {"inside the range", 1.0f, 0.25f, 0.25f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rootGroup->SetAlpha(c.before);
        // The step to the starting alpha may itself notify; syncing keeps that out of the row's
        // result.
        GetCanvasRegistry().ApplyQueuedUpdates(canvas);
        ASSERT_FALSE(RendererNotified());
        rootGroup->SetAlpha(c.value);
        EXPECT_EQ(rootGroup->GetAlpha(), c.stored);
        EXPECT_EQ(RendererNotified(), c.notified);
    }
}

TEST_F(CanvasGroupTest, FlagSettersNotifyOnlyOnChange)
{
    // These three are the values a new group has, so nothing changes.
    childGroup->SetInteractable(true);
    childGroup->SetBlocksRaycasts(true);
    childGroup->SetIgnoreParentGroups(false);
    EXPECT_FALSE(RendererNotified());
    childGroup->SetBlocksRaycasts(false);
    EXPECT_TRUE(RendererNotified());
    EXPECT_FALSE(childGroup->GetBlocksRaycasts());
}

TEST_F(CanvasGroupTest, InactiveGroupChangesWithoutTelling)
{
    root->SetSelfActive(false);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    rootGroup->SetAlpha(0.3f);
    EXPECT_FLOAT_EQ(rootGroup->GetAlpha(), 0.3f);
    EXPECT_FALSE(RendererNotified());
}

TEST_F(CanvasGroupTest, RenderersMultiplyTheEnabledGroupsAbove)
{
    rootGroup->SetAlpha(0.2f);
    childGroup->SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(RecordGroupAlpha(), 0.1f);

    // A group that ignores parent groups cuts off the alphas above it.
    childGroup->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(RecordGroupAlpha(), 0.5f);

    // A disabled group does not count, and disabling it tells the subtree.
    childGroup->SetIgnoreParentGroups(false);
    // Applied here so that a bit set by turning the flag back is gone and the next check sees only
    // SetEnabled.
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    childGroup->SetEnabled(false);
    EXPECT_TRUE(RendererNotified());
    EXPECT_FLOAT_EQ(RecordGroupAlpha(), 0.2f);

    // The walk stops below the stop transform; the inherited factor comes in at the end.
    EXPECT_FLOAT_EQ(
        CalculateGroupAlpha(child->QueryComponentTransform(), root->QueryComponentTransform(), 0.5f), 0.5f);
    // The child's group is still disabled, so its 0.5 counts in neither call. With root as the
    // stop no group is left and the result is the inherited 0.5; with a null stop the walk also
    // reaches the root's 0.2, giving 0.2 x 0.5 = 0.1.
    EXPECT_FLOAT_EQ(CalculateGroupAlpha(child->QueryComponentTransform(), nullptr, 0.5f), 0.1f);
}

TEST_F(CanvasGroupTest, ConsistencyCheckClampsStoredAlpha)
{
    struct Case
    {
        const char* name;
        float stored;
        float expected;
    };
    const Case cases[] = {
        {"above", 3.0f, 1.0f},
        {"below", -0.5f, 0.0f},
        {"inside", 0.75f, 0.75f},
        {"not a number counts as opaque", std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CanvasGroup* loaded = uitest::Produce<CanvasGroup>();
        ReadWithStoredAlpha(*rootGroup, *loaded, c.stored);
        // NaN is unequal to itself, so a direct comparison would fail even after a correct read.
        if (!std::isnan(c.stored))
            EXPECT_EQ(loaded->GetAlpha(), c.stored); // the reader itself does not clamp
        loaded->CheckConsistency();
        EXPECT_EQ(loaded->GetAlpha(), c.expected);
        Object::DestroySingleObject(loaded);
    }
}
} // namespace
