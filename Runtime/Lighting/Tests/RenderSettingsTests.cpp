// The render settings: fog constants and keywords, the consistency rules, the final ambient
// probe, the ambient values of the device, old-data upgrades, damaged data, the default
// reflection hand-over and the default spot cookie of spot lights.

#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Changes a settings object through its setters and checks what arrives elsewhere: device vectors,
// fog keywords, the final ambient probe, the probe manager, and lights with their halos. The
// storage tests write the object once and then edit the type tree rather than the bytes, which
// makes current data look old or damaged to the tolerant reader. Each test starts from settings
// that were just reset, so untouched fields hold the defaults. Keywords, device vectors, the
// colour space and the manager context are shared between tests, and those that set the colour
// space or the context put them back.
class RenderSettingsTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    // Gives new settings with default values that are not yet in the manager context. A test whose
    // lights must find them stores them there itself.
    RenderSettings* Settings()
    {
        RenderSettings* settings = lighttest::NewObjectOf<RenderSettings>();
        settings->Reset();
        Keep(settings);
        return settings;
    }
};

// Looks a vector up by name in the device and compares the four components, so a value that
// belongs in one component cannot leak into another unnoticed. The name is printed because one
// test checks several vectors.
void ExpectRenderSettingsVector(const char* name, float x, float y, float z, float w)
{
    const Vector4f value = GetDeviceBuiltinVector(name);
    EXPECT_FLOAT_EQ(x, value.x) << name;
    EXPECT_FLOAT_EQ(y, value.y) << name;
    EXPECT_FLOAT_EQ(z, value.z) << name;
    EXPECT_FLOAT_EQ(w, value.w) << name;
}

// True if at least one of the three fog bits is set: 20 for linear, 21 for exponential and 22 for
// squared exponential fog.
bool AnyRenderSettingsFogKeyword()
{
    const ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    return keywords.IsEnabled(20) || keywords.IsEnabled(21) || keywords.IsEnabled(22);
}
} // namespace

TEST_F(RenderSettingsTest, FogOffWritesFarConstantsAndNoKeyword)
{
    RenderSettings* settings = Settings();
    // The keyword is switched on by hand first; otherwise its absence at the end would prove
    // nothing about its being cleared.
    GetGlobalPassKeywords().Enable(21);
    settings->SetFogColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Reset already leaves fog off, so this sets the value it has. The constants must still hold
    // the fog-off values afterwards.
    settings->SetUseFog(false);
    ExpectRenderSettingsVector("zelva_FogStart", 10000.0f, 10000.0f, 10000.0f, 10000.0f);
    ExpectRenderSettingsVector("zelva_FogEnd", 20000.0f, 20000.0f, 20000.0f, 20000.0f);
    ExpectRenderSettingsVector("zelva_FogDensity", 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectRenderSettingsVector("zelva_FogParams", 0.0f, 0.0f, 0.0f, 0.0f);
    // The colour is passed on unchanged even while fog is off, unlike the density, which reads as
    // 0 although the settings hold their default of 0.01.
    ExpectRenderSettingsVector("zelva_FogColor", 0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_FALSE(AnyRenderSettingsFogKeyword());
    // With fog off the factor is 0 at a distance of 50, whatever the stored density would give.
    EXPECT_EQ(0.0f, settings->CalcFogFactor(50.0f));
}

TEST_F(RenderSettingsTest, FogModesSetTheirParamsAndKeyword)
{
    RenderSettings* settings = Settings();
    settings->SetUseFog(true);
    settings->SetFogDensity(0.5f);

    // Linear fog with start = end: no division by a zero range.
    settings->SetFogMode(kFogLinear);
    settings->SetLinearFogStart(20.0f);
    settings->SetLinearFogEnd(20.0f);
    // The first two components depend on the density alone and are filled in linear mode too.
    // 1.442695 is 1 / ln 2 and 1.2011224 is its square root. The last two are 0 here because the
    // range is empty.
    ExpectRenderSettingsVector("zelva_FogParams", 0.5f * 1.2011224f, 0.5f * 1.442695f, 0.0f, 0.0f);
    ExpectRenderSettingsVector("zelva_FogStart", 20.0f, 20.0f, 20.0f, 20.0f);
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(20));

    // Linear fog over 10..30: -1/20 and 30/20.
    settings->SetLinearFogStart(10.0f);
    settings->SetLinearFogEnd(30.0f);
    // Distance times the third component plus the fourth gives 1 at the start, -0.05 * 10 + 1.5,
    // and 0 at the end, -0.05 * 30 + 1.5.
    ExpectRenderSettingsVector("zelva_FogParams", 0.5f * 1.2011224f, 0.5f * 1.442695f, -0.05f, 1.5f);

    struct KeywordCase
    {
        int mode;
        int keyword;
    };
    // The modes are set one after the other on the same object, so each switch must also clear the
    // keyword of the mode before. Mode 7 is unknown, and its -1 matches no bit, so the three must
    // be off.
    const KeywordCase keywordCases[] = {{kFogExp, 21}, {kFogExp2, 22}, {kFogLinear, 20}, {7, -1}};
    for (const KeywordCase& c : keywordCases)
    {
        settings->SetFogMode(c.mode);
        for (int bit = 20; bit <= 22; ++bit)
            EXPECT_EQ(bit == c.keyword, GetGlobalPassKeywords().IsEnabled(bit))
                << "mode " << c.mode << " bit " << bit;
    }

    // The fog factor is the squared exponential whatever the mode.
    settings->SetFogMode(kFogLinear);
    // Density times distance is 0.5 * 2 = 1, whose square is 1, so the factor is 1 - e^-1, about
    // 0.632.
    EXPECT_FLOAT_EQ(1.0f - std::exp(-1.0f), settings->CalcFogFactor(2.0f));
    settings->SetFogDensity(0.0f);
    EXPECT_EQ(0.0f, settings->CalcFogFactor(2.0f));
    settings->SetUseFog(false);
    // The mode was linear just before, so switching fog off has a set keyword to clear.
    EXPECT_FALSE(AnyRenderSettingsFogKeyword());
}

// Covers two kinds of limits: those a setter applies at once, and those that wait for
// CheckConsistency.
TEST_F(RenderSettingsTest, CheckConsistencyBringsLimitedFieldsIntoRange)
{
    RenderSettings* settings = Settings();
    struct BounceCase
    {
        int stored, expected;
    };
    // The setter itself keeps the bounces between 1 and 5, so 0 becomes 1 and 9 becomes 5.
    for (const BounceCase& c : {BounceCase{0, 1}, BounceCase{9, 5}, BounceCase{3, 3}})
    {
        settings->SetReflectionBounces(c.stored);
        EXPECT_EQ(c.expected, settings->GetReflectionBounces()) << c.stored;
    }
    // The resolution has a lower limit of 2, which also catches negative values. The row with 64
    // passes unchanged.
    for (const BounceCase& c : {BounceCase{1, 2}, BounceCase{-4, 2}, BounceCase{64, 64}})
    {
        settings->SetDefaultReflectionResolution(c.stored);
        EXPECT_EQ(c.expected, settings->GetDefaultReflectionResolution()) << c.stored;
    }

    // The plain setters store as given; the consistency step clamps.
    settings->SetFogDensity(2.0f);
    settings->SetHaloStrength(-1.0f);
    settings->SetLinearFogStart(100.0f);
    settings->SetLinearFogEnd(50.0f);
    // Reads the value before the consistency step to show that 2 is really stored. Callers of this
    // setter can therefore see a density above 1 until that step has run.
    EXPECT_EQ(2.0f, settings->GetFogDensity());
    settings->CheckConsistency();
    EXPECT_EQ(1.0f, settings->GetFogDensity());
    EXPECT_EQ(0.0f, settings->GetHaloStrength());
    // The end of the fog is kept at least 0.01 behind its start. An end of 50 with a start of 100
    // moves to 100.01, and the start stays put.
    EXPECT_FLOAT_EQ(100.01f, settings->GetLinearFogEnd());
}

TEST_F(RenderSettingsTest, FlatAmbientGivesAConstantProbe)
{
    RenderSettings* settings = Settings();
    settings->SetAmbientMode(kAmbientModeFlat);
    settings->SetAmbientIntensity(1.0f);
    settings->SetAmbientSkyColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    const SphericalHarmonicsL2& probe = settings->GetFinalAmbientProbe();
    // A flat colour has no direction, so it lands only in the first coefficient of its channel.
    // Pure red gives 1 there, and the loop checks that the other 26 are 0.
    EXPECT_NEAR(1.0f, probe.GetCoefficient(0, 0), 1e-5f);
    for (int channel = 0; channel < 3; ++channel)
        for (int index = 0; index < 9; ++index)
        {
            if (channel != 0 || index != 0)
                EXPECT_NEAR(0.0f, probe.GetCoefficient(channel, index), 1e-6f) << channel << " " << index;
        }

    // Trilight, and mode 2 handled as trilight: the sky and ground colours tilt the probe.
    for (int mode : {int(kAmbientModeTrilight), 2})
    {
        settings->SetAmbientMode(mode);
        settings->SetAmbientEquatorColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        settings->SetAmbientGroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        // The sky is still red from above and the other two colours are black, so light comes from
        // one side and the second red coefficient must be clearly off zero. The absolute value
        // leaves the sign open.
        EXPECT_GT(std::fabs(settings->GetFinalAmbientProbe().GetCoefficient(0, 1)), 0.1f) << mode;
    }

    // The stored probe is used in custom mode, scaled by the intensity.
    SphericalHarmonicsL2 stored;
    stored.SetZero();
    stored.GetCoefficient(1, 0) = 0.5f;
    settings->SetAmbientProbe(stored);
    settings->SetAmbientMode(kAmbientModeCustom);
    settings->SetAmbientIntensity(2.0f);
    // The stored 0.5 times the intensity of 2 gives 1. The red channel stays 0, so the sky colour
    // set earlier no longer takes part in this mode.
    EXPECT_FLOAT_EQ(1.0f, settings->GetFinalAmbientProbe().GetCoefficient(1, 0));
    EXPECT_EQ(0.0f, settings->GetFinalAmbientProbe().GetCoefficient(0, 0));

    // A probe within 1e-5 of the stored one changes nothing.
    SphericalHarmonicsL2 near = stored;
    // The change of 0.000005 is half the tolerance. The exact comparison with 0.5 would fail if
    // the new probe had been stored.
    near.GetCoefficient(1, 0) += 0.000005f;
    settings->SetAmbientProbe(near);
    EXPECT_EQ(0.5f, settings->GetAmbientProbe().GetCoefficient(1, 0));
}

// Follows one sky colour through the different ways the settings hand it out, at an intensity of
// 0.5.
TEST_F(RenderSettingsTest, AmbientConstantsAreTheDeviceColours)
{
    RenderSettings* settings = Settings();
    settings->SetAmbientSkyColor(ColorRGBAf(0.4f, 0.6f, 0.8f, 1.0f));
    settings->SetAmbientIntensity(0.5f);
    Vector4f half, sky, equator, ground;
    settings->GetAmbientConstants(half, sky, equator, ground);
    // Compares vectors the caller already holds, whereas the helper at the top of the tests
    // fetches them from the device by name.
    const auto expectVector = [](const char* name, const Vector4f& value, float x, float y, float z, float w)
    {
        EXPECT_FLOAT_EQ(x, value.x) << name;
        EXPECT_FLOAT_EQ(y, value.y) << name;
        EXPECT_FLOAT_EQ(z, value.z) << name;
        EXPECT_FLOAT_EQ(w, value.w) << name;
    };
    // The intensity scales alpha as well as the colour: 0.4 * 0.5 = 0.2 and 1 * 0.5 = 0.5. The
    // half-sky vector halves this once more, giving 0.1 and 0.25.
    expectVector("half sky", half, 0.1f, 0.15f, 0.2f, 0.25f);
    expectVector("sky", sky, 0.2f, 0.3f, 0.4f, 0.5f);
    const ColorRGBAf device = settings->GetFFAmbientDeviceColor();
    // The fixed-function colour agrees with the half-sky vector, while the flat ambient colour
    // agrees with the full one.
    EXPECT_FLOAT_EQ(0.1f, device.r);
    const ColorRGBAf flat = settings->GetFlatAmbientColor();
    EXPECT_FLOAT_EQ(0.2f, flat.r);
    EXPECT_FLOAT_EQ(0.5f, flat.a);
}

// Builds older data from a current object by changing the version or a field name in a copy of the
// tree. The bytes keep their layout, so the reader sees old names and versions over known values.
TEST_F(RenderSettingsTest, TolerantReaderUpgradesOldAmbientAndReflectionData)
{
    RenderSettings* source = Settings();
    // Sky and equator get different values, so their being equal after the version 1 read can only
    // come from the upgrade.
    source->SetAmbientSkyColor(ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f));
    source->SetAmbientEquatorColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    source->SetAmbientIntensity(0.5f);
    source->SetReflectionIntensity(0.5f);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);
    EXPECT_EQ(6, baseTree.Root().GetNode().m_Version);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);

    // Version 1: the single "m_AmbientLight" colour fills all three, and the mode is flat.
    {
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, 1);
        // The bytes of the ground colour now pass for the old single colour. The sky and equator
        // fields are still in the tree with 0.3 and 0.2, and the upgrade must override both.
        lighttest::RenameTreeField(tree, "m_AmbientGroundColor", "m_AmbientLight");
        RenderSettings* target = Settings();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(kAmbientModeFlat, target->GetAmbientMode());
        EXPECT_EQ(target->GetAmbientGroundColor().r, target->GetAmbientSkyColor().r);
        EXPECT_EQ(target->GetAmbientGroundColor().r, target->GetAmbientEquatorColor().r);
    }
    // Version 5: the reflection intensity becomes gamma in both spaces; the ambient intensity
    // only in linear space and not for trilight.
    struct Case
    {
        int colorSpace;
        int mode;
        float expectedAmbient;
    };
    // Colour space 1 is linear. The skybox row then turns 0.5 into about 0.7354; the other rows
    // keep 0.5, one because of the colour space and one because of the mode.
    const Case cases[] = {{0, kAmbientModeSkybox, 0.5f},
                          {1, kAmbientModeSkybox, LinearToGammaSpace(0.5f)},
                          {1, kAmbientModeTrilight, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The source is changed and written in colour space 0 for each row and only then is the
        // row's space chosen, so the difference lies in reading alone. The bytes must be written
        // again because the mode is part of them.
        lighttest::ChosenColorSpace() = 0;
        source->SetAmbientMode(c.mode);
        WriteObjectToBytes(bytes, *source, 0);
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, 5);
        lighttest::ChosenColorSpace() = c.colorSpace;
        RenderSettings* target = Settings();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_FLOAT_EQ(c.expectedAmbient, target->GetAmbientIntensity()) << c.colorSpace << " " << c.mode;
        EXPECT_FLOAT_EQ(LinearToGammaSpace(0.5f), target->GetReflectionIntensity()) << c.colorSpace;
    }
    // The chosen space is shared state, so it goes back to 0 for whatever runs next.
    lighttest::ChosenColorSpace() = 0;

    // "m_AmbientSkyboxAmount" is the old name of the ambient intensity.
    {
        // The version stays at 6 here, so the old name must be accepted whatever version the data
        // carries.
        TypeTree tree = baseTree;
        lighttest::RenameTreeField(tree, "m_AmbientIntensity", "m_AmbientSkyboxAmount");
        RenderSettings* target = Settings();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(0.5f, target->GetAmbientIntensity());
    }
}

// Reads data with an unknown field, a wrong type and a missing end, and checks that the damage
// stays confined to the fields it hits.
TEST_F(RenderSettingsTest, DamagedStreamsKeepDefaultsAndStayInsideTheData)
{
    RenderSettings* source = Settings();
    source->SetFogDensity(0.3f);
    source->SetLinearFogEnd(500.0f);
    source->SetHaloStrength(0.8f);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);

    {
        TypeTree tree = baseTree;
        // The reader finds no density under its own name and keeps the default of 0.01. It must
        // still step over the unknown field's bytes, or the fog end that follows would not come
        // out as 500.
        lighttest::RenameTreeField(tree, "m_FogDensity", "m_Unknown");
        const size_t node = lighttest::LightingTreeChild(tree.Root(), "m_HaloStrength").GetNodeIndex();
        // Changes only the type name of the node, not its byte size. A float cannot be taken from
        // a colour, so the default of 0.5 stays instead of the stored 0.8.
        tree.GetNodes()[node].m_TypeStrOffset = tree.InternString("ColorRGBA");
        RenderSettings* target = Settings();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(0.01f, target->GetFogDensity());
        EXPECT_EQ(0.5f, target->GetHaloStrength());
        EXPECT_EQ(500.0f, target->GetLinearFogEnd());
    }
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        // Even without padding the fog fields take 33 bytes, so a cut at 24 ends the data in the
        // middle of them.
        cut.assign(bytes.begin(), bytes.begin() + 24);
        RenderSettings* target = Settings();
        EXPECT_FALSE(lighttest::ReadTolerant(*target, baseTree, cut));
        // After a failed read the object may hold a mix of loaded and default values. The checks
        // below therefore ask for valid ranges and name no exact numbers.
        target->CheckConsistency();
        EXPECT_GE(target->GetLinearFogEnd(), target->GetLinearFogStart() + 0.01f);
        EXPECT_GE(target->GetReflectionBounces(), 1);
        EXPECT_LE(target->GetFogDensity(), 1.0f);
    }
}

TEST_F(RenderSettingsTest, DefaultReflectionGoesToTheProbeManager)
{
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(nullptr, probes);
    RenderSettings* settings = Settings();
    Cubemap* custom = NewCube(8);
    Cubemap* generated = NewCube(8);
    // Reset leaves the settings in skybox mode, so the generated cube map becomes the default at
    // once. A custom one is merely stored until the mode changes.
    settings->SetGeneratedSkyboxReflection(generated);
    EXPECT_EQ(generated->GetInstanceID(), probes->GetDefaultReflectionID());
    settings->SetCustomReflection(custom);
    EXPECT_EQ(generated->GetInstanceID(), probes->GetDefaultReflectionID());
    settings->SetDefaultReflectionMode(kDefaultReflectionCustom);
    EXPECT_EQ(custom->GetInstanceID(), probes->GetDefaultReflectionID());

    // The same intensity again rebuilds nothing.
    settings->SetReflectionIntensity(0.7f);
    // The count is taken after the change to 0.7, so an update from that first call is already in
    // it and the repeated call must leave it as it is.
    const int updates = probes->GetDefaultReflectionUpdateCount();
    EXPECT_FLOAT_EQ(0.7f, probes->GetDefaultReflectionIntensity());
    settings->SetReflectionIntensity(0.7f);
    EXPECT_EQ(updates, probes->GetDefaultReflectionUpdateCount());

    // Clearing the skybox in skybox mode drops the generated reflection.
    settings->SetDefaultReflectionMode(kDefaultReflectionSkybox);
    settings->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(nullptr, settings->GetGeneratedSkyboxReflection());
    // An ID of 0 means the manager has no cube map of its own to use, the case in which it falls
    // back to the black cube.
    EXPECT_EQ(0, probes->GetDefaultReflectionID());
}

TEST_F(RenderSettingsTest, SpotLightsUseTheDefaultCookieOnlyWhileEnabled)
{
    RenderSettings* settings = Settings();
    Texture2D* cookie = NewTexture2D(16, 16);
    settings->SetDefaultSpotCookie(cookie);
    // Stored before the light is created, because the light is expected to have the cookie
    // straight away, without an explicit texture update.
    StoreManagerInContext(ManagerContext::kRenderSettings, settings);

    Light* spot = SceneLight(kLightSpot);
    EXPECT_EQ(cookie->GetInstanceID(), spot->GetAttenuationTextureID());
    EXPECT_EQ(kLightKeywordSpot, spot->GetLightKeyword());
    // The texture is updated explicitly after the light is disabled, and the default cookie must
    // then be gone, leaving ID 0.
    spot->SetEnabled(false);
    spot->UpdateAttenuationTexture();
    EXPECT_EQ(0, spot->GetAttenuationTextureID());

    // Halo strength changes reach the halo entry of every light.
    spot->SetEnabled(true);
    spot->SetDrawHalo(true);
    spot->SetRange(4.0f);
    settings->SetHaloStrength(0.25f);
    // The handle must be valid before the next line dereferences the halo that it finds.
    ASSERT_NE(0, spot->GetHaloHandle());
    // The size is the range times the halo strength, 4 * 0.25 = 1. The strength was changed after
    // the halo settings, so the change had to reach an existing entry.
    EXPECT_FLOAT_EQ(1.0f, GetHaloManager()->FindHalo(spot->GetHaloHandle())->size);
    spot->SetEnabled(false);
    // The settings leave the context so that later lights do not pick up this test's cookie.
    StoreManagerInContext(ManagerContext::kRenderSettings, nullptr);
}

// Sets several fields away from their defaults and resets a second time, so the values found
// afterwards come from Reset and not from the untouched start.
TEST_F(RenderSettingsTest, ResetGivesTheDefaultsAndKeepsTheStoredProbes)
{
    RenderSettings* settings = Settings();
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.GetCoefficient(2, 4) = 0.75f;
    settings->SetAmbientProbe(probe);
    settings->SetFogMode(kFogLinear);
    settings->SetAmbientMode(kAmbientModeTrilight);
    settings->SetReflectionBounces(4);
    settings->Reset();

    // The three ambient colours are each sampled in a different channel.
    EXPECT_FLOAT_EQ(0.212f, settings->GetAmbientSkyColor().r);
    EXPECT_FLOAT_EQ(0.125f, settings->GetAmbientEquatorColor().g);
    EXPECT_FLOAT_EQ(0.035f, settings->GetAmbientGroundColor().b);
    EXPECT_EQ(1.0f, settings->GetAmbientIntensity());
    EXPECT_EQ(kAmbientModeSkybox, settings->GetAmbientMode());
    EXPECT_EQ(0.5f, settings->GetHaloStrength());
    EXPECT_EQ(1.0f, settings->GetFlareStrength());
    EXPECT_EQ(3.0f, settings->GetFlareFadeSpeed());
    EXPECT_FALSE(settings->GetUseFog());
    EXPECT_EQ(kFogExp2, settings->GetFogMode());
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), settings->GetFogColor());
    EXPECT_EQ(0.0f, settings->GetLinearFogStart());
    EXPECT_EQ(300.0f, settings->GetLinearFogEnd());
    EXPECT_EQ(0.01f, settings->GetFogDensity());
    EXPECT_EQ(1.0f, settings->GetReflectionIntensity());
    EXPECT_EQ(kDefaultReflectionSkybox, settings->GetDefaultReflectionMode());
    EXPECT_EQ(128, settings->GetDefaultReflectionResolution());
    EXPECT_EQ(1, settings->GetReflectionBounces());
    // The stored probes are kept; without a skybox the final probe is the flat sky colour.
    EXPECT_EQ(0.75f, settings->GetAmbientProbe().GetCoefficient(2, 4));
    // The stored probe has 0.75 in this coefficient and the final one has 0, so keeping the stored
    // probe does not mean that it is used outside custom mode.
    EXPECT_EQ(0.0f, settings->GetFinalAmbientProbe().GetCoefficient(2, 4));
    EXPECT_GT(settings->GetFinalAmbientProbe().GetCoefficient(0, 0), 0.0f);
}

// Pins down the stored layout by name, type and order, and then sends an ambient probe through it.
TEST_F(RenderSettingsTest, TypeTreeHasVersionSixAndTheFieldsInFileOrder)
{
    RenderSettings* settings = Settings();
    TypeTree tree;
    BuildTypeTreeForObject(*settings, tree, 0);
    EXPECT_STREQ("RenderSettings", tree.Root().Type());
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    // The order is that of the fields in the written bytes, so a field that is moved, renamed,
    // retyped or added shows up as a mismatch here.
    const std::vector<std::string> expected = {"m_Fog:bool",
                                               "m_FogColor:ColorRGBA",
                                               "m_FogMode:int",
                                               "m_FogDensity:float",
                                               "m_LinearFogStart:float",
                                               "m_LinearFogEnd:float",
                                               "m_AmbientSkyColor:ColorRGBA",
                                               "m_AmbientEquatorColor:ColorRGBA",
                                               "m_AmbientGroundColor:ColorRGBA",
                                               "m_AmbientIntensity:float",
                                               "m_AmbientMode:int",
                                               "m_SkyboxMaterial:PPtr<Material>",
                                               "m_HaloStrength:float",
                                               "m_FlareStrength:float",
                                               "m_FlareFadeSpeed:float",
                                               "m_HaloTexture:PPtr<Texture2D>",
                                               "m_SpotCookie:PPtr<Texture2D>",
                                               "m_DefaultReflectionMode:int",
                                               "m_DefaultReflectionResolution:int",
                                               "m_ReflectionBounces:int",
                                               "m_ReflectionIntensity:float",
                                               "m_CustomReflection:PPtr<Cubemap>",
                                               "m_AmbientProbe:SphericalHarmonicsL2",
                                               "m_AmbientProbeInGamma:SphericalHarmonicsL2",
                                               "m_GeneratedSkyboxReflection:PPtr<Cubemap>",
                                               "m_Sun:PPtr<Light>"};
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(expected, fields);

    TypeTreeIterator probe = lighttest::LightingTreeChild(tree.Root(), "m_AmbientProbe");
    int count = 0;
    std::string first, last;
    // Counts the children and remembers the first and last names. Three channels of nine
    // coefficients make 27, and the index is padded to two characters, hence the space in "sh[
    // 0]".
    for (TypeTreeIterator child = probe.Children(); !child.IsNull(); child = child.Next(), ++count)
    {
        if (count == 0)
            first = child.Name();
        last = child.Name();
    }
    EXPECT_EQ(27, count);
    EXPECT_EQ("sh[ 0]", first);
    EXPECT_EQ("sh[26]", last);

    // A probe survives a write and read of the settings.
    SphericalHarmonicsL2 stored;
    // Each coefficient gets its own value, from 0 upwards in steps of 0.01, so two that changed
    // places would be noticed.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        stored.sh[i] = 0.01f * float(i);
    settings->SetAmbientProbe(stored);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *settings, 0);
    RenderSettings* loaded = Settings();
    // Reads without a type tree, unlike the tolerant reads above, so writing and reading must
    // agree on the layout by themselves. The floats are stored unconverted, which allows an exact
    // comparison.
    ReadObjectFromBytes(*loaded, bytes, 0);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_EQ(stored.sh[i], loaded->GetAmbientProbe().sh[i]) << i;
}
