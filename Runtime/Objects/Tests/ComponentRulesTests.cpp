/*
 * Checks which components a game object accepts, which ones it may lose, and how destruction
 * carries this out. CanAddComponent turns the requirement and conflict tables into a plan of
 * classes to add or a refusal, and CanRemoveComponent refuses while another component depends on
 * the one to go. These checks and AddComponent report through an error string, whereas
 * DestroyObjectHighLevel and AddComponentsByName write to the shared log, which SetUp clears so
 * that a test counts its own messages. The large destruction test needs the deletion thread
 * started before it destroys anything and waited for before it reads the results.
 */
#include "Platform/Win32/Thread.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
int CountLogged(const std::string& text)
{
    int count = 0;
    for (const std::string& line : objtest::LoggedMessages())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

class ComponentRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGameObjectClasses();
        objtest::LoggedMessages().clear();
    }
};

// The index of a component is its place in the list: {4, 54, 59} gives the Transform 0, the
// Rigidbody 1 and the HingeJoint 2. AddComponentInternal accepts combinations the add check
// refuses, such as a second Rigidbody, so a test can set them up.
GameObject* WithComponents(const char* name, std::initializer_list<ClassIDType> classes)
{
    GameObject* go = NewGameObject(name);
    for (ClassIDType id : classes)
        GameObject::AddComponentInternal(*go, *NewComponent(id, "c"));
    return go;
}

TEST_F(ComponentRulesTest, TablesFollowDerivationAndStaySorted)
{
    // MeshRenderer derives from Renderer: it needs a Transform through its base.
    EXPECT_EQ(GetRequiredComponentClasses(23), (std::vector<ClassIDType>{4}));
    EXPECT_EQ(GetRequiredComponentClasses(102), (std::vector<ClassIDType>{4, 23}));
    // BoxCollider derives from Collider and takes its 2D conflicts.
    EXPECT_EQ(GetConflictingComponentClasses(65), (std::vector<ClassIDType>{50, 53, 230}));
    EXPECT_TRUE(GetRequiredComponentClasses(kTestComponentA).empty());
    EXPECT_TRUE(IsMultipleComponentAllowed(65));
    EXPECT_FALSE(IsMultipleComponentAllowed(54));
    // Exact IDs only: a class derived from a multiple-allowed one is not.
    EXPECT_FALSE(IsMultipleComponentAllowed(56));
}

TEST_F(ComponentRulesTest, PlansAndRefusals)
{
    GameObject* go = WithComponents("Thing", {4});
    struct Case
    {
        ClassIDType add;
        std::vector<ClassIDType> existing;
        bool ok;
        std::vector<ClassIDType> plan;
        const char* message;
    };
    // In the first row 102 needs 4 and 23. The Transform 4 is there, so the plan is 23 and then
    // 102: what is missing comes first, the class asked for last. A message may be a fragment, as
    // it is searched for in the error text.
    const Case cases[] = {
        {102, {}, true, {23, 102}, ""},
        {169,
         {},
         false,
         {},
         "Adding component failed. Add required component of type 'AudioListener' or "
         "'AudioSource' to the game object 'Thing' first."},
        {50,
         {65},
         false,
         {},
         "Can't add component 'Rigidbody2D' to Thing because it conflicts with the existing "
         "'BoxCollider' derived component!"},
        {65, {65}, true, {65}, ""},
        // Every effector conflicts with Effector2D, so with every other effector.
        {249,
         {250},
         false,
         {},
         "Can't add component 'AreaEffector2D' to Thing because it conflicts with the existing "
         "'PointEffector2D' derived component!"},
        {54,
         {54},
         false,
         {},
         "Can't add component 'Rigidbody' to Thing because such a component is already "
         "added to the game object!"},
        {4, {}, false, {}, "such a component is already added"},
        {8, {}, false, {}, "Cannot add component of type 'Behaviour' because it is abstract."},
        {1, {}, false, {}, "Can't add component because 'GameObject' is not derived from Component."},
        {9999, {}, false, {}, "is not derived from Component."},
        {-5, {}, false, {}, "is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        // A fresh game object for each row, because what one row adds could change the answer for
        // the next.
        GameObject* target = WithComponents("Thing", {4});
        for (ClassIDType id : c.existing)
            GameObject::AddComponentInternal(*target, *NewComponent(id, "e"));
        ComponentPlan result, pending;
        std::string error;
        EXPECT_EQ(CanAddComponent(*target, c.add, nullptr, result, pending, &error), c.ok) << c.add;
        if (c.ok)
        {
            std::vector<ClassIDType> plan;
            for (const ComponentPlanEntry& entry : result)
                plan.push_back(entry.first);
            EXPECT_EQ(plan, c.plan) << c.add;
        }
        else
            EXPECT_NE(error.find(c.message), std::string::npos) << c.add << ": " << error;
        DestroyWithComponents(target);
    }
    // A RectTransform is a Transform: a second one is refused by the check.
    {
        GameObject* rect = WithComponents("Panel", {224});
        ComponentPlan result, pending;
        std::string error;
        EXPECT_FALSE(CanAddComponent(*rect, 4, nullptr, result, pending, &error));
        EXPECT_EQ(error, "Can't add component 'Transform' to Panel because such a component is already added "
                         "to the game object!");
        DestroyWithComponents(rect);
    }
    // Checks log nothing; without an error text nothing is written.
    ComponentPlan result, pending;
    EXPECT_FALSE(CanAddComponent(*go, 169, nullptr, result, pending, nullptr));
    EXPECT_TRUE(objtest::LoggedMessages().empty());
    // AddComponent with an unregistered class ID: null and the step-2 text.
    std::string error;
    EXPECT_EQ(AddComponent(*go, ClassIDType(400), nullptr, &error), nullptr);
    EXPECT_NE(error.find("is not derived from Component."), std::string::npos);
    // The namespace is dropped before the lookup: the error text names 'NoSuchThing' without the
    // part up to the dot.
    EXPECT_EQ(AddComponent(*go, "ZelvaEngine.NoSuchThing", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_TRUE(objtest::LoggedMessages().empty());
    // The by-name list logs each failure and goes on.
    AddComponentsByName(*go, "NoSuchThing", "GameObject", static_cast<const char*>(nullptr));
    EXPECT_EQ(CountLogged("doesn't exist"), 1);
    EXPECT_EQ(CountLogged("'GameObject' is not derived from Component."), 1);
    DestroyWithComponents(go);
}

TEST_F(ComponentRulesTest, RemovalCheckNamesTheDependents)
{
    GameObject* go = WithComponents("Thing", {4, 54, 59});
    Component* rigidbody = go->GetComponentPtrAtIndex(1);
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*rigidbody, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    EXPECT_FALSE(CanRemoveComponent(*go->GetComponentPtrAtIndex(0), &error));
    EXPECT_NE(error.find("Can't destroy Transform component of 'Thing'."), std::string::npos);
    // A second rigid body of the same kind carries the joint.
    GameObject::AddComponentInternal(*go, *NewComponent(54, "second"));
    EXPECT_TRUE(CanRemoveComponent(*rigidbody, &error));
    // The string still held the Transform refusal from above, so the check empties it when the
    // removal is allowed.
    EXPECT_TRUE(error.empty());
    // It is on no game object, which the check refuses as well. Destroying go later wouldn't reach
    // it, so it is destroyed separately.
    Component* loose = NewComponent(54, "loose");
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    Object::DestroySingleObject(loose);
    DestroyWithComponents(go);
}

// A component that records the thread its destructor runs on and can destroy its own game
// object again from WillDestroyComponent.
struct DestructionRecord
{
    // Atomic because the destructors count on the deletion thread while the record belongs to the
    // test's thread.
    std::atomic<int> destroyed{0};
    std::atomic<int> offMainThread{0};
    char threadName[32] = {};
    // Claimed by the first destructor through compare_exchange_strong; that one alone writes
    // threadName, which is a plain array.
    std::atomic<bool> nameTaken{false};
};
// Has to point at a live record for as long as a RecordingComponent can be destroyed, since the
// destructor writes through it.
DestructionRecord* s_Record = nullptr;
GameObject* s_DestroyAgain = nullptr;

class RecordingComponent : public TestComponent
{
public:
    RecordingComponent() : TestComponent(kTestComponentA, "r") {}
    ~RecordingComponent() override
    {
        s_Record->destroyed.fetch_add(1);
        if (!Thread::CurrentThreadIsMainThread())
            s_Record->offMainThread.fetch_add(1);
        bool expected = false;
        if (s_Record->nameTaken.compare_exchange_strong(expected, true))
            win32::GetCurrentThreadName(s_Record->threadName, sizeof(s_Record->threadName));
    }
    void WillDestroyComponent() override
    {
        if (s_DestroyAgain != nullptr)
        {
            GameObject* again = s_DestroyAgain;
            // Cleared before the call: the other components get the same callback, and a pointer
            // still set would repeat the destruction, so the log would show more than the one
            // message the test expects.
            s_DestroyAgain = nullptr;
            Zelva::DestroyObjectHighLevel(again);
        }
    }
};

TEST_F(ComponentRulesTest, DestroyingALargeGameObjectRunsDestructorsOnTheDeletionThread)
{
    // Makes the test's thread the main one, so a destructor that finds itself elsewhere is counted
    // in offMainThread.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    DestructionRecord record;
    s_Record = &record;
    StartBatchDeleteThread();
    ASSERT_TRUE(IsBatchDeleteThreadRunning());

    GameObject* go = NewGameObject("Big");
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i)
    {
        // Built by hand, because Object::Produce makes the class registered under an ID and not
        // this subclass. The instance ID and the cached class ID are therefore assigned here,
        // before the component is added.
        void* memory = malloc_internal(sizeof(RecordingComponent), 16, kMemBaseObject, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        auto* component = new (memory) RecordingComponent();
        Object::AllocateAndAssignInstanceID(component);
        Object::CalculateCachedClassID(component);
        GameObject::AddComponentInternal(*go, *component);
        // Kept as IDs, since the pointers are dead after the destruction while an ID can still be
        // looked up.
        ids.push_back(component->GetInstanceID());
    }
    const int32_t goID = go->GetInstanceID();
    // A running total, hence the difference below: 300 components and the game object make 301,
    // handed over as 256 and 45, so 2 batches.
    const std::uint64_t batchesBefore = GetHandedOverDeleteBatchCount();
    // The first component's WillDestroyComponent destroys the game object again.
    s_DestroyAgain = go;
    Zelva::DestroyObjectHighLevel(go);
    // 301 objects do not fit one batch of 256.
    EXPECT_EQ(GetHandedOverDeleteBatchCount() - batchesBefore, 2u);
    EXPECT_EQ(
        CountLogged("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                    "OnDisable or OnDestroy."),
        1);
    // Gone from the table at once; the memory follows on the thread.
    EXPECT_EQ(Object::IDToPointer(goID), nullptr);
    for (int32_t id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The destructors run in the background until this returns; reading the counters earlier could
    // give any number up to 300.
    WaitForBatchDeleteThread();
    EXPECT_EQ(record.destroyed.load(), 300);
    EXPECT_EQ(record.offMainThread.load(), 300);
    // The system keeps 15 characters of a thread's name.
    EXPECT_STREQ(record.threadName, "BatchDeleteObje");
    Zelva::DestroyObjectHighLevel(nullptr);
    // Stopped before s_Record is reset and the local record goes out of scope, so no destructor
    // can still reach them.
    StopBatchDeleteThread();
    s_Record = nullptr;
}

TEST_F(ComponentRulesTest, ComponentDestructionRefusals)
{
    GameObject* go = WithComponents("Thing", {4, 54, 59});
    Component* rigidbody = go->GetComponentPtrAtIndex(1);
    Zelva::DestroyObjectHighLevel(rigidbody);
    EXPECT_EQ(CountLogged("Can't remove Rigidbody because HingeJoint depends on it"), 1);
    // A refused destruction leaves the component in place and reports through the log, as the call
    // has no error text to fill.
    EXPECT_EQ(go->GetComponentCount(), 3);
    Zelva::DestroyObjectHighLevel(go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(CountLogged("Can't destroy Transform component of 'Thing'."), 1);
    // The joint has no dependents: it goes.
    const int32_t jointID = go->GetComponentPtrAtIndex(2)->GetInstanceID();
    Zelva::DestroyObjectHighLevel(go->GetComponentPtrAtIndex(2));
    EXPECT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(Object::IDToPointer(jointID), nullptr);
    // Skipping the removal check lets the rigid body go.
    Zelva::DestroyObjectHighLevel(rigidbody, true);
    EXPECT_EQ(go->GetComponentCount(), 1);
    DestroyWithComponents(go);
}
} // namespace
