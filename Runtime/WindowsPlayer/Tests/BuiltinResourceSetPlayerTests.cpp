// The engine started on the null device over the sample's data folder, which holds the
// builder's built-in resource set: every row of the built-in resource table loads, the game GUI
// skin as a script object of the engine assembly's skin class, and every shader the engine finds
// by name through the shader map is there and parses without errors.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
size_t CountLines(const std::string& text)
{
    return size_t(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), text));
}

bool AnyLineHolds(const std::string& text)
{
    for (const std::string& line : logcapture::Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(BuiltinResourceSetPlayerTest, EveryBuiltinNameIsFoundInTheSampleDataFolder)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    char pattern[] = "/tmp/zelva-builtins-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string folder = made;
    const char* argv[] = {"zelva_runner", "-batchmode"};
    SetupArgv(2, argv);
    SetIsBatchmode(true);
    ClearErrorDetails();
    RuntimeInitialize();

    // The builder writes the skin with the managed runtime, which a process starts once: the
    // data folder is made by the builder program, as a game's is.
    const std::string build = std::string("'") + ZELVA_BINARY_DIR + "/bin/zelva_sample_builder' '" + folder +
                              "' --engine-assembly '" + ZELVA_BINARY_DIR +
                              "/managed/ZelvaEngine.dll' --mono-runtime '" + ZELVA_BINARY_DIR +
                              "/lib/libmono.so' --game-assembly '" + ZELVA_SAMPLE_GAME_ASSEMBLY +
                              "' > /dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    EXPECT_TRUE(std::filesystem::exists(folder + "/Resources/zelva_builtin_extra"));
    const PlayerMonoPaths mono = MakePlayerMonoPaths(folder);
    ASSERT_TRUE(LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        << GetErrorDetails();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder, folder)) << GetErrorDetails();
    ASSERT_TRUE(InitializeGfxDevice(IsBatchmode()));
    logcapture::Lines().clear();
    ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();
    const std::string cacheFolder = GetTemporaryCachePath();
    EXPECT_FALSE(AnyLineHolds("could not be read")) << "the built-in files are whole";

    // Every row of the table; the skin is an instance of the engine assembly's skin class.
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    ASSERT_FALSE(builtins.GetResources().empty());
    size_t loaded = 0;
    for (const BuiltinResourceManager::Resource& row : builtins.GetResources())
    {
        const std::string name = row.name;
        SCOPED_TRACE(name);
        logcapture::Lines().clear();
        Object* object = builtins.GetResource(row.classID, row.name);
        EXPECT_NE(object, nullptr);
        if (object == nullptr)
            continue;
        EXPECT_TRUE(Object::IsDerivedFromClassID(object->GetClassID(), row.classID));
        EXPECT_TRUE(logcapture::Lines().empty()) << logcapture::Lines().front();
        if (auto* skin = dynamic_zelva_object_cast<MonoBehaviour>(object))
        {
            ASSERT_NE(skin->GetInstance(), nullptr);
            EXPECT_STREQ(scripting_class_get_name(skin->GetClass()), "GUISkin");
            EXPECT_STREQ(skin->GetName(), "GameSkin");
            // The stored fields were read: the font and the styles are there, not the defaults a
            // skin without data makes on first use.
            for (const char* field : {"m_Font", "m_box", "m_button", "m_label", "m_window", "m_ScrollView"})
            {
                SCOPED_TRACE(field);
                MonoClassField* found = scripting_class_get_field_from_name(skin->GetClass(), field);
                ASSERT_NE(found, nullptr);
                MonoObject* value = nullptr;
                std::memcpy(&value,
                            reinterpret_cast<char*>(skin->GetInstance()) + scripting_field_get_offset(found),
                            sizeof(value));
                EXPECT_NE(value, nullptr);
            }
        }
        ++loaded;
    }
    EXPECT_GE(loaded, size_t(40));

    // The default spot cookie (also the halos' falloff) as stored: without anisotropy, as the
    // engine's own built-in textures are, so that a quality level forcing anisotropy on leaves
    // its sampling alone.
    auto* soft = dynamic_zelva_object_cast<Texture2D>(builtins.GetResource(28, "Soft.psd"));
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->GetSettings().m_Aniso, 0);
    EXPECT_EQ(soft->GetSettings().GetEffectiveAniso(), 1);

    // A name the set does not hold: the error on each look-up, a null result.
    struct Missing
    {
        const char* name;
        int32_t classID;
    };
    const Missing missing[] = {
        {"GameSkin/box.png", 48}, // a name of the skin's rows under another class
        {"Arial.ttf", 43},        // a name of the table under another class
        {"NoSuch.shader", 48},    // not in the table
    };
    for (const Missing& m : missing)
    {
        SCOPED_TRACE(m.name);
        logcapture::Lines().clear();
        const std::string message =
            std::string("The resource ") + m.name + " could not be loaded from the resource file!";
        EXPECT_EQ(builtins.GetResource(m.classID, m.name), nullptr);
        EXPECT_EQ(builtins.GetResource(m.classID, m.name), nullptr);
        EXPECT_EQ(CountLines(message), size_t(2));
    }

    // The shaders engine code finds by name, from either built-in file, each parsed whole.
    const char* const mapped[] = {"UI/Default",
                                  "Standard",
                                  "Sprites/Default",
                                  "Hidden/BlitCopy",
                                  "Hidden/BlitScaleCopy",
                                  "Hidden/CubeBlend",
                                  "Hidden/CubeCopy",
                                  "Hidden/CubeBlur",
                                  "Hidden/Internal-Flare",
                                  "Hidden/Internal-Halo",
                                  "Hidden/Camera-DepthNormalTexture",
                                  "Hidden/Internal-CombineDepthNormals",
                                  "Legacy Shaders/Diffuse",
                                  "Legacy Shaders/Specular",
                                  "Unlit/Color",
                                  "Hidden/GIDebug/TextureUV",
                                  "Hidden/GIDebug/UV1sAsPositions",
                                  "Skybox/6 Sided",
                                  "Skybox/Cubemap",
                                  "Skybox/Procedural",
                                  "Particles/Alpha Blended",
                                  "Nature/Terrain/Diffuse",
                                  "Nature/Terrain/Specular",
                                  "Nature/Terrain/Standard",
                                  "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
                                  "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                  "Hidden/TerrainEngine/Splatmap/Standard-AddPass",
                                  "Hidden/TerrainEngine/Splatmap/Specular-Base",
                                  "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                  "Hidden/TerrainEngine/Details/Vertexlit",
                                  "Hidden/TerrainEngine/Details/WavingDoublePass",
                                  "Hidden/TerrainEngine/BillboardTree"};
    ScriptMapper* mapper = GetScriptMapper();
    ASSERT_NE(mapper, nullptr);
    for (const char* name : mapped)
    {
        SCOPED_TRACE(name);
        logcapture::Lines().clear();
        Shader* shader = mapper->FindShader(name);
        ASSERT_NE(shader, nullptr);
        EnsureShaderIsParsed(*shader);
        EXPECT_EQ(shader->GetNameFromSource(), name);
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_FALSE(AnyLineHolds("error")) << logcapture::Lines().front();
    }
    // The legacy names find the legacy shaders.
    EXPECT_EQ(mapper->FindShader("Specular"), mapper->FindShader("Legacy Shaders/Specular"));

    PlayerCleanupOnce();
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(cacheFolder, ignored);
    std::filesystem::remove(std::filesystem::path(cacheFolder).parent_path(), ignored);
}
