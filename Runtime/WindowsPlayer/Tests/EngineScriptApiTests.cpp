// The texture, material and camera bindings inside the engine started on the null device over
// the sample data, as the player starts it: scripts make textures, materials and cameras and
// meet the bindings' checks and messages.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/WindowsPlayer/ScriptBindings/ScriptApiBindings.h"
#include "Runtime/WindowsPlayer/Tests/ManagedProbeSupport.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using monotest::CountLogged;
using monotest::LoggedEntries;

namespace
{
class EngineScriptApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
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
        ASSERT_TRUE(BuildSampleGame(options, error)) << error;
        AddPlayerScriptBindingTables();
        const PlayerMonoPaths mono = MakePlayerMonoPaths(m_Folder);
        ASSERT_TRUE(
            LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
            << GetErrorDetails();
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Folder, m_Folder)) << GetErrorDetails();
        ASSERT_TRUE(InitializeGfxDevice(IsBatchmode()));
        ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();
        m_CacheFolder = GetTemporaryCachePath();
        MonoAssembly* probe = gMonoFunctions.mono_domain_assembly_open(
            gMonoFunctions.mono_domain_get(),
            (std::string(ZELVA_BINDINGS_TEST_DATA) + "/Managed/BindingsProbe.dll").c_str());
        ASSERT_NE(probe, nullptr);
        m_Probe = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_assembly_get_image(probe), "",
                                                      "EngineApiProbe");
        ASSERT_NE(m_Probe, nullptr);
        LoggedEntries().clear();
    }
    void TearDown() override
    {
        PlayerCleanupOnce();
        RuntimeCleanup();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        std::filesystem::remove_all(m_CacheFolder, ignored);
        std::filesystem::remove(std::filesystem::path(m_CacheFolder).parent_path(), ignored);
    }

    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::CallProbe(m_Probe, method, std::move(arguments));
    }

    std::string m_Folder;
    std::string m_CacheFolder;
    MonoClass* m_Probe = nullptr;
};

TEST_F(EngineScriptApiTest, TexturesCheckBlocksRawDataMipLevelsAndImagesWithTheirMessages)
{
    EXPECT_EQ(
        Call("Textures"),
        "4,200,7|16|ZelvaEngine.ZelvaException:LoadRawTextureData: not enough data provided (will result in "
        "overread).|loaded,0|ZelvaEngine.ZelvaException:Failed to create texture because of invalid "
        "parameters.|0,True|False,8x8,RGB24|True,8,ARGB32,True,False|0|"
        "ZelvaEngine.ZelvaException:Texture '' is not readable, the texture memory can not be accessed from "
        "scripts. You can make the texture readable in the Texture Import Settings.|2,True,True|True,True|5,16,True");
    EXPECT_EQ(CountLogged("Texture atlas needs textures to have Readable flag set!"), 1);
    EXPECT_EQ(CountLogged("SetPixels32 failed: array of size 3 cannot contain 2x2 area"), 1);
    EXPECT_EQ(CountLogged("SetPixels32 failed: invalid miplevel, must be between 0 and 1"), 1);
    EXPECT_EQ(CountLogged("GetPixels32 failed: invalid miplevel, must be between 0 and 5"), 1);
}

TEST_F(EngineScriptApiTest, MaterialsRefusePassesOutOfRangeCopyKeywordsAndLerpTheStartFloats)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(shader);
    ASSERT_NE(wrapper, nullptr);
    const std::string result = Call("Materials", {wrapper});
    const int passes = shader->GetPassCount();
    EXPECT_EQ(result, std::to_string(passes) +
                          ",False,False|PROBE_A PROBE_B,True,Probe|True,True|"
                          "System.NullReferenceException:|True|True,False,False,1,1,True,True");
    const std::string name = shader->GetName();
    EXPECT_EQ(CountLogged("Trying to access pass " + std::to_string(passes) + ", but material '" + name +
                          "' subshader (0) has only " + std::to_string(passes) + " valid passes."),
              1);
    EXPECT_EQ(CountLogged("Trying to access pass -1"), 1);
    EXPECT_EQ(CountLogged("Trying to copy properties from null material."), 1);
}

TEST_F(EngineScriptApiTest, CamerasAreListedByDepthAndRefuseShortArraysAndWrongCullDistances)
{
    EXPECT_EQ(Call("Cameras"),
              "2,2,True,True|2,True,True,True|System.ArgumentException:Passed in array to fill "
              "with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount "
              "to get the needed size.|System.NullReferenceException:(null)|"
              "ZelvaEngine.ZelvaException: Array needs to contain exactly 32 floats for "
              "layerCullDistances.|System.NullReferenceException:(null)|True,32|True|True,True");
    EXPECT_EQ(CountLogged("Camera to copy from must not be null"), 1);
}
TEST_F(EngineScriptApiTest, NullArraysAndStringsGiveTheBindingsMessagesAndChangeNothing)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Call("NullInputs", {Scripting::ScriptingWrapperFor(shader)}),
              "9|ZelvaEngine.ZelvaException:LoadRawTextureData: not enough data provided (will result in "
              "overread).|0|0|[]|False|True");
    EXPECT_EQ(CountLogged("SetPixels32 failed: array of size 0 cannot contain 2x2 area"), 1);
    EXPECT_EQ(CountLogged("Invalid color buffer count for SetTargetBuffers"), 1);
}
// The resources table of the sample with the probe's entries: two texts under "probe/", one
// under "probes/" (outside that folder), one of them holding a zero byte, and a game object.
class ResourcesScriptApiTest : public EngineScriptApiTest
{
protected:
    void SetUp() override
    {
        EngineScriptApiTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Resources =
            gMonoFunctions.mono_class_from_name(scripting_class_get_image(m_Probe), "", "ResourcesApiProbe");
        ASSERT_NE(m_Resources, nullptr);
        ResourceManager* resources = GetResourceManager();
        ASSERT_NE(resources, nullptr);
        auto text = [](const char* name, const std::string& bytes)
        {
            auto* asset = static_cast<TextAsset*>(
                Object::Produce(TextAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->Reset();
            asset->SetName(name);
            asset->AssignScript(bytes);
            return PPtr<Object>(asset);
        };
        ResourceManager::Container& table = resources->GetContainer();
        table.emplace("probe/zero", text("Probe Zero", std::string("ab\0cd", 5)));
        table.emplace("probe/more", text("Probe More", "more"));
        table.emplace("probes/other", text("Probes Other", "other"));
        table.emplace("probe/holder", PPtr<Object>(&CreateGameObject("Probe Holder", "Transform", nullptr)));
        LoggedEntries().clear();
    }
    std::string CallResources(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::CallProbe(m_Resources, method, std::move(arguments));
    }
    MonoClass* m_Resources = nullptr;
};

TEST_F(ResourcesScriptApiTest, NullPathsAndTypesRaiseInTheirOrderAndBuiltinNamesAreChecked)
{
    EXPECT_EQ(
        CallResources("Checks"),
        "System.ArgumentException:Input path is null.|System.ArgumentException:Input path is null.|"
        "System.NullReferenceException:(null)|System.NullReferenceException:(null)|null|"
        "System.ArgumentException:Invalid path|System.NullReferenceException:(null)|null|null|True|unloaded");
    EXPECT_EQ(CountLogged("The resource missing.shader could not be loaded from the resource file!"), 1);
}

TEST_F(ResourcesScriptApiTest, LoadIsCaseBlindFindsComponentsAndLoadAllKeepsToTheFolder)
{
    EXPECT_EQ(CallResources("Loading"),
              std::string("Sample Readme,True,null,Sample Readme|True,Probe Holder,True|") +
                  "2,Probe More;Probe Zero;,4,0,Object[]");
}

TEST_F(ResourcesScriptApiTest, TextStopsAtAZeroByteWhileBytesKeepIt)
{
    // A text asset without its native object raises the empty null reference for both.
    EXPECT_EQ(CallResources("Texts"), std::string("ab,2,5,0,c|") + kSampleReadmeText +
                                          "|System.NullReferenceException:,System.NullReferenceException:");
}

TEST_F(ResourcesScriptApiTest, RequestsForNothingAreDoneAtOnceAndNegativePrioritiesAreRefused)
{
    EXPECT_EQ(CallResources("Operations"),
              "True,True,null|Sample Readme,0,3,True|True|"
              "System.NullReferenceException:GetRef|System.NullReferenceException:GetRef");
    // The negative value is refused before the operation is looked for: logged for both.
    EXPECT_EQ(CountLogged("Priority can't be set to negative value"), 2);
}

TEST_F(ResourcesScriptApiTest, ApplicationClampsScreenshotsRefusesUnknownScenesAndASecondAuthorization)
{
    const char* argv[] = {"zelva_runner", "-batchmode", "-novalue"};
    SetupArgv(3, argv);
    for (const auto& [factor, expected] : {std::pair{40, 16}, {-3, 0}, {5, 5}})
    {
        int32_t value = factor;
        CallResources("Screenshot", {&value});
        EXPECT_TRUE(IsScreenshotRequested());
        EXPECT_EQ(GetRequestedScreenshotSuperSize(), expected) << factor;
    }
    EXPECT_EQ(CallResources("Application"),
              "True,0|True|False,True,False|3:probe entry;|0|2,False,False,True,True,5.2.3f1|"
              "2,True,False,True,False|Engine Api Test");
    EXPECT_EQ(
        CountLogged(
            "Scene 'No Such Scene' (-1) couldn't be loaded because it has not been added to the build "
            "settings or the asset bundle has not been loaded.\nTo add a scene to the build settings use "
            "the menu File->Build Settings..."),
        1);
    EXPECT_EQ(CountLogged("A RequestUserAuthorization is already pending."), 1);
    EXPECT_EQ(CountLogged("External Call: alert(1)"), 1);
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(false);

    InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    CallResources("QuitAndCancel");
    EXPECT_FALSE(input->GetShouldQuit());
    CallResources("Quit");
    EXPECT_TRUE(input->GetShouldQuit());
    input->SetShouldQuit(false);
}

TEST_F(ResourcesScriptApiTest, ListenersAreCalledInOrderPastOneThatThrows)
{
    const BindingTable& table = GetApplicationStateBindingTable();
    typedef void (*Invoke)(MonoObject*, uintptr_t, MonoArray*);
    Invoke invoke = nullptr;
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::string(table.names[i]) == "ZelvaEngine.WeakListenerBindings::InvokeCallbacks")
            invoke = reinterpret_cast<Invoke>(const_cast<void*>(table.functions[i]));
    ASSERT_NE(invoke, nullptr);
    MonoObject* target = probetest::InvokeProbe(m_Resources, "NewListenerTarget");
    ASSERT_NE(target, nullptr);
    const uint32_t handle =
        gMonoFunctions.mono_gchandle_new(probetest::InvokeProbe(m_Resources, "ListenerMethods"), 0);
    int32_t seven = 7, eight = 8;
    invoke(target, handle,
           reinterpret_cast<MonoArray*>(probetest::InvokeProbe(m_Resources, "ListenerArguments", {&seven})));
    invoke(nullptr, handle,
           reinterpret_cast<MonoArray*>(probetest::InvokeProbe(m_Resources, "ListenerArguments", {&eight})));
    gMonoFunctions.mono_gchandle_free(handle);
    EXPECT_EQ(CallResources("ListenerCalls", {target}), "A7C7");
    EXPECT_EQ(CountLogged("listener fault 7"), 1);
    EXPECT_EQ(CountLogged("Error Invoking ZelvaEvent"), 1);
    EXPECT_EQ(CountLogged("listener fault 8"), 0);
}
} // namespace
