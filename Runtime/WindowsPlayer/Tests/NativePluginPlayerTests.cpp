// The player's part in native plug-ins and load-time initialisers: start-up creates the event
// queue and the interface registry and installs the plug-in services, the frame loop delivers
// the queue's events once per frame, plug-in names resolve in the data folder's "Plugins"
// folder, and the first scene loads between the "before" and "after" initialiser lists.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Journal;

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/zelva-plugin-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    void Touch(const std::string& relative) const
    {
        std::filesystem::create_directories(std::filesystem::path(path + "/" + relative).parent_path());
        std::ofstream(path + "/" + relative) << "library";
    }
    std::string path;
};
} // namespace

TEST(PluginPlayerStartUp, RuntimeInitializeCreatesTheQueueAndTheRegistryAndCleanupRemovesThem)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    EventQueue* queue = GetGlobalEventQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetRing().GetSize(), 0x400000u);
    EXPECT_EQ(queue->m_AllocatedWithLabel, MemLabelId(kMemManager));
    PluginInterfaces* interfaces = GetPluginInterfaces();
    auto* graphics =
        static_cast<PluginGraphicsInterface*>(interfaces->GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRenderer(), 4);
    for (const PluginInterfaceGUID& guid :
         {kPluginD3D9InterfaceGUID, kPluginD3D11InterfaceGUID, kPluginD3D12InterfaceGUID})
        EXPECT_NE(interfaces->GetInterface(guid), nullptr);
    // No Direct3D back end runs: the back ends' getters installed at start-up answer null.
    auto* d3d11 = static_cast<PluginD3D11Interface*>(interfaces->GetInterface(kPluginD3D11InterfaceGUID));
    EXPECT_EQ(d3d11->GetDevice(), nullptr);

    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
    EXPECT_EQ(PluginInterfaceRegistry::Get(), nullptr);
    EXPECT_EQ(interfaces->GetInterface(kPluginGraphicsInterfaceGUID), nullptr);
}

TEST(PluginPlayerStartUp, PluginNamesResolveInTheDataFoldersPluginsFolder)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        const char* name;
        std::string expected; // relative to the data folder; empty: the name itself
    };
    const Case cases[] = {
        {"plain folder", {"Plugins/Foo.so"}, "Foo", "Plugins/Foo.so"},
        {"x86_64 before x86",
         {"Plugins/x86_64/Foo.so", "Plugins/x86/Foo.so"},
         "Foo",
         "Plugins/x86_64/Foo.so"},
        {"x86 when there is no x86_64",
         {"Plugins/x86/Foo.so", "Plugins/Foo.so"},
         "Foo",
         "Plugins/x86/Foo.so"},
        {"the lib prefix", {"Plugins/x86_64/libFoo.so"}, "Foo", "Plugins/x86_64/libFoo.so"},
        {"the plain name first", {"Plugins/libFoo.so", "Plugins/Foo.so"}, "Foo", "Plugins/Foo.so"},
        {"not there", {"Plugins/Bar.so"}, "Foo", ""},
        {"the architecture folder hides the plain one",
         {"Plugins/x86_64/Other.so", "Plugins/Foo.so"},
         "Foo",
         ""},
        {"no Plugins folder", {}, "Foo", ""},
    };
    for (const Case& test : cases)
    {
        TempFolder data;
        for (const std::string& file : test.files)
            data.Touch(file);
        const std::string expected = test.expected.empty() ? test.name : data.path + "/" + test.expected;
        EXPECT_EQ(ResolveNativePluginPathIn(data.path, test.name), expected) << test.what;
    }
}

namespace
{
bool NotInteractive()
{
    return false;
}

template <typename T> T* MakeManager(int slot)
{
    T::RegisterClass();
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    StoreManagerInContext(slot, object);
    return static_cast<T*>(object);
}

// Notes each event's first payload byte.
class NotingHandler : public EventQueueHandler
{
public:
    void HandleEvent(const PluginInterfaceGUID*, void* payload) override
    {
        g_Journal.push_back(std::string("event ") + *static_cast<const char*>(payload));
    }
    void GetEventType(PluginInterfaceGUID* type) override { *type = {7, 7, 7, 7}; }
};

void NoteSlot()
{
    g_Journal.push_back("director slot");
}

void NoteCallback(void*)
{
    g_Journal.push_back("main-thread callback");
}
} // namespace

TEST(PluginPlayerFrame, EachFrameDeliversTheEventsSentSinceTheLastOneAfterTheMainThreadCallbacks)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    Object::StaticInitialize();
    Behaviour::InitializeClass();
    TimeManager::SetInteractiveQuery(&NotInteractive);
    MakeManager<TimeManager>(ManagerContext::kTimeManager);
    MakeManager<DelayedCallManager>(ManagerContext::kDelayedCallManager);
    MakeManager<InputManager>(ManagerContext::kInputManager);
    GfxDevice device(kGfxRendererNull);
    GfxDevice* previous = SetGfxDevice(&device);
    gPlayerLoopCallbacks[kPlayerLoopDirectorPendingWork] = &NoteSlot;

    EventQueue& queue = *GetGlobalEventQueue();
    NotingHandler handler;
    queue.AddHandler(&handler);
    PlayerLoop(true);
    g_Journal.clear();

    const char a = 'a';
    const char b = 'b';
    queue.SendEvent({{7, 7, 7, 7}, &a, 1});
    queue.SendEvent({{7, 7, 7, 7}, &b, 1});
    QueueMainThreadCallback(&NoteCallback, nullptr);
    testing::internal::CaptureStdout();
    const char text[] = "abc";
    queue.SendEvent({kEventQueueLogType, text, sizeof(text)});
    PlayerLoop(true);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_Journal,
              (std::vector<std::string>{"main-thread callback", "event a", "event b", "director slot"}));
    EXPECT_NE(console.find("abc\n"), std::string::npos) << console;

    g_Journal.clear();
    PlayerLoop(true);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"director slot"})) << "each event is delivered once";

    queue.RemoveHandler(&handler);
    gPlayerLoopCallbacks = PlayerLoopCallbacks{};
    SetGfxDevice(previous);
    for (int slot :
         {ManagerContext::kTimeManager, ManagerContext::kDelayedCallManager, ManagerContext::kInputManager})
        if (Object* manager = GetManagerPtrFromContext(slot))
        {
            StoreManagerInContext(slot, nullptr);
            Object::DestroySingleObject(manager);
        }
    TimeManager::SetInteractiveQuery(nullptr);
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}

namespace
{
void ProbeNote(MonoString* what)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), gameObjects);
    g_Journal.push_back(scripting_cpp_string_for(what) + ":" + std::to_string(gameObjects.size()));
}
} // namespace

TEST(PluginPlayerFirstLevel, TheBeforeListsRunBeforeTheFirstSceneAndTheAfterListsAfterIt)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    TempFolder folder;
    const char* argv[] = {"zelva_runner", "-batchmode"};
    SetupArgv(2, argv);
    SetIsBatchmode(true);
    ClearErrorDetails();
    RuntimeInitialize();
    SampleGameOptions options;
    options.dataFolder = folder.path;
    options.productName = "Load Time";
    options.engineAssembly = std::string(ZELVA_BINARY_DIR) + "/managed/ZelvaEngine.dll";
    options.monoRuntime = std::string(ZELVA_BINARY_DIR) + "/lib/libmono.so";
    std::string error;
    ASSERT_TRUE(BuildSampleGame(options, error)) << error;
    const PlayerMonoPaths mono = MakePlayerMonoPaths(folder.path);
    ASSERT_TRUE(LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        << GetErrorDetails();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder.path, folder.path)) << GetErrorDetails();
    ASSERT_TRUE(InitializeGfxDevice(true));
    ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();

    // The probe assembly joins the script domain; its classes are named by the lists.
    const std::string probe = std::string(ZELVA_BINDINGS_TEST_DATA) + "/Managed/BindingsProbe.dll";
    ASSERT_NE(gMonoFunctions.mono_domain_assembly_open(gMonoFunctions.mono_domain_get(), probe.c_str()),
              nullptr);
    gMonoFunctions.mono_add_internal_call("LoadTimeProbe.Probe::Note",
                                          reinterpret_cast<const void*>(&ProbeNote));
    RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    ASSERT_NE(manager, nullptr) << "the sample's main data holds the manager";
    manager->m_AssemblyNames = {"BindingsProbe.dll"};
    manager->m_NamespaceNames = {"LoadTimeProbe"};
    manager->m_ClassInfos.resize(3);
    const char* classes[] = {"EngineSide", "GameSide", "NoSuchSide"};
    for (int i = 0; i < 3; ++i)
        manager->m_ClassInfos[i].m_ClassName = classes[i];
    manager->m_ClassInfos[0].m_IsZelvaClass = true;
    const std::pair<int, const char*> methods[] = {{0, "Before"}, {0, "After"},  {1, "Before"},
                                                   {1, "After"},  {1, "Throws"}, {2, "Before"}};
    for (const auto& [classIndex, name] : methods)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
    }
    // Lists in the order the build writes them; a missing class and an index past the table
    // are skipped, a throwing method does not stop the list.
    manager->m_BeforeZelvaMethodExecutionOrders = {0};
    manager->m_BeforeMethodExecutionOrders = {5, 4, 2, 99};
    manager->m_AfterZelvaMethodExecutionOrders = {1};
    manager->m_AfterMethodExecutionOrders = {3};
    g_Journal.clear();

    PlayerLoadFirstLevel();
    const std::string scene =
        std::to_string(kSampleGameObjectCount + kSamplePhysicsObjectCount + kSampleParticleObjectCount +
                       kSampleLightmapObjectCount + kSampleApplicationObjectCount +
                       kSampleAnimationObjectCount + kSampleLODObjectCount + kSampleTerrainObjectCount);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"EngineBefore:0", "Throws:0", "GameBefore:0",
                                                   "EngineAfter:" + scene, "GameAfter:" + scene}));

    PlayerCleanupOnce();
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}

namespace
{
std::vector<int> g_DeviceEvents;

void ZELVA_PLUGIN_CALLCONV NoteDeviceEvent(int eventType)
{
    g_DeviceEvents.push_back(eventType);
}
} // namespace

TEST(PluginPlayerStartUp, TheBuildSettingsPreloadedListGoesThroughThePluginLoader)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    Object::StaticInitialize();
    logcapture::ScopedCapture log;
    BuildSettings* settings = MakeManager<BuildSettings>(ManagerContext::kBuildSettings);
    settings->preloadedPlugins = {"FirstPreloaded", "SecondPreloaded"};
    auto* graphics = static_cast<PluginGraphicsInterface*>(
        GetPluginInterfaces()->GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    graphics->RegisterDeviceEventCallback(&NoteDeviceEvent);

    // Raised by the start-up once the global managers are read: an empty list loads nothing.
    settings->preloadedPlugins.clear();
    GlobalCallbacks::Get().didPreloadGlobalManagers.Invoke();
    EXPECT_TRUE(g_DeviceEvents.empty());
    settings->preloadedPlugins = {"FirstPreloaded", "SecondPreloaded"};
    GlobalCallbacks::Get().didPreloadGlobalManagers.Invoke();
    EXPECT_EQ(g_DeviceEvents, (std::vector<int>{0, 0})) << "a null-device initialise event per name";
    EXPECT_EQ(graphics->GetRenderer(), 4);
    EXPECT_TRUE(log.Lines(LogType_Warning).empty()) << log.Lines(LogType_Warning).front();
    // Neither name lies under a "Plugins" folder of this program: they come back unchanged.
    EXPECT_STREQ(FindNativePlugin("FirstPreloaded"), "FirstPreloaded");
    EXPECT_EQ(GetNativePluginCount(), 0);

    graphics->UnregisterDeviceEventCallback(&NoteDeviceEvent);
    StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
    Object::DestroySingleObject(settings);
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}
