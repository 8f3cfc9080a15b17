// The texture, material and camera bindings inside the engine started on the null device over
// the sample data, as the player starts it: scripts make textures, materials and cameras and
// meet the bindings' checks and messages.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h" // before the billboard asset, which uses it
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Tests/LightProbeGrid.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Tests/ComputeTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Tests/ByteBufferTestDevice.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Lighting/LightingScriptBindings.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/WindowsPlayer/Tests/EngineScriptApiFixture.h"
#include "Runtime/WindowsPlayer/Tests/ManagedProbeSupport.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using monotest::CountLogged;
using monotest::LoggedEntries;

namespace
{

// The probe joins its readings into one string with bars between the groups, so one comparison
// covers values, flags and exception texts together. A raised exception appears in its group as
// type, colon and message. A change in the probe's order of calls has to be carried into this
// string by hand.
TEST_F(EngineScriptApiTest, TexturesCheckBlocksRawDataMipLevelsAndImagesWithTheirMessages)
{
    EXPECT_EQ(
        Call("Textures"),
        "4,200,7|16|ZelvaEngine.ZelvaException:LoadRawTextureData: not enough data provided (will result in "
        "overread).|loaded,0|ZelvaEngine.ZelvaException:Failed to create texture because of invalid "
        "parameters.|0,True|False,8x8,RGB24|True,8,ARGB32,True,False|0|"
        "ZelvaEngine.ZelvaException:Texture '' is not readable, the texture memory can not be accessed from "
        "scripts. You can make the texture readable in the Texture Import "
        "Settings.|2,True,True|True,True|5,16,True");
    EXPECT_EQ(CountLogged("Texture atlas needs textures to have Readable flag set!"), 1);
    // A 2x2 area takes 2 * 2 = 4 colours, so an array of three is one short and is refused. The
    // count of exactly one also catches a check that reports the same call twice.
    EXPECT_EQ(CountLogged("SetPixels32 failed: array of size 3 cannot contain 2x2 area"), 1);
    // A 2x2 texture with its full chain has the levels 2x2 and 1x1, numbered 0 and 1, and those
    // are the bounds the message gives. The next message speaks of 0 to 5, which are the six
    // levels of a chain such as 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(CountLogged("SetPixels32 failed: invalid miplevel, must be between 0 and 1"), 1);
    EXPECT_EQ(CountLogged("GetPixels32 failed: invalid miplevel, must be between 0 and 5"), 1);
}

// The device texture is made outside the engine and handed in as a bare number, so the test
// follows that number: managed call, wrapper, native texture, and then the ID map under the
// texture's own ID. The texture reads as not uploaded, since its pixels did not come from the
// engine.
TEST_F(EngineScriptApiTest, AnExternalNativeTextureTakesTheTexturesDeviceID)
{
    // Arguments of value type go to the managed method as pointers to their values, so the number
    // needs a variable that outlives the call. It has 64 bits, the width of a native pointer in a
    // 64-bit player.
    int64_t native = 0x5eed;
    MonoObject* wrapper = probetest::InvokeProbe(m_Probe, "ExternalTexture", {&native});
    Texture2D* texture = ScriptingObjectOf<Texture2D>(wrapper);
    ASSERT_NE(texture, nullptr);
    // Both pointers are asserted before the query below dereferences them; an EXPECT would carry
    // on after the failure and crash the test program instead of reporting.
    ASSERT_NE(TextureIdMap::Get(), nullptr);
    EXPECT_EQ(TextureIdMap::Get()->QueryNativeTexture(texture->GetTextureID()), 0x5eed);
    EXPECT_FALSE(texture->GetIsUploaded());
    EXPECT_EQ(Call("DestroyedExternalTexture"), "System.NullReferenceException:");
}

TEST_F(EngineScriptApiTest, HostileInputsEndInTheirMessagesAndLeaveTheObjects)
{
    // The built-in clear shader gives the probe something to build a material on without any asset
    // of the sample. It crosses into managed code as its scripting wrapper, not as the native
    // pointer.
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    // A null property name writes nothing and missing properties read as zeros; texture calls
    // outside the texture, its levels or its array end in the texture's messages; undecodable
    // images give the 8x8 error image.
    EXPECT_EQ(Call("HostileInputs", {Scripting::ScriptingWrapperFor(shader)}),
              "True,False,True,True,True,True,True,True|1|False,False,0|33,4x4,4,4,False,False,True|"
              "False,False,False,8x8,RGB24");
    // The area message with 65536x65536 covers an overflow: the product is 2^32, which is 0 in
    // 32-bit arithmetic, so a check on a wrapped product would let an array of four through. The
    // rectangle message shows its sum, 3 + 2 = 5 against a width of 4. At least one entry is asked
    // for, because several probe calls may end in the same message, and the streamed text names
    // the one that is absent.
    for (const char* message :
         {"Invalid mip level", "Texture rectangle is out of bounds", "Width and height must be positive",
          "Array size must be at least width*height",
          "SetPixels32 failed: array of size 4 cannot contain 65536x65536 area",
          "SetPixels32 failed: invalid miplevel, must be between 0 and 1",
          "Texture rectangle is out of bounds (3 + 2 > 4)", "Texture has out of range width / height",
          "TextureFormat is invalid!", "Negative read pixels rectangle width|height",
          "Trying to read pixels out of bounds"})
        EXPECT_GE(CountLogged(message), 1) << message;
}

// The material is built by the probe on the clear shader, and the refusals are checked from both
// sides: the returned string shows what the script saw, the log counts show what the bindings
// reported.
TEST_F(EngineScriptApiTest, MaterialsRefusePassesOutOfRangeCopyKeywordsAndLerpTheStartFloats)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(shader);
    ASSERT_NE(wrapper, nullptr);
    const std::string result = Call("Materials", {wrapper});
    // The pass count is read from the shader and put into the expected texts, so the test still
    // holds when the built-in shader gains or loses a pass.
    const int passes = shader->GetPassCount();
    EXPECT_EQ(result, std::to_string(passes) +
                          ",False,False|PROBE_A PROBE_B,True,Probe|True,True|"
                          "System.NullReferenceException:|True|True,False,False,1,1,True,True");
    const std::string name = shader->GetName();
    // The index refused here equals the pass count, the first one past the end: with two passes
    // the valid indices are 0 and 1, and 2 is refused. This is the boundary an off-by-one in the
    // check would let through. The name in the message is that of the shader.
    EXPECT_EQ(CountLogged("Trying to access pass " + std::to_string(passes) + ", but material '" + name +
                          "' subshader (0) has only " + std::to_string(passes) + " valid passes."),
              1);
    // A negative index gets this shorter message, apart from the one for an index past the end. A
    // check of the upper bound alone would not catch it.
    EXPECT_EQ(CountLogged("Trying to access pass -1"), 1);
    EXPECT_EQ(CountLogged("Trying to copy properties from null material."), 1);
}

// Refusals come back in two ways here: a short array, a null array and a wrong number of cull
// distances raise exceptions that land in the returned string, while copying from a null camera
// raises nothing and is found in the log. The cull distances need 32 floats, one for each layer a
// 32-bit layer mask can name.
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
// The null device has no render textures: a valid Cubemap is refused silently, the others with
// their messages; a render without restoring leaves the camera current.
TEST_F(EngineScriptApiTest, CameraRendersRefuseBadCubeTargetsAndRestoreTheCurrentCamera)
{
    EXPECT_EQ(Call("CameraRenders"), "False,False,False,False,False|True,True");
    // The five False results add up from the causes: two null cube maps, one render texture that
    // is not a cube map, one cube map in a refused format, and the valid one that the null device
    // turns down without a message. That makes 2 + 1 + 1 + 1 = 5 refusals and four log entries.
    EXPECT_EQ(CountLogged("Cubemap must not be null"), 2);
    EXPECT_EQ(CountLogged("Render texture must be a cubemap"), 1);
    EXPECT_EQ(CountLogged("Unsupported cubemap format - needs to be ARGB32 or RGB24"), 1);
}
TEST_F(EngineScriptApiTest, NullArraysAndStringsGiveTheBindingsMessagesAndChangeNothing)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    // A null array is treated like an empty one and not as a null reference: the raw data call
    // raises the same exception as for too few bytes, and the pixel call below reports an array of
    // size 0 against the four colours of a 2x2 area.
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
    // Builds on the running engine of the base fixture and then adds its own entries to the
    // resources table, so the managed probe can look up assets that no file on disk has to hold.
    void SetUp() override
    {
        EngineScriptApiTest::SetUp();
        // A failed ASSERT or a skip inside the base set-up returns from that function alone, and
        // control comes back here. Without this check the lines below would use a probe class and
        // a resource manager that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The second probe class is looked up in the same assembly image as the first, with no
        // namespace, so both have to be compiled into one assembly.
        m_Resources =
            gMonoFunctions.mono_class_from_name(scripting_class_get_image(m_Probe), "", "ResourcesApiProbe");
        ASSERT_NE(m_Resources, nullptr);
        ResourceManager* resources = GetResourceManager();
        ASSERT_NE(resources, nullptr);
        // Makes a text asset from code: it is produced, brought to its defaults, then given its
        // name and bytes. The defaults come before the name and bytes because a later reset could
        // wipe them. The table gets a reference to the asset, and the asset's name is deliberately
        // different from its path.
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
        // The length 5 is needed. Built from the literal alone, the string would end at the zero
        // byte and hold "ab", and the text test could not show that the bytes after the zero are
        // kept.
        table.emplace("probe/zero", text("Probe Zero", std::string("ab\0cd", 5)));
        table.emplace("probe/more", text("Probe More", "more"));
        // This path shares its first five letters with the folder "probe". A folder search that
        // compares bare prefixes without the slash would take this entry too, and the test of
        // loading a whole folder would see it.
        table.emplace("probes/other", text("Probes Other", "other"));
        table.emplace("probe/holder", PPtr<Object>(&CreateGameObject("Probe Holder", "Transform", nullptr)));
        // Starting the engine may log entries of its own. The tests count messages exactly, so
        // they start from an empty list.
        LoggedEntries().clear();
    }
    // The vector holds bare pointers, to values or to managed objects, and it is moved on without
    // copying what they point at. Whatever the caller passes must stay alive until the call
    // returns.
    std::string CallResources(const char* method, std::vector<void*> arguments = {})
    {
        return probetest::CallProbe(m_Resources, method, std::move(arguments));
    }
    MonoClass* m_Resources = nullptr;
};

// The order of the checks is part of what is tested: with a null path the path's exception wins,
// and a null type shows as a null reference only once the path has passed. The built-in name that
// is not found gives null to the script and one entry in the log.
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
    // Two texts sit under the folder, and they come back as "Probe More;Probe Zero;". The text
    // under "probes/" is not in that list, and neither is the game object when texts are asked
    // for.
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

TEST_F(ResourcesScriptApiTest, AnUnloadedAssetLoadsAgainUnderItsInstanceIDAndGameObjectsAreRefused)
{
    // An unloaded asset leaves its managed wrapper behind with no native object, so use of it
    // raises a null reference until the asset is loaded again. The instance ID is what ties the
    // old wrapper to the object read back.
    EXPECT_EQ(CallResources("Unloading"),
              "True,System.NullReferenceException:|True,True,True,1|True,True|True,null|True,True");
    EXPECT_EQ(CountLogged("UnloadAsset may only be used on individual assets and can not be used on "
                          "GameObject's / Components"),
              2);
}

TEST_F(ResourcesScriptApiTest, AnUnloadedMeshAndTextureReadBackAsTheSameObjectsWithTheirContents)
{
    EXPECT_EQ(CallResources("UnloadingBuiltins"), "True,True|True,True|True,True,True,True");
}

// A renderer keeps a cached pointer to its mesh beside the lasting reference by instance ID. The
// test walks through the cycle: the first pass fills the cache, the unload empties it, and the
// next pass reads the mesh again through the reference.
TEST_F(ResourcesScriptApiTest, ARendererWhoseMeshWasUnloadedDrawsItAgainFromTheNextRendererPass)
{
    // The probe returns two instance IDs as text, "renderer,mesh", because a call gives back a
    // single string. The comma is asserted first, as substr and stoi on a string without one would
    // give nonsense or throw.
    const std::string ids = CallResources("DrawnCube");
    const size_t comma = ids.find(',');
    ASSERT_NE(comma, std::string::npos) << ids;
    auto* renderer =
        dynamic_zelva_object_cast<MeshRenderer>(Object::IDToPointer(std::stoi(ids.substr(0, comma))));
    const int32_t meshID = std::stoi(ids.substr(comma + 1));
    ASSERT_NE(renderer, nullptr);
    // The cached mesh is filled by the renderer pass, so the pass has to run before the cache is
    // read.
    UpdateAllRenderers();
    ASSERT_NE(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh()->GetInstanceID(), meshID);

    CallResources("UnloadCubeMesh");
    // The cache must be null and not merely out of date: had the unload left the old pointer here,
    // the next draw would read freed memory.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr) << "the mesh left memory";
    UpdateAllRenderers();
    Mesh* back = renderer->GetCachedMesh();
    ASSERT_NE(back, nullptr) << "the renderer still refers to the mesh: it is read again";
    // The comparison is by instance ID and not by address, since the mesh read back is a new
    // native object that may lie elsewhere in memory. The vertex count below shows that its
    // contents came back too, not just an empty mesh under the old ID.
    EXPECT_EQ(back->GetInstanceID(), meshID);
    EXPECT_GT(back->GetVertexCount(), 0);
}

TEST_F(ResourcesScriptApiTest, RequestsForNothingAreDoneAtOnceAndNegativePrioritiesAreRefused)
{
    EXPECT_EQ(CallResources("Operations"),
              "True,True,null|Sample Readme,0,3,True|True|"
              "System.NullReferenceException:GetRef|System.NullReferenceException:GetRef");
    // The negative value is refused before the operation is looked for: logged for both.
    EXPECT_EQ(CountLogged("Priority can't be set to negative value"), 2);
}

// Several bindings that change player-wide state are covered in one test: the screenshot request,
// the pending authorization and the quit flag. The last two are put back before the test ends, so
// later tests in the same process don't start from them.
TEST_F(ResourcesScriptApiTest, ApplicationClampsScreenshotsRefusesUnknownScenesAndASecondAuthorization)
{
    const char* argv[] = {"zelva_runner", "-batchmode", "-novalue"};
    SetupArgv(3, argv);
    // The factor is held between 0 and 16: 40 comes out as 16, -3 as 0, and 5 lies inside the
    // range and stays 5. The three rows cover both ends and the untouched middle.
    for (const auto& [factor, expected] : {std::pair{40, 16}, {-3, 0}, {5, 5}})
    {
        // The loop variable is bound as const, while the argument list takes pointers to non-const
        // values, so the factor is copied into a variable of the managed integer's width.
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
    // The probe leaves its first request pending, and that is why its second one was refused with
    // the message above. Answering it, here with a refusal, ends the pending state.
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(false);

    InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    // A quit can still be taken back before the player acts on it: after the first probe call the
    // flag must read false, after the second it must stay set. Both calls are needed, as a flag
    // that was never set would pass the first check alone.
    CallResources("QuitAndCancel");
    EXPECT_FALSE(input->GetShouldQuit());
    CallResources("Quit");
    EXPECT_TRUE(input->GetShouldQuit());
    // The flag belongs to the input manager and not to this test. Left set, it would tell whatever
    // runs next that the player is about to quit.
    input->SetShouldQuit(false);
}

// The main-thread log callback hears only the main thread; the threaded one also hears an
// entry logged on another thread (one the scripting runtime has never seen).
// The splash reads as showing for 4.5 seconds from its timer's start, whether or not the
// player draws it (none does in this test).
TEST_F(ResourcesScriptApiTest, TheSplashShowsFromItsTimersStart)
{
    // The timer is started right before the question, so the answer falls within the 4.5 seconds.
    // A long pause between these two lines, for example in a debugger, would turn the answer into
    // False.
    StartSplashTimer();
    EXPECT_EQ(CallResources("Splash"), "True");
}

TEST_F(ResourcesScriptApiTest, TheThreadedLogCallbackAlsoHearsOtherThreads)
{
    // A fresh thread is started for each entry and joined at once. The join puts the worker's
    // entry after the main one and before the listeners are stopped; without it, the order in the
    // expected string would depend on scheduling.
    auto logOnWorker = []
    {
        std::thread worker([] { LogString("probe log worker"); });
        worker.join();
    };
    // A managed bool is passed as one byte, hence uint8_t and its address.
    for (uint8_t threaded : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(threaded ? "threaded" : "main thread only");
        CallResources("ListenToLogs", {&threaded});
        LogString("probe log main");
        logOnWorker();
        // The string has two halves around the bar: what the plain callback heard, then what the
        // threaded one heard. Unthreaded gives "probe log main;|" with the worker's entry in
        // neither half; threaded repeats the main entry on both sides and adds the worker's on the
        // right.
        EXPECT_EQ(CallResources("StopListeningToLogs"),
                  threaded ? "probe log main;|probe log main;probe log worker;" : "probe log main;|");
    }
    // Without listeners nothing is called back (and nothing breaks) on either thread.
    LogString("probe log main");
    // With both listeners gone the halves must stay empty, "|". The earlier entries don't show up
    // again either, so stopping also hands over and clears what had been gathered.
    logOnWorker();
    EXPECT_EQ(CallResources("StopListeningToLogs"), "|");
}

TEST_F(ResourcesScriptApiTest, LoadingPriorityUnknownScenesToUnloadAndARefusedURL)
{
    // The failed link is reported on the console, so standard output is captured around the call.
    // The capture is closed before the first expectation, which keeps gtest's own failure text out
    // of the searched string and lets it reach the real console.
    testing::internal::CaptureStdout();
    const std::string result = CallResources("LoadingAndLinks");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, "0,4,True|False,False");
    EXPECT_NE(console.find("OpenURL failed with error 31\n"), std::string::npos) << console;
    // Both unloads fail in the scene look-up, with its message.
    EXPECT_EQ(
        CountLogged("Scene 'No Such Scene' (-1) couldn't be loaded because it has not been added to the "
                    "build settings or the asset bundle has not been loaded.\nTo add a scene to the build "
                    "settings use the menu File->Build Settings..."),
        1);
}

// The crash reporting's test hook: mode 1 logs a fatal error and the player runs on, mode 2
// ends the process at once, other modes do nothing.
TEST_F(ResourcesScriptApiTest, CommitSuicideLogsForModeOneAndEndsTheProcessForModeTwo)
{
    // The native function is called straight from the binding table, without managed code in
    // between. The table is two parallel arrays: names, ended by a null entry, and functions at
    // the same index.
    const BindingTable& table = GetApplicationStateBindingTable();
    typedef void (*Commit)(int32_t);
    Commit commit = nullptr;
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::string(table.names[i]) == "ZelvaEngine.Application::CommitSuicide")
            commit = reinterpret_cast<Commit>(const_cast<void*>(table.functions[i]));
    // The pointer stays null if no name matches, so a renamed binding ends here with a clear
    // failure and not in a call through null.
    ASSERT_NE(commit, nullptr);
    commit(1);
    // Neither a large nor a negative mode may log or end the process. The count of one below
    // covers both, since it would be higher if either had been taken for mode 1.
    commit(7);
    commit(-1);
    ASSERT_EQ(CountLogged("Intentionally caused fatal error"), 1);
    for (const monotest::LoggedEntry& entry : LoggedEntries())
    {
        if (entry.message == "Intentionally caused fatal error")
        {
            EXPECT_EQ(entry.type, LogType_Error);
        }
    }
    // The death test runs the call in a child process and checks that it ends with exit code 1.
    // Called directly, mode 2 would take the test program down with it.
    EXPECT_EXIT(commit(2), testing::ExitedWithCode(1), "");
}

TEST_F(ResourcesScriptApiTest, ListenersAreCalledInOrderPastOneThatThrows)
{
    const BindingTable& table = GetApplicationStateBindingTable();
    // This type must match the binding's native signature: the target object, the garbage
    // collector handle as a plain number, and the managed argument array. The cast from the table
    // is unchecked, so a mismatch would show as a corrupted call and not as a compile error.
    typedef void (*Invoke)(MonoObject*, uintptr_t, MonoArray*);
    Invoke invoke = nullptr;
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::string(table.names[i]) == "ZelvaEngine.WeakListenerBindings::InvokeCallbacks")
            invoke = reinterpret_cast<Invoke>(const_cast<void*>(table.functions[i]));
    ASSERT_NE(invoke, nullptr);
    MonoObject* target = probetest::InvokeProbe(m_Resources, "NewListenerTarget");
    ASSERT_NE(target, nullptr);
    // The binding takes the method array through a handle and not as an object. The handle also
    // keeps the array alive across both calls; the 0 asks for an unpinned one, so the collector
    // may still move the array.
    const uint32_t handle =
        gMonoFunctions.mono_gchandle_new(probetest::InvokeProbe(m_Resources, "ListenerMethods"), 0);
    int32_t seven = 7, eight = 8;
    // In this run one listener throws between two that don't. The calls read "A7C7", so A and C
    // both ran with the value 7, and the exception of the one between them is logged rather than
    // passed on to the caller.
    invoke(target, handle,
           reinterpret_cast<MonoArray*>(probetest::InvokeProbe(m_Resources, "ListenerArguments", {&seven})));
    // With a null target no listener runs: the value 8 appears neither in the call string nor as a
    // fault in the log.
    invoke(nullptr, handle,
           reinterpret_cast<MonoArray*>(probetest::InvokeProbe(m_Resources, "ListenerArguments", {&eight})));
    // The handle is freed once the last call that uses it has returned. Freed earlier, the number
    // would refer to nothing, or to another object that took its slot.
    gMonoFunctions.mono_gchandle_free(handle);
    EXPECT_EQ(CallResources("ListenerCalls", {target}), "A7C7");
    EXPECT_EQ(CountLogged("listener fault 7"), 1);
    EXPECT_EQ(CountLogged("Error Invoking ZelvaEvent"), 1);
    EXPECT_EQ(CountLogged("listener fault 8"), 0);

    // The same from managed code, with the handle as the managed structure.
    int32_t nine = 9;
    EXPECT_EQ(CallResources("InvokeListenersFromManaged", {&nine}), "A9C9");
    EXPECT_EQ(CountLogged("listener fault 9"), 1);
    // The count is a running total over the whole test: one from the native calls and one from the
    // managed call, which throws once as well.
    EXPECT_EQ(CountLogged("Error Invoking ZelvaEvent"), 2);
}

// The mesh, combining and property-block probes live in their own probe class.
class MeshScriptApiTest : public EngineScriptApiTest
{
protected:
    // Looks the probe class up on every call and answers with a plain text when it is absent, so
    // the comparison in the test fails with that text instead of crashing on a null class.
    std::string CallMesh(const char* method, std::vector<void*> arguments = {})
    {
        MonoClass* probe = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_class_get_image(m_Probe),
                                                               "", "MeshApiProbe");
        return probe != nullptr ? probetest::CallProbe(probe, method, std::move(arguments))
                                : "no probe class";
    }
};

TEST_F(MeshScriptApiTest, ChannelsRefuseUnreadableMeshesTheVertexLimitAndWrongCounts)
{
    EXPECT_EQ(
        CallMesh("Channels"),
        "4,4,5,0|4,65535|4|4,0,4,0,0|4,50,0|255,0,10|5,15|False,True,0,4,0|"
        "System.ArgumentException:Blend shape data index out of range.|"
        "System.ArgumentException:Blend shape data index out of range.|-1|ok|System.NullReferenceException:");
    EXPECT_EQ(CountLogged("Not allowed to access vertices on mesh 'M'"), 2);
    // The limit is a count of 65000 vertices, below the 65536 a 16-bit index could reach. An array
    // beyond it is refused with one entry, and the mesh keeps the vertices it had.
    EXPECT_EQ(CountLogged("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1);
    EXPECT_EQ(CountLogged("Mesh.vertices is too small."), 1);
    EXPECT_EQ(CountLogged("Mesh.normals is out of bounds."), 1);
    EXPECT_EQ(CountLogged("Not allowed to call RecalculateNormals() on mesh 'M'"), 1);
    EXPECT_EQ(CountLogged("Not allowed to access triangles on mesh 'M'"), 1);
}

TEST_F(MeshScriptApiTest, IndicesSubMeshesAndCombiningKeepTheTargetWhenItIsAnInput)
{
    EXPECT_EQ(CallMesh("Indices"), "4,3,4,2|2,3,4,0,6,0,0,2,2,ok,6|8,1,12,True,2,8,2");
    EXPECT_EQ(CountLogged("Mesh.boneWeights is out of bounds."), 1);
    EXPECT_EQ(CountLogged("Failed getting topology. Submesh index is out of bounds."), 1);
    EXPECT_EQ(CountLogged("Failed getting triangles. Submesh topology is lines or points."), 2);
    EXPECT_EQ(CountLogged("Failed getting triangles. Submesh index is out of bounds."), 1);
    // With four vertices the valid indices are 0 to 3, so a triangle that names vertex 4 or above
    // is refused. The message gives both counts, which tells this case apart from the index count
    // that is no multiple of 3.
    EXPECT_EQ(
        CountLogged("Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"), 1);
    EXPECT_EQ(CountLogged("must be a multiple of 3."), 1);
    EXPECT_EQ(CountLogged("subMeshCount can't be set to negative value"), 2);
    EXPECT_EQ(CountLogged("Combine mesh instance 1 is null."), 2);
    // Combining into a mesh that is also a source would overwrite vertices that are still to be
    // read, so the call is refused before the target changes.
    EXPECT_EQ(CountLogged("Cannot combine into a mesh that is also in the CombineInstances input: Target"),
              1);
}

TEST_F(MeshScriptApiTest, PropertyBlocksRefuseAnotherShapeAppendOnAddAndReleaseOnce)
{
    EXPECT_EQ(CallMesh("PropertyBlocks"),
              "True,0,10,True|False,50,0,50,40|True|True,0|System.NullReferenceException:GetRef,logged");
    // A name that is already in the block with one shape cannot be set again with another. Such a
    // call logs once and leaves the stored value as it was.
    EXPECT_EQ(CountLogged("The material property is different from already stored property."), 1);
    EXPECT_EQ(CountLogged("Invalid argument for SetTexture()"), 2);
}

TEST_F(MeshScriptApiTest, RenderersMakeOneNamedInstanceAndCopyPropertyBlocks)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    MonoClass* probe =
        gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_class_get_image(m_Probe), "", "MeshApiProbe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(
        probetest::CallProbe(probe, "Renderers", {Scripting::ScriptingWrapperFor(shader)}),
        "True,True,True,4|True,Shared (Instance),True,True,1|3,True,System.NullReferenceException:material "
        "array "
        "is null,3|-25536,Default,-1,0|30,System.NullReferenceException:dest property block is null,True");
    EXPECT_EQ(CountLogged("Lightmap index must be less than 65535"), 1);
}

// Records the bytes the compute bindings hand to the device.
class ComputeSizeDevice : public NullGfxDevice
{
public:
    // Keeps just the byte count of an upload. The count alone shows whether the binding multiplied
    // elements by their size correctly.
    void SetComputeBufferData(ComputeBufferID, const void*, size_t size) override { sizes.push_back(size); }
    std::vector<size_t> sizes;
};

TEST_F(MeshScriptApiTest, ComputeBuffersCopyWholeElementsAndReleaseOnce)
{
    ComputeSizeDevice device;
    // The engine reaches the device through two pointers, the one in front and the real one, so
    // both are exchanged for the recording device. It lives on the stack, and both must be put
    // back before this function returns, or they would point into a dead frame.
    GfxDevice* previous = SetGfxDevice(&device);
    // The previous real device (null when the device has no client in front) comes back after.
    GfxDevice* previousReal = SetRealGfxDevice(&device);
    const std::string result = CallMesh("Compute");
    SetRealGfxDevice(previousReal);
    SetGfxDevice(previous);
    EXPECT_EQ(result, "4,12|System.NullReferenceException:GetRef");
    // One upload reached the device, and its 36 bytes are 3 * 12, a whole number of 12-byte
    // elements. A second entry in the list would show that a refused or released buffer had still
    // been sent on.
    EXPECT_EQ(device.sizes, std::vector<size_t>{36});
}

TEST_F(MeshScriptApiTest, MatrixStacksOverflowOnceEachAndDrawingNowNeedsAPass)
{
    // Clears the channels remembered from the last material pass. An earlier test may have set a
    // pass, and then the two immediate draws would go through instead of asking for SetPass first.
    Shader::RememberImmediateChannels(0, nullptr);
    EXPECT_EQ(CallMesh("ImmediateMode"), "ZelvaEngine.ZelvaException:Invalid mode for GL.Begin");
    EXPECT_EQ(CountLogged("Matrix stack full depth reached"), 3);
    EXPECT_EQ(CountLogged("Matrix stack empty"), 3);
    EXPECT_EQ(CountLogged("DrawMesh requires material.SetPass before!"), 2);
}

TEST_F(MeshScriptApiTest, CommandBuffersStartNamedAndEmptyAndRefuseNineTargets)
{
    EXPECT_EQ(CallMesh("CommandBuffers"),
              "Unnamed command buffer,0|12,12,Probe buffer,0|System.NullReferenceException:GetRef");
    // Eight colour targets is the most a Direct3D 11 pass can have at once, so nine are refused
    // with this message and are not cut down to the first eight.
    EXPECT_EQ(CountLogged("Invalid color buffer count for SetRenderTarget"), 1);
    EXPECT_EQ(CountLogged("CommandBuffer.DrawProceduralIndirect with null buffer"), 1);
}

TEST_F(MeshScriptApiTest, QualityLevelsAreClampedAndKeptInThePreferences)
{
    EXPECT_EQ(CallMesh("Quality"), "6,5,5|0,0,2,10");
}

TEST_F(MeshScriptApiTest, CameraEventsListTheirBuffersAndRemoveEveryEntryOfOne)
{
    // A buffer may be added to an event more than once, and the listing then shows it once per
    // entry. Removing it takes out all its entries together, as the count falls from several to
    // none for that buffer and the others stay.
    EXPECT_EQ(CallMesh("CameraBuffers"), "3,2,Twice|1,0|0,Twice");
}

TEST_F(MeshScriptApiTest, LightsLimitTheirIntensityAndShareCommandBuffers)
{
    EXPECT_EQ(CallMesh("Lights"), "80,0|0,40,System.ArgumentException:Invalid value for "
                                  "renderMode|1,1,Shadow helper,0,Shadow helper|1,0,3");
}

TEST_F(MeshScriptApiTest, SkinnedRenderersKeepBonesMeshAndBoundsAndBakeNeedsATarget)
{
    EXPECT_EQ(CallMesh("Skinned"),
              "Skin mesh,2,Bone 2,Bone 2,2,True,20,60,0|System.NullReferenceException:,0");
    // The quad has no blend shapes: index 3 is refused.
    EXPECT_EQ(CountLogged("Array index (3) is out of bounds"), 1);
}

TEST_F(MeshScriptApiTest, StaticBatchingCombinesVerticesUnderTheirMatricesThenOneSubMeshEach)
{
    // The two sources end up in one mesh of 8 vertices with 2 submeshes, so 4 vertices come from
    // each source, and each source can still be drawn alone through its own submesh.
    EXPECT_EQ(CallMesh("StaticBatching"), "Batch,8,110,2");
}

// Records the immediate-mode calls, plug-in events, procedural draws and random-write targets
// the GL and Graphics bindings hand to the device.
class ImmediateRecordingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        Add("begin", {float(type)});
    }
    void ImmediateEnd() override { calls.push_back("end"); }
    void ImmediateVertex(float x, float y, float z) override { Add("vertex", {x, y, z}); }
    void ImmediateColor(float r, float g, float b, float a) override { Add("color", {r, g, b, a}); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Add("all", {x, y, z}); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        Add("unit", {float(unit), x, y, z});
    }
    void IssuePluginEvent(int eventId) override { Add("event", {float(eventId)}); }
    // Draws without vertex buffers carry no data to compare, so the topology and the two counts
    // are the whole record.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        Add("procedural", {float(topology), float(vertexCount), float(instanceCount)});
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t offset) override
    {
        // The buffer's ID depends on what was created before, so its value is left out of the
        // record and only the difference between a buffer and none is kept.
        Add(buffer != 0 ? "indirect" : "indirect without buffer", {float(topology), float(offset)});
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        Add(buffer != 0 ? "random-write buffer" : "random-write nothing", {float(index)});
    }
    void IssuePluginEventCallback(GfxPluginRenderEventFunc callback, int eventId) override
    {
        // The probe passes the made-up address 0x1234 as its callback. It is compared and must not
        // be called, as there is no function behind it.
        Add(reinterpret_cast<uintptr_t>(callback) == 0x1234 ? "callback" : "other callback",
            {float(eventId)});
    }
    // Turns a call into one line of text, so a whole sequence can be compared at once: "vertex"
    // with 1, 2 and 3 becomes "vertex 1 2 3". Values are cut to whole numbers, so 0.5 would be
    // recorded as 0, and the probe has to use whole numbers for the record to mean anything.
    void Add(const char* what, std::initializer_list<float> values)
    {
        std::string text = what;
        for (float value : values)
            text += " " + std::to_string(static_cast<int>(value));
        calls.push_back(text);
    }
    std::vector<std::string> calls;
};

TEST_F(MeshScriptApiTest, ImmediateAttributesPluginEventsAndProceduralDrawsReachTheDeviceUnchanged)
{
    ImmediateRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    // The previous real device (null when the device has no client in front) comes back after.
    GfxDevice* previousReal = SetRealGfxDevice(&device);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Instanced and indirect draws are refused on a device without these two capabilities, and the
    // null device need not report them. Both are saved separately, because they may differ, and
    // are put back right after the call.
    const bool savedInstancing = caps.supportsInstancing, savedCompute = caps.supportsComputeShaders;
    caps.supportsInstancing = caps.supportsComputeShaders = true;
    const std::string result = CallMesh("ImmediateForwards");
    caps.supportsInstancing = savedInstancing;
    caps.supportsComputeShaders = savedCompute;
    SetRealGfxDevice(previousReal);
    SetGfxDevice(previous);
    EXPECT_EQ(result, "System.ArgumentException:Null callback specified.");
    // The order of the calls is compared along with the values. A texture coordinate given with
    // two components arrives with z as 0, as in "all 1 2 0" and "unit 1 7 8 0", while three
    // components pass unchanged. In "procedural 3 6 2" the topology comes first, then 6 vertices
    // and 2 instances. The null callback raised in managed code and left no entry here.
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"begin 2", "color 1 0 0 1", "all 1 2 0", "all 1 2 3", "all 4 5 6",
                                        "unit 1 7 8 0", "unit 2 7 8 9", "unit 3 1 1 1", "vertex 1 2 3",
                                        "vertex 3 2 1", "end", "event 7", "callback 9", "procedural 3 6 2",
                                        "indirect 5 8", "random-write buffer 2"}));
}

TEST_F(MeshScriptApiTest, ComputeKernelsTakeTexturesAndDispatchAndWithoutSupportOnlyLog)
{
    // The recorder presents itself as a Direct3D 11 device. The shader variant below names the
    // same renderer, and a shader takes the variant that matches the device it runs on.
    computetest::ComputeRecordingDevice device(kGfxRendererD3D11);
    // The previous real device (null when the device has no client in front) comes back after.
    GfxDevice* previousReal = SetRealGfxDevice(&device);
    computetest::ComputeTestCaps caps(true, 0);
    auto* shader = static_cast<ComputeShader*>(
        Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D11;
    ComputeShaderKernel kernel;
    kernel.name.Init("Main");
    // The kernel's code is a single recognisable byte. The recorder reports a dispatch by the code
    // of the kernel, so "M" in its list means that this very kernel ran.
    kernel.code = {'M'};
    ComputeShaderResource texture;
    texture.name.Init("tex");
    kernel.textures.push_back(texture);
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    // The variants are put in place first, because waking the shader is what makes the device's
    // objects from them. A variant added afterwards would not have a kernel to dispatch.
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::string result = CallMesh("ComputeDispatch", {Scripting::ScriptingWrapperFor(shader)});
    // The same probe method runs again with support switched off. Its result is ignored: what
    // counts is that no second dispatch is recorded and that two messages are logged.
    GetGraphicsCaps().supportsComputeShaders = false;
    CallMesh("ComputeDispatch", {Scripting::ScriptingWrapperFor(shader)});
    // The cleanup gives the kernels back to the device that made them, so it has to come while the
    // recorder is still installed and before the shader object goes away.
    shader->MainThreadCleanup();
    Object::DestroySingleObject(shader);
    SetRealGfxDevice(previousReal);

    // "0,<texture instance ID>,...": the dispatch bound that texture's device texture.
    const std::vector<std::string> fields = [&]
    {
        // Splits at commas. getline does not yield an empty last field, so "a,b," would give two
        // parts; the exact count of four is asserted below before the parts are indexed.
        std::vector<std::string> parts;
        std::stringstream stream(result);
        for (std::string part; std::getline(stream, part, ',');)
            parts.push_back(part);
        return parts;
    }();
    ASSERT_EQ(fields.size(), 4u) << result;
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[2], "System.NullReferenceException:");
    EXPECT_EQ(fields[3], "-1");
    // One entry for two runs of the probe: the run with support dispatched, and the one without it
    // stopped before the device.
    EXPECT_EQ(device.dispatched, std::vector<std::string>{"M"});
    // The second field is the instance ID of the texture the probe made. Resolving it gives the
    // native texture, whose device ID is then compared with what the last dispatch had bound.
    Texture* bound = PPtr<Texture>::FromInstanceID(std::stoi(fields[1]));
    ASSERT_NE(bound, nullptr);
    ASSERT_FALSE(device.resources.empty());
    EXPECT_EQ(device.resources.back().textures, std::vector<TextureID>{bound->GetTextureID()});
    EXPECT_EQ(CountLogged("Platform does not support compute shaders"), 2);
}

// The render-target, lighting-settings and lighting-effect probes.
class LightingScriptApiTest : public EngineScriptApiTest
{
protected:
    // The scene managers a loaded scene brings, made from code.
    void SetUp() override
    {
        EngineScriptApiTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The render and lightmap settings belong to a scene, and the probes run without loading
        // one. The asserts turn a missing manager into a failure of the set-up and not a crash in
        // the middle of a binding.
        AssignLoadedGameManagers();
        ASSERT_NE(GetRenderSettings(), nullptr);
        ASSERT_NE(GetLightmapSettings(), nullptr);
    }
    std::string CallLighting(const char* method, std::vector<void*> arguments = {})
    {
        return CallOn("LightingApiProbe", method, std::move(arguments));
    }
};

TEST_F(LightingScriptApiTest, RenderTargetsRefuseMixingTheScreenAndBlitsNeedTheirMaterialFirst)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    // Render textures as on a device that has them.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedSupport = caps.supportsRenderTextures;
    const bool savedFormat = caps.supportsRenderTextureFormat[kRTFormatARGB32];
    caps.supportsRenderTextures = true;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // The result is stored first and checked after the capabilities are back. The ASSERT further
    // down can leave the function early, and the altered flags would then stay for the next test.
    const std::string targets = CallLighting("Targets", {Scripting::ScriptingWrapperFor(shader)});
    caps.supportsRenderTextures = savedSupport;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = savedFormat;
    EXPECT_EQ(targets,
              "True,True,True,True,True|2,1,0,0|System.NullReferenceException:GetRef,"
              "System.NullReferenceException:GetRef,System.NullReferenceException:GetRef|10,5,5,-10");
    EXPECT_EQ(
        CountLogged("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying "
                    "to set depth buffer from the screen."),
        1);
    EXPECT_EQ(
        CountLogged("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying "
                    "to set color buffer from the screen."),
        1);
    EXPECT_EQ(CountLogged("Graphics.Blit: material is null"), 1);
    // A null material is reported before the null offsets.
    EXPECT_EQ(CountLogged("Graphics.BlitMultiTap: material is null"), 1);
    EXPECT_EQ(CountLogged("Graphics.BlitMultiTap: offsets is null"), 1);
    EXPECT_EQ(CountLogged("Graphics.DrawProceduralIndirect with null buffer"), 1);
    // The command buffer ran at once.
    float value = 0.0f;
    // The value 3 is read from the global shader properties, which the probe's command buffer
    // wrote. The variable starts at 0, so neither a missing property nor an unexecuted buffer can
    // pass for a success.
    ASSERT_TRUE(ShaderLab::GetGlobalPropertySheet()->GetFloat(
        ShaderLab::FastPropertyName("_LightingProbeValue").index, value));
    EXPECT_EQ(value, 3.0f);
}

// Counts the clears and keeps the projection the sky and matrix bindings hand to the device.
class ClearCountingDevice : public NullGfxDevice
{
public:
    void Clear(uint32_t clearFlags, const ColorRGBAf&, float depth, int) override
    {
        // A clear is kept as "flags@depth": flags 6 with depth 1 gives "6@1". The depth is cut to
        // a whole number, which is enough to tell the near from the far end.
        clears.push_back(std::to_string(clearFlags) + "@" + std::to_string(static_cast<int>(depth)));
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        // The count tells "no projection was set" from "the identity was set", which the stored
        // matrix alone could not, since it starts as the identity.
        ++projections;
    }
    std::vector<std::string> clears;
    Matrix4x4f projection = Matrix4x4f::identity;
    int projections = 0;
};

TEST_F(LightingScriptApiTest, SkyClearsDepthOnlyWhenAskedAndNeedsASkyMaterial)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedViewport = caps.clearsOnlyInViewport;
    caps.clearsOnlyInViewport = true;
    ClearCountingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    // Each row pairs the presence of a sky material with the clears expected at the device. With a
    // sky there is one clear, without one the list stays empty, so the call does nothing at all.
    struct Case
    {
        bool sky;
        std::vector<std::string> clears;
    } cases[] = {{true, {"6@1"}}, {false, {}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        // One device serves both rows, so its records are emptied at the start of a row. Otherwise
        // the clear of the first row would count against the second.
        device.clears.clear();
        device.projections = 0;
        MonoObject* wrapper = probetest::InvokeProbe(
            gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "LightingApiProbe"), "SkyCamera",
            {test.sky ? Scripting::ScriptingWrapperFor(shader) : nullptr});
        Camera* camera = ScriptingObjectOf<Camera>(wrapper);
        ASSERT_NE(camera, nullptr);
        CallLighting("ClearSky", {wrapper});
        EXPECT_EQ(device.clears, test.clears) << test.sky;
        // Only a sky loads its matrices.
        EXPECT_EQ(device.projections > 0, test.sky);
    }
    caps.clearsOnlyInViewport = savedViewport;

    // The pixel matrix follows the current camera; without one it is left alone.
    MonoObject* wrapper = probetest::InvokeProbe(
        gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "LightingApiProbe"), "TextureCamera");
    Camera* camera = ScriptingObjectOf<Camera>(wrapper);
    ASSERT_NE(camera, nullptr);
    CameraManagerInterface* cameras = GetCameraManagerInterface();
    ASSERT_NE(cameras, nullptr);
    // The current camera is player-wide state. It is remembered here, replaced by null and then by
    // the probe's camera, and put back before the checks end.
    Camera* current = cameras->GetCurrentCamera();
    cameras->SetCurrentCamera(nullptr);
    device.projections = 0;
    CallLighting("PixelMatrix");
    EXPECT_EQ(device.projections, 0);
    cameras->SetCurrentCamera(camera);
    CallLighting("PixelMatrix");
    cameras->SetCurrentCamera(current);
    SetGfxDevice(previous);
    // A pixel matrix maps the width in pixels onto the range from -1 to 1, which is 2 units wide.
    // For a target 64 pixels wide the first element is 2 / 64 = 0.03125.
    EXPECT_FLOAT_EQ(device.projection.Get(0, 0), 2.0f / 64.0f);
}

TEST_F(LightingScriptApiTest, VertexLightsSkipNullElements)
{
    CallLighting("VertexLights");
    VertexLightData lights[kMaxVertexLights];
    // Null elements in the managed array are dropped and not passed on as empty lights, so the
    // device side holds one light.
    EXPECT_EQ(GetLastVertexLights(lights), 1);
}

TEST_F(LightingScriptApiTest, SettingsKeepTheirValuesAndLightmapsRefuseANullElementWithoutChange)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    // Reset brings back fog off at density 0.01.
    EXPECT_EQ(CallLighting("Settings", {Scripting::ScriptingWrapperFor(shader)}),
              "True,5,2,5,True,Scene sky,False,10|True,True,True,True,0,True,True|"
              "System.ArgumentException:Invalid value for lightmaps mode,"
              "System.ArgumentException:Invalid value for lightmaps mode,2,0|"
              "System.NullReferenceException:Element 1 is null,1,Far,True,0");
}

TEST_F(LightingScriptApiTest, ProbesCopyTheirArraysAndRefuseAnotherCount)
{
    LightProbes* probes = static_cast<LightProbes*>(
        Object::Produce(LightProbes::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(probes, nullptr);
    // A grid with 2 probes along each axis has 2 * 2 * 2 = 8 probes, one at each corner of a unit
    // cube. The point (0.5, 0.5, 0.5) used below has the same distance to all of them.
    lightprobegrid::BuildGrid(*probes, 2);
    const char* wrongCount = "System.ArgumentException:Coefficients array must have the same amount of "
                             "elements as the probe count.";
    // The binding blends as the asset does (in the player's colour space) at the cube's centre.
    SphericalHarmonicsL2 expected;
    // The expected blend is computed natively from the same asset, so the test compares the
    // binding with the engine and does not fix a number that a change of colour space would move.
    probes->GetInterpolatedProbeForRenderer(Vector3f(0.5f, 0.5f, 0.5f), nullptr, expected);
    // The coefficient is scaled by 10 and rounded before it becomes text, so that managed and
    // native code agree on the digits: 1.23 becomes 12 on both sides, whatever the number
    // formatting.
    const std::string blended = std::to_string(static_cast<int>(std::lround(expected.sh[0] * 10)));
    EXPECT_EQ(CallLighting("Probes", {Scripting::ScriptingWrapperFor(probes)}),
              "8,6,8,10,True,True|8,10," + blended + ",50|" + wrongCount + "," + wrongCount);
    // A light-probe group keeps no positions in the player, whatever it is called on.
    const BindingTable& group = GetLightProbeGroupBindingTable();
    // The function is taken by its position, so the name at that position is checked first. If the
    // table were reordered, the cast below would otherwise call some other binding with the wrong
    // signature.
    ASSERT_STREQ(group.names[0], "ZelvaEngine.LightProbeGroup::get_probePositions");
    auto getPositions = reinterpret_cast<MonoArray* (*)(MonoObject*)>(const_cast<void*>(group.functions[0]));
    // The null object is accepted because the answer does not depend on it. What comes back is an
    // empty array, not null, so a script can loop over it without a check.
    MonoArray* positions = getPositions(nullptr);
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(scripting_array_length(positions), 0u);
}

TEST_F(LightingScriptApiTest, EffectsKeepTheirSettingsAndRenderersListTheProbesAroundThem)
{
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(CallLighting("Effects", {Scripting::ScriptingWrapperFor(shader)}),
              "110,20,60,20,64|Custom,True,True,True,False,False|300,True,5,Sky,True,Sky,30,20,10,True|"
              "1,Near probe,10,System.ArgumentException:The results list cannot be null");
}
} // namespace

TEST_F(EngineScriptApiTest, CubeFacesAreImagesAndABadSizeRaisesWithoutAnObject)
{
    std::vector<Object*> before;
    // Counts the cube maps that exist beforehand, since the engine may hold some of its own. The
    // test then looks at the difference and not at an absolute number.
    Object::FindObjectsOfType(Cubemap::GetClassIDStatic(), before);
    // The 9 beside the 256 is the full chain of a face: 256, 128, 64, 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(
        CallOn("VolumeTextureProbe", "Cubemaps"),
        "256,9,ARGB32,1|True,False,True|True,4096|ZelvaEngine.ZelvaException:Texture '' is not readable, "
        "the texture memory can not be accessed from scripts. You can make the texture readable in the "
        "Texture Import Settings.|ZelvaEngine.ZelvaException:Failed to create texture because of invalid "
        "parameters.");
    EXPECT_EQ(CountLogged("GetPixel called on an undefined image (valid values are 0 - 5"), 1);
    EXPECT_EQ(CountLogged("Array size must be at least width*height"), 1);
    EXPECT_EQ(CountLogged("Texture has non-power of two size"), 1);
    std::vector<Object*> after;
    Object::FindObjectsOfType(Cubemap::GetClassIDStatic(), after);
    // The constructor with the bad size raises after an object may already have been made, so the
    // exception alone does not prove that nothing was left behind. The count of live objects does.
    EXPECT_EQ(after.size(), before.size() + 1) << "only the good cube map remains";
}

TEST_F(EngineScriptApiTest, VolumesCheckTheirLevelSizesAndAnInvalidSizeStaysUnconnected)
{
    // The numbers 64, 8 and 1 are the texels per level of a 4x4x4 volume: 4 * 4 * 4, then 2 * 2 *
    // 2, then one. An array given for a level has to match that level's count, not the count of
    // the base.
    EXPECT_EQ(
        CallOn("VolumeTextureProbe", "Volumes"),
        "4,4,4,ARGB32,64,8,1|kept,True,True,False|ZelvaEngine.ZelvaException:Failed to create texture "
        "because of invalid parameters.,True|ZelvaEngine.ZelvaException:Failed to create texture because "
        "of invalid parameters.");
    EXPECT_EQ(CountLogged("SetPixels32 called with invalid number of pixels in the array"), 1);
    EXPECT_EQ(CountLogged("Array size must be at least width*height"), 1);
    EXPECT_EQ(CountLogged("Texture3D has non-power of two size"), 1);
    EXPECT_EQ(CountLogged("Invalid texture format for Texture3D"), 1);
    std::vector<Object*> volumes;
    Object::FindObjectsOfType(Texture3D::GetClassIDStatic(), volumes);
    EXPECT_EQ(volumes.size(), 1u) << "the refused volumes are gone";
}

TEST_F(EngineScriptApiTest, SparseTilesAreCheckedBeforeUploadAndAZeroWidthLeavesNoObject)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsSparseTextures;
    // Sparse textures are switched on so that the calls get as far as the checks of size, tile and
    // level. The flag is put back before the first expectation.
    caps.supportsSparseTextures = true;
    const std::string result = CallOn("VolumeTextureProbe", "Sparse");
    caps.supportsSparseTextures = saved;
    EXPECT_EQ(result, "ZelvaEngine.ZelvaException:Failed to create sparse texture because of invalid "
                      "parameters.|True,True,True");
    EXPECT_EQ(CountLogged("SparseTexture has out of range width / height"), 1);
    // The short colour and raw tiles, then the tile indices and the mip level, in that order.
    EXPECT_EQ(CountLogged("Not enough data passed for sparse texture tile upload"), 2);
    EXPECT_EQ(CountLogged("Invalid tile X index for sparse texture tile upload"), 1);
    EXPECT_EQ(CountLogged("Invalid tile Y index for sparse texture tile upload"), 1);
    EXPECT_EQ(CountLogged("Invalid mip level for sparse texture tile upload"), 1);
    std::vector<Object*> sparse;
    Object::FindObjectsOfType(SparseTexture::GetClassIDStatic(), sparse);
    // The one object is the valid sparse texture the tiles were sent to. The one with zero width
    // was refused without leaving a native object.
    EXPECT_EQ(sparse.size(), 1u);
}

TEST_F(EngineScriptApiTest, RenderTexturesMapDepthBitsRefuseChangesOnceCreatedAndPoolTemporaries)
{
    // A wrapper whose render texture is gone.
    MonoClass* klass = GetBuiltinMonoClass("RenderTexture", "ZelvaEngine", false);
    ASSERT_NE(klass, nullptr);
    // Allocates the managed object without running its constructor, so no native render texture is
    // made for it. With an instance ID that belongs to no object, the wrapper looks to the
    // bindings just like one whose texture was destroyed.
    MonoObject* gone = scripting_object_new(klass);
    Scripting::SetInstanceIDOnScriptingWrapper(gone, 4242);
    // The null device makes render surfaces once render textures are switched on.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedSupport = caps.supportsRenderTextures;
    const bool savedFormat = caps.supportsRenderTextureFormat[kRTFormatARGB32];
    caps.supportsRenderTextures = true;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // Whether a stencil is there depends on the capabilities of the device, so this one field of
    // the expected string is worked out and not written down.
    const std::string stencil = caps.supportsStencil ? "True" : "False";
    const std::string described = CallOn("RenderTextureProbe", "Describe", {gone});
    caps.supportsRenderTextures = savedSupport;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = savedFormat;
    EXPECT_EQ(described,
              "64x32,24,ARGB32,True,False|16,0,24|True,False,False|2,3,True,True|False,True,True,False|64,"
              "False|False,True|True,True,True|True,True|" +
                  stencil + ",True");
    EXPECT_EQ(CountLogged("Setting width of already created render texture is not supported!"), 1);
    EXPECT_EQ(CountLogged("Setting dimension of already created render texture is not supported!"), 1);

    // The log is emptied so that the total can be checked at the end. Counting the known message
    // alone would not show an extra entry from releasing null or a texture that was handed out.
    LoggedEntries().clear();
    EXPECT_EQ(CallOn("RenderTextureProbe", "Temporaries"), "True,32x16,16,False|True,True");
    EXPECT_EQ(CountLogged("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1);
    EXPECT_EQ(LoggedEntries().size(), 1u) << "releasing null or a handed-out texture logs nothing";
}

TEST_F(EngineScriptApiTest, SpritesRefuseRectanglesBeyondTheTextureAndValidateOverriddenGeometry)
{
    // The refused rectangle starts at x = 32 with a width of 33, so it ends at 65, one past the 64
    // pixels of the texture. A width of 32 would have fitted exactly.
    EXPECT_EQ(
        CallOn("SpriteProbe", "Sprites"),
        "System.ArgumentException:Could not create sprite (32.000000, 0.000000, 33.000000, 64.000000) from a "
        "64x64 texture.|True|True,True,True,True,False,True,True|True|ZelvaEngine.ZelvaException:Sprite is "
        "not packed.|4,6,4,False|True,True,True,True|False,False,False,4,True,3,2|True,True,True,True");
    EXPECT_EQ(CountLogged("Not allowed to override geometry on sprite ''"), 1);
    EXPECT_EQ(CountLogged(
                  "Invalid triangle index count. The number of supplied triangle indices must be a multiple "
                  "of 3."),
              1);
    // With three vertices the valid indices are 0, 1 and 2. Three indices pass the check for
    // multiples of 3, so this array gets as far as the range check and is refused there.
    EXPECT_EQ(
        CountLogged("Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                    "IndexCount: 3, VertexCount: 3."),
        1);
    EXPECT_EQ(
        CountLogged("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (32.000000, "
                    "32.000000)."),
        1);
    std::vector<Object*> sprites;
    Object::FindObjectsOfType(Sprite::GetClassIDStatic(), sprites);
    // Counts the sprites left alive in the engine, which also shows that the geometry refusals
    // above changed existing sprites and did not make new ones.
    EXPECT_EQ(sprites.size(), 2u) << "the refused rectangle made no sprite";
}

TEST_F(EngineScriptApiTest, SortingLayersNameTheDefaultLayerAndAnswerZeroForUnknownOnes)
{
    EXPECT_EQ(CallOn("SpriteProbe", "SortingLayers"),
              "Default,<unknown layer>,0,0,0,0,True,False,True,Default");
}

TEST_F(EngineScriptApiTest, TrailsStoreTheirSettingsAndLinesClampCountsIndicesAndColours)
{
    EXPECT_EQ(CallOn("LineTrailProbe", "Trail"), "True,True,True,True");
    EXPECT_EQ(CallOn("LineTrailProbe", "Line"), "True,False");
    EXPECT_EQ(CountLogged("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 1);
    EXPECT_EQ(CountLogged("LineRenderer.SetPosition index out of bounds!"), 1);
    std::vector<Object*> lines;
    Object::FindObjectsOfType(LineRenderer::GetClassIDStatic(), lines);
    // The single line renderer is found by its type, as the probe returns no reference to it. The
    // exact count guards the access to the first element and makes sure it is the right object.
    ASSERT_EQ(lines.size(), 1u);
    const LineRenderer& line = *static_cast<LineRenderer*>(lines[0]);
    // Two points remain: neither the negative count nor the index out of bounds changed the array.
    // The first point was not set and reads as zero, the second holds what the probe stored.
    ASSERT_EQ(line.GetPositions().size(), 2u);
    EXPECT_EQ(line.GetPositions()[0], Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(1, 2, 3));
    EXPECT_TRUE(line.GetVisible());
    const LineParameters& parameters = line.GetParameters();
    EXPECT_EQ(parameters.startWidth, 0.5f);
    EXPECT_EQ(parameters.endWidth, 4.0f);
    // Colours given as floats are stored as bytes, limited to 0 to 255 and rounded: 0.5 * 255 =
    // 127.5 becomes 128, and 0.25 * 255 = 63.75 becomes 64.
    EXPECT_EQ(parameters.m_StartColor, ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(parameters.m_EndColor, ColorRGBA32(0, 255, 64, 0));
}

TEST_F(EngineScriptApiTest, BillboardsBuildRenderAndPreviewMeshesAndFillAPropertyBlock)
{
    auto produce = [](int classID)
    { return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault); };
    BillboardAsset* asset = static_cast<BillboardAsset*>(produce(BillboardAsset::GetClassIDStatic()));
    asset->Reset();
    // The outline is the unit square with four corners and two triangles that share the diagonal
    // from corner 0 to corner 2. The meshes checked below are all derived from these numbers.
    asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
    asset->SetImages({Vector4f(0, 0, 1, 1)}, {0});
    Mesh* render = static_cast<Mesh*>(produce(Mesh::GetClassIDStatic()));
    Mesh* preview = static_cast<Mesh*>(produce(Mesh::GetClassIDStatic()));
    Shader* shader = Shader::LoadClearShader();
    ASSERT_NE(shader, nullptr);
    Zelva::Material* material = Zelva::Material::CreateMaterial(shader, 0);
    // The block lives on the stack, and the managed object made below gets its address. The native
    // side therefore owns it, and the managed object just refers to it for the length of the test.
    MaterialPropertyBlock block;
    MonoObject* managedBlock =
        scripting_object_new(GetBuiltinMonoClass("MaterialPropertyBlock", "ZelvaEngine", false));
    SetNativePointerOfManaged(managedBlock, &block);

    EXPECT_EQ(
        CallOn("BillboardProbe", "Billboards",
               {Scripting::ScriptingWrapperFor(asset), Scripting::ScriptingWrapperFor(render),
                Scripting::ScriptingWrapperFor(preview), managedBlock,
                Scripting::ScriptingWrapperFor(material)}),
        "True,True,True,1,4,6|True,True|System.NullReferenceException:|System.NullReferenceException:GetRef|"
        "System.NullReferenceException:|True,True");

    // The render mesh: zero positions, the outline as uv0, the three arguments as uv1.
    ASSERT_EQ(render->GetVertexCount(), 4u);
    std::vector<Vector3f> positions(4);
    ASSERT_TRUE(render->ExtractVertexArray(positions.data()));
    EXPECT_EQ(positions[2], Vector3f(0, 0, 0));
    // Sizes follow from four vertices: 4 * 2 = 8 floats for two-component coordinates and 4 * 4 =
    // 16 for four-component ones. The buffers must be at least that large, as the extraction
    // writes through a bare pointer.
    std::vector<float> uv0(8), uv1(16);
    ASSERT_TRUE(render->ExtractUvArray(0, uv0.data(), 2));
    ASSERT_TRUE(render->ExtractUvArray(1, uv1.data(), 4));
    EXPECT_EQ(uv0, std::vector<float>({0, 0, 1, 0, 1, 1, 0, 1}));
    // The last vertex starts at 3 * 4 = 12. It carries the three arguments 1, 2 and 3 with 0 in
    // the unused fourth component.
    EXPECT_EQ(std::vector<float>(uv1.begin() + 12, uv1.end()), std::vector<float>({1, 2, 3, 0}));
    std::vector<uint32_t> indices;
    render->GetIndices(indices, 0);
    EXPECT_EQ(indices, std::vector<uint32_t>({0, 1, 2, 0, 2, 3}));

    // The preview: both faces, the back ones on the second vertex set with reversed winding.
    ASSERT_EQ(preview->GetVertexCount(), 8u);
    std::vector<Vector3f> previewPositions(8), normals(8);
    ASSERT_TRUE(preview->ExtractVertexArray(previewPositions.data()));
    ASSERT_TRUE(preview->ExtractNormalArray(normals.data()));
    EXPECT_EQ(previewPositions[2], Vector3f(1, 3, 0)); // ((1 - 0.5) * 2, 1 * 4 - 1)
    // Vertex 6 is the back copy of vertex 2, as the second set starts at 4. The positions agree,
    // and the sets differ by their normals, which point to opposite sides.
    EXPECT_EQ(previewPositions[6], previewPositions[2]);
    EXPECT_EQ(normals[0], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[7], Vector3f(0, 0, -1));
    preview->GetIndices(indices, 0);
    // The back triangles are the front ones read backwards and moved by 4: 0, 1, 2 becomes 2, 1, 0
    // and then 6, 5, 4; 0, 2, 3 becomes 7, 6, 4. The vector was used before with six entries and
    // now holds exactly twelve, so reading indices replaces what was there.
    EXPECT_EQ(indices, std::vector<uint32_t>({0, 1, 2, 0, 2, 3, 6, 5, 4, 7, 6, 4}));

    EXPECT_GT(block.GetPropertyCount(), 0u);
    EXPECT_NE(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    // Takes the address of the stack object out of the managed one. The managed object lives until
    // the collector finds it, which is after this function has returned, and its clean-up must not
    // meet a pointer to a dead block.
    SetNativePointerOfManaged(managedBlock, nullptr);
}

// An uncompressed bundle of two named objects at "assets/models/cube.fbx" and
// "assets/sphere.prefab" (its serialized file is "CAB-scriptapi").
std::vector<uint8_t> BuildTwoObjectBundle()
{
    classtest::FillFactories<PreloadData>();
    auto make = [](int classID) { return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault); };
    sfwriter::WriterDescription description;
    AssetBundle* bundle = static_cast<AssetBundle*>(make(AssetBundle::GetClassIDStatic()));
    bundle->m_AssetBundleName = "things";
    sfwriter::ReferenceTable references;
    // References are written as identifiers local to the file, so each instance ID needs its
    // number before anything is serialized. The bundle gets 1 and the two assets get 2 and 3 in
    // the loop below.
    references[bundle->GetInstanceID()].localIdentifierInFile = 1;
    std::vector<Object*> objects;
    const char* names[] = {"Cube", "Sphere"};
    const char* paths[] = {"assets/models/cube.fbx", "assets/sphere.prefab"};
    for (int i = 0; i < 2; ++i)
    {
        PreloadData* object = static_cast<PreloadData*>(make(PreloadData::GetClassIDStatic()));
        object->SetName(names[i]);
        objects.push_back(object);
        references[object->GetInstanceID()].localIdentifierInFile = i + 2;
        AssetInfo info;
        info.asset = PPtr<Object>(object);
        // The index is the length of the preload table before this asset is added, so the first
        // asset gets 0 and the second 1. Taken after the push, it would point one entry too far.
        info.preloadIndex = int32_t(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        bundle->m_PreloadTable.push_back(PPtr<Object>(object));
        bundle->m_Container.Insert(paths[i], info);
    }
    // The bundle goes to the front, which makes position plus one equal to the identifiers given
    // above: bundle 0 + 1 = 1, Cube 1 + 1 = 2, Sphere 2 + 1 = 3. The two numberings have to agree,
    // or the stored references would lead to the wrong objects.
    objects.insert(objects.begin(), bundle);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        Object& object = *objects[i];
        // There are three objects but two classes. The bundle and the first asset each bring a
        // type with its layout; the second asset has the class of the first and shares its entry.
        if (i < 2)
        {
            sfwriter::WriterType type;
            type.typeID = object.GetClassID();
            type.tree = sfwriter::BuildObjectTypeTree(object);
            description.types.push_back(std::move(type));
        }
        sfwriter::WriterObject stored;
        stored.localID = int64_t(i) + 1;
        stored.typeID = object.GetClassID();
        stored.classID = int16_t(object.GetClassID());
        stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
        description.objects.push_back(std::move(stored));
    }
    // The source objects are destroyed once their bytes are written. What the tests find later can
    // then come only from opening the bundle, not from objects left in memory.
    for (Object* object : objects)
        Object::DestroyObjectLocked(object);
    const std::vector<uint8_t> file = sfwriter::WriteSerializedFile(description);
    webstreambuilder::BuildOptions options;
    options.compressed = false;
    return webstreambuilder::BuildWebStream({{"CAB-scriptapi", std::string(file.begin(), file.end())}},
                                            options);
}

TEST_F(EngineScriptApiTest, BundlesOpenFromFileAndMemoryAndFindAssetsByPathShortNameAndType)
{
    const std::vector<uint8_t> bytes = BuildTwoObjectBundle();
    const std::string path = m_Folder + "/things.bundle";
    {
        // The stream sits in a block of its own, so it is flushed and closed before the probe
        // opens the same path. Still open, the file might be read incomplete or be refused.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Makes a managed byte array, with elements one byte wide, and fills it with a single copy.
    // The same bytes thus go in once as a file and once from memory.
    MonoArray* managed = scripting_array_new(gMonoFunctions.mono_get_byte_class(), 1, uint32_t(bytes.size()));
    std::memcpy(scripting_array_element_ptr(managed, 0, 1), bytes.data(), bytes.size());
    // Both ways of opening must give the same answers, so the expected part is written once and
    // used twice. The lookups in it succeed by path and by short name alike, and the listing holds
    // the two stored paths.
    const std::string opened =
        "True,True,True,False,Cube,True,Sphere,True,assets/models/cube.fbx;assets/sphere.prefab,0,2,1,True";
    EXPECT_EQ(CallOn("AssetBundleProbe", "Bundles", {scripting_string_new(path), managed}),
              opened + "|True|" + opened + "|True,True,True,True|True");
    EXPECT_EQ(
        CountLogged("can't be loaded because another AssetBundle with the same files are already loaded."),
        1);
    EXPECT_EQ(
        CountLogged("The AssetBundle is incomplete and error happens when parsing the AssetBundle header."),
        2);
}

TEST_F(EngineScriptApiTest, DownloadsAnnounceTheScriptVersionFailTruncatedBodiesAndRefuseUseAfterDispose)
{
    webtest::TestHttpServer server;
    webtest::Response file;
    file.body = "hello world";
    server.Set("/file.txt", file);
    webtest::Response missing;
    missing.statusLine = "HTTP/1.1 404 Not Found";
    missing.body = "gone";
    server.Set("/missing.txt", missing);
    webtest::Response truncated;
    truncated.body = "short";
    // The server announces 5000 bytes and sends five. The connection then ends early, which has to
    // count as a failed download and must not pass the five bytes off as the whole body.
    truncated.declaredLength = 5000;
    server.Set("/truncated.txt", truncated);

    EXPECT_EQ(
        CallOn("WWWProbe", "Downloads",
               {scripting_string_new(server.Url("/file.txt")),
                scripting_string_new(server.Url("/missing.txt")),
                scripting_string_new(server.Url("/truncated.txt"))}),
        "True,11,hello world,11,True,True,True,11,True,8,True|System.NullReferenceException:WWW class has "
        "already been disposed.|System.NullReferenceException:WWW class has already been disposed.|"
        "True,0,True|True,0");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The first request is looked at, and it must carry both headers: the version the engine adds
    // by itself and the one the probe passed. Headers of the script are therefore added to the
    // engine's and don't replace them.
    EXPECT_NE(requests[0].find("X-Zelva-Version: 5.2.3f1"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("X-Probe: 1"), std::string::npos) << requests[0];
    EXPECT_GE(CountLogged("You are trying to load data from a www stream which had the following error when "
                          "downloading."),
              2);
}

TEST_F(EngineScriptApiTest, DownloadsBecomeAudioClipsAndMoviesThroughTheAudioModule)
{
    // With two channels interleaved, 2000 samples are 1000 frames, the 1000 in the expected clips.
    // The largest sample is 1999 * 7 = 13993, which fits in 16 bits.
    std::vector<int16_t> frames(2000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(i * 7);
    const std::vector<uint8_t> wavBytes = AudioKit::MakePCMWavFile(2, 22050, 16, frames.data(), frames.size() * 2);
    webtest::Response wav;
    wav.body.assign(wavBytes.begin(), wavBytes.end());
    webtest::TestHttpServer server(true);
    // The same wave data is served under all these names, so differences between the rows below
    // come from the URL and the requested type and not from the content.
    for (const char* path : {"/tone.wav", "/tone.wav?take=2", "/sound", "/tone.mp3", "/tune.xm", "/tune.it"})
        server.Set(path, wav);
    movieencoder::MovieDescription description;
    description.videoComments = {"DURATION=1"};
    description.audio = true;
    description.audioChannels = 2;
    description.audioRate = 22050;
    const std::vector<uint8_t> movieBytes = movieencoder::EncodeMovie(description);
    ASSERT_FALSE(movieBytes.empty());
    webtest::Response movie;
    movie.body.assign(movieBytes.begin(), movieBytes.end());
    server.Set("/movie.ogv", movie);

    // URL, sample or stream, audio type (0: from the extension) -> the clip or null.
    struct Case
    {
        const char* path;
        // The mode and the type number are sent to the probe as strings, so a single managed
        // method can serve all rows.
        char mode;
        int type;
        const char* clip;
        const char* message;
    };
    const Case cases[] = {
        {"/tone.wav", '-', 0, "1000,2,22050,True", nullptr},
        {"/tone.wav?take=2", 's', 0, "1000,2,22050,True", nullptr},
        {"/sound", '-', 20, "1000,2,22050,True", nullptr},
        {"/tune.it", '-', 20, "1000,2,22050,True", nullptr}, // the type named wins
        {"/sound", '-', 0, "null", "Unable to determine the audio type from the URL (%s) . Please specify the type."},
        {"/tone.mp3", '-', 0, "null", "Streaming of 'mp3' on this platform is not supported"},
        {"/tune.xm", '-', 0, "0,0,0,False", nullptr}, // a clip, but the kit decodes no tracker files
        {"/tune.xm", 's', 0, "null",
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they "
         "can play."},
    };
    for (const Case& c : cases)
    {
        // The log is emptied for each row, so that a message is counted for the row it belongs to.
        LoggedEntries().clear();
        const std::string url = server.Url(c.path);
        EXPECT_EQ(CallOn("WWWMediaProbe", "Clips",
                         {scripting_string_new(url), scripting_string_new(std::string(1, c.mode)),
                          scripting_string_new(std::to_string(c.type))}),
                  c.clip)
            << c.path;
        // The text of the message serves as a format. The one with a placeholder receives the full
        // URL, and the others have none and ignore the argument.
        if (c.message != nullptr)
            EXPECT_EQ(CountLogged(Format(c.message, url.c_str())), 1) << c.path;
    }

    // The default members: a 3D sample, a compressed sample, a movie of any download; every
    // call after Dispose is refused.
    const std::string disposed = "System.NullReferenceException:WWW class has already been disposed.";
    EXPECT_EQ(CallOn("WWWMediaProbe", "Members", {scripting_string_new(server.Url("/tone.wav"))}),
              "1000,2,22050,True|1000,2,22050,True|True|" + disposed + "|" + disposed);
    // A movie download plays at once; its clip carries the movie's sound.
    EXPECT_EQ(CallOn("WWWMediaProbe", "Movie", {scripting_string_new(server.Url("/movie.ogv"))}),
              "True,True,16x16,100,2,22050");

    // A cached download keeps its data for its asset bundle.
    LoggedEntries().clear();
    EXPECT_EQ(CallOn("WWWMediaProbe", "Cached", {scripting_string_new(server.Url("/tone.wav"))}), "True,True");
    EXPECT_EQ(CountLogged("WWWCached data can only be accessed using the assetBundle property!"), 2);

    // Without the audio module there are neither clips nor movies; the clip call looks for the
    // module before it looks at the download.
    IAudio* module = GetIAudio();
    ASSERT_NE(module, nullptr);
    // The audio module is taken away for a single probe call. The result is stored and the module
    // is back before the comparison, so nothing later in the process meets a null module.
    SetIAudio(nullptr);
    const std::string members = CallOn("WWWMediaProbe", "Members", {scripting_string_new(server.Url("/tone.wav"))});
    SetIAudio(module);
    EXPECT_EQ(members, "null|null|False|null|" + disposed);
}

TEST_F(EngineScriptApiTest, HashesReadTwoDigitsPerByteAndPrintLowerCaseAndTheCacheAnswersItsFixedValues)
{
    // A hash has 16 bytes and prints as 32 digits. Two digits make one byte, the first being the
    // upper half, and the letters come out in lower case.
    EXPECT_EQ(
        CallOn("WWWProbe", "Hashes"),
        "0123456789abcdeffedcba9876543210|0123456789abcdef0123456789abcd00|00112233445566778899aabbccddeeff|"
        "00010000000000000000000000000000|01000000000000000000000000000000|True,False");
    EXPECT_EQ(CallOn("WWWProbe", "Cache"), "-1,False,1,True,False");
}

TEST_F(EngineScriptApiTest, GradientsLimitTimesRefuseNineKeysWithoutChangeAndGizmosDrawNothing)
{
    // Nine colour keys against a limit of eight are refused as a whole. The gradient keeps its
    // earlier keys and does not take the first eight of the new ones.
    EXPECT_EQ(CallOn("GradientGizmoProbe", "Gradients"), "True,True|True|2,True,2");
    EXPECT_EQ(CountLogged("Max number of color keys is 8 (given 9)"), 1);
    EXPECT_EQ(CountLogged("SetKeys: Invalid input AlphaKey array"), 1);
    EXPECT_EQ(CallOn("GradientGizmoProbe", "Gizmo"), "True,True");
}

TEST_F(EngineScriptApiTest, FrustumPlanesNeedSixElementsAndBoxesAreTestedAgainstEveryPlane)
{
    // A view volume is bounded by six planes, so the array to fill must have room for six. A box
    // counts as outside as soon as it lies wholly behind one of them.
    EXPECT_EQ(CallOn("GeometryProbe", "Planes"), "True|System.ArgumentException:True|True,False,True");
}

TEST_F(EngineScriptApiTest, BundlesOpenAndLoadInTheBackgroundThroughThePreloadManager)
{
    const std::vector<uint8_t> bytes = BuildTwoObjectBundle();
    MonoArray* managed = scripting_array_new(gMonoFunctions.mono_get_byte_class(), 1, uint32_t(bytes.size()));
    std::memcpy(scripting_array_element_ptr(managed, 0, 1), bytes.data(), bytes.size());
    EXPECT_EQ(CallOn("AssetBundleProbe", "StartOpen", {managed}), "True");
    // Runs the background work to its end on the spot, as no frames pass in a test. The bundle has
    // to be open before the next probe call starts loads from it, and the loads have to be done
    // before the last call reads them; the probe class keeps the state between the three calls.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(CallOn("AssetBundleProbe", "StartLoads"), "started");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(CallOn("AssetBundleProbe", "FinishLoads"), "Cube,2");
}

// A device whose geometry buffers keep their bytes, so dynamic chunks can be had, and that
// records the index count of every draw.
class DrawCountingDevice : public gfxtest::ByteBufferDevice<NullGfxDevice>
{
public:
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        // One device call can draw several ranges, and each is noted as a draw of its own, in the
        // order given.
        for (int i = 0; i < rangeCount; ++i)
            indexCounts.push_back(static_cast<int>(ranges[i].indexCount));
    }
    std::vector<int> indexCounts;
};

TEST_F(LightingScriptApiTest, DrawTextureNeedsATextureAndLeavesItOnTheMaterialItDrewWith)
{
    // The built-in GUI texture shader samples "_MainTex".
    auto* shader = dynamic_zelva_object_cast<Shader>(
        GetBuiltinResourceManager().GetResource(Shader::GetClassIDStatic(), "Internal-GUITexture.shader"));
    ASSERT_NE(shader, nullptr);
    DrawCountingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    EXPECT_EQ(CallLighting("DrawTextures", {Scripting::ScriptingWrapperFor(shader)}), "True,True");
    // The earlier device is put back before the first ASSERT below, which could leave the function
    // while the engine still pointed at the local device.
    SetGfxDevice(previous);
    EXPECT_EQ(CountLogged("DrawGUITexture: texture is null"), 1);
    // One draw per pass of the material: the bordered grid, then the plain quad.
    ASSERT_FALSE(device.indexCounts.empty());
    // A bordered texture is cut into a 3x3 grid: 9 quads of two triangles make 9 * 6 = 54 indices,
    // and the plain quad makes 6. The first and last draws are compared, because the number of
    // draws between them depends on how many passes the material has.
    EXPECT_EQ(device.indexCounts.front(), 54);
    EXPECT_EQ(device.indexCounts.back(), 6);
}
