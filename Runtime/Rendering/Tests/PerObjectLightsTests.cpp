/*
 * Checks how an object's lights, listed with their importances, are split into a main light, pixel
 * lights, vertex lights and spherical harmonics, and then how light sets and single lights become
 * device constants and shader keywords. The set tests build a light list and index/importance
 * pairs, append a set to a byte buffer with BuildObjectLightSet and read it back at the returned
 * offset. Sets hold pointers into the light list, so the expectations compare addresses. A
 * reference to a set points into the buffer, whose growth can move it, so a set's checks come
 * before the next build. The fixture tests read back global device vectors and pass keywords,
 * which stay as the last set-up call left them.
 */
#include "Runtime/Rendering/PerObjectLights.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Rendering/Tests/LightRecordTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
// Seven point lights L0..L6 (no main light), each a different colour and position so that
// the SH tells which of them were folded in.
VisibleLightList PerObjectSevenPointLights()
{
    VisibleLightList list;
    for (int i = 0; i < 7; ++i)
    {
        VisibleLight light;
        light.type = 2;
        light.position = Vector3f(float(i) + 1.0f, 2.0f, 0.0f);
        light.range = 20.0f;
        light.color = ColorRGBAf(0.1f * float(i + 1), 0.2f, 0.05f * float(i), 1.0f);
        list.lights.push_back(light);
    }
    // The count is a separate field that push_back leaves alone, so it has to be set by hand to
    // match the seven records.
    list.pointCount = 7;
    return list;
}

std::vector<LightPair> PerObjectPairs(const std::vector<float>& importances)
{
    // Position i in the input becomes light index i, and nothing is sorted here, so callers write
    // the importances in descending order. The cast to int32_t is needed because narrowing a
    // size_t inside braces is ill-formed.
    std::vector<LightPair> pairs;
    for (size_t i = 0; i < importances.size(); ++i)
        pairs.push_back(LightPair{int32_t(i), importances[i]});
    return pairs;
}

std::vector<const VisibleLight*> PerObjectPixelLights(const ObjectLightSet& set)
{
    // Copies the pointers out of the buffer, so the result outlives a later append. The pointers
    // still lead to records of the light list, which must not be reallocated while they are
    // compared.
    return std::vector<const VisibleLight*>(set.GetLights(), set.GetLights() + set.pixelLightCount);
}

std::vector<const VisibleLight*> PerObjectVertexLights(const ObjectLightSet& set)
{
    return std::vector<const VisibleLight*>(set.GetVertexLights(),
                                            set.GetVertexLights() + set.vertexLightCount);
}

// The SH of the given lights added at the given weights over a base.
SphericalHarmonicsL2 PerObjectExpectedSH(const VisibleLightList& list, const ObjectLightingInput& object,
                                         const std::vector<std::pair<int, float>>& added, const float* base)
{
    SphericalHarmonicsL2 sh;
    // Zeroing comes first because a null base leaves the coefficients as they are here; with a
    // base they are all overwritten.
    sh.SetZero();
    if (base != nullptr)
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            sh.sh[i] = base[i];
    for (const auto& [index, weight] : added)
    {
        Vector3f direction;
        // Fills `direction` as well as returning the colour, so it must run before
        // AddDirectionalLight. The expectation is computed with the library's own functions: it
        // shows which lights were folded in and at what weight, not whether the projection itself
        // is right.
        const ColorRGBAf color =
            LightColorAtObject(list.lights[index], object.center, object.extents, direction);
        sh.AddDirectionalLight(direction, color * weight);
    }
    return sh;
}

void PerObjectExpectSH(const SphericalHarmonicsL2& expected, const ObjectLightSet& set)
{
    // Compares coefficient by coefficient with a small tolerance, since the lights may be summed
    // in another order than in the expectation.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], set.sh[i], 1e-5f) << "coefficient " << i;
}
} // namespace

TEST(PerObjectLights, RecordLayoutsKeepPointersOnEightByteOffsets)
{
    // The 27 floats of the SH take 108 bytes, and the next multiple of eight is 112. The pointer
    // takes 8 bytes and the four 4-byte fields after it 16, which gives 136, again a multiple of
    // eight, so light pointers can follow directly.
    EXPECT_EQ(112u, offsetof(ObjectLightSet, mainLight));
    EXPECT_EQ(120u, offsetof(ObjectLightSet, pixelLightCount));
    EXPECT_EQ(124u, offsetof(ObjectLightSet, vertexLightCount));
    EXPECT_EQ(128u, offsetof(ObjectLightSet, lastPixelLightFade));
    EXPECT_EQ(132u, offsetof(ObjectLightSet, lastVertexLightFade));
    EXPECT_EQ(136u, sizeof(ObjectLightSet));
    // A header and three light pointers per object.
    EXPECT_EQ(160u, kObjectLightSetReserveBytes);
    // Eight bytes of header keep the pointers behind it aligned whenever the list itself starts at
    // a multiple of eight.
    EXPECT_EQ(8u, sizeof(VertexLightList));

    // Sets appended one after another stay aligned for their pointers.
    const VisibleLightList list = PerObjectSevenPointLights();
    const std::vector<LightPair> pairs = PerObjectPairs({7, 6, 5});
    std::vector<uint8_t> buffer;
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 1;
    const size_t first = BuildObjectLightSet(buffer, pairs.data(), 3, list, ObjectLightingInput(), settings);
    const size_t second = BuildObjectLightSet(buffer, pairs.data(), 2, list, ObjectLightingInput(), settings);
    EXPECT_EQ(0u, first);
    // Both sets are fetched again by offset, because the second append may have moved the first.
    // The second set starts exactly where the first one ends, with no gap.
    EXPECT_EQ(GetObjectLightSet(buffer, first).GetTotalSize(), second);
    EXPECT_EQ(0u, second % 8);
    EXPECT_EQ(buffer.size(), second + GetObjectLightSet(buffer, second).GetTotalSize());
}

TEST(PerObjectLights, SevenLightsWithPixelLimitTwoFadeAtBothLimits)
{
    const VisibleLightList list = PerObjectSevenPointLights();
    const std::vector<LightPair> pairs = PerObjectPairs({70, 60, 50, 40, 30, 20, 10});
    ObjectLightingInput object;
    object.center = Vector3f(0.0f, 0.0f, 0.0f);
    object.extents = Vector3f(0.5f, 0.5f, 0.5f);
    float ambient[27];
    // A ramp gives each coefficient its own value, so a swapped or skipped ambient coefficient
    // shows up in the comparison.
    for (int i = 0; i < 27; ++i)
        ambient[i] = 0.01f * float(i);
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 2;
    settings.ambientSH = ambient;

    std::vector<uint8_t> buffer;
    const ObjectLightSet& set =
        GetObjectLightSet(buffer, BuildObjectLightSet(buffer, pairs.data(), 7, list, object, settings));
    const VisibleLight* L = list.lights.data();
    EXPECT_EQ(nullptr, set.mainLight);
    EXPECT_EQ((std::vector<const VisibleLight*>{&L[0], &L[1]}), PerObjectPixelLights(set));
    // L1 again as the first vertex light (at 1 - h), L5 dropped by the cap of four.
    EXPECT_EQ((std::vector<const VisibleLight*>{&L[1], &L[2], &L[3], &L[4]}), PerObjectVertexLights(set));
    // The fade is the drop from the last pixel light to the first one left out, relative to the
    // drop from the light before it: L0 = 70, L1 = 60 and L2 = 50 give 10 / 20.001, about 0.5. L1
    // then shades at about half strength per pixel and takes the other half as a vertex light.
    EXPECT_NEAR((60.0f - 50.0f) / (70.0f - 50.0f + 0.001f), set.lastPixelLightFade, 1e-6f);
    // The same ratio at the vertex limit: L3 = 40, L4 = 30 and the dropped L5 = 20 again give
    // about 0.5. L5 thus still shapes the fade of L4, although it is in neither the vertex lights
    // nor the SH.
    EXPECT_NEAR((30.0f - 20.0f) / (40.0f - 20.0f + 0.001f), set.lastVertexLightFade, 1e-6f);
    // Only L6 is folded into the ambient.
    PerObjectExpectSH(PerObjectExpectedSH(list, object, {{6, 1.0f}}, ambient), set);
}

TEST(PerObjectLights, NoFadeWhenTheImportancesAroundTheLimitAreFarApart)
{
    const VisibleLightList list = PerObjectSevenPointLights();
    // Only the first importance differs from the previous test. The ratio used there would be 10 /
    // 1950.001, about 0.005, which would make L1 almost vanish as a pixel light.
    const std::vector<LightPair> pairs = PerObjectPairs({2000, 60, 50, 40, 30, 20, 10});
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 2;
    std::vector<uint8_t> buffer;
    const ObjectLightSet& set = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, pairs.data(), 7, list, ObjectLightingInput(), settings));
    const VisibleLight* L = list.lights.data();
    EXPECT_EQ((std::vector<const VisibleLight*>{&L[0], &L[1]}), PerObjectPixelLights(set));
    // Without a fade L1 is not repeated here, which frees a slot: L5, dropped in the previous
    // test, now is the fourth vertex light.
    EXPECT_EQ((std::vector<const VisibleLight*>{&L[2], &L[3], &L[4], &L[5]}), PerObjectVertexLights(set));
    // Exactly 1, not the tiny ratio: L1 keeps its full strength per pixel.
    EXPECT_EQ(1.0f, set.lastPixelLightFade);
}

TEST(PerObjectLights, MainLightDirectionalOverflowAndForcedModes)
{
    // Record 0 the main directional light, then a second directional light, a point light
    // forced per vertex and a point light forced per pixel.
    VisibleLightList list;
    list.hasMainLight = true;
    for (int i = 0; i < 4; ++i)
    {
        VisibleLight light;
        // Records 0 and 1 are directional, 2 and 3 are point lights, matching the two counts set
        // below.
        light.type = i < 2 ? 1 : 2;
        light.forward = Normalize(Vector3f(0.3f * float(i), -1.0f, 0.2f));
        light.position = Vector3f(1.0f, float(i), 0.0f);
        light.range = 10.0f;
        light.color = ColorRGBAf(0.5f, 0.4f, 0.3f * float(i), 1.0f);
        list.lights.push_back(light);
    }
    list.directionalCount = 2;
    list.pointCount = 2;
    list.lights[2].renderMode = 2;
    list.lights[3].renderMode = 1;
    // The pairs are in importance order, not list order: the light forced per pixel comes first,
    // the one forced per vertex last, and the main light sits between them.
    const std::vector<LightPair> pairs = {{3, 1001.0f}, {0, 8.0f}, {1, 0.5f}, {2, -999.0f}};
    ObjectLightingInput object;
    object.extents = Vector3f(1.0f, 1.0f, 1.0f);
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 1;

    std::vector<uint8_t> buffer;
    const ObjectLightSet& set =
        GetObjectLightSet(buffer, BuildObjectLightSet(buffer, pairs.data(), 4, list, object, settings));
    // The main light is kept apart from the pixel lights and does not use the budget: with a limit
    // of 1 the set still has light 3 as a pixel light.
    EXPECT_EQ(&list.lights[0], set.mainLight);
    // The forced per-pixel light uses the budget; the forced per-vertex one never is a pixel
    // light; the second directional light goes into the SH, never into the vertex lights.
    EXPECT_EQ((std::vector<const VisibleLight*>{&list.lights[3]}), PerObjectPixelLights(set));
    EXPECT_EQ((std::vector<const VisibleLight*>{&list.lights[2]}), PerObjectVertexLights(set));
    // The settings give no ambient, so the sum starts from zero and holds the second directional
    // light alone, at full weight.
    PerObjectExpectSH(PerObjectExpectedSH(list, object, {{1, 1.0f}}, nullptr), set);

    // With a budget left the forced per-vertex light still is a vertex light.
    settings.pixelLightLimit = 8;
    const ObjectLightSet& roomy =
        GetObjectLightSet(buffer, BuildObjectLightSet(buffer, pairs.data(), 4, list, object, settings));
    EXPECT_EQ((std::vector<const VisibleLight*>{&list.lights[2]}), PerObjectVertexLights(roomy));

    // A main light outside the object's layer is not taken (nor listed for the object); the
    // next directional light of the list is.
    list.lights[0].cullingMask = 0x2;
    const std::vector<LightPair> withoutMain = {{3, 1001.0f}, {1, 0.5f}, {2, -999.0f}};
    const ObjectLightSet& masked =
        GetObjectLightSet(buffer, BuildObjectLightSet(buffer, withoutMain.data(), 3, list, object, settings));
    EXPECT_EQ(&list.lights[1], masked.mainLight);
}

TEST(PerObjectLights, LightmappedVertexLitAndEmptyObjects)
{
    const VisibleLightList list = PerObjectSevenPointLights();
    const std::vector<LightPair> pairs = PerObjectPairs({70, 60, 50, 40, 30, 20, 10});
    float ambient[27];
    for (int i = 0; i < 27; ++i)
        ambient[i] = 1.0f + float(i);
    // These settings are reused by the cases below. Each case that changes the flags assigns the
    // whole field, so no flag carries over, while the pixel limit and the ambient stay in force.
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 2;
    settings.ambientSH = ambient;
    std::vector<uint8_t> buffer;

    // Lightmapped: lights beyond the budget are ignored (no vertex lights, SH unchanged).
    settings.flags = kObjectLightUsesLightmap;
    const ObjectLightSet& lightmapped = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, pairs.data(), 7, list, ObjectLightingInput(), settings));
    // The budget of two is still spent on L0 and L1; the five lights after them leave no trace in
    // the set.
    EXPECT_EQ(2, lightmapped.pixelLightCount);
    EXPECT_EQ(0, lightmapped.vertexLightCount);
    PerObjectExpectSH(PerObjectExpectedSH(list, ObjectLightingInput(), {}, ambient), lightmapped);

    // Vertex-lit pass: the first eight lights in list order, off-view ones kept, no SH.
    VisibleLightList offView = list;
    // The flag is set on a copy, so sets built from it point into `offView` and must be compared
    // with its records, not with those of `list`.
    offView.lights[1].offView = true;
    ObjectLightingInput inViewOnly;
    inViewOnly.inViewLightsOnly = true;
    settings.flags = kObjectLightVertexLitPass;
    const ObjectLightSet& vertexLit = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, pairs.data(), 7, offView, inViewOnly, settings));
    // The pixel limit of 2 has no effect in this pass. All seven lights fit, more than the four
    // vertex lights a forward set takes, and L1 is among them although the object asks for in-view
    // lights only. The SH is zero even though the settings carry an ambient.
    EXPECT_EQ(0, vertexLit.pixelLightCount);
    EXPECT_EQ(7, vertexLit.vertexLightCount);
    EXPECT_EQ(&offView.lights[1], vertexLit.GetVertexLights()[1]);
    PerObjectExpectSH(PerObjectExpectedSH(list, ObjectLightingInput(), {}, nullptr), vertexLit);

    // Forward pass with in-view lights only: the off-view light is gone from the walk.
    settings.flags = 0;
    const ObjectLightSet& filtered = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, pairs.data(), 7, offView, inViewOnly, settings));
    // With L1 skipped, L2 moves up into the second pixel slot, so a skipped light does not use up
    // the budget.
    EXPECT_EQ((std::vector<const VisibleLight*>{&offView.lights[0], &offView.lights[2]}),
              PerObjectPixelLights(filtered));

    // No lights: the ambient only, no main light, both fades 1.
    const ObjectLightSet& empty = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, nullptr, 0, list, ObjectLightingInput(), settings));
    EXPECT_EQ(nullptr, empty.mainLight);
    // A null pair pointer is accepted together with a count of 0.
    EXPECT_EQ(0, empty.pixelLightCount + empty.vertexLightCount);
    EXPECT_EQ(1.0f, empty.lastPixelLightFade);
    EXPECT_EQ(1.0f, empty.lastVertexLightFade);
    PerObjectExpectSH(PerObjectExpectedSH(list, ObjectLightingInput(), {}, ambient), empty);

    // Probes in use replace the ambient with the probe's SH.
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < 27; ++i)
        probe.sh[i] = 0.5f;
    ObjectLightingInput probed;
    probed.lightProbeUsage = 1;
    probed.probeSH = &probe;
    // The usage on the object, the probe pointer and this flag are set together. The ambient of 1
    // to 27 is still in the settings, so a result of 0.5 throughout shows that the probe replaces
    // it and is not added to it.
    settings.flags = kObjectLightProbesAvailable;
    const ObjectLightSet& withProbe =
        GetObjectLightSet(buffer, BuildObjectLightSet(buffer, nullptr, 0, list, probed, settings));
    PerObjectExpectSH(probe, withProbe);
}

TEST(PerObjectLights, VertexLightListTakesAtMostEight)
{
    VisibleLightList list = PerObjectSevenPointLights();
    // Adds three default records so that all ten pairs have a valid index; the test looks at their
    // addresses, not their values.
    list.lights.resize(10);
    const std::vector<LightPair> pairs = PerObjectPairs({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // Eight bytes already in the buffer make the expected offset differ from 0, and keep the
    // appended list aligned.
    std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 6, 7, 8};
    const size_t offset = WriteVertexLightList(buffer, pairs.data(), 10, list);
    EXPECT_EQ(8u, offset);
    // The data pointer is taken after the write, since appending may have moved the buffer.
    const auto* header = reinterpret_cast<const VertexLightList*>(buffer.data() + offset);
    // Stops the test on a wrong count, because the loop below reads eight pointers.
    ASSERT_EQ(8, header->count);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(&list.lights[i], header->GetLights()[i]);
    // Space is taken for the eight stored lights, not for the ten passed: with 8-byte pointers the
    // buffer ends at 8 + 8 + 64 = 80 bytes.
    EXPECT_EQ(offset + 8 + 8 * sizeof(void*), buffer.size());
}

namespace
{
class PerObjectLightConstantsTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
};

void PerObjectExpectVector(const Vector4f& expected, const char* name)
{
    // Reads the value back from the device by its shader name, so a set-up call that writes under
    // another name fails here.
    const Vector4f actual = GetDeviceBuiltinVector(name);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << name << " component " << i;
}
} // namespace

TEST_F(PerObjectLightConstantsTest, ForwardBaseWritesFadedVertexLightsAndClearsTheMainColour)
{
    const VisibleLightList list = PerObjectSevenPointLights();
    const std::vector<LightPair> pairs = PerObjectPairs({70, 60, 50, 40, 30, 20, 10});
    ObjectLightSetSettings settings;
    settings.pixelLightLimit = 2;
    std::vector<uint8_t> buffer;
    const ObjectLightSet& set = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, pairs.data(), 7, list, ObjectLightingInput(), settings));
    // The weights and names below assume four slots in use.
    ASSERT_EQ(4, set.vertexLightCount);
    // Plants white beforehand; otherwise the black expected at the end could simply be a value
    // that was never written.
    SetDeviceBuiltinVector("_LightColor0", Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetupForwardBaseLights(set);

    // Vertex lights L1 (1 - h), L2, L3, L4 (the last at the vertex fade).
    const float weights[4] = {1.0f - set.lastPixelLightFade, 1.0f, 1.0f, set.lastVertexLightFade};
    const char* names[4] = {"zelva_LightColor0", "zelva_LightColor1", "zelva_LightColor2",
                            "zelva_LightColor3"};
    for (int i = 0; i < 4; ++i)
    {
        // Slot i holds light i + 1, because L0 is a pixel light alone. The weight scales alpha
        // too.
        const ColorRGBAf c = list.lights[i + 1].color * weights[i];
        PerObjectExpectVector(Vector4f(c.r, c.g, c.b, c.a), names[i]);
    }
    // The positions are stored by axis, one vector for the x of all four lights: L1 to L4 stand at
    // x = 2 to 5 and share y = 2.
    PerObjectExpectVector(Vector4f(2.0f, 3.0f, 4.0f, 5.0f), "zelva_4LightPosX0");
    PerObjectExpectVector(Vector4f(2.0f, 2.0f, 2.0f, 2.0f), "zelva_4LightPosY0");
    // 25 divided by the squared range: 25 / 20² = 0.0625.
    const float atten = 25.0f / 400.0f;
    PerObjectExpectVector(Vector4f(atten, atten, atten, atten), "zelva_4LightAtten0");
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(FindOrCreateShaderKeyword("VERTEXLIGHT_ON")));
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "_LightColor0");

    // Without vertex lights the unused entries are reset and the keyword cleared.
    const ObjectLightSet& empty = GetObjectLightSet(
        buffer, BuildObjectLightSet(buffer, nullptr, 0, list, ObjectLightingInput(), settings));
    // The previous call left the keyword on and the slots filled, so this call has to undo both.
    SetupForwardBaseLights(empty);
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "zelva_LightColor0");
    PerObjectExpectVector(Vector4f(1.0f, 1.0f, 1.0f, 1.0f), "zelva_4LightAtten0");
    EXPECT_FALSE(GetGlobalPassKeywords().IsEnabled(FindOrCreateShaderKeyword("VERTEXLIGHT_ON")));
}

TEST_F(PerObjectLightConstantsTest, AdditiveAndVertexLitConstants)
{
    VisibleLight point;
    point.type = 2;
    point.position = Vector3f(1.0f, 2.0f, 3.0f);
    point.range = 5.0f;
    point.color = ColorRGBAf(0.5f, 1.0f, 0.25f, 1.0f);
    point.fade = 0.5f;
    // The strength comes from the argument: 0.5 * 0.5 gives a red of 0.25. Had the light's own
    // fade of 0.5 been applied as well, it would be 0.125.
    SetupForwardAddLight(point, 0.5f);
    PerObjectExpectVector(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), "_WorldSpaceLightPos0");
    PerObjectExpectVector(Vector4f(0.25f, 0.5f, 0.125f, 0.5f), "_LightColor0");

    VisibleLight directional;
    directional.forward = Vector3f(0.0f, -1.0f, 0.0f);
    SetupForwardAddLight(directional, 1.0f);
    // A directional light writes the direction towards the light, its negated forward, with w = 0;
    // the point light above wrote its position with w = 1.
    PerObjectExpectVector(Vector4f(0.0f, 1.0f, 0.0f, 0.0f), "_WorldSpaceLightPos0");

    VisibleLight spot = point;
    spot.type = 0;
    spot.spotAngle = 60.0f;
    spot.fade = 1.0f;
    spot.forward = Vector3f(0.0f, 0.0f, 1.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    // With an identity view matrix the expected positions and directions below can be written as
    // plain world values.
    GetGfxDevice().SetViewMatrix(identity);
    const VisibleLight* lights[2] = {&point, &spot};
    SetupVertexLightParams(2, lights);
    // Here the light's own fade of 0.5 scales the colour, as this call takes no fade argument.
    PerObjectExpectVector(Vector4f(0.25f, 0.5f, 0.125f, 0.5f), "zelva_LightColor0");
    PerObjectExpectVector(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), "zelva_LightPosition0");
    // A point light has no cone, hence the fixed -1 and 1 in x and y. The range of 5 gives z = 25
    // / 5² = 1 and w = 5² = 25.
    PerObjectExpectVector(Vector4f(-1.0f, 1.0f, 1.0f, 25.0f), "zelva_LightAtten0");
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), "zelva_SpotDirection0");
    // For a spot angle of 60 degrees the cosines are taken at 30 and 15 degrees, about 0.866 and
    // 0.966, so the y expected below is about 1 / 0.0999 = 10.01.
    const float cosHalf = std::cos(30.0f * 0.017453292519943295f);
    const float cosQuarter = std::cos(15.0f * 0.017453292519943295f);
    PerObjectExpectVector(Vector4f(cosHalf, 1.0f / (cosQuarter - cosHalf), 1.0f, 25.0f), "zelva_LightAtten1");
    // The spot direction is the negated forward.
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, -1.0f, 0.0f), "zelva_SpotDirection1");
    // Slots past the count of two are reset: black, with a position of (0, 0, 1, 0).
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "zelva_LightColor2");
    PerObjectExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), "zelva_LightPosition7");
    PerObjectExpectVector(Vector4f(2.0f, 0.0f, 1.0f, 0.0f), "zelva_VertexLightParams");
    // One spot light in the set is enough to select the spot keyword, and the point keyword stays
    // off even though a point light is present.
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(kLightKeywordSpot));
    EXPECT_FALSE(GetGlobalPassKeywords().IsEnabled(kLightKeywordPoint));

    // The vertex-lit entry clamps to eight lights.
    std::vector<const VisibleLight*> many(10, &point);
    SetupVertexLightsForLights(10, many.data());
    PerObjectExpectVector(Vector4f(8.0f, 0.0f, 1.0f, 0.0f), "zelva_VertexLightParams");
    // Slot 7 held the reset position after the two-light call; now it is filled, so the clamp
    // keeps eight lights and not fewer.
    PerObjectExpectVector(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), "zelva_LightPosition7");

    const VisibleLight* onlyPoint[1] = {&point};
    SetupVertexLightParams(1, onlyPoint);
    EXPECT_FALSE(GetGlobalPassKeywords().IsEnabled(kLightKeywordSpot));
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(kLightKeywordPoint));
}

TEST_F(PerObjectLightConstantsTest, ALightsRecordWritesItsColourMatrixKeywordAndTextureForThePass)
{
    // The sheet is global and may already exist. It is created, and destroyed at the end, only
    // when this test had to supply it.
    const bool ownSheet = ShaderLab::GetGlobalPropertySheet() == nullptr;
    if (ownSheet)
        ShaderLab::CreateGlobalPropertySheet();
    Texture2D* cookie = NewTexture2D(4, 4);
    LightRenderData record = rendertest::LightRecord(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f));
    record.finalColor = ColorRGBAf(0.5f, 1.0f, 0.25f, 1.0f);
    record.keyword = kLightKeywordPointCookie;
    // The record names its texture by instance ID, so the cookie has to exist before the light is
    // set up.
    record.attenuationTextureID = cookie->GetInstanceID();
    record.lightTextureMatrix.SetScale(Vector3f(0.25f, 0.5f, 2.0f));
    VisibleLight point;
    // The record must be complete by now, since the visible light is filled from it.
    FillVisibleLight(record, point);
    EXPECT_EQ(record.finalColor, point.color) << "the visible light shades with the final colour";

    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    keywords.Reset();
    // One light keyword that the set-up has to replace, and below it a shadow keyword that it must
    // leave alone.
    keywords.Enable(kLightKeywordDirectional);
    keywords.Enable(kShaderKeywordShadowsScreen);
    SetupForwardAddLight(point, 0.5f);
    PerObjectExpectVector(Vector4f(0.25f, 0.5f, 0.125f, 0.5f), "_LightColor0");
    // Walks the keyword bits from spot to point cookie inclusive and expects the record's own to
    // be the one that is on.
    for (int bit = kLightKeywordSpot; bit <= kLightKeywordPointCookie; ++bit)
        EXPECT_EQ(bit == kLightKeywordPointCookie, keywords.IsEnabled(bit)) << bit;
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordShadowsScreen)) << "other keywords are kept";
    int slot = -1;
    // Fills the slot number; without it the matrix read below would use index -1.
    ASSERT_TRUE(FindBuiltinMatrixParam("_LightMatrix0", &slot));
    const Matrix4x4f& matrix = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(slot);
    // A scale matrix carries its factors on the diagonal, and these are exact in binary, so no
    // tolerance is needed.
    EXPECT_EQ(0.25f, matrix.Get(0, 0));
    EXPECT_EQ(2.0f, matrix.Get(2, 2));
    const ShaderLab::TexEnv* texture =
        ShaderLab::GetGlobalPropertySheet()->GetTexEnv(PropertyNameToID("_LightTexture0"));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(cookie->GetTextureID(), texture->GetGivenTextureID());
    // The keyword set is global, so it is emptied again for whatever runs next.
    keywords.Reset();
    if (ownSheet)
        ShaderLab::DestroyGlobalPropertySheet();
}

TEST_F(PerObjectLightConstantsTest, VertexLightsTakeTheFirstEightRecordsAndTheAmbient)
{
    std::vector<LightRenderData> records(10);
    // The range serves as a tag: record i carries i + 1, so a loaded range tells which record it
    // came from.
    for (size_t i = 0; i < records.size(); ++i)
        records[i].vertexLight.range = float(i + 1);
    std::vector<const LightRenderData*> lights;
    for (const LightRenderData& record : records)
        lights.push_back(&record);
    // The two nulls give the order 1, 2, null, 3, 4, null, 5 and so on. begin() is called again
    // for the second insert because the first may have moved the elements.
    lights.insert(lights.begin() + 2, nullptr);
    lights.insert(lights.begin() + 5, nullptr);

    VertexLightData loaded[kMaxVertexLights];
    // The count of 12 includes the nulls. They are skipped without using a slot, so the eight
    // loaded lights are records 1 to 8 with no gaps.
    SetupVertexLights(ColorRGBAf(0.2f, 0.1f, 0.4f, 0.5f), lights.data(), int(lights.size()));
    ASSERT_EQ(8, GetLastVertexLights(loaded));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(float(i + 1), loaded[i].range) << i;
    PerObjectExpectVector(Vector4f(0.2f, 0.1f, 0.4f, 0.5f), "glstate_lightmodel_ambient");

    // Three lights: the other five slots hold the default record.
    SetupVertexLights(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), lights.data(), 4);
    ASSERT_EQ(3, GetLastVertexLights(loaded));
    const VertexLightData fallback;
    for (int i = 3; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        // Slots 3 to 7 held ranges 4 to 8 after the first call, so a zero here shows that they
        // were rewritten and not just left out of the count.
        EXPECT_EQ(0.0f, loaded[i].range);
        EXPECT_EQ(fallback.position.w, loaded[i].position.w);
        EXPECT_EQ(fallback.color.a, loaded[i].color.a);
        EXPECT_EQ(kLightDirectional, loaded[i].type);
    }
    // None at all.
    EXPECT_EQ(0, (SetupVertexLights(ColorRGBAf(), nullptr, 0), GetLastVertexLights(loaded)));
}
