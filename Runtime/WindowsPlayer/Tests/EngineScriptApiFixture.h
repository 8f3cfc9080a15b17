/*
 * Brings the whole engine up for each test and takes it down again. SetUp builds the game data,
 * loads Mono from it, starts the engine in two stages around the creation of the graphics device
 * and finds the probe class; tests then reach managed code through Call and CallOn, which return
 * the probe's answer as a string. The order of the stages matters, since each uses what the one
 * before has made.
 */
#pragma once
// The engine started on the null device over a freshly built sample data folder, as the
// player starts it, with the probe assembly of the script-API tests loaded: the fixture of
// the tests that call the engine's bindings from managed code.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/WindowsPlayer/Tests/ManagedProbeSupport.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A named namespace: every test file that includes it shares the one fixture class, which
// gtest requires of the tests of one suite.
namespace scriptapitest
{
using monotest::LoggedEntries;

class EngineScriptApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp at once, so m_Started stays false and TearDown knows that
        // there is nothing to undo.
        SKIP_IF_PLAYER_RAN_BEFORE();
        m_Started = true;
        // A writable array, because mkdtemp replaces the X characters in place and returns a
        // pointer into it; m_Folder takes a copy before the array goes out of scope.
        char pattern[] = "/tmp/zelva-engine-api-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_Folder = made;
        const char* argv[] = {"zelva_runner", "-batchmode"};
        SetupArgv(2, argv);
        SetIsBatchmode(true);
        ClearErrorDetails();
        RuntimeInitialize();
        SampleGameOptions options;
        options.dataFolder = m_Folder;
        options.productName = "Engine Api Test";
        options.engineAssembly = std::string(ZELVA_BINARY_DIR) + "/managed/ZelvaEngine.dll";
        options.monoRuntime = std::string(ZELVA_BINARY_DIR) + "/lib/libmono.so";
        std::string error;
        // The data folder has to be complete first: the Mono paths below are made from it.
        ASSERT_TRUE(BuildSampleGame(options, error)) << error;
        AddPlayerScriptBindingTables();
        const PlayerMonoPaths mono = MakePlayerMonoPaths(m_Folder);
        ASSERT_TRUE(
            LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
            << GetErrorDetails();
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Folder, m_Folder)) << GetErrorDetails();
        ASSERT_TRUE(InitializeGfxDevice(IsBatchmode()));
        ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();
        // Kept now, while the engine runs, because TearDown needs the path after the engine has
        // been shut down.
        m_CacheFolder = GetTemporaryCachePath();
        MonoAssembly* probe = gMonoFunctions.mono_domain_assembly_open(
            gMonoFunctions.mono_domain_get(),
            (std::string(ZELVA_BINDINGS_TEST_DATA) + "/Managed/BindingsProbe.dll").c_str());
        ASSERT_NE(probe, nullptr);
        m_ProbeImage = gMonoFunctions.mono_assembly_get_image(probe);
        m_Probe = gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "EngineApiProbe");
        ASSERT_NE(m_Probe, nullptr);
        // Drops what the start-up logged, so a test sees its own entries alone.
        LoggedEntries().clear();
    }
    void TearDown() override
    {
        // gtest calls TearDown also after a skipped or failed SetUp.
        if (!m_Started)
            return;
        PlayerCleanupOnce();
        RuntimeCleanup();
        playeronce::EndPlayerOfTest();
        // With an error code the filesystem calls do not throw, so a folder that cannot be removed
        // does not fail the test. The last call is not recursive and removes the cache folder's
        // parent only when it is empty.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        std::filesystem::remove_all(m_CacheFolder, ignored);
        std::filesystem::remove(std::filesystem::path(m_CacheFolder).parent_path(), ignored);
    }

    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::CallProbe(m_Probe, method, std::move(arguments));
    }

    // A method of another probe class of the probe assembly.
    std::string CallOn(const char* probeClass, const char* method, std::vector<void*> arguments = {})
    {
        MonoClass* klass = gMonoFunctions.mono_class_from_name(m_ProbeImage, "", probeClass);
        // EXPECT and not ASSERT, which would need a function returning void. An unknown class
        // therefore fails the test and yields an empty string.
        EXPECT_NE(klass, nullptr) << probeClass;
        return klass != nullptr ? probetest::CallProbe(klass, method, std::move(arguments)) : std::string();
    }

    std::string m_Folder;
    std::string m_CacheFolder;
    bool m_Started = false;
    MonoImage* m_ProbeImage = nullptr;
    MonoClass* m_Probe = nullptr;
};
} // namespace scriptapitest

using scriptapitest::EngineScriptApiTest;
