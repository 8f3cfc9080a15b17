#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Zelva::GameObject;

namespace
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// A real engine class that writes its awake and consistency calls into Events() and then
// runs the class's own code. A class ID of -1 keeps the base class's ID; any other stands
// in for a class the test has no implementation of (a material, a renderer, a script).
template <class Base> class Recording : public Base
{
public:
    explicit Recording(const char* tag, ClassIDType classID = -1)
        : Base(kMemBaseObject, kCreateObjectDefault), m_Tag(tag), m_ClassID(classID)
    {
    }
    ClassIDType GetClassIDVirtualInternal() const override
    {
        return m_ClassID >= 0 ? m_ClassID : Base::GetClassIDVirtualInternal();
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Events().push_back(m_Tag + ":awake" + std::to_string(static_cast<int>(mode)));
        Base::AwakeFromLoad(mode);
        if (onAwake)
            onAwake();
    }
    void CheckConsistency() override
    {
        Events().push_back(m_Tag + ":check");
        Base::CheckConsistency();
    }
    // The instance ID a loaded object would carry (positive, from its file).
    void AssignFileInstanceID(int32_t instanceID) { this->SetInstanceID(instanceID); }

    int executionOrder = 0;
    std::function<void()> onAwake;

private:
    std::string m_Tag;
    ClassIDType m_ClassID;
};

typedef Recording<EditorExtension> RecordingAsset;
typedef Recording<Zelva::Component> RecordingComponent;
typedef Recording<GameObject> RecordingGameObject;
typedef Recording<Transform> RecordingTransform;

template <class T> T* Make(const char* tag, ClassIDType classID = -1, bool withRunTimeID = true)
{
    gotest::EnsureGameObjectClasses();
    void* memory = malloc_internal(sizeof(T), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__);
    T* object = new (memory) T(tag, classID);
    if (withRunTimeID)
        Object::AllocateAndAssignInstanceID(object);
    Object::CalculateCachedClassID(object);
    return object;
}

// An object as the loader leaves it before integration: a positive instance ID of its file
// and not yet in the instance-ID map.
template <class T> T* MakeLoaded(const char* tag, int32_t instanceID, ClassIDType classID = -1)
{
    T* object = Make<T>(tag, classID, false);
    object->AssignFileInstanceID(instanceID);
    Object::CalculateCachedClassID(object);
    return object;
}

// Positive instance IDs no other test of this program hands out.
int32_t FreshFileInstanceID()
{
    static int32_t next = 1900000000;
    next += 2;
    return next;
}

// Scripts of these tests carry their execution order on themselves; the scripting module
// installs the real look-up (the script asset's order) at start-up.
int RecordedExecutionOrder(Object* object)
{
    return static_cast<RecordingComponent*>(object)->executionOrder;
}

std::vector<std::string> AwakeEvents()
{
    std::vector<std::string> awakened;
    for (const std::string& event : Events())
        if (event.find(":awake") != std::string::npos)
            awakened.push_back(event);
    return awakened;
}

// A persistent manager whose "file" holds objects that can be read again after they were
// unloaded; every read is counted.
class ReloadingManager : public PersistentManager
{
public:
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        reads.push_back(instanceID);
        auto stored = executionOrders.find(instanceID);
        if (stored == executionOrders.end())
            return nullptr;
        RecordingComponent* object = MakeLoaded<RecordingComponent>("reread", instanceID, 114);
        object->executionOrder = stored->second;
        Object::RegisterInstanceID(object);
        produced.push_back(object);
        return object;
    }
    std::map<int32_t, int> executionOrders;
    std::vector<int32_t> reads;
    std::vector<Object*> produced;
};

// An asset class with a factory, so that the persistent manager can load it from a file.
constexpr ClassIDType kQueueAssetClassID = 311;
class QueueAsset : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(QueueAsset, "QueueAsset", EditorExtension, kQueueAssetClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    QueueAsset(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Events().push_back("asset" + std::to_string(m_Value) + ":awake" +
                           std::to_string(static_cast<int>(mode)));
    }
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(QueueAsset)

void EnsureQueueAssetClass()
{
    gotest::EnsureGameObjectClasses();
    if (Object::ClassIDToRTTI(kQueueAssetClassID) != nullptr)
        return;
    QueueAsset::RegisterClass();
    Object::InitializeAllClasses();
}

class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::BeginMessageRegistration();
        Events().clear();
        AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&RecordedExecutionOrder);
    }
    void TearDown() override
    {
        AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
        for (Object* object : m_Loose)
            Object::DestroySingleObject(object);
    }
    template <class T> T* Loose(T* object)
    {
        m_Loose.push_back(object);
        return object;
    }

    std::vector<Object*> m_Loose;
};

void Attach(GameObject* go, Transform* transform, Transform* father)
{
    transform->Reset();
    go->AddComponentInternal(transform);
    if (father != nullptr)
        transform->SetParent(father, Transform::kKeepLocalValues);
}

TEST_F(AwakeFromLoadQueueTest, AwakeAllWakesAssetsThenSceneObjectsThenRootsThenScriptsByExecutionOrder)
{
    RecordingGameObject* rootGO = Make<RecordingGameObject>("rootGO");
    RecordingGameObject* childGO = Make<RecordingGameObject>("childGO");
    rootGO->Reset();
    childGO->Reset();
    RecordingTransform* rootTransform = Make<RecordingTransform>("rootTransform");
    RecordingTransform* childTransform = Make<RecordingTransform>("childTransform");
    Attach(rootGO, rootTransform, nullptr);
    Attach(childGO, childTransform, rootTransform);
    RecordingComponent* renderer = Make<RecordingComponent>("renderer", 23);
    rootGO->AddComponentInternal(renderer);
    RecordingAsset* material = Loose(Make<RecordingAsset>("material", 21));

    const struct
    {
        const char* tag;
        int order;
    } scriptSpecs[] = {{"late", 100}, {"early", -100}, {"tieFirstMade", 0}, {"tieSecondMade", 0}};
    std::map<std::string, RecordingComponent*> scripts;
    for (const auto& spec : scriptSpecs)
    {
        RecordingComponent* script = Make<RecordingComponent>(spec.tag, 114);
        script->executionOrder = spec.order;
        (spec.order < 0 ? childGO : rootGO)->AddComponentInternal(script);
        scripts[spec.tag] = script;
    }

    // Building the hierarchy awakes components as they are attached; only the queue counts.
    Events().clear();
    // Added in an order that matches none of the buckets.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*scripts["tieFirstMade"]);
    queue.Add(*childTransform);
    queue.Add(*rootTransform);
    queue.Add(*scripts["late"]);
    queue.Add(*renderer);
    queue.Add(*material);
    queue.Add(*rootGO);
    queue.Add(*scripts["early"]);
    queue.Add(*scripts["tieSecondMade"]);
    queue.Add(*childGO);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kAssetQueue).size(), 1u);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kGameObjectAndComponentQueue).size(), 4u);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kRootTransformQueue).size(), 1u);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kMonoBehaviourQueue).size(), 4u);

    queue.AwakeAll(kInstantiateOrCreateFromCodeAwakeFromLoad, false);

    const bool secondIsHigher =
        scripts["tieSecondMade"]->GetInstanceID() > scripts["tieFirstMade"]->GetInstanceID();
    const std::string tieHigh = secondIsHigher ? "tieSecondMade" : "tieFirstMade";
    const std::string tieLow = secondIsHigher ? "tieFirstMade" : "tieSecondMade";
    EXPECT_EQ(AwakeEvents(), (std::vector<std::string>{
                                 "material:awake4", "childTransform:awake4", "renderer:awake4",
                                 "rootGO:awake4", "childGO:awake4", "rootTransform:awake4", "early:awake4",
                                 tieHigh + ":awake4", tieLow + ":awake4", "late:awake4"}));
    gotest::DestroyTree(rootGO);
}

TEST_F(AwakeFromLoadQueueTest, AwakeAllChecksEachBucketBeforeAwakingItOnlyWhenAsked)
{
    for (bool check : {true, false})
    {
        Events().clear();
        RecordingAsset* asset = Loose(Make<RecordingAsset>("asset", 21));
        RecordingComponent* component = Loose(Make<RecordingComponent>("component", 33));
        RecordingComponent* script = Loose(Make<RecordingComponent>("script", 114));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*script);
        queue.Add(*component);
        queue.Add(*asset);
        queue.AwakeAll(kActivateAwakeFromLoad, check);
        if (check)
            EXPECT_EQ(Events(),
                      (std::vector<std::string>{"asset:check", "asset:awake8", "component:check",
                                                "component:awake8", "script:check", "script:awake8"}));
        else
            EXPECT_EQ(Events(),
                      (std::vector<std::string>{"asset:awake8", "component:awake8", "script:awake8"}));
    }
}

TEST_F(AwakeFromLoadQueueTest, PersistentManagerAwakeRunsBucketsInOrderEachByAscendingInstanceID)
{
    // Offsets from a base ID: within each bucket the adding order is the reverse of the ID
    // order, and across buckets the IDs fall as the bucket numbers rise.
    int32_t base = 0;
    for (int i = 0; i < 16; ++i)
        base = FreshFileInstanceID();
    const struct
    {
        const char* tag;
        ClassIDType classID;
        int32_t offset;
        int executionOrder;
    } specs[] = {
        {"scriptHigh", 114, 2, -50}, {"scriptLow", 114, 0, 50},    {"meshFilterHigh", 33, 12, 0},
        {"managerHigh", 5, 26, 0},   {"meshFilterLow", 33, 10, 0}, {"managerLow", 5, 24, 0},
        {"textureHigh", 28, 22, 0},  {"bodyHigh", 54, 16, 0},      {"textureLow", 28, 20, 0},
        {"bodyLow", 50, 14, 0},      {"rootTransform", 4, 8, 0},   {"terrainData", 156, 4, 0},
    };
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<Object*> objects;
    for (const auto& spec : specs)
    {
        Object* object;
        if (spec.classID == 4)
        {
            object = MakeLoaded<RecordingTransform>(spec.tag, base - 30 + spec.offset);
            static_cast<Transform*>(object)->Reset();
        }
        else
        {
            auto* component = MakeLoaded<RecordingComponent>(spec.tag, base - 30 + spec.offset, spec.classID);
            component->executionOrder = spec.executionOrder;
            object = component;
        }
        objects.push_back(object);
        queue.Add(*object);
    }
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();

    // Every awake has mode 3; script execution orders play no part here.
    EXPECT_EQ(AwakeEvents(),
              (std::vector<std::string>{
                  "managerLow:awake3", "managerHigh:awake3", "textureLow:awake3", "textureHigh:awake3",
                  "bodyLow:awake3", "bodyHigh:awake3", "meshFilterLow:awake3", "meshFilterHigh:awake3",
                  "rootTransform:awake3", "terrainData:awake3", "scriptLow:awake3", "scriptHigh:awake3"}));
    // The buckets stay sorted, so a second pass awakes in the same order.
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
    {
        const dynamic_array<AwakeFromLoadQueue::Item>& items = queue.GetBucket(bucket);
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_LT(items[i - 1].instanceID, items[i].instanceID) << "bucket " << bucket;
    }
    for (Object* object : objects)
        Object::DestroySingleObject(object);
}

// A loaded object brings its values into range before anything of the load wakes that
// reads it: each bucket is checked, then awoken (a manager's damaged setting is clamped before
// the assets and scene objects wake), and a single bucket awoken for a scene's managers is
// checked when asked.
TEST_F(AwakeFromLoadQueueTest, PersistentManagerAwakeChecksEachBucketBeforeAwakingIt)
{
    int32_t base = 0;
    for (int i = 0; i < 8; ++i)
        base = FreshFileInstanceID();
    auto* manager = MakeLoaded<RecordingComponent>("manager", base - 10, 5);
    auto* texture = MakeLoaded<RecordingComponent>("texture", base - 8, 28);
    auto* script = MakeLoaded<RecordingComponent>("script", base - 6, 114);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*script);
    queue.Add(*texture);
    queue.Add(*manager);
    queue.RegisterObjectInstanceIDs();
    Events().clear();
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_EQ(Events(), (std::vector<std::string>{"manager:check", "manager:awake3", "texture:check",
                                                  "texture:awake3", "script:check", "script:awake3"}));

    for (bool check : {true, false})
    {
        Events().clear();
        queue.AwakeBucket(AwakeFromLoadQueue::kManagersQueue, kDefaultAwakeFromLoadInvokeMonoBehaviour,
                          check);
        EXPECT_EQ(Events(), check ? (std::vector<std::string>{"manager:check", "manager:awake3"})
                                  : (std::vector<std::string>{"manager:awake3"}));
    }
    for (Object* object : std::vector<Object*>{manager, texture, script})
        Object::DestroySingleObject(object);
}

TEST_F(AwakeFromLoadQueueTest, AwakeBucketSortsAndAwakesOneBucketWhileAwakeAllKeepsAddingOrder)
{
    for (bool wholeQueue : {false, true})
    {
        Events().clear();
        // Made in this order, so "older" has the higher (less negative) run-time ID.
        RecordingComponent* older = Loose(Make<RecordingComponent>("older", 33));
        RecordingComponent* newer = Loose(Make<RecordingComponent>("newer", 33));
        RecordingAsset* asset = Loose(Make<RecordingAsset>("asset", 28));
        ASSERT_GT(older->GetInstanceID(), newer->GetInstanceID());
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*older);
        queue.Add(*asset);
        queue.Add(*newer);
        if (wholeQueue)
        {
            queue.AwakeAll(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
            EXPECT_EQ(AwakeEvents(),
                      (std::vector<std::string>{"asset:awake4", "older:awake4", "newer:awake4"}));
        }
        else
        {
            queue.AwakeBucket(AwakeFromLoadQueue::kGameObjectAndComponentQueue, kDefaultAwakeFromLoad);
            // Out-of-range buckets are ignored.
            queue.AwakeBucket(-1, kDefaultAwakeFromLoad);
            queue.AwakeBucket(AwakeFromLoadQueue::kMaxQueues, kDefaultAwakeFromLoad);
            EXPECT_EQ(AwakeEvents(), (std::vector<std::string>{"newer:awake0", "older:awake0"}));
        }
    }
}

TEST_F(AwakeFromLoadQueueTest, ItemsAreFoundByInstanceIDAtAwakeTime)
{
    // A manager publishes itself when it is made; the one before comes back at the end.
    PersistentManager* previous = GetPersistentManagerPtr();
    ReloadingManager manager;
    SetPersistentManager(&manager);

    // Unloaded after queuing, readable again: its file says execution order -50.
    const int32_t rereadID = FreshFileInstanceID();
    manager.executionOrders[rereadID] = -50;
    RecordingComponent* unloaded = MakeLoaded<RecordingComponent>("unloaded", rereadID, 114);
    Object::RegisterInstanceID(unloaded);
    // Unloaded after queuing and gone from its file too.
    const int32_t lostID = FreshFileInstanceID();
    RecordingComponent* lost = MakeLoaded<RecordingComponent>("lost", lostID, 114);
    Object::RegisterInstanceID(lost);
    // Never given an instance ID.
    RecordingComponent* unnamed = Loose(Make<RecordingComponent>("unnamed", 114, false));
    // Destroyed by the awake of an earlier item.
    RecordingComponent* victim = Make<RecordingComponent>("victim", 114);
    const int32_t victimID = victim->GetInstanceID();
    RecordingComponent* killer = Loose(Make<RecordingComponent>("killer", 33));
    killer->onAwake = [victim]() { Object::DestroySingleObject(victim); };
    RecordingComponent* before = Loose(Make<RecordingComponent>("before", 114));
    before->executionOrder = -10;
    RecordingComponent* after = Loose(Make<RecordingComponent>("after", 114));
    after->executionOrder = 10;

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object :
         std::initializer_list<Object*>{after, unloaded, lost, unnamed, victim, killer, before})
        queue.Add(*object);
    Object::DestroySingleObject(unloaded);
    Object::DestroySingleObject(lost);

    queue.AwakeAll(kActivateAwakeFromLoad, false);

    // The unloaded script sorts with order 0 (the look-up sees loaded objects only), is read
    // again and awoken; the lost one, the one without an ID and the victim are skipped.
    EXPECT_EQ(AwakeEvents(),
              (std::vector<std::string>{"killer:awake8", "before:awake8", "reread:awake8", "after:awake8"}));
    // Equal orders: the higher ID (lost) first.
    EXPECT_EQ(manager.reads, (std::vector<int32_t>{lostID, rereadID}));
    // Run-time IDs are never looked for in files.
    EXPECT_EQ(Object::IDToPointer(victimID), nullptr);

    SetPersistentManager(previous);
    for (Object* object : manager.produced)
        Object::DestroySingleObject(object);
}

TEST_F(AwakeFromLoadQueueTest, RegisterObjectInstanceIDsEntersEveryItemUnderTheCreationLock)
{
    const int32_t gameObjectID = FreshFileInstanceID();
    const int32_t componentID = FreshFileInstanceID();
    const int32_t scriptID = FreshFileInstanceID();
    RecordingGameObject* go = MakeLoaded<RecordingGameObject>("go", gameObjectID);
    RecordingComponent* component = MakeLoaded<RecordingComponent>("component", componentID, 33);
    RecordingComponent* script = MakeLoaded<RecordingComponent>("script", scriptID, 114);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*script);
    queue.Add(*go);
    queue.Add(*component);
    for (int32_t id : {gameObjectID, componentID, scriptID})
        ASSERT_EQ(Object::IDToPointer(id), nullptr);

    // While another thread holds the creation lock, registering waits.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]()
        {
            Mutex::AutoLock lock(GetObjectCreationMutex());
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> registered{false};
    std::thread registrar(
        [&]()
        {
            queue.RegisterObjectInstanceIDs();
            registered = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(registered);
    release = true;
    holder.join();
    registrar.join();
    EXPECT_TRUE(registered);

    EXPECT_EQ(Object::IDToPointer(gameObjectID), go);
    EXPECT_EQ(Object::IDToPointer(componentID), component);
    EXPECT_EQ(Object::IDToPointer(scriptID), script);
    for (Object* object : std::initializer_list<Object*>{script, component, go})
        Object::DestroySingleObject(object);
}

// After the queue registered its own items, an awake that destroys a later item, or an item
// whose ID another object held already, still gets the table's answer: the destroyed item is
// skipped and the ID's registered object is awoken, not the queued one.
TEST_F(AwakeFromLoadQueueTest, AwakesAfterRegisteringFollowTheTableWhenItChanges)
{
    for (bool clash : {false, true})
    {
        SCOPED_TRACE(clash ? "an ID held by another object" : "a later item destroyed");
        Events().clear();
        // Ascending IDs: awoken first, second, third within their bucket.
        auto* first = MakeLoaded<RecordingComponent>("first", FreshFileInstanceID(), 33);
        auto* second = MakeLoaded<RecordingComponent>("second", FreshFileInstanceID(), 33);
        auto* third = MakeLoaded<RecordingComponent>("third", FreshFileInstanceID(), 33);
        RecordingComponent* holder = nullptr;
        if (clash)
        {
            holder = MakeLoaded<RecordingComponent>("holder", third->GetInstanceID(), 33);
            Object::RegisterInstanceID(holder);
        }
        else
            first->onAwake = [third]() { Object::DestroySingleObject(third); };
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : std::initializer_list<Object*>{third, second, first})
            queue.Add(*object);
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad();

        if (clash)
        {
            EXPECT_EQ(AwakeEvents(),
                      (std::vector<std::string>{"first:awake3", "second:awake3", "holder:awake3"}));
            Object::DestroySingleObject(holder);
            // Never registered: destroyed without touching the table.
            Object::DestroySingleObject(third);
        }
        else
            EXPECT_EQ(AwakeEvents(), (std::vector<std::string>{"first:awake3", "second:awake3"}));
        Object::DestroySingleObject(first);
        Object::DestroySingleObject(second);
    }
}

TEST_F(AwakeFromLoadQueueTest, BucketsOfRealSceneObjects)
{
    GameObject* rootGO = gotest::NewGameObject("root");
    GameObject* childGO = gotest::NewGameObject("child");
    Transform* rootTransform = gotest::NewTransformOf<Transform>(rootGO);
    Transform* childTransform = gotest::NewTransformOf<Transform>(childGO);
    childTransform->SetParent(rootTransform, Transform::kKeepLocalValues);
    GameObject* uiRootGO = gotest::NewGameObject("uiRoot");
    GameObject* uiChildGO = gotest::NewGameObject("uiChild");
    RectTransform* uiRoot = gotest::NewTransformOf<RectTransform>(uiRootGO);
    RectTransform* uiChild = gotest::NewTransformOf<RectTransform>(uiChildGO);
    uiChild->SetParent(uiRoot, Transform::kKeepLocalValues);
    // A transform not attached to anything yet (as produced by a load) has no father.
    Transform* loose = Loose(gotest::NewTransformOf<Transform>(nullptr));

    const struct
    {
        Object* object;
        int bucket;
    } cases[] = {
        {rootGO, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {childGO, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {rootTransform, AwakeFromLoadQueue::kRootTransformQueue},
        {childTransform, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {loose, AwakeFromLoadQueue::kRootTransformQueue},
        {uiRoot, AwakeFromLoadQueue::kRectTransformQueue},
        {uiChild, AwakeFromLoadQueue::kRectTransformQueue},
    };
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (const auto& c : cases)
    {
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(c.object->GetClassID(), *c.object), c.bucket)
            << c.object->GetName() << " " << c.object->GetClassName();
        queue.Add(*c.object);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_TRUE(queue.IsInQueue(*c.object));
    }
    // Adding places each item as the table says, also when items of one class follow each
    // other (two game objects; a root transform then a child one; two rectangle transforms).
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        size_t inBucket = 0;
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
            for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
                if (item.object == c.object)
                {
                    EXPECT_EQ(bucket, c.bucket) << c.object->GetName() << " " << c.object->GetClassName();
                    ++inBucket;
                }
        EXPECT_EQ(inBucket, 1u);
    }
    // Items carry the object, its instance ID and its class ID.
    const AwakeFromLoadQueue::Item& first = queue.GetBucket(AwakeFromLoadQueue::kRectTransformQueue)[0];
    EXPECT_EQ(first.object, uiRoot);
    EXPECT_EQ(first.instanceID, uiRoot->GetInstanceID());
    EXPECT_EQ(first.classID, 224);

    // Class IDs from a file can be anything: outside the class table they count as assets.
    for (ClassIDType classID : {-1, 100000, 0x7FFFFFFF})
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(classID, *rootGO), AwakeFromLoadQueue::kAssetQueue)
            << classID;

    gotest::DestroyTree(rootGO);
    gotest::DestroyTree(uiRootGO);
}

TEST_F(AwakeFromLoadQueueTest, ReserveAndClearManageEachBucketsStorageUnderTheQueueLabel)
{
    AwakeFromLoadQueue queue(kMemSerialization);
    EXPECT_EQ(queue.GetMemoryLabel().identifier, MemLabelId(kMemSerialization).identifier);
    queue.Reserve(40);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kManagersQueue).capacity(), 0u);
    for (int bucket = 1; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
    {
        EXPECT_GE(queue.GetBucket(bucket).capacity(), 40u) << bucket;
        EXPECT_EQ(queue.GetBucket(bucket).get_memory_label().identifier,
                  MemLabelId(kMemSerialization).identifier);
    }

    RecordingComponent* component = Loose(Make<RecordingComponent>("component", 33));
    RecordingComponent* script = Loose(Make<RecordingComponent>("script", 114));
    queue.Add(*component);
    queue.Add(*script);
    queue.ClearBucket(AwakeFromLoadQueue::kGameObjectAndComponentQueue);
    EXPECT_EQ(queue.GetBucket(AwakeFromLoadQueue::kGameObjectAndComponentQueue).capacity(), 0u);
    EXPECT_FALSE(queue.IsInQueue(*component));
    EXPECT_TRUE(queue.IsInQueue(*script));
    queue.AwakeAll(kDefaultAwakeFromLoad, false);
    EXPECT_EQ(AwakeEvents(), (std::vector<std::string>{"script:awake0"}));

    queue.Clear();
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        EXPECT_EQ(queue.GetBucket(bucket).capacity(), 0u) << bucket;
    Events().clear();
    queue.AwakeAll(kDefaultAwakeFromLoad, true);
    EXPECT_TRUE(Events().empty());
}
TEST_F(AwakeFromLoadQueueTest, AnUnloadedFileObjectIsReadAgainFromItsFileBeforeItsAwake)
{
    EnsureQueueAssetClass();
    char pattern[] = "/tmp/zelva-awake-queue-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/assets";
    {
        sfwriter::WriterDescription description;
        QueueAsset* prototype = static_cast<QueueAsset*>(
            Object::Produce(kQueueAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(prototype, nullptr);
        sfwriter::WriterType type;
        type.typeID = kQueueAssetClassID;
        type.tree = sfwriter::BuildObjectTypeTree(*prototype);
        description.types.push_back(std::move(type));
        for (int64_t localID : {1, 2})
        {
            prototype->m_Value = int32_t(11 * localID);
            sfwriter::WriterObject stored;
            stored.localID = localID;
            stored.typeID = kQueueAssetClassID;
            stored.classID = int16_t(kQueueAssetClassID);
            stored.data = sfwriter::WriteObjectBytes(*prototype, false);
            description.objects.push_back(std::move(stored));
        }
        Object::DestroyObjectLocked(prototype);
        ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, description));
    }

    PersistentManager* previous = GetPersistentManagerPtr();
    auto manager = std::make_unique<PersistentManager>();
    SetPersistentManager(manager.get());
    const int32_t unloadedID = manager->InstanceIDFromPathAndLocalID(path, 1);
    const int32_t destroyedID = manager->InstanceIDFromPathAndLocalID(path, 2);
    Object* unloaded = ReadObjectFromPersistentManager(unloadedID);
    Object* destroyed = ReadObjectFromPersistentManager(destroyedID);
    ASSERT_NE(unloaded, nullptr);
    ASSERT_NE(destroyed, nullptr);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*unloaded);
    queue.Add(*destroyed);
    // Unloading keeps the object in its file; destroying removes it from the file.
    Object::DestroyObjectLocked(unloaded);
    Object::DestroySingleObject(destroyed);
    ASSERT_EQ(Object::IDToPointer(unloadedID), nullptr);
    Events().clear();

    queue.AwakeAll(kActivateAwakeFromLoad, false);

    // The reload integrates the object (its own awake, mode 3), then the queue awakes it.
    EXPECT_EQ(Events(), (std::vector<std::string>{"asset11:awake3", "asset11:awake8"}));
    Object* reloaded = Object::IDToPointer(unloadedID);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(static_cast<QueueAsset*>(reloaded)->m_Value, 11);
    EXPECT_EQ(Object::IDToPointer(destroyedID), nullptr);

    Object::DestroyObjectLocked(reloaded);
    SetPersistentManager(previous);
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
