/*
 * Carries out the internal calls behind the managed Application, Display and PlayerPrefs classes
 * and the finaliser of AsyncOperation, and gathers them with the parts of the other binding files.
 * Lists of managed names and functions become binding tables, and one ordered array of adder
 * functions says which files take part. The callback passed through that array decides what
 * happens to a part. AddPlayerScriptBindingTables uses it to fill the core tables, while the first
 * need of PlayerParts uses it to collect the same parts in a static list.
 * RegisterPlayerScriptBindings and GetPlayerScriptBindingNames both walk that list, so their
 * orders agree.
 */
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"
#include "Runtime/WindowsPlayer/ScriptBindings/WebRequestScriptBindings.h"
#include "Runtime/AssetBundles/AssetBundlesScriptBindings.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Rendering/RenderingScriptBindings.h"
#include "Runtime/LightingEffects/LightingEffectsScriptBindings.h"
#include "Runtime/Lighting/LightingScriptBindings.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Network/AnalyticsModule.h"
#include "Runtime/Network/NetworkScriptBindings.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"
#include "Runtime/Text/TextScriptBindings.h"
#include "Runtime/TexturesProcedural/ProceduralScriptBindings.h"
#include "Runtime/Textures/TexturesScriptBindings.h"

#include "Runtime/Foundation/Files/DataPaths.h"

#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/PlayerSceneServices.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <cstdint>

namespace
{

// Returns a native copy, so the text no longer depends on the managed string once this returns. A
// temporary made from it lives to the end of the calling statement.
std::string Utf8(MonoString* text)
{
    return scripting_cpp_string_for(text);
}

// Application
ManagedBool Application_HasARGV(MonoString* name)
{
    // A ManagedBool crosses the boundary as an integer: results are written as exactly 1 or 0, and
    // arguments are tested against 0, so a nonzero value counts as true.
    return HasARGV(Utf8(name)) ? 1 : 0;
}
MonoString* Application_GetValueForARGV(MonoString* name)
{
    return scripting_string_new(GetFirstValueForARGV(Utf8(name)));
}
void Application_OpenURL(MonoString* url)
{
    OpenURL(Utf8(url));
}
void Application_set_runInBackground(ManagedBool value)
{
    SetRunInBackground(value != 0);
}
ManagedBool Application_get_runInBackground()
{
    return GetRunInBackground() ? 1 : 0;
}
void Application_set_targetFrameRate(int32_t value)
{
    // The number is handed on as it came, zero and negative values included; no range is applied
    // at this level.
    SetTargetFrameRate(value);
}
int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}
MonoString* Application_get_loadedLevelName()
{
    return scripting_string_new(GetLoadedSceneName());
}
// The game's folders: the data folder, its streaming assets, and the per-user persistent and
// cache folders named after the company and product.
MonoString* Application_get_dataPath()
{
    return scripting_string_new(GetDataPath());
}
MonoString* Application_get_streamingAssetsPath()
{
    return scripting_string_new(GetStreamingAssetsPath());
}
MonoString* Application_get_persistentDataPath()
{
    return scripting_string_new(GetPersistentDataPath());
}
MonoString* Application_get_temporaryCachePath()
{
    return scripting_string_new(GetTemporaryCachePath());
}
int32_t Application_get_systemLanguage()
{
    return systeminfo::GetSystemLanguage();
}

// PlayerPrefs. A value the store refused is a failed write, so the managed setters raise
// (the native setters answer true for it).
ManagedBool PlayerPrefs_TrySetInt(MonoString* key, int32_t value)
{
    // The flag starts false so that a write the store never confirms counts as failed. For a
    // refused value SetInt answers true and stored stays false, which gives 0 and makes the
    // managed setter raise.
    bool stored = false;
    // The order of the operands matters: && finishes SetInt before it reads stored. The other way
    // round, stored would still hold its initial false and SetInt would never run.
    return PlayerPrefs::SetInt(Utf8(key), value, &stored) && stored ? 1 : 0;
}
ManagedBool PlayerPrefs_TrySetFloat(MonoString* key, float value)
{
    bool stored = false;
    return PlayerPrefs::SetFloat(Utf8(key), value, &stored) && stored ? 1 : 0;
}
ManagedBool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    // The string setter takes no separate stored flag, so its own result is the whole answer here.
    return PlayerPrefs::SetString(Utf8(key), Utf8(value)) ? 1 : 0;
}
int32_t PlayerPrefs_GetInt(MonoString* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(Utf8(key), defaultValue);
}
float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(Utf8(key), defaultValue);
}
MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    // The default is converted to native text too, so a script that gets its default back receives
    // a new managed string with that text, not the object it passed.
    return scripting_string_new(PlayerPrefs::GetString(Utf8(key), Utf8(defaultValue)));
}
ManagedBool PlayerPrefs_HasKey(MonoString* key)
{
    return PlayerPrefs::HasKey(Utf8(key)) ? 1 : 0;
}
void PlayerPrefs_DeleteKey(MonoString* key)
{
    PlayerPrefs::DeleteKey(Utf8(key));
}
void PlayerPrefs_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}
// Every write is stored at once: nothing to save.
void PlayerPrefs_Save() {}

// Display. The system size answers both size queries; an index past the list leaves the
// outputs as they are.
void Display_GetSystemExt(int32_t index, int32_t* width, int32_t* height)
{
    // The range is tested before the lookup, so GetDisplayDevice only sees valid indexes. With two
    // displays, 0 and 1 are looked up, while -1 and 2 give null and end the call.
    const DisplayDevice* display =
        index >= 0 && index < GetDisplayDeviceCount() ? GetDisplayDevice(index) : nullptr;
    if (display == nullptr)
        return;
    // Each output is optional by itself: a null width does not keep the height from being written.
    if (width != nullptr)
        *width = display->nativeWidth;
    if (height != nullptr)
        *height = display->nativeHeight;
}
// Rendering buffers and resolution have nothing to do on this player.
void Display_GetRenderingBuffers(int32_t, void*, void*) {}
void Display_SetRenderingResolution(int32_t, int32_t, int32_t) {}
ManagedBool Display_ActivateDisplay(int32_t index, int32_t width, int32_t height, int32_t refreshRate)
{
    return ActivateDisplay(index, width, height, refreshRate) ? 1 : 0;
}
ManagedBool Display_SetParams(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y)
{
    // The result is the constant 0 for every index and size, so it says nothing about what the
    // call did.
    SetDisplayParams(index, width, height, x, y);
    return 0;
}
// The outputs stay unchanged when no activated display holds the point.
int32_t Display_RelativeMouseAt(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    // The locals start with the caller's values because they are written back whether or not a
    // display was found. If the outputs hold 5 and 7 and the point lies on no activated display, 5
    // and 7 are stored again. A null output starts from 0 instead.
    int rx = relativeX != nullptr ? *relativeX : 0;
    int ry = relativeY != nullptr ? *relativeY : 0;
    // The locals also mean that DisplayFromPoint gets two valid pointers even when the script side
    // passed null for one or both.
    const int display = DisplayFromPoint(x, y, &rx, &ry);
    if (relativeX != nullptr)
        *relativeX = rx;
    if (relativeY != nullptr)
        *relativeY = ry;
    return display;
}

// Application: the game's identity from the player settings; this player is never
// installed by a store, so its install mode is always 0.
MonoString* Application_get_bundleIdentifier()
{
    return scripting_string_new(GetApplicationBundleIdentifier());
}
MonoString* Application_get_version()
{
    return scripting_string_new(GetApplicationBundleVersion());
}
int32_t Application_get_installMode()
{
    return 0;
}

// Application: a scene load the script starts (additively or replacing the scenes), by name
// (index -1) or build index; null when the scene cannot be resolved (the resolver logs why).
// The managed operation owns the operation's first reference until it is finalised.
MonoObject* Application_LoadLevelAsync(MonoString* name, int32_t index, ManagedBool additive,
                                       ManagedBool mustCompleteNextFrame)
{
    // The resolver fills these three from either the name or the index, so the load below does not
    // need to know which of them the script gave.
    std::string path, assetPath;
    int32_t buildIndex = -1;
    // A null name, as in a load by build index, becomes an empty string here and is never passed
    // to Utf8.
    if (!GetSceneLoadPaths(name != nullptr ? Utf8(name) : std::string(), index, path, assetPath, buildIndex))
        return nullptr;
    // A nonzero additive flag keeps the loaded scenes and adds this one; 0 selects the single
    // mode, which replaces them.
    AsyncOperation* operation = GetSceneManager().LoadSceneAsync(
        path, assetPath, buildIndex,
        additive != 0 ? SceneManager::kLoadSceneAdditive : SceneManager::kLoadSceneSingle,
        mustCompleteNextFrame != 0, nullptr);
    // Without an operation there is nothing to wrap, and the script sees the same null as for a
    // scene that could not be resolved.
    if (operation == nullptr)
        return nullptr;
    // The class list is null without a scripting manager. WrapAsyncOperation then gets a null
    // class, gives the operation's reference back and returns null, so this function has nothing
    // to release on that path.
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    return WrapAsyncOperation(operation, classes != nullptr ? classes->asyncOperation : nullptr);
}

// AsyncOperation: the managed wrapper's finaliser gives its reference back.
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    // Both a null wrapper and a wrapper with no native pointer are accepted and leave nothing to
    // do.
    if (self == nullptr)
        return;
    if (AsyncOperation* operation = static_cast<AsyncOperation*>(GetNativePointerOfManaged(self)))
    {
        // The pointer is cleared before the reference is given back, so the wrapper never points
        // at an operation that Release may have destroyed. It also makes a repeated call harmless:
        // the second one reads null and does not release again.
        SetNativePointerOfManaged(self, nullptr);
        operation->Release();
    }
}

// Application: the screenshot the frame's end writes (the factor clamped to 0 to 16).
void Application_CaptureScreenshot(MonoString* filename, int32_t superSize)
{
    // The factor is passed on as the script gave it; this function does no clamping of its own.
    RequestScreenshot(ICallString{filename}.AsUTF8(), superSize);
}

// The runtime finds an internal call by its exact text, so a name here must match the managed
// declaration letter for letter. Mono stores the function as an untyped pointer, so parameters and
// result must be kept in step with the managed method by hand. Both size queries lead to one
// function, which makes the rendering size equal to the system size.
#define DISPLAY_BINDINGS(X)                                                                                  \
    X("ZelvaEngine.Display::GetSystemExtImpl", Display_GetSystemExt)                                         \
    X("ZelvaEngine.Display::GetRenderingExtImpl", Display_GetSystemExt)                                      \
    X("ZelvaEngine.Display::GetRenderingBuffersImpl", Display_GetRenderingBuffers)                           \
    X("ZelvaEngine.Display::SetRenderingResolutionImpl", Display_SetRenderingResolution)                     \
    X("ZelvaEngine.Display::ActivateDisplayImpl", Display_ActivateDisplay)                                   \
    X("ZelvaEngine.Display::SetParamsImpl", Display_SetParams)                                               \
    X("ZelvaEngine.Display::RelativeMouseAtImpl", Display_RelativeMouseAt)

// DontDestroyOnLoad is the one entry not served by an Application_ function: it goes to
// Object_DontDestroyOnLoad.
#define APPLICATION_BINDINGS(X)                                                                              \
    X("ZelvaEngine.Application::get_loadedLevelName", Application_get_loadedLevelName)                       \
    X("ZelvaEngine.Application::LoadLevelAsync", Application_LoadLevelAsync)                                 \
    X("ZelvaEngine.Application::CaptureScreenshot", Application_CaptureScreenshot)                           \
    X("ZelvaEngine.Application::get_runInBackground", Application_get_runInBackground)                       \
    X("ZelvaEngine.Application::set_runInBackground", Application_set_runInBackground)                       \
    X("ZelvaEngine.Application::HasARGV", Application_HasARGV)                                               \
    X("ZelvaEngine.Application::GetValueForARGV", Application_GetValueForARGV)                               \
    X("ZelvaEngine.Application::DontDestroyOnLoad", Object_DontDestroyOnLoad)                                \
    X("ZelvaEngine.Application::get_dataPath", Application_get_dataPath)                                     \
    X("ZelvaEngine.Application::get_streamingAssetsPath", Application_get_streamingAssetsPath)               \
    X("ZelvaEngine.Application::get_persistentDataPath", Application_get_persistentDataPath)                 \
    X("ZelvaEngine.Application::get_temporaryCachePath", Application_get_temporaryCachePath)                 \
    X("ZelvaEngine.Application::OpenURL", Application_OpenURL)                                               \
    X("ZelvaEngine.Application::get_targetFrameRate", Application_get_targetFrameRate)                       \
    X("ZelvaEngine.Application::set_targetFrameRate", Application_set_targetFrameRate)                       \
    X("ZelvaEngine.Application::get_systemLanguage", Application_get_systemLanguage)                         \
    X("ZelvaEngine.Application::get_bundleIdentifier", Application_get_bundleIdentifier)                     \
    X("ZelvaEngine.Application::get_version", Application_get_version)                                       \
    X("ZelvaEngine.Application::get_installMode", Application_get_installMode)

// The finaliser call has a table to itself because it takes its own place,
// kAsyncOperationPlaceDestroy, in the AsyncOperation core table. The calls that read an
// operation's state belong to GetAsyncOperationStateBindingTable.
#define ASYNC_OPERATION_BINDINGS(X)                                                                          \
    X("ZelvaEngine.AsyncOperation::InternalDestroy", AsyncOperation_InternalDestroy)

// The doubled Set in TrySetSetString is part of the name the runtime looks up, so it cannot be
// tidied on this side alone.
#define PLAYER_PREFS_BINDINGS(X)                                                                             \
    X("ZelvaEngine.PlayerPrefs::TrySetInt", PlayerPrefs_TrySetInt)                                           \
    X("ZelvaEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_TrySetFloat)                                       \
    X("ZelvaEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_TrySetSetString)                               \
    X("ZelvaEngine.PlayerPrefs::GetInt", PlayerPrefs_GetInt)                                                 \
    X("ZelvaEngine.PlayerPrefs::GetFloat", PlayerPrefs_GetFloat)                                             \
    X("ZelvaEngine.PlayerPrefs::GetString", PlayerPrefs_GetString)                                           \
    X("ZelvaEngine.PlayerPrefs::HasKey", PlayerPrefs_HasKey)                                                 \
    X("ZelvaEngine.PlayerPrefs::DeleteKey", PlayerPrefs_DeleteKey)                                           \
    X("ZelvaEngine.PlayerPrefs::DeleteAll", PlayerPrefs_DeleteAll)                                           \
    X("ZelvaEngine.PlayerPrefs::Save", PlayerPrefs_Save)

// The tables are static data, which lets the adders and the collected list keep plain pointers to
// them. Their name arrays end with a null entry, and GetPlayerScriptBindingNames relies on it to
// stop.
ZELVA_DEFINE_BINDING_TABLE(kAsyncOperationBindings, ASYNC_OPERATION_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kDisplayBindings, DISPLAY_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kApplicationBindings, APPLICATION_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kPlayerPrefsBindings, PLAYER_PREFS_BINDINGS)

// The player's own parts of the core tables.
void AddPlayerOwnBindingTables(CoreBindingTableAdder add)
{
    // The arguments are the core table, the place inside it and the part. Taking the callback as a
    // parameter lets the same four lines serve both the core tables and the collecting.
    add(kCoreTableAsyncOperation, kAsyncOperationPlaceDestroy, &kAsyncOperationBindings);
    add(kCoreTableDisplay, 0, &kDisplayBindings);
    add(kCoreTableApplication, kApplicationPlaceApplication, &kApplicationBindings);
    add(kCoreTablePlayerPrefs, 0, &kPlayerPrefsBindings);
}

// The binding files whose parts the player adds, in the order it adds them: parts at one place
// of a table register in this order (the line and trail renderers before the geometry
// utility, in table 9).
void (*const kPlayerBindingFileAdders[])(CoreBindingTableAdder) = {
    &AddPlayerOwnBindingTables,
    &AddSystemInfoBindingTables,
    &AddDebugScriptBindingTables,
    &AddMathBindingTables,
    &AddScreenBindingTables,
    &AddTextureBindingTables,
    &AddRenderTextureBindingTables,
    &AddCameraBindingTables,
    &AddResourcesBindingTables,
    &AddShaderMaterialBindingTables,
    &AddDebugBindingTables,
    &AddInputBindingTables,
    &AddApplicationStateBindingTables,
    &AddPlayableBindingTables,
    &AddSpriteBindingTables,
    &AddLineTrailBindingTables,
    &AddBillboardBindingTables,
    &AddAssetBundleBindingTables,
    &AddWWWBindingTables,
    &AddGizmoBindingTables,
    &AddGeometryUtilityBindingTables,
    &AddMeshBindingTables,
    &AddPropertyBlockBindingTables,
    &AddRendererBindingTables,
    &AddComputeBindingTables,
    &AddGraphicsBindingTables,
    &AddCommandBufferBindingTables,
    &AddQualityBindingTables,
    &AddLightBindingTables,
    &AddLightingSettingsBindingTables,
    &AddLightingEffectsBindingTables,
    &AddVisibilityBindingTables,
    &AddOcclusionBindingTables,
    &AddGIBindingTables,
    &AddProceduralBindingTables,
    &AddGUIElementBindingTables,
    &AddNetworkBindingTables,
};

// The adders' default argument does not exist when they are called through a pointer, so the
// callback is passed explicitly. A binding file missing from the array is left out of the core
// tables and the collected list alike.
void AddPlayerBindingTablesThrough(CoreBindingTableAdder add)
{
    for (void (*addFile)(CoreBindingTableAdder) : kPlayerBindingFileAdders)
        addFile(add);
}

// The player's parts in the order they are added, for their registration on their own.
std::vector<const BindingTable*>& CollectedPlayerParts()
{
    // The static lives inside the function so that it is constructed on first use, and it is
    // returned by reference so that the collector and the readers share one vector. The vector
    // does not own the tables it points to.
    static std::vector<const BindingTable*> parts;
    return parts;
}
void CollectPlayerPart(CoreBindingTable, int, const BindingTable* part)
{
    // Table number and place are dropped, so the list keeps the order of adding, not the order of
    // the core tables. This must call CollectedPlayerParts and not PlayerParts, whose static is
    // still being initialised while the collector runs.
    CollectedPlayerParts().push_back(part);
}
const std::vector<const BindingTable*>& PlayerParts()
{
    // The comma expression runs the whole walk and then yields true. As the initialiser of a
    // static it runs once, even with several threads calling. Without that, each call would append
    // every part again, and a second call would double the list.
    static const bool collected = (AddPlayerBindingTablesThrough(&CollectPlayerPart), true);
    (void)collected;
    return CollectedPlayerParts();
}
} // namespace

void AddPlayerScriptBindingTables()
{
    // This walk has no guard like the one in PlayerParts: each call of this function hands every
    // part to AddCoreBindingTable again. It does not touch the collected list.
    AddPlayerBindingTablesThrough(&AddCoreBindingTable);
    // The web-request module registers its own tables, through the hooks given here.
    InstallWebRequestScriptHooks();
    // The audio module registers the web camera texture's table (before the movie texture's).
    InstallWebCamTextureBindings();
    // The analytics module answers the device identifier of the player's system information.
    SetAnalyticsDeviceIdentifierSource(&systeminfo::GetDeviceUniqueIdentifier);
}

int RegisterPlayerScriptBindings()
{
    // The function pointer stays null until the Mono runtime is loaded. Leaving here returns 0
    // before the parts are even collected.
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return 0;
    int count = 0;
    for (const BindingTable* part : PlayerParts())
    {
        // The total is the sum over the tables, so a name listed in two parts counts twice. This
        // file's own four tables come first and add 1 for AsyncOperation, 7 for Display, 19 for
        // Application and 10 for PlayerPrefs, 37 in all.
        RegisterBindingTable(*part);
        count += CountBindingTable(*part);
    }
    return count;
}

// Works without a loaded runtime, because it only reads the static tables and registers nothing.
const std::vector<std::string>& GetPlayerScriptBindingNames()
{
    // The lambda is called on the spot to fill the static, so the list is built at the first call
    // and later calls return the same vector. The reference stays valid for callers that keep it.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> list;
        // The name array carries no length, so the null entry ends the inner loop. The first name
        // in the list is that of InternalDestroy, since the AsyncOperation part is added first.
        for (const BindingTable* part : PlayerParts())
            for (int i = 0; part->names[i] != nullptr; ++i)
                list.push_back(part->names[i]);
        return list;
    }();
    return names;
}
