// The scene's preload list: PreloadData through the transfer back ends, and scene loads that
// read it from object 1 of the shared-assets file and load its assets before the scene's
// objects; bad lists and truncated scene files still end in a completed load.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using pmtest::ObjectHolder;
using pmtest::ReferenceTable;
using sfwriter::WriterDescription;

namespace
{
// Free in the engine table and among the other test classes of this program, inside the
// derived-from matrix (the scene load tests the classes it reads against their bases).
const int kPreloadProbeClassID = 309;

// Records, in order, the tag of every probe read from a file (loading thread and main thread).
std::mutex s_ProbeReadsMutex;
std::vector<int> s_ProbeReads;

class PreloadProbe : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(PreloadProbe, "PreloadProbe", EditorExtension, kPreloadProbeClassID, false,
                               false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PreloadProbe(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Tag, "m_Tag");
        if (transfer.IsReading())
        {
            std::lock_guard<std::mutex> lock(s_ProbeReadsMutex);
            s_ProbeReads.push_back(m_Tag);
        }
    }
    int32_t m_Tag = 0;
};
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PreloadProbe)

namespace
{
void EnsurePreloadTestClasses()
{
    static bool done = false;
    if (!done)
    {
        done = true;
        pmtest::EnsureClasses();
        RegisterInitializeClassCallback(
            kPreloadProbeClassID, [] { PreloadProbe::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }
    // Another test of the program may have entered the class as a plain record.
    classtest::FillFactories<PreloadData>();
}

std::vector<int> TakeProbeReads()
{
    std::lock_guard<std::mutex> lock(s_ProbeReadsMutex);
    std::vector<int> reads;
    reads.swap(s_ProbeReads);
    return reads;
}

void AddProbe(WriterDescription& d, int64_t localID, int tag)
{
    PreloadProbe* probe = pmtest::MakeObject<PreloadProbe>(kPreloadProbeClassID);
    ObjectHolder holder(probe);
    probe->m_Tag = tag;
    pmtest::AddObject(d, *probe, localID, ReferenceTable());
}

// A PreloadData at local ID 1 naming the given file-local objects and bundle names.
void AddPreloadList(WriterDescription& d, const std::vector<LocalSerializedObjectIdentifier>& assets,
                    const std::vector<std::string>& dependencies)
{
    PreloadData* data = pmtest::MakeObject<PreloadData>(PreloadData::GetClassIDStatic());
    ObjectHolder holder(data);
    data->SetName("preload");
    ReferenceTable references;
    for (size_t i = 0; i < assets.size(); ++i)
    {
        const int32_t stand = -7000 - static_cast<int32_t>(i) * 2;
        data->GetAssets().push_back(PPtr<Object>::FromInstanceID(stand));
        references[stand] = assets[i];
    }
    data->GetDependencies() = dependencies;
    pmtest::AddObject(d, *data, 1, references);
}

std::vector<std::string> s_SeenDependencies;
void RecordPreloadDependencies(const std::vector<std::string>& names, dynamic_array<int32_t>&)
{
    s_SeenDependencies = names;
}

class PreloadListSceneTest : public pmtest::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        EnsurePreloadTestClasses();
        pmtest::PersistentManagerTest::SetUp();
        DestroySceneManager();
        CreateSceneManager();
        SceneLoadEngineHooks hooks;
        hooks.collectPreloadData = &RecordPreloadDependencies;
        SetSceneLoadEngineHooks(hooks);
        s_SeenDependencies.clear();
        TakeProbeReads();
    }
    void TearDown() override
    {
        std::vector<Object*> objects;
        Object::FindObjectsOfType(kPreloadProbeClassID, objects);
        Object::FindObjectsOfType(PreloadData::GetClassIDStatic(), objects);
        for (Object* object : objects)
            Object::DestroyObjectLocked(object);
        SetSceneLoadEngineHooks(SceneLoadEngineHooks());
        ReleasePreloadManager();
        DestroySceneManager();
        pmtest::PersistentManagerTest::TearDown();
    }

    // A scene of two probes (tags 10, 11).
    std::string WriteScene(const std::string& name)
    {
        WriterDescription scene;
        AddProbe(scene, 1, 10);
        AddProbe(scene, 2, 11);
        return Write(name, scene);
    }

    // A resources file of two probes (tags 1, 2 at local IDs 5, 6).
    std::string WriteResources()
    {
        WriterDescription resources;
        AddProbe(resources, 5, 1);
        AddProbe(resources, 6, 2);
        return Write("resources.assets", resources);
    }

    struct Outcome
    {
        size_t preloadCount = 0;
        float total = 0.0f;
        float progress = 0.0f;
        bool done = false;
        bool loaded = false;
    };
    Outcome LoadAdditive(const std::string& scenePath, const std::string& assetPath)
    {
        ZelvaScene* scene = nullptr;
        AsyncOperation* operation = GetSceneManager().LoadSceneAsync(
            scenePath, assetPath, 1, SceneManager::kLoadSceneAdditive, false, &scene);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        Outcome outcome;
        LoadSceneOperation* load = static_cast<LoadSceneOperation*>(operation);
        outcome.preloadCount = load->GetPreloadAssetCount();
        outcome.total = load->GetProgressTotal();
        outcome.progress = operation->GetProgress();
        outcome.done = operation->IsDone();
        outcome.loaded = scene != nullptr && scene->IsLoaded();
        operation->Release();
        return outcome;
    }
};
} // namespace

TEST(PreloadDataRecord, FieldsInOrderThroughTheTypeTreeStreamsAndSafeReader)
{
    EnsurePreloadTestClasses();
    ObjectHolder holder(pmtest::MakeObject<PreloadData>(150));
    PreloadData& data = *static_cast<PreloadData*>(holder.get());
    EXPECT_STREQ(data.GetClassName(), "PreloadData");
    EXPECT_TRUE(Object::IsDerivedFromClassID(150, 130)) << "a named object";
    data.SetName("list");
    data.GetAssets() = {PPtr<Object>::FromInstanceID(-11), PPtr<Object>::FromInstanceID(-13)};
    data.GetDependencies() = {"bundle-a", "b"};

    const TypeTree tree = sfwriter::BuildObjectTypeTree(data);
    EXPECT_STREQ(tree.Root().Type(), "PreloadData");
    const std::pair<const char*, const char*> fields[] = {
        {"m_Name", "string"}, {"m_Assets", "vector"}, {"m_Dependencies", "vector"}};
    TypeTreeIterator field = tree.Root().Children();
    for (const auto& f : fields)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), f.first);
        EXPECT_STREQ(field.Type(), f.second);
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());

    // Both byte orders, references as file-local pairs, read back through the stored tree.
    ReferenceTable references;
    references[-11] = pmtest::Local(0, 5);
    references[-13] = pmtest::Local(1, 9);
    for (bool bigEndian : {false, true})
    {
        const std::vector<uint8_t> bytes =
            sfwriter::WriteObjectBytesWithReferences(data, bigEndian, references);
        // name (4 + 4), two pairs (4 + 2 x 12), two strings (4 + (4 + 8) + (4 + 1 padded to 4)).
        EXPECT_EQ(bytes.size(), 8u + 28u + 24u) << bigEndian;
        if (!bigEndian)
        {
            ObjectHolder backHolder(pmtest::MakeObject<PreloadData>(150));
            PreloadData& back = *static_cast<PreloadData*>(backHolder.get());
            EXPECT_FALSE(streamtest::ReadSafeBinary(back, tree.Root(), bytes).outOfBounds);
            EXPECT_STREQ(back.GetName(), "list");
            EXPECT_EQ(back.GetAssets().size(), 2u);
            EXPECT_EQ(back.GetDependencies(), data.GetDependencies());
        }
    }
}

namespace
{
void ExpectSamePreloadData(const PreloadData& back, const PreloadData& data, const char* how)
{
    EXPECT_STREQ(back.GetName(), data.GetName()) << how;
    ASSERT_EQ(back.GetAssets().size(), data.GetAssets().size()) << how;
    for (size_t i = 0; i < data.GetAssets().size(); ++i)
        EXPECT_EQ(back.GetAssets()[i].GetInstanceID(), data.GetAssets()[i].GetInstanceID()) << how << i;
    EXPECT_EQ(back.GetDependencies(), data.GetDependencies()) << how;
}

template <bool kSwap> void ReadStreamed(PreloadData& object, const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(streamtest::ReadStreamed<kSwap>(object, bytes).end, bytes.size()) << "every byte read, no more";
}
} // namespace

TEST(PreloadDataRecord, RoundTripsThroughTheStreamedAndTheSafeReaderInBothByteOrders)
{
    EnsurePreloadTestClasses();
    ObjectHolder holder(pmtest::MakeObject<PreloadData>(150));
    PreloadData& data = *static_cast<PreloadData*>(holder.get());
    data.SetName("scene preload");
    // Without the file flag a reference is its instance ID, so the values come back as is.
    data.GetAssets() = {PPtr<Object>::FromInstanceID(-31), PPtr<Object>(),
                        PPtr<Object>::FromInstanceID(40002)};
    data.GetDependencies() = {"", "bundle/with/path", "x"};
    const TypeTree tree = sfwriter::BuildObjectTypeTree(data);

    for (bool bigEndian : {false, true})
    {
        const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(data, bigEndian);
        {
            ObjectHolder streamedHolder(pmtest::MakeObject<PreloadData>(150));
            PreloadData& streamed = *static_cast<PreloadData*>(streamedHolder.get());
            if (bigEndian)
                ReadStreamed<true>(streamed, bytes);
            else
                ReadStreamed<false>(streamed, bytes);
            ExpectSamePreloadData(streamed, data, bigEndian ? "streamed, swapped" : "streamed");
        }
        {
            ObjectHolder safeHolder(pmtest::MakeObject<PreloadData>(150));
            PreloadData& safe = *static_cast<PreloadData*>(safeHolder.get());
            EXPECT_FALSE(streamtest::ReadSafeBinary(safe, tree.Root(), bytes, bigEndian ? kSwapEndianess : 0)
                             .outOfBounds);
            ExpectSamePreloadData(safe, data, bigEndian ? "type tree, swapped" : "type tree");
        }
    }
}

TEST(PreloadDataRecord, TheReferenceVisitSeesOnlyTheAssets)
{
    EnsurePreloadTestClasses();
    ObjectHolder holder(pmtest::MakeObject<PreloadData>(150));
    PreloadData& data = *static_cast<PreloadData*>(holder.get());
    data.GetAssets() = {PPtr<Object>::FromInstanceID(-21), PPtr<Object>(), PPtr<Object>::FromInstanceID(-23)};
    data.GetDependencies() = {"x"};

    struct Remap : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
        {
            seen.push_back(oldInstanceID);
            return oldInstanceID == 0 ? 0 : oldInstanceID - 100;
        }
    } remap;
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    data.VirtualRedirectTransfer(transfer);
    EXPECT_EQ(remap.seen, (std::vector<int32_t>{-21, 0, -23}));
    EXPECT_EQ(data.GetAssets()[0].GetInstanceID(), -121);
    EXPECT_EQ(data.GetAssets()[2].GetInstanceID(), -123);
    EXPECT_EQ(data.GetDependencies(), std::vector<std::string>{"x"});
}

TEST_F(PreloadListSceneTest, TheListedAssetsLoadBeforeTheSceneAndCountInTheProgress)
{
    const std::string resources = WriteResources();
    WriterDescription shared;
    FileIdentifier external;
    external.pathName = resources;
    shared.externals = {external};
    AddPreloadList(shared, {pmtest::Local(1, 6), pmtest::Local(1, 5)}, {"first-bundle", "second"});
    const std::string sharedPath = Write("sharedassets1.assets", shared);
    const std::string scenePath = WriteScene("level0");

    const Outcome outcome = LoadAdditive(scenePath, sharedPath);
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_FLOAT_EQ(outcome.progress, 1.0f);
    EXPECT_EQ(outcome.preloadCount, 2u);
    // Two listed assets and two scene objects, plus the shared-assets file's one object.
    EXPECT_FLOAT_EQ(outcome.total, 2.0f + 2.0f + 1.0f);
    EXPECT_EQ(TakeProbeReads(), (std::vector<int>{2, 1, 10, 11})) << "in list order, before the scene";
    EXPECT_EQ(s_SeenDependencies, (std::vector<std::string>{"first-bundle", "second"}));
    EXPECT_NE(Object::IDToPointer(m_Manager->InstanceIDFromPathAndLocalID(resources, 5)), nullptr);
}

TEST_F(PreloadListSceneTest, WithoutAPreloadDataAsObjectOneTheLoadGoesOnWithoutAList)
{
    const std::string scenePath = WriteScene("level0");
    struct Case
    {
        const char* name;
        bool probeAsObjectOne;
    };
    for (const Case& c : {Case{"noobjectone.assets", false}, Case{"otherclass.assets", true}})
    {
        WriterDescription shared;
        AddProbe(shared, c.probeAsObjectOne ? 1 : 2, 30);
        const std::string sharedPath = Write(c.name, shared);
        const Outcome outcome = LoadAdditive(scenePath, sharedPath);
        EXPECT_TRUE(outcome.done) << c.name;
        EXPECT_FLOAT_EQ(outcome.progress, 1.0f) << c.name;
        EXPECT_EQ(outcome.preloadCount, 0u) << c.name;
        EXPECT_FLOAT_EQ(outcome.total, 2.0f + 1.0f) << c.name;
        EXPECT_TRUE(s_SeenDependencies.empty()) << c.name;
        const std::vector<int> reads = TakeProbeReads();
        EXPECT_EQ(std::count(reads.begin(), reads.end(), 30), 1) << c.name;
        EXPECT_EQ(std::count(reads.begin(), reads.end(), 10), 1) << c.name;
    }
}

TEST_F(PreloadListSceneTest, ListedObjectsThatDoNotExistAndUnknownBundlesAreSkipped)
{
    const std::string resources = WriteResources();
    WriterDescription shared;
    FileIdentifier external;
    external.pathName = resources;
    FileIdentifier missingFile;
    missingFile.pathName = PathOf("nowhere.assets");
    shared.externals = {external, missingFile};
    AddPreloadList(shared,
                   {pmtest::Local(1, 99), pmtest::Local(0, 77), pmtest::Local(2, 3), pmtest::Local(1, 5)},
                   {"no-such-bundle"});
    const std::string sharedPath = Write("sharedassets1.assets", shared);
    const std::string scenePath = WriteScene("level0");

    serialtest::LogCapture capture;
    const Outcome outcome = LoadAdditive(scenePath, sharedPath);
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_FLOAT_EQ(outcome.progress, 1.0f);
    EXPECT_EQ(outcome.preloadCount, 4u);
    EXPECT_EQ(TakeProbeReads(), (std::vector<int>{1, 10, 11})) << "only the object that exists";
}

TEST_F(PreloadListSceneTest, ATruncatedSceneFileStillCompletesTheLoad)
{
    const std::string scenePath = WriteScene("whole");
    std::ifstream in(scenePath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 16u);
    serialtest::LogCapture capture;
    for (size_t sixteenth = 0; sixteenth < 16; ++sixteenth)
    {
        const std::string cut = PathOf("cut" + std::to_string(sixteenth));
        {
            std::ofstream out(cut, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * sixteenth / 16));
        }
        const Outcome outcome = LoadAdditive(cut, "");
        EXPECT_TRUE(outcome.done) << sixteenth;
        EXPECT_TRUE(outcome.loaded) << sixteenth;
        EXPECT_FLOAT_EQ(outcome.progress, 1.0f) << sixteenth;
    }
    EXPECT_FALSE(capture.Messages().empty()) << "the broken files are reported";
}

namespace
{
// Flags between the loading thread's preload hook and the test's main thread. Relaxed on
// purpose: they order nothing for the thread checker, so each side's accesses to the
// loaded objects stay ordered only by what the engine itself synchronises.
std::atomic<bool> s_PreloadListRead{false};
std::atomic<bool> s_MainThreadLoaded{false};

bool WaitForFlag(const std::atomic<bool>& flag, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag.load(std::memory_order_relaxed))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds the loading thread right after it has read the preload list until the main thread
// has loaded an object of its own.
void HoldAfterThePreloadList(const std::vector<std::string>&, dynamic_array<int32_t>&)
{
    s_PreloadListRead.store(true, std::memory_order_relaxed);
    WaitForFlag(s_MainThreadLoaded, std::chrono::seconds(5));
}
} // namespace

// The main thread's synchronous load integrates every object the loading thread has read so
// far, the PreloadData among them, while the scene load goes on: the loading thread must be
// done with that object before then. The thread checker's build reports the overlap; it keeps
// only a few accesses per word, so the look that overlaps is not always the one it still has:
// a few rounds, each with objects of its own.
TEST_F(PreloadListSceneTest, ASynchronousLoadWhileTheListIsReadIntegratesItSafely)
{
    const std::string scenePath = WriteScene("level0");
    SceneLoadEngineHooks hooks;
    hooks.collectPreloadData = &HoldAfterThePreloadList;
    SetSceneLoadEngineHooks(hooks);
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        const std::string suffix = std::to_string(round) + ".assets";
        WriterDescription other;
        AddProbe(other, 3, 40 + round);
        const std::string otherPath = Write("other" + suffix, other);
        // An empty list: the loading thread then takes no lock between its look at the object
        // and the hold, which would order the two threads' accesses for the checker by chance.
        WriterDescription shared;
        AddPreloadList(shared, {}, {});
        const std::string sharedPath = Write("sharedassets" + suffix, shared);
        const int32_t otherID = m_Manager->InstanceIDFromPathAndLocalID(otherPath, 3);
        const int32_t preloadID = m_Manager->InstanceIDFromPathAndLocalID(sharedPath, 1);

        s_PreloadListRead = false;
        s_MainThreadLoaded = false;
        ZelvaScene* scene = nullptr;
        AsyncOperation* operation = GetSceneManager().LoadSceneAsync(
            scenePath, sharedPath, 1, SceneManager::kLoadSceneAdditive, false, &scene);
        GetPreloadManager().UpdatePreloading();
        const bool listRead = WaitForFlag(s_PreloadListRead, std::chrono::seconds(10));
        Object* loaded = ReadObjectFromPersistentManager(otherID);
        const bool integrated = Object::IDToPointer(preloadID) != nullptr;
        s_MainThreadLoaded = true;
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();

        EXPECT_TRUE(listRead) << "the loading thread reached the preload list";
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(static_cast<PreloadProbe*>(loaded)->m_Tag, 40 + round);
        EXPECT_TRUE(integrated) << "the main thread's load integrated the list";
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(static_cast<LoadSceneOperation*>(operation)->GetPreloadAssetCount(), 0u);
        EXPECT_TRUE(scene != nullptr && scene->IsLoaded());
        EXPECT_EQ(TakeProbeReads(), (std::vector<int>{40 + round, 10, 11}));
        operation->Release();
    }
}
