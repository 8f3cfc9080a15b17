// Assets found by name: resource paths folded to lower case, dependencies collected once
// each, and the built-in resource table with its look-up rules and messages.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace pmtest;

namespace
{
// Produces the manager through the registered class factory instead of calling a constructor. The
// caller owns the result: each test that uses this helper ends with Object::DestroySingleObject on
// it.
ResourceManager* NewResourceManager()
{
    EnsureClasses();
    // Another test of the same program may have entered the class as a plain record.
    classtest::MakeProducible<ResourceManager>();
    return static_cast<ResourceManager*>(
        Object::Produce(ResourceManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Wraps a bare instance ID. The look-up tests compare IDs only, so no object has to exist behind
// numbers such as 10 or 12.
PPtr<Object> Ref(int32_t id)
{
    return PPtr<Object>::FromInstanceID(id);
}

// Flattens a look-up result, a half-open iterator pair, into the IDs it refers to, in stored
// order. An empty range has equal ends and gives an empty list, so a failed look-up needs no
// separate check.
std::vector<int32_t> RangeIDs(ResourceManager::Range range)
{
    std::vector<int32_t> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}
} // namespace

TEST(ResourceManagerTest, PathsAreLookedUpInLowerCaseWithEqualKeysInStoredOrder)
{
    ResourceManager* manager = NewResourceManager();
    ResourceManager::Container& container = manager->GetContainer();
    // The container accepts the same key twice and keeps both entries in the order they were
    // added, so 10 has to come out before 12 below.
    container.emplace("textures/hero", Ref(10));
    container.emplace("textures/hero", Ref(12));
    container.emplace("textures/hero.png", Ref(14));
    container.emplace("sounds/Hero", Ref(16));

    // The query is folded to "textures/hero" and compared with whole keys. Entry 14 is stored
    // under "textures/hero.png", so it does not appear here.
    EXPECT_EQ(RangeIDs(manager->FindResourcesByPath("Textures/HERO")), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(RangeIDs(manager->FindResourcesByPath("textures/hero.png")), std::vector<int32_t>{14});
    EXPECT_TRUE(RangeIDs(manager->FindResourcesByPath("textures/hero.jpg")).empty());
    // Keys are stored lower-case: one stored otherwise is never found.
    EXPECT_TRUE(RangeIDs(manager->FindResourcesByPath("sounds/Hero")).empty());
    // The entry under "sounds/Hero" cannot be reached by path but still counts here: two equal
    // keys, the .png and this one make four.
    EXPECT_EQ(RangeIDs(manager->GetAllResources()).size(), 4u);
    Object::DestroySingleObject(manager);
}

TEST(ResourceManagerTest, TheFolderMatchEndsAtASlashTheKeyEndOrAFolderEndingInSlash)
{
    struct Case
    {
        const char* key;
        const char* folder;
        bool inFolder;
    };
    // A prefix alone is not enough. "texturesmore/x" begins with "textures", but the next
    // character is 'm', not a slash. "textures/" brings its own slash, so "textures/hero" matches
    // it, while "a/b" is shorter than "a/b/" and cannot match. The folder's case is ignored and an
    // empty folder takes every key.
    const Case cases[] = {
        {"textures", "textures", true},
        {"textures/hero", "textures", true},
        {"textures/a/b", "Textures", true},
        {"texturesmore/x", "textures", false},
        {"textures2", "textures", false},
        {"textures/hero", "textures/", true},
        {"textures/hero", "TEXTURES/HE", false},
        {"textures/hero", "textures/he/", false},
        {"tex", "textures", false},
        {"anything", "", true},
        {"", "", true},
        {"a/b", "a/b/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourcePathIsInFolder(c.key, c.folder), c.inFolder) << c.key << " in " << c.folder;

    // The same rule is now checked through the manager, with keys that differ from "ui" just after
    // the prefix or hold it in another place.
    ResourceManager* manager = NewResourceManager();
    ResourceManager::Container& container = manager->GetContainer();
    container.emplace("ui/button", Ref(10));
    container.emplace("ui", Ref(12));
    container.emplace("uikit/panel", Ref(14));
    container.emplace("ui/icons/star", Ref(16));
    container.emplace("audio/ui", Ref(18));
    // The folder look-up gives a list of container iterators, not a pair as the path look-up does,
    // so it needs its own conversion to IDs.
    auto ids = [](const std::vector<ResourceManager::Container::iterator>& found)
    {
        std::vector<int32_t> result;
        for (const auto& it : found)
            result.push_back(it->second.GetInstanceID());
        return result;
    };
    // The entries were added as 10, 12, 16, but the keys sort as "ui", "ui/button",
    // "ui/icons/star", which gives 12, 10, 16. In "uikit/panel" a 'k' follows the prefix, and
    // "audio/ui" does not start with it.
    EXPECT_EQ(ids(manager->FindResourcesInFolder("UI")), (std::vector<int32_t>{12, 10, 16})) << "key order";
    EXPECT_EQ(ids(manager->FindResourcesInFolder("")).size(), 5u);
    EXPECT_TRUE(ids(manager->FindResourcesInFolder("u/")).empty());
    Object::DestroySingleObject(manager);
}

TEST(ResourceManagerTest, DependenciesAreCollectedOnceEachEvenInACycle)
{
    ResourceManager* manager = NewResourceManager();
    // This is a reference to the manager's own list, so the pushes below edit the manager and the
    // sort reorders this same vector.
    std::vector<ResourceManager::Dependency>& dependencies = manager->GetDependentAssets();
    // Stored unsorted: 30 -> 20 -> 10 -> 20 (a cycle), 10 -> 40.
    dependencies.push_back({Ref(30), {Ref(20)}});
    dependencies.push_back({Ref(10), {Ref(20), Ref(40)}});
    dependencies.push_back({Ref(20), {Ref(10)}});
    // Sorting orders the entries by the ID of their object and has to follow the last push. The
    // entries went in as 30, 10, 20, so the one for 10 moves to the front.
    manager->SortDependentAssets();
    ASSERT_EQ(dependencies[0].m_Object.GetInstanceID(), 10);

    std::vector<int32_t> collected;
    manager->CollectDependencies(30, collected);
    // The start object comes first, then each dependency before its next sibling: 30, its 20, and
    // 20's 10. Object 10 points back to 20, which is already listed and is skipped, and then adds
    // 40.
    EXPECT_EQ(collected, (std::vector<int32_t>{30, 20, 10, 40}));
    std::vector<int32_t> alone;
    manager->CollectDependencies(99, alone);
    // An object without a dependency entry is not an error: the result is the object alone.
    EXPECT_EQ(alone, std::vector<int32_t>{99});
    // Preloading through the cycle ends.
    manager->PreloadDependencies(30);
    Object::DestroySingleObject(manager);
}

TEST(ResourceManagerTest, ABackgroundLoadListsEachObjectOnceDepthFirst)
{
    ResourceManager* manager = NewResourceManager();
    manager->GetContainer().emplace("a", Ref(30));
    manager->GetContainer().emplace("b", Ref(50));
    // A resource whose reference is null must add nothing to the list. The "all resources" case
    // selects this key too, yet expects no 0.
    manager->GetContainer().emplace("missing", Ref(0));
    std::vector<ResourceManager::Dependency>& dependencies = manager->GetDependentAssets();
    // 30 -> 20 -> 10 -> 20 (a cycle), 10 -> 40; 50 shares 10 with 30.
    dependencies.push_back({Ref(30), {Ref(20)}});
    dependencies.push_back({Ref(10), {Ref(20), Ref(40)}});
    dependencies.push_back({Ref(20), {Ref(10)}});
    dependencies.push_back({Ref(50), {Ref(10), Ref(60)}});
    manager->SortDependentAssets();
    struct Case
    {
        const char* name;
        const char* path;
        std::vector<int32_t> expected;
    };
    // "A" is folded to "a" and starts at 30. With the empty path the keys are taken in order: "a"
    // gives 30, 20, 10, 40, then "b" gives 50, skips the 10 already listed and adds 60.
    const Case cases[] = {
        {"one path", "A", {30, 20, 10, 40}},
        // The shared dependency is listed once.
        {"all resources", "", {30, 20, 10, 40, 50, 60}},
        {"nothing matches", "nothing", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<int32_t> ids;
        CollectResourceInstanceIDs(manager, c.path, ids);
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), c.expected);
    }
    // Nothing selected: the request is done at once and never queued.
    AssetLoadOperation* empty = CreateResourceLoadOperation(manager, "nothing");
    // No queue update runs between creating the request and this check, so it has to be finished
    // when it is handed out.
    EXPECT_TRUE(empty->IsDone());
    EXPECT_EQ(empty->GetProgress(), 1.0f);
    // The creator holds a reference to the operation even when there was nothing to load, and has
    // to give it back.
    empty->Release();
    Object::DestroySingleObject(manager);
}

TEST(ResourceManagerTest, ContainerAndDependenciesRoundTrip)
{
    ResourceManager* source = NewResourceManager();
    // Null references keep the round trip to the two collections themselves, with no other object
    // to resolve. The keys go in as "b", "a" to show the order after reading.
    source->GetContainer().emplace("b", Ref(0));
    source->GetContainer().emplace("a", Ref(0));
    source->GetDependentAssets().push_back({Ref(0), {}});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // Reading goes into a second, fresh manager, so the contents checked below can only have come
    // from the bytes.
    ResourceManager* target = NewResourceManager();
    ReadObjectFromBytes(*target, bytes, 0);
    ASSERT_EQ(target->GetContainer().size(), 2u);
    EXPECT_EQ(target->GetContainer().begin()->first, "a");
    EXPECT_EQ(target->GetDependentAssets().size(), 1u);
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}

// Adds nothing of its own: it gives these tests a suite name while they use the base fixture's
// m_Manager and Write.
class BuiltinResourceTest : public PersistentManagerTest
{
};

TEST_F(BuiltinResourceTest, OnlySixNamesAreAllowedBeforeTheTableIsFilled)
{
    // InitializeResources is deliberately not called here, so the table is empty and only the
    // names allowed early get as far as the look-up.
    BuiltinResourceManager builtin;
    serialtest::LogCapture capture;
    EXPECT_EQ(builtin.GetResource(48, "Internal-ErrorShader.shader"), nullptr);
    EXPECT_TRUE(serialtest::CapturedMessages().empty()) << "a name not allowed yet gives no message";
    // This name is one of those allowed early. It passes the first check, finds no entry in the
    // empty table and so gives the one message, unlike the shader name above.
    EXPECT_EQ(builtin.GetResource(28, "Soft.psd"), nullptr);
    ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(serialtest::CapturedMessages()[0],
              "The resource Soft.psd could not be loaded from the resource file!");
}

TEST_F(BuiltinResourceTest, TheScriptLookUpRefusesAnEmptyNameAsAnInvalidPath)
{
    // GetBuiltinResource takes no manager argument and works on the shared one, so that has to
    // exist first. It is destroyed again at the end of the test.
    CreateBuiltinResourceManager();
    serialtest::LogCapture capture;
    // Starting with a leftover text shows that every call sets the error: the first replaces it,
    // and the second, which has no argument error, empties it.
    std::string argumentError = "stale";
    EXPECT_EQ(GetBuiltinResource(28, "", argumentError), nullptr);
    EXPECT_EQ(argumentError, "Invalid path");
    EXPECT_TRUE(serialtest::CapturedMessages().empty()) << "raised, not logged";

    // A name goes to the table's look-up, whose message reports a missing resource.
    EXPECT_EQ(GetBuiltinResource(28, "Soft.psd", argumentError), nullptr);
    EXPECT_TRUE(argumentError.empty());
    ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(serialtest::CapturedMessages()[0],
              "The resource Soft.psd could not be loaded from the resource file!");
    DestroyBuiltinResourceManager();
}

TEST_F(BuiltinResourceTest, TheTableIsSortedByNameThenClassAndFoundByExactClass)
{
    BuiltinResourceManager builtin;
    builtin.InitializeResources();
    EXPECT_TRUE(builtin.GetAllowAllResources());
    EXPECT_EQ(builtin.GetResourcePath(), "Library/zelva default resources");
    const std::vector<BuiltinResourceManager::Resource>& table = builtin.GetResources();
    ASSERT_EQ(table.size(), 72u);
    // Each neighbouring pair must be strictly ascending by bytewise name and then by class ID,
    // which also rules out two entries with the same name and class. For "Arial.ttf", class 28 has
    // to come before class 128.
    for (size_t i = 1; i < table.size(); ++i)
    {
        const int order = std::strcmp(table[i - 1].name, table[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && table[i - 1].classID < table[i].classID)) << table[i].name;
    }
    // The three entries named "Arial.ttf" differ by class; each has its own instance ID.
    const int32_t font = builtin.FindResourceID(128, "Arial.ttf");
    // The class is part of the key, so the same name gives another ID here than for class 128. A
    // class with no entry of that name gives 0.
    const int32_t texture = builtin.FindResourceID(28, "Arial.ttf");
    EXPECT_NE(font, 0);
    EXPECT_NE(texture, 0);
    EXPECT_NE(font, texture);
    EXPECT_EQ(builtin.FindResourceID(43, "Arial.ttf"), 0);
    EXPECT_EQ(builtin.FindResourceID(27, "Soft.psd"), 0) << "a base class finds no entry";
    EXPECT_NE(builtin.FindResourceID(28, "GameSkin/textfield hover.png"), 0);
    EXPECT_EQ(m_Manager->GetClassIDFromInstanceID(texture), -1) << "nothing was loaded";

    serialtest::LogCapture capture;
    // The name is in the table, only not under class 43. That is reported with the same message as
    // a name that is not there.
    EXPECT_EQ(builtin.GetResource(43, "Arial.ttf"), nullptr);
    ASSERT_EQ(serialtest::CapturedMessages().size(), 1u);
    EXPECT_EQ(serialtest::CapturedMessages()[0],
              "The resource Arial.ttf could not be loaded from the resource file!");

    builtin.DestroyAllResources();
    EXPECT_TRUE(builtin.GetResources().empty());
}

namespace
{
const int kResourceOrderAssetClassID = 1914;
const int kResourceOrderScriptClassID = 115; // the script class, tested by its exact ID
// Both Transfer methods below append to this list. The test clears it just before preloading, so
// it then holds that preload's reads in order.
std::vector<std::string> s_ResourceReadOrder;

// Records its read (main thread) under its tag.
class ResourceOrderAsset : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(ResourceOrderAsset, "ResourceOrderAsset", EditorExtension,
                               kResourceOrderAssetClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    ResourceOrderAsset(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // The same template runs when the test's file is written, so the reading check keeps that pass
    // out of the recorded order.
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        if (transfer.IsReading())
            s_ResourceReadOrder.push_back("texture");
    }
};

// Counterpart of the class above that differs in its tag and its class ID, and that ID is what
// makes the preload take it first.
class ResourceOrderScript : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(ResourceOrderScript, "ResourceOrderScript", EditorExtension,
                               kResourceOrderScriptClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    ResourceOrderScript(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        if (transfer.IsReading())
            s_ResourceReadOrder.push_back("script");
    }
};
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ResourceOrderAsset)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ResourceOrderScript)

TEST_F(BuiltinResourceTest, PreloadDependenciesLoadsScriptsBeforeTheAssetsListedFirst)
{
    // Class registration lasts for the whole program, so a repeated run of this test must not
    // register the two IDs again.
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        RegisterInitializeClassCallback(
            kResourceOrderAssetClassID, [] { ResourceOrderAsset::RegisterClass(); }, nullptr, nullptr,
            nullptr);
        // A plain record without factory (no class hook: another test may install its own
        // stand-in's hook for this ID later).
        Object::RegisterClass(kResourceOrderScriptClassID, EditorExtension::GetClassIDStatic(), "MonoScript",
                              static_cast<int32_t>(sizeof(ResourceOrderScript)), nullptr, false, false);
        Object::InitializeAllClasses();
    }
    // Another test of the program may own the script class ID: its factory is lent to the
    // stand-in while this test writes and reads.
    Object::RTTI* scriptRecord = Object::ClassIDToRTTI(kResourceOrderScriptClassID);
    ASSERT_NE(scriptRecord, nullptr);
    // Put back on the test's last line. The checks in between are EXPECT, so a failed one does not
    // leave the function early and skip that.
    const Object::FactoryFunction previousFactory = scriptRecord->factory;
    scriptRecord->factory = &ResourceOrderScript::PRODUCE;

    WriterDescription d;
    {
        ObjectHolder texture(
            Object::Produce(kResourceOrderAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ObjectHolder script(
            Object::Produce(kResourceOrderScriptClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The asset gets local ID 1 and the script 2, so the order in the file would also read the
        // asset first.
        AddObject(d, *texture, 1, ReferenceTable());
        AddObject(d, *script, 2, ReferenceTable());
    }
    const std::string path = Write("resources.assets", d);
    const int32_t textureID = m_Manager->InstanceIDFromPathAndLocalID(path, 1);
    const int32_t scriptID = m_Manager->InstanceIDFromPathAndLocalID(path, 2);

    ResourceManager* manager = NewResourceManager();
    ResourceManager::Dependency dependency;
    // ID -50 only serves as the key of the entry; no object is made for it.
    dependency.m_Object = Ref(-50);
    // The asset is listed before the script on purpose: script first in the result can then only
    // come from the preload's own ordering.
    dependency.m_Dependencies = {Ref(textureID), Ref(scriptID)};
    manager->GetDependentAssets().push_back(dependency);
    manager->SortDependentAssets();

    s_ResourceReadOrder.clear();
    manager->PreloadDependencies(-50);
    EXPECT_EQ(s_ResourceReadOrder, (std::vector<std::string>{"script", "texture"}));
    EXPECT_NE(Object::IDToPointer(textureID), nullptr);
    EXPECT_NE(Object::IDToPointer(scriptID), nullptr);

    Object::DestroyObjectLocked(Object::IDToPointer(textureID));
    Object::DestroyObjectLocked(Object::IDToPointer(scriptID));
    Object::DestroySingleObject(manager);
    scriptRecord->factory = previousFactory;
}
