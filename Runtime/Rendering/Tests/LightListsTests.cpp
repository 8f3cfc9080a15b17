/*
 * Tests how visible lights are matched to renderers and ranked by importance. Helpers build
 * records and lights by hand, with bounds that agree with their positions, so that reach and
 * importance can be worked out on paper. The tests go from the importance of one light, through
 * the lights collected for one object, to the pairs and offsets built for a whole record array, at
 * last with a job queue running. Others check which records need lights on a rendering path.
 * Lights stand in one array grouped by kind, and the counts beside it must match that order.
 */
#include "Runtime/Rendering/LightLists.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The matrix only translates, so the world box is the local box moved to the center; change one
// and the other must follow. halfSize is measured from the center: 0.5 gives a box 1 unit wide.
VisibleRendererRecord LightListsRecordAt(const Vector3f& center, float halfSize)
{
    VisibleRendererRecord record;
    record.transformInfo.worldMatrix.SetTranslate(center);
    record.transformInfo.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(halfSize, halfSize, halfSize));
    record.transformInfo.worldAABB = AABB(center, Vector3f(halfSize, halfSize, halfSize));
    return record;
}

LightListObject LightListsObjectAt(const Vector3f& center, float halfSize)
{
    return MakeLightListObject(LightListsRecordAt(center, halfSize), 1);
}

// A spot light at the origin looking down +z, 60 degrees, range 10, as light culling fills it.
VisibleLight LightListsSpot()
{
    VisibleLight spot;
    spot.type = 0;
    spot.range = 10.0f;
    spot.spotAngle = 60.0f;
    spot.luminance = 1.0f;
    // The box is as wide as the cone at its far end: 10 * tan(30 degrees), about 5.77 to each
    // side. It covers much space outside the cone, which the case beside the cone relies on.
    const float half = 10.0f * std::tan(30.0f * 0.017453292519943295f);
    spot.bounds = AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(half, half, 5.0f));
    return spot;
}

VisibleLight LightListsPoint(const Vector3f& position, float range, float luminance)
{
    VisibleLight point;
    point.type = 2;
    point.position = position;
    point.range = range;
    point.luminance = luminance;
    point.bounds = AABB(position, Vector3f(range, range, range));
    return point;
}
} // namespace

TEST(LightLists, ImportanceByTypeDistanceAndRenderMode)
{
    VisibleLight directional;
    directional.type = 1;
    directional.luminance = 0.5f;
    const VisibleLight point = LightListsPoint(Vector3f(0.0f, 0.0f, 4.0f), 4.0f, 2.6f);
    const Vector3f origin(0.0f, 0.0f, 0.0f);

    EXPECT_FLOAT_EQ(0.5f, LightImportanceForObject(directional, origin));
    // Only the shadow flag changes between the two calls, so the rise from 0.5 to 8 is due to it
    // alone.
    directional.hasShadows = true;
    EXPECT_FLOAT_EQ(8.0f, LightImportanceForObject(directional, origin));
    // At one range from the light: L / (1 + 25).
    EXPECT_FLOAT_EQ(0.1f, LightImportanceForObject(point, origin));
    EXPECT_FLOAT_EQ(2.6f, LightImportanceForObject(point, point.position));

    // Indexed by render mode. The bias is added after the falloff: the point light's 0.1 becomes
    // 1000.1 in mode 1 and -999.9 in mode 2.
    const float biases[3] = {0.0f, 1000.0f, -1000.0f};
    for (int mode = 0; mode < 3; ++mode)
    {
        VisibleLight biased = point;
        biased.renderMode = mode;
        EXPECT_FLOAT_EQ(0.1f + biases[mode], LightImportanceForObject(biased, origin)) << mode;
    }

    // A forced per-pixel light ranks above an automatic light of any luminance below 1000.
    VisibleLight forced = LightListsPoint(Vector3f(0.0f, 0.0f, 9.0f), 1.0f, 0.01f);
    // The forced light is nine ranges away, so its own share is 0.01 / (1 + 25 * 81), about
    // 0.000005. The added 1000 still puts it above the bright light, which sits on the object and
    // scores its full 999.
    forced.renderMode = 1;
    const VisibleLight bright = LightListsPoint(origin, 1.0f, 999.0f);
    EXPECT_GT(LightImportanceForObject(forced, origin), LightImportanceForObject(bright, origin));
}

TEST(LightLists, LightsReachObjectsByMaskBakeTypeConeAndSphere)
{
    // The order of the pushes fixes the indices the cases expect: 0 directional, 1 mixed
    // directional, 2 spot, 3 point, 4 off-view point. A light pushed out of this order would no
    // longer match the counts.
    VisibleLightList lights;
    VisibleLight directional;
    directional.type = 1;
    directional.cullingMask = ~(1u << 8);
    lights.lights.push_back(directional);
    lights.directionalCount = 1;
    VisibleLight mixed = directional;
    // The copy took over the mask without layer 8; opening it again lets the layer case tell the
    // two directional lights apart.
    mixed.cullingMask = 0xFFFFFFFFu;
    mixed.lightmapBakeType = 1;
    lights.lights.push_back(mixed);
    lights.directionalCount = 2;
    lights.lights.push_back(LightListsSpot());
    lights.spotCount = 1;
    lights.lights.push_back(LightListsPoint(Vector3f(0.0f, 5.0f, 0.0f), 2.0f, 1.0f));
    lights.pointCount = 1;
    VisibleLight offView = LightListsPoint(Vector3f(20.0f, 0.0f, 0.0f), 3.0f, 1.0f);
    offView.offView = true;
    lights.lights.push_back(offView);
    lights.offViewPointCount = 1;

    struct Case
    {
        const char* what;
        Vector3f center;
        uint32_t layerMask;
        bool lightmapped;
        std::vector<int> expected;
        // The expected return value of CollectObjectLights: whether an off-view light reached the
        // object.
        bool offView;
    };
    // The object beside the cone spans x 4 to 5 and z 0.5 to 1.5, within the spot's box, yet at z
    // 1.5 the cone reaches only about 0.87 to each side. The object at y 8 starts at 7.5, past the
    // point light's end at y 7. The one at x 18 has its near face 1.5 from the off-view light of
    // range 3.
    const Case cases[] = {
        {"inside the cone", Vector3f(0.0f, 0.0f, 5.0f), 1u, false, {0, 1, 2}, false},
        {"beside the cone, boxes overlapping", Vector3f(4.5f, 0.0f, 1.0f), 1u, false, {0, 1}, false},
        {"layer 8 outside the directional mask", Vector3f(0.0f, 0.0f, 5.0f), 1u << 8, false, {1, 2}, false},
        {"lightmapped skips the mixed light", Vector3f(0.0f, 0.0f, 5.0f), 1u, true, {0, 2}, false},
        {"inside the point light", Vector3f(0.0f, 6.0f, 0.0f), 1u, false, {0, 1, 3}, false},
        {"just past the point light", Vector3f(0.0f, 8.0f, 0.0f), 1u, false, {0, 1}, false},
        {"lit by the off-view light", Vector3f(18.0f, 0.0f, 0.0f), 1u, false, {0, 1, 4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightListObject object = LightListsObjectAt(c.center, 0.5f);
        object.layerMask = c.layerMask;
        object.lightmapped = c.lightmapped;
        std::vector<LightPair> pairs;
        EXPECT_EQ(c.offView, CollectObjectLights(object, lights, pairs));
        std::vector<int> indices;
        for (const LightPair& pair : pairs)
            indices.push_back(pair.lightIndex);
        // Pairs are expected in the order of the light array here; sorting by importance belongs
        // to the list build.
        EXPECT_EQ(c.expected, indices);
    }
}

TEST(LightLists, ListsAreSortedPerObjectWithOffsets)
{
    VisibleLightList lights;
    VisibleLight directional;
    directional.type = 1;
    directional.luminance = 0.2f;
    lights.lights.push_back(directional);
    lights.directionalCount = 1;
    // For the object at the origin, light 1 gives its full 5 at distance 0, light 2 gives 50 / (1
    // + 25 * 0.09), about 15.4, and the directional light 0.2. The expected order 2, 1, 0 is the
    // reverse of the array, so it can only come from sorting.
    lights.lights.push_back(LightListsPoint(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 5.0f));
    lights.lights.push_back(LightListsPoint(Vector3f(0.0f, 0.0f, 3.0f), 10.0f, 50.0f));
    lights.pointCount = 2;

    std::vector<VisibleRendererRecord> records = {LightListsRecordAt(Vector3f(0.0f, 0.0f, 0.0f), 0.5f),
                                                  LightListsRecordAt(Vector3f(0.0f, 0.0f, 100.0f), 0.5f),
                                                  LightListsRecordAt(Vector3f(0.0f, 0.0f, 1.0f), 0.5f)};
    // Set beforehand so that the build has to clear the flags, not merely leave them alone.
    records[1].litByOffViewLight = true;
    records[2].litByOffViewLight = true;
    const std::vector<bool> needs = {true, true, false};
    std::vector<LightPair> pairs;
    std::vector<int> offsets;
    BuildPerObjectLightLists(1, records.data(), 3, lights, needs, pairs, offsets);

    // There is one more offset than records: the list of record i runs from offsets[i] up to
    // offsets[i + 1]. Record 0 owns pairs 0 to 2, record 1 owns pair 3, and record 2 has the empty
    // range from 4 to 4.
    EXPECT_EQ((std::vector<int>{0, 3, 4, 4}), offsets);
    ASSERT_EQ(4u, pairs.size());
    EXPECT_EQ(2, pairs[0].lightIndex);
    EXPECT_EQ(1, pairs[1].lightIndex);
    EXPECT_EQ(0, pairs[2].lightIndex);
    EXPECT_GT(pairs[0].importance, pairs[1].importance);
    EXPECT_EQ(0, pairs[3].lightIndex); // the far object: the directional light only
    EXPECT_FALSE(records[1].litByOffViewLight);
    EXPECT_FALSE(records[2].litByOffViewLight); // no list needed: the flag is cleared

    // No visible lights: nothing at all.
    BuildPerObjectLightLists(1, records.data(), 3, VisibleLightList(), needs, pairs, offsets);
    // Both vectors still held the earlier results, so the build must empty them itself. Without
    // lights there is not even a leading 0 in the offsets.
    EXPECT_TRUE(pairs.empty());
    EXPECT_TRUE(offsets.empty());
}

TEST(LightLists, ForwardAndVertexLitPathsLightEveryRecord)
{
    std::vector<VisibleRendererRecord> records(3);
    for (int path : {0, 1})
        EXPECT_EQ(std::vector<bool>(3, true), ComputeNeedsLightsBits(path, records.data(), 3)) << path;
    // Deferred: records without a renderer have no transparent material to light.
    EXPECT_EQ(std::vector<bool>(3, false), ComputeNeedsLightsBits(3, records.data(), 3));
}

namespace
{
template <class T> using LightListsHeld = pipetest::Held<T>;

template <class T> LightListsHeld<T> LightListsProduce()
{
    return pipetest::ProduceHeld<T>();
}

// A shader of one sub-shader whose single pass has the given light mode tag.
LightListsHeld<Shader> LightListsShaderWithPass(const char* lightMode)
{
    LightListsHeld<Shader> shader = LightListsProduce<Shader>();
    const std::string pass = std::string("Pass { Tags { \"LightMode\" = \"") + lightMode +
                             "\" } Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { "
                             "SubProgram \"null \" { \"f\" } } }";
    // EXPECT_TRUE does not stop the test, so the light mode in the message tells which shader
    // failed to parse.
    EXPECT_TRUE(shader->ReplaceSource("Shader \"Test/LightLists\" { SubShader { " + pass + " } }"))
        << lightMode;
    return shader;
}

// Offers one material slot, looked up by instance ID, so a test picks the material by storing a
// number.
class LightListsMaterialRenderer : public BaseRenderer
{
public:
    LightListsMaterialRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(material); }
    void UpdateTransformInfo() override {}
    void UseBlendedProbes() { m_LightProbeMode = kLightProbesBlend; }
    int32_t material = 0;
};
} // namespace

TEST(LightLists, DeferredPathsLightRecordsWithoutTheirDeferredPassOrTransparent)
{
    shaderlabtest::ShaderLabRecordingDevice device{kGfxRendererNull};
    // Deferred passes only load where the device has the deferred loop.
    const bool hadDeferredLoop = GetGraphicsCaps().hasDeferredRenderLoop;
    // Must be set before the shaders are made, as loading decides which passes they keep. The old
    // value is put back at the end because the caps are shared with the other tests in the
    // process.
    GetGraphicsCaps().hasDeferredRenderLoop = true;
    LightListsHeld<Shader> prepass = LightListsShaderWithPass("PrePassBase");
    LightListsHeld<Shader> deferred = LightListsShaderWithPass("Deferred");
    LightListsHeld<Shader> forward = LightListsShaderWithPass("ForwardBase");
    struct Case
    {
        Shader* shader;
        int customQueue;
        bool path2;
        bool path3;
    };
    const Case cases[] = {
        {prepass.get(), -1, false, true},    // light prepass: lit on path 2, needs lights on path 3
        {deferred.get(), -1, true, false},   // deferred pass: the other way round
        {forward.get(), -1, true, true},     // no deferred kind of pass at all
        {deferred.get(), 3000, true, true},  // transparent: always needs lights
        {deferred.get(), 2500, true, false}, // the last opaque queue
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.customQueue);
        LightListsHeld<Zelva::Material> material = LightListsProduce<Zelva::Material>();
        material->SetShader(c.shader);
        // The queue set on the material decides what counts as transparent: with the same deferred
        // shader, path 3 needs no lights at 2500 but needs them at 3000.
        material->SetCustomRenderQueue(c.customQueue);
        LightListsMaterialRenderer renderer;
        renderer.material = material->GetInstanceID();
        VisibleRendererRecord record;
        record.renderer = &renderer;
        EXPECT_EQ(c.path2, ComputeNeedsLightsBits(2, &record, 1)[0]);
        EXPECT_EQ(c.path3, ComputeNeedsLightsBits(3, &record, 1)[0]);
        EXPECT_TRUE(ComputeNeedsLightsBits(1, &record, 1)[0]);
    }
    GetGraphicsCaps().hasDeferredRenderLoop = hadDeferredLoop;
}

TEST(LightLists, ProbeLitObjectsCountAsLightmappedOffTheVertexLitPath)
{
    VisibleLightList lights;
    VisibleLight mixed;
    mixed.type = 1;
    // A mixed directional light reaches the object unless it counts as lightmapped, so the number
    // of pairs, 0 or 1, shows how the object was classed.
    mixed.lightmapBakeType = 1;
    lights.lights.push_back(mixed);
    lights.directionalCount = 1;
    LightListsMaterialRenderer renderer;
    renderer.UseBlendedProbes();
    VisibleRendererRecord record = LightListsRecordAt(Vector3f(0.0f, 0.0f, 0.0f), 0.5f);
    record.renderer = &renderer;
    struct Case
    {
        int path;
        bool probesAvailable;
        size_t pairs;
    };
    const Case cases[] = {{1, true, 0u}, {1, false, 1u}, {0, true, 1u}};
    for (const Case& c : cases)
    {
        std::vector<LightPair> pairs;
        std::vector<int> offsets;
        BuildPerObjectLightLists(c.path, &record, 1, lights, {true}, pairs, offsets, c.probesAvailable,
                                 false);
        EXPECT_EQ(c.pairs, pairs.size()) << c.path << " " << c.probesAvailable;
    }
}

TEST(LightLists, RangesOnWorkersGiveEachRecordItsOwnSortedList)
{
    VisibleLightList lights;
    VisibleLight directional;
    directional.type = 1;
    directional.luminance = 0.3f;
    lights.lights.push_back(directional);
    lights.directionalCount = 1;
    // The spheres have radius 15 and stand 20 apart, so neighbors overlap and the lists differ in
    // length and order. Record 10, at (10, 3, 0), is reached by lights 1 and 2 but not 3: the
    // directional light leads with 0.3, then light 2 with about 0.15 and light 1 with about 0.08.
    for (int i = 0; i < 3; ++i)
        lights.lights.push_back(
            LightListsPoint(Vector3f(float(i) * 20.0f, 0.0f, 0.0f), 15.0f, 1.0f + float(i)));
    lights.pointCount = 3;
    std::vector<VisibleRendererRecord> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(LightListsRecordAt(Vector3f(float(i % 60), float(i % 7), 0.0f), 0.5f));
    const std::vector<bool> needs(records.size(), true);

    // The queue exists only around the build and is destroyed before the checks, so a failing
    // ASSERT cannot leave it running for later tests.
    CreateJobQueue(3);
    std::vector<LightPair> pairs;
    std::vector<int> offsets;
    BuildPerObjectLightLists(1, records.data(), int(records.size()), lights, needs, pairs, offsets);
    DestroyJobQueue();

    ASSERT_EQ(records.size() + 1, offsets.size());
    EXPECT_EQ(int(pairs.size()), offsets.back());
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The reference list is collected and sorted here for one record at a time, so a list
        // written into another record's range would show up.
        std::vector<LightPair> expected;
        CollectObjectLights(MakeLightListObject(records[i], 1), lights, expected);
        std::sort(expected.begin(), expected.end(),
                  [](const LightPair& a, const LightPair& b) { return a.importance > b.importance; });
        // The lengths are asserted first, since the loop below indexes pairs by the expected size.
        ASSERT_EQ(int(expected.size()), offsets[i + 1] - offsets[i]) << i;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(expected[k].lightIndex, pairs[size_t(offsets[i]) + k].lightIndex) << i;
    }
}
