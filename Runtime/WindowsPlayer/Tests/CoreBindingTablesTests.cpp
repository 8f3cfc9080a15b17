// The core binding tables as the player registers them: every core table in its number's
// order before the modules' callbacks, no name twice, the completed tables with all their
// names, every name declared by the engine assembly; and the player's parts (keys, the script
// log entry, the screenshot request) called from managed code.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/StructuredTypeProperties.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gRecorded;
void Record(const char* name, const void*)
{
    gRecorded.push_back(name);
}
// Runs the registration of every binding with the runtime's entry replaced by Record.
void RecordAllRegistrations()
{
    gRecorded.clear();
    auto saved = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &Record;
    RegisterAllScriptBindings();
    gMonoFunctions.mono_add_internal_call = saved;
}

std::vector<std::string> CoreNamesInOrder()
{
    std::vector<std::string> names;
    for (const std::vector<const BindingTable*>& table : GetCoreBindingTables())
        for (const BindingTable* part : table)
            for (int i = 0; part->names[i] != nullptr; ++i)
                names.push_back(part->names[i]);
    return names;
}

TEST(CoreBindingTables, CoreTablesRegisterFirstInTableOrderThenTheModulesWithNoNameTwice)
{
    AddPlayerScriptBindingTables();
    RecordAllRegistrations();

    const std::vector<std::string> core = CoreNamesInOrder();
    ASSERT_GE(gRecorded.size(), core.size());
    EXPECT_EQ(std::vector<std::string>(gRecorded.begin(), gRecorded.begin() + core.size()), core);
    std::set<std::string> unique(gRecorded.begin(), gRecorded.end());
    EXPECT_EQ(unique.size(), gRecorded.size()) << "a name registered twice";

    // The tables completed so far hold every name of their classes.
    const std::map<int, int> counts = {{17, 15},
                                       {19, 9},
                                       {21, 29},
                                       {22, 15},
                                       {23, 41},
                                       {26, 18},
                                       {27, 3},
                                       {33, 10},
                                       {34, 66},
                                       {44, 15},
                                       {46, 3},
                                       // Screen, math, shaders and materials, Debug, Cursor,
                                       // PlayerPrefs, DirectorPlayer, Playable.
                                       // Table 9: every name.
                                       {9, 382},
                                       {14, 36},
                                       {25, 65},
                                       {28, 11},
                                       {38, 5},
                                       {39, 10},
                                       {41, 6},
                                       {42, 21},
                                       // Textures, cube maps, volumes, sparse and render textures.
                                       {11, 111},
                                       // Sorting layers; sprites and sprite renderers.
                                       {3, 6},
                                       {36, 25},
                                       // Billboards.
                                       {40, 16},
                                       // Asset bundles and their manifest.
                                       {5, 17},
                                       {6, 5},
                                       // Hash128, WWW, Caching, the log writer and the event queue.
                                       {50, 43},
                                       // Gizmos.
                                       {13, 14},
                                       // AsyncOperation, Application with WeakListenerBindings,
                                       // Resources, TextAsset.
                                       {16, 7},
                                       {35, 63},
                                       {47, 7},
                                       {49, 2},
                                       // Compute shaders and buffers, command buffers.
                                       {20, 16},
                                       {43, 24},
                                       // Lights, reflection probes, light-probe groups and
                                       // spherical harmonics.
                                       {30, 45},
                                       {10, 45},
                                       {37, 2},
                                       {45, 3},
                                       // The legacy networking classes.
                                       {48, 117}};
    const std::vector<std::vector<const BindingTable*>> tables = GetCoreBindingTables();
    for (const auto& [table, count] : counts)
    {
        int names = 0;
        for (const BindingTable* part : tables[static_cast<size_t>(table - 1)])
            names += CountBindingTable(*part);
        EXPECT_EQ(names, count) << "table " << table;
    }
    // Table order: classes of lower tables come first.
    auto firstOf = [&](const std::string& prefix)
    {
        for (size_t i = 0; i < gRecorded.size(); ++i)
            if (gRecorded[i].rfind(prefix, 0) == 0)
                return i;
        return gRecorded.size();
    };
    const char* order[] = {
        "ZelvaEngine.SystemInfo::",  "ZelvaEngine.Coroutine::",     "ZelvaEngine.Object::",
        "ZelvaEngine.Component::",   "ZelvaEngine.GameObject::",    "ZelvaEngine.MonoBehaviour::",
        "ZelvaEngine.Transform::",   "ZelvaEngine.Time::",          "ZelvaEngine.Behaviour::",
        "ZelvaEngine.Debug::",       "ZelvaEngine.Random::",        "ZelvaEngine.Gyroscope::",
        "ZelvaEngine.Application::", "ZelvaEngine.RectTransform::", "ZelvaEngine.RuntimeUndo::"};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(firstOf(order[i - 1]), firstOf(order[i])) << order[i - 1] << " before " << order[i];
}

// Every name of the core tables names a method the engine assembly declares.
class CoreBindingsManagedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_IF_MANAGED_RUNTIME_ENDED();
        const std::string data = ZELVA_BINDINGS_TEST_DATA;
        // The fixture's first test starts the runtime, the others share it.
        static bool loaded = false;
        if (!loaded)
        {
            SKIP_IF_MANAGED_RUNTIME_STARTED();
            loaded = LoadMonoRuntime({data + "/Managed", data + "/Mono"}, data + "/Mono/etc",
                                     data + "/Mono/libmono.so");
        }
        ASSERT_TRUE(loaded);
        RegisterPlayerScriptBindings();
        MonoDomain* domain = gMonoFunctions.mono_domain_get();
        MonoAssembly* engine =
            gMonoFunctions.mono_domain_assembly_open(domain, (data + "/Managed/ZelvaEngine.dll").c_str());
        ASSERT_NE(engine, nullptr);
        m_Engine = gMonoFunctions.mono_assembly_get_image(engine);
        SetupScriptingWrapperLayout(gMonoFunctions.mono_class_from_name(m_Engine, "ZelvaEngine", "Object"));
        MonoAssembly* probe =
            gMonoFunctions.mono_domain_assembly_open(domain, (data + "/Managed/BindingsProbe.dll").c_str());
        ASSERT_NE(probe, nullptr);
        m_Probe = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_assembly_get_image(probe), "",
                                                      "CoreBindingsProbe");
        ASSERT_NE(m_Probe, nullptr);
    }

    MonoObject* Call(const char* method, std::vector<void*> arguments = {})
    {
        MonoMethod* found = gMonoFunctions.mono_class_get_method_from_name(
            m_Probe, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(
            found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method << " raised";
        return result;
    }
    static MonoString* String(const char* text) { return gMonoFunctions.mono_string_new_wrapper(text); }

    MonoImage* m_Engine = nullptr;
    MonoClass* m_Probe = nullptr;
};

TEST_F(CoreBindingsManagedTest, EveryCoreNameIsDeclaredByTheEngineAssembly)
{
    // All 52 tables: the player's parts and, through the registration, the scripting bridge's.
    AddPlayerScriptBindingTables();
    RecordAllRegistrations();
    const std::vector<std::string> names = CoreNamesInOrder();
    EXPECT_EQ(names.size(), 1635u);
    for (const std::string& name : names)
    {
        const size_t colons = name.find("::");
        ASSERT_NE(colons, std::string::npos) << name;
        const std::string type = name.substr(0, colons);
        const std::string method = name.substr(colons + 2);
        const size_t dot = type.rfind('.');
        MonoClass* klass = gMonoFunctions.mono_class_from_name(m_Engine, type.substr(0, dot).c_str(),
                                                               type.substr(dot + 1).c_str());
        ASSERT_NE(klass, nullptr) << name;
        EXPECT_NE(gMonoFunctions.mono_class_get_method_from_name(klass, method.c_str(), -1), nullptr) << name;
    }
}

TEST_F(CoreBindingsManagedTest, KeyCodesNamesAndButtonsOutsideTheirRangesRaise)
{
    MonoObject* result = Call("Keys");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)),
              "System.ArgumentException:Invalid KeyCode enum.|False|"
              "System.ArgumentException:Input Key named:  is unknown|"
              "System.ArgumentException:Input Key named: no such key is unknown|"
              "System.ArgumentException:Invalid mouse button index.|False|"
              "System.ArgumentException:Index out of bounds.|0|True");
}

TEST_F(CoreBindingsManagedTest, ScriptLogEntriesNameTheBindingSourceAndTheLevelsMode)
{
    logcapture::ScopedCapture log;
    Call("LogMessage", {String("from the probe")});
    int32_t level = 7;
    Call("Log", {&level, String("an assertion")});
    const std::vector<logcapture::Entry> seen = log.Entries();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].file, "artifacts/generated/common/runtime/ZelvaEngineDebugBindings.gen");
    EXPECT_EQ(seen[0].line, 64);
    EXPECT_EQ(seen[0].mode, 0x400 | 0x4000);
    EXPECT_EQ(seen[1].mode, 0x200000 | 0x4000);
}

TEST_F(CoreBindingsManagedTest, TheScreenshotFactorIsClampedToSixteenAndZero)
{
    int32_t factor = 40;
    Call("Screenshot", {String("shot.png"), &factor});
    EXPECT_TRUE(IsScreenshotRequested());
    EXPECT_EQ(GetRequestedScreenshotSuperSize(), 16);
    const std::string path = GetRequestedScreenshotPath();
    EXPECT_EQ(path.substr(path.size() >= 8 ? path.size() - 8 : 0), "shot.png");
    factor = -3;
    Call("Screenshot", {String("shot.png"), &factor});
    EXPECT_EQ(GetRequestedScreenshotSuperSize(), 0);
}
} // namespace

namespace
{
// The gradient, visibility, GUI element, GI and procedural tables hold every name of their classes; the
// occlusion classes open table 9; the advertisement stub registers through its module after the core tables.
TEST(CoreBindingTables, VisibilityGIAndProceduralTablesAreCompleteAndTheAdsStubFollowsTheCoreTables)
{
    AddPlayerScriptBindingTables();
    AddGradientBindingTables();
    const std::vector<std::vector<const BindingTable*>> tables = GetCoreBindingTables();
    const std::map<int, int> counts = {{7, 8}, {8, 16}, {12, 11}, {24, 17}, {31, 10}, {32, 10}, {51, 45}};
    for (const auto& [table, count] : counts)
    {
        int names = 0;
        for (const BindingTable* part : tables[static_cast<size_t>(table - 1)])
            names += CountBindingTable(*part);
        EXPECT_EQ(names, count) << "table " << table;
    }
    ASSERT_FALSE(tables[8].empty());
    EXPECT_STREQ(tables[8].front()->names[0], "ZelvaEngine.OcclusionArea::INTERNAL_get_center");

    RecordAllRegistrations();
    const size_t core = CoreNamesInOrder().size();
    size_t ads = 0;
    for (size_t i = 0; i < gRecorded.size(); ++i)
        if (gRecorded[i].rfind("ZelvaEngine.Advertisements.ZelvaAdsInternal::", 0) == 0)
        {
            EXPECT_GE(i, core) << gRecorded[i];
            ++ads;
        }
    EXPECT_EQ(ads, 6u);
}
} // namespace

namespace
{
// Every core table is filled: 52 tables of 1,632 names; the legacy networking table holds its
// classes in the registration order of the engine (players, view IDs, pings, views, Network,
// bit streams, the master server, message infos).
TEST(CoreBindingTables, AllFiftyTwoCoreTablesHoldTheirNamesAndTheNetworkingClassesKeepTheirOrder)
{
    // The registration adds the scripting bridge's parts to the player's.
    AddPlayerScriptBindingTables();
    RecordAllRegistrations();
    const std::vector<std::vector<const BindingTable*>> tables = GetCoreBindingTables();
    ASSERT_EQ(tables.size(), 52u);
    size_t total = 0;
    for (size_t i = 0; i < tables.size(); ++i)
    {
        int names = 0;
        for (const BindingTable* part : tables[i])
            names += CountBindingTable(*part);
        EXPECT_GT(names, 0) << "table " << i + 1;
        total += static_cast<size_t>(names);
    }
    EXPECT_EQ(total, 1635u);

    std::vector<std::string> classes;
    for (const BindingTable* part : tables[47])
        for (int i = 0; part->names[i] != nullptr; ++i)
        {
            const std::string name = part->names[i];
            const std::string type = name.substr(0, name.find("::"));
            if (classes.empty() || classes.back() != type)
                classes.push_back(type);
        }
    EXPECT_EQ(classes, (std::vector<std::string>{
                           "ZelvaEngine.NetworkPlayer", "ZelvaEngine.NetworkViewID", "ZelvaEngine.Ping",
                           "ZelvaEngine.NetworkView", "ZelvaEngine.Network", "ZelvaEngine.BitStream",
                           "ZelvaEngine.MasterServer", "ZelvaEngine.NetworkMessageInfo"}));
}
} // namespace
