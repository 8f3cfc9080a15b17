// The native plug-in loader over two real test libraries (Tests/Plugin/TestNativePlugin.c,
// built as ZelvaTestPlugin.so and ZelvaTestPluginB.so into the test data folder's
// Plugins/x86_64), which record every call the engine makes into them.

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

using namespace monotest;

namespace
{
// The test plug-in's record, field for field.
struct PluginRecord
{
    int loads;
    int rendererAtLoad;
    void* eventQueue;
    int eventQueueCalls;
    int order[16]; // 1 load, 2 event queue, 3 graphics device, 4 device-event callback
    int orderCount;
    int deviceEvents;
    void* devices[16];
    int renderers[16];
    int events[16];
    int callbackEvents[16];
    int callbackCount;
    int renderEvents[16];
    int renderEventCount;
};

std::string PluginFolder()
{
    return DataFolder() + "/Plugins/x86_64";
}

// The player resolves names in its data folder; these tests resolve them in the test data
// folder, by the same rule for the architecture folder.
std::string ResolveInTestData(const std::string& name)
{
    const std::string path = PluginFolder() + "/" + name + ".so";
    return std::filesystem::exists(path) ? path : name;
}

PluginRecord& RecordOf(const char* name)
{
    win32::HMODULE module = win32::LoadLibraryA(ResolveInTestData(name).c_str());
    EXPECT_NE(module, nullptr) << name;
    auto get = reinterpret_cast<PluginRecord* (*)()>(win32::GetProcAddress(module, "TestPlugin_GetRecord"));
    // The test's reference stays, so the record outlives the call.
    return *get();
}

// Empties the library's record (the engine keeps the library loaded until the process ends).
void ResetRecordOf(const char* name)
{
    win32::HMODULE module = win32::LoadLibraryA(ResolveInTestData(name).c_str());
    ASSERT_NE(module, nullptr) << name;
    auto reset = reinterpret_cast<void (*)()>(win32::GetProcAddress(module, "TestPlugin_ResetRecord"));
    ASSERT_NE(reset, nullptr) << name;
    reset();
    win32::FreeLibrary(module);
}

std::vector<int> Order(const PluginRecord& record)
{
    return std::vector<int>(record.order, record.order + record.orderCount);
}

struct DeviceEvent
{
    void* device;
    int renderer;
    int event;
    bool operator==(const DeviceEvent& other) const
    {
        return device == other.device && renderer == other.renderer && event == other.event;
    }
};

std::vector<DeviceEvent> DeviceEvents(const PluginRecord& record)
{
    std::vector<DeviceEvent> events;
    for (int i = 0; i < record.deviceEvents; ++i)
        events.push_back({record.devices[i], record.renderers[i], record.events[i]});
    return events;
}

std::ostream& operator<<(std::ostream& out, const DeviceEvent& event)
{
    return out << "(" << event.device << ", " << event.renderer << ", " << event.event << ")";
}

// A device of a given renderer that counts its thread-ownership calls.
class OwnershipCountingDevice : public GfxDevice
{
public:
    explicit OwnershipCountingDevice(GfxDeviceRenderer renderer) : GfxDevice(renderer) {}
    void AcquireThreadOwnership() override
    {
        ++acquired;
        GfxDevice::AcquireThreadOwnership();
    }
    void ReleaseThreadOwnership() override
    {
        ++released;
        GfxDevice::ReleaseThreadOwnership();
    }
    int acquired = 0;
    int released = 0;
};

int s_FakeD3D11Device = 0;

class NativePluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The interface registry and the engine's interfaces come from the start-up list.
        StartupCallbackRegistry::ExecuteInitializations();
        ASSERT_NE(PluginInterfaceRegistry::Get(), nullptr);
        CreateGlobalEventQueue();
        SetNativePluginPathResolver(&ResolveInTestData);
        ASSERT_TRUE(std::filesystem::exists(PluginFolder() + "/ZelvaTestPlugin.so"))
            << "build ZelvaTestPlugin";
        // The engine keeps the libraries loaded from an earlier test of the process: their
        // records start empty all the same.
        ResetRecordOf("ZelvaTestPlugin");
        ResetRecordOf("ZelvaTestPluginB");
        ASSERT_EQ(RecordOf("ZelvaTestPlugin").loads, 0);
    }
    void TearDown() override
    {
        SetNativePluginPathResolver(nullptr);
        SetPluginD3DQueries(PluginD3DQueries());
        CleanupNativePlugins();
        DestroyGlobalEventQueue();
        // The loaded libraries' device-event callbacks go with the test: the libraries stay
        // loaded, and a later test registers its own again when it loads them.
        auto& deviceEvents = GlobalCallbacks::Get().pluginDeviceEvent;
        while (deviceEvents.AnyRegistered())
            deviceEvents.Unregister(deviceEvents.GetCallback(0));
    }

    PluginGraphicsInterface& Graphics()
    {
        return *static_cast<PluginGraphicsInterface*>(
            GetPluginInterfaces()->GetInterface(kPluginGraphicsInterfaceGUID));
    }
};
} // namespace

TEST_F(NativePluginTest, OneNameAskedTwiceLoadsTwiceButRegistersOnce)
{
    win32::HMODULE first = nullptr;
    win32::HMODULE second = nullptr;
    const char* path = FindNativePlugin("ZelvaTestPlugin", &first);
    EXPECT_EQ(std::string(path), PluginFolder() + "/ZelvaTestPlugin.so");
    EXPECT_EQ(FindNativePlugin("ZelvaTestPlugin", &second), path) << "the cached path is handed out";
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first) << "the library already loaded answers the same module";

    const PluginRecord& record = RecordOf("ZelvaTestPlugin");
    EXPECT_EQ(record.loads, 1);
    EXPECT_EQ(GetNativePluginCount(), 1);
    // Without a device: the interface table, then the event queue, and no device event.
    EXPECT_EQ(Order(record), (std::vector<int>{1, 2}));
    EXPECT_EQ(record.eventQueue, GetGlobalEventQueue());
    EXPECT_EQ(record.rendererAtLoad, 4) << "GetRenderer before any device event";
    EXPECT_EQ(record.eventQueueCalls, 1);
}

TEST_F(NativePluginTest, NamesThatDoNotResolveComeBackUnchangedAndLoadNothing)
{
    struct Case
    {
        const char* name;
        NativePluginPathResolver resolver;
    };
    const Case cases[] = {{"NoSuchPlugin", &ResolveInTestData}, {"ZelvaTestPlugin", nullptr}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CleanupNativePlugins();
        SetNativePluginPathResolver(test.resolver);
        win32::HMODULE module = nullptr;
        EXPECT_STREQ(FindNativePlugin(test.name, &module), test.name);
        EXPECT_EQ(module, nullptr) << test.name;
        EXPECT_EQ(GetNativePluginCount(), 0) << test.name;
    }
    EXPECT_EQ(FindNativePlugin(nullptr), nullptr);
}

TEST_F(NativePluginTest, PreloadedPluginsHearANullDeviceOnceForThemselvesAndForEachLaterOne)
{
    EXPECT_TRUE(LoadPreloadedPlugin("ZelvaTestPlugin"));
    EXPECT_TRUE(LoadPreloadedPlugin("ZelvaTestPluginB"));
    const PluginRecord& a = RecordOf("ZelvaTestPlugin");
    const PluginRecord& b = RecordOf("ZelvaTestPluginB");
    const DeviceEvent nullDevice = {nullptr, 4, 0};
    EXPECT_EQ(DeviceEvents(a), (std::vector<DeviceEvent>{nullDevice, nullDevice}));
    EXPECT_EQ(DeviceEvents(b), (std::vector<DeviceEvent>{nullDevice}));
    // The device-event callbacks a plug-in registered run before the plug-ins' own entry
    // points: A registered its callback at load, so it hears each event first.
    EXPECT_EQ(Order(a), (std::vector<int>{1, 2, 4, 3, 4, 3}));
    EXPECT_EQ(Order(b), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(GetNativePluginCount(), 2);
}

TEST_F(NativePluginTest, DeviceEventsReachCallbacksAndPluginsAndTheInitialiseEventSetsTheRenderer)
{
    FindNativePlugin("ZelvaTestPlugin");
    int device = 0;
    struct Case
    {
        int renderer;
        int event;
        int rendererAfter;
    };
    const Case cases[] = {{2, 0, 2}, {2, 2, 2}, {2, 3, 2}, {18, 1, 2}, {18, 0, 18}, {0, 1, 18}};
    std::vector<DeviceEvent> expected;
    for (const Case& test : cases)
    {
        PluginsSetGraphicsDevice(&device, test.renderer, test.event);
        expected.push_back({&device, test.renderer, test.event});
        EXPECT_EQ(Graphics().GetRenderer(), test.rendererAfter) << test.renderer << "/" << test.event;
    }
    const PluginRecord& record = RecordOf("ZelvaTestPlugin");
    EXPECT_EQ(DeviceEvents(record), expected);
    EXPECT_EQ(std::vector<int>(record.callbackEvents, record.callbackEvents + record.callbackCount),
              (std::vector<int>{0, 2, 3, 1, 0, 1}));

    // Unregistered callbacks hear nothing more; the plug-in's entry point still does.
    PluginDeviceEventCallback callback = GlobalCallbacks::Get().pluginDeviceEvent.GetCallback(0);
    Graphics().UnregisterDeviceEventCallback(callback);
    PluginsSetGraphicsDevice(nullptr, 4, 0);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").callbackCount, 6);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").deviceEvents, 7);
}

TEST_F(NativePluginTest, APluginLoadedWhileADeviceExistsHearsItRightAfterLoadAndQueue)
{
    OwnershipCountingDevice device(kGfxRendererD3D11);
    GfxDevice* previous = SetGfxDevice(&device);
    PluginD3DQueries queries;
    queries.d3d11Device = [] { return static_cast<void*>(&s_FakeD3D11Device); };
    SetPluginD3DQueries(queries);

    FindNativePlugin("ZelvaTestPlugin");
    const PluginRecord& record = RecordOf("ZelvaTestPlugin");
    EXPECT_EQ(Order(record), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(DeviceEvents(record), (std::vector<DeviceEvent>{{&s_FakeD3D11Device, 2, 0}}));
    EXPECT_EQ(device.acquired, device.released) << "the device context is given back";

    // Render events: each plug-in's entry point under the device's thread ownership.
    FindNativePlugin("ZelvaTestPluginB");
    device.acquired = device.released = 0;
    SendRenderEventToPlugins(7);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").renderEventCount, 1);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").renderEvents[0], 7);
    EXPECT_EQ(RecordOf("ZelvaTestPluginB").renderEvents[0], 7);
    EXPECT_EQ(device.acquired, 2);
    EXPECT_EQ(device.released, 2);
    // The device's own render event reaches them through the receiver the start-up installed.
    device.IssuePluginEvent(9);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").renderEventCount, 2);
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").renderEvents[1], 9);
    EXPECT_EQ(RecordOf("ZelvaTestPluginB").renderEvents[1], 9);

    SetGfxDevice(previous);
    SendRenderEventToPlugins(8); // without a device nothing is sent
    EXPECT_EQ(RecordOf("ZelvaTestPlugin").renderEventCount, 2);
}

TEST_F(NativePluginTest, AudioEffectDefinitionsAreAskedOnlyOfLoadedPlugins)
{
    FindNativePlugin("ZelvaTestPlugin");
    void* definitions = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(0, &definitions), 3);
    EXPECT_NE(definitions, nullptr);
    for (int index : {-1, 1, 1000})
        EXPECT_EQ(GetNativePluginAudioEffectDefinitions(index, &definitions), 0) << index;
}

TEST_F(NativePluginTest, TheRegistryKeepsFirstRegistrationsAndOrdersKeysByTheirTwoHalves)
{
    PluginInterfaces* interfaces = GetPluginInterfaces();
    EXPECT_EQ(interfaces, GetPluginInterfaces()) << "one process-wide table";
    // The engine's interfaces are registered under their identifiers.
    struct Known
    {
        PluginInterfaceGUID guid;
        uint64_t first;
        uint64_t second;
    };
    const Known known[] = {
        {kPluginGraphicsInterfaceGUID, 0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull},
        {kPluginD3D9InterfaceGUID, 0xE90746A523D53C4Cull, 0xAC825B19B6F82AC3ull},
        {kPluginD3D11InterfaceGUID, 0xAAB37EF87A87D748ull, 0xBF76967F07EFB177ull},
        {kPluginD3D12InterfaceGUID, 0xEF4CEC88A45F4C4Cull, 0xBD295B6F2A38D9DEull},
    };
    for (const Known& entry : known)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&entry - known));
        EXPECT_EQ(entry.guid.First(), entry.first);
        EXPECT_EQ(entry.guid.Second(), entry.second);
        EXPECT_NE(interfaces->GetInterface(entry.guid), nullptr) << std::hex << entry.first;
    }
    // Unused Direct3D back ends answer null.
    auto* d3d12 = static_cast<PluginD3D12Interface*>(interfaces->GetInterface(kPluginD3D12InterfaceGUID));
    EXPECT_EQ(d3d12->GetDevice(), nullptr);
    EXPECT_EQ(d3d12->GetNextFrameFenceValue(), 0u);
    int32_t state = -1;
    EXPECT_FALSE(d3d12->GetResourceState(&state, &state));

    // The registry lives as long as the process and keeps what it was given: each run of the
    // test registers a GUID of its own, and objects that outlive it.
    static int mine = 0;
    static int other = 0;
    static uint32_t runs = 0;
    const PluginInterfaceGUID guid = {11, 12, 13, 14 + ++runs};
    EXPECT_EQ(interfaces->GetInterface(guid), nullptr);
    interfaces->RegisterInterface(guid, &mine);
    interfaces->RegisterInterface(guid, &other);
    EXPECT_EQ(interfaces->GetInterface(guid), &mine) << "the first registration stays";
    // A plug-in's own registration does not replace an engine interface either.
    void* graphics = interfaces->GetInterface(kPluginGraphicsInterfaceGUID);
    interfaces->RegisterInterface(kPluginGraphicsInterfaceGUID, &other);
    EXPECT_EQ(interfaces->GetInterface(kPluginGraphicsInterfaceGUID), graphics);

    // Keys: the high word of each half outranks its low word, the first half the second.
    struct Order
    {
        PluginInterfaceGUID lower;
        PluginInterfaceGUID higher;
    };
    const Order orders[] = {
        {{2, 0, 0, 0}, {1, 1, 0, 0}},
        {{0, 0, 0, 1}, {1, 0, 0, 0}},
        {{0, 0, 2, 0}, {0, 0, 1, 1}},
        {{0xFFFFFFFFu, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&order - orders));
        EXPECT_TRUE(order.lower < order.higher);
        EXPECT_FALSE(order.higher < order.lower);
    }
}

TEST(PluginLayouts, TheRecordsPluginsShareHaveTheir64BitLayout)
{
    // Identifiers keep their 16 bytes; tables are one 8-byte function pointer per entry; the
    // handler is a virtual-table pointer and its 8-byte link; the event carries the type, an
    // 8-byte payload pointer and the 32-bit size (padded to 32 bytes).
    struct Case
    {
        const char* what;
        size_t size;
        size_t expected;
    };
    const Case cases[] = {
        {"PluginInterfaceGUID", sizeof(PluginInterfaceGUID), 16},
        {"PluginInterfaces", sizeof(PluginInterfaces), 16},
        {"PluginGraphicsInterface", sizeof(PluginGraphicsInterface), 24},
        {"PluginD3D9Interface", sizeof(PluginD3D9Interface), 16},
        {"PluginD3D11Interface", sizeof(PluginD3D11Interface), 8},
        {"PluginD3D12Interface", sizeof(PluginD3D12Interface), 48},
        {"EventQueueHandler", sizeof(EventQueueHandler), 16},
        {"EventQueueEvent", sizeof(EventQueueEvent), 32},
        {"EventQueueEvent::payload", offsetof(EventQueueEvent, payload), 16},
        {"EventQueueEvent::payloadSize", offsetof(EventQueueEvent, payloadSize), 24},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.size, test.expected) << test.what;
    struct Probe : EventQueueHandler
    {
        void HandleEvent(const PluginInterfaceGUID*, void*) override {}
        void GetEventType(PluginInterfaceGUID*) override {}
    } probe;
    EXPECT_EQ(reinterpret_cast<char*>(&probe.m_Next) - reinterpret_cast<char*>(&probe), 8)
        << "the link follows the virtual-table pointer";
}

namespace
{
// The managed runtime binds a script's native call to its library once for the process, so
// the engine is asked for the library only by the first call: the test runs in a process of
// its own (its name says so; the whole-program runs of Tools/repeat-tests leave it out).
class NativePluginScriptOwnProcessTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        StartupCallbackRegistry::ExecuteInitializations();
        SetNativePluginPathResolver(&ResolveInTestData);
        ResetRecordOf("ZelvaTestPlugin");
    }
    void TearDown() override
    {
        SetNativePluginPathResolver(nullptr);
        CleanupNativePlugins();
    }
};
} // namespace

TEST_F(NativePluginScriptOwnProcessTest, AScriptsNativeCallLoadsAndRegistersThePluginThroughTheEngine)
{
    ASSERT_EQ(GetNativePluginCount(), 0);
    ScriptingInvocation loads("Assembly-CSharp.dll", "", "NativePluginProbe", "Loads");
    MonoObject* result = loads.Invoke();
    ASSERT_NE(result, nullptr) << "the native call failed";
    EXPECT_EQ(*static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(result)), 1)
        << "the plug-in was told of the interfaces before the script's call reached it";
    EXPECT_EQ(GetNativePluginCount(), 1);
}
