// Asset bundles: the object's look-ups and serialized form, opening bundle files and web
// streams (refusals, files already loaded, archive paths), unloading with and without the
// objects, and the end-to-end road: our builder writes a bundle of two named objects as
// "ZelvaRaw" and "ZelvaWeb", a loopback server serves them, downloads load them by name.

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAsset.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/AssetBundles/DownloadHandlerAssetBundle.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebRequestModule.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Tests/ArchiveTestSupport.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

namespace
{
// Class registration is for the whole process, so a static flag lets it run once however many
// tests ask. The flag is set before the work: a failing ASSERT returns from this function, and the
// next caller must not initialize the classes a second time.
void EnsureClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    Object::InitializeAllClasses();
    for (ClassIDType id : {PreloadData::GetClassIDStatic(), AssetBundle::GetClassIDStatic()})
        ASSERT_NE(Object::ClassIDToRTTI(id), nullptr);
    classtest::FillFactories<PreloadData>();
}

// Passes 0 as the instance ID. WriteBundleFile relies on the produced objects having distinct IDs,
// since it keys its reference table by them. The caller owns the object and has to destroy it.
template <typename T> T* Make()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

LocalSerializedObjectIdentifier Local(int64_t localID)
{
    LocalSerializedObjectIdentifier identifier;
    identifier.localIdentifierInFile = localID;
    return identifier;
}

// Adds an object's bytes, and its class's type if no earlier object brought it. A bundle with two
// PreloadData objects therefore gives three objects but two types. The reference table turns
// instance IDs into local identifiers while the bytes are written. Since the bytes are stored
// here, the live object may be destroyed before the file is put together.
void AddObject(sfwriter::WriterDescription& d, Object& object, int64_t localID,
               const sfwriter::ReferenceTable& references)
{
    bool known = false;
    for (const sfwriter::WriterType& type : d.types)
        known = known || type.typeID == object.GetClassID();
    if (!known)
    {
        sfwriter::WriterType type;
        type.typeID = object.GetClassID();
        type.tree = sfwriter::BuildObjectTypeTree(object);
        d.types.push_back(std::move(type));
    }
    sfwriter::WriterObject stored;
    stored.localID = localID;
    stored.typeID = object.GetClassID();
    stored.classID = int16_t(object.GetClassID());
    stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
    d.objects.push_back(std::move(stored));
}

// A serialized file: the bundle object at 1 with the paths of two named objects at 2 and 3.
// Changes the file's description before it is written (type trees, extra types).
typedef std::function<void(sfwriter::WriterDescription&)> DescriptionChange;

// The two lists run in parallel: paths[i] is the container key of names[i], so there must be a
// path for each name. With "Cube" and "Sphere", Cube gets local ID 2 and preload index 0, Sphere
// gets 3 and 1, and each has a preload run of length 1. A compatibility of 1 is accepted by the
// runtime check and 0 is refused as older.
std::string WriteBundleFile(const std::vector<std::string>& names, const std::vector<std::string>& paths,
                            uint32_t compatibility = 1, const DescriptionChange& change = nullptr)
{
    sfwriter::WriterDescription description;
    AssetBundle* bundle = Make<AssetBundle>();
    bundle->m_RuntimeCompatibility = compatibility;
    bundle->m_AssetBundleName = "things";
    std::vector<PreloadData*> objects;
    sfwriter::ReferenceTable references;
    for (size_t i = 0; i < names.size(); ++i)
    {
        PreloadData* object = Make<PreloadData>();
        object->SetName(names[i].c_str());
        objects.push_back(object);
        references[object->GetInstanceID()] = Local(int64_t(i) + 2);
        AssetInfo info;
        info.asset = PPtr<Object>(object);
        // Taken before the push below, so the index is that of the entry about to be added.
        info.preloadIndex = int32_t(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        bundle->m_PreloadTable.push_back(PPtr<Object>(object));
        bundle->m_Container.Insert(paths[i], info);
    }
    // The table has to be complete before the first object is written, because the bundle is
    // written first and refers to the objects at 2 and 3.
    references[bundle->GetInstanceID()] = Local(1);
    AddObject(description, *bundle, 1, references);
    for (size_t i = 0; i < objects.size(); ++i)
        AddObject(description, *objects[i], int64_t(i) + 2, references);
    // The originals go as soon as their bytes are stored, so a "Cube" found later in a test was
    // read from a file and is not one of these.
    Object::DestroyObjectLocked(bundle);
    for (PreloadData* object : objects)
        Object::DestroyObjectLocked(object);
    if (change)
        change(description);
    const std::vector<uint8_t> bytes = sfwriter::WriteSerializedFile(description);
    return std::string(bytes.begin(), bytes.end());
}

// Builds a container of two files: the serialized file under firstName and a resource file beside
// it. The first name also decides the archive folder, so tests choose different names to avoid
// clashes and the same name to cause one. Each bundle built here is called "things" inside, which
// is the name the registry look-ups use.
std::vector<uint8_t> BuildBundle(const std::string& firstName, bool compressed, uint32_t compatibility = 1,
                                 const DescriptionChange& change = nullptr)
{
    webstreambuilder::BuildOptions options;
    options.compressed = compressed;
    return webstreambuilder::BuildWebStream(
        {{firstName, WriteBundleFile({"Cube", "Sphere"}, {"assets/models/cube.fbx", "assets/sphere.prefab"},
                                     compatibility, change)},
         {firstName + ".resS", "resource bytes"}},
        options);
}

std::string NameOf(const AssetBundle& bundle, const std::string& path)
{
    const AssetBundle::range found = bundle.GetPathRange(path);
    if (found.first == found.second)
        return "<none>";
    Object* object = found.first->second.asset;
    NamedObject* named = dynamic_zelva_object_cast<NamedObject>(object);
    return named != nullptr ? named->GetName() : "<not named>";
}

// Gives each test its own folder, persistent manager and log capture, so files opened under an
// archive path in one test are unknown to the next. The global manager is swapped in SetUp and put
// back in TearDown.
class AssetBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClasses();
        m_Log.Clear();
        // The process ID keeps test processes that run side by side out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("zelva-bundles-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        m_Manager = std::make_unique<PersistentManager>();
        static int s_Index = 0;
        // The object table outlives the manager, so each test numbers its objects from a range of
        // its own: the first from 100000, the second from 200000. The counter is static because
        // the fixture object is new for each test.
        m_Manager->GetRemapper().SetHighestInstanceID(100000 * ++s_Index);
        m_Previous = SetPersistentManager(m_Manager.get());
    }
    void TearDown() override
    {
        // The global pointer is restored before the manager is destroyed, so it does not point to
        // a dead object. The folder goes last, when the manager no longer has files open in it.
        SetPersistentManager(m_Previous);
        m_Manager.reset();
        std::filesystem::remove_all(m_Folder);
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (m_Folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is whole when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // Whether an error logged since the test started, or since it last cleared the log,
    // holds the text.
    bool Logged(const std::string& text) const { return m_Log.Has(LogType_Error, text); }

    logcapture::ScopedCapture m_Log;
    std::filesystem::path m_Folder;
    std::unique_ptr<PersistentManager> m_Manager;
    PersistentManager* m_Previous = nullptr;
};
} // namespace

TEST(AssetBundleObject, LookUpsByPathAndFileName)
{
    EnsureClasses();
    AssetBundle* bundle = Make<AssetBundle>();
    EXPECT_EQ(bundle->GetHideFlags(), 61);
    // The ".fbx" key goes in twice and after ".prefab": the container must accept equal keys and
    // keep its entries in key order whatever the order of insertion.
    for (const char* key : {"assets/models/cube.prefab", "assets/models/cube.fbx", "assets/models/cube.fbx"})
        bundle->m_Container.Insert(key, AssetInfo());
    const auto keyOf = [bundle](const std::string& request)
    {
        const AssetBundle::range found = bundle->GetPathRange(request);
        return found.first == found.second ? std::string("<none>") : found.first->first;
    };
    // A bare name without an extension matches both files, and the first in key order is given:
    // ".fbx" comes before ".prefab".
    EXPECT_EQ(keyOf("Cube"), "assets/models/cube.fbx");
    EXPECT_EQ(keyOf("cube.prefab"), "assets/models/cube.prefab");
    // Case and backslashes make no difference to a full path.
    EXPECT_EQ(keyOf("Assets\\Models\\Cube.prefab"), "assets/models/cube.prefab");
    // A request is either a whole path or a bare file name. The tail of a path with part of its
    // folders matches nothing.
    EXPECT_EQ(keyOf("models/cube.prefab"), "<none>");
    const AssetBundle::range two = bundle->GetPathRange("assets/models/cube.fbx");
    // Equal keys stay separate entries, so the range holds two, while the list of asset names
    // below gives that path once.
    EXPECT_EQ(std::distance(two.first, two.second), 2);

    std::vector<std::string> names, scenes;
    bundle->GetAllAssetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"assets/models/cube.fbx", "assets/models/cube.prefab"}));
    bundle->GetAllScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());
    // The flag changes what the paths mean: the bundle then lists no assets, and its entries are
    // read as scenes.
    bundle->m_IsStreamedSceneAssetBundle = true;
    // Emptied first, so that the check below speaks for this call and not for names left from the
    // last one.
    names.clear();
    bundle->GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
    bundle->GetSceneNames(scenes);
    // Scene names lose folder and extension and are not merged, so the three entries give "cube"
    // three times.
    EXPECT_EQ(scenes, (std::vector<std::string>{"cube", "cube", "cube"}));
    Object::DestroyObjectLocked(bundle);
}

// A file of another layout is refused once its signature is read: a current-layout archive
// whose block table unpacks to 1 GiB took the player to 1 GiB resident for seconds before the
// refusal.
TEST_F(AssetBundleTest, AFileOfAnotherLayoutIsRefusedBeforeItsBlockTable)
{
    const std::string lying =
        WriteFile("lying.bundle",
                  archivetest::BuildArchiveWithTable(archivetest::ArchiveLz4Zeros(1u << 30), 1u << 30, 2));
    // Where the peak cannot be reset, the memory figure would include earlier tests, so that check
    // is skipped and the time limit alone remains.
    const bool measured = archivetest::ResetPeakResident();
    const uint64_t before = archivetest::PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadAssetBundleFromFile(lying), nullptr);
    // Unpacking 1 GiB would not fit in a tenth of a second, so a late refusal shows here even
    // where memory is not measured. The memory limit is 64 * 1024 KiB, or 64 MiB, a sixteenth of
    // the table.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
    if (measured)
        EXPECT_LT(archivetest::PeakResidentKiB() - before, 64u * 1024u);
    EXPECT_TRUE(Logged("This AssetBundle was not created with UncompressedAssetBundle flag, expected id "
                       "'ZelvaRaw', got 'ZelvaFS'"));
}

TEST_F(AssetBundleTest, OpeningABundleFileAndItsRefusals)
{
    // Both containers hold the same files under the same first name and differ in compression
    // alone, so the refusal of the second is about its signature.
    const std::string raw = WriteFile("raw.bundle", BuildBundle("CAB-0123abcd", false));
    const std::string web = WriteFile("web.bundle", BuildBundle("CAB-0123abcd", true));

    EXPECT_EQ(LoadAssetBundleFromFile(web), nullptr);
    EXPECT_TRUE(Logged("This AssetBundle was not created with UncompressedAssetBundle flag, expected id "
                       "'ZelvaRaw', got 'ZelvaWeb'"));

    AssetBundle* bundle = LoadAssetBundleFromFile(raw);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_TRUE(m_Manager->IsFileLoaded("archive:/CAB-0123abcd/CAB-0123abcd"));
    // The resource file is reachable but not opened as a serialized file.
    EXPECT_FALSE(m_Manager->IsFileLoaded("archive:/CAB-0123abcd/CAB-0123abcd.resS"));
    EXPECT_TRUE(FileExists("archive:/CAB-0123abcd/CAB-0123abcd.resS"));
    EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
    EXPECT_EQ(GetAssetBundleRegistry().FindBundleByName("things"), bundle);

    m_Log.Clear();
    // The same file again means the same archive path, which is taken. The refusal must leave the
    // first bundle registered and working.
    EXPECT_EQ(LoadAssetBundleFromFile(raw), nullptr);
    EXPECT_TRUE(
        Logged("The AssetBundle '" + raw +
               "' can't be loaded because another AssetBundle with the same files are already loaded."));
    EXPECT_EQ(GetAssetBundleRegistry().FindBundleByName("things"), bundle);
    // Sphere has not been read before this point, so finding it needs the first bundle's file to
    // be still open after the refused second load.
    EXPECT_EQ(NameOf(*bundle, "assets/sphere.prefab"), "Sphere");

    // Without the flag the objects stay; the file opens again.
    const AssetBundle::range cube = bundle->GetPathRange("Cube");
    // This conversion reads the object into memory. There has to be a loaded object for the unload
    // without the flag to leave behind.
    Object* kept = cube.first->second.asset;
    const int32_t keptID = kept->GetInstanceID();
    UnloadAssetBundle(bundle, false);
    EXPECT_EQ(Object::IDToPointer(keptID), kept);
    EXPECT_EQ(GetAssetBundleRegistry().FindBundleByName("things"), nullptr);
    EXPECT_FALSE(m_Manager->IsFileLoaded("archive:/CAB-0123abcd/CAB-0123abcd"));
    // No bundle will unload this object any more, so the test destroys it itself.
    Object::DestroyObjectLocked(kept);

    AssetBundle* again = LoadAssetBundleFromFile(raw);
    ASSERT_NE(again, nullptr);
    // Sphere is loaded on purpose before the unload: with the flag set, the loaded object must go
    // along with its bundle.
    Object* loaded = again->GetPathRange("Sphere").first->second.asset;
    const int32_t loadedID = loaded->GetInstanceID();
    UnloadAssetBundle(again, true);
    EXPECT_EQ(Object::IDToPointer(loadedID), nullptr);
    // The file opens a third time, so unloading with objects also freed the archive path. The
    // pointer is not kept here; the next line finds the bundle by its name.
    ASSERT_NE(LoadAssetBundleFromFile(raw), nullptr);
    UnloadAssetBundle(GetAssetBundleRegistry().FindBundleByName("things"), true);

    // Not a bundle: a first file without a bundle name; not a container at all.
    m_Log.Clear();
    // The container itself is well formed, but its first file is called "data", which is not the
    // name of a bundle file.
    const std::string plain = WriteFile("plain.bundle", webstreambuilder::BuildWebStream({{"data", "x"}}));
    EXPECT_EQ(LoadAssetBundleFromFile(plain), nullptr);
    EXPECT_TRUE(Logged("The zelva3d file is not a valid AssetBundle."));
    const std::string junk = WriteFile("junk.bundle", std::vector<uint8_t>(64, 'j'));
    EXPECT_EQ(LoadAssetBundleFromFile(junk), nullptr);
    EXPECT_TRUE(
        Logged("Error while reading AssetBundle header, only uncompressed AssetBundles with 'ZelvaRaw' "
               "signature are supported!"));
    // No name is left, so the refused loads registered nothing and each opened bundle was removed
    // when it was unloaded.
    EXPECT_EQ(GetAssetBundleRegistry().GetNameCount(), 0u);
}

TEST_F(AssetBundleTest, BytesInMemoryAndAnOldRuntimeBundle)
{
    const std::vector<uint8_t> bytes = BuildBundle("CAB-memory", true);
    // From memory a compressed container is accepted, which the file loader refuses. The last
    // argument turns the compatibility checks on.
    AssetBundle* bundle = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), true);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "cube.fbx"), "Cube");
    // A second bundle of the same files is refused; the first stays.
    EXPECT_EQ(LoadAssetBundleFromMemory(bytes.data(), bytes.size(), true), nullptr);
    // Bytes in memory have no path to report, hence "<unknown>" in the message.
    EXPECT_TRUE(
        Logged("The AssetBundle '<unknown>' can't be loaded because another AssetBundle with the same "
               "files are already loaded"));
    EXPECT_EQ(GetAssetBundleRegistry().FindBundleByName("things"), bundle);
    UnloadAssetBundle(bundle, true);

    // Ten bytes end inside the header, which is reported as incomplete and not as a wrong
    // signature.
    EXPECT_EQ(LoadAssetBundleFromMemory(bytes.data(), 10, true), nullptr);
    EXPECT_TRUE(
        Logged("The AssetBundle is incomplete and error happens when parsing the AssetBundle header."));

    // Built by an older runtime: refused with checks, opened without them.
    const std::vector<uint8_t> old = BuildBundle("CAB-old", false, 0);
    m_Log.Clear();
    EXPECT_EQ(LoadAssetBundleFromMemory(old.data(), old.size(), true), nullptr);
    EXPECT_TRUE(Logged("could not be loaded because it is not compatible with this newer version"));
    EXPECT_EQ(GetAssetBundleRegistry().GetNameCount(), 0u);
    AssetBundle* unchecked = LoadAssetBundleFromMemory(old.data(), old.size(), false);
    ASSERT_NE(unchecked, nullptr);
    UnloadAssetBundle(unchecked, true);
}

// Fills the bytes with seed, seed + 1 and so on: MakeHash(1) holds 1 to 16 and MakeHash(2) holds 2
// to 17. Two different seeds differ in each of the 16 bytes.
Hash128 MakeHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(seed + i);
    return hash;
}

// Files without type trees must match the types the build records; files with them convert.
TEST_F(AssetBundleTest, FilesWithoutTypeTreesMustMatchTheRecordedTypeHashes)
{
    // The checks compare a file with the hashes recorded in the build settings, so the test
    // installs settings of its own. They must be taken out of the context again before they are
    // destroyed at the end.
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    StoreManagerInContext(ManagerContext::kBuildSettings, settings);
    const Hash128 scriptID = MakeHash(100);
    // Kept in ascending class order, as the stored map reads.
    settings->runtimeClassHashes = {{int32_t(AssetBundle::GetClassIDStatic()), MakeHash(2)},
                                    {int32_t(PreloadData::GetClassIDStatic()), MakeHash(1)}};
    settings->scriptHashes = {{scriptID, MakeHash(3)}};

    // Hashes as stored: bundle class, object class, and a script type.
    const auto stored = [&](uint8_t bundleHash, uint8_t objectHash, uint8_t scriptHash, bool trees)
    {
        return [=](sfwriter::WriterDescription& description)
        {
            description.typeTreesEnabled = trees;
            for (sfwriter::WriterType& type : description.types)
                type.typeHash = MakeHash(
                    type.typeID == int32_t(AssetBundle::GetClassIDStatic()) ? bundleHash : objectHash);
            // The script type is added without any object that uses it: the check goes by the
            // file's list of types, not by its objects.
            sfwriter::WriterType script;
            script.typeID = -1;
            script.scriptID = scriptID;
            script.typeHash = MakeHash(scriptHash);
            description.types.push_back(std::move(script));
        };
    };
    struct Case
    {
        const char* name;
        uint8_t bundleHash, objectHash, scriptHash;
        bool trees;
        const char* error; // null: opens
    };
    // The recorded hashes are 2 for the bundle class, 1 for the object class and 3 for the script.
    // The first case repeats them, the next two change one value to 9, and the last matches none
    // of them but carries type trees and so must open.
    const Case cases[] = {
        {"CAB-types-match", 2, 1, 3, false, nullptr},
        {"CAB-types-class", 2, 9, 3, false, "it contains run-time classes of incompatible version"},
        {"CAB-types-script", 2, 1, 9, false,
         "it references scripts that are not compatible with the currently loaded ones"},
        {"CAB-types-trees", 7, 7, 7, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        const std::string path = WriteFile(
            std::string(c.name) + ".bundle",
            BuildBundle(c.name, false, 1, stored(c.bundleHash, c.objectHash, c.scriptHash, c.trees)));
        AssetBundle* bundle = LoadAssetBundleFromFile(path);
        if (c.error == nullptr)
        {
            ASSERT_NE(bundle, nullptr);
            EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
            UnloadAssetBundle(bundle, true);
            continue;
        }
        EXPECT_EQ(bundle, nullptr);
        EXPECT_TRUE(Logged("The AssetBundle '" + path + "' could not be loaded because " + c.error +
                           ". Rebuild the AssetBundle to fix this error."));
        // A refused bundle must leave nothing behind: neither its serialized file in the manager
        // nor its resource file on the archive path.
        EXPECT_FALSE(m_Manager->IsFileLoaded(std::string("archive:/") + c.name + "/" + c.name));
        EXPECT_FALSE(FileExists((std::string("archive:/") + c.name + "/" + c.name + ".resS").c_str()))
            << "the reader is unmounted";
        EXPECT_EQ(GetAssetBundleRegistry().GetNameCount(), 0u);

        // From memory the same file is refused with checks and opens without them.
        const std::vector<uint8_t> bytes = BuildBundle(
            std::string(c.name) + "-mem", true, 1, stored(c.bundleHash, c.objectHash, c.scriptHash, c.trees));
        m_Log.Clear();
        EXPECT_EQ(LoadAssetBundleFromMemory(bytes.data(), bytes.size(), true), nullptr);
        EXPECT_TRUE(
            Logged(std::string("The AssetBundle '<unknown>' could not be loaded because ") + c.error));
        AssetBundle* unchecked = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), false);
        ASSERT_NE(unchecked, nullptr);
        UnloadAssetBundle(unchecked, true);
    }

    // Cleared first, so that the context does not hold a pointer to the settings destroyed on the
    // next line.
    StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
    Object::DestroySingleObject(settings);
}

TEST_F(AssetBundleTest, ACreateRequestOpensItsBundleWhenIntegrated)
{
    const std::vector<uint8_t> bytes = BuildBundle("CAB-request", true);
    AssetBundleCreateRequest* request = new AssetBundleCreateRequest(bytes.data(), bytes.size());
    // The header is parsed in the constructor, so the stream is there at once, while the bundle
    // waits for integration.
    ASSERT_NE(request->GetWebStream(), nullptr);
    EXPECT_EQ(request->GetAssetBundle(), nullptr) << "nothing before integration";
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetProgress(), 1.0f);
    AssetBundle* bundle = request->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    // The bundle keeps the stream after the request goes.
    request->Release();
    EXPECT_EQ(NameOf(*bundle, "cube.fbx"), "Cube");
    UnloadAssetBundle(bundle, true);

    // An older runtime's bundle: refused, unless the checks were disabled before integration.
    const std::vector<uint8_t> old = BuildBundle("CAB-request-old", false, 0);
    // The same bytes are tried both ways. Expected results are written in terms of the flag: the
    // bundle opens exactly when the checks are off, and the message is logged exactly when they
    // are on.
    for (bool disable : {false, true})
    {
        m_Log.Clear();
        AssetBundleCreateRequest* oldRequest = new AssetBundleCreateRequest(old.data(), old.size());
        // Must come before the wait below, because the check is made while the request is
        // integrated.
        if (disable)
            oldRequest->DisableCompatibilityChecks();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_TRUE(oldRequest->IsDone());
        AssetBundle* opened = oldRequest->GetAssetBundle();
        EXPECT_EQ(opened != nullptr, disable);
        EXPECT_EQ(Logged("not compatible with this newer version"), !disable);
        oldRequest->Release();
        // Unloading here also frees the archive path, so no bundle of this name remains for later
        // checks.
        if (opened != nullptr)
            UnloadAssetBundle(opened, true);
    }

    // Only part of the header: done at once with no bundle.
    m_Log.Clear();
    // Ten bytes are too few for the header, so no stream is made. The request must be finished
    // straight from its constructor, without a wait, or a script would wait on it for nothing.
    AssetBundleCreateRequest* cut = new AssetBundleCreateRequest(bytes.data(), 10);
    EXPECT_TRUE(cut->IsDone());
    EXPECT_EQ(cut->GetProgress(), 1.0f);
    EXPECT_EQ(cut->GetWebStream(), nullptr);
    EXPECT_EQ(cut->GetAssetBundle(), nullptr);
    EXPECT_TRUE(
        Logged("The AssetBundle is incomplete and error happens when parsing the AssetBundle header."));
    cut->Release();
    EXPECT_EQ(GetAssetBundleRegistry().GetNameCount(), 0u);
}

TEST_F(AssetBundleTest, DownloadsLoadIntoBundlesEndToEnd)
{
    webtest::TestHttpServer server;
    const std::vector<uint8_t> raw = BuildBundle("CAB-e2e-raw", false);
    const std::vector<uint8_t> web = BuildBundle("CAB-e2e-web", true);
    webtest::Response rawResponse, webResponse, cutResponse;
    rawResponse.body.assign(raw.begin(), raw.end());
    webResponse.body.assign(web.begin(), web.end());
    // The server announces the full length but sends half of the body, so the client sees a
    // transfer that broke off and not a short file.
    cutResponse.body.assign(web.begin(), web.begin() + web.size() / 2);
    cutResponse.declaredLength = (long long)web.size();
    server.Set("/raw", rawResponse);
    server.Set("/web", webResponse);
    server.Set("/cut", cutResponse);

    // A download accepts both signatures, unlike the file loader, which takes "ZelvaRaw" alone.
    for (const char* path : {"/raw", "/web"})
    {
        WWW* www = WWW::Create(server.Url(path).c_str(), nullptr, -1, WWWHeaders());
        // The download moves on through UpdateDownloads, so the loop calls it as a frame would.
        // The limit of 20 seconds turns a hang into a failure.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!www->IsDone() && std::chrono::steady_clock::now() < end)
        {
            UpdateDownloads();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(www->IsDone()) << path;
        AssetBundle* bundle = GetAssetBundleFromWWW(www);
        ASSERT_NE(bundle, nullptr) << path;
        EXPECT_EQ(GetAssetBundleFromWWW(www), bundle); // the same bundle a second time
        EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
        EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
        // The bundle keeps the stream (and its extracted files) after the download goes.
        www->Release();
        // Sphere was read already, so this shows that the bundle's table and its objects survive
        // the release of the download.
        EXPECT_EQ(NameOf(*bundle, "assets/sphere.prefab"), "Sphere");
        UnloadAssetBundle(bundle, true);
    }

    WWW* truncated = WWW::Create(server.Url("/cut").c_str(), nullptr, -1, WWWHeaders());
    truncated->BlockUntilDone();
    EXPECT_TRUE(truncated->IsDone());
    EXPECT_NE(truncated->GetError(), nullptr);
    // Although half of the stream arrived, a failed download hands out no bundle, and the checks
    // below show that it left no name and no open file.
    EXPECT_EQ(GetAssetBundleFromWWW(truncated), nullptr);
    EXPECT_EQ(GetAssetBundleRegistry().GetNameCount(), 0u);
    EXPECT_FALSE(m_Manager->IsFileLoaded("archive:/CAB-e2e-web/CAB-e2e-web"));
    truncated->Release();
}

TEST(AssetBundleManifestObject, NamesHashesAndDependencies)
{
    EnsureClasses();
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    manifest->m_AssetBundleNames[0] = "environment/forest";
    manifest->m_AssetBundleNames[1] = "b";
    manifest->m_AssetBundleNames[2] = "a";
    // The dependencies form a ring: 0 needs 1, 1 needs 2 and 2 needs 0. Following them without
    // remembering the visited bundles would not end.
    manifest->m_AssetBundleInfos[0].AssetBundleDependencies.values = {1};
    manifest->m_AssetBundleInfos[1].AssetBundleDependencies.values = {2};
    manifest->m_AssetBundleInfos[2].AssetBundleDependencies.values = {0};
    manifest->m_AssetBundleInfos[2].AssetBundleHash.u32[0] = 7;
    manifest->m_AssetBundlesWithVariant.values = {2, 1};

    // Names are compared after the same clean-up as asset paths: lower case and forward slashes.
    EXPECT_EQ(manifest->GetAssetBundleIndex("Environment\\Forest"), 0);
    EXPECT_EQ(manifest->GetAssetBundleHash("A").u32[0], 7u);
    // An unknown name gives a default hash instead of an error, so a caller cannot tell it from a
    // bundle stored with such a hash.
    EXPECT_EQ(manifest->GetAssetBundleHash("missing"), Hash128());
    std::vector<std::string> list;
    manifest->GetAllAssetBundles(list);
    // Sorted by name and not by index: "a" has index 2 and comes first.
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "environment/forest"}));
    manifest->GetAllAssetBundlesWithVariant(list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    // The same list is passed to each call without being cleared, and the exact comparisons hold
    // because each call replaces what was there.
    manifest->GetDirectDependencies("environment/forest", list);
    EXPECT_EQ(list, (std::vector<std::string>{"b"}));
    // A cycle back to the bundle itself: every member once, sorted.
    manifest->GetAllDependencies("environment/forest", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "environment/forest"}));
    // The list still holds three names from the call above, so this also shows that an unknown
    // bundle empties it.
    manifest->GetAllDependencies("missing", list);
    EXPECT_TRUE(list.empty());

    // Through the streamed form and back.
    const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(*manifest, false);
    EXPECT_FALSE(bytes.empty());
    Object::DestroyObjectLocked(manifest);
}

namespace
{
// A cached load of an entry folder the test made itself.
class FolderCachedLoad : public LoadCachedAssetBundleOperation
{
public:
    FolderCachedLoad(const std::string& folder, uint32_t crc)
        : LoadCachedAssetBundleOperation("http://127.0.0.1/cached.zelva3d", Hash128(), crc), m_Folder(folder)
    {
    }

protected:
    // Replaces the look-up by URL and version, so the values given to the base class do not decide
    // the folder and the test needs no caching manager.
    std::string FindCacheFolder() override { return m_Folder; }

private:
    std::string m_Folder;
};

// Runs a cached load and its main-thread finish on this thread.
int32_t RunCachedLoad(const std::string& folder, uint32_t crc, std::string* error = nullptr,
                      bool* sameFile = nullptr)
{
    FolderCachedLoad* load = new FolderCachedLoad(folder, crc);
    load->Perform();
    load->IntegrateMainThread();
    const int32_t bundle = load->GetBundleInstanceID();
    if (error != nullptr)
        *error = load->GetErrorText();
    if (sameFile != nullptr)
        *sameFile = load->IsSameFileLoaded();
    EXPECT_EQ(load->GetProgress(), 1.0f);
    load->Release();
    return bundle;
}
} // namespace

TEST_F(AssetBundleTest, CachedEntriesOpenLockedAndAreCheckedAgainstTheirCRC)
{
    // The load reaches the functions that open, finish, check and unload a bundle through this
    // hook, so it has to be installed before the first load.
    InstallCachedAssetBundleOpener();
    const std::string bundleFile =
        WriteBundleFile({"Cube", "Sphere"}, {"assets/models/cube.fbx", "assets/sphere.prefab"});
    const std::filesystem::path entry = m_Folder / "entry";
    // Kept as a function because the entry is written twice: the load with the wrong CRC deletes
    // the first one.
    auto writeEntry = [&]
    {
        std::filesystem::create_directories(entry);
        std::ofstream(entry / "CAB-cached", std::ios::binary).write(bundleFile.data(), bundleFile.size());
        std::ofstream(entry / "CAB-cached.resS", std::ios::binary) << "resource bytes";
        ASSERT_GT(WriteEntryInfoFileNow(entry.string(), {"CAB-cached", "CAB-cached.resS"}), 0u);
    };
    writeEntry();
    // The CRC runs over the contents of the files in the order of the info file, with nothing
    // between them: first the bundle file, then the resource file.
    const std::string both = bundleFile + "resource bytes";
    const uint32_t crc = CRC32Finish(CRC32Accumulate(0xFFFFFFFFu, both.data(), both.size()));

    // A wrong CRC deletes the entry, so that the next request downloads it again.
    std::string error;
    // Flipping the lowest bit gives a value that is certain to differ from the right one.
    EXPECT_EQ(RunCachedLoad(entry.string(), crc ^ 1u, &error), 0);
    EXPECT_EQ(error,
              Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load cached "
                     "AssetBundle",
                     crc ^ 1u, crc));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // A CRC of 0 asks for no check, so this failure comes from the missing folder: no info file
    // means an empty list of names.
    EXPECT_EQ(RunCachedLoad(entry.string(), 0, &error), 0);
    EXPECT_EQ(error, "Could not read __info file.");

    // The right CRC (or none) loads the bundle, which keeps its entry locked.
    writeEntry();
    const int32_t id = RunCachedLoad(entry.string(), crc, &error);
    ASSERT_NE(id, 0) << error;
    AssetBundle* bundle = GetAssetBundleFromObject(Object::IDToPointer(id));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    ASSERT_NE(bundle->m_CacheLock, nullptr);
    EXPECT_TRUE(bundle->m_CacheLock->IsHeld());
    EXPECT_TRUE(std::filesystem::exists(entry / "__lock"));

    // A second load of the same files while the first bundle lives is refused.
    bool sameFile = false;
    // The first bundle still has its files open under the same archive path, so the open stage
    // stops at the first name and sets the flag.
    EXPECT_EQ(RunCachedLoad(entry.string(), 0, &error, &sameFile), 0);
    EXPECT_TRUE(sameFile);
    EXPECT_EQ(error, "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                     "AssetBundle.");

    UnloadAssetBundle(bundle, true);
    // Destroying the bundle destroys its CacheLock, whose destructor closes and deletes the file.
    EXPECT_FALSE(std::filesystem::exists(entry / "__lock"));
    // Unloaded, the entry loads again.
    const int32_t again = RunCachedLoad(entry.string(), 0, &error);
    EXPECT_NE(again, 0) << error;
    if (AssetBundle* reloaded = GetAssetBundleFromObject(Object::IDToPointer(again)))
        UnloadAssetBundle(reloaded, true);

    // Files that hold no bundle object.
    const std::filesystem::path plain = m_Folder / "plain";
    std::filesystem::create_directories(plain);
    sfwriter::WriterDescription description;
    // The file is valid but its single object, at local ID 1, is no bundle. Whether the opener
    // looks at 1 or moves on to 2, it finds no bundle class.
    PreloadData* object = Make<PreloadData>();
    AddObject(description, *object, 1, {});
    Object::DestroyObjectLocked(object);
    const std::vector<uint8_t> bytes = sfwriter::WriteSerializedFile(description);
    std::ofstream(plain / "CAB-plain", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    WriteEntryInfoFileNow(plain.string(), {"CAB-plain"});
    EXPECT_EQ(RunCachedLoad(plain.string(), 0, &error), 0);
    EXPECT_EQ(error, "Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.");
    // The file had been opened before the class was looked at, so the failure path must have
    // closed it again.
    EXPECT_FALSE(m_Manager->IsFileLoaded("archive:/CAB-plain/CAB-plain"));
}

// The loading thread only reads the cached bundle: the main thread looks objects up in the
// object table without a lock, so the bundle enters that table (and is locked, registered)
// when the main thread finishes the load.
TEST_F(AssetBundleTest, ACachedBundleEntersTheObjectTableOnTheMainThread)
{
    InstallCachedAssetBundleOpener();
    const std::string bundleFile = WriteBundleFile({"Cube"}, {"assets/models/cube.fbx"});
    const std::filesystem::path entry = m_Folder / "threaded-entry";
    std::filesystem::create_directories(entry);
    std::ofstream(entry / "CAB-threaded", std::ios::binary).write(bundleFile.data(), bundleFile.size());
    ASSERT_GT(WriteEntryInfoFileNow(entry.string(), {"CAB-threaded"}), 0u);

    FolderCachedLoad* load = new FolderCachedLoad(entry.string(), 0);
    // Perform alone runs on the second thread. Joining at once means that the checks below see a
    // finished read and do not race with it.
    std::thread loading([load] { load->Perform(); });
    loading.join();
    // The ID is already known here, though no object can be found under it yet.
    const int32_t id = load->GetBundleInstanceID();
    ASSERT_NE(id, 0) << load->GetErrorText();
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "not in the object table before the main thread's part";
    EXPECT_FALSE(std::filesystem::exists(entry / "__lock"));

    load->IntegrateMainThread();
    // Finishing keeps the ID handed out by the loading thread, so a caller may store it between
    // the two stages.
    EXPECT_EQ(load->GetBundleInstanceID(), id);
    AssetBundle* bundle = GetAssetBundleFromObject(Object::IDToPointer(id));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
    ASSERT_NE(bundle->m_CacheLock, nullptr);
    EXPECT_TRUE(std::filesystem::exists(entry / "__lock"));
    // The load goes before the bundle: after integration the bundle stands on its own and does not
    // need the load.
    load->Release();
    UnloadAssetBundle(bundle, true);
}

namespace
{
// Runs frames (downloads, preload integration) until the cached download is done.
bool RunCachedUntilDone(WWWCached* www)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!www->IsDone())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        UpdateDownloads();
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The bundle a finished cached download delivers, as the script's property takes it: from the
// cache, or from its own stream when it could not go into the cache.
AssetBundle* BundleOf(WWWCached* www)
{
    return GetAssetBundleFromWWW(www);
}

// Whether any loaded bundle holds the named object (an unloaded bundle holds nothing).
bool AnyBundleHolds(const std::string& path)
{
    std::vector<Object*> bundles;
    Object::FindObjectsOfType(AssetBundle::GetClassIDStatic(), bundles);
    for (Object* object : bundles)
        if (NameOf(*static_cast<AssetBundle*>(object), path) != "<none>")
            return true;
    return false;
}

// The caching manager enabled over a cache of its own below the test's folder, and the
// player's cached-bundle hooks installed, for the life of the object.
class ScopedBundleCache
{
public:
    // The path queries have to be set before the caching manager is first asked for its cache, so
    // that the cache lies in the test's folder and not in the user's. The limit of 1 << 40 bytes,
    // 1 TiB, keeps lack of space out of the tests that do not lower it themselves.
    explicit ScopedBundleCache(const std::filesystem::path& folder, const char* product)
    {
        // The query functions capture nothing and read these static strings, so two objects of
        // this class must not be alive at the same time.
        s_Low = (folder / "low").string();
        s_Product = product;
        DataPathQueries queries;
        queries.companyAndProductNames = [](std::string& company, std::string& product)
        {
            company = "Co";
            product = s_Product;
            return true;
        };
        queries.userLocalLowFolder = [] { return s_Low; };
        SetDataPathQueries(queries);
        InstallCachingManagerHooks();
        InstallCachedAssetBundleOpener();
        CachingManager& manager = GetCachingManager();
        manager.SetEnabled(true);
        manager.GetCurrentCache().WaitUntilReady();
        manager.GetCurrentCache().SetMaximumSpace(uint64_t(1) << 40);
        // Standard output is held back from here on; the destructor ends the capture and drops the
        // text, so the two calls must stay paired.
        testing::internal::CaptureStdout();
    }
    ~ScopedBundleCache()
    {
        // A download's temporary folder under the test's folder may still be going on the
        // cache's removal thread: the fixture removes that folder next.
        WaitForCacheFolderRemovals();
        testing::internal::GetCapturedStdout();
        // The hooks and queries are taken out so that later tests do not reach a cache in a folder
        // that has been removed.
        UninstallCachingManagerHooks();
        SetDataPathQueries(DataPathQueries());
    }

private:
    static inline std::string s_Low;
    static inline std::string s_Product;
};
} // namespace

TEST_F(AssetBundleTest, CachedDownloadsGoThroughTheCache)
{
    ScopedBundleCache scopedCache(m_Folder, "CachedGame");
    CachingManager& manager = GetCachingManager();

    webtest::TestHttpServer server;
    const std::vector<uint8_t> web = BuildBundle("CAB-through-cache", true);
    webtest::Response response;
    response.body.assign(web.begin(), web.end());
    server.Set("/cached.zelva3d", response);
    const std::string url = server.Url("/cached.zelva3d");
    Hash128 version;
    version.u32[0] = 7;

    // A miss downloads into the cache, then loads the fresh copy from there.
    WWWCached* first = new WWWCached(url.c_str(), version, 0);
    ASSERT_TRUE(RunCachedUntilDone(first));
    EXPECT_EQ(first->GetError(), nullptr);
    EXPECT_TRUE(first->IsFromCache());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(manager.IsVersionCached(url, version));
    AssetBundle* bundle = BundleOf(first);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
    // Unloaded before the next request, which would otherwise be refused because files of the same
    // name are loaded.
    UnloadAssetBundle(bundle, true);
    first->Release();

    // A hit creates no download.
    WWWCached* hit = new WWWCached(url.c_str(), version, 0);
    ASSERT_TRUE(RunCachedUntilDone(hit));
    // No inner download and an unchanged count on the server together show that the hit did not
    // touch the network.
    EXPECT_EQ(hit->GetInnerDownload(), nullptr);
    EXPECT_EQ(server.Requests().size(), 1u);
    bundle = BundleOf(hit);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    UnloadAssetBundle(bundle, true);
    hit->Release();

    // A cached copy whose CRC does not match is deleted, downloaded again, cached and loaded.
    const std::string entry = manager.GetCurrentCache().GetSubfolder(CacheFolderName(url, version), false);
    {
        // The damage is in the resource file alone. The bundle file would still open without
        // trouble, so nothing but the CRC can notice it. The block closes the stream, so the bytes
        // are on disk before the load reads them.
        std::ofstream damaged(entry + "/CAB-through-cache.resS", std::ios::binary | std::ios::trunc);
        damaged << "damaged";
    }
    std::string files;
    {
        std::ifstream in(entry + "/CAB-through-cache", std::ios::binary);
        files.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The resource text is added as it was before the damage. The result is the CRC of the good
    // contents, which the damaged entry fails and the fresh download meets.
    files += "resource bytes";
    const uint32_t crc = CRC32Finish(CRC32Accumulate(0xFFFFFFFFu, files.data(), files.size()));
    WWWCached* repaired = new WWWCached(url.c_str(), version, crc);
    ASSERT_TRUE(RunCachedUntilDone(repaired));
    EXPECT_EQ(repaired->GetError(), nullptr) << repaired->GetError();
    // The second request to the server is the repair: the entry was deleted and the bundle
    // downloaded again within the same WWWCached.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(repaired->IsFromCache());
    bundle = BundleOf(repaired);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
    UnloadAssetBundle(bundle, true);
    repaired->Release();

    // A full cache with nothing it may evict: the download succeeds without being cached.
    const std::string otherUrl = server.Url("/other.zelva3d");
    const std::vector<uint8_t> other = BuildBundle("CAB-not-cached", true);
    webtest::Response otherResponse;
    otherResponse.body.assign(other.begin(), other.end());
    server.Set("/other.zelva3d", otherResponse);
    // An entry in use may not be evicted, and the limit is set to the space already taken. There
    // is no room for the new bundle and no way to make some.
    manager.GetCurrentCache().MarkInUse(entry);
    manager.GetCurrentCache().SetMaximumSpace(manager.GetCurrentCache().GetSpaceUsed());
    WWWCached* full = new WWWCached(otherUrl.c_str(), Hash128(), 0);
    ASSERT_TRUE(RunCachedUntilDone(full));
    EXPECT_EQ(full->GetError(), nullptr) << full->GetError();
    // The bundle now comes from the inner download's own stream, so that download must exist and
    // must not count as cached.
    ASSERT_NE(full->GetInnerDownload(), nullptr);
    EXPECT_FALSE(full->GetInnerDownload()->IsCached());
    EXPECT_FALSE(manager.IsVersionCached(otherUrl, Hash128()));
    bundle = BundleOf(full);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    UnloadAssetBundle(bundle, true);
    full->Release();
    // Balances the mark set by hand above.
    manager.GetCurrentCache().ReleaseInUse(entry);
}

// Filling the cache ahead of time: a request disposed without its bundle being read unloads
// the bundle its cached load brought in, so the next request for the URL and version loads it
// again; a bundle the script took stays loaded when its request is disposed.
TEST_F(AssetBundleTest, ACachedRequestDisposedUnreadLetsGoOfItsBundle)
{
    ScopedBundleCache scopedCache(m_Folder, "PrefetchGame");
    webtest::TestHttpServer server;
    const std::vector<uint8_t> web = BuildBundle("CAB-prefetched", true);
    webtest::Response response;
    response.body.assign(web.begin(), web.end());
    server.Set("/prefetched.zelva3d", response);
    const std::string url = server.Url("/prefetched.zelva3d");
    Hash128 version;
    version.u32[0] = 3;

    // Once by a download into the cache, once from a cache hit: neither is read.
    for (const char* road : {"download", "cache hit"})
    {
        SCOPED_TRACE(road);
        WWWCached* prefetch = new WWWCached(url.c_str(), version, 0);
        ASSERT_TRUE(RunCachedUntilDone(prefetch));
        EXPECT_EQ(prefetch->GetError(), nullptr);
        // The request loads its bundle without being asked for it. This check makes the one after
        // the release meaningful: there was something to unload.
        EXPECT_TRUE(AnyBundleHolds("Cube")) << "loaded while the request lives";
        prefetch->Cancel();
        prefetch->Release();
        // If the bundle stayed loaded, the next request for the same files would be refused for a
        // name clash.
        EXPECT_FALSE(AnyBundleHolds("Cube")) << "unloaded with the request";
    }
    EXPECT_EQ(server.Requests().size(), 1u);

    // Read by the script: the bundle is its own and outlives the request.
    m_Log.Clear();
    WWWCached* read = new WWWCached(url.c_str(), version, 0);
    ASSERT_TRUE(RunCachedUntilDone(read));
    EXPECT_EQ(read->GetError(), nullptr) << read->GetError();
    // Asking for the bundle is what passes it to the script. From here on, ending the request must
    // not unload it.
    AssetBundle* bundle = BundleOf(read);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(read->IsBundleTaken());
    const int32_t id = bundle->GetInstanceID();
    read->Cancel();
    read->Release();
    // The ID is looked up again after the release, because the old pointer alone could not show
    // that the bundle is still alive.
    ASSERT_EQ(GetAssetBundleFromPPtr(id), bundle);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    EXPECT_FALSE(Logged("A file of the same name is already loaded"));
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A bundle built for an older runtime is refused from the cache as it is on a download: the
// request ends with the runtime message, hands out no bundle and leaves none loaded, whether
// the copy was just downloaded into the cache or was there already.
TEST_F(AssetBundleTest, ACachedBundleOfAnOlderRuntimeIsRefusedAsADownloadedOneIs)
{
    ScopedBundleCache scopedCache(m_Folder, "OldRuntimeGame");
    webtest::TestHttpServer server;
    const std::vector<uint8_t> old = BuildBundle("CAB-old-runtime", true, 0);
    webtest::Response response;
    response.body.assign(old.begin(), old.end());
    server.Set("/old.zelva3d", response);
    const std::string url = server.Url("/old.zelva3d");

    // Without the cache the download is refused: the control.
    WWW* plain = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
    ASSERT_NE(plain, nullptr);
    plain->BlockUntilDone();
    EXPECT_EQ(GetAssetBundleFromWWW(plain), nullptr);
    EXPECT_TRUE(Logged("could not be loaded because it is not compatible with this newer version"));
    plain->Release();

    for (const char* road : {"download into the cache", "cache hit"})
    {
        SCOPED_TRACE(road);
        // The log is cleared on each turn, so a name clash reported now can come only from a
        // bundle left loaded by the turn before.
        m_Log.Clear();
        WWWCached* cached = new WWWCached(url.c_str(), Hash128(), 0);
        ASSERT_TRUE(RunCachedUntilDone(cached));
        // The cached request carries the refusal as its own error, unlike the plain download
        // above, where the message was found in the log.
        ASSERT_NE(cached->GetError(), nullptr);
        EXPECT_NE(std::string(cached->GetError()).find("not compatible with this newer version"),
                  std::string::npos)
            << cached->GetError();
        EXPECT_EQ(BundleOf(cached), nullptr);
        EXPECT_FALSE(AnyBundleHolds("Cube"));
        EXPECT_FALSE(Logged("A file of the same name is already loaded"));
        cached->Release();
    }
    // The refusal is about the runtime and not about damaged data, so the entry stays in the
    // cache. This is also what made the second turn a hit.
    EXPECT_TRUE(GetCachingManager().IsVersionCached(url, Hash128()));
}

TEST_F(AssetBundleTest, AssetLoadsCollectWhatIsNotInMemoryAndTheMainAssetNeedsARun)
{
    const std::vector<uint8_t> bytes = BuildBundle("CAB-load-asset", true);
    AssetBundle* bundle = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), true);
    ASSERT_NE(bundle, nullptr);
    const AssetBundle::range cube = bundle->GetPathRange("assets/models/cube.fbx");
    ASSERT_NE(cube.first, cube.second);
    // Taken from the reference itself, which does not read the object. Converting it to a pointer
    // would load the cube and spoil the next check.
    const int32_t cubeID = cube.first->second.asset.GetInstanceID();
    ASSERT_EQ(Object::IDToPointer(cubeID), nullptr) << "the bundle's assets are read on demand";

    // Not in memory: the asset's run is collected; every entry with "all".
    dynamic_array<int32_t> list;
    // The cube's run is its own single entry, so the list holds one ID. The result is 0 because
    // the asset is not in memory yet.
    EXPECT_EQ(CollectPreloadInstanceIDs("assets/models/cube.fbx", *bundle, false, list), 0);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), std::vector<int32_t>{cubeID});
    CollectPreloadInstanceIDs("", *bundle, true, list);
    // The list held one ID before this call and holds two now, not three: it is filled afresh and
    // not added to.
    EXPECT_EQ(list.size(), 2u);

    // Read, the asset needs nothing more: its background load is done at once.
    PreloadAssetInfo(cube.first->second, *bundle, false);
    EXPECT_NE(Object::IDToPointer(cubeID), nullptr);
    CollectPreloadInstanceIDs("assets/models/cube.fbx", *bundle, false, list);
    EXPECT_TRUE(list.empty());
    // With nothing to read, the operation is finished when it is returned and needs no frame to
    // integrate it.
    AssetLoadOperation* load = LoadAssetAsync(*bundle, "assets/models/cube.fbx", false);
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(load->GetProgress(), 1.0f);
    load->Release();

    // A main asset without a run gives nothing, even with its reference set.
    bundle->m_MainAsset.asset = cube.first->second.asset;
    bundle->m_MainAsset.preloadSize = 0;
    EXPECT_EQ(CollectPreloadInstanceIDs("", *bundle, false, list), 0);
    EXPECT_EQ(GetMainAsset(*bundle), nullptr);
    // With a run, a main asset in memory is returned without reading anything.
    bundle->m_MainAsset = cube.first->second;
    EXPECT_EQ(CollectPreloadInstanceIDs("", *bundle, false, list), cubeID);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(GetMainAsset(*bundle), Object::IDToPointer(cubeID));
    UnloadAssetBundle(bundle, true);
}

namespace
{
// Sends a GET with the handler and waits (bounded) until the request's job has ended.
ZelvaWebRequest* SendWithHandler(const std::string& url, DownloadHandler* handler)
{
    ZelvaWebRequest* request = CreateWebRequest();
    request->SetUrl(url);
    request->SetDownloadHandler(handler);
    WebRequestAsyncOperation* operation = request->Begin();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request->GetRefCount() > 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    operation->Release();
    return request;
}
} // namespace

TEST_F(AssetBundleTest, WebRequestsDownloadBundlesAndTakeCachedOnesWithoutATransfer)
{
    // The request system and its job queue must exist before the first request begins, and the
    // clean-up at the end of the test ends them.
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    webtest::TestHttpServer server;
    const std::vector<uint8_t> web = BuildBundle("CAB-web-request", true);
    webtest::Response bundleResponse;
    bundleResponse.body.assign(web.begin(), web.end());
    server.Set("/bundle", bundleResponse);
    // The first nine bytes, "this is n", match neither signature with its closing zero, so the
    // handler can refuse the body without waiting for more.
    server.Set("/text", webtest::Response{"HTTP/1.1 200 OK", {}, "this is not a web stream at all"});

    // A web stream becomes the handler's bundle.
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(server.Url("/bundle"), 0);
    ZelvaWebRequest* request = SendWithHandler(server.Url("/bundle"), handler);
    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone);
    EXPECT_EQ(request->GetError(), 0);
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Sphere"), "Sphere");
    // The second call finds the bundle by its remembered ID and does not open the stream again,
    // which would fail on the files already loaded.
    EXPECT_EQ(handler->GetAssetBundle(), bundle);
    UnloadAssetBundle(bundle, true);
    request->Release();
    handler->Release();

    // Bytes that are not a web stream: the handler refuses them, the request ends with 11.
    m_Log.Clear();
    DownloadHandlerAssetBundle* refusing = DownloadHandlerAssetBundle::Create(server.Url("/text"), 0);
    request = SendWithHandler(server.Url("/text"), refusing);
    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kError);
    // The handler returned 0 for the received bytes, and the request reports this as error 11.
    EXPECT_EQ(request->GetError(), 11);
    EXPECT_TRUE(Logged("Unable to parse Zelva Web Stream, header is invalid or corrupt"));
    // No stream was made from the bytes and no cached load exists, so there is nothing to open.
    EXPECT_EQ(refusing->GetAssetBundle(), nullptr);
    request->Release();
    refusing->Release();

    // A cached handler whose version is in the cache finishes without a transfer (error 1,
    // done) and holds the cached bundle.
    static std::string s_Low;
    s_Low = (m_Folder / "request-low").string();
    DataPathQueries queries;
    queries.companyAndProductNames = [](std::string& company, std::string& product)
    {
        company = "Co";
        product = "RequestGame";
        return true;
    };
    queries.userLocalLowFolder = [] { return s_Low; };
    SetDataPathQueries(queries);
    InstallCachedAssetBundleOpener();
    Cache& cache = GetCachingManager().GetCurrentCache();
    cache.WaitUntilReady();
    Hash128 version;
    version.u32[1] = 5;
    const std::string url = server.Url("/cached-bundle");
    // The entry is made by hand in the folder that the handler will look up for this URL and
    // version. The server has no answer set for the URL, so a bundle can come from nowhere else.
    const std::string entry = cache.GetSubfolder(CacheFolderName(url, version), true);
    ASSERT_FALSE(entry.empty());
    const std::string file =
        WriteBundleFile({"Cube", "Sphere"}, {"assets/models/cube.fbx", "assets/sphere.prefab"});
    std::ofstream(entry + "/CAB-request-cached", std::ios::binary).write(file.data(), file.size());
    WriteEntryInfoFileNow(entry, {"CAB-request-cached"});
    const size_t before = server.Requests().size();
    DownloadHandlerAssetBundle* cached = DownloadHandlerAssetBundle::CreateCached(url, version, 0);
    request = SendWithHandler(url, cached);
    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone);
    // Error 1 stands beside the state "done": it is the code with which the handler says that no
    // transfer is needed, and not a failure.
    EXPECT_EQ(request->GetError(), 1);
    EXPECT_EQ(server.Requests().size(), before);
    // The job thread has only read the file. This call, on the main thread, is what puts the
    // bundle into the object table, locks its entry and checks its runtime.
    bundle = cached->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NameOf(*bundle, "Cube"), "Cube");
    UnloadAssetBundle(bundle, true);
    request->Release();
    cached->Release();
    SetDataPathQueries(DataPathQueries());
    CleanupWebRequestSystem();
}

// The web request's cached road makes the runtime check a download makes: a cached copy built
// for an older runtime is refused with the runtime message and left unloaded.
TEST_F(AssetBundleTest, AWebRequestRefusesACachedBundleOfAnOlderRuntime)
{
    ScopedBundleCache scopedCache(m_Folder, "OldRequestGame");
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    webtest::TestHttpServer server;
    const std::string url = server.Url("/old-cached-bundle");
    Hash128 version;
    version.u32[2] = 9;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string entry = cache.GetSubfolder(CacheFolderName(url, version), true);
    ASSERT_FALSE(entry.empty());
    // The stored compatibility of 0 marks the bundle as built for an older runtime. No CRC is
    // given below, so the runtime check is what can refuse it.
    const std::string file = WriteBundleFile({"Cube"}, {"assets/models/cube.fbx"}, 0);
    std::ofstream(entry + "/CAB-old-request", std::ios::binary).write(file.data(), file.size());
    WriteEntryInfoFileNow(entry, {"CAB-old-request"});

    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::CreateCached(url, version, 0);
    ZelvaWebRequest* request = SendWithHandler(url, handler);
    // No request reached the server: the copy was read on the cached road, and the refusal had not
    // been made when the request ended.
    EXPECT_EQ(server.Requests().size(), 0u);
    // Cleared after the request, so the message found below must come from GetAssetBundle, where
    // the handler makes the check.
    m_Log.Clear();
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    EXPECT_TRUE(Logged("could not be loaded because it is not compatible with this newer version"));
    // The refused bundle was already in the object table when the check ran, so the handler has to
    // unload it again and not just return null.
    EXPECT_FALSE(AnyBundleHolds("Cube"));
    request->Release();
    handler->Release();
    CleanupWebRequestSystem();
}
