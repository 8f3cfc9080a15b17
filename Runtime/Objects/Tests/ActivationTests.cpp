/*
 * Exercises activation and deactivation of game object hierarchies and the queue that awakens
 * their components. Test components write their awake and deactivate calls to a shared journal,
 * with the mode as a number, and the tests compare it with the expected order. A typical test
 * builds a tree, clears the journal of set-up lines, changes activeness and destroys the tree.
 * Callbacks placed on a component let a test call back into its game object in the middle of a
 * pass.
 */
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <map>

using namespace gotest;
using Zelva::GameObject;

namespace
{
class ActivationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BeginMessageRegistration();
        GameObject::InitializeMessageHandlers();
        // The log and the journal outlive a test, and the tests count messages and compare whole
        // journals, so leftovers would fail them.
        objtest::LoggedMessages().clear();
        Journal().clear();
    }
};

const char* kReentryError = "GameObject is already being activated or deactivated.";

// The order callback is a lambda without captures, so it reaches its table through this function
// instead of a local variable.
std::map<int32_t, int>& ExecutionOrders()
{
    static std::map<int32_t, int> orders;
    return orders;
}
} // namespace

TEST_F(ActivationTest, ComponentsAwakeInClassOrderAfterTheWholeHierarchy)
{
    GameObject* root = NewSceneObject("root");
    GameObject* child = NewSceneObject("child", root);
    // Under the inactive root this only prepares the child; root->Activate below is expected to
    // awaken it.
    child->SetActiveBitInternal(true);
    // Stand-ins whose class IDs pick the queue's groups.
    struct Entry
    {
        GameObject* owner;
        ClassIDType classID;
        const char* tag;
    };
    // The order of adding is deliberately unlike the expected one: scriptLate is added first and
    // awakens last, and rootPlain is added before childPlain but awakens after it.
    const Entry entries[] = {
        {root, 114, "scriptLate"},
        {root, 95, "animator"},
        {root, kTestComponentA, "rootPlain"},
        {child, 54, "rigidbody"},
        {child, 61, "boxCollider2D"},
        {child, 223, "canvas"},
        {child, 114, "scriptEarly"},
        {child, 114, "scriptTieLow"},
        {root, 114, "scriptTieHigh"},
        {child, kTestComponentB, "childPlain"},
    };
    std::map<std::string, TestComponent*> made;
    for (const Entry& e : entries)
    {
        made[e.tag] = NewComponent(e.classID, e.tag);
        e.owner->AddComponentInternal(made[e.tag]);
    }
    ExecutionOrders().clear();
    // The two tie scripts get no entry and so fall back to 0, which gives -100, 0, 0, 100.
    ExecutionOrders()[made["scriptLate"]->GetInstanceID()] = 100;
    ExecutionOrders()[made["scriptEarly"]->GetInstanceID()] = -100;
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(
        [](Object* object)
        {
            auto found = ExecutionOrders().find(object->GetInstanceID());
            return found != ExecutionOrders().end() ? found->second : 0;
        });
    Journal().clear();

    root->Activate();
    // The function is static state of the queue and would otherwise stay in force for later tests.
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);

    std::vector<std::string> awakened;
    // Journal lines read tag, colon, call and mode, so "canvas:awake8" yields "canvas"; 8 is
    // kActivateAwakeFromLoad. Lines of other calls are left out.
    for (const std::string& line : Journal())
        if (line.find(":awake8") != std::string::npos)
            awakened.push_back(line.substr(0, line.find(':')));
    // Canvas, rigid bodies, 2D colliders, components (children's first, the child's transform
    // with them), root transforms, animators, then scripts by execution order and, for equal
    // orders, the higher instance ID first.
    const bool highIsHigher = made["scriptTieHigh"]->GetInstanceID() > made["scriptTieLow"]->GetInstanceID();
    // Which tie script has the higher instance ID is read at run time, so the test does not depend
    // on how IDs are handed out.
    EXPECT_EQ(awakened, (std::vector<std::string>{
                            "canvas", "rigidbody", "boxCollider2D", "childPlain", "rootPlain", "animator",
                            "scriptEarly", highIsHigher ? "scriptTieHigh" : "scriptTieLow",
                            highIsHigher ? "scriptTieLow" : "scriptTieHigh", "scriptLate"}));
    EXPECT_TRUE(root->IsActive());
    EXPECT_TRUE(child->IsActive());
    for (const auto& entry : made)
        EXPECT_EQ(entry.second->lastAwakeMode, kActivateAwakeFromLoad) << entry.first;
    DestroyTree(root);
}

TEST_F(ActivationTest, QueueBucketsByClass)
{
    GameObject* root = NewSceneObject("root");
    GameObject* child = NewSceneObject("child", root);
    TestComponent* plain = NewComponent(kTestComponentA, "plain");
    // The same plain object is passed under many class IDs, so the ID alone decides its bucket.
    // Class 4 is the exception: the transform's place in the hierarchy matters, giving 7 for a
    // root and 6 for a child. Lower buckets awaken earlier, as the previous test shows with canvas
    // (2) before rigid body (4) before script (10).
    const struct
    {
        ClassIDType classID;
        Object* object;
        int bucket;
    } cases[] = {
        {114, plain, 10},
        {156, plain, 9},
        {95, plain, 8},
        {54, plain, 4},
        {50, plain, 4},
        {61, plain, 5},
        {53, plain, 5},
        {223, plain, 2},
        {224, plain, 3},
        {1, plain, 6},
        {kTestComponentA, plain, 6},
        {5, plain, 0},
        {28, plain, 1},
        {18, plain, 1},
        {4, root->QueryComponentTransform(), 7},
        {4, child->QueryComponentTransform(), 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(c.classID, *c.object), c.bucket) << c.classID;

    // Items keep the order of adding; awaking skips objects that are gone.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    TestComponent* second = NewComponent(kTestComponentA, "second");
    TestComponent* gone = NewComponent(kTestComponentA, "gone");
    queue.Add(*second);
    queue.Add(*gone);
    queue.Add(*plain);
    EXPECT_TRUE(queue.IsInQueue(*gone));
    ASSERT_EQ(queue.GetBucket(6).size(), 3u);
    EXPECT_EQ(queue.GetBucket(6)[0].instanceID, second->GetInstanceID());
    EXPECT_EQ(queue.GetBucket(6)[0].classID, kTestComponentA);
    // Destroyed while still queued. The entry stores an instance ID, so the queue can find out
    // that the object no longer exists.
    Object::DestroySingleObject(gone);
    Journal().clear();
    queue.AwakeAll(kActivateAwakeFromLoad, false);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"second:awake8", "plain:awake8"}));
    Journal().clear();
    // AwakeAll left the entries in place, so the same bucket can be awakened again, here in mode
    // 0. This path sorts by ID, whereas the AwakeAll call above kept the order of adding.
    queue.AwakeBucket(6, kDefaultAwakeFromLoad);
    // Sorted by ascending instance ID.
    const bool plainFirst = plain->GetInstanceID() < second->GetInstanceID();
    EXPECT_EQ(Journal(), (std::vector<std::string>{plainFirst ? "plain:awake0" : "second:awake0",
                                                   plainFirst ? "second:awake0" : "plain:awake0"}));
    // Awakening does not empty the queue; Clear does.
    queue.Clear();
    EXPECT_TRUE(queue.GetBucket(6).empty());
    Object::DestroySingleObject(plain);
    Object::DestroySingleObject(second);
    DestroyTree(root);
}

TEST_F(ActivationTest, ReentrantActivationIsRefusedAndTheOuterOneFinishes)
{
    GameObject* go = NewSceneObject("go");
    TestComponent* rebel = NewComponent(kTestComponentA, "rebel");
    TestComponent* other = NewComponent(kTestComponentB, "other");
    go->AddComponentInternal(rebel);
    go->AddComponentInternal(other);
    go->Activate();
    // Runs in the middle of go's own deactivation walk and tries to switch the same object back
    // on.
    rebel->onDeactivate = [](TestComponent& self) { self.GetGameObject().SetSelfActive(true); };
    Journal().clear();

    go->SetSelfActive(false);
    // The nested call is refused with one error, and the outer walk still reaches the second
    // component.
    EXPECT_EQ(CountLogged(kReentryError), 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"rebel:deactivate0", "other:deactivate0"}));
    // The mark that causes the refusal must be gone after the walk, or later activations would be
    // refused as well.
    EXPECT_FALSE(go->IsActivating());
    EXPECT_FALSE(go->GetActiveGONode().IsInList());

    // A component awakened from the queue runs after the walk: it is not refused.
    rebel->onDeactivate = nullptr;
    // Gives the second half a cleared flag to start from, whatever the refused call did to it.
    go->SetActiveBitInternal(false);
    // Without this the error of the first half would be counted again below.
    objtest::LoggedMessages().clear();
    other->onAwake = [](TestComponent& self) { self.GetGameObject().SetSelfActive(true); };
    go->Activate();
    EXPECT_EQ(CountLogged(kReentryError), 0);
    EXPECT_TRUE(go->IsActive());
    other->onAwake = nullptr;
    DestroyTree(go);
}

TEST_F(ActivationTest, PersistentGameObjectIsNeverActive)
{
    GameObject* root = NewSceneObject("root");
    GameObject* child = NewSceneObject("child", root);
    TestComponent* component = NewComponent(kTestComponentA, "c");
    child->AddComponentInternal(component);
    child->SetIsPersistent(true);
    // The child's own flag is on and its parent becomes active, so persistence is the only thing
    // left that can keep it inactive.
    child->SetActiveBitInternal(true);
    root->Activate();
    EXPECT_TRUE(root->IsActive());
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(component->IsActive());
    // An activation would have left 8 here; 0 means that none reached the component.
    EXPECT_EQ(component->lastAwakeMode, 0);
    // Activating the child directly gives the same result as reaching it through its parent.
    child->Activate();
    EXPECT_FALSE(child->IsActive());
    // The flag-only query ignores persistence.
    EXPECT_TRUE(child->IsActiveIgnoreImplicitPrefab());
    child->SetIsPersistent(false);
    DestroyTree(root);
}

TEST_F(ActivationTest, ActivationFollowsTheParent)
{
    GameObject* root = NewSceneObject("root");
    GameObject* child = NewSceneObject("child", root);
    TestComponent* rootComponent = NewComponent(kTestComponentA, "r");
    TestComponent* childComponent = NewComponent(kTestComponentA, "c");
    root->AddComponentInternal(rootComponent);
    child->AddComponentInternal(childComponent);
    // Adding the components already awakened them once, so those lines are dropped.
    Journal().clear();

    // Under an inactive parent: the flag is set, nothing changes.
    child->Activate();
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsActiveIgnoreImplicitPrefab());
    EXPECT_TRUE(Journal().empty());

    // The child's flag was set above, so activating the root is enough to bring the child up with
    // it.
    root->Activate();
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(rootComponent->awakeCount, 2); // once when added, once activated
    EXPECT_EQ(childComponent->lastAwakeMode, kActivateAwakeFromLoad);

    // Deactivation tells the children's components first and passes the operation on.
    Journal().clear();
    root->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
    std::vector<std::string> deactivated;
    // Keeps only the deactivation lines, so other calls made on the way do not affect the
    // comparison.
    for (const std::string& line : Journal())
        if (line.find("deactivate") != std::string::npos)
            deactivated.push_back(line);
    // The suffix is the operation passed to Deactivate: 2 for kWillDestroyGameObjectDeactivate,
    // against the 0 that SetSelfActive(false) produced in the re-entrancy test.
    EXPECT_EQ(deactivated, (std::vector<std::string>{"c:deactivate2", "r:deactivate2"}));
    EXPECT_FALSE(child->IsActive());

    // Inactive only because of its parent: the flag clears and nobody is told.
    Journal().clear();
    // The child still has its own flag set, since deactivating the root changed only the child's
    // effective state.
    child->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(Journal().empty());
    DestroyTree(root);
}

TEST_F(ActivationTest, ReparentingUnderAnInactiveFatherDeactivates)
{
    GameObject* on = NewSceneObject("on");
    GameObject* off = NewSceneObject("off");
    GameObject* mover = NewSceneObject("mover");
    TestComponent* component = NewComponent(kTestComponentA, "m");
    mover->AddComponentInternal(component);
    on->Activate();
    mover->Activate();
    Journal().clear();

    // The mover's own flag stays on; only the new parent makes it inactive.
    mover->QueryComponentTransform()->SetParent(off->QueryComponentTransform(), Transform::kKeepLocalValues);
    EXPECT_FALSE(mover->IsActive());
    EXPECT_EQ(component->deactivateCount, 1);

    // Because that flag survived the first move, an active parent brings the mover back without
    // another Activate call.
    mover->QueryComponentTransform()->SetParent(on->QueryComponentTransform(), Transform::kKeepLocalValues);
    EXPECT_TRUE(mover->IsActive());
    EXPECT_EQ(component->lastAwakeMode, kActivateAwakeFromLoad);

    // Never asked: a change of parent does nothing.
    GameObject* fresh = NewGameObject("fresh");
    fresh->TransformParentHasChanged();
    // 255 is the cached value of an object whose activeness was never computed. It must survive
    // the change of parent.
    EXPECT_EQ(fresh->GetIsActiveCachedInternal(), 255);
    // The mover is a child of this object by now and goes with it.
    DestroyTree(on);
    DestroyTree(off);
    DestroyWithComponents(fresh);
}

TEST_F(ActivationTest, NeverComputedActivenessCountsAsChanged)
{
    GameObject* go = NewGameObject("fresh");
    TestComponent* component = NewComponent(kTestComponentA, "c");
    GameObject::AddComponentInternal(*go, *component);
    ASSERT_EQ(go->GetIsActiveCachedInternal(), 255);
    // The object computes as inactive, which differs from the cached 255. That counts as a change,
    // so the component is told of a deactivation although it was never active.
    go->ActivateAwakeRecursively(Zelva::kNormalDeactivate);
    EXPECT_EQ(component->deactivateCount, 1);
    DestroyWithComponents(go);
}

TEST_F(ActivationTest, DeprecatedRecursiveActivationSetsEveryFlag)
{
    GameObject* top = NewSceneObject("top");
    GameObject* middle = NewSceneObject("middle", top);
    GameObject* leaf = NewSceneObject("leaf", middle);
    TestComponent* leafComponent = NewComponent(kTestComponentA, "leaf");
    leaf->AddComponentInternal(leafComponent);

    // Under an inactive top: flags only.
    middle->SetActiveRecursivelyDeprecated(true);
    EXPECT_TRUE(middle->IsSelfActive());
    EXPECT_TRUE(leaf->IsSelfActive());
    EXPECT_FALSE(top->IsSelfActive());
    EXPECT_FALSE(leaf->IsActive());
    EXPECT_EQ(leafComponent->lastAwakeMode, 0);

    // Now the topmost object is active too, so the flags set earlier take effect down to the leaf.
    top->SetActiveRecursivelyDeprecated(true);
    EXPECT_TRUE(leaf->IsActive());
    EXPECT_EQ(leafComponent->lastAwakeMode, kActivateAwakeFromLoad);

    // Unlike SetActiveRecursivelyDeprecated, this does not recompute activeness, so flag and
    // cached state disagree afterwards.
    top->MarkActiveRecursively(false);
    EXPECT_FALSE(leaf->IsSelfActive());
    EXPECT_FALSE(top->IsSelfActive());
    // Flags only: the caches still say active.
    EXPECT_TRUE(leaf->IsActive());
    DestroyTree(top);
}

TEST_F(ActivationTest, ComponentAddedWhileTheQueueAwakensIsAwakenedOnAdding)
{
    GameObject* go = NewSceneObject("go");
    TestComponent* spawner = NewComponent(kTestComponentA, "spawner");
    go->AddComponentInternal(spawner);
    // Static so that the lambda can use it without a capture. It is reset on the next line because
    // a static keeps its value when the test is repeated in one process.
    static TestComponent* s_Spawned = nullptr;
    s_Spawned = nullptr;
    spawner->onAwake = [](TestComponent& self)
    {
        // Spawns once, and only in the activation pass (mode 8), not for an awake in another mode.
        if (s_Spawned == nullptr && self.lastAwakeMode == kActivateAwakeFromLoad)
        {
            s_Spawned = NewComponent(kTestComponentB, "spawned");
            self.GetGameObject().AddComponentInternal(s_Spawned);
        }
    };
    go->Activate();
    ASSERT_NE(s_Spawned, nullptr);
    // The game object already counts as active while its queue is awakening, so adding the
    // component awakens it at once in mode 8.
    EXPECT_EQ(s_Spawned->lastAwakeMode, kActivateAwakeFromLoad);
    // Exactly one awake shows that the running queue did not pick up the new component a second
    // time.
    EXPECT_EQ(s_Spawned->awakeCount, 1);
    spawner->onAwake = nullptr;
    DestroyTree(go);
}
