// Internal calls of ZelvaEngine.AssetBundle, AssetBundleCreateRequest and AssetBundleManifest:
// bundles opened from memory and from uncompressed files, assets loaded from them by name and
// type, their asset names and scene paths, unloading, and the manifest of a set of bundles.

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialization/Loading/PreloadManager.h"
#include "Runtime/WindowsPlayer/ScriptBindings/ScriptApiBindings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The cast is unchecked, so self must be the managed request whose native pointer
// AssetBundle_CreateFromMemory stored. A null pointer is handed on as it is, and both callers test
// for it.
AssetBundleCreateRequest* RequestOf(MonoObject* self)
{
    return static_cast<AssetBundleCreateRequest*>(GetNativePointerOfManaged(self));
}
MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    AssetBundleCreateRequest* request = RequestOf(self);
    // A missing native request and a request without a bundle both end as a null bundle, so the
    // script reads null in either case.
    AssetBundle* bundle = request != nullptr ? request->GetAssetBundle() : nullptr;
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}
void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    if (AssetBundleCreateRequest* request = RequestOf(self))
        request->DisableCompatibilityChecks();
}

// Splits a managed byte array into a pointer and a length. The length is written on every path,
// and an empty array gives 0 and null because it has no element 0 to point at. The pointer leads
// into the managed array itself and is not a copy, so callers pass it straight on and do not keep
// it.
const uint8_t* BytesOf(MonoArray* bytes, uint32_t& length)
{
    length = scripting_array_length_safe(bytes);
    return length > 0 ? static_cast<const uint8_t*>(scripting_array_element_ptr(bytes, 0, 1)) : nullptr;
}
MonoObject* AssetBundle_CreateFromMemory(MonoArray* bytes)
{
    // A null array gives a null request here, while an empty one still gets a request built from
    // null data and length 0. The immediate variant has no such test and leaves a null array to
    // BytesOf.
    if (bytes == nullptr)
        return nullptr;
    MonoObject* managed =
        scripting_object_new(GetScriptApiCommonClass(&CommonScriptingClasses::assetBundleCreateRequest));
    // This test stands before the native request is created, so a failed managed allocation leaves
    // no native object without an owner.
    if (managed == nullptr)
        return nullptr;
    uint32_t length = 0;
    const uint8_t* data = BytesOf(bytes, length);
    // The request copies the bytes into its stream and queues itself with the preload manager.
    SetNativePointerOfManaged(managed, new AssetBundleCreateRequest(data, length));
    return managed;
}
MonoObject* AssetBundle_CreateFromMemoryImmediate(MonoArray* bytes)
{
    uint32_t length = 0;
    const uint8_t* data = BytesOf(bytes, length);
    // The load runs inside the call and yields the bundle itself, so there is no request object to
    // poll. A load that fails comes back to the script as null.
    AssetBundle* bundle = LoadAssetBundleFromMemory(data, length, true);
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}
MonoObject* AssetBundle_CreateFromFile(MonoString* path)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(ICallString{path}.AsUTF8());
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// Reads the objects of an entry's preload range into memory.
void LoadPreloadRange(const AssetBundle& bundle, const AssetInfo& info)
{
    // The sum is formed in 64 bits, so a large index plus a large size cannot wrap: 2147483647 + 1
    // stays 2147483648 and does not turn negative.
    const int64_t end = int64_t(info.preloadIndex) + int64_t(info.preloadSize);
    // Both ends are clamped to the table. Index -2 with size 5 gives end 3 and reads entries 0, 1
    // and 2; index 8 with size 5 in a table of 10 reads 8 and 9. A size of 0 reads nothing.
    for (int64_t i = std::max<int64_t>(info.preloadIndex, 0);
         i < end && i < int64_t(bundle.m_PreloadTable.size()); ++i)
    {
        // Converting the table entry to an Object pointer is what brings the object into memory.
        // The variable has no other use, but removing the line would turn the whole function into
        // an empty loop.
        Object* loaded = bundle.m_PreloadTable[size_t(i)];
        (void)loaded;
    }
}
MonoObject* AssetBundle_get_mainAsset(MonoObject* self)
{
    const AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    // The preload range is read before the asset pointer is resolved, so the objects listed for
    // the main asset are in memory by the time its wrapper is made.
    LoadPreloadRange(bundle, bundle.m_MainAsset);
    Object* asset = bundle.m_MainAsset.asset;
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset) : nullptr;
}
ManagedBool AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    const AssetBundle::range found =
        ScriptingSelf<AssetBundle>(self).GetPathRange(ICallString{name}.AsUTF8());
    // Two equal iterators mean an empty range. A name with three entries answers 1 just like a
    // name with one, and nothing is loaded by asking.
    return found.first != found.second ? 1 : 0;
}
// The old loaders are gone: they answer null whatever they are given.
MonoObject* AssetBundle_Removed(MonoObject*, MonoString*, MonoObject*)
{
    return nullptr;
}
// The wrappers of the name's candidates whose managed class is the type or derives from it,
// each with its preload range loaded; an empty name selects every entry when `emptyIsAll`.
std::vector<MonoObject*> LoadMatching(const AssetBundle& bundle, const std::string& name, MonoObject* type,
                                      bool firstOnly, bool emptyIsAll)
{
    std::vector<MonoObject*> found;
    MonoClass* wanted = scripting_class_from_systemtype(type);
    // Without `emptyIsAll` an empty name is looked up like any other name and does not select the
    // whole bundle.
    const AssetBundle::range candidates =
        name.empty() && emptyIsAll ? bundle.GetAllAssetsRange() : bundle.GetPathRange(name);
    for (AssetBundle::iterator it = candidates.first; it != candidates.second; ++it)
    {
        Object* object = it->second.asset;
        // The type test works on managed classes, so each candidate needs its wrapper before it
        // can be accepted or rejected.
        MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
        // A type that resolves to no class matches nothing. With candidates of unrelated classes
        // A, B and A and a wanted class A, the result is both A entries in range order, or just
        // the first of them with `firstOnly`.
        if (wrapper == nullptr || wanted == nullptr ||
            !scripting_class_is_subclass_of(scripting_object_get_class(wrapper), wanted))
            continue;
        // The preload range is read after the type test, so a rejected candidate does not pull in
        // the objects of its range.
        LoadPreloadRange(bundle, it->second);
        found.push_back(wrapper);
        // The loop ends at the first match, not at the first candidate; entries of other types
        // ahead of it are skipped.
        if (firstOnly)
            break;
    }
    return found;
}
MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    const std::vector<MonoObject*> found =
        LoadMatching(ScriptingSelf<AssetBundle>(self), ICallString{name}.AsUTF8(), type, true, false);
    // `firstOnly` limits the vector to one element, the first match in range order. No match is
    // reported as null, not as an exception.
    return found.empty() ? nullptr : found[0];
}
MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    const std::vector<MonoObject*> found =
        LoadMatching(ScriptingSelf<AssetBundle>(self), ICallString{name}.AsUTF8(), type, false, true);
    // The element class is the engine's base object class whatever type was asked for. When
    // nothing matches, the script gets an array of length 0, not null.
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::engineObject),
                                           sizeof(void*), static_cast<uint32_t>(found.size()));
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        scripting_array_set_object(array, static_cast<uint32_t>(i), found[i]);
    return array;
}
// A queued load of the preload ranges of a name's entries; the managed request reads the
// result from the bundle once it is done. The objects are read when the preload manager
// integrates the operation on the main thread.
class BundleAssetLoad : public PreloadOperation
{
public:
    // The bundle is kept as an instance ID because the operation waits in a queue. A bundle that
    // has gone by then is found missing by the lookup in IntegrateMainThread, where a stored
    // pointer would dangle.
    BundleAssetLoad(int32_t bundle, std::string name, bool withSubAssets)
        : m_Bundle(bundle), m_Name(std::move(name)), m_WithSubAssets(withSubAssets)
    {
    }
    // There is no work for this stage; the reading is all in IntegrateMainThread.
    void Perform() override {}
    void IntegrateMainThread() override
    {
        const AssetBundle* bundle = GetAssetBundleFromPPtr(m_Bundle);
        if (bundle == nullptr)
            return;
        // An empty name stands for the main asset when sub-assets are not wanted and for every
        // entry when they are. The synchronous AssetBundle_LoadAsset_Internal differs: it has no
        // main-asset case for an empty name.
        if (m_Name.empty() && !m_WithSubAssets)
        {
            LoadPreloadRange(*bundle, bundle->m_MainAsset);
            return;
        }
        // With a name given, the sub-asset flag changes nothing and the ranges of all entries
        // under that name are read. The requested type is unknown here, so no entry is filtered
        // out by type.
        const AssetBundle::range entries =
            m_Name.empty() ? bundle->GetAllAssetsRange() : bundle->GetPathRange(m_Name);
        for (AssetBundle::iterator it = entries.first; it != entries.second; ++it)
            LoadPreloadRange(*bundle, it->second);
    }

private:
    int32_t m_Bundle;
    std::string m_Name;
    // Matters just for an empty name, where it chooses between the main asset and all entries.
    bool m_WithSubAssets;
};

// The managed AssetBundleRequest: the operation, the bundle, the name and the type.
MonoObject* MakeAssetBundleRequest(MonoObject* self, MonoString* name, MonoObject* type, bool withSubAssets)
{
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    MonoClass* klass = GetScriptApiCommonClass(&CommonScriptingClasses::assetBundleRequest);
    MonoObject* request = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (request == nullptr)
        return nullptr;
    // Created after the managed request is known to exist, so the early return above has no
    // operation to clean up.
    BundleAssetLoad* operation =
        new BundleAssetLoad(bundle.GetInstanceID(), ICallString{name}.AsUTF8(), withSubAssets);
    SetNativePointerOfManaged(request, operation);
    // Reference fields take the object pointer itself.
    const std::pair<const char*, void*> fields[] = {
        {"m_AssetBundle", self}, {"m_Path", name}, {"m_Type", type}};
    // The fields are found by name, so these strings must match the managed class. A name that is
    // not found is skipped without a message and its field stays unset.
    for (const auto& [fieldName, value] : fields)
        if (MonoClassField* field = scripting_class_get_field_from_name(klass, fieldName))
            gMonoFunctions.mono_field_set_value(request, field, value);
    // Queued last, so the managed request already holds its operation, bundle, name and type
    // before the preload manager can act on it.
    GetPreloadManager().AddToQueue(operation);
    return request;
}
MonoObject* AssetBundle_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return MakeAssetBundleRequest(self, name, type, false);
}
MonoObject* AssetBundle_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name,
                                                             MonoObject* type)
{
    return MakeAssetBundleRequest(self, name, type, true);
}
void AssetBundle_Unload(MonoObject* self, ManagedBool unloadAllLoadedObjects)
{
    UnloadAssetBundle(&ScriptingSelf<AssetBundle>(self), unloadAllLoadedObjects != 0);
}
MonoArray* AssetBundle_GetAllAssetNames(MonoObject* self)
{
    std::vector<std::string> names;
    ScriptingSelf<AssetBundle>(self).GetAllAssetNames(names);
    return StringVectorToScriptingArray(names);
}
MonoArray* AssetBundle_GetAllScenePaths(MonoObject* self)
{
    std::vector<std::string> paths;
    ScriptingSelf<AssetBundle>(self).GetAllScenePaths(paths);
    return StringVectorToScriptingArray(paths);
}

// AssetBundleManifest
MonoArray* AssetBundleManifest_GetAllAssetBundles(MonoObject* self)
{
    std::vector<std::string> names;
    ScriptingSelf<AssetBundleManifest>(self).GetAllAssetBundles(names);
    return StringVectorToScriptingArray(names);
}
MonoArray* AssetBundleManifest_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    std::vector<std::string> names;
    ScriptingSelf<AssetBundleManifest>(self).GetAllAssetBundlesWithVariant(names);
    return StringVectorToScriptingArray(names);
}
Hash128 AssetBundleManifest_GetAssetBundleHash(MonoObject* self, MonoString* name)
{
    return ScriptingSelf<AssetBundleManifest>(self).GetAssetBundleHash(ICallString{name}.AsUTF8());
}
MonoArray* AssetBundleManifest_GetDirectDependencies(MonoObject* self, MonoString* name)
{
    std::vector<std::string> names;
    ScriptingSelf<AssetBundleManifest>(self).GetDirectDependencies(ICallString{name}.AsUTF8(), names);
    return StringVectorToScriptingArray(names);
}
MonoArray* AssetBundleManifest_GetAllDependencies(MonoObject* self, MonoString* name)
{
    std::vector<std::string> names;
    ScriptingSelf<AssetBundleManifest>(self).GetAllDependencies(ICallString{name}.AsUTF8(), names);
    return StringVectorToScriptingArray(names);
}

// Adjacent string literals are joined by the compiler, so BUNDLE("Unload") becomes
// "ZelvaEngine.AssetBundle::Unload". The argument must therefore be a literal, not a variable.
#define CREATE_REQUEST(name) "ZelvaEngine.AssetBundleCreateRequest::" name
#define BUNDLE(name) "ZelvaEngine.AssetBundle::" name
// Each X entry pairs the full managed name with the function that answers it, and the table macro
// below supplies X. A new internal call needs its entry here. Load, LoadAsync and LoadAll share
// one function that returns null.
#define ASSET_BUNDLE_BINDINGS(X)                                                                             \
    X(CREATE_REQUEST("get_assetBundle"), AssetBundleCreateRequest_get_assetBundle)                           \
    X(CREATE_REQUEST("DisableCompatibilityChecks"), AssetBundleCreateRequest_DisableCompatibilityChecks)     \
    X(BUNDLE("CreateFromMemory"), AssetBundle_CreateFromMemory)                                              \
    X(BUNDLE("CreateFromMemoryImmediate"), AssetBundle_CreateFromMemoryImmediate)                            \
    X(BUNDLE("CreateFromFile"), AssetBundle_CreateFromFile)                                                  \
    X(BUNDLE("get_mainAsset"), AssetBundle_get_mainAsset)                                                    \
    X(BUNDLE("Contains"), AssetBundle_Contains)                                                              \
    X(BUNDLE("Load"), AssetBundle_Removed)                                                                   \
    X(BUNDLE("LoadAsync"), AssetBundle_Removed)                                                              \
    X(BUNDLE("LoadAll"), AssetBundle_Removed)                                                                \
    X(BUNDLE("LoadAsset_Internal"), AssetBundle_LoadAsset_Internal)                                          \
    X(BUNDLE("LoadAssetAsync_Internal"), AssetBundle_LoadAssetAsync_Internal)                                \
    X(BUNDLE("LoadAssetWithSubAssets_Internal"), AssetBundle_LoadAssetWithSubAssets_Internal)                \
    X(BUNDLE("LoadAssetWithSubAssetsAsync_Internal"), AssetBundle_LoadAssetWithSubAssetsAsync_Internal)      \
    X(BUNDLE("Unload"), AssetBundle_Unload)                                                                  \
    X(BUNDLE("GetAllAssetNames"), AssetBundle_GetAllAssetNames)                                              \
    X(BUNDLE("GetAllScenePaths"), AssetBundle_GetAllScenePaths)

#define MANIFEST(name) "ZelvaEngine.AssetBundleManifest::" name
#define MANIFEST_BINDINGS(X)                                                                                 \
    X(MANIFEST("GetAllAssetBundles"), AssetBundleManifest_GetAllAssetBundles)                                \
    X(MANIFEST("GetAllAssetBundlesWithVariant"), AssetBundleManifest_GetAllAssetBundlesWithVariant)          \
    X(MANIFEST("GetAssetBundleHash"), AssetBundleManifest_GetAssetBundleHash)                                \
    X(MANIFEST("GetDirectDependencies"), AssetBundleManifest_GetDirectDependencies)                          \
    X(MANIFEST("GetAllDependencies"), AssetBundleManifest_GetAllDependencies)

// The tables have internal linkage in the unnamed namespace, so other code reaches them through
// the two getters below.
ZELVA_DEFINE_BINDING_TABLE(kAssetBundleBindings, ASSET_BUNDLE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAssetBundleManifestBindings, MANIFEST_BINDINGS)
} // namespace

const BindingTable& GetAssetBundleBindingTable()
{
    return kAssetBundleBindings;
}
const BindingTable& GetAssetBundleManifestBindingTable()
{
    return kAssetBundleManifestBindings;
}
