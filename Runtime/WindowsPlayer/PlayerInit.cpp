#include "Runtime/WindowsPlayer/PlayerInit.h"

#include "Platform/Win32/MessageQueue.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Interfaces/ITextModule.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptThreads.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/DebuggerAttach.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"
#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef ZELVA_BUILD_REVISION
#define ZELVA_BUILD_REVISION "local"
#endif

namespace
{
bool s_RuntimeInitialized = false;
bool s_EngineGraphicsInitialized = false;

const ClassIDType kGameObjectClassID = 1;
const ClassIDType kGameManagerClassID = 9;
const uint32_t kAllManagerSlots = 0xFFFFFFFFu;

bool IsDontSave(const Object& object)
{
    return object.TestHideFlag(Object::kHideFlagDontSave);
}

bool IsGameObject(const Object& object)
{
    return object.IsDerivedFrom(kGameObjectClassID);
}

bool IsGameManager(const Object& object)
{
    return object.IsDerivedFrom(kGameManagerClassID);
}

void CollectGarbageFully()
{
    MonoFunctionTable& mono = gMonoFunctions;
    if (mono.mono_gc_collect != nullptr && mono.mono_gc_max_generation != nullptr)
        mono.mono_gc_collect(mono.mono_gc_max_generation());
}

// The instance IDs of every live object, whatever its class.
void CollectAllLiveInstanceIDs(std::vector<int32_t>& instanceIDs)
{
    const InstanceIdToObjectPtrHashMap* table = Object::GetIDToPointerMapInternal();
    if (table == nullptr)
        return;
    for (const auto& entry : *table)
        if (entry.second != nullptr)
            instanceIDs.push_back(entry.first);
}

// Deletes without the game-object rules: the destructor runs and the memory is freed under
// the object's own label. The caller holds the object-creation lock.
void DeleteObjectDirect(Object* object)
{
    Object::DestroyObjectNoLock(object);
}
} // namespace

const char* GetEngineVersionText()
{
    static const std::string text = std::string(GetBuildEngineVersion()) + " (" + ZELVA_BUILD_REVISION + ")";
    return text.c_str();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

namespace
{
// The wiring of the lower libraries, in the order they are installed; the engine's classes
// and the scene-loading hooks come later, with the engine (InitializeEngine).
void InstallPlayerRuntimeServices()
{
    InstallQualitySettingsServices();
    InstallRendererSceneHooks();
    InstallShaderAndTextureHooks();
    InstallRuntimeServices();
    InstallRenderingCameraQueries();
    InstallRenderLoops();
    InstallLightmapSceneServices();
    // Real-time reflection probes render through the camera layer; the ambient probe draws
    // the sky through the skybox module.
    InstallCameraLightingHooks();
}

void UninstallPlayerRuntimeServices()
{
    UninstallRuntimeServices();
    UninstallRenderingCameraQueries();
    UninstallShaderAndTextureHooks();
    UninstallPlayerSettingsQueries();
    UninstallLightmapSceneServices();
    RemoveCameraLightingHooks();
}

// What the engine's classes and the scene loading ask of the engine, once the classes are
// initialised.
void InstallEngineHooks()
{
    InstallSceneLoadingHooks();
    InstallGUIClientCalls();
    InstallPlayerSettingsQueries();
}
} // namespace

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    s_RuntimeInitialized = true;
    InstallPlayerRuntimeServices();
    // Builds the allocator set and gives the main thread its stack allocator.
    MemoryManager::ThreadInitialize(0);
    if (!IsFileSystemCreated())
        CreateFileSystem();
    StartupCallbackRegistry::ExecuteInitializations();
    // Plug-ins and other threads send into it from now on; the frame loop delivers.
    CreateGlobalEventQueue();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    DestroyGlobalEventQueue();
    StartupCallbackRegistry::ExecuteCleanup();
    UninstallPlayerRuntimeServices();
    // Destroying the file system drops its current directory with it.
    if (IsFileSystemCreated())
        DestroyFileSystem();
    MemoryManager::FrameMaintenance(true);
}

void ReadPlayerSettingsFromMainData(std::string& error, const std::string& path)
{
    error = PreloadGlobalManagers(path);
}

namespace
{
// A built-in resource file that is missing or cannot be read is named once, with the reader's
// message (a missing Resources folder once for both); the objects it should hold are then
// missing (their users fall back as for any missing asset: shaders to the error shader) and the
// player runs on.
void ReportDamagedBuiltinFiles()
{
    PersistentManager& persistent = GetPersistentManager();
    bool folderReported = false;
    for (const char* path : {"library/zelva default resources", "resources/zelva_builtin_extra"})
    {
        const std::string remapped = persistent.GetPathRemap(path);
        if (remapped.empty())
            continue;
        if (!FileExists(remapped.c_str()))
        {
            const std::string folder = DeleteLastPathNameComponent(remapped);
            if (DirectoryExists(folder.c_str()))
                ErrorString(("The built-in resource file '" + remapped +
                             "' is missing: the copy of the game is damaged, copy the game again")
                                .c_str());
            else if (!folderReported)
                ErrorString(
                    ("The folder '" + folder +
                     "' of the data folder is missing: the copy of the game is damaged, copy the game "
                     "again (the built-in resources are missing)")
                        .c_str());
            folderReported = folderReported || !DirectoryExists(folder.c_str());
            continue;
        }
        if (persistent.GetSerializedFile(path) != nullptr)
            continue;
        ErrorString(("The built-in resource file '" + remapped +
                     "' could not be read: " + persistent.GetLoadErrorMessage(path) +
                     " The copy of the game is damaged: copy the game again.")
                        .c_str());
    }
}
} // namespace

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& resourcesFolder)
{
    OfferDebuggerAttach();
    if (!FileExists(JoinPath(dataFolder, "mainData").c_str()))
    {
        printf_console("No mainData file was found, quitting player!\n");
        return false;
    }

    if (GetPersistentManagerPtr() == nullptr)
        InitPersistentManager();
    GetFileSystem().SetCurrentDirectory(dataFolder);

    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRemap("library/zelva default resources",
                            JoinPath(resourcesFolder, "Resources/zelva default resources"));
    std::string extra = "Resources/zelva_builtin_extra";
    std::string extraLower = extra;
    for (char& c : extraLower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    persistent.SetPathRemap(extraLower, extra);

    if (!InitializeEngine())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    std::string error;
    ReadPlayerSettingsFromMainData(error, "mainData");
    if (!error.empty())
    {
        AddErrorDetails("%s", error.c_str());
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        // The settings come first from mainData: a file there that does not read is a copy of the
        // game that was cut short or changed.
        // A file of a newer version says so itself.
        const std::string mainData = JoinPath(dataFolder, "mainData");
        if (persistent.GetLoadErrorMessage("mainData").find("version is higher") == std::string::npos)
            printf_console(
                "The data file '%s' could not be read (%s): the copy of the game is damaged, copy the game "
                "again\n",
                mainData.c_str(),
                GetFileLength(mainData.c_str()) == 0 ? "it is empty" : "it is cut short or not this game's");
        return false;
    }

    // The graphics device makes its first context before any resolution request: it takes the
    // preloaded quality level's display values.
    RefreshDisplaySettingsOfCurrentLevel();
    GlobalCallbacks::Get().didPreloadGlobalManagers.Invoke();
    return true;
}

void StartEngineThreadsAhead()
{
    StartBatchDeleteThread();
    CreateAsyncReadManager();
    CreateSubstanceSystem();
}

bool InitializeEngine()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartBatchDeleteThread();
    RegisterEngineClasses();
    Object::InitializeAllClasses();
    CreateAsyncReadManager();
    Zelva::GameObject::InitializeMessageIdentifiers();
    InitializeManagerContext();
    CreateTempRenderTexturePool();
    InitializeCameraServices();
    ModuleManager::Get().Load();
    // The modules' set-up (their managers and module interfaces) before the classes'
    // initialisation, which looks the interfaces up.
    ModuleManager::Get().InvokeSetup();
    InitScreenManager();
    EnumerateDisplays();
    Object::CallInitializeClass();
    InstallEngineHooks();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        AddErrorDetails("InitializeEngineGraphics failed");
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    std::string reason;
    CheckGPUSupport(reason);
    if (!reason.empty())
    {
        AddErrorDetails("%s", reason.c_str());
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }

    SendHardwareStatsReport();

    const std::string error = PlayerLoadGlobalManagers("mainData", kAllManagerSlots);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }

    SetGlobalShaderTime(-1.0f);
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s\n", GetEngineVersionText());
    InstallGfxDeviceCreators();
    // Each device creator builds the display record the device is made with.
    if (!InitializeGfxDevice(IsBatchmode()))
        return false;
    CreateJobQueueForCores(GetPhysicalProcessorCount());
    InitializeShaderSystem();
    Object::CallPostInitializeClass();
    // The engine's built-in textures, once the device can take their uploads.
    InitializeBuiltinTextures();
    // A texture property left without a texture and without a default name binds its
    // dimension's default texture.
    for (int dimension = 0; dimension < 6; ++dimension)
        ShaderLab::SetDefaultTextureID(dimension,
                                       GetDefaultTextureIDForDimension(TextureDimension(dimension)));
    Zelva::GameObject::InitializeMessageHandlers();
    InitializeBuiltinResources();
    ReportDamagedBuiltinFiles();
    LoadErrorShader();
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->WarmUpPreloadedShaders();
    GlobalCallbacks::Get().notRaisedInPlayer.Register(&RendererSceneEndFrameCallback);
    s_EngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

void PlayerLoadFirstLevel()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ResolveLoadedGameManagers(queue);
    // The methods marked to run on load: the "before" lists, the first scene, the "after"
    // lists.
    RuntimeInitializeOnLoadManager* initializers = GetRuntimeInitializeOnLoadManager();
    if (initializers != nullptr)
        initializers->ExecuteInitializeOnLoad(1);
    RuntimeInitializeOnLoadManager::SetIsLoadingFirstScene(true);
    LoadFirstScene();
    RuntimeInitializeOnLoadManager::SetIsLoadingFirstScene(false);
    initializers = GetRuntimeInitializeOnLoadManager();
    if (initializers != nullptr)
        initializers->ExecuteInitializeOnLoad(0);
}

void LoadFirstScene()
{
    SceneManager& scenes = GetSceneManager();
    scenes.ResetLoadedScene(0);
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    AsyncOperation* operation = scenes.LoadSceneAsync("mainData", "sharedassets0.assets", 0,
                                                      SceneManager::kLoadSceneMainData, true, nullptr);
    if (operation != nullptr)
    {
        PreloadManager& preload = GetPreloadManager();
        // The loading thread reads the whole scene at the priority the synchronous wait gives it.
        const ThreadPriority previous = preload.GetThreadPriority();
        preload.SetThreadPriority(kHighPriority);
        // The class library's set-up (the console redirected to the log) runs here while the
        // loading thread reads the scene; the loading thread's first script code waits for it.
        preload.StartLoading();
        RunPendingClassLibraryInitializer();
        // While it waits, the main thread compiles the first messages of the scene's scripts
        // (MethodCompileAhead.h). Only for this load: later loads compile on first call as
        // before, so that what streamed levels hold in compiled code stays as it was.
        preload.WaitForAllAsyncOperationsToComplete();
        preload.SetThreadPriority(previous);
        operation->Release();
    }
    DisableMethodCompileAhead();
}

void CleanupAfterSingleSceneLoad()
{
    GlobalCallbacks::Get().beginSceneTidyUp.Invoke();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->UpdateTempBuffers(0);
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ClearLogOnceSet();
    CollectGarbageFully();
    UpdateAllRenderers();
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(DelayedCallManager::kCallAfterLevelLoad);
    ApplyCurrentQualitySettings();
}

bool PlayerCleanup(bool forced)
{
    SetPlayerPauseDirect(2);
    // A termination signal that comes while the quit runs ends the process at once.
    win32::SetQuitUnderWay(true);
    if (!NotifyPlayerQuit(forced))
    {
        win32::SetQuitUnderWay(false);
        SetPlayerPauseDirect(0);
        return false;
    }
    // The game's own threads get a bounded time from OnApplicationQuit to end.
    const auto scriptThreadsDeadline = std::chrono::steady_clock::now() + kScriptThreadsQuitWait;
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    CleanupEngine();
    CleanupMono(scriptThreadsDeadline);
    InputShutdown();
    CleanupPersistentManager();
    CleanupAsyncReadManager();
    ReleaseHardwareStatsReport();
    return true;
}

void CleanupEngine()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishOutstandingWork();
    // A screenshot still being encoded or written is finished first: left running, the store
    // thread would write through the file system while the process exits, and the file would
    // be lost.
    WaitForScreenshotStore();
    CleanupAllObjects();
    Object::CleanupAllClasses();
    ModuleManager::Get().InvokeCleanupAllModules();
    CleanupCameras();
    CleanupTempRenderTexturePool();
    if (s_EngineGraphicsInitialized)
    {
        CleanupShaderSystemGraphics();
        GetBuiltinResourceManager().DestroyAllResources();
        GlobalCallbacks::Get().notRaisedInPlayer.Unregister(&RendererSceneEndFrameCallback);
        s_EngineGraphicsInitialized = false;
    }
    StopBatchDeleteThread();
    CleanupJobsAndThreads();
    DestroyCursors();
    ReleaseScreenManager();
    CleanupLogHandlers();
}

void CleanupAllObjects()
{
    GlobalCallbacks::Get().beforeCleanupEngine.Invoke();

    std::vector<int32_t> instanceIDs;
    CollectAllLiveInstanceIDs(instanceIDs);

    // Pass 1: game objects that are neither stored in a file nor marked not-to-be-saved.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent() && !IsDontSave(*object))
            Zelva::DestroyObjectHighLevel(object);
    }
    // Pass 2: every other game object that is not stored in a file.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent())
            Zelva::DestroyObjectHighLevel(object);
    }
    // Those game objects and their components are destroyed on the deletion thread, and their
    // destructors may still reach the managers (a rigidbody's goes to the physics manager's
    // slot) and the assets they use: all are gone before anything else is deleted.
    WaitForBatchDeleteThread();

    LockObjectCreation();
    if (ITextModule* text = GetITextModule())
        text->ReleaseFontData();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAllTempBuffers();
    ClearGrabPassTextures();

    // Pass 3: objects that are neither game managers nor marked not-to-be-saved.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !IsGameManager(*object) && !IsDontSave(*object))
            DeleteObjectDirect(object);
    }
    // Pass 4: every remaining object that is not a game manager.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !IsGameManager(*object))
            DeleteObjectDirect(object);
    }
    // The managers of the context, last slot first; the player settings (slot 0) stay.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->RemoveObjectFromFileMapping(manager->GetInstanceID(), false);
        DeleteObjectDirect(manager);
        StoreManagerInContext(slot, nullptr);
    }
    // Pass 5: whatever is still alive. Materials, whose properties would be cleared next, are
    // not part of this build.
    for (int32_t instanceID : instanceIDs)
        DeleteObjectDirect(Object::IDToPointer(instanceID));
    // Whatever the passes since handed to the deletion thread is gone before object creation
    // is allowed again.
    WaitForBatchDeleteThread();
    UnlockObjectCreation();
}

void PlayerCleanupOnce()
{
    if (IsPlayerCleanedUp())
        return;
    if (!IsPlayerQuitting())
    {
        SetPlayerStarted(false);
        if (PlayerCleanup(false))
            SetPlayerQuitting();
        else
            SetPlayerStarted(true);
    }
    DestroyGfxDevice();
    SetPlayerCleanedUp();
    SetPlayerStarted(false);
}

void CollectNonPersistentObjectIDs(std::vector<int32_t>& instanceIDs)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(kGameObjectClassID, gameObjects);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !IsDontSave(*object))
            instanceIDs.push_back(object->GetInstanceID());
}
