// The script API's bindings called from managed code: log entries and their modes, the log
// writer and the profiler, preferences and a refused write, system information and its
// format checks, math helpers and layer names.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/Director/Playable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/WindowsPlayer/Tests/ManagedProbeSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace monotest;

namespace
{
// SetUp installs this as the source of the company and product names, and TearDown takes it out
// again. The names are fixed, so the preferences' key path is the same in each test of the
// fixture.
bool ProbeNames(std::string& company, std::string& product)
{
    company = "Api Co";
    product = "Api Game";
    return true;
}

// A scripting manager over the binding test data folder with the probe assembly loaded, and the
// player's parts of the core tables registered when the runtime starts.
class ScriptApiTest : public testing::Test
{
protected:
    // Two lifetimes meet here. The runtime and the manager are made once and kept in statics,
    // while the log entries, the registry store and the names function are renewed before each
    // test. The skip checks come first, so that a skipped test touches none of it.
    void SetUp() override
    {
        SKIP_IF_MANAGED_RUNTIME_ENDED();
        // The fixture's first test starts the runtime, the others share it.
        if (!monotest::RuntimeStartedForTheFixtures())
            SKIP_IF_MANAGED_RUNTIME_STARTED();
        AddPlayerScriptBindingTables();
        ASSERT_TRUE(StartRuntime());
        // s_Manager is set before the load is judged, so a failed load is not tried again:
        // s_Result keeps the outcome, and each later test of the fixture stops at the same
        // assertion.
        if (s_Manager == nullptr)
        {
            s_Manager = MakeMonoManager({"ZelvaEngine.dll", "", "BindingsProbe.dll"});
            s_Result = s_Manager->ReloadAssembly();
        }
        ASSERT_EQ(s_Result, MonoManager::kAssembliesLoaded);
        // Cleared after the assemblies have loaded, so that the exact counts from CountLogged in a
        // test hold only what that test logged.
        LoggedEntries().clear();
        // mkdtemp writes the unique name over the X letters in place, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zelva-script-api-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Store = pattern;
        // The registry is redirected before a test body runs, so preferences written by a test
        // land in its own folder, which TearDown deletes.
        registry::SetStoreFolder(m_Store);
        SetPlayerPrefsNamesFunction(&ProbeNames);
    }
    // GoogleTest runs this even when SetUp ended early through a skip or a failed assertion, so
    // m_Store may not have been set yet and no step here may depend on a finished SetUp.
    void TearDown() override
    {
        SetPlayerPrefsNamesFunction(nullptr);
        registry::SetStoreFolder(std::string());
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing, so a
        // leftover folder does not fail the test.
        std::filesystem::remove_all(m_Store, ignored);
    }

    // Arguments follow Mono's calling convention: a value type is passed as the address of its
    // value, a reference type as the object pointer itself, with nullptr for a managed null. The
    // addressed variables have to live until the call returns, which is why the tests keep them in
    // locals.
    static MonoObject* Invoke(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::InvokeProbe(s_Manager->GetMonoClass("ScriptApiProbe", ""), method,
                                      std::move(arguments));
    }
    // For probe methods that return a managed string: the result is cast to MonoString without a
    // check, so a method returning another type must go through Invoke. Most tests pack many
    // results into one such string, parted by commas and bars.
    static std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(Invoke(method, std::move(arguments))));
    }
    static MonoString* String(const char* text) { return scripting_string_new(text); }

    std::string m_Store;
    // Shared by all tests, those of the derived PlayableBindingsTest included. No test deletes or
    // replaces it, since the class lookups of later tests go through it.
    static MonoManager* s_Manager;
    static int s_Result;
};
MonoManager* ScriptApiTest::s_Manager = nullptr;
int ScriptApiTest::s_Result = -1;

TEST_F(ScriptApiTest, ScriptLogLevelsCarryTheirModesAndADestroyedContextLogsWithoutOne)
{
    logcapture::ScopedCapture log;
    struct Case
    {
        int32_t level;
        int32_t mode;
    };
    // Each mode is one bit chosen by the level plus the common bit 0x4000. Level 0 gives 0x4400,
    // level 1 gives 0x4200, level 2 gives 0x4100 and level 7 gives 0x204000.
    const Case cases[] = {
        {0, 0x400 | 0x4000}, {1, 0x200 | 0x4000}, {2, 0x100 | 0x4000}, {7, 0x200000 | 0x4000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // A copy is needed because the argument list holds void*, to which the address of the
        // const table entry does not convert.
        int32_t level = c.level;
        log.Clear();
        Invoke("LogAtLevel", {&level, String("level entry"), nullptr});
        // Fatal on purpose: the next checks read entry 0, which has to exist.
        ASSERT_EQ(log.Size(), 1u) << c.level;
        EXPECT_EQ(log.Entries()[0].mode, c.mode) << c.level;
        EXPECT_EQ(log.Entries()[0].message, "level entry");
    }

    // A wrapper whose native object is gone logs with no context.
    MonoClass* scriptable = s_Manager->GetBuiltinMonoClass("ScriptableObject", "ZelvaEngine", true);
    ASSERT_NE(scriptable, nullptr);
    MonoObject* dead = scripting_object_new(scriptable);
    // The test makes no native object for 4242, so the wrapper's ID leads nowhere. The entry must
    // then show 0, which proves that the ID is not simply copied from the wrapper.
    Scripting::SetInstanceIDOnScriptingWrapper(dead, 4242);
    log.Clear();
    int32_t level = 0;
    Invoke("LogAtLevel", {&level, String("no context"), dead});
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
}

TEST_F(ScriptApiTest, TheLogWriterAddsNoLineEndAndTheProfilerStaysOff)
{
    testing::internal::CaptureStdout();
    Invoke("WriteToLog", {String("abc")});
    Invoke("WriteToLog", {nullptr});
    // One exact comparison covers both calls: the first adds no line end after its text, and the
    // null text adds nothing at all.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc");

    EXPECT_EQ(Call("Profiling"), "False|True|True|0|True");
    EXPECT_EQ(CountLogged("Profiler is not supported in this build"), 2);
}

// A GUI module that keeps its developer console's state.
class ConsoleGUI : public IIMGUI
{
public:
    bool DoOnGUIPass(ObjectGUIState&, int, int, MonoMethod*, int32_t) override { return false; }
    void AddGUIObject(ListNode<Behaviour>&) override {}
    // Counts calls and leaves m_Visible alone, so a test can tell clearing the console from hiding
    // it.
    void ClearDeveloperConsole() override { ++m_Clears; }
    bool IsDeveloperConsoleVisible() const override { return m_Visible; }
    void SetDeveloperConsoleVisible(bool visible) override { m_Visible = visible; }
    int m_Clears = 0;
    bool m_Visible = false;
};

TEST_F(ScriptApiTest, TheDeveloperConsoleIsTheGUIModulesAndHiddenWithoutIt)
{
    // A managed bool is one byte and is passed by address, so changing this variable later changes
    // the argument of the next call.
    uint8_t show = 1;
    // The player's own GUI module may be installed in this program: it steps aside.
    IIMGUI* installed = GetIIMGUI();
    SetIIMGUI(nullptr);
    EXPECT_EQ(Call("DeveloperConsole", {&show}), "False");

    ConsoleGUI gui;
    SetIIMGUI(&gui);
    EXPECT_EQ(Call("DeveloperConsole", {&show}), "True");
    EXPECT_EQ(gui.m_Clears, 1);
    EXPECT_TRUE(gui.m_Visible);
    show = 0;
    EXPECT_EQ(Call("DeveloperConsole", {&show}), "False");
    // The count goes from 1 to 2 although this call hides the console: the probe clears it
    // whichever state it asks for.
    EXPECT_EQ(gui.m_Clears, 2);
    // gui is a local, so the global pointer must not outlive it. The checks above are EXPECTs,
    // which do not return early, so a failed one still reaches this line.
    SetIIMGUI(installed);
}

TEST_F(ScriptApiTest, PreferencesAreStoredUnderTheHashedNameAndARefusedWriteRaises)
{
    EXPECT_EQ(Call("Preferences"), "5,-1,1500000,True|False,False");
    // The hashed name: djb2 with XOR over the signed bytes ("a" gives 177604).
    PlayerPrefs::SetInt("a", 9);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // Worked through for "a": 5381 * 33 = 177573, and XOR with the character code 97 gives 177604.
    // The stored name is the key, then "_h", then that hash in decimal.
    EXPECT_TRUE(
        registry::QueryValue(registry::kCurrentUser, PlayerPrefs::GetKeyPath(), "a_h177604", type, data));
    EXPECT_EQ(data.size(), 4u);

    // The store cannot replace its values file: the key opens, the value is refused.
    const std::string values =
        registry::GetKeyFolder(registry::kCurrentUser, PlayerPrefs::GetKeyPath()) + "/.values";
    // The file has to go first, because a directory cannot be created where a regular file stands.
    // The inner folder keeps the new directory from being empty, so neither a plain remove nor a
    // rename of a file over it can succeed.
    std::filesystem::remove(values);
    std::filesystem::create_directories(values + "/blocked");
    EXPECT_EQ(Call("RefusedPreference"), "ZelvaEngine.PlayerPrefsException:Could not store preference value|"
                                         "ZelvaEngine.PlayerPrefsException:Could not store preference value");
}

TEST_F(ScriptApiTest, SystemInfoChecksItsFormatsAndAnswersForADesktop)
{
    const std::string rtError =
        "System.ArgumentException:Failed SupportsRenderTextureFormat; format is not a valid "
        "RenderTextureFormat";
    const std::string texError =
        "System.ArgumentException:Failed SupportsTextureFormat; format is not a valid "
        "TextureFormat";
    const std::string result = Call("Machine");
    // Cuts the text before "|3,", leaving the six format answers. Should the marker be missing,
    // find gives npos and substr returns the whole text, so the comparison fails and prints all of
    // it.
    EXPECT_EQ(result.substr(0, result.find("|3,")),
              rtError + "|" + rtError + "|False|" + texError + "|" + texError + "|False");
    EXPECT_NE(result.find("|3,False,False,False,False|True,True,True"), std::string::npos) << result;
}

// A screen manager of fixed size with two modes, whose cursor settings are plain values.
class ProbeScreenManager : public ScreenManager
{
public:
    int GetWidth() override { return 800; }
    int GetHeight() override { return 600; }
    // Ignores its argument. The mode count 2 and the 1920x1080@144 entry expected from the probe
    // come from this list, while 800x600 is the fixed size above and is not one of the modes.
    std::vector<Resolution> GetResolutions(int) override { return {{640, 480, 60}, {1920, 1080, 144}}; }
    bool GetShowCursor() override { return m_Visible; }
    void SetShowCursor(bool visible) override { m_Visible = visible; }
    int GetCursorLockMode() override { return m_Lock; }
    void SetCursorLockMode(int mode) override { m_Lock = mode; }
    bool m_Visible = true;
    int m_Lock = 0;
};

TEST_F(ScriptApiTest, ScreenAndCursorReachTheScreenManager)
{
    // The test uses this pointer only up to ReleaseScreenManager and never deletes it itself. The
    // checks between are EXPECTs, so a mismatch does not skip the release.
    ProbeScreenManager* screen = new ProbeScreenManager();
    SetScreenManager(screen);
    EXPECT_EQ(Call("ScreenAndCursor"), "2,1920x1080@144,800x600|800,600,False,True,False,-1|False,Confined");
    // Two requests for full screen leave one pending; the resolution request waits for the player.
    EXPECT_EQ(screen->GetRequestedFullscreen(), 1);
    EXPECT_EQ(screen->GetRequestedWidth(), -1);
    Invoke("RequestResolution");
    // The width was still -1 before this request, so 1024 can only come from it.
    EXPECT_EQ(screen->GetRequestedWidth(), 1024);
    EXPECT_EQ(screen->GetRequestedRefreshRate(), 75);
    EXPECT_TRUE(screen->GetIsOrientationEnabled(4));
    ReleaseScreenManager();
}

TEST_F(ScriptApiTest, MathHelpersAndLayerNamesFollowTheirEdgeRules)
{
    EXPECT_EQ(Call("MathAndLayers"),
              "0,1,8,8,4,True,True|0,0,0,1000000|0,0,707107,707107|0,0,-2000000,2000000|0,0,0,1000000|"
              "True|True,False,4000000|False,255,255,True,255,128|500000|[],-1");
    // The edge cases are checked twice over: the text above holds the values returned, and these
    // counts show that each message was logged exactly once.
    EXPECT_EQ(CountLogged("Layer index out of bounds"), 1);
    EXPECT_EQ(CountLogged("Look rotation viewing vector is zero"), 1);
}
} // namespace

namespace
{
class PlayableBindingsTest : public ScriptApiTest
{
protected:
    // The counterpart of Call for the PlayableProbe class, using the manager that the base fixture
    // loaded.
    static std::string CallPlayable(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::CallProbe(s_Manager->GetMonoClass("PlayableProbe", ""), method,
                                    std::move(arguments));
    }
};

TEST_F(PlayableBindingsTest, GraphsConnectRefuseAnOccupiedOutputSpreadTimeAndStateAndReleaseOnce)
{
    // Run before counting so that playables released by earlier tests are deleted now. Otherwise
    // the later run would delete them too and upset the difference.
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    // Only a baseline: playables that other tests left alive may be in the list, so the end is
    // compared with live + 4 (five made, one released) and not with a fixed number.
    const size_t live = GetDirectorManager().GetLivePlayables().size();
    EXPECT_EQ(CallPlayable("Graph"),
              "True,1,2,True,True|True,False,1,True,True|True,True,True,True,True|2,True,True|"
              "True,True,2|1,True,1,Paused,True|1,True|0,True|"
              "System.NullReferenceException:GetRef,"
              "System.ArgumentException:The results list cannot be null");
    EXPECT_EQ(
        CountLogged("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                    "Disconnect it first"),
        1);
    EXPECT_EQ(CountLogged("Attempt to disconnect invalid input (2)"), 1);
    // Released playables wait for the next phase run, which deletes them.
    // Five were made and one released.
    ASSERT_NE(gPlayerLoopCallbacks[kPlayerLoopDirectorPhase2], nullptr);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(GetDirectorManager().GetLivePlayables().size(), live + 4);
}

TEST_F(PlayableBindingsTest, TimeAndStateReachEachPlayableOfACycleOnce)
{
    // The graph loops back on itself, so a walk that did not notice visited playables would never
    // end.
    EXPECT_EQ(CallPlayable("Cycle"), "True|1,1,1,1,Paused|1,1,1");
}

TEST_F(PlayableBindingsTest, AClassOverridingOnlyPrepareFrameStopsTimeAndStateAndTheFrameStructKeepsItsLayout)
{
    EXPECT_EQ(CallPlayable("PrepareOnly"), "0,0,Paused,Playing,0");
    EXPECT_EQ(CallPlayable("FrameDataLayout"), "0,8,16,24");
}

// A director player made through the object factory (the class itself is registered abstract).
DirectorPlayer* ProduceDirectorPlayer()
{
    // The record belongs to the whole process and is not put back. Repeated calls write the same
    // values, so the function can be used any number of times. The caller checks the result for
    // null and destroys the object with DestroySingleObject.
    if (Object::RTTI* record = Object::ClassIDToRTTI(DirectorPlayer::GetClassIDStatic()); record != nullptr)
    {
        record->factory = &ObjectProducer<DirectorPlayer, false>::Produce;
        record->size = static_cast<int32_t>(sizeof(DirectorPlayer));
    }
    return static_cast<DirectorPlayer*>(
        Object::Produce(DirectorPlayer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A second scripting manager (the sample builder makes one) takes the manager slot; made and
// destroyed, it leaves the wrappers of the manager in use to that manager's class maps.
TEST_F(PlayableBindingsTest, AnotherScriptingManagerLeavesTheWrappersOfTheManagerInUse)
{
    Object* inUse = GetManagerPtrFromContext(ManagerContext::kMonoManager);
    ASSERT_EQ(inUse, s_Manager);
    Object* other = Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(other, nullptr);
    // Making the second manager moved the slot, so the first one is put back before a wrapper is
    // asked for. From here both managers exist while the slot names the one in use.
    StoreManagerInContext(ManagerContext::kMonoManager, inUse);
    DirectorPlayer* made = ProduceDirectorPlayer();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(Scripting::ScriptingWrapperFor(made), nullptr) << "after another manager was made";

    Object::DestroySingleObject(other);
    // Destroying the other manager must not clear a slot that no longer points at it.
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kMonoManager), inUse);
    // A new object is used because made already has its wrapper; this one has to get its wrapper
    // after the destruction.
    DirectorPlayer* later = ProduceDirectorPlayer();
    ASSERT_NE(later, nullptr);
    EXPECT_NE(Scripting::ScriptingWrapperFor(later), nullptr) << "after the other manager was destroyed";
    Object::DestroySingleObject(made);
    Object::DestroySingleObject(later);
}

TEST_F(PlayableBindingsTest, ScriptCallbacksRunInTheFramesPassesAndPlainGraphsGoToTheWorkers)
{
    DirectorPlayer* player = ProduceDirectorPlayer();
    ASSERT_NE(player, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(player);
    ASSERT_NE(wrapper, nullptr);

    // Prepared once at bind, then each frame: advance, prepare, process with the user data.
    EXPECT_EQ(CallPlayable("PlayScripted", {wrapper}), "P0;");
    DirectorPlayerData* data = player->GetPlayerData();
    ASSERT_NE(data, nullptr);
    // The callback index decides where the graph may run: a scripted root has one above 0 and
    // workerSafe is false, while the plain root below has -1 and workerSafe is true.
    EXPECT_GT(data->rootPlayables[0]->GetCallbackIndex(), 0);
    EXPECT_FALSE(data->frameData.workerSafe);
    // These two slots stand in for one frame. The log grows from "P0;", written at bind, by one
    // prepare and one process entry, "P1;F1:data;".
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_EQ(CallPlayable("ScriptedLog"), "P0;P1;F1:data;");

    // A class overriding none of the callbacks needs no main thread.
    EXPECT_EQ(CallPlayable("PlayPlain", {wrapper}), "1,True");
    // Fetched again, since the second play call may have given the player other data.
    data = player->GetPlayerData();
    EXPECT_EQ(data->rootPlayables[0]->GetCallbackIndex(), -1);
    EXPECT_TRUE(data->frameData.workerSafe);
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    ASSERT_EQ(GetDirectorManager().GetWorkerEntries(2).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetWorkerEntries(2)[0].data, data);
    EXPECT_TRUE(GetDirectorManager().GetMainThreadEntries(2).empty());
    Object::DestroySingleObject(player);
    // The worker list was filled by the previous run and held this player's data. After the
    // destruction the phase has to run once more, and the list must then come out empty.
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    EXPECT_TRUE(GetDirectorManager().GetWorkerEntries(2).empty());
}

TEST_F(PlayableBindingsTest, UnloadingTheScenesReleasesEveryLivePlayable)
{
    EXPECT_EQ(CallPlayable("Keep"), "1");
    CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    // A lower bound, because earlier tests may have left playables alive. After the unload the
    // list must be empty, theirs included.
    EXPECT_GE(GetDirectorManager().GetLivePlayables().size(), 2u);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_TRUE(GetDirectorManager().GetLivePlayables().empty());
    // Relies on Keep having run earlier in this test: the managed reference is still held, but its
    // playable has been released, so using it raises.
    EXPECT_EQ(CallPlayable("KeptAfterRelease"), "System.NullReferenceException:GetRef");
}

TEST_F(PlayableBindingsTest, ADirectorPlayerBindsItsRootToThePlayerMarkAndKeepsItsTime)
{
    if (Object::RTTI* record = Object::ClassIDToRTTI(DirectorPlayer::GetClassIDStatic()); record != nullptr)
    {
        record->factory = &ObjectProducer<DirectorPlayer, false>::Produce;
        record->size = static_cast<int32_t>(sizeof(DirectorPlayer));
    }
    DirectorPlayer* player = static_cast<DirectorPlayer*>(
        Object::Produce(DirectorPlayer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(player, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(player);
    ASSERT_NE(wrapper, nullptr);
    // The root's output holds the player mark (seen as null), which a later connection may replace.
    EXPECT_EQ(CallPlayable("Player", {wrapper}), "True,GameTime|True,1,True,True|True|True");
    EXPECT_EQ(CountLogged("The playable you are trying to bind is null."), 1);
    // Comes last because the wrapper passed to the probe belongs to this player.
    Object::DestroySingleObject(player);
}
} // namespace
