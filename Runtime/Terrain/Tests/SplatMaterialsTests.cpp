// The terrain's splat materials: one pass material per four layers with the layers' textures,
// tiling and the normal-map keyword, the template's "SplatCount" gate, the pass queues, the
// base-map material, and the "Diffuse" fallback when the terrain shaders are missing.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tests/TerrainShaderTestSupport.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ShaderLab::FastPropertyName;

// Checks which materials SplatMaterials makes for a TerrainData and what they bind. The fixture
// registers small test shaders, fills the splat database with layers, builds a SplatMaterials and
// reads the results back from each material's runtime property sheet. Shaders have to be
// registered before Make, because the constructor already looks them up. After a later change to
// the layers a test calls UpdateMaterials itself, while a change of the shader set goes through
// SetTemplateAndShaders. The captured log is shared state that SetUp empties, so a test sees the
// lines logged from then on.
const char* const kLayerProperties =
    "_MainTex (\"Base\", 2D) = \"white\" {} _Control (\"Control\", 2D) = \"red\" {} "
    "_Splat0 (\"L0\", 2D) = \"white\" {} _Splat1 (\"L1\", 2D) = \"white\" {} "
    "_Splat2 (\"L2\", 2D) = \"white\" {} _Splat3 (\"L3\", 2D) = \"white\" {} "
    "_Normal0 (\"N0\", 2D) = \"bump\" {} _Normal1 (\"N1\", 2D) = \"bump\" {} "
    "_Normal2 (\"N2\", 2D) = \"bump\" {} _Normal3 (\"N3\", 2D) = \"bump\" {} "
    "_SpecColor (\"Spec\", Color) = (1, 1, 1, 1) _Shininess (\"Shininess\", Float) = 0.5";

// Init turns the text into the index by which property sheets are searched, so the tests can use
// plain strings wherever a FastPropertyName is needed.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The texture ID the material's runtime sheet binds under the name (what the draw uses); 0
// for none.
TextureID Bound(Zelva::Material& material, const char* name)
{
    // Both steps may come up empty: a material without a sheet, or a sheet without an entry for
    // the name, gives -1. That differs from the 0 of IDOf(nullptr), so a comparison with
    // IDOf(nullptr) passes only if the sheet has an entry and that entry holds ID 0.
    const ShaderLab::PropertySheet* sheet = material.GetProperties();
    const ShaderLab::TexEnv* env = sheet != nullptr ? sheet->GetTexEnv(Name(name).index) : nullptr;
    return env != nullptr ? env->GetGivenTextureID() : -1;
}
// The expected side of the Bound comparisons. A null texture counts as ID 0, which is how the
// tests describe a layer slot that was cleared.
TextureID IDOf(Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// Owns everything a test makes. Tests register shaders and set layers first, then call Make, then
// inspect Passes. The raw pointers in data and objects are destroyed by hand in TearDown.
class SplatMaterialsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        shaders = std::make_unique<terraintest::TerrainTestShaders>();
        // The 32-unit width matters to the tiling checks: with tiles of 8 units the expected
        // texture scale is 32 / 8 = 4.
        data = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        data->GetSplatDatabase().SetAlphamapResolution(16);
        data->GetSplatDatabase().SetBaseMapResolution(16);
        // Cleared as the last step, so that nothing logged while the fixture was being set up
        // counts against the tests that expect an empty log.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // The materials go first, while the terrain data, the layer textures and the shaders they
        // were built from still exist. The shaders go last for the same reason.
        materials.reset();
        Object::DestroySingleObject(data);
        for (Object* object : objects)
            if (Object::IDToPointer(object->GetInstanceID()) != nullptr)
                Object::DestroySingleObject(object);
        shaders.reset();
    }

    // The built-in diffuse set: first pass at queue 1900, add pass at 1950, "Diffuse" base.
    void AddDiffuseSet()
    {
        // The queue tags are offsets from Geometry, which is 2000: Geometry-50 gives 1950 here and
        // Geometry-100 gives 1900 for the first pass below.
        shaders->Add(terraintest::TerrainTestShaderSource(
            "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", kLayerProperties,
            "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-50\""));
        AddDiffuse();
        // Dependencies are resolved when the source is parsed: the first pass comes last.
        shaders->Add(terraintest::TerrainTestShaderSource(
            "Nature/Terrain/Diffuse", kLayerProperties, "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-100\"",
            "Dependency \"AddPassShader\" = \"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass\" "
            "Dependency \"BaseMapShader\" = \"Diffuse\""));
    }
    // Separate from AddDiffuseSet so that a test can register this shader alone and leave the
    // terrain shaders missing. It declares neither splat properties nor a SplatCount tag.
    void AddDiffuse()
    {
        shaders->Add(terraintest::TerrainTestShaderSource(
            "Diffuse", "_MainTex (\"Base\", 2D) = \"white\" {} _Color (\"Colour\", Color) = (1, 1, 1, 1)",
            ""));
    }

    Texture2D* NewTexture()
    {
        // The object needs its instance ID before anything else, since the layers refer to
        // textures through PPtr. Reset and AwakeFromLoad then complete its creation before
        // InitTexture gives it 4 x 4 pixels.
        auto* texture = static_cast<Texture2D*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGB24, 0, 1, -1, 0));
        // Registered for TearDown, so callers get a pointer they must not destroy themselves.
        objects.push_back(texture);
        return texture;
    }
    // Replaces the whole layer list with count layers, each with a new texture of its own. The
    // returned vector is in layer order, so textures[4] belongs to the first slot of the second
    // pass. Textures of an earlier call stay alive until TearDown. The materials do not follow
    // until they are made or updated.
    std::vector<Texture2D*> SetLayers(int count, float tile = 8.0f)
    {
        std::vector<Texture2D*> textures;
        std::vector<SplatPrototype> layers(static_cast<size_t>(count));
        for (SplatPrototype& layer : layers)
        {
            textures.push_back(NewTexture());
            layer.texture = PPtr<Texture2D>(textures.back());
            layer.tileSize = Vector2f(tile, tile);
        }
        data->GetSplatDatabase().SetSplatPrototypes(layers);
        return textures;
    }
    void Make(TerrainShaderSet set = kTerrainShadersDiffuse, Zelva::Material* materialTemplate = nullptr)
    {
        // Red specular and a shininess of 0.25 differ from the shader defaults of white and 0.5. A
        // test can therefore tell an applied legacy value from an untouched default: green is 0 in
        // the first case and 1 in the second.
        materials =
            std::make_unique<SplatMaterials>(PPtr<TerrainData>(data), PPtr<Zelva::Material>(materialTemplate),
                                             set, ColorRGBA32(255, 0, 0, 255), 0.25f);
        // The constructor makes the materials; a second update changes nothing.
        const std::vector<Zelva::Material*> made = Passes();
        EXPECT_FALSE(made.empty());
        materials->UpdateMaterials();
        // Compares pointers, so it holds only when the update keeps the same material objects in
        // the same order. Property values are not compared here.
        EXPECT_EQ(Passes(), made);
    }
    // Copies the result out of the temporary array into a std::vector, which can be kept and
    // compared with ==. The pointers are borrowed: SplatMaterials may destroy the materials when
    // its shader set is switched.
    std::vector<Zelva::Material*> Passes() const
    {
        dynamic_array<Zelva::Material*> out(kMemTempAlloc);
        materials->GetSplatMaterials(out);
        return std::vector<Zelva::Material*>(out.begin(), out.end());
    }

    std::unique_ptr<terraintest::TerrainTestShaders> shaders;
    TerrainData* data = nullptr;
    std::unique_ptr<SplatMaterials> materials;
    std::vector<Object*> objects;
};

// Six layers at four per pass need two passes. Layers 0 to 3 fill the first, and layers 4 and 5
// take slots 0 and 1 of the second, whose slots 2 and 3 must hold texture ID 0.
TEST_F(SplatMaterialsTest, SixSplatsGiveTwoPassesTheSecondClearingItsUnusedLayers)
{
    AddDiffuseSet();
    const std::vector<Texture2D*> textures = SetLayers(6, 8.0f);
    Make();
    const std::vector<Zelva::Material*> passes = Passes();
    ASSERT_EQ(passes.size(), 2u);
    // The message may call front() without a check because it is evaluated only when the
    // expectation fails, and then there is at least one line.
    EXPECT_TRUE(logcapture::Lines().empty()) << logcapture::Lines().front();
    Zelva::Material& second = *passes[1];
    EXPECT_EQ(Bound(second, "_Splat0"), IDOf(textures[4]));
    EXPECT_EQ(Bound(second, "_Splat1"), IDOf(textures[5]));
    EXPECT_EQ(Bound(second, "_Splat2"), IDOf(nullptr));
    EXPECT_EQ(Bound(second, "_Splat3"), IDOf(nullptr));
    // Every pass reads its own control map, chosen by pass index: layers 4 to 7 have their weights
    // in alpha texture 1.
    EXPECT_EQ(Bound(second, "_Control"), IDOf(data->GetSplatDatabase().GetAlphaTexture(1)));
    EXPECT_EQ(Bound(*passes[0], "_Splat3"), IDOf(textures[3]));
    // Tiling: a 32-unit terrain over tiles of 8 repeats the layer four times.
    EXPECT_FLOAT_EQ(passes[0]->GetTextureScale(Name("_Splat0")).x, 4.0f);
    // Pass 0 keeps the first-pass shader's queue; pass i is the add pass's queue + i.
    EXPECT_EQ(passes[0]->GetActualRenderQueue(), 1900);
    // The add pass shader sits at 1950, and this is pass 1, hence 1951.
    EXPECT_EQ(second.GetActualRenderQueue(), 1951);
    // Without a template the legacy specular goes to the materials that declare it.
    EXPECT_FLOAT_EQ(second.GetColor(Name("_SpecColor")).r, 1.0f);
    EXPECT_FLOAT_EQ(second.GetColor(Name("_SpecColor")).g, 0.0f);
    EXPECT_FLOAT_EQ(second.GetFloat(Name("_Shininess")), 0.25f);
    ASSERT_NE(materials->GetBasemapMaterial(), nullptr);
    EXPECT_EQ(materials->GetBasemapShader(), shaders->Mapper().FindShader("Diffuse"));

    // Dropping to three layers keeps one pass, which now clears its fourth layer.
    SetLayers(3);
    // Setting new layers does not alter the existing materials in this test until this call. The
    // pass count then falls from two to one.
    materials->UpdateMaterials();
    ASSERT_EQ(Passes().size(), 1u);
    // The slot held the fourth of the six earlier textures, so ID 0 shows that nothing of the old
    // layer is left.
    EXPECT_EQ(Bound(*Passes()[0], "_Splat3"), IDOf(nullptr));
}

// The keyword belongs to the whole pass, while normal maps belong to single layers. One layer with
// a normal map is enough to switch it on, and the other layer's slot then binds ID 0.
TEST_F(SplatMaterialsTest, ANormalMapOnAnyLayerOfThePassTurnsTheKeywordOn)
{
    AddDiffuseSet();
    SetLayers(2);
    Make();
    EXPECT_FALSE(Passes()[0]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    // A copy, so the edit reaches the database only through SetSplatPrototypes below.
    std::vector<SplatPrototype> layers = data->GetSplatDatabase().GetSplatPrototypes();
    layers[1].normalMap = PPtr<Texture2D>(NewTexture());
    data->GetSplatDatabase().SetSplatPrototypes(layers);
    materials->UpdateMaterials();
    EXPECT_TRUE(Passes()[0]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    EXPECT_EQ(Bound(*Passes()[0], "_Normal1"), IDOf(layers[1].normalMap));
    EXPECT_EQ(Bound(*Passes()[0], "_Normal0"), IDOf(nullptr));
}

TEST_F(SplatMaterialsTest, ATemplateWithoutSplatCountFourGetsOnlyTheBasemap)
{
    AddDiffuseSet();
    Shader* plain =
        shaders->Add(terraintest::TerrainTestShaderSource("Test/Plain", kLayerProperties, ""), false);
    Zelva::Material* materialTemplate = Zelva::Material::CreateMaterial(plain, 0);
    objects.push_back(materialTemplate);
    SetLayers(2);
    // Built before the materials are made, so that its texture is at hand for the comparison with
    // _MainTex.
    data->GetSplatDatabase().RecalculateBasemapIfDirty();
    Texture2D* basemap = data->GetSplatDatabase().GetBasemap();
    ASSERT_NE(basemap, nullptr);
    Make(kTerrainShadersDiffuse, materialTemplate);
    const std::vector<Zelva::Material*> passes = Passes();
    // Without the SplatCount tag the layers are not spread over passes, so a single material comes
    // out. Its splat and control slots must match the template's own.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(materials->GetFirstPassShader(), plain);
    EXPECT_EQ(Bound(*passes[0], "_MainTex"), IDOf(basemap));
    EXPECT_EQ(Bound(*passes[0], "_Splat0"), Bound(*materialTemplate, "_Splat0"));
    EXPECT_EQ(Bound(*passes[0], "_Control"), Bound(*materialTemplate, "_Control"));
    // A template's material keeps its own specular: the legacy values are not applied.
    EXPECT_FLOAT_EQ(passes[0]->GetColor(Name("_SpecColor")).g, 1.0f);
    // The missing dependencies come from the diffuse table, so nothing is logged.
    EXPECT_EQ(materials->GetAddPassShader(),
              shaders->Mapper().FindShader("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"));
    EXPECT_TRUE(logcapture::Lines().empty());
}

// Only Diffuse is registered, although the specular set is asked for. All three shader roles end
// up on it, and the material is still made.
TEST_F(SplatMaterialsTest, MissingShadersFallBackToDiffuseWithOneError)
{
    AddDiffuse();
    SetLayers(1);
    Make(kTerrainShadersSpecular);
    Shader* diffuse = shaders->Mapper().FindShader("Diffuse");
    EXPECT_EQ(materials->GetFirstPassShader(), diffuse);
    EXPECT_EQ(materials->GetAddPassShader(), diffuse);
    EXPECT_EQ(materials->GetBasemapShader(), diffuse);
    const std::string message = "Unable to find shaders used for the terrain engine. Please include "
                                "Nature/Terrain/Diffuse shader in Graphics settings.";
    // The count matches whole lines. Make runs an update after the constructor, so exactly 1 also
    // means that this update does not report the problem again. The message guards against an
    // empty log because a count of 0 fails too.
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), message), 1)
        << (logcapture::Lines().empty() ? std::string() : logcapture::Lines().front());
    ASSERT_EQ(Passes().size(), 1u);
    EXPECT_EQ(Passes()[0]->GetShaderPPtr().GetInstanceID(), diffuse->GetInstanceID());
}

TEST_F(SplatMaterialsTest, SwitchingTheShaderSetRecreatesTheMaterials)
{
    AddDiffuseSet();
    shaders->Add(terraintest::TerrainTestShaderSource("Nature/Terrain/Specular", kLayerProperties,
                                                      "\"SplatCount\" = \"4\""));
    SetLayers(1);
    Make(kTerrainShadersDiffuse);
    // Keeps the ID and not the pointer, since the material is about to be destroyed. An ID can
    // still be looked up afterwards, and a null result proves that the old material is gone.
    const int before = Passes()[0]->GetInstanceID();
    // The switch rebuilds the materials by itself: no UpdateMaterials call follows before the new
    // ones are read.
    materials->SetTemplateAndShaders(PPtr<Zelva::Material>(), kTerrainShadersSpecular);
    ASSERT_EQ(Passes().size(), 1u);
    EXPECT_NE(Passes()[0]->GetInstanceID(), before);
    EXPECT_EQ(Object::IDToPointer(before), nullptr);
    EXPECT_EQ(Passes()[0]->GetShaderPPtr().GetInstanceID(),
              shaders->Mapper().FindShader("Nature/Terrain/Specular")->GetInstanceID());
}
// The layers' property names are made on first use. A terrain whose materials are first made
// before the property-name table exists (here without any shader, as a terrain test without
// shaders does) queues the names until the table is built: their texts must still be there
// then, or the layers bind under names nobody reads. Run alone: the names are made once a process.
class SplatNamesBeforeTheTableTest : public SplatMaterialsTest
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        // Has to be read before any materials are made and before the base SetUp registers
        // shaders, or the answer would no longer describe the state the test depends on.
        tableExistedBefore = IsPropertyNameTableInitialized();
        TerrainData* early = terraintest::NewTerrainData();
        {
            // Declared before the materials, so it outlives them and covers both their
            // construction and their destruction. The early terrain data is destroyed only after
            // the block, once nothing uses it.
            logcapture::ScopedCapture quiet;
            SplatMaterials made(PPtr<TerrainData>(early), PPtr<Zelva::Material>(), kTerrainShadersDiffuse,
                                ColorRGBA32(255, 0, 0, 255), 0.25f);
        }
        Object::DestroySingleObject(early);
        SplatMaterialsTest::SetUp();
    }
    bool tableExistedBefore = false;
};

TEST_F(SplatNamesBeforeTheTableTest, TheLayersBindUnderTheirNamesInItsOwnProcess)
{
    // Stops the test with a failure when something earlier in the process has built the table,
    // because the checks below would then pass without exercising the queued names.
    ASSERT_FALSE(tableExistedBefore) << "run alone: the property-name table already existed";
    AddDiffuseSet();
    const std::vector<Texture2D*> textures = SetLayers(6, 8.0f);
    std::vector<SplatPrototype> layers = data->GetSplatDatabase().GetSplatPrototypes();
    // Layer 5 is slot 1 of pass 1 (5 = 4 + 1), so its normal map must appear there as _Normal1.
    layers[5].normalMap = PPtr<Texture2D>(NewTexture());
    data->GetSplatDatabase().SetSplatPrototypes(layers);
    Make();
    const std::vector<Zelva::Material*> passes = Passes();
    ASSERT_EQ(passes.size(), 2u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Bound(*passes[0], ("_Splat" + std::to_string(k)).c_str()), IDOf(textures[size_t(k)])) << k;
    EXPECT_EQ(Bound(*passes[1], "_Splat1"), IDOf(textures[5]));
    EXPECT_EQ(Bound(*passes[1], "_Normal1"), IDOf(layers[5].normalMap));
    EXPECT_FLOAT_EQ(passes[0]->GetTextureScale(Name("_Splat0")).x, 4.0f);
}

// Loading an asset and its terrain makes the base map, the splat and base-map materials and
// the detail prototypes' meshes and atlas: the first camera pass finds them all made.
TEST_F(SplatMaterialsTest, ALoadedTerrainHasItsMaterialsBaseMapAndDetailsBeforeAnyCameraPass)
{
    AddDiffuseSet();
    SetLayers(5, 8.0f);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(NewTexture());
    grass.renderMode = kDetailMeshGrass;
    data->GetDetailDatabase().SetDetailPrototypes({grass});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The asset goes through a byte stream into a second TerrainData, so whatever the loaded one
    // holds comes from the stream or from the load calls, not from the original's memory.
    ASSERT_TRUE(streamtest::WriteStreamed(*data, bytes));
    TerrainData* loaded = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
    objects.push_back(loaded);
    streamtest::ReadStreamed(*loaded, bytes);
    // Loading has two steps, and the threaded one comes first. The checks after them make no
    // rebuild call of their own.
    loaded->AwakeFromLoadThreaded();
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    SplatDatabase& splats = loaded->GetSplatDatabase();
    ASSERT_NE(splats.GetBasemap(), nullptr) << "built and registered by the load";
    EXPECT_NE(splats.GetBasemap()->GetInstanceID(), 0);
    EXPECT_FALSE(splats.IsBasemapDirty());
    EXPECT_FALSE(loaded->GetDetailDatabase().ArePrototypesDirty());
    EXPECT_NE(loaded->GetDetailDatabase().GetAtlasTexture(), nullptr);

    Zelva::GameObject* go = nullptr;
    Terrain* terrain = terraintest::NewTerrain(loaded, Vector3f(0, 0, 0), &go, false);
    terrain->SetMaterialType(1);
    // Activated only now, after the material type is set. The splat materials are then read
    // directly, with no camera pass in between.
    go->Activate();
    SplatMaterials* made = terrain->GetSplatMaterials();
    ASSERT_NE(made, nullptr);
    dynamic_array<Zelva::Material*> passes(kMemTempAlloc);
    made->GetSplatMaterials(passes);
    ASSERT_EQ(passes.size(), 2u) << "five layers take two passes";
    EXPECT_EQ(Bound(*passes[0], "_Control"), IDOf(splats.GetAlphaTexture(0)));
    EXPECT_EQ(Bound(*passes[1], "_Control"), IDOf(splats.GetAlphaTexture(1)));
    ASSERT_NE(made->GetBasemapMaterial(), nullptr);
    EXPECT_EQ(Bound(*made->GetBasemapMaterial(), "_MainTex"), IDOf(splats.GetBasemap()));
    // The object is deactivated and destroyed here, ahead of the loaded asset, which TearDown
    // destroys through the objects list.
    go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
    gotest::DestroyWithComponents(go);
}
} // namespace
