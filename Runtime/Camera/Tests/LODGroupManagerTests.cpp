// LOD selection: switch distances, the level walk with bias and maximum level, the beyond
// state, forced levels, fade parameters, animated cross-fades, the per-renderer LOD fade, and
// record removal and camera states.

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
LODGroupRecordSource ThreeLevels(float size = 1.0f)
{
    LODGroupRecordSource source;
    source.worldSize = size;
    source.lodCount = 3;
    source.screenRelativeHeights[0] = 0.6f;
    source.screenRelativeHeights[1] = 0.3f;
    source.screenRelativeHeights[2] = 0.1f;
    return source;
}

CullingParameters CameraAt(float z, float fieldOfView = 60.0f)
{
    CullingParameters parameters;
    parameters.position = Vector3f(0.0f, 0.0f, z);
    parameters.fieldOfView = fieldOfView;
    return parameters;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(LODGroupManagerTest, SwitchDistancesAndTheLevelWalk)
{
    LODGroupManager manager;
    const int index = manager.AddLODGroup(ThreeLevels());
    ASSERT_EQ(index, 1);
    const LODGroupRecord& record = manager.GetRecord(index);
    EXPECT_NEAR(record.switchDistances[0], 1.667f, 1e-3f);
    EXPECT_NEAR(record.switchDistances[1], 3.333f, 1e-3f);
    EXPECT_NEAR(record.switchDistances[2], 10.0f, 1e-5f);
    EXPECT_NEAR(record.cullDistanceSquared, 100.0f, 1e-3f);

    struct Case
    {
        float distance;
        int maximumLevel;
        float bias;
        uint8_t mask;
    };
    const Case cases[] = {
        {2.0f, 0, 1.0f, 1 << 1},  // e = 4 x 1.333: sqrt 2.31, level 1
        {0.5f, 0, 1.0f, 1 << 0},  // close: level 0
        {0.5f, 1, 1.0f, 1 << 1},  // the maximum level keeps level 0 out
        {2.0f, 0, 2.0f, 1 << 0},  // a larger bias pulls the switch distances out
        {20.0f, 0, 1.0f, 1 << 3}, // beyond the last: the beyond state, nothing drawn
    };
    double time = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        manager.SetMaximumLODLevel(c.maximumLevel);
        manager.SetLODBias(c.bias);
        time += 1.0;
        const LODDataRecord data = manager.PrepareLODData(CameraAt(c.distance), 5, time, 0.016f);
        ASSERT_EQ(data.count, 2);
        EXPECT_EQ(data.selectedMasks[0], 0);
        EXPECT_EQ(data.selectedMasks[1], c.mask) << "distance " << c.distance << " max " << c.maximumLevel;
    }
}

TEST(LODGroupManagerTest, ForcingALevelOutsideTheGroupWarnsAndChangesNothing)
{
    LODGroupManager manager;
    const int index = manager.AddLODGroup(ThreeLevels());
    logcapture::Lines().clear();
    EXPECT_FALSE(manager.ForceLOD(index, 5));
    EXPECT_TRUE(logcapture::Has("SetLODs: Attempting to force a LOD outside the number available LODs"));
    EXPECT_EQ(manager.GetRecord(index).forcedMask, 0);
    EXPECT_TRUE(manager.ForceLOD(index, 2));
    LODDataRecord data = manager.PrepareLODData(CameraAt(0.5f), 5, 1.0, 0.016f);
    EXPECT_EQ(data.selectedMasks[1], 1 << 2);
    EXPECT_TRUE(manager.ForceLOD(index, -1));
    data = manager.PrepareLODData(CameraAt(0.5f), 5, 2.0, 0.016f);
    EXPECT_EQ(data.selectedMasks[1], 1 << 0);
}

TEST(LODGroupManagerTest, FadeParametersByModeAndTheWidthCrossFade)
{
    LODGroupManager manager;
    LODGroupRecordSource crossFade = ThreeLevels();
    crossFade.fadeMode = 1;
    crossFade.fadeTransitionWidths[1] = 0.5f;
    const int a = manager.AddLODGroup(crossFade);
    // Level 1: d = 3.333, parameter = d - 1 / ((0.6 - 0.3) * 0.5 + 0.3) = 3.333 - 2.222.
    EXPECT_NEAR(manager.GetRecord(a).fadeParameters[1], 3.3333f - 2.2222f, 1e-3f);
    EXPECT_EQ(manager.GetRecord(a).fadeParameters[0], 0.0f);

    LODGroupRecordSource percentage = ThreeLevels();
    percentage.fadeMode = 2;
    const int b = manager.AddLODGroup(percentage);
    EXPECT_EQ(Bits(manager.GetRecord(b).fadeParameters[0]), 0x80000000u);
    EXPECT_EQ(Bits(manager.GetRecord(b).fadeParameters[1]), 0x80000000u);
    EXPECT_EQ(Bits(manager.GetRecord(b).fadeParameters[2]), 0u); // the first fading level

    LODGroupRecordSource animated = ThreeLevels();
    animated.fadeMode = 1;
    animated.animateCrossFading = true;
    const int c = manager.AddLODGroup(animated);
    EXPECT_EQ(Bits(manager.GetRecord(c).fadeParameters[0]), 0x80000001u);
    EXPECT_EQ(Bits(manager.GetRecord(c).fadeParameters[2]), 0x80000003u);

    // In the width band of level 1 (sqrt e between 2.222 and 3.333) both 1 and 2 are drawn.
    // At camera distance 2.5, sqrt e = 2.5 x 1.1547 = 2.887; t = 3.333 - 2.887 = 0.446.
    const LODDataRecord data = manager.PrepareLODData(CameraAt(2.5f), 5, 1.0, 0.016f);
    EXPECT_EQ(data.selectedMasks[a], (1 << 1) | (1 << 2));
    EXPECT_NEAR(data.fades[a], 0.446f / 1.111f, 2e-3f);
    // Percentage fade of level 1: (2.887 - 1.667) / (3.333 - 1.667).
    EXPECT_EQ(data.selectedMasks[b], 1 << 1);
    EXPECT_NEAR(data.fades[b], (2.887f - 1.667f) / 1.667f, 2e-3f);
}

TEST(LODGroupManagerTest, AnimatedCrossFadeAdvancesOncePerUpdateAndEnds)
{
    LODGroupManager manager;
    LODGroupRecordSource animated = ThreeLevels();
    animated.fadeMode = 1;
    animated.animateCrossFading = true;
    const int index = manager.AddLODGroup(animated);
    manager.SetCrossFadeAnimationDuration(0.5f);
    // Coarse level 2 first, then the camera comes close enough for level 1.
    LODDataRecord data = manager.PrepareLODData(CameraAt(5.0f), 5, 1.0, 0.1f);
    EXPECT_EQ(data.selectedMasks[index], 1 << 2);
    data = manager.PrepareLODData(CameraAt(2.0f), 5, 1.1, 0.1f);
    EXPECT_EQ(data.selectedMasks[index], (1 << 1) | (1 << 2));
    EXPECT_EQ(data.fades[index], 0.0f);
    // Within 1 ms the selection is reused: the fade does not advance.
    data = manager.PrepareLODData(CameraAt(2.0f), 5, 1.1005, 0.1f);
    EXPECT_EQ(data.fades[index], 0.0f);
    data = manager.PrepareLODData(CameraAt(2.0f), 5, 1.2, 0.1f);
    EXPECT_NEAR(data.fades[index], 0.2f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        data = manager.PrepareLODData(CameraAt(2.0f), 5, 1.3 + 0.1 * i, 0.1f);
    EXPECT_EQ(data.selectedMasks[index], 1 << 1);
    EXPECT_EQ(data.fades[index], 0.0f);
}

TEST(LODGroupManagerTest, RemovalMovesTheLastRecordAndOldCameraStatesAreDropped)
{
    LODGroupManager manager;
    int owners[3];
    for (int& owner : owners)
    {
        LODGroupRecordSource source = ThreeLevels();
        source.group = &owner;
        manager.AddLODGroup(source);
    }
    manager.PrepareLODData(CameraAt(0.5f), 5, 1.0, 0.016f);
    EXPECT_EQ(manager.RemoveLODGroup(1), &owners[2]);
    EXPECT_EQ(manager.GetRecordCount(), 3);
    EXPECT_EQ(manager.GetRecord(1).group, &owners[2]);
    EXPECT_EQ(manager.RemoveLODGroup(2), nullptr); // the last record: nothing moves
    EXPECT_EQ(manager.PrepareLODData(CameraAt(0.5f), 5, 1.1, 0.016f).count, 2);

    manager.PrepareLODData(CameraAt(0.5f), 6, 1.2, 0.016f);
    EXPECT_EQ(manager.GetCameraStateCount(), 2);
    manager.PrepareLODData(CameraAt(0.5f), 6, 2.0, 0.016f); // camera 5 is 0.9 s old
    EXPECT_EQ(manager.GetCameraStateCount(), 1);
    manager.RemoveCamera(6);
    EXPECT_EQ(manager.GetCameraStateCount(), 0);
}

TEST(LODGroupManagerTest, RendererLODFade)
{
    struct Case
    {
        uint32_t renderer;
        uint32_t selected;
        float fade;
        float expected;
    };
    const Case cases[] = {
        {0, 1, 0.3f, 0.0f},    // not LOD-controlled
        {1, 1, 0.3f, -0.3f},   // one level: the percentage fade, negated
        {1, 1, -1.0f, 0.0f},   // one level, negative fade
        {3, 3, 0.3f, 0.0f},    // listed in both levels of a cross-fade
        {1, 3, 0.3f, 0.3f},    // the finer level of 0/1
        {2, 3, 0.3f, 0.7f},    // the coarser level
        {2, 6, 0.5f, 0.4999f}, // clamped below one half
        {4, 6, 0.0f, 0.9999f}, // clamped below 1
        {2, 6, 1.0f, 0.9999f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeRendererLODFade(c.renderer, c.selected, c.fade), c.expected, 1e-6f)
            << c.renderer << " " << c.selected << " " << c.fade;
}
} // namespace
