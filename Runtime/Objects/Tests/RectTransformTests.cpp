/*
 * Tests how a RectTransform turns anchors, pivot, size delta and anchored position into a
 * rectangle and a local position, and back again when it is moved or given a new father. The tests
 * build small trees with the fixture's helpers, change a few values and compare with results that
 * can be worked out by hand. Two further tests cover loading stored data, including a renamed
 * field, and the global call that asks for driven values to be reapplied. Objects are destroyed
 * explicitly at the end of each test, while the fixture clears the reparent functions.
 */
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

using namespace gotest;
using Zelva::GameObject;

namespace
{
class RectTransformTest : public ::testing::Test
{
protected:
    // Runs before each test, so registration starts afresh each time: first it is opened, then
    // RectTransform is initialized, and the GameObject handlers follow last.
    void SetUp() override
    {
        BeginMessageRegistration();
        RectTransform::InitializeClass();
        GameObject::InitializeMessageHandlers();
    }
    // The reparent functions are global and would otherwise still be set for tests of other
    // fixtures in the same process.
    void TearDown() override { SetRectTransformReparentFunctions(nullptr, nullptr); }

    // Anchors and pivot keep their defaults of 0.5, so without a father the size delta is the size
    // itself, and the rectangle lies centred on the pivot.
    GameObject* NewRectObject(const char* name, const Vector2f& anchored, const Vector2f& size)
    {
        GameObject* go = NewGameObject(name);
        RectTransform* rect = NewTransformOf<RectTransform>(go);
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(anchored);
        return go;
    }
    static RectTransform* RectOf(GameObject* go)
    {
        // Unchecked cast, valid only for objects whose transform was created as a RectTransform.
        return static_cast<RectTransform*>(go->QueryComponentTransform());
    }
};
} // namespace

TEST_F(RectTransformTest, RectangleFollowsAnchorsInTheFathersRectangle)
{
    GameObject* root = NewRectObject("root", Vector2f(0.0f, 0.0f), Vector2f(200.0f, 100.0f));
    // The rectangle is relative to the pivot: -0.5 * 200 = -100 and -0.5 * 100 = -50.
    EXPECT_EQ(RectOf(root)->GetRect(), Rectf(-100.0f, -50.0f, 200.0f, 100.0f));

    GameObject* child = NewRectObject("child", Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f));
    RectOf(child)->SetParent(RectOf(root), Transform::kKeepLocalValues);
    RectOf(child)->SetAnchors(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    // Stretched over the father: its size, the pivot in its middle, moved by the anchored position.
    EXPECT_EQ(RectOf(child)->GetRect(), Rectf(-100.0f, -50.0f, 200.0f, 100.0f));
    EXPECT_EQ(RectOf(child)->GetLocalPosition(), Vector3f(10.0f, 5.0f, 0.0f));

    // Both anchors now sit in the father's lower left corner, (-100, -50), so the father's size no
    // longer counts and the size delta alone gives 20 by 10.
    RectOf(child)->SetAnchors(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    RectOf(child)->SetSizeDelta(Vector2f(20.0f, 10.0f));
    RectOf(child)->SetPivot(Vector2f(0.0f, 1.0f));
    // The pivot (0, 1) is the upper left corner, so the rectangle starts at x = 0 and y = -1 * 10
    // = -10.
    EXPECT_EQ(RectOf(child)->GetRect(), Rectf(0.0f, -10.0f, 20.0f, 10.0f));
    // Anchor corner plus anchored position: -100 + 10 = -90 and -50 + 5 = -45.
    EXPECT_EQ(RectOf(child)->GetLocalPosition(), Vector3f(-90.0f, -45.0f, 0.0f));
    DestroyTree(root);
}

TEST_F(RectTransformTest, ReparentingKeepsSizeAndWorldPosition)
{
    GameObject* first = NewRectObject("first", Vector2f(0.0f, 0.0f), Vector2f(200.0f, 100.0f));
    GameObject* second = NewRectObject("second", Vector2f(50.0f, 20.0f), Vector2f(400.0f, 300.0f));
    GameObject* child = NewRectObject("child", Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f));
    RectTransform* rect = RectOf(child);
    rect->SetParent(RectOf(first), Transform::kKeepLocalValues);
    rect->SetAnchors(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    // The first father lies at the origin, so the world position equals the child's offset of (10,
    // 5).
    const Vector3f world = rect->GetPosition();
    EXPECT_EQ(world, Vector3f(10.0f, 5.0f, 0.0f));

    ASSERT_TRUE(rect->SetParent(RectOf(second), Transform::kKeepWorldValues));
    EXPECT_EQ(rect->GetRect().width, 200.0f);
    EXPECT_EQ(rect->GetRect().height, 100.0f);
    // The anchors still span the whole father, now 400 by 300, so keeping 200 by 100 takes a size
    // delta of 200 - 400 = -200 and 100 - 300 = -200.
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(-200.0f, -200.0f));
    const Vector3f after = rect->GetPosition();
    EXPECT_NEAR(after.x, world.x, 1e-4f);
    EXPECT_NEAR(after.y, world.y, 1e-4f);
    // The new father's pivot is at (50, 20), so staying at (10, 5) in the world needs 10 - 50 =
    // -40 and 5 - 20 = -15.
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(-40.0f, -15.0f));
    DestroyTree(first);
    // The child now hangs below the second object and goes with it.
    DestroyTree(second);
}

TEST_F(RectTransformTest, MovingTheLocalPositionMovesTheAnchoredPositionByTheSameAmount)
{
    GameObject* root = NewRectObject("root", Vector2f(0.0f, 0.0f), Vector2f(200.0f, 100.0f));
    GameObject* child = NewRectObject("child", Vector2f(10.0f, 5.0f), Vector2f(20.0f, 20.0f));
    RectTransform* rect = RectOf(child);
    rect->SetParent(RectOf(root), Transform::kKeepLocalValues);
    // Brings the local position up to date with the new father before it is taken as the starting
    // value.
    rect->UpdateRectTransform();
    const Vector3f before = rect->GetLocalPosition();
    rect->SetLocalPosition(before + Vector3f(3.0f, -7.0f, 2.0f));
    // 10 + 3 = 13 and 5 - 7 = -2. The z part of the move has no counterpart in the anchored
    // position and shows only in the local position.
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(13.0f, -2.0f));
    EXPECT_EQ(rect->GetLocalPosition(), before + Vector3f(3.0f, -7.0f, 2.0f));
    DestroyTree(root);
}

TEST_F(RectTransformTest, SilentUpdateReportsWhatChanged)
{
    GameObject* go = NewGameObject("go");
    RectTransform* rect = NewTransformOf<RectTransform>(go);
    // The load computed the rectangle; the position (0, 0) stays.
    EXPECT_EQ(rect->GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
    // The result is a set of change bits; 0 means that the stored values and the computed ones
    // already agreed.
    EXPECT_EQ(rect->UpdateRectTransformSilently(), 0);
    // A local position moved behind its back is put back, z kept.
    rect->SetLocalPositionWithoutNotification(Vector3f(5.0f, 0.0f, 3.0f));
    // The anchored position is still (0, 0) and wins over the silently written x of 5, unlike
    // after SetLocalPosition, which changes the anchored position as well. The size is the same,
    // so the position bit stands alone.
    EXPECT_EQ(rect->UpdateRectTransformSilently(), int(RectTransform::kRectPositionChanged));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(0.0f, 0.0f));
    DestroyTree(go);
}

TEST_F(RectTransformTest, ResetRestoresTheDefaults)
{
    GameObject* go = NewRectObject("go", Vector2f(5.0f, 6.0f), Vector2f(1.0f, 2.0f));
    RectTransform* rect = RectOf(go);
    // Together with the values from NewRectObject this moves every checked field off its default,
    // so Reset can't pass by leaving one untouched.
    rect->SetAnchors(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    rect->SetPivot(Vector2f(0.0f, 0.0f));
    rect->Reset();
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetAnchorMax(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100.0f, 100.0f));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    DestroyTree(go);
}

// The stored fields in order, and an older file whose field is named "m_Position".
TEST_F(RectTransformTest, StoredFieldsReadBackAndTheOldPositionNameLoadsAsAnchoredPosition)
{
    GameObject* go = NewRectObject("go", Vector2f(12.0f, -3.0f), Vector2f(40.0f, 30.0f));
    RectTransform* source = RectOf(go);
    source->SetAnchors(Vector2f(0.25f, 0.0f), Vector2f(0.75f, 1.0f));
    source->SetPivot(Vector2f(0.0f, 1.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Written once and read in both passes, so the only difference between them is the field name
    // in the type tree.
    streamtest::WriteStreamed(*source, bytes);
    for (const bool oldName : {false, true})
    {
        // Built anew in each pass, so the rename below doesn't touch the tree of the other pass.
        TypeTree tree;
        BuildTypeTreeForObject(*source, tree, 0);
        std::vector<std::string> names;
        for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
            names.push_back(field.Name());
        // Guards the step back by five from the end. Only the last five names are compared,
        // because fields of the base classes come before them.
        ASSERT_GE(names.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
                  (std::vector<std::string>{"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta",
                                            "m_Pivot"}));
        if (oldName)
        {
            const TypeTreeIterator anchored = FindByPath(tree.Root(), "m_AnchoredPosition");
            ASSERT_FALSE(anchored.IsNull());
            const uint32_t renamed = tree.InternString("m_Position");
            // Only the name of the node changes; its type and place stay, so the same bytes still
            // fit the tree.
            tree.GetNodes()[anchored.GetNodeIndex()].m_NameStrOffset = renamed;
        }
        // A new target starts from the defaults, so the values checked below must have come from
        // the bytes.
        GameObject* other = NewGameObject("other");
        RectTransform* target = NewTransformOf<RectTransform>(other);
        EXPECT_FALSE(streamtest::ReadSafeBinary(*target, tree.Root(), bytes).outOfBounds);
        // Ties the target to its own object again after the read, before the checks and
        // DestroyTree(other).
        target->SetGameObjectInternal(other);
        EXPECT_EQ(target->GetAnchoredPosition(), Vector2f(12.0f, -3.0f)) << oldName;
        EXPECT_EQ(target->GetSizeDelta(), Vector2f(40.0f, 30.0f));
        EXPECT_EQ(target->GetAnchorMin(), Vector2f(0.25f, 0.0f));
        EXPECT_EQ(target->GetAnchorMax(), Vector2f(0.75f, 1.0f));
        EXPECT_EQ(target->GetPivot(), Vector2f(0.0f, 1.0f));
        DestroyTree(other);
    }
    DestroyTree(go);
}

namespace
{
// Global because the reapply call is a plain function pointer. It keeps one entry per call, so
// repeated calls for the same transform can be counted.
std::vector<RectTransform*> gReapplied;
void RecordReapply(RectTransform& transform)
{
    gReapplied.push_back(&transform);
}
} // namespace

TEST_F(RectTransformTest, LoadAndDeactivationAskTheScriptsToReapplyDrivenValues)
{
    gReapplied.clear();
    // Installed before the transform is created, so that the call made during its first load is
    // recorded too.
    RectTransform::SetReapplyDrivenPropertiesCall(&RecordReapply);
    GameObject* go = NewGameObject("go");
    RectTransform* rect = NewTransformOf<RectTransform>(go);
    // The new transform's load computed the rectangle and asked once.
    EXPECT_EQ(rect->GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
    EXPECT_EQ(gReapplied, (std::vector<RectTransform*>{rect}));
    gReapplied.clear();
    rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    rect->Deactivate(Zelva::kNormalDeactivate);
    rect->Deactivate(Zelva::kDestroyComponentDeactivate);
    // One entry for the load and one for each of the two kinds of deactivation.
    EXPECT_EQ(gReapplied, (std::vector<RectTransform*>{rect, rect, rect}));
    // Null removes the call: the load that follows adds nothing, the count stays at 3, and later
    // tests don't reach the recorder.
    RectTransform::SetReapplyDrivenPropertiesCall(nullptr);
    rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(gReapplied.size(), 3u);
    DestroyTree(go);
}
