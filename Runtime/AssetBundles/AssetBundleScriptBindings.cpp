// Internal calls of ZelvaEngine.AssetBundle, AssetBundleCreateRequest and AssetBundleManifest:
// bundles opened from memory and from uncompressed files, assets loaded from them by name and
// type, their asset names and scene paths, unloading, and the manifest of a set of bundles.

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAsset.h"
#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/AssetBundles/AssetBundlesScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
AssetBundleCreateRequest* RequestOf(MonoObject* self)
{
    return static_cast<AssetBundleCreateRequest*>(GetNativePointerOfManaged(self));
}
MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    AssetBundleCreateRequest* request = RequestOf(self);
    AssetBundle* bundle = request != nullptr ? request->GetAssetBundle() : nullptr;
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}
void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    if (AssetBundleCreateRequest* request = RequestOf(self))
        request->DisableCompatibilityChecks();
}

const uint8_t* BytesOf(MonoArray* bytes, uint32_t& length)
{
    length = scripting_array_length_safe(bytes);
    return length > 0 ? static_cast<const uint8_t*>(scripting_array_element_ptr(bytes, 0, 1)) : nullptr;
}
MonoObject* AssetBundle_CreateFromMemory(MonoArray* bytes)
{
    if (bytes == nullptr)
        return nullptr;
    MonoObject* managed =
        scripting_object_new(GetScriptApiCommonClass(&CommonScriptingClasses::assetBundleCreateRequest));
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
    AssetBundle* bundle = LoadAssetBundleFromMemory(data, length, true);
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}
MonoObject* AssetBundle_CreateFromFile(MonoString* path)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(ICallString{path}.AsUTF8());
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

MonoObject* AssetBundle_get_mainAsset(MonoObject* self)
{
    Object* asset = GetMainAsset(ScriptingSelf<AssetBundle>(self));
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset) : nullptr;
}
ManagedBool AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    const AssetBundle::range found =
        ScriptingSelf<AssetBundle>(self).GetPathRange(ICallString{name}.AsUTF8());
    return found.first != found.second ? 1 : 0;
}
// The old loaders are gone: they answer null whatever they are given.
MonoObject* AssetBundle_Removed(MonoObject*, MonoString*, MonoObject*)
{
    return nullptr;
}
// The wrappers of the range's assets whose managed class is the type or derives from it. Each
// entry's scripts are read first, so that its asset's wrapper has its class; only a matching
// asset has the rest of its set read.
std::vector<MonoObject*> LoadAssetsOfType(MonoObject* type, AssetBundle& bundle, AssetBundle::range entries,
                                          bool firstOnly)
{
    std::vector<MonoObject*> found;
    MonoClass* wanted = type != nullptr ? scripting_class_from_systemtype(type) : nullptr;
    for (AssetBundle::iterator it = entries.first; it != entries.second; ++it)
    {
        PreloadAssetInfo(it->second, bundle, true);
        Object* object = ResolveAssetInfo(it->second);
        MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
        if (wrapper == nullptr || wanted == nullptr ||
            !scripting_class_is_subclass_of(scripting_object_get_class(wrapper), wanted))
            continue;
        PreloadAssetInfo(it->second, bundle, false);
        found.push_back(wrapper);
        if (firstOnly)
            break;
    }
    return found;
}
MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    const std::vector<MonoObject*> found =
        LoadAssetsOfType(type, bundle, bundle.GetPathRange(ICallString{name}.AsUTF8()), true);
    return found.empty() ? nullptr : found[0];
}
MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    const std::string path = ICallString{name}.AsUTF8();
    const std::vector<MonoObject*> found = LoadAssetsOfType(
        type, bundle, path.empty() ? bundle.GetAllAssetsRange() : bundle.GetPathRange(path), false);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::engineObject),
                                           sizeof(void*), static_cast<uint32_t>(found.size()));
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        scripting_array_set_object(array, static_cast<uint32_t>(i), found[i]);
    return array;
}
// The managed AssetBundleRequest: the operation, the bundle, the name and the type.
MonoObject* MakeAssetBundleRequest(MonoObject* self, MonoString* name, MonoObject* type, bool withSubAssets)
{
    AssetBundle& bundle = ScriptingSelf<AssetBundle>(self);
    MonoClass* klass = GetScriptApiCommonClass(&CommonScriptingClasses::assetBundleRequest);
    MonoObject* request = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (request == nullptr)
        return nullptr;
    AssetLoadOperation* operation = LoadAssetAsync(bundle, ICallString{name}.AsUTF8(), withSubAssets);
    SetNativePointerOfManaged(request, static_cast<AsyncOperation*>(operation));
    // Reference fields take the object pointer itself.
    const std::pair<const char*, void*> fields[] = {
        {"m_AssetBundle", self}, {"m_Path", name}, {"m_Type", type}};
    for (const auto& [fieldName, value] : fields)
        if (MonoClassField* field = scripting_class_get_field_from_name(klass, fieldName))
            gMonoFunctions.mono_field_set_value(request, field, value);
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

#define CREATE_REQUEST(name) "ZelvaEngine.AssetBundleCreateRequest::" name
#define BUNDLE(name) "ZelvaEngine.AssetBundle::" name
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

ZELVA_DEFINE_BINDING_TABLE(kAssetBundleBindings, ASSET_BUNDLE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAssetBundleManifestBindings, MANIFEST_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAssetBundleBindingTable, kAssetBundleBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAssetBundleManifestBindingTable, kAssetBundleManifestBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddAssetBundleBindingTables,
                                 {kCoreTableAssetBundle, 0, &GetAssetBundleBindingTable},
                                 {kCoreTableAssetBundleManifest, 0, &GetAssetBundleManifestBindingTable})
