/*
 * Tests the lighting state chosen for each object before it is drawn: whether probes light it,
 * which lightmap keywords and textures it gets, how lightmaps are decoded, and which passes the
 * quality level allows. A stub renderer supplies the probe mode and lightmap indices, and a plain
 * device receives the textures, which are read back from its builtin parameters. Tests that look
 * up parameters or keywords by name first need the process-wide name tables. The last test covers
 * the step before binding, where the lightmap manager's contents become the table of texture IDs.
 */
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include "Runtime/Foundation/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{
// A renderer whose probe mode and lightmap indices the test chooses.
class ProbeLitTestRenderer : public BaseRenderer
{
public:
    ProbeLitTestRenderer(int probeMode, uint16_t baked, uint16_t realtime) : BaseRenderer(kRendererMesh)
    {
        m_LightProbeMode = LightProbeMode(probeMode);
        m_LightmapIndices.indices[kStaticLightmap] = baked;
        m_LightmapIndices.indices[kDynamicLightmap] = realtime;
    }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
};

// Every test that uses the tables calls this, so each can also run alone. The first two tables are
// filled only if that has not happened yet; looking up one known builtin vector name tells whether
// the builtin names are there.
void EnsurePerObjectLightingTables()
{
    if (!IsPropertyNameTableInitialized())
        InitializePropertyNameTable(nullptr);
    if (!FindBuiltinVectorParam("zelva_SHC", nullptr))
        InitializeBuiltinParamNames();
    InitializeShaderKeywords();
}

std::vector<std::string> LightmapKeywordNames(const ShaderKeywordSet& keywords)
{
    std::vector<std::string> names;
    ShaderKeywordSetToNames(keywords, names);
    return names;
}

// The texture ID is read from the fourth word of the slot. An unknown name fails the check and
// yields -1, which matches none of the expected IDs.
TextureID BoundLightmapTexture(GfxDevice& device, const char* name)
{
    int slot = -1;
    EXPECT_TRUE(FindBuiltinTexEnvParam(name, &slot)) << name;
    return slot < 0 ? -1 : device.GetBuiltinParamValues().GetTexEnvParam(slot).words[3];
}

TEST(PerObjectLightingTest, ProbeLightingNeedsAvailableProbesAndNoLightmap)
{
    struct Case
    {
        int mode;
        uint16_t baked, realtime;
        bool interpolation, indexed, expected;
    };
    // Mode 1 depends only on the interpolation flag and mode 2 only on the indexed one, while mode
    // 0 never uses probes. 0xFFFE and 0xFFFF both mean no lightmap, but a real index in either
    // half, such as baked 0 or realtime 3, rules probes out.
    const Case cases[] = {
        {1, 0xFFFF, 0xFFFF, true, false, true},  {1, 0xFFFE, 0xFFFF, true, false, true},
        {1, 0, 0xFFFF, true, true, false},       {1, 0xFFFF, 3, true, true, false},
        {1, 0xFFFF, 0xFFFF, false, true, false}, {2, 0xFFFF, 0xFFFF, false, true, true},
        {2, 0xFFFF, 0xFFFF, true, false, false}, {0, 0xFFFF, 0xFFFF, true, true, false},
    };
    for (const Case& c : cases)
    {
        ProbeLitTestRenderer renderer(c.mode, c.baked, c.realtime);
        EXPECT_EQ(UsesLightProbes(renderer, c.interpolation, c.indexed), c.expected)
            << "mode " << c.mode << " baked " << c.baked << " realtime " << c.realtime;
    }
}

TEST(PerObjectLightingTest, LightmapKeywordsAndTexturesFollowTheIndices)
{
    EnsurePerObjectLightingTables();
    LightmapBindingSource source;
    // The IDs tell where a texture came from: the tens digit marks the entry and the units digit
    // the place in it. 22 is the second texture of baked pair 1, and 83 the third of the realtime
    // defaults.
    source.baked = {{11, 12}, {21, 22}};
    source.defaultBaked = {91, 92};
    source.realtime = {{31, 32, 33}};
    source.defaultRealtime = {81, 82, 83};

    struct Case
    {
        const char* what;
        int directionalMode;
        int legacyMode;
        uint16_t baked, realtime;
        std::vector<std::string> keywords;
        // 0 means that nothing was bound, as the slots are cleared to 0 before each case.
        TextureID lightmap, lightmapInd, dynamic, directionality, normal;
    };
    // Baked index 5 is past the two pairs and falls back to 91 and 92; realtime index 3 is past
    // the single entry and falls back to 81 to 83. A baked lightmap binds both its textures even
    // with directional mode 0. A realtime one adds directionality in modes 1 and 2 and the normal
    // only in mode 2.
    const Case cases[] = {
        {"no lightmaps",
         1,
         0,
         0xFFFF,
         0xFFFF,
         {"DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF", "LIGHTMAP_OFF"},
         0,
         0,
         0,
         0,
         0},
        {"baked pair 1, combined",
         1,
         0,
         1,
         0xFFFF,
         {"DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_OFF", "LIGHTMAP_ON"},
         21,
         22,
         0,
         0,
         0},
        {"baked past the end binds the default pair",
         0,
         0,
         5,
         0xFFFF,
         {"DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF", "LIGHTMAP_ON"},
         91,
         92,
         0,
         0,
         0},
        {"legacy mode 2 turns combined off",
         1,
         2,
         0,
         0xFFFF,
         {"DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF", "LIGHTMAP_ON"},
         11,
         12,
         0,
         0,
         0},
        {"realtime 3 past the end, no baked, separate",
         2,
         0,
         0xFFFE,
         3,
         {"DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_OFF"},
         0,
         0,
         81,
         82,
         83},
        {"realtime 0 combined binds no normal",
         1,
         0,
         0xFFFE,
         0,
         {"DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_OFF"},
         0,
         0,
         31,
         32,
         0},
        {"realtime non-directional binds only colour",
         0,
         0,
         0xFFFE,
         0,
         {"DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_OFF"},
         0,
         0,
         31,
         0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GfxDevice device;
        const char* textureNames[] = {"zelva_Lightmap", "zelva_LightmapInd", "zelva_DynamicLightmap",
                                      "zelva_DynamicDirectionality", "zelva_DynamicNormal"};
        for (const char* name : textureNames)
        {
            int slot = -1;
            ASSERT_TRUE(FindBuiltinTexEnvParam(name, &slot));
            device.GetBuiltinParamValues().GetWritableTexEnvParam(slot).words[3] = 0;
        }
        // Start from the opposite keywords so that every group is seen to switch.
        ShaderKeywordSet keywords;
        // All seven are enabled at once, so SetupLightmaps must turn the losing keyword of each
        // group off as well as the right one on.
        for (const char* name :
             {"LIGHTMAP_ON", "LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE",
              "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "DYNAMICLIGHTMAP_OFF"})
            keywords.Enable(FindOrCreateShaderKeyword(name));
        source.directionalMode = c.directionalMode;
        source.legacyLightmapsMode = c.legacyMode;
        LightmapIndices indices;
        indices.indices[kStaticLightmap] = c.baked;
        indices.indices[kDynamicLightmap] = c.realtime;
        SetupLightmaps(device, keywords, source, indices);
        // The whole set is compared, so exactly one keyword of each of the three groups may
        // remain.
        EXPECT_EQ(LightmapKeywordNames(keywords), c.keywords) << c.what;
        EXPECT_EQ(BoundLightmapTexture(device, "zelva_Lightmap"), c.lightmap) << c.what;
        EXPECT_EQ(BoundLightmapTexture(device, "zelva_LightmapInd"), c.lightmapInd) << c.what;
        EXPECT_EQ(BoundLightmapTexture(device, "zelva_DynamicLightmap"), c.dynamic) << c.what;
        EXPECT_EQ(BoundLightmapTexture(device, "zelva_DynamicDirectionality"), c.directionality) << c.what;
        EXPECT_EQ(BoundLightmapTexture(device, "zelva_DynamicNormal"), c.normal) << c.what;
    }
}

TEST(PerObjectLightingTest, LightmapDecodeValuesComeFromTheFirstLightmapOrTheDefaults)
{
    EnsurePerObjectLightingTables();
    ShaderLab::PropertySheet sheet;
    // Values unlike the defaults, so it shows that the baked entry takes them while the dynamic
    // entry keeps its 5.
    const Vector4f first(2.0f, 0.5f, 0.0f, 0.0f);
    SetLightmapDecodeValues(sheet, &first);
    Vector4f bakedValue, dynamicValue;
    ASSERT_TRUE(sheet.GetVector(PropertyNameToID("zelva_Lightmap_HDR"), bakedValue));
    ASSERT_TRUE(sheet.GetVector(PropertyNameToID("zelva_DynamicLightmap_HDR"), dynamicValue));
    const Vector4f* baked = &bakedValue;
    const Vector4f* dynamic = &dynamicValue;
    EXPECT_EQ(baked->x, 2.0f);
    EXPECT_EQ(baked->y, 0.5f);
    EXPECT_EQ(dynamic->x, 5.0f);
    // Gamma colour space (0) decodes with 1/2.2, linear with 1.
    uint32_t inverseGammaBits = 0x3EE8BA2Fu;
    float inverseGamma;
    std::memcpy(&inverseGamma, &inverseGammaBits, sizeof(inverseGamma));
    EXPECT_EQ(dynamic->y, GetActiveColorSpace() == 0 ? inverseGamma : 1.0f);

    SetLightmapDecodeValues(sheet, nullptr);
    // Only bakedValue is read again, and baked points to it. dynamic still shows the value from
    // the first call, so the last check compares the baked default with that.
    ASSERT_TRUE(sheet.GetVector(PropertyNameToID("zelva_Lightmap_HDR"), bakedValue));
    EXPECT_EQ(baked->x, 5.0f);
    EXPECT_EQ(baked->y, dynamic->y);
}
TEST(PerObjectLightingTest, ObjectSHIsTheDefaultWithoutProbeData)
{
    // Probe mode 1 and no lightmaps: a renderer that would take probe light if there were any.
    ProbeLitTestRenderer renderer(1, 0xFFFF, 0xFFFF);
    float defaults[27], out[27];
    for (int i = 0; i < 27; ++i)
    {
        defaults[i] = float(i) * 0.5f;
        // No default is negative, so an entry the first call failed to write would stand out.
        out[i] = -1.0f;
    }
    for (bool useProbes : {true, false})
    {
        GetObjectSH(GetLightmapSettings(), &renderer, Vector3f(1.0f, 2.0f, 3.0f), defaults, useProbes, out);
        EXPECT_EQ(std::memcmp(out, defaults, sizeof(out)), 0) << useProbes;
    }
}

TEST(PerObjectLightingTest, SoftVegetationPassesNeedTheQualityFlag)
{
    InitializeShaderTags();
    // Passes are reference counted: released, not destroyed.
    ShaderLab::Pass& plain = *new ShaderLab::Pass(ShaderLab::Pass::kPassNormal);
    ShaderLab::Pass& soft = *new ShaderLab::Pass(ShaderLab::Pass::kPassNormal);
    // EvaluateTags turns the tags into the flag that RequiresSoftVegetation reads, so it has to
    // run after the tag is set.
    soft.GetTags()[kShaderTagRequireOptions] = GetShaderTagID("SoftVegetation");
    soft.EvaluateTags();
    ASSERT_TRUE(soft.RequiresSoftVegetation());

    // The render's quality level decides; without one (no quality settings) it is off.
    EXPECT_FALSE(SoftVegetationEnabled(nullptr));
    EXPECT_TRUE(PassOptionsSatisfied(plain, nullptr));
    EXPECT_FALSE(PassOptionsSatisfied(soft, nullptr));
    for (bool enabled : {false, true})
    {
        QualitySetting level;
        level.softVegetation = enabled;
        EXPECT_EQ(SoftVegetationEnabled(&level), enabled);
        // A pass without the option is accepted at either setting; only the soft one follows the
        // flag.
        EXPECT_TRUE(PassOptionsSatisfied(plain, &level)) << enabled;
        EXPECT_EQ(PassOptionsSatisfied(soft, &level), enabled);
    }
    plain.Release();
    soft.Release();
}
TEST(PerObjectLightingTest, TheBindingTableFollowsTheLightmapManager)
{
    LightmapBindingSource source;
    // Without a manager the lists are empty, yet the default pair is still filled with the black
    // texture, so a lookup past the end has something to bind.
    FillLightmapBindingSource(nullptr, source);
    EXPECT_TRUE(source.baked.empty());
    EXPECT_TRUE(source.realtime.empty());
    EXPECT_EQ(source.defaultBaked.color, GetBlackTextureID());

    auto* settings = static_cast<LightmapSettings*>(
        Object::AllocateAndAssignInstanceID(LightmapSettings::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    settings->SetLightmapsMode(2);
    LightmapData missing;
    missing.lightmap.SetInstanceID(424242); // nothing loads under this ID
    // Taken before the lightmaps and the realtime records are set, so the later check shows that
    // the changes moved the generation on.
    const uint32_t before = LightmapSettings::GetTextureIDsGeneration();
    settings->SetLightmaps({missing, missing});
    RealtimeLightmapTextureIDs record;
    // The three IDs are color, directionality and normal in that order. The middle one is left
    // unset on purpose, and the filled table must show black in its place.
    record.ids[0] = 5;
    record.ids[2] = 7;
    settings->SetGIOutputRecords(&record, 1);
    EXPECT_NE(LightmapSettings::GetTextureIDsGeneration(), before);
    FillLightmapBindingSource(settings, source);
    EXPECT_EQ(source.legacyLightmapsMode, 2);
    ASSERT_EQ(source.baked.size(), 2u);
    // The entry whose texture does not load keeps its place in the list and gets black, so the
    // indices stored in renderers still point at the right pair.
    EXPECT_EQ(source.baked[1].color, GetBlackTextureID());
    ASSERT_EQ(source.realtime.size(), 1u);
    EXPECT_EQ(source.realtime[0].color, 5);
    EXPECT_EQ(source.realtime[0].directionality, GetBlackTextureID());
    EXPECT_EQ(source.realtime[0].normal, 7);
    Object::DestroySingleObject(settings);
}
} // namespace
