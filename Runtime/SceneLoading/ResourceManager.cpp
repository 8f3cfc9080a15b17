/*
 * Names are turned into objects by two separate tables. ResourceManager holds the serialised path
 * container and a list of which objects depend on which; reading sorts that list by instance ID,
 * and the dependency searches and preloading rely on the order. BuiltinResourceManager is a global
 * built from the fixed lists below: InitializeResources gives each entry an instance ID and sorts
 * by name and class, and look-ups then search that order. Preloading and built-in look-ups both
 * get their objects through FindOrLoadObject, which prefers an object already in memory.
 */
#include "Runtime/SceneLoading/ResourceManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cstring>
#include <new>

// Joined with an entry's local ID, this path gives the instance ID of a built-in object.
const char* const kBuiltinResourcePath = "Library/zelva default resources";

// The resource container is stored as a "map" of ("first": path, "second": reference) pairs
// in key order; equal keys keep their stored order.
namespace
{
struct ResourceContainerField
{
    // A reference, so the transfer works on the manager's own container; the wrapper lives only
    // for one Transfer call.
    ResourceManager::Container& container;
};
} // namespace

template <> struct SerializeTraits<ResourceContainerField>
{
    typedef std::pair<std::string, PPtr<Object>> value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(ResourceContainerField& data, TransferFunction& transfer)
    {
        // The transfer works on a copy, because the keys inside the container are const and cannot
        // be filled in place.
        std::vector<value_type> pairs(data.container.begin(), data.container.end());
        transfer.TransferArray(pairs, 0u);
        // Remapping changes the references in the copy, so the copy has to be put back just as
        // after reading. When writing, the container stays untouched.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        {
            data.container.clear();
            // The end hint puts each pair behind those already inserted, which keeps equal keys in
            // stored order and makes sorted input cheap to insert.
            for (const value_type& pair : pairs)
                data.container.emplace_hint(data.container.end(), pair.first, pair.second);
        }
    }
};

namespace
{
BuiltinResourceManager* s_BuiltinResourceManager = nullptr;
// Creation also happens on demand in GetBuiltinResourceManager, so a use before this start-up
// callback is fine: the callback then finds the manager and does nothing.
StartupCallbackRegistrar s_BuiltinResourceRegistrar(&CreateBuiltinResourceManager,
                                                    &DestroyBuiltinResourceManager, 0);

const ClassIDType kMonoScriptClassID = 115;

struct ResourceManagerClassHooks
{
    static void Register() { ResourceManager::RegisterClass(); }
    ResourceManagerClassHooks()
    {
        RegisterInitializeClassCallback(ResourceManager::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_ResourceManagerClassHooks;

// The name must outlive the table, since InitializeResources keeps the pointer and does not copy
// the text.
struct BuiltinEntry
{
    const char* name;
    int32_t classID;
    int32_t localID;
};

// The order here is free because the table is sorted later, but a pair of name and class must be
// unique. A name alone may repeat: Arial.ttf stands for three objects, of classes 21, 28 and 128.
const BuiltinEntry kBuiltinResources[] = {
    {"Internal-ErrorShader.shader", 48, 17},
    {"Camera-DepthNormalTexture.shader", 48, 62},
    {"Internal-PrePassCollectShadows.shader", 48, 64},
    {"Internal-CombineDepthNormals.shader", 48, 65},
    {"Internal-BlitCopy.shader", 48, 66},
    {"Internal-Clear.shader", 48, 68},
    {"Internal-Colored.shader", 48, 69},
    {"Internal-SplashShadowCaster.shader", 48, 70},
    {"Internal-SplashShadowBlur.shader", 48, 71},
    {"Internal-SplashShadowReceiver.shader", 48, 72},
    {"Internal-SplashShadowReceiverSimple.shader", 48, 73},
    {"Internal-Flare.shader", 48, 102},
    {"Internal-Halo.shader", 48, 105},
    {"Internal-BlitScaleCopy.shader", 48, 111},
    {"Soft.psd", 28, 10001},
    {"Internal-GUITextureClip.shader", 48, 9000},
    {"Internal-GUITextureClipText.shader", 48, 9001},
    {"Internal-GUITexture.shader", 48, 9002},
    {"Internal-GUITextureBlit.shader", 48, 9003},
    {"Arial.ttf", 21, 10100},
    {"Font.shader", 48, 10101},
    {"Arial.ttf", 128, 10102},
    {"Arial.ttf", 28, 10103},
    {"Sphere.fbx", 43, 10200},
    {"Cube.fbx", 43, 10202},
    {"Cylinder.fbx", 43, 10203},
    {"Plane.fbx", 43, 10204},
    {"Capsule.fbx", 43, 10205},
    {"New-Cylinder.fbx", 43, 10206},
    {"New-Sphere.fbx", 43, 10207},
    {"New-Capsule.fbx", 43, 10208},
    {"New-Plane.fbx", 43, 10209},
    {"Quad.fbx", 43, 10210},
    {"icosphere.fbx", 43, 10211},
    {"icosahedron.fbx", 43, 10212},
    {"pyramid.fbx", 43, 10213},
    {"EscToExit_back.png", 28, 10401},
    {"EscToExit_text.png", 28, 10402},
    {"ZelvaSplash-text.png", 28, 10404},
    {"WarningSign.psd", 28, 10411},
    {"Sprites-Default.shader", 48, 10753},
    {"Sprites-Default.mat", 21, 10754},
    {"GameSkin/GameSkin.guiskin", 114, 11000},
    {"DeveloperConsole", 115, 11998},
    {"UserAuthorizationDialog", 115, 11999},
    {"GUISkin", 115, 12001},
};

// Position matters: the local ID is 11001 plus the index, so "GameSkin/box.png" is 11001 and the
// last entry, index 25, is 11026. Inserting, removing or reordering a name shifts the IDs of those
// after it.
const char* const kGameSkinTextures[] = {
    "GameSkin/box.png",
    "GameSkin/button active.png",
    "GameSkin/button hover.png",
    "GameSkin/button on hover.png",
    "GameSkin/button on.png",
    "GameSkin/button.png",
    "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png",
    "GameSkin/horizontalslider.png",
    "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png",
    "GameSkin/slidert humb hover.png",
    "GameSkin/toggle active.png",
    "GameSkin/toggle hover.png",
    "GameSkin/toggle on hover.png",
    "GameSkin/toggle on.png",
    "GameSkin/toggle on active.png",
    "GameSkin/toggle.png",
    "GameSkin/vertical scrollbar thumb.png",
    "GameSkin/vertical scrollbar.png",
    "GameSkin/verticalslider.png",
    "GameSkin/window on.png",
    "GameSkin/window.png",
    "GameSkin/textfield.png",
    "GameSkin/textfield on.png",
    "GameSkin/textfield hover.png",
};

// The names a lookup may ask for before the table is initialised.
const char* const kAllowedBeforeInitialisation[] = {
    "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

// Orders by name byte by byte, then by class, so the entries of one name stand together. Sorting
// and searching must both use this order.
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    const int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.classID < b.classID;
}

// Returns the object in memory if there is one and otherwise reads it. ID 0 is the null reference
// and gives null without asking the persistent manager.
Object* FindOrLoadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// Decides without loading the object: one in memory is asked directly, otherwise the persistent
// manager is asked for the class of the ID. With no manager the answer is false.
bool IsMonoScriptInstanceID(int32_t instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object->GetClassID() == kMonoScriptClassID;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->GetClassIDFromInstanceID(instanceID) == kMonoScriptClassID;
}
} // namespace

template <class TransferFunction> void ResourceManager::Dependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    ResourceContainerField container{m_Container};
    transfer.Transfer(container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // FindDependency searches by instance ID, and the stored order need not follow those IDs.
    if (transfer.IsReading())
        SortDependentAssets();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortDependentAssets()
{
    // Stable, so if an object has several entries they keep their stored order and FindDependency
    // returns the first.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const Dependency& a, const Dependency& b)
                     { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

// Only the ASCII letters A to Z are lowered, so "UI/Icon" is looked up as "ui/icon" and other
// bytes stay as they are. Stored keys must be lower case to be found. The range may hold several
// objects of one path, is empty for an unknown path, and is invalid once the container is read
// again.
ResourceManager::Range ResourceManager::FindResourcesByPath(const std::string& path)
{
    std::string key = path;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return m_Container.equal_range(key);
}

// Compares without regard to ASCII case and accepts a prefix only at a path boundary. With folder
// "UI/Icon", the key "ui/icons/a" fails because 's' follows the prefix; with "UI/Icons" it passes
// because '/' follows. A key equal to the folder also counts.
bool ResourcePathIsInFolder(const std::string& key, const std::string& folder)
{
    if (key.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (ToLowerASCII(key[i]) != ToLowerASCII(folder[i]))
            return false;
    // The order of the tests matters: the empty folder, which holds every key, must be settled
    // before back() is called, and equal lengths before the character after the prefix is read.
    return folder.empty() || key.size() == folder.size() || key[folder.size()] == '/' || folder.back() == '/';
}

// Scans the whole container, since the comparison ignores case and cannot use the key order. The
// iterators are valid only until the container is next read.
std::vector<ResourceManager::Container::iterator>
ResourceManager::FindResourcesInFolder(const std::string& folder)
{
    std::vector<Container::iterator> found;
    for (Container::iterator it = m_Container.begin(); it != m_Container.end(); ++it)
        if (ResourcePathIsInFolder(it->first, folder))
            found.push_back(it);
    return found;
}

// Needs the list sorted by instance ID. With entries 10, 20 and 30, a search for 25 stops at 30,
// and the equality test turns that into null. The pointer refers into the list and must not be
// kept across a change to it.
const ResourceManager::Dependency* ResourceManager::FindDependency(int32_t instanceID) const
{
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                                  [](const Dependency& entry, int32_t id)
                                  { return entry.m_Object.GetInstanceID() < id; });
    return found != m_DependentAssets.end() && found->m_Object.GetInstanceID() == instanceID ? &*found
                                                                                             : nullptr;
}

// Appends the object and everything it depends on, depth first: if A needs B and C, and B needs C,
// the result is A, B, C. IDs already in the list count as visited, so several roots can share one
// list, but dependencies of an ID put there beforehand are not followed. A null reference is
// listed as 0.
void ResourceManager::CollectDependencies(int32_t instanceID, std::vector<int32_t>& instanceIDs)
{
    if (std::find(instanceIDs.begin(), instanceIDs.end(), instanceID) != instanceIDs.end())
        return;
    // Added before the recursion, so that a cycle of dependencies ends at the check above.
    instanceIDs.push_back(instanceID);
    const Dependency* dependency = FindDependency(instanceID);
    if (dependency == nullptr)
        return;
    // Copied: a recursion never changes the list, but the entry must not be held across it.
    const std::vector<PPtr<Object>> dependencies = dependency->m_Dependencies;
    for (const PPtr<Object>& reference : dependencies)
        CollectDependencies(reference.GetInstanceID(), instanceIDs);
}

// Walks the graph twice, so that the scripts among the dependencies are loaded before the other
// objects. The object itself is not loaded, unless a cycle leads back to it.
void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    std::set<int32_t> visited;
    PreloadDependenciesRecursive(instanceID, visited, true);
    // Without this the second pass would return at the root at once and load nothing more.
    visited.clear();
    PreloadDependenciesRecursive(instanceID, visited, false);
}

void ResourceManager::PreloadDependenciesRecursive(int32_t instanceID, std::set<int32_t>& visited,
                                                   bool scriptsOnly)
{
    if (visited.count(instanceID) != 0)
        return;
    const Dependency* dependency = FindDependency(instanceID);
    if (dependency == nullptr)
        return;
    // Only objects with an entry are marked. One without an entry may be requested again through
    // another reference, which is cheap once it is in memory.
    visited.insert(instanceID);
    // Copied because objects are loaded inside the loop, and the walk should not depend on the
    // table staying unchanged meanwhile.
    const std::vector<PPtr<Object>> dependencies = dependency->m_Dependencies;
    for (const PPtr<Object>& reference : dependencies)
    {
        const int32_t id = reference.GetInstanceID();
        if (!scriptsOnly || IsMonoScriptInstanceID(id))
            FindOrLoadObject(id);
        // Also follows references that the script pass did not load, so scripts deeper in the
        // graph are found in that pass.
        PreloadDependenciesRecursive(id, visited, scriptsOnly);
    }
}

BuiltinResourceManager::BuiltinResourceManager() : m_AllowAllResources(false) {}

// Rebuilds the table from scratch, so it may be called again, for instance after
// DestroyAllResources. It also opens look-ups to all names.
void BuiltinResourceManager::InitializeResources()
{
    m_ResourcePath = kBuiltinResourcePath;
    m_AllowAllResources = true;
    m_Resources.clear();
    PersistentManager* manager = GetPersistentManagerPtr();
    auto add = [&](const char* name, int32_t classID, int32_t localID)
    {
        // Without a persistent manager the ID is 0: the name is then found in the table, but no
        // object can be loaded for it.
        const int32_t instanceID =
            manager != nullptr ? manager->InstanceIDFromPathAndLocalID(m_ResourcePath, localID) : 0;
        m_Resources.push_back(Resource{name, classID, localID, instanceID});
    };
    for (const BuiltinEntry& entry : kBuiltinResources)
        add(entry.name, entry.classID, entry.localID);
    for (int i = 0; i < static_cast<int>(sizeof(kGameSkinTextures) / sizeof(kGameSkinTextures[0])); ++i)
        add(kGameSkinTextures[i], 28, 11001 + i);
    // Must come after both lists are added, as Find relies on the order.
    std::sort(m_Resources.begin(), m_Resources.end(), &ResourceLess);
}

// The name must not be null; both callers check that. The comparison ignores the two zero IDs of
// the key. Asking for Arial.ttf with class 48 stops at its entry of class 128, and the class test
// rejects it.
const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(int32_t classID, const char* name) const
{
    const Resource key{name, classID, 0, 0};
    auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, &ResourceLess);
    if (found == m_Resources.end() || found->classID != classID || std::strcmp(found->name, name) != 0)
        return nullptr;
    return &*found;
}

Object* BuiltinResourceManager::GetResource(int32_t classID, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (!m_AllowAllResources)
    {
        bool allowed = false;
        for (const char* allowedName : kAllowedBeforeInitialisation)
            allowed = allowed || std::strcmp(allowedName, name) == 0;
        // Before initialisation a name outside the short list gives null without a message.
        if (!allowed)
            return nullptr;
    }
    const Resource* resource = Find(classID, name);
    Object* object = resource != nullptr ? FindOrLoadObject(resource->instanceID) : nullptr;
    // An object of another class is treated like one that failed to load, so callers can rely on
    // the class they asked for.
    if (object != nullptr && object->IsDerivedFrom(classID))
        return object;
    // A name of the table whose object does not load: the resource file is missing or damaged
    // (the player names it once at start-up), so each such name is said once, not at every
    // use. A name the table lacks is a caller's mistake, said at each look-up.
    if (resource != nullptr && !m_ReportedMissing.insert({classID, name}).second)
        return nullptr;
    const std::string message =
        std::string("The resource ") + name + " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

// Null alone does not tell the caller what went wrong: argumentError is set only for an empty
// name, and stays empty when the look-up itself fails.
Object* GetBuiltinResource(int32_t classID, const std::string& name, std::string& argumentError)
{
    argumentError.clear();
    if (name.empty())
    {
        argumentError = "Invalid path";
        return nullptr;
    }
    return GetBuiltinResourceManager().GetResource(classID, name.c_str());
}

// Gives the ID without loading the object or logging. The result is 0 for a null or unknown name,
// before the table is filled, and when it was built without a persistent manager.
int32_t BuiltinResourceManager::FindResourceID(int32_t classID, const char* name)
{
    const Resource* resource = name != nullptr ? Find(classID, name) : nullptr;
    return resource != nullptr ? resource->instanceID : 0;
}

// Touches only objects already in memory and loads none in order to destroy them. Afterwards no
// name is found until InitializeResources runs again.
void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& resource : m_Resources)
        if (Object* object = Object::IDToPointer(resource.instanceID))
            Object::DestroySingleObject(object);
    m_Resources.clear();
}

// Creates the manager if needed but leaves its table empty; InitializeResources fills it.
BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (s_BuiltinResourceManager == nullptr)
        CreateBuiltinResourceManager(nullptr);
    return *s_BuiltinResourceManager;
}

void CreateBuiltinResourceManager(void*)
{
    if (s_BuiltinResourceManager != nullptr)
        return;
    // Allocated under a memory label and constructed in place, so it must be released by
    // DestroyBuiltinResourceManager, which uses the same label, and not by delete.
    void* memory = malloc_internal(sizeof(BuiltinResourceManager), alignof(BuiltinResourceManager),
                                   kMemResource, kAllocateOptionNone, __FILE__, __LINE__);
    s_BuiltinResourceManager = new (memory) BuiltinResourceManager();
}

void DestroyBuiltinResourceManager(void*)
{
    if (s_BuiltinResourceManager == nullptr)
        return;
    s_BuiltinResourceManager->~BuiltinResourceManager();
    free_alloc_internal(s_BuiltinResourceManager, kMemResource);
    // Cleared so that a later GetBuiltinResourceManager creates a new manager instead of returning
    // freed memory.
    s_BuiltinResourceManager = nullptr;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().InitializeResources();
}
