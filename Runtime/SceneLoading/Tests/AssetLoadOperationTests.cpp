// The object-loading operation: its lock-free queue of loaded instance IDs (order across
// blocks, a producer and a consumer on two threads, blocks freed), the loaded-object
// callback for texture-like classes, and the time-sliced integration that gives way when
// another thread holds the persistent manager's integration lock.

#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace pmtest;

namespace
{
// A texture class of the tests, derived from the engine's texture base (class 27).
const int kTestTextureClassID = 315;
// Outside the derived-from matrix and the IDs the other tests of this program register (the
// safe reader's tests take 316 for a plain record).
const int kBlockerClassID = 1915;

// A texture: the integration of its class is time-sliced.
class PMTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(PMTexture, "PMTexture", Texture, kTestTextureClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Width; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { RecordAwake(GetInstanceID(), mode, false); }
    template <class T> void Transfer(T& transfer)
    {
        Texture::Transfer(transfer);
        transfer.Transfer(m_Width, "m_Width");
    }
    int32_t m_Width = 0;
};

// Its threaded awake (which runs under the integration lock) waits until the test lets it go.
class PMBlocker : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(PMBlocker, "PMBlocker", EditorExtension, kBlockerClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMBlocker(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void AwakeFromLoadThreaded() override
    {
        if (!s_Block)
            return;
        s_Entered = true;
        while (!s_Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <class T> void Transfer(T& transfer) { EditorExtension::Transfer(transfer); }
    static inline std::atomic<bool> s_Block{false};
    static inline std::atomic<bool> s_Entered{false};
    static inline std::atomic<bool> s_Release{false};
};
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMTexture)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMBlocker)

namespace
{
void EnsureTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    EnsureClasses();
    RegisterInitializeClassCallback(
        kTestTextureClassID, [] { PMTexture::RegisterClass(); }, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kBlockerClassID, [] { PMBlocker::RegisterClass(); }, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
}

bool WasAwoken(int32_t instanceID)
{
    Mutex::AutoLock lock(AwakeMutex());
    for (const AwakeCall& call : AwakeCalls())
        if (call.instanceID == instanceID)
            return true;
    return false;
}

class AssetLoadOperationTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        EnsureTestClasses();
        PersistentManagerTest::SetUp();
        PMBlocker::s_Block = false;
        PMBlocker::s_Entered = false;
        PMBlocker::s_Release = false;
    }
    void TearDown() override
    {
        // Integrate (and then destroy) whatever the test left loaded.
        m_Manager->IntegrateAllThreadedObjects();
        for (int32_t instanceID : m_Loaded)
            if (Object* object = Object::IDToPointer(instanceID))
                Object::DestroyObjectLocked(object);
        PersistentManagerTest::TearDown();
    }

    // A file with a texture (local ID 1), a thing (2) and a blocker (3).
    std::string WriteMixedFile()
    {
        WriterDescription d;
        {
            ObjectHolder texture(MakeObject<PMTexture>(kTestTextureClassID));
            static_cast<PMTexture*>(texture.get())->m_Width = 64;
            AddObject(d, *texture, 1, {});
            ObjectHolder thing(MakeObject<PMThing>(kThingClassID));
            AddObject(d, *thing, 2, {});
            ObjectHolder blocker(MakeObject<PMBlocker>(kBlockerClassID));
            AddObject(d, *blocker, 3, {});
        }
        const std::string path = Write("mixed.assets", d);
        m_Texture = m_Manager->InstanceIDFromPathAndLocalID(path, 1);
        m_Thing = m_Manager->InstanceIDFromPathAndLocalID(path, 2);
        m_Blocker = m_Manager->InstanceIDFromPathAndLocalID(path, 3);
        m_Loaded = {m_Texture, m_Thing, m_Blocker};
        return path;
    }

    int32_t m_Texture = 0, m_Thing = 0, m_Blocker = 0;
    std::vector<int32_t> m_Loaded;
};

std::vector<int32_t> Drain(LoadedInstanceIDQueue& queue)
{
    std::vector<int32_t> ids;
    int32_t id = 0;
    while (queue.Pop(id))
        ids.push_back(id);
    return ids;
}
} // namespace

TEST(LoadedInstanceIDQueueTest, KeepsOrderAcrossBlocksAndFreesDrainedOnes)
{
    // 64-bit layout: next pointer, published count and read position make a 16-byte header.
    EXPECT_EQ(LoadedInstanceIDQueue::kHeaderSize, 16u);
    EXPECT_EQ(LoadedInstanceIDQueue::kIDsPerBlock, 1020u);

    LoadedInstanceIDQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetBlockCount(), 0u);
    const int count = 3 * LoadedInstanceIDQueue::kIDsPerBlock + 7; // well over 4096 bytes of IDs
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(queue.Push(1000 + i));
    EXPECT_EQ(queue.GetBlockCount(), 4u);

    int32_t first = 0;
    ASSERT_TRUE(queue.Peek(first));
    EXPECT_EQ(first, 1000);
    // Taking a whole block and one more frees the first block.
    std::vector<int32_t> taken;
    for (size_t i = 0; i <= LoadedInstanceIDQueue::kIDsPerBlock; ++i)
    {
        int32_t id = 0;
        ASSERT_TRUE(queue.Pop(id));
        taken.push_back(id);
    }
    EXPECT_EQ(queue.GetBlockCount(), 3u);
    std::vector<int32_t> rest = Drain(queue);
    taken.insert(taken.end(), rest.begin(), rest.end());
    ASSERT_EQ(taken.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(taken[i], 1000 + i) << i;
    // The last block stays until the producer moves on; Free releases it and the queue works again.
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetBlockCount(), 1u);
    queue.Free();
    EXPECT_EQ(queue.GetBlockCount(), 0u);
    ASSERT_TRUE(queue.Push(5));
    EXPECT_EQ(Drain(queue), std::vector<int32_t>{5});
}

TEST(LoadedInstanceIDQueueTest, AProducerThreadAndAConsumerThreadSeeEveryIDOnceInOrder)
{
    LoadedInstanceIDQueue queue;
    const int count = 200000;
    std::thread producer(
        [&]
        {
            for (int i = 1; i <= count; ++i)
                queue.Push(i);
        });
    int expected = 1;
    while (expected <= count)
    {
        int32_t id = 0;
        if (!queue.Pop(id))
            continue;
        ASSERT_EQ(id, expected);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(AssetLoadOperationTest, TheCallbackQueuesOnlyTextureLikeClassesAndTheSliceIntegratesThem)
{
    WriteMixedFile();
    EXPECT_TRUE(AssetLoadOperation::NeedsTimeSlicedIntegration(kTestTextureClassID));
    EXPECT_TRUE(AssetLoadOperation::NeedsTimeSlicedIntegration(27));
    EXPECT_FALSE(AssetLoadOperation::NeedsTimeSlicedIntegration(kThingClassID));
    // The mesh class is time-sliced once the registry knows it (another test of the program
    // may have entered the engine's class table); unknown, it derives from nothing.
    EXPECT_EQ(AssetLoadOperation::NeedsTimeSlicedIntegration(43), Object::ClassIDToRTTI(43) != nullptr);

    AssetLoadOperation* operation = new AssetLoadOperation();
    LoadProgress progress;
    operation->AddLoadedObjectCallback(progress);
    const int32_t ids[] = {m_Texture, m_Thing};
    m_Manager->LoadObjectsThreaded(ids, 2, progress);

    // Loaded, not yet integrated: only the texture is queued.
    EXPECT_EQ(Object::IDToPointer(m_Texture), nullptr);
    int32_t queued = 0;
    ASSERT_TRUE(operation->GetIntegrationQueue().Peek(queued));
    EXPECT_EQ(queued, m_Texture);

    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    Object* texture = Object::IDToPointer(m_Texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(static_cast<PMTexture*>(texture)->m_Width, 64);
    EXPECT_TRUE(WasAwoken(m_Texture));
    EXPECT_EQ(Object::IDToPointer(m_Thing), nullptr);
    EXPECT_TRUE(operation->GetIntegrationQueue().IsEmpty());
    operation->Release();
}

TEST_F(AssetLoadOperationTest, PerformHandsOverEverythingAndAZeroSliceIntegratesNothing)
{
    WriteMixedFile();
    AssetLoadOperation* operation = new AssetLoadOperation();
    operation->GetInstanceIDs().push_back(m_Texture);
    operation->GetInstanceIDs().push_back(m_Thing);
    operation->Perform();
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);

    // Procedural-material work in progress keeps the operation unfinished.
    PreloadManager::SubstanceHooks busy;
    busy.isProcessing = [] { return true; };
    PreloadManager::SetSubstanceHooks(busy);
    AssetLoadOperation* empty = new AssetLoadOperation();
    EXPECT_FALSE(empty->IntegrateTimeSliced(1000));
    PreloadManager::SetSubstanceHooks(PreloadManager::SubstanceHooks());
    EXPECT_TRUE(empty->IntegrateTimeSliced(1000));
    empty->Release();

    EXPECT_FALSE(operation->IntegrateTimeSliced(0));
    EXPECT_EQ(Object::IDToPointer(m_Texture), nullptr);
    EXPECT_FALSE(operation->GetIntegrationQueue().IsEmpty());

    // The final step integrates both (texture from the callback, thing from the hand-over)
    // and frees the queue.
    operation->IntegrateMainThread();
    EXPECT_NE(Object::IDToPointer(m_Texture), nullptr);
    EXPECT_NE(Object::IDToPointer(m_Thing), nullptr);
    EXPECT_EQ(operation->GetIntegrationQueue().GetBlockCount(), 0u);
    operation->Release();
}

TEST_F(AssetLoadOperationTest, TheSliceGivesWayWhileAnotherThreadHoldsTheIntegrationLock)
{
    if constexpr (!requires(PersistentManager & manager) { manager.TryLockIntegration(); })
        GTEST_SKIP() << "the persistent manager offers no try-lock of its integration lock";
    WriteMixedFile();
    AssetLoadOperation* operation = new AssetLoadOperation();
    LoadProgress progress;
    operation->AddLoadedObjectCallback(progress);
    m_Manager->LoadObjectsThreaded(&m_Texture, 1, progress);

    // Another thread reads the blocker; its threaded awake keeps the integration lock.
    PMBlocker::s_Block = true;
    std::thread loader(
        [&]
        {
            LoadProgress none;
            m_Manager->LoadObjectsThreaded(&m_Blocker, 1, none);
        });
    while (!PMBlocker::s_Entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(Object::IDToPointer(m_Texture), nullptr);
    int32_t queued = 0;
    ASSERT_TRUE(operation->GetIntegrationQueue().Peek(queued));
    EXPECT_EQ(queued, m_Texture);

    PMBlocker::s_Release = true;
    loader.join();
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    EXPECT_NE(Object::IDToPointer(m_Texture), nullptr);
    EXPECT_TRUE(WasAwoken(m_Texture));
    operation->Release();
}

namespace
{
int AwakeCount(int32_t instanceID)
{
    Mutex::AutoLock lock(AwakeMutex());
    int count = 0;
    for (const AwakeCall& call : AwakeCalls())
        if (call.instanceID == instanceID)
            ++count;
    return count;
}

class SceneLoadIntegrationTest : public AssetLoadOperationTest
{
protected:
    void SetUp() override
    {
        AssetLoadOperationTest::SetUp();
        DestroySceneManager();
        CreateSceneManager();
    }
    void TearDown() override
    {
        std::vector<Object*> parts;
        Object::FindObjectsOfType(kPartClassID, parts);
        for (Object* part : parts)
        {
            static_cast<Zelva::Component*>(part)->SetGameObjectInternal(nullptr);
            Object::DestroyObjectLocked(part);
        }
        std::vector<Object*> gameObjects;
        Object::FindObjectsOfType(1, gameObjects);
        for (Object* gameObject : gameObjects)
        {
            static_cast<Zelva::GameObject*>(gameObject)->GetComponentContainerInternal().clear();
            Object::DestroyObjectLocked(gameObject);
        }
        std::vector<Object*> textures;
        Object::FindObjectsOfType(kTestTextureClassID, textures);
        for (Object* texture : textures)
            Object::DestroyObjectLocked(texture);
        ReleasePreloadManager();
        DestroySceneManager();
        AssetLoadOperationTest::TearDown();
    }
};
} // namespace

// The scene load runs the object-loading operation's queue: a texture of the shared assets
// and one of the scene file are integrated (and awoken once) by the time slices, the scene's
// own objects together at the end.
TEST_F(SceneLoadIntegrationTest, TexturesOfTheSharedAssetsAndTheSceneIntegrateOnceAndTheSceneAwakes)
{
    WriterDescription shared;
    {
        ObjectHolder texture(MakeObject<PMTexture>(kTestTextureClassID));
        AddObject(shared, *texture, 2, {});
    }
    const std::string sharedPath = Write("sharedassets1.assets", shared);
    WriterDescription level = GameObjectFile();
    {
        ObjectHolder texture(MakeObject<PMTexture>(kTestTextureClassID));
        static_cast<PMTexture*>(texture.get())->m_Width = 128;
        AddObject(level, *texture, 9, {});
    }
    const std::string scenePath = Write("level1", level);

    ZelvaScene* scene =
        GetSceneManager().LoadScene(scenePath, sharedPath, 1, SceneManager::kLoadSceneAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());

    std::vector<Object*> textures;
    Object::FindObjectsOfType(kTestTextureClassID, textures);
    ASSERT_EQ(textures.size(), 2u);
    bool sceneTextureSeen = false;
    for (Object* texture : textures)
    {
        EXPECT_EQ(AwakeCount(texture->GetInstanceID()), 1);
        sceneTextureSeen |= static_cast<PMTexture*>(texture)->m_Width == 128;
    }
    EXPECT_TRUE(sceneTextureSeen);
    std::vector<int32_t> parts;
    Object::FindInstanceIDsOfType(kPartClassID, parts, true);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(AwakeCount(parts[0]), 1);
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
}
