// The texture, material and camera bindings inside the engine started on the null device over
// the sample data, as the player starts it: scripts make textures, materials and cameras and
// meet the bindings' checks and messages.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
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
        "scripts. You can make the texture readable in the Texture Import "
        "Settings.|2,True,True|True,True|5,16,True");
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

// The mesh, combining and property-block probes live in their own probe class.
class MeshScriptApiTest : public EngineScriptApiTest
{
protected:
    std::string CallMesh(const char* method)
    {
        MonoClass* probe = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_class_get_image(m_Probe),
                                                               "", "MeshApiProbe");
        return probe != nullptr ? probetest::CallProbe(probe, method, {}) : "no probe class";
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
    EXPECT_EQ(
        CountLogged("Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"), 1);
    EXPECT_EQ(CountLogged("must be a multiple of 3."), 1);
    EXPECT_EQ(CountLogged("subMeshCount can't be set to negative value"), 2);
    EXPECT_EQ(CountLogged("Combine mesh instance 1 is null."), 2);
    EXPECT_EQ(CountLogged("Cannot combine into a mesh that is also in the CombineInstances input: Target"),
              1);
}

TEST_F(MeshScriptApiTest, PropertyBlocksRefuseAnotherShapeAppendOnAddAndReleaseOnce)
{
    EXPECT_EQ(CallMesh("PropertyBlocks"),
              "True,0,10,True|False,50,0,50,40|True|True,0|System.NullReferenceException:GetRef,logged");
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
    void SetComputeBufferData(ComputeBufferID, const void*, size_t size) override { sizes.push_back(size); }
    std::vector<size_t> sizes;
};

TEST_F(MeshScriptApiTest, ComputeBuffersCopyWholeElementsAndReleaseOnce)
{
    ComputeSizeDevice device;
    GfxDevice& real = GetRealGfxDevice();
    GfxDevice* previous = SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const std::string result = CallMesh("Compute");
    SetRealGfxDevice(&real);
    SetGfxDevice(previous);
    EXPECT_EQ(result, "4,12|System.NullReferenceException:GetRef");
    EXPECT_EQ(device.sizes, std::vector<size_t>{36});
}

TEST_F(MeshScriptApiTest, MatrixStacksOverflowOnceEachAndDrawingNowNeedsAPass)
{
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
    EXPECT_EQ(CountLogged("Invalid color buffer count for SetRenderTarget"), 1);
    EXPECT_EQ(CountLogged("CommandBuffer.DrawProceduralIndirect with null buffer"), 1);
}

TEST_F(MeshScriptApiTest, QualityLevelsAreClampedAndKeptInThePreferences)
{
    EXPECT_EQ(CallMesh("Quality"), "6,5,5|0,0,2,10");
}

TEST_F(MeshScriptApiTest, LightsLimitTheirIntensityAndShareCommandBuffers)
{
    EXPECT_EQ(CallMesh("Lights"), "80,0|0,40,System.ArgumentException:Invalid value for "
                                  "renderMode|1,1,Shadow helper,0,Shadow helper|1,0,3");
}
} // namespace
