/*
 * Checks GameObject and its component list: default state, layers, tags, queries, messages, active
 * lists, copying, and the repair of damaged data after a load. The fixture builds a fresh message
 * table whose handlers write to static records, while test components write their own events to
 * the shared journal; tests compare those records and the logged messages with exact expectations.
 * Two ways of attaching matter throughout: the member AddComponentInternal awakens and announces a
 * component, whereas the static one only links it, which is how the repair tests build broken
 * states. Objects are destroyed by each test, as the fixture has no tear-down.
 */
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
int s_LayerMessages = 0;
void CountLayerMessage(void*, int, MessageData& data)
{
    // A layer change carries no argument, so both fields must arrive as zero.
    EXPECT_EQ(data.type, 0);
    EXPECT_EQ(data.data, 0);
    ++s_LayerMessages;
}

std::vector<std::string> s_ComponentMessages;
// Records one entry as receiver, message and argument, such as "a:OnDidAddComponent:b". The
// receiver can be cast without a check because this handler is registered for a class ID that
// NewComponent gives to TestComponent objects.
void RecordComponentMessage(void* receiver, int messageID, MessageData& data)
{
    // The argument is any component: only the test class has a tag.
    Component* argument = data.GetDataPtr<Component>();
    // A Transform, for example, is no TestComponent; casting it to read a tag would be undefined,
    // so it is recorded by its class name.
    const std::string name =
        argument->GetClassID() == kTestComponentA || argument->GetClassID() == kTestComponentB
            ? static_cast<TestComponent*>(argument)->Tag()
            : std::string(argument->GetClassName());
    s_ComponentMessages.push_back(static_cast<TestComponent*>(receiver)->Tag() + ":" +
                                  GameObject::GetMessageHandler().MessageIDToName(messageID) + ":" + name);
}

// Gives each test a sealed message table with three handlers on kTestComponentA and empty records.
// kTestComponentB has no handler here, which lets tests tell receivers from silent components.
class GameObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order is fixed: this empties the table, the registrations fill it, and
        // InitializeMessageHandlers seals it.
        BeginMessageRegistration();
        GameObject::RegisterMessageHandler(kTestComponentA, kLayerChanged, &CountLayerMessage, 0);
        // The last argument is the class ID of Component, matching the pointer that the handler
        // takes from the message.
        GameObject::RegisterMessageHandler(kTestComponentA, kDidAddComponent, &RecordComponentMessage, 2);
        GameObject::RegisterMessageHandler(kTestComponentA, kDidRemoveComponent, &RecordComponentMessage, 2);
        GameObject::InitializeMessageHandlers();
        // The log, the counters and the journal are static and would otherwise carry over entries
        // from the previous test.
        objtest::LoggedMessages().clear();
        s_LayerMessages = 0;
        s_ComponentMessages.clear();
        Journal().clear();
    }
};
} // namespace

TEST_F(GameObjectTest, NewGameObjectState)
{
    GameObject* go = NewGameObject("thing");
    EXPECT_EQ(go->GetComponentCount(), 0);
    EXPECT_EQ(go->GetTag(), 0u);
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_FALSE(go->IsSelfActive());
    // 255 marks the cached activity as not worked out yet; reading the object's own flag above
    // does not fill it.
    EXPECT_EQ(go->GetIsActiveCachedInternal(), 255);
    EXPECT_FALSE(go->IsActivating());
    EXPECT_FALSE(go->IsDestroying());
    // The mask is gathered from the components, and there are none.
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
    EXPECT_FALSE(go->GetActiveGONode().IsInList());
    EXPECT_STREQ(go->GetName(), "thing");
    EXPECT_STREQ(go->GetClassName(), "GameObject");
    DestroyWithComponents(go);
}

TEST_F(GameObjectTest, LayerRangeAndMask)
{
    GameObject* go = NewGameObject();
    // The layer message goes to components, so without this one nothing would be counted.
    go->AddComponentInternal(NewComponent(kTestComponentA, "a"));
    const char* kRangeError =
        "A game object can only be in one layer. The layer needs to be in the range [0...31]";
    struct Case
    {
        int layer;
        bool accepted;
        // The mask expected after the call; for a rejected layer it is the one left by the last
        // accepted call.
        uint32_t mask;
    };
    // Layer 31 gives 1 << 31, which is 0x80000000. The calls with 32 and -1 are refused on either
    // side of the range and leave it so. Layer 0 gives 0x1, and 5 gives 0x20 twice, the second
    // time without a change.
    const Case cases[] = {{31, true, 0x80000000u}, {32, false, 0x80000000u}, {-1, false, 0x80000000u},
                          {0, true, 0x1u},         {5, true, 0x20u},         {5, true, 0x20u}};
    int expectedErrors = 0;
    int expectedMessages = 0;
    for (const Case& c : cases)
    {
        go->SetLayer(c.layer);
        // Both counts run on through the cases: in the end there are two errors and four messages.
        expectedErrors += c.accepted ? 0 : 1;
        expectedMessages += c.accepted ? 1 : 0;
        EXPECT_EQ(CountLogged(kRangeError), expectedErrors) << c.layer;
        // Sent on every accepted call, also when the value did not change.
        EXPECT_EQ(s_LayerMessages, expectedMessages) << c.layer;
        EXPECT_EQ(go->GetLayerMask(), c.mask) << c.layer;
    }
    EXPECT_EQ(go->GetLayer(), 5u);
    DestroyWithComponents(go);
}

TEST_F(GameObjectTest, QueriesOverTheComponentList)
{
    GameObject* go = NewGameObject();
    GameObject* other = NewGameObject();
    // The order b, d, a is deliberate: the derived component stands before the exact one, so the
    // derived and the exact query for kTestComponentA must give different answers.
    TestComponent* b = NewComponent(kTestComponentB, "b");
    TestComponent* d = NewComponent(kTestDerivedFromA, "d");
    TestComponent* a = NewComponent(kTestComponentA, "a");
    go->AddComponentInternal(b);
    go->AddComponentInternal(d);
    go->AddComponentInternal(a);
    TestComponent* foreign = NewComponent(kTestComponentA, "x");
    other->AddComponentInternal(foreign);

    EXPECT_EQ(go->GetComponentIndex(a), 2);
    // A component of the same class on another game object is not found: the index goes by the
    // pointer, not by the class.
    EXPECT_EQ(go->GetComponentIndex(foreign), -1);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), kTestDerivedFromA);
    // Everything derives from Component: the first entry.
    EXPECT_EQ(go->QueryComponentImplementation(2), b);
    // No entry has the class ID of Component itself, so the exact query finds nothing where the
    // derived one found b.
    EXPECT_EQ(go->QueryComponentExactTypeImplementation(2), nullptr);
    EXPECT_EQ(go->QueryComponentImplementation(kTestComponentA), d);
    EXPECT_EQ(go->QueryComponentExactTypeImplementation(kTestComponentA), a);
    EXPECT_EQ(go->QueryComponentImplementation(kTestComponentC), nullptr);
    // Counts d and a; b is no kTestComponentA.
    EXPECT_EQ(go->CountDerivedComponents(kTestComponentA), 2);
    EXPECT_EQ(go->CountDerivedComponents(2), 3);
    EXPECT_EQ(go->QueryComponentTransform(), nullptr);

    EXPECT_EQ(go->FindConflictingComponentPtr(kTestComponentC), nullptr);
    // The object need not have a kTestComponentC: the question is whether one could be added. The
    // rule also covers derived classes, so d is reported, being the first match in the list.
    SetConflictingComponents(kTestComponentC, {kTestComponentA});
    EXPECT_EQ(go->FindConflictingComponentPtr(kTestComponentC), d);
    EXPECT_TRUE(go->HasConflictingComponents(kTestComponentC));
    // The conflict table belongs to the class and not to this object, so it is emptied again for
    // other tests.
    SetConflictingComponents(kTestComponentC, {});
    EXPECT_FALSE(go->HasConflictingComponents(kTestComponentC));

    // A component's name is its game object's; without one, its class name.
    other->SetName("renamed");
    EXPECT_STREQ(foreign->GetName(), "renamed");
    // Naming a component renames its game object, so every component on it then shows the new
    // name.
    foreign->SetName("again");
    EXPECT_STREQ(other->GetName(), "again");
    EXPECT_EQ(foreign->GetGameObjectInstanceID(), other->GetInstanceID());
    TestComponent* loose = NewComponent(kTestComponentB, "loose");
    EXPECT_STREQ(loose->GetName(), "TestComponentB");
    // With no game object there is nothing to rename; the call must simply do nothing.
    loose->SetName("ignored");
    EXPECT_EQ(loose->GetGameObjectInstanceID(), 0);
    EXPECT_FALSE(loose->IsActive());
    Object::DestroySingleObject(loose);
    DestroyWithComponents(go);
    DestroyWithComponents(other);
}

TEST_F(GameObjectTest, AddingAndRemovingAnnounceToTheComponents)
{
    GameObject* go = NewGameObject();
    // Set before the first addition, so that the component can be seen to take the flags over.
    go->SetHideFlags(5);
    TestComponent* a = NewComponent(kTestComponentA, "a");
    go->AddComponentInternal(a);
    EXPECT_EQ(a->GetGameObjectPtr(), go);
    EXPECT_EQ(a->GetHideFlags(), 5);
    // The game object is inactive, so the awake call comes with mode 0 and not with the activation
    // mode.
    EXPECT_EQ(a->lastAwakeMode, 0);
    EXPECT_EQ(go->GetComponentContainerInternal().capacity(), 1u);

    go->Activate();
    TestComponent* a2 = NewComponent(kTestComponentA, "a2");
    TestComponent* b = NewComponent(kTestComponentB, "b");
    // Drops the message that a received about its own addition.
    s_ComponentMessages.clear();
    go->AddComponentInternal(a2);
    go->AddComponentInternal(b);
    // Awakened with the activation mode on an active game object.
    EXPECT_EQ(b->lastAwakeMode, kActivateAwakeFromLoad);
    // The capacity grows 1, 2, 4 as the three components arrive, so the third leaves one place
    // free.
    EXPECT_EQ(go->GetComponentContainerInternal().capacity(), 4u);
    // The new component is already in the list when the message goes out, so a2 hears of itself.
    // Receivers follow the list order, and b, without a handler, leaves no entry as a receiver.
    EXPECT_EQ(s_ComponentMessages,
              (std::vector<std::string>{"a:OnDidAddComponent:a2", "a2:OnDidAddComponent:a2",
                                        "a:OnDidAddComponent:b", "a2:OnDidAddComponent:b"}));

    s_ComponentMessages.clear();
    // By the time of the message the component is out of the list, so a does not hear of its own
    // removal. It is not destroyed either; the test does that at the end.
    go->RemoveComponentAtIndex(0);
    EXPECT_EQ(a->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), a2);
    EXPECT_EQ(s_ComponentMessages, (std::vector<std::string>{"a2:OnDidRemoveComponent:a"}));

    // The plain forms change the list and the link only.
    s_ComponentMessages.clear();
    GameObject::RemoveComponentFromGameObjectInternal(*b);
    EXPECT_EQ(b->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 1);
    // The static form appends, so b comes back behind a2 at index 1.
    GameObject::AddComponentInternal(*go, *b);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), b);
    EXPECT_EQ(b->GetGameObjectPtr(), go);
    EXPECT_TRUE(s_ComponentMessages.empty());

    // Hide flags pass on to every component.
    const int before = b->hideFlagCalls;
    go->SetHideFlags(0x41);
    // The bit 0x40 is not kept: 0x41 reads back as 1.
    EXPECT_EQ(go->GetHideFlags(), 1);
    EXPECT_EQ(b->hideFlagCalls, before + 1);
    EXPECT_EQ(a2->GetHideFlags(), 1);
    Object::DestroySingleObject(a);
    DestroyWithComponents(go);
}

TEST_F(GameObjectTest, ActiveListsFollowActivityAndTag)
{
    // Two linked lists, one for tagged and one for untagged active objects. A node names its game
    // object through owner, and next of the list head is the front.
    GameObject::ActiveGameObjectLists* lists = GameObject::GetActiveGameObjectLists();
    ASSERT_NE(lists, nullptr);
    GameObject* first = NewGameObject("first");
    GameObject* second = NewGameObject("second");
    first->Activate();
    second->Activate();
    // Insertion at the front: the back holds the one that became active first.
    EXPECT_EQ(lists->untagged.next->owner, second);
    EXPECT_EQ(lists->untagged.next->next->owner, first);

    // A tag other than 0 moves an active object to the other list at once, without a new
    // activation.
    first->SetTag(3);
    EXPECT_EQ(lists->tagged.next->owner, first);
    EXPECT_EQ(lists->untagged.next->owner, second);
    EXPECT_EQ(s_LayerMessages, 0); // no component here

    first->SetTag(0);
    EXPECT_EQ(lists->untagged.next->owner, first);
    // The same tag again still moves it to the front.
    second->SetTag(0);
    EXPECT_EQ(lists->untagged.next->owner, second);

    second->Deactivate(Zelva::kNormalDeactivate);
    // Deactivation alone unlinks the node; no separate update is needed.
    EXPECT_FALSE(second->GetActiveGONode().IsInList());
    EXPECT_EQ(lists->untagged.next->owner, first);
    DestroyWithComponents(first);
    DestroyWithComponents(second);
}

TEST_F(GameObjectTest, NameCallbacksCopyAndDestroyNotices)
{
    // Lambdas passed as plain function pointers cannot capture, so the counters are static. They
    // are set to zero by hand, since the initializers run once per process while the test may be
    // repeated.
    static int s_NameCalls = 0;
    static int s_DestroyedCalls = 0;
    s_NameCalls = 0;
    s_DestroyedCalls = 0;
    GameObject::RegisterSetGONameCallback([](GameObject&) { ++s_NameCalls; });
    GameObject::RegisterDestroyedCallback([](GameObject&) { ++s_DestroyedCalls; });
    GameObject* go = NewGameObject("one");
    // Comes from the SetName call inside NewGameObject.
    EXPECT_EQ(s_NameCalls, 1);
    // An awake also announces the name, although it has not changed.
    go->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(s_NameCalls, 2);
    GameObject::InvokeDestroyedCallback(go);
    EXPECT_EQ(s_DestroyedCalls, 1);
    // Null takes a callback out. The pointers are shared by the whole process, so leaving them
    // would make later tests run these lambdas.
    GameObject::RegisterSetGONameCallback(nullptr);
    GameObject::RegisterDestroyedCallback(nullptr);
    GameObject::InvokeDestroyedCallback(go);
    EXPECT_EQ(s_DestroyedCalls, 1);

    go->SetLayer(7);
    go->SetTag(2);
    go->Activate();
    // The IsActive call after this fills the cached activity of the copy, so that the check for
    // 255 below proves that copying throws it away.
    GameObject* copy = NewGameObject("copy");
    (void)copy->IsActive();
    // Copies from go to the argument. The active flag is among the copied values, which makes the
    // activity cached in the target stale.
    go->CopyProperties(*copy);
    EXPECT_EQ(copy->GetLayer(), 7u);
    EXPECT_EQ(copy->GetTag(), 2u);
    EXPECT_TRUE(copy->IsSelfActive());
    EXPECT_STREQ(copy->GetName(), "one");
    EXPECT_EQ(copy->GetIsActiveCachedInternal(), 255);
    // Components are not part of the properties.
    EXPECT_EQ(copy->GetComponentCount(), 0);

    // Returns layer and tag to their defaults but keeps the name.
    go->Reset();
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_EQ(go->GetTag(), 0u);
    EXPECT_STREQ(go->GetName(), "one");

    go->AddComponentInternal(NewComponent(kTestComponentB, "b1"));
    go->AddComponentInternal(NewComponent(kTestComponentB, "b2"));
    // Adding has already written awake entries to the journal; they are dropped so the comparison
    // sees just the notices.
    Journal().clear();
    // Marks the object and notifies the components in list order. Nothing is freed here, so the
    // ordinary destruction still follows.
    go->WillDestroyGameObject();
    EXPECT_TRUE(go->IsDestroying());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"b1:willDestroy", "b2:willDestroy"}));
    DestroyWithComponents(go);
    DestroyWithComponents(copy);
}

TEST_F(GameObjectTest, ConsistencyRepairOfListAndOwnerLinks)
{
    GameObject* go = NewGameObject("broken");
    GameObject* other = NewGameObject("other");
    TestComponent* a = NewComponent(kTestComponentA, "a");
    TestComponent* b = NewComponent(kTestComponentB, "b");
    TestComponent* stolen = NewComponent(kTestComponentC, "stolen");
    TestComponent* orphan = NewComponent(kTestComponentB, "orphan");
    // The static form keeps the set-up silent: nothing awakens and no message is sent while the
    // state is being broken.
    GameObject::AddComponentInternal(*go, *a);
    GameObject::AddComponentInternal(*go, *b);
    GameObject::AddComponentInternal(*other, *stolen);
    // Six entries result: a and b in order, then a again, stolen, orphan under a wrong class ID,
    // and an empty one.
    GameObject::Container& list = go->GetComponentContainerInternal();
    list.push_back({kTestComponentA, a});       // duplicate
    list.push_back({kTestComponentC, stolen});  // belongs to another game object
    list.push_back({kTestComponentA, orphan});  // no owner, stale class ID
    list.push_back({kTestComponentB, nullptr}); // missing component
    static GameObject* s_Repaired = nullptr;
    s_Repaired = nullptr;
    // Takes the place of the engine's addition of a missing component. It notes the request for
    // class 4, the Transform, and returns null, so the list checked below holds no added
    // component.
    Zelva::SetAddComponentUncheckedHook(
        [](GameObject& target, ClassIDType classID) -> Component*
        {
            EXPECT_EQ(classID, 4);
            s_Repaired = &target;
            return nullptr;
        });

    go->CheckConsistency();
    EXPECT_EQ(
        CountLogged("Object GameObject (named 'broken') has multiple entries of the same TestComponentA "
                    "component. Removing it!"),
        1);
    EXPECT_EQ(
        CountLogged("Component TestComponentB could not be loaded when loading game object. Cleaning up!"),
        1);
    // The message gives the orphan's real class, not the kTestComponentA written in its entry.
    EXPECT_EQ(CountLogged("Component (TestComponentB) has a broken GameObject reference. Fixing!"), 1);
    EXPECT_EQ(CountLogged("Failed to load component (TestComponentC)! Removing it!"), 1);
    EXPECT_EQ(CountLogged("Transform component could not be found on game object. Adding one!"), 1);
    EXPECT_EQ(s_Repaired, go);
    EXPECT_EQ(CountLogged("could not be loaded"), 1);
    // Of six entries the duplicate, the stolen one and the empty one go, which leaves three in
    // their old order.
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), a);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), b);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), orphan);
    // The stale class ID is corrected along with the owner link.
    EXPECT_EQ(go->GetComponentClassIDAtIndex(2), kTestComponentB);
    EXPECT_EQ(orphan->GetGameObjectPtr(), go);
    // The other game object keeps its component, hidden.
    EXPECT_EQ(stolen->GetGameObjectPtr(), other);
    EXPECT_EQ(other->GetComponentPtrAtIndex(0), stolen);
    // The rejected component is not unlinked from its real owner; it just gets these hide flags.
    EXPECT_EQ(stolen->GetHideFlags(), 61);
    // The hook is shared by the process; the next test relies on the engine's own addition of a
    // Transform.
    Zelva::SetAddComponentUncheckedHook(nullptr);

    // A component that its game object does not list is appended.
    objtest::LoggedMessages().clear();
    // The orphan is the last entry, so this removes it from the list while its owner link stays.
    go->GetComponentContainerInternal().pop_back();
    // Here the component runs the check, not the game object, and it puts itself back at the end,
    // at index 2.
    orphan->CheckConsistency();
    EXPECT_EQ(
        CountLogged("CheckConsistency: GameObject does not reference component TestComponentB. Fixing."), 1);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), orphan);
    DestroyWithComponents(go);
    DestroyWithComponents(other);
}

TEST_F(GameObjectTest, LoadRepairDropsDamagedReferencesAndRelistsWhatNamesItsOwnerBeforeAnythingWakes)
{
    // A load's damaged references as the file's reader leaves them, repaired by the awake of
    // the load before any object wakes; each repair is one warning naming the game object.
    GameObject* go = NewSceneObject("Damaged");
    GameObject* other = NewSceneObject("Other");
    TestComponent* lost = NewComponent(kTestComponentA, "lost");   // its entry did not resolve
    TestComponent* stolen = NewComponent(kTestComponentB, "stolen"); // another's, listed here
    TestComponent* unlinked = NewComponent(kTestComponentB, "unlinked");
    TestComponent* relabeled = NewComponent(kTestComponentA, "relabeled");
    GameObject::AddComponentInternal(*other, *stolen);
    GameObject::AddComponentInternal(*go, *relabeled);
    // Sets the owner link alone: lost names go, but no entry of go leads to it.
    lost->SetGameObjectInternal(go);
    GameObject::Container& list = go->GetComponentContainerInternal();
    list.push_back({kTestComponentA, nullptr});     // lost's entry
    list.push_back({kTestComponentC, nullptr});     // nothing names this game object for it
    list.push_back({kTestComponentB, stolen});
    list.push_back({kTestComponentB, unlinked});
    list.push_back({kTestComponentB, relabeled});   // listed twice
    // Index 0 is the transform that NewSceneObject added, so relabeled stands at index 1.
    list[1].classID = kTestComponentB;              // relabeled's first entry names another class
    // The hierarchy: a child whose father's entry did not resolve, and a pair of transforms
    // that name each other as father (the second's entry of the first resolved elsewhere).
    GameObject* child = NewSceneObject("Child");
    Transform* father = go->QueryComponentTransform();
    // The child still names its father, while the father has an empty place where the child
    // belongs.
    child->QueryComponentTransform()->GetParentPtrInternal() = father;
    father->GetChildrenInternal().push_back(nullptr);
    Transform* first = NewSceneObject("First")->QueryComponentTransform();
    Transform* second = NewSceneObject("Second")->QueryComponentTransform();
    // Neither is in the other's list of children, so repair must both break the ring and list the
    // one that stays below.
    first->GetParentPtrInternal() = second;
    second->GetParentPtrInternal() = first;

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (GameObject* g : {go, other, child, first->GetGameObjectPtr(), second->GetGameObjectPtr()})
    {
        queue.Add(*g);
        // Goes by the component lists with their damage, so empty entries have to be skipped.
        for (int i = 0; i < g->GetComponentCount(); ++i)
            if (Component* c = g->GetComponentPtrAtIndex(i))
                queue.Add(*c);
    }
    // The loop above cannot reach lost, as no list contains it.
    for (TestComponent* c : {lost, unlinked})
        queue.Add(*c);
    Journal().clear();
    queue.PersistentManagerAwakeFromLoad();

    // Seven entries become four. The transform, relabeled and unlinked stay; two empty entries,
    // stolen and the second relabeled go; lost is appended at the end instead of returning to its
    // old place.
    ASSERT_EQ(go->GetComponentCount(), 4);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), father);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), relabeled);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), kTestComponentA);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), unlinked);
    EXPECT_EQ(unlinked->GetGameObjectPtr(), go);
    EXPECT_EQ(go->GetComponentPtrAtIndex(3), lost);
    // The real owner's list is untouched: its transform at 0, stolen at 1.
    EXPECT_EQ(other->GetComponentPtrAtIndex(1), stolen);
    // The empty place does not remain beside the child that is listed again.
    ASSERT_EQ(father->GetChildrenInternal().size(), 1u);
    EXPECT_EQ(father->GetChildrenInternal()[0], child->QueryComponentTransform());
    // Either transform may be the one that is cut loose, so the test asks for exactly one root and
    // then works out which it is.
    EXPECT_TRUE((first->GetParent() == nullptr) != (second->GetParent() == nullptr)) << "one of them is a root";
    const Transform* root = first->GetParent() == nullptr ? first : second;
    const Transform* below = root == first ? second : first;
    ASSERT_EQ(root->GetChildrenInternal().size(), 1u);
    EXPECT_EQ(root->GetChildrenInternal()[0], below);
    // The three are the transforms of Damaged and Other and the one released from the ring; Child
    // and the remaining one have parents.
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kRootTransformQueue).size(), 3u) << "the new root joins them";

    const std::vector<std::string> expected = {
        "The game object 'Damaged' lists its TestComponentA as a TestComponentB (damaged data); the entry is "
        "corrected.",
        "The game object 'Damaged' lists a TestComponentB component that belongs to another game object (damaged "
        "data); the entry is dropped.",
        "The TestComponentB of 'Damaged' lost its game object (damaged data); it is linked back.",
        "The game object 'Damaged' lists a TestComponentB component that is listed twice (damaged data); the entry "
        "is dropped.",
        "The transform of 'Damaged' had a damaged reference to its child 'Child'; the child is listed again.",
        "The game object 'Damaged' had a damaged reference to its TestComponentA; it is listed again.",
        "The game object 'Damaged' lists a TestComponentC component that could not be loaded (damaged data); the "
        "entry is dropped.",
    };
    // Each text must occur once. The two messages about the ring are matched below without a name,
    // because that depends on which transform became the root.
    for (const std::string& line : expected)
        EXPECT_EQ(CountLogged(line), 1) << line;
    EXPECT_EQ(CountLogged("is its own ancestor (damaged data); it becomes a root."), 1);
    EXPECT_EQ(CountLogged("is missing from its parent's children (damaged data); it is listed there again."), 1);
    // Seven named lines and two for the ring make nine, so an extra warning would fail here too.
    EXPECT_EQ(objtest::LoggedMessages().size(), expected.size() + 2) << "one line per repair";
    // The journal entry ends with the awake mode, so the comparison stops at the prefix.
    EXPECT_EQ(std::count_if(Journal().begin(), Journal().end(),
                            [](const std::string& entry) { return entry.rfind("lost:awake", 0) == 0; }),
              1)
        << "the relisted one wakes";

    // DestroyWithComponents does not look at the hierarchy, so links between the transforms are
    // cut by hand before any of them is destroyed.
    father->GetChildrenInternal().clear();
    child->QueryComponentTransform()->GetParentPtrInternal() = nullptr;
    first->GetChildrenInternal().clear();
    second->GetChildrenInternal().clear();
    first->GetParentPtrInternal() = second->GetParentPtrInternal() = nullptr;
    for (GameObject* g : {go, other, child, first->GetGameObjectPtr(), second->GetGameObjectPtr()})
        DestroyWithComponents(g);
}

namespace
{
// A game object built as a load leaves it: entries and owner links, no messages.
GameObject* LoadedGameObject(const std::vector<Component*>& components)
{
    // Unlike NewSceneObject this adds no transform, so the given components are the whole list, in
    // the given order.
    GameObject* go = NewGameObject("loaded");
    for (Component* component : components)
        GameObject::AddComponentInternal(*go, *component);
    return go;
}

template <typename T> T* LooseTransform()
{
    // Passing null leaves the transform without an owner until LoadedGameObject links it.
    return NewTransformOf<T>(nullptr);
}

} // namespace

TEST_F(GameObjectTest, RepairPutsTheTransformFirst)
{
    // A RectTransform as the third entry is exchanged with the first.
    TestComponent* a = NewComponent(kTestComponentA, "a");
    TestComponent* b = NewComponent(kTestComponentB, "b");
    RectTransform* rect = LooseTransform<RectTransform>();
    GameObject* go = LoadedGameObject({a, b, rect});
    go->CheckConsistency();
    // An exchange, not a shift: (a, b, rect) becomes (rect, b, a), so b keeps its place and a goes
    // last.
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), b);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), a);
    EXPECT_EQ(go->QueryComponentTransform(), rect);
    // Reordering is no damage, so nothing is logged.
    EXPECT_TRUE(objtest::LoggedMessages().empty());
    DestroyWithComponents(go);

    // No transform: the engine's unchecked addition adds one, which ends up first (new
    // Transform, B, A), with one error.
    TransformFactoryScope transformFactory;
    a = NewComponent(kTestComponentA, "a");
    b = NewComponent(kTestComponentB, "b");
    // The list starts as (a, b). The added Transform comes in as the third entry and is then
    // exchanged with the first, which gives (Transform, b, a). The factory scope above lets the
    // engine create it.
    go = LoadedGameObject({a, b});
    go->CheckConsistency();
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(0), 4);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), b);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), a);
    ASSERT_EQ(objtest::LoggedMessages().size(), 1u);
    EXPECT_NE(objtest::LoggedMessages()[0].find(
                  "Transform component could not be found on game object. Adding one!"),
              std::string::npos);
    DestroyWithComponents(go);
}

TEST_F(GameObjectTest, RepairMergesTransformsByTheirKinds)
{
    const char* kMerged = "GameObject has multiple Transform components! Merged into single one.";
    // RectTransform first, Transform later: the RectTransform stays (the later one is merged
    // into it with its values).
    {
        RectTransform* rect = LooseTransform<RectTransform>();
        Transform* plain = LooseTransform<Transform>();
        // The scale is set on the transform that will disappear, so finding 2 on the survivor
        // proves that the values were carried over.
        plain->SetLocalScaleWithoutNotification(Vector3f(2.0f, 2.0f, 2.0f));
        GameObject* go = LoadedGameObject({rect, plain});
        // The same text is counted in both blocks, so each one starts from an empty log.
        objtest::LoggedMessages().clear();
        go->CheckConsistency();
        ASSERT_EQ(go->GetComponentCount(), 1);
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
        EXPECT_EQ(rect->GetLocalScale().x, 2.0f);
        EXPECT_EQ(CountLogged(kMerged), 1);
        DestroyWithComponents(go);
    }
    // Transform first, RectTransform later: the later RectTransform stays with the first one's
    // values copied, the anchored position following the local position.
    {
        Transform* plain = LooseTransform<Transform>();
        RectTransform* rect = LooseTransform<RectTransform>();
        TestComponent* a = NewComponent(kTestComponentA, "a");
        // Three different numbers, so a mixed-up axis would show: x and y are looked for in the
        // anchored position, z in the local one.
        plain->SetLocalPositionWithoutNotification(Vector3f(3.0f, 4.0f, 5.0f));
        plain->SetLocalRotationWithoutNotification(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
        GameObject* go = LoadedGameObject({plain, a, rect});
        objtest::LoggedMessages().clear();
        go->CheckConsistency();
        ASSERT_EQ(go->GetComponentCount(), 2);
        // The survivor was the third entry and takes the first place, while the component between
        // them stays behind it.
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
        EXPECT_EQ(go->GetComponentPtrAtIndex(1), a);
        EXPECT_EQ(rect->GetAnchoredPosition().x, 3.0f);
        EXPECT_EQ(rect->GetAnchoredPosition().y, 4.0f);
        EXPECT_EQ(rect->GetLocalPosition().z, 5.0f);
        EXPECT_EQ(rect->GetLocalRotation().z, 1.0f);
        // Asks for the bits 0x01, 0x02 and 0x08 to be set together: the merge must leave the
        // copied values marked as changed. Other bits may be set as well.
        EXPECT_EQ(rect->GetPendingChangeMaskInternal() & 0x0B, 0x0B);
        EXPECT_EQ(CountLogged(kMerged), 1);
        DestroyWithComponents(go);
    }
}

TEST_F(GameObjectTest, MergeMovesFatherAndChildren)
{
    GameObject* father = NewSceneObject("father");
    GameObject* kid1 = NewSceneObject("kid1");
    GameObject* kid2 = NewSceneObject("kid2");
    Transform* first = LooseTransform<Transform>();
    Transform* second = LooseTransform<Transform>();
    GameObject* go = LoadedGameObject({first, second});
    // The first transform is a child of father; each transform has one child.
    Transform* fatherTransform = father->QueryComponentTransform();
    // The links are written directly in both directions, parent to child and child to parent, to
    // build the hierarchy of two transforms that share one game object.
    fatherTransform->GetChildrenInternal().push_back(first);
    first->GetParentPtrInternal() = fatherTransform;
    first->GetChildrenInternal().push_back(kid1->QueryComponentTransform());
    kid1->QueryComponentTransform()->GetParentPtrInternal() = first;
    second->GetChildrenInternal().push_back(kid2->QueryComponentTransform());
    kid2->QueryComponentTransform()->GetParentPtrInternal() = second;

    go->CheckConsistency();
    // Same class: the later one is merged into the first and destroyed.
    ASSERT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(first->GetParent(), fatherTransform);
    // The children of the merged transform are appended after the survivor's own, so kid1 stays
    // first.
    ASSERT_EQ(first->GetChildrenCount(), 2);
    EXPECT_EQ(&first->GetChild(0), kid1->QueryComponentTransform());
    EXPECT_EQ(&first->GetChild(1), kid2->QueryComponentTransform());
    // The child's link upwards has to move too; otherwise it would point to the destroyed
    // transform.
    EXPECT_EQ(kid2->QueryComponentTransform()->GetParent(), first);
    // One call is enough: go hangs below father and both kids now hang below go.
    DestroyTree(father);
}

TEST_F(GameObjectTest, PersistentGameObjectKeepsItsTransforms)
{
    Transform* first = LooseTransform<Transform>();
    Transform* second = LooseTransform<Transform>();
    GameObject* go = LoadedGameObject({first, second});
    go->SetIsPersistent(true);
    // False says that the transforms were not unique. With the second argument false, a persistent
    // object is left as it is.
    EXPECT_FALSE(go->EnsureUniqueTransform(false, false));
    EXPECT_EQ(go->GetComponentCount(), 2);
    // The full check does not allow merging on a persistent object either; it logs an error and
    // keeps both.
    go->CheckConsistency();
    EXPECT_EQ(CountLogged(
                  "Prefab has multiple Transform components! Removing them automatically would not be safe."),
              1);
    EXPECT_EQ(go->GetComponentCount(), 2);
    // With merging allowed the persistent one merges too.
    EXPECT_FALSE(go->EnsureUniqueTransform(false, true));
    // The call merged the two but still answered false, because the result describes the state it
    // found. The next call, which finds a single transform, answers true.
    EXPECT_EQ(go->GetComponentCount(), 1);
    go->SetIsPersistent(false);
    EXPECT_TRUE(go->EnsureUniqueTransform(false, false));
    DestroyWithComponents(go);
}

namespace
{
// Writes each enabling, disabling and manager call to the journal, so a test can check their order
// and not just the final state.
class RecordingBehaviour : public Behaviour
{
public:
    RecordingBehaviour(const char* tag) : Behaviour(kMemBaseObject, kCreateObjectDefault), m_Tag(tag) {}
    ClassIDType GetClassIDVirtualInternal() const override { return 8; }
    void SetEnabled(bool enabled) override
    {
        // Written before the base class acts, so ":disable" stands in front of the ":remove" that
        // the base call brings about.
        Journal().push_back(m_Tag + (enabled ? ":enable" : ":disable"));
        Behaviour::SetEnabled(enabled);
    }
    // Does not call the base class, yet IsAddedToManager turns true in the test below, so that
    // state is kept outside this hook.
    void AddToManager() override { Journal().push_back(m_Tag + ":add"); }
    void RemoveFromManager() override { Journal().push_back(m_Tag + ":remove"); }

private:
    std::string m_Tag;
};

RecordingBehaviour* NewBehaviour(const char* tag)
{
    void* memory = malloc_internal(sizeof(RecordingBehaviour), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    // Built in place in engine memory, then given its instance ID and class ID, since no class
    // factory makes this type.
    auto* behaviour = new (memory) RecordingBehaviour(tag);
    Object::AllocateAndAssignInstanceID(behaviour);
    Object::CalculateCachedClassID(behaviour);
    return behaviour;
}
} // namespace

TEST_F(GameObjectTest, SwappingReEnablesEnabledBehavioursOnly)
{
    // Paired with CleanupClass at the end of the test.
    Behaviour::InitializeClass();
    GameObject* go = NewSceneObject("go");
    RecordingBehaviour* enabled = NewBehaviour("on");
    RecordingBehaviour* disabled = NewBehaviour("off");
    TestComponent* plain = NewComponent(kTestComponentA, "plain");
    // Index 0 belongs to the transform, so enabled, disabled and plain get 1, 2 and 3.
    go->AddComponentInternal(enabled);
    go->AddComponentInternal(disabled);
    go->AddComponentInternal(plain);
    // The game object is still inactive, so the behaviour joins its manager at Activate.
    enabled->SetEnabled(true);
    disabled->SetEnabled(false);
    go->Activate();
    // If it were not in the manager now, the swap would have nothing to take off and put back.
    ASSERT_TRUE(enabled->IsAddedToManager());
    Journal().clear();

    go->SwapComponents(1, 3);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), plain);
    EXPECT_EQ(go->GetComponentPtrAtIndex(3), enabled);
    // The class ID stored in the entry must move together with the pointer.
    EXPECT_EQ(go->GetComponentClassIDAtIndex(3), 8);
    // Off and on again, so its place in the update lists follows the new order.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"on:disable", "on:remove", "on:enable", "on:add"}));
    EXPECT_TRUE(enabled->IsAddedToManager());

    Journal().clear();
    // After the first swap, index 1 holds plain and 2 holds disabled. Neither is an enabled
    // behaviour, so the exchange must leave no trace in the journal.
    go->SwapComponents(2, 1);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), disabled);
    EXPECT_TRUE(Journal().empty());
    // Deactivating first takes the enabled behaviour out of its manager before it is destroyed.
    go->Deactivate(Zelva::kNormalDeactivate);
    DestroyWithComponents(go);
    Behaviour::CleanupClass();
}

TEST_F(GameObjectTest, CleanupFreesListsAndTablesAndSetUpRebuildsThem)
{
    GameObject* go = NewGameObject("listed");
    go->Activate();
    // The node must be in a list now, or finding it unlinked after the cleanup would prove
    // nothing.
    ASSERT_TRUE(go->GetActiveGONode().IsInList());
    GameObject::CleanupClass();
    EXPECT_EQ(GameObject::GetActiveGameObjectLists(), nullptr);
    EXPECT_EQ(GameObject::GetMessageHandlerPtr(), nullptr);
    // The object outlives the lists, so its node must be unlinked; otherwise it would keep
    // pointing into freed list heads.
    EXPECT_FALSE(go->GetActiveGONode().IsInList());
    // Sending without tables does nothing.
    MessageData data;
    go->SendMessageAny(kLayerChanged, data);
    EXPECT_FALSE(go->WillHandleMessage(kLayerChanged));

    // Brings back the lists; the message tables need the two calls after it. Later tests use both,
    // so the rebuild also restores the shared state.
    GameObject::InitializeClass();
    BeginMessageRegistration();
    GameObject::InitializeMessageHandlers();
    ASSERT_NE(GameObject::GetActiveGameObjectLists(), nullptr);
    // The new lists start empty and do not know of objects activated earlier. The update enters go
    // again because it is still active.
    go->UpdateActiveGONode();
    EXPECT_EQ(GameObject::GetActiveGameObjectLists()->untagged.next->owner, go);
    EXPECT_EQ(GameObject::GetMessageHandler().GetMessageCount(), 68);
    DestroyWithComponents(go);
}
