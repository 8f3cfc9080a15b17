// The unused-asset collection: what survives (scene objects, what they reference, game
// managers, hide flag 32, what the managed heap reaches) and what is destroyed (run-time
// assets nobody references, file-stored game objects, script components without a game
// object), the report lines, and objects that load while the collection marks.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

using pmtest::PMThing;

namespace
{
// Free in the engine table and among this program's other test classes; the holder is a
// component, so its ID lies inside the derived-from matrix.
const int kUnusedHolderClassID = 308;
const int kUnusedTextureClassID = 1913;
const int kUnusedLoaderClassID = 1911;
// The script component's class: the collection tests on the exact ID.
const int kUnusedScriptClassID = 114;

// The device calls are empty and the size is a fixed 4 by 4, so these textures can be made and
// destroyed without any pixel data. The class adds no references of its own, which makes it a leaf
// in every chain the tests build.
class UnusedTestTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(UnusedTestTexture, "UnusedTestTexture", Texture, kUnusedTextureClassID, false,
                               false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedTestTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    template <class T> void Transfer(T& transfer) { Texture::Transfer(transfer); }
};

// A component holding one reference (a renderer's material, a behaviour's field).
class UnusedTestHolder : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(UnusedTestHolder, "UnusedTestHolder", Zelva::Component, kUnusedHolderClassID,
                               false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedTestHolder(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        Zelva::Component::Transfer(transfer);
        // This line is how a visitor of references finds m_Ref. Without it the material or texture
        // a test hangs on a holder would look unreferenced and be collected.
        transfer.Transfer(m_Ref, "m_Ref");
    }
    PPtr<Object> m_Ref;
};

// Creates an object the first time the collection visits its references.
class UnusedTestLoader : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(UnusedTestLoader, "UnusedTestLoader", EditorExtension, kUnusedLoaderClassID,
                               false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedTestLoader(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        // Creation happens only in the pass that visits references, not in other transfers. The
        // null check limits it to one object between two resets, because the test destroys only
        // the object s_Created points to.
        if (transfer.IsRemapPPtrTransfer() && s_Created == nullptr)
            s_Created = Object::Produce(pmtest::kThingClassID, 0, kMemBaseObject, kCreateObjectDefault);
    }
    // Shared by all loaders and not owned by them. SetUp puts it back to null, so each test can
    // trigger one creation, and the test that does so destroys the object itself.
    static inline Object* s_Created = nullptr;
};

// A stand-in for the script component class (only this program's own class of that ID).
class UnusedTestScript : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(UnusedTestScript, "UnusedTestScript", Zelva::Component, kUnusedScriptClassID,
                               false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedTestScript(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    template <class T> void Transfer(T& transfer) { Zelva::Component::Transfer(transfer); }
};
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedTestTexture)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedTestHolder)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedTestLoader)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedTestScript)

namespace
{
// Registers the classes once per process, however many tests run. SetUp calls it before anything
// is produced, since Produce looks classes up by ID.
void EnsureUnusedTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    pmtest::EnsureClasses();
    RegisterInitializeClassCallback(
        kUnusedTextureClassID, [] { UnusedTestTexture::RegisterClass(); }, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kUnusedHolderClassID, [] { UnusedTestHolder::RegisterClass(); }, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kUnusedLoaderClassID, [] { UnusedTestLoader::RegisterClass(); }, nullptr, nullptr, nullptr);
    // Texture2D and the script ID may already have a record, entered by the engine or by another
    // test, so each is registered only when the lookup finds none. The three IDs above are the
    // tests' own and need no such check.
    if (Object::ClassIDToRTTI(Texture2D::GetClassIDStatic()) == nullptr)
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
    if (Object::ClassIDToRTTI(kUnusedScriptClassID) == nullptr)
        RegisterInitializeClassCallback(
            kUnusedScriptClassID, [] { UnusedTestScript::RegisterClass(); }, nullptr, nullptr, nullptr);
    // Comes after all the registrations, so that the classes entered above take part in this
    // initialization.
    Object::InitializeAllClasses();
}

// A script component of the stand-in class: another test of the program may have entered
// the class ID first (a plain record or its own stand-in), so the stand-in's factory is lent
// for the one production.
Object* MakeUnusedTestScript()
{
    // The record is used without a null check: EnsureUnusedTestClasses has run by then and
    // registers the ID if nobody else did.
    Object::RTTI* record = Object::ClassIDToRTTI(kUnusedScriptClassID);
    const Object::FactoryFunction previous = record->factory;
    record->factory = &UnusedTestScript::PRODUCE;
    Object* script = Object::Produce(kUnusedScriptClassID, 0, kMemBaseObject, kCreateObjectDefault);
    record->factory = previous;
    return script;
}

// The cast is unchecked, so classID must be the ID of T itself, for example 1 for
// Zelva::GameObject. The result is not registered for cleanup: pass it to Own, destroy it in the
// test, or leave it for the collection to destroy.
template <typename T> T* MakeUnusedTestObject(int classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

// Asks by instance ID because a pointer taken before a collection may no longer be valid after it.
// Tests therefore note the IDs of objects that may go before they collect.
bool IsUnusedTestObjectAlive(int32_t instanceID)
{
    return Object::IDToPointer(instanceID) != nullptr;
}

// A managed heap whose static fields hold the listed engine objects.
std::vector<int32_t> s_UnusedTestManagedStatics;
// Counts the endLiveness calls, which shows both that a pass with the managed heap is closed and
// that a pass without it never opens one.
int s_UnusedTestLivenessEnded = 0;
// Filled by the beginLiveness hook and used by markFromStatics. The hooks are lambdas without
// captures, so what they pass to each other has to live in variables like these.
UnusedAssetsScriptingHooks::RegisterFunction s_UnusedTestRegister = nullptr;
void* s_UnusedTestRegisterData = nullptr;
// Only its address matters: it serves as the liveness handle that beginLiveness returns and
// markFromStatics expects to get back.
int s_UnusedTestLivenessToken = 0;

// Gives each test a process without leftover unused assets and destroys afterwards whatever the
// test handed to Own. Objects not handed over are the test's own concern, which leaves it free to
// let the collection destroy them.
class UnusedAssetsTest : public pmtest::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        EnsureUnusedTestClasses();
        pmtest::PersistentManagerTest::SetUp();
        s_UnusedTestManagedStatics.clear();
        s_UnusedTestLivenessEnded = 0;
        UnusedTestLoader::s_Created = nullptr;
        // Earlier tests of the program may have left objects: a first collection clears them
        // so that each test sees only its own.
        testing::internal::CaptureStdout();
        UnloadUnusedAssetsImmediate(false);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // The hooks outlive a test unless they are replaced. One test's hook writes through a
        // static pointer to a vector on its stack, so no later collection, such as the one in the
        // next SetUp, may still call it.
        SetUnusedAssetsScriptingHooks(UnusedAssetsScriptingHooks());
        // An owned object may have been destroyed during the test. The stored pointer is only
        // compared with what its ID now yields, and it is used only if both still agree.
        for (size_t i = 0; i < m_Owned.size(); ++i)
            if (Object::IDToPointer(m_OwnedIDs[i]) == m_Owned[i])
                DestroyOwned(m_Owned[i]);
        pmtest::PersistentManagerTest::TearDown();
    }
    // Cuts the link between a component and its game object from whichever side is being
    // destroyed. SceneHolder owns the game object first and the holder second, so the game object
    // drops its list before it goes, and the holder then drops its pointer to the destroyed game
    // object.
    static void DestroyOwned(Object* object)
    {
        if (Zelva::Component* component = dynamic_zelva_object_cast<Zelva::Component>(object))
            component->SetGameObjectInternal(nullptr);
        if (Zelva::GameObject* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(object))
            gameObject->GetComponentContainerInternal().clear();
        Object::DestroyObjectLocked(object);
    }
    // Reads the instance ID now, while the object is certainly alive, because TearDown must not
    // touch an object that may be gone. Returning the object lets a call wrap the creation.
    template <typename T> T* Own(T* object)
    {
        m_Owned.push_back(object);
        m_OwnedIDs.push_back(object->GetInstanceID());
        return object;
    }
    // A scene game object with a holder component referencing the object.
    UnusedTestHolder* SceneHolder(Object* referenced)
    {
        // Both the game object and the holder are owned by the fixture, but the referenced object
        // is not: the caller destroys it if it survives. The game object can be reached later
        // through the holder's GetGameObjectInstanceID.
        Zelva::GameObject* gameObject = Own(MakeUnusedTestObject<Zelva::GameObject>(1));
        UnusedTestHolder* holder = Own(MakeUnusedTestObject<UnusedTestHolder>(kUnusedHolderClassID));
        gameObject->AddComponentInternal(holder);
        holder->m_Ref = PPtr<Object>(referenced);
        return holder;
    }
    UnusedAssetsReport Collect(bool includeManagedHeap, std::string* output = nullptr)
    {
        // Google Test allows one stdout capture at a time, so Collect must not be called while a
        // test has its own capture open.
        testing::internal::CaptureStdout();
        const UnusedAssetsReport report = UnloadUnusedAssetsImmediate(includeManagedHeap);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output != nullptr)
            *output = printed;
        return report;
    }

    // Runs parallel to m_OwnedIDs: entry i of both belongs to the same object, so they may only
    // grow together, in Own.
    std::vector<Object*> m_Owned;
    std::vector<int32_t> m_OwnedIDs;
};
} // namespace

// Builds one chain for each kind of root (scene, hide flag, manager) plus two textures that hang
// on nothing. The roots are owned by the fixture; the assets behind them are not, and are
// destroyed at the end.
TEST_F(UnusedAssetsTest, UnreferencedRunTimeAssetsGoAndWhatTheSceneUsesStays)
{
    UnusedTestTexture* unused = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    UnusedTestTexture* used = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    PMThing* material = MakeUnusedTestObject<PMThing>(pmtest::kThingClassID);
    material->m_Ref = PPtr<Object>(used); // scene component -> material -> texture
    UnusedTestHolder* holder = SceneHolder(material);
    PMThing* kept = Own(MakeUnusedTestObject<PMThing>(pmtest::kThingClassID));
    // Only the holder of the reference gets the flag. The texture behind it has none, so its
    // survival shows that a flagged object is also followed and not merely spared.
    kept->SetHideFlags(32);
    UnusedTestTexture* keptTexture = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    kept->m_Ref = PPtr<Object>(keptTexture);
    // An ordinary object without a hide flag, so its place in the manager context is the only
    // thing that can keep it and its texture.
    PMThing* manager = Own(MakeUnusedTestObject<PMThing>(pmtest::kThingClassID));
    UnusedTestTexture* managerTexture = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    manager->m_Ref = PPtr<Object>(managerTexture);
    // The context is shared by the whole process. The former manager goes back right after the
    // collection, before TearDown destroys the temporary one.
    Object* previousManager = GetManagerPtrFromContext(ManagerContext::kSceneSettings);
    StoreManagerInContext(ManagerContext::kSceneSettings, manager);

    // The engine's own texture class, which the collection marks without visiting it.
    Texture2D* unusedTexture2D = MakeUnusedTestObject<Texture2D>(Texture2D::GetClassIDStatic());
    Texture2D* usedTexture2D = MakeUnusedTestObject<Texture2D>(Texture2D::GetClassIDStatic());
    PMThing* secondMaterial = MakeUnusedTestObject<PMThing>(pmtest::kThingClassID);
    secondMaterial->m_Ref = PPtr<Object>(usedTexture2D);
    SceneHolder(secondMaterial);
    const int32_t unusedTexture2DID = unusedTexture2D->GetInstanceID();
    const int32_t usedTexture2DID = usedTexture2D->GetInstanceID();

    // Index 0 is the one object expected to go; 1 to 4 are expected to stay, which is why the
    // cleanup loop at the end starts at 1.
    const int32_t ids[] = {unused->GetInstanceID(), used->GetInstanceID(), material->GetInstanceID(),
                           keptTexture->GetInstanceID(), managerTexture->GetInstanceID()};
    const UnusedAssetsReport report = Collect(false);
    StoreManagerInContext(ManagerContext::kSceneSettings, previousManager);
    EXPECT_FALSE(IsUnusedTestObjectAlive(unusedTexture2DID)) << "a run-time Texture2D nothing references";
    EXPECT_TRUE(IsUnusedTestObjectAlive(usedTexture2DID)) << "the same kind, used by a scene component";

    EXPECT_FALSE(IsUnusedTestObjectAlive(ids[0])) << "nothing references it";
    EXPECT_TRUE(IsUnusedTestObjectAlive(ids[1])) << "reached from the scene";
    EXPECT_TRUE(IsUnusedTestObjectAlive(ids[2]));
    EXPECT_TRUE(IsUnusedTestObjectAlive(holder->GetInstanceID()));
    EXPECT_TRUE(IsUnusedTestObjectAlive(holder->GetGameObjectInstanceID()))
        << "scene game objects are never collected";
    EXPECT_TRUE(IsUnusedTestObjectAlive(kept->GetInstanceID())) << "hide flag 32";
    EXPECT_TRUE(IsUnusedTestObjectAlive(ids[3]));
    EXPECT_TRUE(IsUnusedTestObjectAlive(manager->GetInstanceID())) << "game managers are roots";
    EXPECT_TRUE(IsUnusedTestObjectAlive(ids[4]));
    // The two are the unreferenced UnusedTestTexture and the unreferenced Texture2D. The exact
    // number also catches a wrongly destroyed object that no check above asks about.
    EXPECT_EQ(report.unloaded, 2);
    EXPECT_EQ(report.objectsNow, report.objectsAtStart - 2);
    for (int i = 1; i < 5; ++i)
        Object::DestroyObjectLocked(Object::IDToPointer(ids[i]));
    Object::DestroyObjectLocked(secondMaterial);
    Object::DestroyObjectLocked(Object::IDToPointer(usedTexture2DID));
}

// Covers two kinds of game-object data that are not kept for their own sake: those read from a
// file, and script components that belong to no game object. Two further scripts, one flagged and
// one attached, must survive the same pass.
TEST_F(UnusedAssetsTest, FileStoredGameObjectsAndDetachedScriptComponentsAreDestroyed)
{
    const std::string path = Write("prefab.assets", pmtest::GameObjectFile());
    const int32_t gameObjectID = m_Manager->InstanceIDFromPathAndLocalID(path, 1);
    const int32_t partID = m_Manager->InstanceIDFromPathAndLocalID(path, 2);
    ASSERT_NE(ReadObjectFromPersistentManager(gameObjectID), nullptr);
    // Only the game object was read explicitly; its component with local ID 2 has to be in memory
    // as well, or the later check that it was destroyed would prove nothing.
    ASSERT_TRUE(IsUnusedTestObjectAlive(partID));
    ASSERT_TRUE(Object::IDToPointer(gameObjectID)->IsPersistent());

    // 2 is the component class ID. If the record of the script ID does not derive from it, the
    // class table would not treat the objects made below as components, so the rest of the test
    // has no meaning.
    if (!Object::IsDerivedFromClassID(kUnusedScriptClassID, 2))
        GTEST_SKIP() << "another test of this process entered the script class as a non-component";
    // Not passed to Own, since the collection is expected to destroy it. The checked cast here
    // also covers the two plain casts below, which come from the same factory.
    Zelva::Component* detached = dynamic_zelva_object_cast<Zelva::Component>(MakeUnusedTestScript());
    ASSERT_NE(detached, nullptr);
    Zelva::Component* flagged = Own(static_cast<Zelva::Component*>(MakeUnusedTestScript()));
    flagged->SetHideFlags(32);
    Zelva::Component* attached = static_cast<Zelva::Component*>(MakeUnusedTestScript());
    Zelva::GameObject* owner = Own(MakeUnusedTestObject<Zelva::GameObject>(1));
    owner->AddComponentInternal(Own(attached));
    const int32_t detachedID = detached->GetInstanceID();

    std::vector<int32_t> notified;
    // A lambda without captures cannot reach the local vector, but it can use a static pointer. It
    // is set again on each run, before the hook can be called.
    static std::vector<int32_t>* s_Notified = nullptr;
    s_Notified = &notified;
    UnusedAssetsScriptingHooks hooks;
    hooks.willUnloadBehaviour = [](Object& behaviour) { s_Notified->push_back(behaviour.GetInstanceID()); };
    SetUnusedAssetsScriptingHooks(hooks);

    Collect(false);
    EXPECT_FALSE(IsUnusedTestObjectAlive(gameObjectID)) << "a stored game object nothing references";
    EXPECT_FALSE(IsUnusedTestObjectAlive(partID)) << "and its stored component";
    EXPECT_FALSE(IsUnusedTestObjectAlive(detachedID)) << "a run-time script component without a game object";
    // Compares the whole list, so a second notice for the same object, or one for the flagged or
    // attached script, would fail too.
    EXPECT_EQ(notified, std::vector<int32_t>{detachedID}) << "told before it goes";
    EXPECT_TRUE(IsUnusedTestObjectAlive(flagged->GetInstanceID()));
    EXPECT_TRUE(IsUnusedTestObjectAlive(attached->GetInstanceID()));
}

TEST_F(UnusedAssetsTest, TheManagedHeapKeepsWhatItsStaticFieldsReach)
{
    UnusedTestTexture* texture = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    const int32_t textureID = texture->GetInstanceID();
    // Only the first entry is the ID of an object made here; registration has to get past the
    // other two without harm.
    s_UnusedTestManagedStatics = {textureID, 0, -123456};
    UnusedAssetsScriptingHooks hooks;
    // The hooks work in a fixed order: begin stores the register function and its user data, mark
    // hands the static fields' IDs to that function, and end closes the pass. Mark would call a
    // null function if begin had not run.
    hooks.beginLiveness =
        [](int, UnusedAssetsScriptingHooks::RegisterFunction registerObjects, void* userData)
    {
        s_UnusedTestRegister = registerObjects;
        s_UnusedTestRegisterData = userData;
        return static_cast<void*>(&s_UnusedTestLivenessToken);
    };
    hooks.markFromStatics = [](void* liveness)
    {
        EXPECT_EQ(liveness, &s_UnusedTestLivenessToken);
        s_UnusedTestRegister(s_UnusedTestManagedStatics.data(),
                             static_cast<int>(s_UnusedTestManagedStatics.size()), s_UnusedTestRegisterData);
    };
    hooks.endLiveness = [](void*) { ++s_UnusedTestLivenessEnded; };
    SetUnusedAssetsScriptingHooks(hooks);

    Collect(true);
    EXPECT_TRUE(IsUnusedTestObjectAlive(textureID)) << "held by a managed static field";
    EXPECT_EQ(s_UnusedTestLivenessEnded, 1);
    Collect(false);
    EXPECT_FALSE(IsUnusedTestObjectAlive(textureID)) << "without the managed heap nothing holds it";
    // Still 1 after the second collection: without the managed heap the liveness hooks are not
    // used at all, which is also why the texture is now free to go.
    EXPECT_EQ(s_UnusedTestLivenessEnded, 1);
}

TEST_F(UnusedAssetsTest, TheReportLinesAndAnObjectLoadedWhileMarking)
{
    // Neither pointer is kept, because the collection should destroy both and report them as 2.
    MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    std::string printed;
    UnusedAssetsReport report = Collect(false, &printed);
    EXPECT_EQ(report.unloaded, 2);
    const std::string first = "\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " +
                              std::to_string(report.objectsNow) + ".\n";
    // Compared from position 0, so the leading line break is part of what is checked. The object
    // count comes from the report, as it depends on what else is loaded.
    ASSERT_EQ(printed.compare(0, first.size(), first), 0) << printed;
    const std::string second = printed.substr(first.size());
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with the word. The times differ from run to run, so only the fixed text around them
    // is checked.
    EXPECT_EQ(second.rfind("Total: ", 0), 0u) << second;
    EXPECT_NE(second.find(" ms (FindLiveObjects: "), std::string::npos);
    EXPECT_NE(second.find(" ms CreateObjectMapping: "), std::string::npos);
    EXPECT_NE(second.find(" ms MarkObjects: "), std::string::npos);
    EXPECT_NE(second.find(" ms  DeleteObjects: "), std::string::npos) << "two blanks";
    // The ending is exactly six characters: a blank, two letters, the bracket and two line breaks.
    EXPECT_EQ(second.substr(second.size() - 6), " ms)\n\n");

    // The loader is kept (hide flag 32) and makes a new object when its references are visited.
    UnusedTestLoader* loader = Own(MakeUnusedTestObject<UnusedTestLoader>(kUnusedLoaderClassID));
    loader->SetHideFlags(32);
    // Opened after the first collection, so its messages come from the second one, where the
    // loader creates its object.
    serialtest::LogCapture capture;
    report = Collect(false);
    EXPECT_TRUE(report.objectsLoadedDuringMarking);
    ASSERT_NE(UnusedTestLoader::s_Created, nullptr);
    const int32_t createdID = UnusedTestLoader::s_Created->GetInstanceID();
    EXPECT_TRUE(IsUnusedTestObjectAlive(createdID)) << "not in the table, so it survives";
    ASSERT_FALSE(capture.Messages().empty());
    EXPECT_EQ(capture.Messages().back(), "UnloadUnusedAssets incorrect caused some assets to load. This can "
                                         "easily cause deadlocks or crashes.");
    // The new object is neither owned by the fixture nor destroyed by this collection, so the test
    // removes it.
    Object::DestroyObjectLocked(UnusedTestLoader::s_Created);
}

// Goes through the queue instead of calling the collection directly. No scripting hooks are
// installed here, so asking for the managed heap gives the texture nothing to be held by.
TEST_F(UnusedAssetsTest, TheUnloadOperationRunsTheInstalledCollection)
{
    // The lambda calls the collection itself and not Collect, because the test already holds the
    // stdout capture while the operation runs.
    SetUnloadUnusedAssetsFunction([](bool includeManagedHeap)
                                  { UnloadUnusedAssetsImmediate(includeManagedHeap); });
    const int32_t textureID = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID)->GetInstanceID();
    testing::internal::CaptureStdout();
    AsyncOperation* operation = QueueUnloadUnusedAssets(true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(IsUnusedTestObjectAlive(textureID));
    // The test gives up its reference only after it has asked IsDone; the pointer must not be used
    // beyond this point.
    operation->Release();
    ReleasePreloadManager();
    SetUnloadUnusedAssetsFunction(nullptr);
}

namespace
{
// Lists the game objects a single scene load may take down: those not stored in a file and without
// hide flag 4. It appends to ids and leaves earlier entries alone. Components are not listed,
// since DestroyUnusedTestGameObject destroys them with their game object.
void CollectUnusedTestLooseGameObjects(std::vector<int32_t>& ids)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !object->TestHideFlag(4))
            ids.push_back(object->GetInstanceID());
}
// Counts every live game object, including those read from files, unlike the list above.
int LiveGameObjectCount()
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    return static_cast<int>(gameObjects.size());
}
// Takes a game object down with its components; an object of another class is left as it is. Each
// component is detached before it is destroyed, so it no longer points to the game object, and the
// list is cleared only after the loop that walks it.
void DestroyUnusedTestGameObject(Object* object, bool)
{
    auto* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(object);
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Zelva::Component* component = gameObject->GetComponentPtrAtIndex(i))
        {
            component->SetGameObjectInternal(nullptr);
            Object::DestroySingleObject(component);
        }
    gameObject->GetComponentContainerInternal().clear();
    Object::DestroySingleObject(gameObject);
}
} // namespace

TEST_F(UnusedAssetsTest, ASingleSceneLoadKeepsWhatTheKeptObjectsUseAndDropsTheOldSceneAssets)
{
    // Starts from a new scene manager, so that scenes loaded by earlier tests do not count in the
    // loaded scene index or in what the load takes down.
    DestroySceneManager();
    CreateSceneManager();
    SceneLoadEngineHooks hooks;
    hooks.collectNonPersistentObjectIDs = &CollectUnusedTestLooseGameObjects;
    SetSceneLoadEngineHooks(hooks);
    Zelva::SetDestroyObjectHighLevelHook(&DestroyUnusedTestGameObject);
    SetUnloadUnusedAssetsFunction([](bool includeManagedHeap)
                                  { UnloadUnusedAssetsImmediate(includeManagedHeap); });

    // The old scene: a game object whose component uses one asset, and a kept game object
    // whose component uses another.
    UnusedTestTexture* oldSceneAsset = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    UnusedTestTexture* keptAsset = MakeUnusedTestObject<UnusedTestTexture>(kUnusedTextureClassID);
    const int32_t oldSceneAssetID = oldSceneAsset->GetInstanceID();
    const int32_t keptAssetID = keptAsset->GetInstanceID();
    UnusedTestHolder* oldHolder = SceneHolder(oldSceneAsset);
    UnusedTestHolder* keptHolder = SceneHolder(keptAsset);
    const int32_t oldGameObjectID = oldHolder->GetGameObjectInstanceID();
    const int32_t keptGameObjectID = keptHolder->GetGameObjectInstanceID();
    GetSceneManager().DontDestroyOnLoad(*Object::IDToPointer(keptGameObjectID));

    // The data folder holds the second scene of the build: build index 1 is the file "level0"
    // with the shared assets "sharedassets1.assets".
    Write("level0", pmtest::GameObjectFile());
    Write("sharedassets1.assets", pmtest::ThingsFile({2, 4}));
    pmtest::ScopedBuildScenes build(m_Folder, {"Assets/Start.scene", "Assets/Second.scene"});
    std::string path, assetPath;
    int32_t buildIndex = -1;
    // The scene is found by name, with -1 as the index passed in. Second.scene is entry 1 of the
    // build list: its shared assets file carries the same number, while its level file carries one
    // less, hence level0.
    ASSERT_TRUE(GetSceneLoadPaths("Second", -1, path, assetPath, buildIndex));
    EXPECT_EQ(path, "level0");
    EXPECT_EQ(assetPath, "sharedassets1.assets");
    EXPECT_EQ(buildIndex, 1);
    // Taken before the load, so that the object can be asked for by ID after the collection has
    // run.
    const int32_t sharedAssetID = m_Manager->InstanceIDFromPathAndLocalID("sharedassets1.assets", 2);
    testing::internal::CaptureStdout();
    ZelvaScene* scene =
        GetSceneManager().LoadScene(path, assetPath, buildIndex, SceneManager::kLoadSceneSingle);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(GetSceneManager().GetLoadedSceneIndex(), 1);
    EXPECT_EQ(LiveGameObjectCount(), 2) << "the kept game object and the new scene's one";
    EXPECT_FALSE(IsUnusedTestObjectAlive(sharedAssetID))
        << "the shared assets were read, and nothing of the new scene uses them";

    EXPECT_FALSE(IsUnusedTestObjectAlive(oldGameObjectID)) << "the old scene is gone";
    EXPECT_FALSE(IsUnusedTestObjectAlive(oldSceneAssetID)) << "only the old scene used it";
    EXPECT_TRUE(IsUnusedTestObjectAlive(keptGameObjectID));
    EXPECT_TRUE(IsUnusedTestObjectAlive(keptHolder->GetInstanceID()));
    EXPECT_TRUE(IsUnusedTestObjectAlive(keptAssetID)) << "the kept object strongly references it";
    const size_t unloadTime = printed.find("UnloadTime: ");
    const size_t unloading = printed.find("\nUnloading ");
    const size_t total = printed.find("Total: ");
    // These must stop the test when a text is missing: npos is the largest size_t, so the
    // comparisons below could pass without the text being there.
    ASSERT_NE(unloadTime, std::string::npos) << printed;
    ASSERT_NE(unloading, std::string::npos) << printed;
    ASSERT_NE(total, std::string::npos) << printed;
    // The order shows that the old scene was taken down before the collection ran. The other way
    // round, its holder would still have kept its asset.
    EXPECT_LT(unloadTime, unloading);
    EXPECT_LT(unloading, total);

    // The new scene's objects and the kept ones go with the test.
    std::vector<Object*> gameObjects;
    // The list is complete before the first object goes. Each call destroys one game object and
    // its own components, so the remaining pointers stay usable, and TearDown later skips the
    // owned ones because their IDs no longer lead to them.
    Object::FindObjectsOfType(1, gameObjects);
    for (Object* gameObject : gameObjects)
        DestroyUnusedTestGameObject(gameObject, false);
    Object::DestroyObjectLocked(Object::IDToPointer(keptAssetID));
    // All of these settings hold for the whole process, so each is put back to empty for the tests
    // that follow.
    Zelva::SetDestroyObjectHighLevelHook(nullptr);
    SetUnloadUnusedAssetsFunction(nullptr);
    SetSceneLoadEngineHooks(SceneLoadEngineHooks());
    ReleasePreloadManager();
    DestroySceneManager();
}
