/*
 * Builds serialized files in memory from live test objects and gives each test a fresh manager and
 * temporary folder to load them from. The file builders produce objects, turn them into bytes
 * through a table mapping in-memory instance IDs to file-local identifiers, then destroy them, so
 * just the description survives. A test passes that description to Write, which puts it on disk
 * for the manager. Class registration must come before any object is produced. Game managers and
 * context slots are process-wide state, so they are recorded beforehand and put back afterwards.
 */
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"

#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <algorithm>

namespace pmtest
{
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMThing)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMPart)

void EnsureClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a nested call returns at once instead of registering the
    // classes twice.
    done = true;
    Object::StaticInitialize();
    Zelva::GameObject::RegisterClass();
    Zelva::Component::RegisterClass();
    RegisterInitializeClassCallback(
        kThingClassID, [] { PMThing::RegisterClass(); }, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kPartClassID, [] { PMPart::RegisterClass(); }, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    classtest::FillFactories<Zelva::GameObject>();
    Zelva::GameObject::InitializeClass();
    MessageIdentifier::RegisterBuiltinMessages();
    // The hook appends to the list that ClearAwakes empties, so tests can check which game objects
    // awoke and in what order.
    Zelva::GameObject::RegisterSetGONameCallback(
        [](Zelva::GameObject& gameObject) { GameObjectAwakes().push_back(gameObject.GetInstanceID()); });
}

WriterDescription ThingsFile(const std::vector<int64_t>& localIDs,
                             const std::vector<LocalSerializedObjectIdentifier>& refs, uint32_t version,
                             bool bigEndian)
{
    WriterDescription d;
    d.version = version;
    d.bigEndian = bigEndian;
    for (size_t i = 0; i < localIDs.size(); ++i)
    {
        PMThing* thing = MakeObject<PMThing>(kThingClassID);
        // Destroys the thing at the end of each pass, after AddObject has stored its bytes.
        ObjectHolder holder(thing);
        thing->m_A = int32_t(100 + localIDs[i]);
        ReferenceTable references;
        // refs may be shorter than localIDs; things past its end get no reference. With localIDs
        // {1, 2} and refs {Local(0, 2)}, thing 1 has m_A 101 and points at thing 2, while thing 2
        // has m_A 102 and a null reference.
        if (i < refs.size() && refs[i].localIdentifierInFile != 0)
        {
            // Any in-memory ID stands for the referenced object while writing.
            thing->m_Ref.SetInstanceID(-777);
            references[-777] = refs[i];
        }
        AddObject(d, *thing, localIDs[i], references);
    }
    return d;
}

WriterDescription GameObjectFile(bool bigEndian, int pairs)
{
    EnsureClasses();
    WriterDescription d;
    d.bigEndian = bigEndian;
    for (int i = 0; i < pairs; ++i)
    {
        Zelva::GameObject* gameObject =
            static_cast<Zelva::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault));
        PMPart* part = MakeObject<PMPart>(kPartClassID);
        part->m_Value = 42 + i;
        gameObject->AddComponentInternal(part);
        ReferenceTable references;
        // Both IDs enter the table before either object is written, since the pair may refer to
        // each other. For i = 1 the game object gets local ID 3 and its part 4, with m_Value 43.
        references[gameObject->GetInstanceID()] = Local(0, 2 * i + 1);
        references[part->GetInstanceID()] = Local(0, 2 * i + 2);
        AddObject(d, *gameObject, 2 * i + 1, references);
        AddObject(d, *part, 2 * i + 2, references);
        Object::DestroyObjectLocked(gameObject);
        // The game object is already gone here, so the part drops its link before it is destroyed
        // too.
        part->SetGameObjectInternal(nullptr);
        Object::DestroyObjectLocked(part);
    }
    return d;
}

void PersistentManagerTest::SetUp()
{
    EnsureClasses();
    // A test that starts afresh for each of its cases calls this again: the last case's folder
    // goes first.
    if (!m_Folder.empty())
    {
        // The old manager goes before the folder holding its files.
        m_Manager.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zelva-pm-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    m_Folder = made;
    m_ContextAtSetUp.clear();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        m_ContextAtSetUp.push_back(GetManagerPtrFromContext(slot));
    std::vector<Object*> managers;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), managers);
    m_ManagersAtSetUp.clear();
    for (Object* manager : managers)
        m_ManagersAtSetUp.push_back(manager->GetInstanceID());
    m_Manager = std::make_unique<PersistentManager>();
    // Run as one process, earlier tests may leave objects alive under low file IDs: each
    // test hands out IDs from its own block.
    static int s_TestIndex = 0;
    // The first SetUp in the process starts from 100000, the second from 200000, and so on.
    m_Manager->GetRemapper().SetHighestInstanceID(100000 * ++s_TestIndex);
    ClearAwakes();
    PMThing::s_DereferenceWhileReading = false;
    PMThing::s_DereferenceResult = nullptr;
}

void PersistentManagerTest::TearDown()
{
    std::vector<Object*> managers;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), managers);
    // Managers are matched by instance ID against the SetUp snapshot; those that appeared since
    // are destroyed.
    for (Object* manager : managers)
        if (std::find(m_ManagersAtSetUp.begin(), m_ManagersAtSetUp.end(), manager->GetInstanceID()) ==
            m_ManagersAtSetUp.end())
            Object::DestroyObjectLocked(manager);
    // Runs after the destruction, so no slot is left pointing at a manager just destroyed. The
    // size check covers a SetUp that ended before it recorded the slots.
    for (int slot = 0; slot < ManagerContext::kManagerCount && size_t(slot) < m_ContextAtSetUp.size(); ++slot)
        StoreManagerInContext(slot, m_ContextAtSetUp[size_t(slot)]);
    m_Manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

std::string PersistentManagerTest::Write(const std::string& name, const WriterDescription& d)
{
    const std::string path = PathOf(name);
    // The name may contain subfolders, which are created here.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(WriteSerializedFileToPath(path, d)) << path;
    return path;
}
ScopedBuildScenes::ScopedBuildScenes(const std::string& dataFolder, const std::vector<std::string>& scenes)
{
    EnsureClasses();
    const ClassIDType classID = BuildSettings::GetClassIDStatic();
    classtest::MakeProducible<BuildSettings>();
    // Each slot knows its class, so that a scene load's game-manager assignment keeps the
    // build settings in their slot.
    InitializeManagerContext();
    BuildSettings* settings =
        static_cast<BuildSettings*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->scenes = scenes;
    settings->AwakeFromLoad(kDidLoadFromDisk);
    m_Settings = settings;
    // Read before the next line overwrites the slot, as the destructor needs the old pointer.
    m_PreviousSettings = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    StoreManagerInContext(ManagerContext::kBuildSettings, settings);
    m_PreviousDirectory = GetFileSystem().SetCurrentDirectory(dataFolder);
}

ScopedBuildScenes::~ScopedBuildScenes()
{
    GetFileSystem().SetCurrentDirectory(m_PreviousDirectory);
    // The slot gets its old pointer back before the settings are destroyed, so the context never
    // holds a dangling one.
    StoreManagerInContext(ManagerContext::kBuildSettings, m_PreviousSettings);
    Object::DestroyObjectLocked(m_Settings);
}
} // namespace pmtest
