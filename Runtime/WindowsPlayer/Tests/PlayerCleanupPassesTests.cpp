// The clean-up of every object in passes: game objects that are neither stored in a file
// nor marked not-to-be-saved go first (through the high-level destruction), then the other
// game objects that are not stored in a file, then plain objects by the same rule, then the
// managers of the context from the last slot down, and the player settings last.

#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace gotest;

namespace
{
enum
{
    kHideDontSave = 4
};

std::vector<int32_t>& DestroyedOrder()
{
    static std::vector<int32_t> order;
    return order;
}
std::vector<int32_t>& HighLevelOrder()
{
    static std::vector<int32_t> order;
    return order;
}

void RecordDestroyed(int32_t instanceID)
{
    DestroyedOrder().push_back(instanceID);
}

// The stand-in of the high-level destruction: a game object with its components.
void HighLevelDestroy(Object* object, bool)
{
    if (object == nullptr)
        return;
    HighLevelOrder().push_back(object->GetInstanceID());
    if (auto* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(object))
        DestroyWithComponents(gameObject);
    else
        Object::DestroySingleObject(object);
}

template <typename T> T* NewManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

void RegisterManagerClasses()
{
    EnsureGameObjectClasses();
    for (ClassIDType id : {ClassIDType(5), ClassIDType(129)})
        if (Object::RTTI* record = Object::ClassIDToRTTI(id); record != nullptr && record->factory == nullptr)
            record->factory = id == 5 ? &TimeManager::PRODUCE : &PlayerSettings::PRODUCE;
    TimeManager::RegisterClass();
    PlayerSettings::RegisterClass();
    Object::InitializeAllClasses();
}

size_t PositionOf(const std::vector<int32_t>& order, int32_t id)
{
    return static_cast<size_t>(std::find(order.begin(), order.end(), id) - order.begin());
}

// A component whose destructor goes to a manager, as a rigidbody's goes to the physics
// manager: it looks at the time manager's slot, after giving the main thread a while to clear
// it (the look ends as soon as the slot is empty).
class ManagerUsingComponent : public TestComponent
{
public:
    ManagerUsingComponent() : TestComponent(kTestComponentA, "managerUser") {}
    ~ManagerUsingComponent() override
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (GetManagerPtrFromContext(ManagerContext::kTimeManager) != nullptr &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s_SawManager.store(GetManagerPtrFromContext(ManagerContext::kTimeManager) != nullptr);
        s_DestroyedOn.store(std::this_thread::get_id());
    }

    static std::atomic<bool> s_SawManager;
    static std::atomic<std::thread::id> s_DestroyedOn;
};
std::atomic<bool> ManagerUsingComponent::s_SawManager{false};
std::atomic<std::thread::id> ManagerUsingComponent::s_DestroyedOn{};
} // namespace

// The clean-up passes take every object of the process, and count what they find: these tests
// run in processes of their own (their names say so), as CTest runs them.
TEST(PlayerCleanupPassesTest, ANotToBeSavedGameObjectSurvivesPassOneOnlyInItsOwnProcess)
{
    RegisterManagerClasses();
    Zelva::SetDestroyObjectHighLevelHook(&HighLevelDestroy);
    Object::RegisterDestroyedCallback(&RecordDestroyed);

    // The witnesses: plain and not-to-be-saved game objects, one stored in a file.
    std::vector<int32_t> plainGameObjects;
    for (const char* name : {"a", "b", "c"})
        plainGameObjects.push_back(NewSceneObject(name)->GetInstanceID());
    std::vector<int32_t> keptGameObjects;
    for (const char* name : {"kept1", "kept2"})
    {
        Zelva::GameObject* go = NewSceneObject(name);
        go->SetHideFlags(kHideDontSave);
        keptGameObjects.push_back(go->GetInstanceID());
    }
    Zelva::GameObject* stored = NewGameObject("stored");
    stored->SetIsPersistent(true);
    const int32_t storedID = stored->GetInstanceID();

    // Plain objects that are not game objects, one marked not-to-be-saved.
    TestComponent* loose = NewComponent(kTestComponentA, "loose");
    TestComponent* looseKept = NewComponent(kTestComponentB, "looseKept");
    looseKept->SetHideFlags(kHideDontSave);
    const int32_t looseID = loose->GetInstanceID();
    const int32_t looseKeptID = looseKept->GetInstanceID();

    // Managers: one in a late slot, the player settings in slot 0, one outside the context.
    TimeManager* time = NewManager<TimeManager>();
    PlayerSettings* settings = NewManager<PlayerSettings>();
    TimeManager* unslotted = NewManager<TimeManager>();
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    StoreManagerInContext(ManagerContext::kPlayerSettings, settings);
    const int32_t timeID = time->GetInstanceID();
    const int32_t settingsID = settings->GetInstanceID();
    const int32_t unslottedID = unslotted->GetInstanceID();

    CleanupAllObjects();

    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kPlayerSettings), nullptr);

    // Passes 1 and 2 use the high-level destruction: plain game objects first, then the
    // not-to-be-saved ones; the stored game object is never destroyed that way.
    const std::vector<int32_t>& highLevel = HighLevelOrder();
    ASSERT_EQ(highLevel.size(), 5u);
    for (int32_t plain : plainGameObjects)
        for (int32_t kept : keptGameObjects)
            EXPECT_LT(PositionOf(highLevel, plain), PositionOf(highLevel, kept));
    EXPECT_EQ(PositionOf(highLevel, storedID), highLevel.size());

    // Direct deletion: the plain object (pass 3) before the not-to-be-saved one (pass 4),
    // both before the context's managers, which go before the player settings (pass 5).
    const std::vector<int32_t>& destroyed = DestroyedOrder();
    const size_t last = destroyed.size();
    for (int32_t id : {storedID, looseID, looseKeptID, timeID, settingsID, unslottedID})
        EXPECT_LT(PositionOf(destroyed, id), last) << id;
    EXPECT_LT(PositionOf(destroyed, looseID), PositionOf(destroyed, looseKeptID));
    EXPECT_LT(PositionOf(destroyed, looseKeptID), PositionOf(destroyed, timeID));
    EXPECT_LT(PositionOf(destroyed, timeID), PositionOf(destroyed, settingsID));
    EXPECT_LT(PositionOf(destroyed, timeID), PositionOf(destroyed, unslottedID))
        << "a manager outside the context is left to the last pass";
    for (int32_t kept : keptGameObjects)
        EXPECT_LT(PositionOf(destroyed, kept), PositionOf(destroyed, looseID));

    Object::RegisterDestroyedCallback(nullptr);
    Zelva::SetDestroyObjectHighLevelHook(nullptr);
}

TEST(PlayerCleanupPassesTest, NonPersistentGameObjectsAreCollectedWithoutKeptOrStoredOnesInItsOwnProcess)
{
    EnsureGameObjectClasses();
    Zelva::GameObject* plain = NewGameObject("plain");
    Zelva::GameObject* kept = NewGameObject("kept");
    kept->SetHideFlags(kHideDontSave);
    Zelva::GameObject* stored = NewGameObject("stored");
    stored->SetIsPersistent(true);
    TestComponent* component = NewComponent(kTestComponentA, "component");

    std::vector<int32_t> ids;
    CollectNonPersistentObjectIDs(ids);
    EXPECT_EQ(ids, std::vector<int32_t>{plain->GetInstanceID()});

    stored->SetIsPersistent(false);
    Object::DestroySingleObject(component);
    for (Zelva::GameObject* go : {plain, kept, stored})
        Object::DestroySingleObject(go);
}

TEST(PlayerCleanupPassesTest, GameObjectsOnTheDeletionThreadAreGoneBeforeTheManagersInItsOwnProcess)
{
    RegisterManagerClasses();
    StartBatchDeleteThread();
    ASSERT_TRUE(IsBatchDeleteThreadRunning());

    Zelva::GameObject* go = NewSceneObject("with a manager user");
    void* memory = malloc_internal(sizeof(ManagerUsingComponent), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    auto* user = new (memory) ManagerUsingComponent();
    Object::AllocateAndAssignInstanceID(user);
    Object::CalculateCachedClassID(user);
    go->AddComponentInternal(user);
    StoreManagerInContext(ManagerContext::kTimeManager, NewManager<TimeManager>());
    const uint64_t batchesBefore = GetHandedOverDeleteBatchCount();

    CleanupAllObjects();

    EXPECT_GT(GetHandedOverDeleteBatchCount(), batchesBefore) << "the game object was not handed over";
    EXPECT_NE(ManagerUsingComponent::s_DestroyedOn.load(), std::this_thread::get_id());
    EXPECT_TRUE(ManagerUsingComponent::s_SawManager.load())
        << "the managers were deleted while the deletion thread still destroyed a component";
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
    StopBatchDeleteThread();
}
