#include "Runtime/Objects/GameManagers/GameManager.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Concrete managers for the tests, with the engine's class IDs and names; they stand in for
// the real managers under C++ names of their own.
class TestTimeManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TestTimeManager, "TimeManager", GlobalGameManager, 5, false, false)
public:
    TestTimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void Reset() override { resetCalls.push_back("reset"); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        resetCalls.push_back("awake " + std::to_string(mode));
    }
    std::vector<std::string> resetCalls;
};

class TestAudioManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TestAudioManager, "AudioManager", GlobalGameManager, 11, false, false)
public:
    TestAudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestPlayerSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TestPlayerSettings, "PlayerSettings", GlobalGameManager, 129, false, false)
public:
    TestPlayerSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestRenderSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TestRenderSettings, "RenderSettings", LevelGameManager, 104, false, false)
public:
    TestRenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    bool ShouldWriteForBuild() const override { return writeForBuild; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakeModes.push_back(mode); }
    bool writeForBuild = true;
    std::vector<int> awakeModes;
};

namespace
{
template <typename T> void EnsureRegistered()
{
    T::RegisterClass();
    // Another test of this program may have entered the class as a bare record first.
    classtest::FillFactories<T>();
}

// The class hook stays in the table for the rest of the process; it registers the test
// managers only while a test of this file runs, so that a later test producing the engine's
// own managers under these class IDs finds no test factory put in by a class rebuild.
bool s_TestManagersActive = false;

void RegisterTestManagers()
{
    if (!s_TestManagersActive)
        return;
    EnsureRegistered<TestTimeManager>();
    EnsureRegistered<TestAudioManager>();
    EnsureRegistered<TestPlayerSettings>();
    EnsureRegistered<TestRenderSettings>();
}

template <typename T> T* Make()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

const int kTestSlots[] = {ManagerContext::kPlayerSettings, ManagerContext::kAudioManager,
                          ManagerContext::kTimeManager, ManagerContext::kRenderSettings};

// The class records of the test managers' IDs as a test found them: the engine's own classes
// (PlayerSettings, TimeManager, ...) may hold these IDs in this process, so a test produces
// through the test classes' factories and gives the records back as they were.
class SavedManagerRecords
{
public:
    void Save()
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const Object::RTTI* record = Object::ClassIDToRTTI(kClassIDs[i]);
            m_Saved[i] = record != nullptr ? *record : Object::RTTI{};
            m_Present[i] = record != nullptr;
        }
    }

    void Restore() const
    {
        for (size_t i = 0; i < kCount; ++i)
            if (Object::RTTI* record = Object::ClassIDToRTTI(kClassIDs[i]))
            {
                // A record the test made keeps no factory: the next registration of the class
                // gives it its own, as it would a bare record.
                record->factory = m_Present[i] ? m_Saved[i].factory : nullptr;
                record->size = m_Present[i] ? m_Saved[i].size : record->size;
            }
    }

private:
    static constexpr size_t kCount = 4;
    static constexpr ClassIDType kClassIDs[kCount] = {TestTimeManager::kClassID, TestAudioManager::kClassID,
                                                      TestPlayerSettings::kClassID,
                                                      TestRenderSettings::kClassID};
    Object::RTTI m_Saved[kCount] = {};
    bool m_Present[kCount] = {};
};

class GameManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Object::StaticInitialize();
        static bool hookRegistered = false;
        if (!hookRegistered)
        {
            hookRegistered = true;
            RegisterInitializeClassCallback(TestTimeManager::GetClassIDStatic(), &RegisterTestManagers,
                                            nullptr, nullptr, nullptr);
        }
        m_Records.Save();
        s_TestManagersActive = true;
        Object::InitializeAllClasses();
        classtest::UseOwnFactories<TestTimeManager, TestAudioManager, TestPlayerSettings,
                                   TestRenderSettings>();
        InitializeManagerContext();
        // Only the four test classes take part, whatever else the program registered.
        ManagerContext& context = GetManagerContext();
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            bool used = false;
            for (int testSlot : kTestSlots)
                used = used || slot == testSlot;
            if (!used)
                context.m_ManagerClassIDs[slot] = -1;
            context.m_Managers[slot] = nullptr;
        }
        m_Log.Clear();
    }

    void TearDown() override
    {
        std::vector<Object*> left;
        Object::FindObjectsOfType(GameManager::GetClassIDStatic(), left);
        for (Object* object : left)
            Object::DestroySingleObject(object);
        s_TestManagersActive = false;
        m_Records.Restore();
    }

    template <typename T> T* Create() { return Make<T>(); }
    // The errors logged since set-up.
    std::vector<std::string> Errors() const { return m_Log.Lines(LogType_Error); }

    logcapture::ScopedCapture m_Log;
    SavedManagerRecords m_Records;
};
} // namespace

TEST_F(GameManagerTest, ContextHasClassIDsAndAccessorsReadSlots)
{
    const ManagerContext& context = GetManagerContext();
    EXPECT_EQ(129, context.m_ManagerClassIDs[ManagerContext::kPlayerSettings]);
    EXPECT_EQ(5, context.m_ManagerClassIDs[ManagerContext::kTimeManager]);
    EXPECT_EQ(104, context.m_ManagerClassIDs[ManagerContext::kRenderSettings]);
    EXPECT_STREQ("ZelvaAdsSettings", GetManagerClassName(17));
    EXPECT_STREQ("ZelvaAnalyticsManager", GetManagerClassName(20));
    EXPECT_STREQ("NavMeshSettings", GetManagerClassName(24));
    EXPECT_TRUE(IsWorldPlaying());

    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kTimeManager));
    TestTimeManager* time = Create<TestTimeManager>();
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    EXPECT_TRUE(IsManagerContextAvailable(ManagerContext::kTimeManager));
    EXPECT_EQ(reinterpret_cast<::TimeManager*>(time), GetTimeManager());
    EXPECT_EQ(time, &GetManagerFromContext(ManagerContext::kTimeManager));
    EXPECT_EQ(nullptr, GetPlayerSettings());

    // Managers are named after their class.
    EXPECT_STREQ("TimeManager", time->GetName());

    // Destroying a manager empties every slot that points at it.
    StoreManagerInContext(ManagerContext::kAudioManager, time);
    Object::DestroySingleObject(time);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kTimeManager));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kAudioManager));
}

TEST_F(GameManagerTest, MissingGlobalManagerIsCreatedFromCode)
{
    TestPlayerSettings* player = Create<TestPlayerSettings>();
    TestAudioManager* audio = Create<TestAudioManager>();
    GlobalManagerList list = {{5, 0}, {11, audio->GetInstanceID()}, {129, player->GetInstanceID()}};
    // TimeManager is listed with ID 0 (not in the file): it is created from code.
    testing::internal::CaptureStdout();
    const std::string result = PlayerLoadGlobalManagers(list, 0xFFFFFFFFu);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ("", result);
    EXPECT_NE(std::string::npos, console.find("Loading manager failed, creating from code 5\n")) << console;
    EXPECT_EQ(std::string::npos, console.find("creating from code 11"));

    EXPECT_EQ(player, GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
    EXPECT_EQ(audio, GetManagerPtrFromContext(ManagerContext::kAudioManager));
    Object* created = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(5, created->GetClassID());
    EXPECT_EQ((std::vector<std::string>{"reset", "awake 0"}),
              static_cast<TestTimeManager*>(created)->resetCalls);
    // Level slots stay empty without a message: no scene is loaded yet.
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    // Slots of unregistered classes stay empty.
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kNavMeshAreas));
}

TEST_F(GameManagerTest, TwoGlobalManagersOfOneClassFailTheLoad)
{
    TestPlayerSettings* player = Create<TestPlayerSettings>();
    TestAudioManager* first = Create<TestAudioManager>();
    TestAudioManager* second = Create<TestAudioManager>();
    TestTimeManager* time = Create<TestTimeManager>();
    (void)second;
    GlobalManagerList list = {
        {5, time->GetInstanceID()}, {11, first->GetInstanceID()}, {129, player->GetInstanceID()}};
    const std::string result = PlayerLoadGlobalManagers(list, 0xFFFFFFFFu);
    EXPECT_EQ("PlayerLoadGlobalManagers:  Too many instances of AudioManager\n", result);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kAudioManager));
    EXPECT_EQ(time, GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

TEST_F(GameManagerTest, ValidateReportsMissingOnlyForGlobalSlots)
{
    std::string message;
    ValidateGlobalManagers(0xFFFFFFFFu, message);
    EXPECT_EQ(" Missing PlayerSettings Missing AudioManager Missing TimeManager", message);
    // A mask without those slots checks nothing.
    message.clear();
    ValidateGlobalManagers(1u << ManagerContext::kRenderSettings, message);
    EXPECT_EQ("", message);
}

TEST_F(GameManagerTest, PreloadNeedsPlayerSettings)
{
    EXPECT_EQ("Could..... not preload global game manager #0   i=0",
              PreloadGlobalManagers(GlobalManagerList()));
    // With PlayerSettings present the walk goes on to InputManager, whose class is not
    // registered here: slot 1 at position 1.
    TestPlayerSettings* player = Create<TestPlayerSettings>();
    GlobalManagerList list = {{129, player->GetInstanceID()}};
    EXPECT_EQ("Could..... not preload global game manager #1   i=1", PreloadGlobalManagers(list));
    EXPECT_EQ(player, GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
}

TEST_F(GameManagerTest, SceneLoadWithTwoRenderSettingsKeepsTheFirstAndLogs)
{
    TestPlayerSettings* player = Create<TestPlayerSettings>();
    TestAudioManager* audio = Create<TestAudioManager>();
    TestRenderSettings* a = Create<TestRenderSettings>();
    TestRenderSettings* b = Create<TestRenderSettings>();
    std::vector<Object*> found;
    Object::FindObjectsOfType(TestRenderSettings::GetClassIDStatic(), found);
    ASSERT_EQ(2u, found.size());
    EXPECT_TRUE((found[0] == a && found[1] == b) || (found[0] == b && found[1] == a));

    AssignLoadedGameManagers();
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_EQ(found[0], GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(player, GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
    EXPECT_EQ(audio, GetManagerPtrFromContext(ManagerContext::kAudioManager));
    // No TimeManager was loaded: one is created from code.
    ASSERT_NE(nullptr, GetManagerPtrFromContext(ManagerContext::kTimeManager));
    EXPECT_EQ(5, GetManagerPtrFromContext(ManagerContext::kTimeManager)->GetClassID());
}

TEST_F(GameManagerTest, CollectLevelGameManagerIDs)
{
    TestRenderSettings* render = Create<TestRenderSettings>();
    TestAudioManager* audio = Create<TestAudioManager>();
    StoreManagerInContext(ManagerContext::kRenderSettings, render);
    StoreManagerInContext(ManagerContext::kAudioManager, audio);
    std::vector<int32_t> ids;
    CollectLevelGameManagerIDs(ids, false);
    EXPECT_EQ(std::vector<int32_t>{render->GetInstanceID()}, ids);
    render->writeForBuild = false;
    ids.clear();
    CollectLevelGameManagerIDs(ids, true);
    EXPECT_TRUE(ids.empty());
    CollectLevelGameManagerIDs(ids, false);
    EXPECT_EQ(std::vector<int32_t>{render->GetInstanceID()}, ids);
}

TEST_F(GameManagerTest, ClassStatics)
{
    EXPECT_EQ(9, GameManager::GetClassIDStatic());
    EXPECT_EQ(6, GlobalGameManager::GetClassIDStatic());
    EXPECT_EQ(3, LevelGameManager::GetClassIDStatic());
    EXPECT_STREQ("PPtr<GlobalGameManager>", GlobalGameManager::GetPPtrTypeString());
    EXPECT_STREQ("LevelGameManager", LevelGameManager::GetTypeString());
    EXPECT_TRUE(GameManager::IsAbstract());
    EXPECT_EQ(nullptr, GlobalGameManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, LevelGameManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(GlobalGameManager::MightContainPPtr() && LevelGameManager::MightContainPPtr());
    EXPECT_FALSE(GlobalGameManager::AllowTransferOptimization() ||
                 LevelGameManager::AllowTransferOptimization());
    EXPECT_FALSE(GlobalGameManager::IsAnimationChannel() || LevelGameManager::IsAnimationChannel());
    EXPECT_TRUE(Object::IsDerivedFromClassID(TestRenderSettings::GetClassIDStatic(),
                                             LevelGameManager::GetClassIDStatic()));
    EXPECT_FALSE(Object::IsDerivedFromClassID(TestRenderSettings::GetClassIDStatic(),
                                              GlobalGameManager::GetClassIDStatic()));
}

namespace
{
std::vector<int32_t> g_HighLevelDestroyed;
// Destroys like the engine's high-level destruction; the first call also takes the
// lightmap slot's manager along, as a destruction may take other objects with it.
void DestroyAndTakeAlong(Object* object, bool)
{
    g_HighLevelDestroyed.push_back(object->GetInstanceID());
    Object* along = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    Object::DestroySingleObject(object);
    if (along != nullptr && along != object)
        Object::DestroySingleObject(along);
}

std::vector<std::string> Fields(TypeTreeIterator node)
{
    std::vector<std::string> fields;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    return fields;
}
} // namespace

TEST_F(GameManagerTest, DestroyLevelGameManagersDestroysOnlyLevelManagersStillAlive)
{
    TestRenderSettings* render = Create<TestRenderSettings>();
    TestRenderSettings* lightmap = Create<TestRenderSettings>(); // a second level manager, slot 23
    TestAudioManager* audio = Create<TestAudioManager>();
    const int32_t renderID = render->GetInstanceID();
    const int32_t lightmapID = lightmap->GetInstanceID();
    StoreManagerInContext(ManagerContext::kRenderSettings, render);
    StoreManagerInContext(ManagerContext::kLightmapSettings, lightmap);
    StoreManagerInContext(ManagerContext::kAudioManager, audio);

    g_HighLevelDestroyed.clear();
    Zelva::SetDestroyObjectHighLevelHook(&DestroyAndTakeAlong);
    DestroyLevelGameManagers();
    Zelva::SetDestroyObjectHighLevelHook(nullptr);

    // The lightmap manager went with the render manager: it is not destroyed a second time.
    EXPECT_EQ(std::vector<int32_t>{renderID}, g_HighLevelDestroyed);
    EXPECT_EQ(nullptr, Object::IDToPointer(renderID));
    EXPECT_EQ(nullptr, Object::IDToPointer(lightmapID));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
    // Global managers stay.
    EXPECT_EQ(audio, GetManagerPtrFromContext(ManagerContext::kAudioManager));
    EXPECT_EQ(audio, Object::IDToPointer(audio->GetInstanceID()));

    // With no level manager left nothing is destroyed.
    g_HighLevelDestroyed.clear();
    Zelva::SetDestroyObjectHighLevelHook(&DestroyAndTakeAlong);
    DestroyLevelGameManagers();
    Zelva::SetDestroyObjectHighLevelHook(nullptr);
    EXPECT_TRUE(g_HighLevelDestroyed.empty());
}

TEST_F(GameManagerTest, ResolveLoadedGameManagersAwakensTheManagerBucketThenFillsSlots)
{
    TestPlayerSettings* player = Create<TestPlayerSettings>();
    TestAudioManager* audio = Create<TestAudioManager>();
    TestTimeManager* time = Create<TestTimeManager>();
    TestRenderSettings* render = Create<TestRenderSettings>();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*render);
    ASSERT_EQ(1u, queue.GetBucket(AwakeFromLoadQueue::kManagersQueue).size());

    ResolveLoadedGameManagers(queue);
    EXPECT_EQ(std::vector<int>{kDefaultAwakeFromLoadInvokeMonoBehaviour}, render->awakeModes);
    EXPECT_TRUE(queue.GetBucket(AwakeFromLoadQueue::kManagersQueue).empty());
    EXPECT_EQ(render, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(player, GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
    EXPECT_EQ(audio, GetManagerPtrFromContext(ManagerContext::kAudioManager));
    EXPECT_EQ(time, GetManagerPtrFromContext(ManagerContext::kTimeManager));
    EXPECT_TRUE(time->resetCalls.empty()); // not in the queue: not awakened again
    EXPECT_TRUE(Errors().empty());

    // The first scene starts with an empty queue: the missing level manager is created.
    DestroyLevelGameManagers(); // the real high-level destruction: the render manager is gone
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    AwakeFromLoadQueue empty(kMemTempAlloc);
    ResolveLoadedGameManagers(empty);
    Object* created = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(104, created->GetClassID());
    EXPECT_EQ(std::vector<int>{kDefaultAwakeFromLoad}, static_cast<TestRenderSettings*>(created)->awakeModes);
}

TEST_F(GameManagerTest, ManagerBaseClassesTransferAnEmptyRoot)
{
    TestAudioManager* audio = Create<TestAudioManager>();
    TestRenderSettings* render = Create<TestRenderSettings>();

    // Opened by the manager base class: "Base" of the base class's type, nothing inside.
    struct Case
    {
        Object* object;
        const char* type;
    };
    for (const Case& c : {Case{audio, "GlobalGameManager"}, Case{render, "LevelGameManager"}})
    {
        TypeTree tree;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        c.object->VirtualRedirectTransfer(proxy);
        ASSERT_FALSE(tree.Root().IsNull()) << c.type;
        EXPECT_STREQ("Base", tree.Root().Name());
        EXPECT_STREQ(c.type, tree.Root().Type());
        EXPECT_TRUE(Fields(tree.Root()).empty());
        EXPECT_TRUE(proxy.GetCurrentNode().IsNull()); // closed again

        // Under a root the caller opened, the manager adds no node of its own.
        TypeTree objectTree;
        BuildTypeTreeForObject(*c.object, objectTree, 0);
        EXPECT_STREQ("Base", objectTree.Root().Name());
        EXPECT_STREQ(c.object->GetClassName(), objectTree.Root().Type());
        EXPECT_TRUE(Fields(objectTree.Root()).empty());

        // The safe reader opens the stored root and closes it without an error.
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, 0, 0);
        c.object->VirtualRedirectTransfer(reader);
        EXPECT_TRUE(reader.DidReadLastProperty());
        // Without stored data the node is skipped.
        SafeBinaryRead nothing;
        nothing.Init(TypeTreeIterator(), 0, 0, 0);
        c.object->VirtualRedirectTransfer(nothing);
        EXPECT_FALSE(nothing.DidReadLastProperty());

        // The streamed back ends write and read nothing.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.push_back(7);
        WriteObjectToBytes(bytes, *c.object, 0);
        EXPECT_EQ(0u, bytes.size());
        ReadObjectFromBytes(*c.object, bytes, 0);
    }
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : Errors().front());
}

TEST_F(GameManagerTest, GlobalManagersOfAnObjectListAreSortedByClass)
{
    // (local ID, class ID) as a file lists them: two AudioManagers, a level manager, a class ID
    // beyond the class table and a negative one.
    const FileObjectList objects = {{1, 129}, {2, 11}, {3, 104}, {4, 5}, {5, 400}, {6, 11}, {7, -3}};
    GlobalManagerList list;
    CollectGlobalManagersInObjectList(
        objects, [](int64_t localID, void*) { return static_cast<int32_t>(1000 + localID); }, nullptr, list);
    const GlobalManagerList expected = {{5, 1004}, {11, 1002}, {11, 1006}, {129, 1001}};
    EXPECT_EQ(expected, list);

    struct Lookup
    {
        ClassIDType classID;
        int32_t instanceID;
    };
    for (const Lookup& lookup : {Lookup{5, 1004}, Lookup{11, 1002}, Lookup{129, 1001}, Lookup{104, 0},
                                 Lookup{4, 0}, Lookup{200, 0}, Lookup{0, 0}})
        EXPECT_EQ(lookup.instanceID, FindGlobalManagerInstanceID(list, lookup.classID)) << lookup.classID;
}

namespace
{
// One stored object of a test manager class, with its own bytes and type tree.
void AddManager(sfwriter::WriterDescription& d, Object& manager, int64_t localID)
{
    bool typeKnown = false;
    for (const sfwriter::WriterType& type : d.types)
        typeKnown = typeKnown || type.typeID == manager.GetClassID();
    if (!typeKnown)
    {
        sfwriter::WriterType type;
        type.typeID = manager.GetClassID();
        type.tree = sfwriter::BuildObjectTypeTree(manager);
        d.types.push_back(std::move(type));
    }
    sfwriter::WriterObject stored;
    stored.localID = localID;
    stored.typeID = manager.GetClassID();
    stored.classID = static_cast<int16_t>(manager.GetClassID());
    stored.data = sfwriter::WriteObjectBytes(manager, d.bigEndian);
    d.objects.push_back(std::move(stored));
}

class GlobalManagersInFileTest : public GameManagerTest
{
protected:
    void SetUp() override
    {
        GameManagerTest::SetUp();
        char folder[] = "/tmp/zelva-managers-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        m_Path = m_Folder + "/mainData";
        // The file: player settings (1), a level manager (2, not global), the time manager (4),
        // the audio manager (7); written from managers made in memory, then destroyed.
        sfwriter::WriterDescription d;
        std::vector<Object*> made = {Create<TestPlayerSettings>(), Create<TestRenderSettings>(),
                                     Create<TestTimeManager>(), Create<TestAudioManager>()};
        const int64_t localIDs[] = {1, 2, 4, 7};
        for (size_t i = 0; i < made.size(); ++i)
            AddManager(d, *made[i], localIDs[i]);
        for (Object* object : made)
            Object::DestroySingleObject(object);
        ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(m_Path, d));
        m_Manager.reset(new PersistentManager());
    }

    void TearDown() override
    {
        GameManagerTest::TearDown();
        m_Manager.reset();
        std::filesystem::remove_all(m_Folder);
    }

    std::string m_Folder;
    std::string m_Path;
    std::unique_ptr<PersistentManager> m_Manager;
};
} // namespace

TEST_F(GlobalManagersInFileTest, FileListHoldsTheGlobalManagersByClassWithTheirFileInstanceIDs)
{
    GlobalManagerList list;
    CollectGlobalManagersInFile(m_Path, list);
    const GlobalManagerList expected = {{5, m_Manager->InstanceIDFromPathAndLocalID(m_Path, 4)},
                                        {11, m_Manager->InstanceIDFromPathAndLocalID(m_Path, 7)},
                                        {129, m_Manager->InstanceIDFromPathAndLocalID(m_Path, 1)}};
    EXPECT_EQ(expected, list);
    for (const std::pair<ClassIDType, int32_t>& entry : list)
        EXPECT_GT(entry.second, 0);

    // A file that does not exist lists nothing.
    GlobalManagerList missing;
    CollectGlobalManagersInFile(m_Folder + "/none", missing);
    EXPECT_TRUE(missing.empty());
}

TEST_F(GlobalManagersInFileTest, PlayerLoadReadsTheManagersOfTheFile)
{
    testing::internal::CaptureStdout();
    const std::string result = PlayerLoadGlobalManagers(m_Path, 0xFFFFFFFFu);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ("", result);
    EXPECT_EQ(std::string::npos, console.find("creating from code")) << console;

    Object* player = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    Object* audio = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, time);
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(m_Manager->InstanceIDFromPathAndLocalID(m_Path, 1), player->GetInstanceID());
    EXPECT_EQ(m_Manager->InstanceIDFromPathAndLocalID(m_Path, 4), time->GetInstanceID());
    EXPECT_EQ(m_Manager->InstanceIDFromPathAndLocalID(m_Path, 7), audio->GetInstanceID());
    EXPECT_TRUE(player->IsPersistent());
    // The level manager of the file is not loaded with the global ones.
    EXPECT_EQ(nullptr, Object::IDToPointer(m_Manager->InstanceIDFromPathAndLocalID(m_Path, 2)));
    // After the managers the persistent counter starts at 10000.
    EXPECT_GE(m_Manager->GetHighestInstanceID(), 10000);
}

TEST_F(GlobalManagersInFileTest, PreloadFromTheFileStopsAtTheFirstUnregisteredSlot)
{
    // The player settings come from the file; the input manager's class is not registered.
    EXPECT_EQ("Could..... not preload global game manager #1   i=1", PreloadGlobalManagers(m_Path));
    Object* player = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(m_Manager->InstanceIDFromPathAndLocalID(m_Path, 1), player->GetInstanceID());
}
