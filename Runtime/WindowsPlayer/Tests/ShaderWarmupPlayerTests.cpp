// The engine started on the null device over the sample data: the built-in resource file's
// error and clear shaders load, the error shader's runtime form becomes the shared fallback,
// and the warm-up of every loaded shader reports both.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(ShaderWarmupPlayerTest, TheNullDeviceEngineLoadsTheBuiltinShadersAndWarmsThemUp)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    char pattern[] = "/tmp/zelva-warmup-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string folder = made;
    const char* argv[] = {"zelva_runner", "-batchmode"};
    SetupArgv(2, argv);
    SetIsBatchmode(true);
    ClearErrorDetails();
    RuntimeInitialize();

    SampleGameOptions options;
    options.dataFolder = folder;
    options.productName = "Shader Warmup Test";
    options.engineAssembly = std::string(ZELVA_BINARY_DIR) + "/managed/ZelvaEngine.dll";
    options.monoRuntime = std::string(ZELVA_BINARY_DIR) + "/lib/libmono.so";
    std::string error;
    ASSERT_TRUE(BuildSampleGame(options, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder + "/Resources/zelva default resources"));
    const PlayerMonoPaths mono = MakePlayerMonoPaths(folder);
    ASSERT_TRUE(LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        << GetErrorDetails();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder, folder)) << GetErrorDetails();
    ASSERT_TRUE(InitializeGfxDevice(IsBatchmode()));
    ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();
    ASSERT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    const std::string cacheFolder = GetTemporaryCachePath();

    // The start-up loaded the error shader: its form is the one every unusable shader shares.
    Shader* errorShader = Shader::LoadErrorShader();
    ASSERT_NE(errorShader, nullptr);
    EXPECT_STREQ(errorShader->GetName(), "Hidden/InternalErrorShader");
    ASSERT_NE(errorShader->GetShaderLabShader(), nullptr);
    EXPECT_EQ(errorShader->GetShaderLabShader(), Shader::GetSharedErrorShaderLab());
    EXPECT_FALSE(errorShader->IsSupported()) << "the error shader is its own fallback";
    Shader* clearShader = Shader::LoadClearShader();
    ASSERT_NE(clearShader, nullptr);
    EXPECT_STREQ(clearShader->GetName(), "Hidden/InternalClear");
    EXPECT_TRUE(clearShader->IsSupported());
    EXPECT_EQ(Shader::LoadClearShader(), clearShader) << "cached";

    ::testing::internal::CaptureStdout();
    const int combinations = WarmupAllShaders();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Shader warmup: 2 shaders"), std::string::npos) << output;
    // Each shader's pass has one program with one keyword set (the null device takes both the
    // null and the core sub-programs, which share the empty set).
    EXPECT_GE(combinations, 2);

    // A device reset rebuilds the shaders through the hook the start-up installed; the error
    // shader keeps the form every unusable shader points at.
    ShaderLab::ParsedShader* shared = Shader::GetSharedErrorShaderLab();
    ReloadGfxDeviceResources(kGfxReloadShaders);
    EXPECT_EQ(Shader::GetSharedErrorShaderLab(), shared);
    EXPECT_EQ(errorShader->GetShaderLabShader(), shared);
    EXPECT_TRUE(clearShader->IsSupported());
    EXPECT_FALSE(clearShader->IsParsePending());

    PlayerCleanupOnce();
    EXPECT_EQ(Shader::GetSharedErrorShaderLab(), nullptr) << "the graphics clean-up deletes the shared form";
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // The player's cache folder for this product, and the company's folder when now empty.
    std::filesystem::remove_all(cacheFolder, ignored);
    std::filesystem::remove(std::filesystem::path(cacheFolder).parent_path(), ignored);
}
