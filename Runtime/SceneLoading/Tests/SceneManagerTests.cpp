// Scenes: handles, look-ups, kept objects, unloading rules, the build file names, and scene
// files loaded through the preload queue in the additive and main-data modes.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>

using namespace pmtest;

namespace
{
// The callbacks below take no context, so they leave their results in these variables for the
// tests to read. SetUp zeroes the counters and empties the handle list, so each test sees only its
// own loads.
int s_QualityApplied = 0;
int s_RenderersUpdated = 0;
int s_InputAxesReset = 0;
std::vector<int> s_UnloadedHandles;

void CountQuality()
{
    ++s_QualityApplied;
}
void CountRenderers()
{
    ++s_RenderersUpdated;
}
void CountInputReset()
{
    ++s_InputAxesReset;
}
void RecordUnloaded(int handle)
{
    s_UnloadedHandles.push_back(handle);
}

// Gives each test a new scene manager with counting hooks on top of the base fixture's persistent
// manager and files. TearDown removes the loaded objects, the hooks and both managers, so handles
// and counts do not carry over.
class SceneManagerTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        // Any manager still present is dropped first. The handle test counts on a new one, whose
        // first scene gets handle 100.
        DestroySceneManager();
        CreateSceneManager();
        s_QualityApplied = s_RenderersUpdated = s_InputAxesReset = 0;
        s_UnloadedHandles.clear();
        SceneLoadEngineHooks hooks;
        hooks.applyQualitySettings = &CountQuality;
        hooks.updateAllRenderers = &CountRenderers;
        hooks.resetInputAxes = &CountInputReset;
        SetSceneLoadEngineHooks(hooks);
        // Paired with the Unregister in TearDown; without that, the callback would still be
        // registered when the next test adds it again.
        GlobalCallbacks::Get().didUnloadSceneHandle.Register(&RecordUnloaded);
    }
    void TearDown() override
    {
        // The loaded scene objects go with the test: the next test's manager hands out the
        // same instance IDs again.
        std::vector<Object*> parts;
        // Parts go before their game objects, and the loop that follows depends on it: by then the
        // containers hold only pointers to destroyed parts.
        Object::FindObjectsOfType(kPartClassID, parts);
        for (Object* part : parts)
        {
            // The part is unlinked from its game object first, so its destruction does not have to
            // deal with an owner.
            static_cast<Zelva::Component*>(part)->SetGameObjectInternal(nullptr);
            Object::DestroyObjectLocked(part);
        }
        std::vector<Object*> gameObjects;
        Object::FindObjectsOfType(1, gameObjects);
        for (Object* gameObject : gameObjects)
        {
            // The parts listed here are already destroyed, so the list is emptied before the game
            // object goes and could follow those pointers.
            static_cast<Zelva::GameObject*>(gameObject)->GetComponentContainerInternal().clear();
            Object::DestroyObjectLocked(gameObject);
        }
        GlobalCallbacks::Get().didUnloadSceneHandle.Unregister(&RecordUnloaded);
        SetSceneLoadEngineHooks(SceneLoadEngineHooks());
        // The preload manager goes before the scene manager, because a load writes into a scene
        // record that the scene manager keeps.
        ReleasePreloadManager();
        DestroySceneManager();
        PersistentManagerTest::TearDown();
    }

    // Loads through the queue and the loading thread, as the player does.
    ZelvaScene* Load(const std::string& path, int buildIndex, SceneManager::LoadingMode mode)
    {
        // The call returns when the load has finished, so tests can check the scene and its
        // objects on the very next line.
        return GetSceneManager().LoadScene(path, "", buildIndex, mode);
    }
};

// The test files hold one part for each game object, so the number of IDs tells how many scene
// objects are alive.
std::vector<int32_t> LivePartIDs()
{
    std::vector<int32_t> ids;
    Object::FindInstanceIDsOfType(kPartClassID, ids, true);
    return ids;
}
} // namespace

TEST_F(SceneManagerTest, HandlesStartAt100AndAreNeverReused)
{
    const std::string path = Write("level0", GameObjectFile());
    SceneManager& scenes = GetSceneManager();
    // The same file is loaded twice under different build indices. Each load gets its own record
    // and handle, since a record is not shared by path.
    ZelvaScene* first = Load(path, 1, SceneManager::kLoadSceneAdditive);
    ZelvaScene* second = Load(path, 2, SceneManager::kLoadSceneAdditive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(LivePartIDs().size(), 2u) << "each load reads the scene's objects anew";
    EXPECT_EQ(first->GetHandle(), 100);
    EXPECT_EQ(second->GetHandle(), 101);
    EXPECT_EQ(scenes.GetScene(101), second);
    EXPECT_EQ(scenes.GetScene(99), nullptr);

    // The second scene is the one unloaded, because the first loaded scene is refused. The
    // callback then reports its handle, 101.
    EXPECT_TRUE(scenes.UnloadScene(second));
    EXPECT_EQ(s_UnloadedHandles, std::vector<int>{101});
    ZelvaScene* third = Load(path, 3, SceneManager::kLoadSceneAdditive);
    // Handle 101 is free again, but the counter goes on to 102, so an old handle kept by a caller
    // can never name a newer scene. The count of two is the first scene and this one.
    EXPECT_EQ(third->GetHandle(), 102);
    EXPECT_EQ(scenes.GetSceneCount(), 2);
}

TEST_F(SceneManagerTest, TheFirstSceneCannotBeUnloadedAndUnknownScenesAreRefusedSilently)
{
    const std::string path = Write("level0", GameObjectFile());
    SceneManager& scenes = GetSceneManager();
    ZelvaScene* first = Load(path, 1, SceneManager::kLoadSceneAdditive);
    serialtest::LogCapture capture;
    EXPECT_FALSE(scenes.UnloadScene(first));
    ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(serialtest::CapturedMessages()[0],
              "Unloading the first loaded scene " + path + " (index 1), is currently not supported");
    EXPECT_FALSE(scenes.UnloadScene(nullptr));
    // This record was made on the stack and never given to the manager, so the unload has to turn
    // it down without changing its list.
    ZelvaScene stranger(7, "x", "", 0);
    EXPECT_FALSE(scenes.UnloadScene(&stranger));
    // Still the single message from the first scene: neither null nor the unknown record added
    // one.
    EXPECT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(scenes.GetSceneCount(), 1);
}

TEST_F(SceneManagerTest, ALevelIsReadOnceTheDeletionBacklogIsWithinItsBound)
{
    // The last level's 2,000 game objects and their parts are handed to a deletion thread that
    // sleeps (nothing wakes it before the frame's end): the next level's read lets it work
    // until no more than the bound are left. The backlog only falls once the read began.
    const std::string path = Write("level0", GameObjectFile(false, 2000));
    Load(path, 1, SceneManager::kLoadSceneAdditive);
    StartBatchDeleteThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline makes a thread that never goes to sleep fail the assertion below instead of
    // hanging the test.
    while (!IsBatchDeleteThreadSleeping() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(IsBatchDeleteThreadSleeping());
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    for (Object* gameObject : gameObjects)
        Zelva::DestroyObjectHighLevel(gameObject);
    // This is the precondition of the whole test: with a backlog already within the bound, the
    // read would have nothing to wait for and the later check would pass for no reason.
    ASSERT_GT(GetDeletionBacklog(), LoadSceneOperation::kDeletionBacklogAtRead);

    ZelvaScene* second = Load(path, 2, SceneManager::kLoadSceneAdditive);
    ASSERT_NE(second, nullptr);
    // Only the second level's parts are found. The first level's are no longer listed as live,
    // even those whose deletion is still pending.
    EXPECT_EQ(LivePartIDs().size(), 2000u);
    EXPECT_LE(GetDeletionBacklog(), LoadSceneOperation::kDeletionBacklogAtRead);
    // Stopping the thread also finishes what is left in the backlog, which the next line checks.
    StopBatchDeleteThread();
    EXPECT_EQ(GetDeletionBacklog(), 0u);
}

TEST_F(SceneManagerTest, IntegratedLoadsHeldByTheirCallerKeepNothingOfTheScene)
{
    // A script's AsyncOperation holds its load until the script's garbage is collected: rounds
    // of a 2,000-object level streamed in and out, every operation still held, must not keep
    // the lists of each round's instance IDs meanwhile. Measured by the allocators' own count,
    // which the engine's allocator set keeps (the player builds it first thing).
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeAllocators();
    const std::string path = Write("level0", GameObjectFile(false, 2000));
    SceneManager& scenes = GetSceneManager();
    // The file's game objects carry parts, not transforms, so an unload finds no roots to
    // destroy: they are destroyed here, as a scene's roots are.
    const auto destroyGameObjects = []
    {
        std::vector<Object*> gameObjects;
        Object::FindObjectsOfType(1, gameObjects);
        for (Object* gameObject : gameObjects)
            Zelva::DestroyObjectHighLevel(gameObject);
    };
    // The first loaded scene can't be unloaded, so one is loaded here to stay. Each round's scene
    // is then a later one and can go.
    Load(path, 1, SceneManager::kLoadSceneAdditive);
    destroyGameObjects();
    // Rounds 0 to 5 let caches and containers reach their working size. The growth is measured
    // over rounds 6 to 24, which is 25 - 1 - 5 = 19 rounds.
    constexpr int kRounds = 25, kSettled = 5;
    std::vector<AsyncOperation*> held;
    size_t settled = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        ZelvaScene* scene = nullptr;
        held.push_back(scenes.LoadSceneAsync(path, "", 1, SceneManager::kLoadSceneAdditive, true, &scene));
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_TRUE(held.back()->IsDone()) << "round " << round;
        // Exactly 2,000 means this round's objects were read and none of an earlier round's are
        // left.
        ASSERT_EQ(LivePartIDs().size(), 2000u) << "round " << round;
        destroyGameObjects();
        ASSERT_TRUE(LivePartIDs().empty()) << "round " << round;
        ASSERT_TRUE(scenes.UnloadScene(scene)) << "round " << round;
        // The test's own records of awake calls would grow with every round.
        std::vector<AwakeCall>().swap(AwakeCalls());
        // Swapping with an empty vector gives back the capacity too. clear() would keep it, and it
        // would count as growth.
        std::vector<int32_t>().swap(GameObjectAwakes());
        if (round == kSettled)
            settled = MemoryManager::GetTotalAllocatedMemory();
    }
    // At four bytes an ID, 19 x 4,000 x 2 IDs take 608,000 bytes. The bound of 32 KB is far below
    // that and still leaves room for the small operation objects that are held.
    const size_t grown = MemoryManager::GetTotalAllocatedMemory() - settled;
    // 19 rounds of 4,000 instance IDs twice over would be some 600 KB.
    EXPECT_LT(grown, 32u * 1024u) << "per round: " << grown / (kRounds - 1 - kSettled) << " bytes";
    // Released only after the measurement, because the test is about what held operations keep
    // alive.
    for (AsyncOperation* operation : held)
        operation->Release();
}

TEST_F(SceneManagerTest, AnUnloadIsRefusedUntilTheLoadIsIntegratedThenTakesTheScene)
{
    // Scripts that unload a level in the frame they load it, several times over, or while its
    // activation is held: the record stays (the load still writes into it) and the unload is
    // refused; once integrated each scene unloads, and no record is left behind.
    const std::string path = Write("level0", GameObjectFile(false, 3));
    SceneManager& scenes = GetSceneManager();
    // Takes the place of the first scene, which can't be unloaded, so the three loaded next are
    // refused only because their loads are not finished.
    Load(path, 1, SceneManager::kLoadSceneAdditive);
    std::vector<ZelvaScene*> loading;
    std::vector<AsyncOperation*> operations;
    // These loads are only queued: the integration on this thread waits for the update loop below.
    // Each call already hands out its scene record, which is what the refused unload is given.
    for (int i = 0; i < 3; ++i)
    {
        ZelvaScene* scene = nullptr;
        operations.push_back(
            scenes.LoadSceneAsync(path, "", 1, SceneManager::kLoadSceneAdditive, false, &scene));
        loading.push_back(scene);
        EXPECT_FALSE(scenes.UnloadScene(scene)) << "queued load " << i;
    }
    // Set before the queue is pumped, so the last load cannot integrate by chance. The first two
    // keep their default and may finish.
    operations.back()->SetAllowSceneActivation(false);
    PreloadManager& preload = GetPreloadManager();
    // The first two integrate; the third is read but waits for its activation.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A held load stops at a progress of 0.9, so the loop ends when the second load is done and
    // the third has been read but not activated. The deadline turns a stuck queue into a failed
    // assertion.
    while (!(operations[1]->IsDone() && operations[2]->GetProgress() >= 0.9f) &&
           std::chrono::steady_clock::now() < deadline)
    {
        preload.UpdatePreloading();
        std::this_thread::yield();
    }
    ASSERT_TRUE(operations[1]->IsDone());
    ASSERT_FALSE(operations[2]->IsDone());
    EXPECT_FALSE(scenes.UnloadScene(loading[2])) << "held by its activation";
    // The first scene and three loads make four: the refused unloads removed no record.
    EXPECT_EQ(scenes.GetSceneCount(), 4);
    // Activation is allowed before the wait, so the third load can integrate along with the rest
    // of the queue.
    operations[2]->SetAllowSceneActivation(true);
    preload.WaitForAllAsyncOperationsToComplete();
    for (size_t i = 0; i < loading.size(); ++i)
    {
        ASSERT_TRUE(operations[i]->IsDone()) << i;
        // The same records that were refused before are accepted now that their loads are
        // integrated. Only the scene loaded at the start is left after the loop.
        EXPECT_TRUE(scenes.UnloadScene(loading[i])) << i;
    }
    EXPECT_EQ(scenes.GetSceneCount(), 1);
    for (AsyncOperation* operation : operations)
        operation->Release();
}

TEST_F(SceneManagerTest, FindSceneByPathIsCaseSensitiveAndTakesTheFirstRecord)
{
    const std::string path = Write("Level", GameObjectFile());
    SceneManager& scenes = GetSceneManager();
    ZelvaScene* a = Load(path, 1, SceneManager::kLoadSceneAdditive);
    // A second record with the same path is added after the first, so the look-up has two
    // candidates and must return the earlier one.
    Load(path, 1, SceneManager::kLoadSceneAdditive);
    EXPECT_EQ(scenes.FindSceneByPath(path), a);
    std::string upper = path;
    // The file is named "Level", so only the case of its last letter changes. The check after this
    // one adds a character, which shows that the path must match as a whole.
    upper.back() = 'L';
    EXPECT_EQ(scenes.FindSceneByPath(upper), nullptr);
    EXPECT_EQ(scenes.FindSceneByPath(path + "x"), nullptr);
}

TEST_F(SceneManagerTest, AnAdditiveLoadReadsTheSceneAwakensItOnceAndMarksItLoaded)
{
    const std::string path = Write("level0", GameObjectFile(false, 2));
    ZelvaScene* scene = Load(path, 1, SceneManager::kLoadSceneAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    // The integrating scene is set only during the integration, so nothing may be left there once
    // the load has returned.
    EXPECT_EQ(GetSceneManager().GetSceneIntegratingOnMainThread(), nullptr);

    const std::vector<int32_t> parts = LivePartIDs();
    ASSERT_EQ(parts.size(), 2u);
    for (int32_t id : parts)
    {
        Object* part = Object::IDToPointer(id);
        ASSERT_NE(part, nullptr);
        // Scene objects come from one range of IDs and are not tied to their file.
        EXPECT_FALSE(part->IsPersistent());
        // The calls are counted by instance ID, because the log holds the calls of all parts. Two
        // would mean that the scene's objects were awakened again after the read.
        int awakes = 0;
        for (const AwakeCall& call : AwakeCalls())
            if (call.instanceID == id)
            {
                ++awakes;
                EXPECT_EQ(call.mode, 3);
                EXPECT_TRUE(call.gameObjectRegistered);
            }
        EXPECT_EQ(awakes, 1) << id;
    }
    // Additive loads leave the quality settings and renderers alone.
    EXPECT_EQ(s_QualityApplied, 0);
    EXPECT_EQ(s_RenderersUpdated, 0);
}

TEST_F(SceneManagerTest, TheMainDataLoadResetsInputAppliesQualityAndUpdatesRenderersOnce)
{
    const std::string path = Write("mainData", GameObjectFile());
    ZelvaScene* scene = Load(path, 0, SceneManager::kLoadSceneMainData);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    // SetUp zeroed the counters, so 1 means that this load ran each hook exactly once. The
    // additive test above expects 0 for quality and renderers.
    EXPECT_EQ(s_InputAxesReset, 1);
    EXPECT_EQ(s_QualityApplied, 1);
    EXPECT_EQ(s_RenderersUpdated, 1);
    EXPECT_EQ(LivePartIDs().size(), 1u);
}

TEST_F(SceneManagerTest, AMissingSceneFileStillEndsLoaded)
{
    serialtest::LogCapture capture;
    // No file is written under this name, so there is nothing to read. The load must still run to
    // its end, so that whoever waits for the scene is not left waiting.
    ZelvaScene* scene = Load(PathOf("absent"), 1, SceneManager::kLoadSceneAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_TRUE(scene->GetRoots().empty());
}

TEST_F(SceneManagerTest, KeptObjectsAreCollectedOnceAndStaleEntriesDropped)
{
    SceneManager& scenes = GetSceneManager();
    PMThing* kept = MakeObject<PMThing>(kThingClassID);
    PMThing* gone = MakeObject<PMThing>(kThingClassID);
    // The list takes entries as they come and does not look for duplicates, so these three calls
    // give three entries for two objects.
    scenes.DontDestroyOnLoad(*kept);
    scenes.DontDestroyOnLoad(*kept);
    scenes.DontDestroyOnLoad(*gone);
    // The ID is read while the object is alive, since the pointer can't be used after the next
    // line.
    const int32_t goneID = gone->GetInstanceID();
    Object::DestroyObjectLocked(gone);
    // Destroying an object does not touch the list. Its stale ID stays until the next collection
    // finds that nothing is behind it.
    EXPECT_EQ(scenes.GetDontDestroyOnLoadIDs().size(), 3u);

    // A set is filled, so the object that was kept twice is returned once even though both of its
    // entries stay in the list.
    std::set<int32_t> collected;
    scenes.CollectDontDestroyOnLoadObjects(collected);
    EXPECT_EQ(collected.count(kept->GetInstanceID()), 1u);
    EXPECT_EQ(collected.count(goneID), 0u);
    // The duplicate stays, the destroyed entry is dropped.
    EXPECT_EQ(scenes.GetDontDestroyOnLoadIDs().size(), 2u);

    // The reset empties the list but does not destroy the objects, so the test still has to remove
    // the kept one itself.
    scenes.ResetLoadedScene(0);
    EXPECT_TRUE(scenes.GetDontDestroyOnLoadIDs().empty());
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), 0);
    EXPECT_FALSE(scenes.HasLateBoundScene());
    Object::DestroyObjectLocked(kept);
}

TEST_F(SceneManagerTest, BuildScenesNameTheirFilesAndUnknownNamesFailWithTheMessage)
{
    EXPECT_EQ(GetBuildSceneSharedAssetsName(0), "sharedassets0.assets");
    EXPECT_EQ(GetBuildSceneSharedAssetsName(1), "sharedassets1.assets");
    // Without build settings no scene is in the build.
    serialtest::LogCapture capture;
    // The outputs start with other values to show that a failed look-up overwrites them: both
    // paths end empty and the index ends at -1.
    std::string path = "p", assetPath = "a";
    int32_t index = 5;
    EXPECT_FALSE(GetSceneLoadPaths("Menu", -1, path, assetPath, index));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(assetPath.empty());
    EXPECT_EQ(index, -1);
    ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(
        serialtest::CapturedMessages()[0],
        "Scene 'Menu' (-1) couldn't be loaded because it has not been added to the build settings or the "
        "asset bundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
        "Settings...");
    // No asset bundle hook is set in this test, so no name can come from a bundle.
    EXPECT_FALSE(CanLoadSceneFromAssetBundle("Menu"));
}

namespace
{
int s_CleanupsAfterSingleLoad = 0;
void CountCleanupAfterSingleLoad()
{
    ++s_CleanupsAfterSingleLoad;
}
// Gives the single load its candidates for removal: game objects not tied to a file and without
// the hide flag that marks kept ones. Parts are left out, as they go with their game object in the
// destroy hook below.
void CollectLooseGameObjects(std::vector<int32_t>& ids)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !object->TestHideFlag(4))
            ids.push_back(object->GetInstanceID());
}
// Keeps the ID of each game object the destroy hooks below receive, so a test can tell destroyed
// once from destroyed twice.
std::vector<int32_t> s_HighLevelDestroyed;
// Takes the place of the engine's high-level destruction for flat objects. Anything that is not a
// game object is ignored, and a game object's parts are destroyed before it.
void DestroyGameObjectWithParts(Object* object, bool)
{
    auto* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(object);
    if (gameObject == nullptr)
        return;
    s_HighLevelDestroyed.push_back(gameObject->GetInstanceID());
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Zelva::Component* component = gameObject->GetComponentPtrAtIndex(i))
        {
            component->SetGameObjectInternal(nullptr);
            Object::DestroySingleObject(component);
        }
    // Emptied only after the loop, which reads its count and indices from here, and before the
    // game object goes, because the pointers left in it are dead.
    gameObject->GetComponentContainerInternal().clear();
    Object::DestroySingleObject(gameObject);
}
} // namespace

TEST_F(SceneManagerTest, ASingleLoadReplacesThePreviousSceneButKeepsDontDestroyOnLoadObjects)
{
    // Starts from the hooks that SetUp installed and adds two, so the counting ones stay in place.
    SceneLoadEngineHooks hooks = GetSceneLoadEngineHooks();
    hooks.collectNonPersistentObjectIDs = &CollectLooseGameObjects;
    hooks.cleanupAfterSingleSceneLoad = &CountCleanupAfterSingleLoad;
    SetSceneLoadEngineHooks(hooks);
    // This hook is global and TearDown does not reset it, so the test takes it off itself on its
    // last line.
    Zelva::SetDestroyObjectHighLevelHook(&DestroyGameObjectWithParts);
    s_CleanupsAfterSingleLoad = 0;
    s_HighLevelDestroyed.clear();

    const std::string first = Write("level0", GameObjectFile(false, 2));
    const std::string second = Write("level1", GameObjectFile(false, 1));
    SceneManager& scenes = GetSceneManager();
    // Set by hand so that the load of a build scene has something to clear.
    scenes.SetHasLateBoundScene(true);
    Load(first, 1, SceneManager::kLoadSceneSingle);
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), 1);
    EXPECT_FALSE(scenes.HasLateBoundScene()) << "a build scene clears the late-bound state";

    std::vector<Object*> firstObjects;
    Object::FindObjectsOfType(1, firstObjects);
    ASSERT_EQ(firstObjects.size(), 2u);
    Object* kept = firstObjects[0];
    Object* dropped = firstObjects[1];
    // Both IDs are taken before the next load, since one of these objects is about to be destroyed
    // and its pointer will be dead.
    const int32_t keptID = kept->GetInstanceID();
    const int32_t droppedID = dropped->GetInstanceID();
    // Has to come before the second load, which goes through the list to decide what stays.
    scenes.DontDestroyOnLoad(*kept);

    Load(second, 2, SceneManager::kLoadSceneSingle);
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), 2);
    EXPECT_NE(Object::IDToPointer(keptID), nullptr);
    EXPECT_FALSE(Object::IDToPointer(keptID)->TestHideFlag(4)) << "the keep mark is taken off again";
    EXPECT_EQ(Object::IDToPointer(droppedID), nullptr);
    // The count of exactly one shows that the object went through the destroy hook and was not
    // handed to it a second time.
    EXPECT_EQ(std::count(s_HighLevelDestroyed.begin(), s_HighLevelDestroyed.end(), droppedID), 1);
    std::vector<Object*> now;
    Object::FindObjectsOfType(1, now);
    EXPECT_EQ(now.size(), 2u) << "the kept object and the new scene's one";
    // The previous scene's record is gone; only the new one is listed.
    ASSERT_EQ(scenes.GetSceneCount(), 1);
    EXPECT_EQ(scenes.GetSceneAt(0).GetPath(), second);
    // One clean-up for each of the two single loads, the first one included, although it had no
    // earlier scene to replace.
    EXPECT_EQ(s_CleanupsAfterSingleLoad, 2);
    Zelva::SetDestroyObjectHighLevelHook(nullptr);
}

namespace
{
std::string s_BundleScenePath;
// Answers for "Arena" and gives an empty path for any other name, meaning not registered. The test
// changes s_BundleScenePath to change the answer while the hook stays set.
std::string BundleScenePathFor(const std::string& sceneName)
{
    return sceneName == "Arena" ? s_BundleScenePath : std::string();
}
} // namespace

TEST_F(SceneManagerTest, ABundleSceneWinsByNameAndItsSingleLoadSetsTheLateBoundName)
{
    const std::string file = Write("arena.bundlefile", GameObjectFile());
    s_BundleScenePath = "archive:/CAB-arena/BuildPlayer-Arena";
    // Opens the written file under the archive path. A path given by the hook counts only while
    // its stream is open, so this comes before the look-ups.
    ASSERT_TRUE(m_Manager->LoadExternalStream(s_BundleScenePath, file, 0));
    SetAssetBundleScenePathHook(&BundleScenePathFor);
    SceneManager& scenes = GetSceneManager();
    // The build lists a scene of the same name as build index 1.
    ScopedBuildScenes build(m_Folder, {"Assets/Start.scene", "Assets/Arena.scene"});

    std::string path, assetPath;
    int32_t index = 7;
    EXPECT_TRUE(CanLoadSceneFromAssetBundle("Arena"));
    ASSERT_TRUE(GetSceneLoadPaths("Arena", -1, path, assetPath, index));
    EXPECT_EQ(path, s_BundleScenePath);
    // The shared assets path of a bundle scene is derived from the scene path by adding a suffix,
    // not numbered as for a build scene.
    EXPECT_EQ(assetPath, s_BundleScenePath + ".sharedAssets");
    EXPECT_EQ(index, -1);
    // The look-up itself leaves the scene's name here for the single load that follows. That load
    // has only the path and index -1 and could not tell the name otherwise.
    EXPECT_EQ(scenes.GetTempLateBoundSceneName(), "Arena");

    // A name the bundles do not register, and a registered path whose file is not open,
    // take the build-settings route: the error for a name the build lacks, the build scene
    // for one it lists.
    serialtest::LogCapture capture;
    EXPECT_FALSE(CanLoadSceneFromAssetBundle("Other"));
    std::string otherPath = "x", otherAssets = "y";
    EXPECT_FALSE(GetSceneLoadPaths("Other", -1, otherPath, otherAssets, index));
    EXPECT_TRUE(otherPath.empty());
    EXPECT_EQ(serialtest::CapturedMessages().size(), 1u);
    // The hook still answers for "Arena", but no stream is open under this path, so the look-up
    // moves on to the build's scene of that name.
    s_BundleScenePath = "archive:/CAB-closed/BuildPlayer-Arena";
    // Empties the name that the first look-up left, so the later check can show that the build
    // route does not set it.
    scenes.SetTempLateBoundSceneName(std::string());
    ASSERT_TRUE(GetSceneLoadPaths("Arena", -1, otherPath, otherAssets, index));
    // For build index 1 the scene file is "level0", one number lower, while the shared assets file
    // carries the index itself.
    EXPECT_EQ(otherPath, "level0");
    EXPECT_EQ(otherAssets, "sharedassets1.assets");
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(scenes.GetTempLateBoundSceneName().empty()) << "only a bundle scene names itself";
    EXPECT_EQ(serialtest::CapturedMessages().size(), 1u);
    // The variable path still holds the result of the first look-up, so this brings back the
    // archive path that is open.
    s_BundleScenePath = path;
    // Run again because the pending name was emptied above, and the load below needs it set.
    ASSERT_TRUE(GetSceneLoadPaths("Arena", -1, path, assetPath, index));
    ASSERT_EQ(index, -1);

    Load(path, index, SceneManager::kLoadSceneSingle);
    EXPECT_TRUE(scenes.HasLateBoundScene());
    EXPECT_EQ(scenes.GetLateBoundSceneName(), "Arena");
    // The single load has moved the pending name into the scene manager's late-bound name and
    // emptied it, so a later load can't pick it up by mistake.
    EXPECT_TRUE(scenes.GetTempLateBoundSceneName().empty());
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), -1);
    EXPECT_EQ(LivePartIDs().size(), 1u) << "the bundle's scene was read";

    // A later single load of a build scene clears the late-bound state.
    Write("level0", GameObjectFile());
    // This time the scene is looked up by build index 1, so the bundle hook, which goes by name,
    // does not take part even though it is still set.
    ASSERT_TRUE(GetSceneLoadPaths("", 1, otherPath, otherAssets, index));
    Load(otherPath, index, SceneManager::kLoadSceneSingle);
    EXPECT_FALSE(scenes.HasLateBoundScene());
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), 1);
    // The hook is global and the fixture does not remove it, so it would otherwise answer for
    // "Arena" in later tests.
    SetAssetBundleScenePathHook(nullptr);
}

TEST_F(SceneManagerTest, EmptyUnknownOrOutOfRangeScenesGiveTheErrorAndNoOperation)
{
    struct Case
    {
        const char* name;
        int32_t index;
    };
    // No build scenes are set up here, so each pair fails: no name and no index, an unknown name,
    // an index past the end and a negative one other than -1.
    const Case cases[] = {{"", -1}, {"Nowhere", -1}, {"", 9999}, {"", -5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case lets each one expect exactly one message.
        serialtest::LogCapture capture;
        std::string path = "p", assetPath = "a";
        int32_t index = 3;
        EXPECT_FALSE(GetSceneLoadPaths(c.name, c.index, path, assetPath, index)) << c.name << c.index;
        EXPECT_TRUE(path.empty());
        EXPECT_TRUE(assetPath.empty());
        ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
        // rfind with start position 0 can match only at the beginning, so this compares the start
        // of the message and leaves the index and the advice after it open.
        EXPECT_EQ(serialtest::CapturedMessages()[0].rfind("Scene '" + std::string(c.name) + "' (", 0), 0u);
    }
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued()) << "nothing was queued";
}

namespace
{
const int kHolderClassID = 316;

// A component that holds an asset strongly, as a renderer holds a material made at run time.
class PMHolder : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(PMHolder, "PMHolder", Zelva::Component, kHolderClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMHolder(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        Zelva::Component::Transfer(transfer);
        // The strong mask is what makes the collection of kept objects follow this reference. An
        // object referred to without it is not kept alive this way.
        transfer.Transfer(m_Held, "m_Held", kStrongPPtrMask);
    }
    PPtr<Object> m_Held;
};
} // namespace
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMHolder)

namespace
{
// Registers only the classes still missing, since other tests of the program may have registered
// them, and then initialises all of them in one pass. When nothing was added, it does nothing.
void EnsureHierarchyClasses()
{
    bool registered = false;
    if (Object::ClassIDToRTTI(Transform::GetClassIDStatic()) == nullptr)
    {
        Transform::RegisterClass();
        registered = true;
    }
    if (Object::ClassIDToRTTI(kHolderClassID) == nullptr)
    {
        PMHolder::RegisterClass();
        registered = true;
    }
    if (registered)
        Object::InitializeAllClasses();
}

// A game object with a transform under the given father (none for a root), made the way a
// script makes one: the father may be set before or after the root is kept.
Zelva::GameObject* NewSceneObject(const char* name, Zelva::GameObject* father)
{
    auto* go = static_cast<Zelva::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault));
    // A produced object has no data read into it, so Reset gives it its default values before it
    // is used. The transform below is treated the same way.
    go->Reset();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    go->AddComponentInternal(transform);
    // The father has to come from this function as well, because its transform is looked up here.
    // The new transform is already attached to its own game object at this point.
    if (father != nullptr)
        transform->SetParent(father->QueryComponentTransform(), Transform::kKeepLocalValues);
    return go;
}

// The previous scene's hierarchies go as the engine destroys them: children first, each one
// unlinked from its father, then the game object with its components.
void DestroyHierarchy(Object* object, bool)
{
    auto* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(object);
    if (gameObject == nullptr)
        return;
    // Recorded first, because the game object and its ID are gone after the next line.
    s_HighLevelDestroyed.push_back(gameObject->GetInstanceID());
    gotest::DestroyTree(gameObject);
}
} // namespace

TEST_F(SceneManagerTest, AKeptRootKeepsItsChildrenTheirComponentsAndWhatTheyHoldStrongly)
{
    // Has to run before the first scene object is made, since Transform and PMHolder are produced
    // by class ID.
    EnsureHierarchyClasses();
    SceneLoadEngineHooks hooks = GetSceneLoadEngineHooks();
    hooks.collectNonPersistentObjectIDs = &CollectLooseGameObjects;
    SetSceneLoadEngineHooks(hooks);
    Zelva::SetDestroyObjectHighLevelHook(&DestroyHierarchy);
    const std::string next = Write("level1", GameObjectFile(false, 1));

    struct Case
    {
        const char* name;
        bool parentAfterKeeping;
        bool additiveFirst; // an additive load comes before the single one
    };
    const Case cases[] = {
        {"children made before the root is kept", false, false},
        {"children attached after the root is kept", true, false},
        {"an additive load, then a single one", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SceneManager& scenes = GetSceneManager();
        Zelva::GameObject* root = NewSceneObject("K", nullptr);
        // In the second case the child starts as a root of its own and is attached only after the
        // root was kept. That passes only if the hierarchy is walked when the kept objects are
        // collected, not when the root is registered.
        Zelva::GameObject* child = NewSceneObject("c", c.parentAfterKeeping ? nullptr : root);
        Zelva::GameObject* grandchild = NewSceneObject("g", child);
        PMHolder* holder = MakeObject<PMHolder>(kHolderClassID);
        grandchild->AddComponentInternal(holder);
        PMThing* held = MakeObject<PMThing>(kThingClassID);
        holder->m_Held = held;
        PMThing* weak = MakeObject<PMThing>(kThingClassID);
        held->m_Ref = weak; // not a strong reference: not kept by this chain
        // The counter-example: a root nobody keeps, which the single load has to remove while
        // everything around K stays.
        Zelva::GameObject* loose = NewSceneObject("loose", nullptr);
        const int32_t looseID = loose->GetInstanceID();

        scenes.DontDestroyOnLoad(*root);
        if (c.parentAfterKeeping)
            child->QueryComponentTransform()->SetParent(root->QueryComponentTransform(),
                                                        Transform::kKeepLocalValues);

        // Eight objects follow from keeping K alone: three game objects, their three transforms,
        // the holder on the grandchild and the object it holds.
        const std::vector<Object*> expected = {
            root,       root->QueryComponentTransform(),       child,  child->QueryComponentTransform(),
            grandchild, grandchild->QueryComponentTransform(), holder, held};
        std::set<int32_t> collected;
        scenes.CollectDontDestroyOnLoadObjects(collected);
        for (Object* object : expected)
            EXPECT_EQ(collected.count(object->GetInstanceID()), 1u) << object->GetName();
        // The loop above shows that each expected object is there, and the equal size shows that
        // nothing else was collected with them.
        EXPECT_EQ(collected.size(), expected.size());
        EXPECT_EQ(collected.count(weak->GetInstanceID()), 0u);

        // The IDs are noted before the loads, so the checks afterwards can look each object up
        // without following a pointer that may be dead.
        std::vector<int32_t> ids;
        for (Object* object : expected)
            ids.push_back(object->GetInstanceID());
        // An additive load removes nothing and must not use up the kept list either, or the single
        // load after it would destroy the hierarchy.
        if (c.additiveFirst)
            Load(next, 2, SceneManager::kLoadSceneAdditive);
        Load(next, 2, SceneManager::kLoadSceneSingle);
        for (int32_t id : ids)
        {
            Object* object = Object::IDToPointer(id);
            ASSERT_NE(object, nullptr) << id;
            EXPECT_FALSE(object->TestHideFlag(4))
                << object->GetName() << ": the keep mark is taken off again";
        }
        EXPECT_EQ(Object::IDToPointer(looseID), nullptr) << "what is not kept goes";
        // The pointers can be used again here, because the loop above has found each of these
        // objects alive. What follows checks that the links between them survived as well.
        Transform* rootTransform = root->QueryComponentTransform();
        ASSERT_EQ(rootTransform->GetChildrenInternal().size(), 1u);
        EXPECT_EQ(rootTransform->GetChildrenInternal()[0]->GetGameObjectPtr(), child);
        ASSERT_EQ(child->QueryComponentTransform()->GetChildrenInternal().size(), 1u);
        EXPECT_EQ(grandchild->QueryComponentTransform()->GetParent(), child->QueryComponentTransform());
        EXPECT_EQ(holder->GetGameObjectPtr(), grandchild);
        EXPECT_EQ(static_cast<Object*>(holder->m_Held), held);

        // The kept hierarchy goes with its case; so does the scene the loads brought.
        gotest::DestroyTree(root);
        // These two are plain objects and not components of the tree, so destroying the tree does
        // not take them along.
        Object::DestroyObjectLocked(held);
        Object::DestroyObjectLocked(weak);
        std::vector<Object*> others;
        // What is left are the game objects that this case's loads brought in. They are removed so
        // that the next case starts with its own hierarchy only.
        Object::FindObjectsOfType(1, others);
        for (Object* other : others)
            gotest::DestroyTree(static_cast<Zelva::GameObject*>(other));
    }
    Zelva::SetDestroyObjectHighLevelHook(nullptr);
}
