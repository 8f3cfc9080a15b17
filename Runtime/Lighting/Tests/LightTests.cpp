// The light component: defaults, setter clamps, consistency rules, the serialized form with
// its old-data upgrades and damaged data, cookies per light type, the derived keyword and
// texture matrix, the vertex-light records, the brightest-light rule and the light list.

#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Joins gtest's Test with the lighting support base, which supplies the unqualified helpers used
// below (Keep, LooseLight, SceneLight, NewTexture2D, NewCube). Helpers written with lighttest::
// are free functions and work without the fixture.
class LightComponentTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
};

// Compares the raw storage element by element with EXPECT, not ASSERT, so one run reports each
// differing index. EXPECT_FLOAT_EQ allows a few units in the last place, which products of several
// matrices need.
void ExpectSameLightMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m_Data[i], actual.m_Data[i]) << "element " << i;
}
} // namespace

TEST_F(LightComponentTest, ResetMakesAWhitePointLightAndConstructionClearsTheDerivedState)
{
    // Built with NewObjectOf and left without Reset, so the checks that follow see what the
    // constructor alone did.
    Light* light = lighttest::NewObjectOf<Light>();
    Keep(light);
    // Construction alone.
    EXPECT_EQ(kLightKeywordDirectional, light->GetLightKeyword());
    // The two starting values need not agree with each other: the keyword says directional while
    // the attenuation kind says spot.
    EXPECT_EQ(kLightAttenuationSpot, light->GetAttenuationKind());
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_EQ(-1, light->GetFlareHandle());
    // Starting dirty matters: the first request for the up-to-date record must compute it instead
    // of returning these constructor values.
    EXPECT_TRUE(light->IsVertexLightDirty());
    EXPECT_FALSE(light->GetListNode().IsLinked());
    EXPECT_FALSE(light->GetActuallyLightmapped());
    EXPECT_EQ(0, light->GetAttenuationTextureID());
    const VertexLightData& record = light->GetVertexLightData();
    EXPECT_EQ(1.0f, record.position.w);
    EXPECT_EQ(1.0f, record.spotDirection.z);
    EXPECT_EQ(1, record.type);

    // These values differ from the defaults, so Reset has something to undo; the mask, for
    // example, must go from 5 back to all 32 bits.
    light->SetType(kLightSpot);
    light->SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    light->SetShadows(kShadowSoft);
    light->SetShadowBias(1.0f);
    light->SetCullingMask(5);
    light->SetBounceIntensity(3.0f);
    light->Reset();

    EXPECT_EQ(kLightPoint, light->GetType());
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), light->GetColor());
    EXPECT_EQ(1.0f, light->GetIntensity());
    EXPECT_EQ(10.0f, light->GetRange());
    EXPECT_EQ(30.0f, light->GetSpotAngle());
    EXPECT_EQ(10.0f, light->GetCookieSize());
    EXPECT_EQ(4, light->GetLightmappingMode());
    EXPECT_EQ(0xFFFFFFFFu, light->GetCullingMask());
    EXPECT_EQ(1.0f, light->GetBounceIntensity());
    EXPECT_EQ(kLightRenderModeAuto, light->GetRenderMode());
    EXPECT_FALSE(light->GetDrawHalo());
    const ShadowSettings& shadows = light->GetShadowSettings();
    EXPECT_EQ(kShadowNone, shadows.m_Type);
    // -1 means the light has no resolution of its own; GetEffectiveShadowResolution then takes the
    // one of the quality level.
    EXPECT_EQ(-1, shadows.m_Resolution);
    EXPECT_EQ(1.0f, shadows.m_Strength);
    EXPECT_EQ(0.05f, shadows.m_Bias);
    EXPECT_EQ(0.4f, shadows.m_NormalBias);
    // The spot terms of 30 degrees: cot(15°) and 1 / cos(15°).
    EXPECT_NEAR(3.7320508f, light->GetCotanHalfSpotAngle(), 1e-5f);
    EXPECT_NEAR(1.0352762f, light->GetInvCosHalfSpotAngle(), 1e-6f);
}

TEST_F(LightComponentTest, SettersClampWhileLoadedValuesStay)
{
    // The setter name picks the branch in the loop below; value goes into the setter and stored is
    // what the getter must give back.
    struct Case
    {
        const char* setter;
        float value;
        float stored;
    };
    // The rows give the limits: intensity stays in 0 to 8, the spot angle in 1 to 179, while range
    // and cookie size are tested against a floor of 0. So 200 degrees is stored as 179 and 0.5 as
    // 1. Each setter also has a row inside its limits that must pass unchanged.
    const Case cases[] = {
        {"intensity", 12.0f, 8.0f}, {"intensity", -1.0f, 0.0f}, {"intensity", 3.5f, 3.5f},
        {"range", -5.0f, 0.0f},     {"range", 0.0f, 0.0f},      {"range", 7.0f, 7.0f},
        {"spot", 200.0f, 179.0f},   {"spot", 0.5f, 1.0f},       {"spot", 45.0f, 45.0f},
        {"cookie", -3.0f, 0.0f},    {"cookie", 4.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        Light* light = LooseLight();
        const std::string setter = c.setter;
        // Lies outside every expected result, so a branch that failed to read its getter could not
        // match by accident.
        float stored = -100.0f;
        if (setter == "intensity")
        {
            light->SetIntensity(c.value);
            stored = light->GetIntensity();
        }
        else if (setter == "range")
        {
            light->SetRange(c.value);
            stored = light->GetRange();
        }
        else if (setter == "spot")
        {
            light->SetSpotAngle(c.value);
            stored = light->GetSpotAngle();
        }
        else
        {
            // Takes the "cookie" rows, and would also take a misspelt setter name, so a new setter
            // in the table needs its own branch above.
            light->SetCookieSize(c.value);
            stored = light->GetCookieSize();
        }
        EXPECT_EQ(c.stored, stored) << c.setter << " " << c.value;
        EXPECT_TRUE(light->IsVertexLightDirty()) << c.setter;
    }

    // Stored data is not clamped by loading: intensity 12 comes back as 12.
    Light* source = LooseLight();
    Light* loaded = LooseLight();
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    // 8 is the highest intensity the setter lets through, so 12 cannot be produced through the
    // setter and has to be written into the bytes by hand.
    source->SetIntensity(8.0f);
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteObjectToBytes(data, *source, 0);
        // Patch the 8.0f to 12.0f where it sits in the stream.
        const float eight = 8.0f;
        const float twelve = 12.0f;
        bool patched = false;
        // Stops at the first match, which is the intensity: it comes before the other float
        // settings in the file order, and the white colour ahead of it holds only 1.0f. Writing
        // the bound as i + 4 <= size avoids the unsigned wrap that size - 4 would give on a very
        // short buffer.
        for (size_t i = 0; i + 4 <= data.size() && !patched; i += 4)
            if (std::memcmp(&data[i], &eight, 4) == 0)
            {
                std::memcpy(&data[i], &twelve, 4);
                patched = true;
            }
        // Fatal on purpose: without the patch the stream still holds 8, and the checks below would
        // say nothing about clamping.
        ASSERT_TRUE(patched);
        ReadObjectFromBytes(*loaded, data, 0);
        EXPECT_EQ(12.0f, loaded->GetIntensity());
        EXPECT_TRUE(lighttest::ReadTolerant(*loaded, tree, data));
        EXPECT_EQ(12.0f, loaded->GetIntensity());
    }
}

TEST_F(LightComponentTest, CheckConsistencyNormalisesModesTypesAndBiases)
{
    struct LightmappingCase
    {
        int stored, expected;
    };
    // Only 1, 2 and 4 come through unchanged; the other values tried turn into 4. The mode is not
    // treated as a set of flags: 3 and 7 are not reduced to one of their bits but replaced as a
    // whole.
    const LightmappingCase modes[] = {{3, 4}, {0, 4}, {8, 4}, {7, 4}, {-1, 4}, {1, 1}, {2, 2}, {4, 4}};
    for (const LightmappingCase& c : modes)
    {
        Light* light = LooseLight();
        light->SetLightmappingMode(c.stored);
        light->CheckConsistency();
        EXPECT_EQ(c.expected, light->GetLightmappingMode()) << c.stored;
    }

    struct TypeCase
    {
        int stored, expected;
    };
    // Types are clamped to the nearest end of 0 to 3, unlike the modes above, which fall back to
    // one fixed value: -2 becomes 0 and 7 becomes 3.
    const TypeCase types[] = {{-2, 0}, {0, 0}, {3, 3}, {7, 3}};
    for (const TypeCase& c : types)
    {
        Light* light = LooseLight();
        // The cast is what gets a number without an enumerator into the light, as damaged data
        // could.
        light->SetType(static_cast<LightType>(c.stored));
        light->CheckConsistency();
        EXPECT_EQ(c.expected, light->GetType()) << c.stored;
    }

    Light* light = LooseLight();
    // The two biases are pushed out at opposite ends, then the other way round, so four checks
    // cover both ranges: 0 to 10 for the bias and 0 to 3 for the normal bias.
    light->SetShadowBias(-1.0f);
    light->SetShadowNormalBias(5.0f);
    light->CheckConsistency();
    EXPECT_EQ(0.0f, light->GetShadowSettings().m_Bias);
    EXPECT_EQ(3.0f, light->GetShadowSettings().m_NormalBias);
    light->SetShadowBias(12.0f);
    light->SetShadowNormalBias(-2.0f);
    light->CheckConsistency();
    EXPECT_EQ(10.0f, light->GetShadowSettings().m_Bias);
    EXPECT_EQ(0.0f, light->GetShadowSettings().m_NormalBias);
}

TEST_F(LightComponentTest, TypeTreeHasVersionSixAndTheFieldsInFileOrder)
{
    Light* light = LooseLight();
    TypeTree tree;
    BuildTypeTreeForObject(*light, tree, 0);
    EXPECT_STREQ("Light", tree.Root().Type());
    // The upgrade rules depend on this number: intensity is converted for version 5 and left alone
    // for version 6. Raising it is a change of file format, not a label.
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    // Each entry is name:type in stream order. ReadObjectFromBytes gets no type tree to match
    // names with, so writer and reader must agree on exactly this order; moving a field changes
    // how existing bytes are read.
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_Enabled:UInt8",
                                               "m_Type:int",
                                               "m_Color:ColorRGBA",
                                               "m_Intensity:float",
                                               "m_Range:float",
                                               "m_SpotAngle:float",
                                               "m_CookieSize:float",
                                               "m_Shadows:ShadowSettings",
                                               "m_Cookie:PPtr<Texture>",
                                               "m_DrawHalo:bool",
                                               "m_ActuallyLightmapped:bool",
                                               "m_Flare:PPtr<Flare>",
                                               "m_RenderMode:int",
                                               "m_CullingMask:BitField",
                                               "m_Lightmapping:int",
                                               "m_BounceIntensity:float"};
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(expected, fields);

    std::vector<std::string> shadowFields;
    for (TypeTreeIterator child = lighttest::LightingTreeChild(tree.Root(), "m_Shadows").Children();
         !child.IsNull(); child = child.Next())
        shadowFields.push_back(child.Name());
    // The extra parentheses are needed because the preprocessor does not see braces as grouping
    // and would split the macro argument at the commas of the list.
    EXPECT_EQ((std::vector<std::string>{"m_Type", "m_Resolution", "m_Strength", "m_Bias", "m_NormalBias"}),
              shadowFields);
}

// Old data is imitated here, not stored: the bytes are written in the current layout, and only the
// type tree passed along with them is changed to claim an older version or an older field name.
TEST_F(LightComponentTest, TolerantReaderUpgradesOldData)
{
    Light* source = LooseLight();
    source->SetSpotAngle(40.0f);
    source->SetCookieSize(3.0f);
    source->SetBounceIntensity(2.5f);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);

    struct IntensityCase
    {
        int version;
        int colorSpace;
        float stored;
        float expected;
    };
    // Version 5 data has its intensity doubled on load, and in colour space 1 the result is then
    // taken from linear to gamma. Stored 0.25 gives 0.5 in space 0 and LinearToGammaSpace(0.5) in
    // space 1. Stored 0.5 gives 1.0 in both, because the conversion leaves 1 where it is. Version
    // 6 rows load as stored.
    const IntensityCase intensities[] = {
        {5, 0, 0.5f, 1.0f},   {5, 1, 0.5f, 1.0f},
        {5, 0, 0.25f, 0.5f},  {5, 1, 0.25f, LinearToGammaSpace(0.5f)},
        {6, 0, 0.25f, 0.25f}, {6, 1, 0.25f, 0.25f},
    };
    for (const IntensityCase& c : intensities)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - intensities));
        // The source is written under space 0 in each row, and the row's space is chosen just
        // before reading, so a difference in the result comes from the load and not from the
        // write.
        lighttest::ChosenColorSpace() = 0;
        source->SetIntensity(c.stored);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *source, 0);
        // A fresh copy for each row, because SetTreeVersion changes the tree it is given and
        // baseTree must stay at the current version for the blocks further down.
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, c.version);
        lighttest::ChosenColorSpace() = c.colorSpace;
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_FLOAT_EQ(c.expected, target->GetIntensity())
            << "version " << c.version << " space " << c.colorSpace << " stored " << c.stored;
    }
    // The chosen space is shared state that outlives the loop; leaving it at 1 would affect the
    // reads below.
    lighttest::ChosenColorSpace() = 0;

    // One stream serves the three blocks below. It holds the spot angle 40, cookie size 3 and
    // bounce intensity 2.5 set at the top.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // Version 2 had no cookie size: it becomes twice the spot angle.
    {
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, 2);
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        // 2 * 40 = 80. The bytes do contain a cookie size of 3, so this also shows that the
        // upgrade overrides a value that was read.
        EXPECT_EQ(80.0f, target->GetCookieSize());
        EXPECT_EQ(40.0f, target->GetSpotAngle());
    }
    // The current version reads it as stored.
    {
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, baseTree, bytes));
        EXPECT_EQ(3.0f, target->GetCookieSize());
        EXPECT_EQ(2.5f, target->GetBounceIntensity());
    }
    // "m_IndirectIntensity" is the old name of the bounce intensity.
    {
        TypeTree tree = baseTree;
        lighttest::RenameTreeField(tree, "m_BounceIntensity", "m_IndirectIntensity");
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(2.5f, target->GetBounceIntensity());
    }
}

TEST_F(LightComponentTest, DamagedStreamsKeepDefaultsAndStayInsideTheData)
{
    Light* source = LooseLight();
    // Each value differs from its default (25 against 10, 50 against 30, mode 2 against 4), so a
    // check can tell a loaded field from one that kept its default.
    source->SetRange(25.0f);
    source->SetSpotAngle(50.0f);
    source->SetType(kLightSpot);
    source->SetLightmappingMode(2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);

    // A field under an unknown name keeps its default; the others load.
    {
        TypeTree tree = baseTree;
        // Only the name in the tree changes. The reader must still step over the bytes of the
        // unknown field, or the spot angle that follows it would be read from the wrong place.
        lighttest::RenameTreeField(tree, "m_Range", "m_SomethingElse");
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(10.0f, target->GetRange());
        EXPECT_EQ(50.0f, target->GetSpotAngle());
        EXPECT_EQ(kLightSpot, target->GetType());
    }
    // A field stored as another type is not read as a float.
    {
        TypeTree tree = baseTree;
        const size_t node = lighttest::LightingTreeChild(tree.Root(), "m_SpotAngle").GetNodeIndex();
        // Changes the type name alone and leaves the rest of the node as it was. The mismatch must
        // cost this one field: the range before it and the lightmapping mode after it still load.
        tree.GetNodes()[node].m_TypeStrOffset = tree.InternString("Vector3f");
        Light* target = LooseLight();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(30.0f, target->GetSpotAngle());
        EXPECT_EQ(25.0f, target->GetRange());
        EXPECT_EQ(2, target->GetLightmappingMode());
    }
    // Data cut short: the reader notices and reads nothing past the end; the consistency
    // step leaves values in range.
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        // Keeps the first 30 bytes, which ends the data before the lightmapping mode near the end
        // of the field order.
        cut.assign(bytes.begin(), bytes.begin() + 30);
        Light* target = LooseLight();
        EXPECT_FALSE(lighttest::ReadTolerant(*target, baseTree, cut));
        target->CheckConsistency();
        // Range and spot angle are checked against limits rather than exact values, so the test
        // does not depend on which field the cut falls in.
        EXPECT_GE(target->GetRange(), 0.0f);
        EXPECT_GE(target->GetSpotAngle(), 1.0f);
        EXPECT_LE(target->GetSpotAngle(), 179.0f);
        // The source had mode 2, which the consistency step would have kept, so 4 shows that the
        // stored mode never arrived and the default stands.
        EXPECT_EQ(4, target->GetLightmappingMode());
    }
}

TEST_F(LightComponentTest, CookiesOfTheWrongKindAreDropped)
{
    Texture2D* square = NewTexture2D(64, 64);
    Texture2D* wide = NewTexture2D(128, 64);
    Cubemap* cube = NewCube(16);
    struct Case
    {
        LightType type;
        Texture* cookie;
        bool kept;
        bool squareMessage;
    };
    // A point light keeps a cube map and refuses a 2D texture. Spot and directional lights do the
    // reverse, and the spot light also asks for equal width and height. A cube on a spot light is
    // dropped without the message about squareness; only the 128x64 texture triggers it.
    const Case cases[] = {
        {kLightPoint, square, false, false},    {kLightPoint, cube, true, false},
        {kLightSpot, cube, false, false},       {kLightSpot, square, true, false},
        {kLightSpot, wide, false, true},        {kLightDirectional, cube, false, false},
        {kLightDirectional, wide, true, false},
    };
    const std::string message = "Spotlight cookies must be square (width and height must be equal)";
    for (const Case& c : cases)
    {
        // The log is shared between rows, so it is emptied to make the count below belong to this
        // row alone.
        objtest::LoggedMessages().clear();
        Light* light = LooseLight();
        // The type must come first: SetCookie judges the texture against the type the light has at
        // that moment, and a later SetType does not look at the cookie again.
        light->SetType(c.type);
        light->SetCookie(c.cookie);
        EXPECT_EQ(c.kept ? c.cookie->GetInstanceID() : 0, light->GetCookie().GetInstanceID())
            << "type " << c.type << " cookie " << c.cookie->GetDataWidth() << "x"
            << c.cookie->GetDataHeight();
        EXPECT_EQ(c.squareMessage ? 1 : 0, gotest::CountLogged(message)) << "type " << c.type;
    }
}

TEST_F(LightComponentTest, DirectionalCookieSetsItsKeywordAndTextureMatrix)
{
    Light* light = SceneLight(kLightDirectional);
    light->SetCookieSize(4.0f);
    Texture2D* cookie = NewTexture2D(32, 32);
    light->SetCookie(cookie);
    EXPECT_EQ(kLightKeywordDirectionalCookie, light->GetLightKeyword());
    EXPECT_EQ(kLightAttenuationDirectionalCookie, light->GetAttenuationKind());
    EXPECT_EQ(cookie->GetInstanceID(), light->GetAttenuationTextureID());

    Matrix4x4f worldToLight;
    worldToLight.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f scale;
    // 1 / cookie size = 1 / 4, so one repeat of the cookie spans four units. The zero flattens
    // depth, since a directional cookie is the same at each distance.
    scale.SetScale(Vector3f(0.25f, 0.25f, 0.0f));
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f ts, expected;
    // Applied right to left: into light space, then scaled, then shifted so that the light's axis
    // lands on the middle of the texture. The world origin goes to (1, 2, 3), then (0.25, 0.5, 0),
    // then (0.75, 1.0, 0).
    MultiplyMatrices4x4(&translation, &scale, &ts);
    MultiplyMatrices4x4(&ts, &worldToLight, &expected);
    Matrix4x4f out;
    light->ComputeLightTextureMatrix(worldToLight, out);
    ExpectSameLightMatrix(expected, out);
    // A world point at the light's origin maps to the texture centre.
    EXPECT_FLOAT_EQ(0.5f + 0.25f * 1.0f, out.Get(0, 3));

    // The record carries the keyword and the cookie it projects.
    EXPECT_EQ(kLightKeywordDirectionalCookie, light->GetRenderData().keyword);
    EXPECT_EQ(cookie->GetInstanceID(), light->GetRenderData().attenuationTextureID);
    EXPECT_EQ(cookie->GetInstanceID(), light->GetRenderData().cookieID);

    // Without a cookie: "DIRECTIONAL", and the matrix output is left as it was.
    light->SetCookie(nullptr);
    EXPECT_EQ(kLightKeywordDirectional, light->GetLightKeyword());
    EXPECT_EQ(kLightAttenuationDirectional, light->GetAttenuationKind());
    EXPECT_EQ(0, light->GetAttenuationTextureID());
    Matrix4x4f untouched;
    // An unusual matrix, so that any write to the output, even of identity, would show.
    untouched.SetTranslate(Vector3f(7.0f, 8.0f, 9.0f));
    Matrix4x4f kept = untouched;
    light->ComputeLightTextureMatrix(worldToLight, kept);
    ExpectSameLightMatrix(untouched, kept);
    EXPECT_EQ(kLightKeywordDirectional, light->GetRenderData().keyword);
    EXPECT_EQ(0, light->GetRenderData().cookieID);
    // ComputeLightTextureMatrix writes nothing for this light, so the record has to hold identity
    // instead of the matrix left by the removed cookie.
    ExpectSameLightMatrix(Matrix4x4f::identity, light->GetRenderData().lightTextureMatrix);
}

TEST_F(LightComponentTest, SpotAndPointMatricesScaleByTheRange)
{
    Matrix4x4f worldToLight;
    // Puts the world origin two units behind the light, which shines along its positive z axis.
    worldToLight.SetTranslate(Vector3f(0.0f, 0.0f, -2.0f));

    Light* point = LooseLight();
    point->SetRange(4.0f);
    EXPECT_EQ(kLightAttenuationPoint, point->GetAttenuationKind());
    Matrix4x4f out;
    point->ComputeLightTextureMatrix(worldToLight, out);
    // Lengths are divided by the range: 1 / 4 = 0.25 on the diagonal and -2 / 4 = -0.5 for the
    // offset, so a point at full range lies at distance 1.
    EXPECT_FLOAT_EQ(0.25f, out.Get(0, 0));
    EXPECT_FLOAT_EQ(-0.5f, out.Get(2, 3));

    Light* spot = LooseLight();
    spot->SetType(kLightSpot);
    spot->SetRange(4.0f);
    spot->SetSpotAngle(90.0f);
    spot->ComputeLightTextureMatrix(worldToLight, out);
    // Projection row 3 takes 2 / cot(45°) = 2 of z and nothing of w.
    EXPECT_FLOAT_EQ(0.25f, out.Get(0, 0));
    // Row 3 becomes w, so dividing by it narrows the cookie to the cone. It is twice the scaled z
    // row: 2 * 0.25 = 0.5 for the slope and 2 * -0.5 = -1 for the offset. A wider angle has a
    // smaller cotangent and a larger factor.
    EXPECT_NEAR(2.0f * 0.25f, out.Get(3, 2), 1e-6f);
    EXPECT_NEAR(2.0f * -0.5f, out.Get(3, 3), 1e-6f);
}

TEST_F(LightComponentTest, VertexRecordFollowsTheLightType)
{
    Light* spot = SceneLight(kLightSpot);
    Transform* transform = spot->GetGameObject().QueryComponentTransform();
    transform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    spot->SetRange(5.0f);
    spot->SetSpotAngle(60.0f);
    const VertexLightData& record = spot->GetUpToDateVertexLightData();
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 1.0f).x, record.position.x);
    EXPECT_EQ(3.0f, record.position.z);
    EXPECT_EQ(1.0f, record.position.w);
    // An unrotated light shines along positive z; w is 0 because this is a direction and must not
    // be moved by a translation.
    EXPECT_FLOAT_EQ(1.0f, record.spotDirection.z);
    EXPECT_EQ(0.0f, record.spotDirection.w);
    // Fits 25 / range²: 25 / (5 * 5) = 1, just as a range of 10 gives the 0.25 checked in the
    // attenuation test.
    EXPECT_EQ(1.0f, record.quadAtten);
    EXPECT_EQ(60.0f, record.spotAngle);
    EXPECT_EQ(kLightSpot, record.type);

    Light* directional = SceneLight(kLightDirectional);
    const VertexLightData& sun = directional->GetUpToDateVertexLightData();
    // For a directional light the position slot carries a direction, marked by w = 0. The
    // remaining terms are neutral: no falloff with distance, and -1 as the angle of a light
    // without a cone.
    EXPECT_FLOAT_EQ(1.0f, sun.position.z);
    EXPECT_EQ(0.0f, sun.position.w);
    EXPECT_EQ(1.0f, sun.spotDirection.x);
    EXPECT_EQ(0.0f, sun.quadAtten);
    EXPECT_EQ(-1.0f, sun.spotAngle);

    // A type outside 0..3 logs at every recompute and keeps the previous position.
    objtest::LoggedMessages().clear();
    // The setter accepts the number as it is; the clamp to 0 to 3 belongs to CheckConsistency,
    // which is not called here.
    spot->SetType(static_cast<LightType>(9));
    spot->GetUpToDateVertexLightData();
    // Marks the record dirty again. Without a change in between, the second request would return
    // the cached record and the message would be logged once, not twice.
    spot->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    const VertexLightData& odd = spot->GetUpToDateVertexLightData();
    EXPECT_EQ(2, gotest::CountLogged("Unsupported light type"));
    // The z of 3 is left from the last valid computation, while type and colour below are
    // refreshed: an unknown type skips the placement but not the rest of the record.
    EXPECT_EQ(3.0f, odd.position.z);
    EXPECT_EQ(9, odd.type);
    EXPECT_EQ(0.5f, odd.color.r);
}

TEST_F(LightComponentTest, BrightestLightPrefersShadowsAndSkipsUnimportantLights)
{
    // One light of a case: grey fills all three colour channels, a nonzero shadows value means it
    // casts shadows, and renderMode 2 is the mode that is never chosen.
    struct LightSpec
    {
        float grey;
        float intensity;
        int shadows;
        int renderMode;
    };
    struct Case
    {
        const char* name;
        std::vector<LightSpec> lights;
        int expected;
    };
    // Without shadows, grey times intensity decides: 0.5 * 2.0 beats 0.5 * 1.0, and a tie keeps
    // the earlier light. Mode 2 removes a light before any comparison, so 0.5 * 8 = 4 loses to
    // 0.1. Shadows give a large but finite advantage: 0.85 still beats a shadowed 0.05, being 17
    // times as bright.
    const Case cases[] = {
        {"equals: the first wins", {{0.5f, 1.0f, 0, 0}, {0.5f, 1.0f, 0, 0}}, 0},
        {"brighter later light", {{0.5f, 1.0f, 0, 0}, {0.5f, 2.0f, 0, 0}}, 1},
        {"not important never chosen", {{0.5f, 8.0f, 0, 2}, {0.1f, 1.0f, 0, 0}}, 1},
        {"only not important", {{0.5f, 8.0f, 0, 2}}, -1},
        {"shadowed beats 15x brighter", {{0.1f, 1.0f, 1, 0}, {0.1f, 7.5f, 0, 0}}, 0},
        {"17x brighter beats shadowed", {{0.05f, 1.0f, 1, 0}, {0.85f, 1.0f, 0, 0}}, 1},
        {"important mode is no bonus", {{0.5f, 1.0f, 0, 1}, {0.5f, 1.5f, 0, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<Light*> lights;
        for (const LightSpec& spec : c.lights)
        {
            Light* light = LooseLight();
            light->SetColor(ColorRGBAf(spec.grey, spec.grey, spec.grey, 1.0f));
            light->SetIntensity(spec.intensity);
            light->SetShadows(spec.shadows);
            light->SetRenderMode(spec.renderMode);
            lights.push_back(light);
        }
        EXPECT_EQ(c.expected, FindBrightestLightIndex(lights.data(), int(lights.size()))) << c.name;
    }
    // An empty list gives -1, the same answer as a list with only unimportant lights, so callers
    // must test the result before using it as an index.
    EXPECT_EQ(-1, FindBrightestLightIndex(static_cast<Light* const*>(nullptr), 0));
}

TEST_F(LightComponentTest, EnabledLightsAreListedInOrderAndReleaseTheirEntriesOnce)
{
    LightManager* manager = GetLightManager();
    ASSERT_NE(nullptr, manager);
    // The checks below compare whole lists and an exact count, so a light left over from elsewhere
    // would make them fail for the wrong reason.
    ASSERT_TRUE(manager->IsEmpty());

    Light* first = SceneLight(kLightPoint, "first");
    Light* second = SceneLight(kLightDirectional, "second");
    Light* third = SceneLight(kLightPoint, "third");
    EXPECT_EQ((std::vector<Light*>{first, second, third}), manager->GetAllLights());
    // The mask now holds bit 4 alone, so the light disappears from queries for layer 3 and stays
    // in those for layer 4. The first light keeps its full mask and appears in both; the second is
    // left out by its type.
    third->SetCullingMask(1u << 4);
    EXPECT_EQ((std::vector<Light*>{first}), manager->GetLights(kLightPoint, 3));
    EXPECT_EQ((std::vector<Light*>{first, third}), manager->GetLights(kLightPoint, 4));

    // Disabling unlinks; enabling again appends at the tail.
    first->SetEnabled(false);
    EXPECT_FALSE(first->GetListNode().IsLinked());
    EXPECT_EQ((std::vector<Light*>{second, third}), manager->GetAllLights());
    first->SetEnabled(true);
    EXPECT_EQ((std::vector<Light*>{second, third, first}), manager->GetAllLights());

    // A light that was never added leaves the list as it is.
    Light* loose = LooseLight();
    // Both ways of leaving, through the manager and through the light itself, must cope with a
    // light whose list node was never linked.
    manager->RemoveLight(*loose);
    loose->RemoveFromManager();
    EXPECT_EQ(3, manager->GetLightCount());

    // A halo entry exists while the light is enabled and is released exactly once.
    const int halosBefore = GetHaloManager()->GetHaloCount();
    second->SetDrawHalo(true);
    second->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // Read after the colour change. Together with the count below it shows that turning the halo
    // on and then recolouring it leaves one entry, not two.
    const int handle = second->GetHaloHandle();
    EXPECT_NE(0, handle);
    ASSERT_NE(nullptr, GetHaloManager()->FindHalo(handle));
    EXPECT_EQ(halosBefore + 1, GetHaloManager()->GetHaloCount());
    second->SetEnabled(false);
    EXPECT_EQ(0, second->GetHaloHandle());
    EXPECT_EQ(nullptr, GetHaloManager()->FindHalo(handle));
    // Disabling has already released the entry, so this is a second removal. A count equal to the
    // starting value, and not one lower, shows that nothing was released twice.
    second->RemoveFromManager();
    EXPECT_EQ(halosBefore, GetHaloManager()->GetHaloCount());

    first->SetEnabled(false);
    third->SetEnabled(false);
    EXPECT_TRUE(manager->IsEmpty());
}

TEST_F(LightComponentTest, MovingTheTransformRefreshesTheCachedPlacement)
{
    Light* light = SceneLight(kLightPoint);
    // Clears the dirty flag first, so that the flag seen after the move can only come from the
    // move.
    light->GetUpToDateVertexLightData();
    ASSERT_FALSE(light->IsVertexLightDirty());
    Transform* transform = light->GetGameObject().QueryComponentTransform();
    transform->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(light->IsVertexLightDirty());
    EXPECT_EQ(4.0f, light->GetWorldPosition().x);
    // The matrix is the inverse of the placement, so a light at z = 6 has an offset of -6 in row
    // 2. It is already current here, before the vertex record has been recomputed.
    EXPECT_FLOAT_EQ(-6.0f, light->GetWorldToLocalMatrix().Get(2, 3));
    EXPECT_EQ(6.0f, light->GetUpToDateVertexLightData().position.z);
}

TEST_F(LightComponentTest, TheRecordFollowsTheSettersAndTheTransform)
{
    LightManager* manager = GetLightManager();
    ASSERT_NE(nullptr, manager);
    Light* spot = SceneLight(kLightSpot);
    spot->SetRange(5.0f);
    spot->SetSpotAngle(60.0f);
    // Held as a value until the end of the test, so later changes can be checked against what was
    // handed out at this moment.
    const LightRenderRecords before = manager->GetRenderRecords();
    ASSERT_EQ(1u, before.Size());
    EXPECT_EQ(spot->GetInstanceID(), before.Span()[0].instanceID);
    EXPECT_EQ(kLightSpot, before.Span()[0].type);
    EXPECT_EQ(5.0f, before.Span()[0].range);
    EXPECT_EQ(spot->GetCotanHalfSpotAngle(), before.Span()[0].cotanHalfSpotAngle);
    // Compares addresses, not contents: with no change in between, the manager must hand out the
    // same storage instead of building the list again.
    EXPECT_EQ(before.begin(), manager->GetRenderRecords().begin()) << "nothing changed: the same list";

    // Moved and turned between two renders: the next list has the new placement and the
    // attenuation matrix made from it; the list handed out before keeps the old one.
    Transform* transform = spot->GetGameObject().QueryComponentTransform();
    transform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // The angles are given in radians. A quarter turn about x takes the forward direction from
    // positive z to negative y, which is what the checks below expect.
    transform->SetRotation(EulerToQuaternion(Vector3f(90.0f, 0.0f, 0.0f) * (3.14159265f / 180.0f)));
    const LightRenderRecords after = manager->GetRenderRecords();
    ASSERT_EQ(1u, after.Size());
    const LightRenderData& moved = after.Span()[0];
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), moved.position);
    EXPECT_NEAR(-1.0f, moved.forward.y, 1e-5f) << "turned to shine down";
    EXPECT_NEAR(0.0f, moved.forward.z, 1e-5f);
    Matrix4x4f expected;
    // ComputeLightTextureMatrix may leave its output untouched for some lights, so the matrix gets
    // a defined value beforehand.
    expected.SetIdentity();
    spot->ComputeLightTextureMatrix(spot->GetWorldToLocalMatrix(), expected);
    ExpectSameLightMatrix(expected, moved.lightTextureMatrix);
    EXPECT_EQ(3.0f, moved.vertexLight.position.z);
    // The manager must build a new list after a change rather than write into the old one, because
    // a holder of the earlier list may still be reading it.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), before.Span()[0].position) << "a list handed out stays as it was";

    // A setter reaches the next list; a light that leaves the manager leaves the list.
    spot->SetShadows(kShadowSoft);
    spot->SetCullingMask(0x5u);
    EXPECT_EQ(kShadowSoft, manager->GetRenderRecords().Span()[0].shadows.m_Type);
    EXPECT_EQ(0x5u, manager->GetRenderRecords().Span()[0].cullingMask);
    spot->SetEnabled(false);
    EXPECT_TRUE(manager->GetRenderRecords().Empty());
}

TEST_F(LightComponentTest, AttenuationHelpersFollowTheCurve)
{
    EXPECT_EQ(0.25f, LightQuadraticAttenuation(10.0f));
    Light* light = LooseLight();
    light->SetRange(10.0f);
    // The argument is a squared distance, so 4 means two units away: 1 / (1 + 0.25 * 4) = 0.5.
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 0.25f * 4.0f), light->AttenuationAtSqrDistance(4.0f));

    struct RenderableCase
    {
        LightType type;
        float range, angle;
        bool renderable;
    };
    // The smallest usable range depends on the type: a spot light at 0.0005 is rejected while a
    // point light at 0.001 passes and fails only at 0. A directional light has no use for the
    // range, so 0 is fine.
    const RenderableCase cases[] = {{kLightSpot, 0.0005f, 30.0f, false},
                                    {kLightSpot, 1.0f, 30.0f, true},
                                    {kLightPoint, 0.0f, 30.0f, false},
                                    {kLightPoint, 0.001f, 30.0f, true},
                                    {kLightDirectional, 0.0f, 30.0f, true}};
    for (const RenderableCase& c : cases)
    {
        Light* subject = LooseLight();
        subject->SetType(c.type);
        subject->SetRange(c.range);
        EXPECT_EQ(c.renderable, subject->IsRenderable()) << c.type << " " << c.range;
    }
    light->SetType(kLightBakedOnly);
    // The type decides here: the light's own lightmapping mode was never changed from its default
    // of 4, yet a baked-only light reports 2.
    EXPECT_EQ(2, light->GetBakeLightmappingMode());
}

TEST_F(LightComponentTest, AwakeAfterLoadingFromDiskRunsTheConsistencyStep)
{
    Texture2D* wide = NewTexture2D(128, 64);
    Light* light = LooseLight();
    // As loaded data would hold them: a spot light with a wide cookie and a mixed mode.
    light->SetType(kLightDirectional);
    // Set while the light is still directional, which accepts a texture that is not square. On a
    // spot light the setter would drop it at once and there would be nothing for the load step to
    // find.
    light->SetCookie(wide);
    light->SetType(kLightSpot);
    light->SetLightmappingMode(3);
    // Confirms the starting point: changing the type did not check the cookie again, so the bad
    // combination really exists before AwakeFromLoad.
    ASSERT_EQ(wide->GetInstanceID(), light->GetCookie().GetInstanceID());

    objtest::LoggedMessages().clear();
    light->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, gotest::CountLogged("Spotlight cookies must be square (width and height must be equal)"));
    EXPECT_TRUE(light->GetCookie().IsNull());
    EXPECT_EQ(4, light->GetLightmappingMode());
    // The derived state must be refreshed after the cookie is dropped; otherwise the light would
    // still refer to the texture it has just given up.
    EXPECT_EQ(0, light->GetAttenuationTextureID());
}

TEST_F(LightComponentTest, FinalColourFollowsTheColourSpaceAndReachesTheDevice)
{
    Light* light = LooseLight();
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    light->SetIntensity(2.0f);
    // Each channel is multiplied by the intensity of 2, alpha included, and nothing is cut off at
    // 1: blue becomes 2.0 and alpha 0.5 * 2 = 1.
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f), light->GetFinalColor());

    lighttest::ChosenColorSpace() = 1;
    // A setter is called after the switch of colour space so that the final colour is derived
    // again under the new space. An intensity of 1 leaves the conversion of the colour as the only
    // effect to check.
    light->SetIntensity(1.0f);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), light->GetFinalColor().r);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.25f), light->GetFinalColor().g);
    EXPECT_EQ(0.5f, light->GetFinalColor().a) << "alpha is kept";
    // The record carries the final colour, derived once; the vertex record takes the same.
    EXPECT_EQ(light->GetFinalColor(), light->GetRenderData().finalColor);
    EXPECT_EQ(light->GetFinalColor(), light->GetRenderData().vertexLight.color);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f), light->GetRenderData().color) << "the authored colour";
    lighttest::ChosenColorSpace() = 0;
    // The same colour is set again after switching back, so the final colour has to be derived
    // anew although the authored value has not changed.
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f), light->GetRenderData().finalColor);
}

TEST_F(LightComponentTest, VertexLightSetupWritesTheFixedFunctionAmbient)
{
    RenderSettings* settings = lighttest::NewObjectOf<RenderSettings>();
    settings->Reset();
    Keep(settings);
    settings->SetAmbientSkyColor(ColorRGBAf(0.4f, 0.2f, 0.8f, 1.0f));
    StoreManagerInContext(ManagerContext::kRenderSettings, settings);
    // What the vertex lighting writes as the fixed-function ambient.
    const ColorRGBAf ambient = settings->GetFFAmbientDeviceColor();
    // Each channel is half the sky colour, alpha included: 0.4 becomes 0.2 and 1.0 becomes 0.5.
    EXPECT_FLOAT_EQ(0.2f, ambient.r);
    EXPECT_FLOAT_EQ(0.1f, ambient.g);
    EXPECT_FLOAT_EQ(0.4f, ambient.b);
    EXPECT_FLOAT_EQ(0.5f, ambient.a);

    // Without a sun reference the brightest directional light is the sun.
    Light* dim = SceneLight(kLightDirectional, "dim");
    Light* bright = SceneLight(kLightDirectional, "bright");
    // The strongest light of the three, but not directional, so it must not be taken for the sun.
    SceneLight(kLightPoint, "point")->SetIntensity(8.0f);
    dim->SetIntensity(0.5f);
    EXPECT_EQ(bright, settings->GetSun());
    // An explicit reference wins over brightness: the dim light has intensity 0.5 against the
    // default 1 of the other.
    settings->SetSun(dim);
    EXPECT_EQ(dim, settings->GetSun());
    // The context is shared between tests, and the halo test below counts on there being no render
    // settings.
    StoreManagerInContext(ManagerContext::kRenderSettings, nullptr);
}

TEST_F(LightComponentTest, HaloEntryCarriesColourSizeAndLayer)
{
    Light* light = SceneLight(kLightPoint);
    light->GetGameObject().SetLayer(5);
    light->SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    light->SetRange(6.0f);
    light->SetDrawHalo(true);
    light->SetIntensity(1.0f);
    ASSERT_NE(0, light->GetHaloHandle());
    const HaloEntry* halo = GetHaloManager()->FindHalo(light->GetHaloHandle());
    ASSERT_NE(nullptr, halo);
    // Without render settings the halo strength is its default 0.5.
    const float strength = LinearToGammaSpace(0.5f);
    EXPECT_EQ(NormalizedFloatToByte(strength), halo->color.r);
    // Colour times strength, channel by channel: red is 1 and gives the strength itself, green
    // gives half of it, and blue stays 0.
    EXPECT_EQ(NormalizedFloatToByte(0.5f * strength), halo->color.g);
    EXPECT_EQ(0, halo->color.b);
    // Half the range: 6 / 2 = 3. The mask below has the one bit of the object's layer, 1 << 5.
    EXPECT_FLOAT_EQ(3.0f, halo->size);
    EXPECT_EQ(1u << 5, halo->layerMask);
}

// The resolution is looked up in three steps: the light's own value, then that of the current
// quality level, then 0 when no quality settings are stored.
TEST_F(LightComponentTest, ShadowResolutionFallsBackToTheQualityLevel)
{
    lighttest::UseRealFactory<QualitySettings>();
    QualitySettings* quality = lighttest::NewObjectOf<QualitySettings>();
    quality->Reset();
    Keep(quality);
    // Changes the current level in place. 3 differs from both the light's -1 and the final
    // fallback of 0, so the result shows where it came from.
    quality->GetCurrentMutable()->shadowResolution = 3;
    StoreManagerInContext(ManagerContext::kQualitySettings, quality);

    Light* light = LooseLight();
    EXPECT_EQ(3, light->GetEffectiveShadowResolution());
    light->SetShadowResolution(1);
    EXPECT_EQ(1, light->GetEffectiveShadowResolution());
    // Removed before the light goes back to -1, so the last check has neither an own value nor a
    // quality level to use.
    StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
    light->SetShadowResolution(-1);
    EXPECT_EQ(0, light->GetEffectiveShadowResolution()) << "no quality settings";
}
