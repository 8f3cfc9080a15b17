/*
 * Checks the splash screen's frame drawing, triangle sorting, shadow planes, camera, colours and
 * timing through free functions. The frame test makes a SplashRecordingDevice the current graphics
 * device, draws several frames and compares the totals it gathered, so its later expectations
 * build on the earlier draws. The other tests need no device: they pass small triangles, keys and
 * times whose results can be worked out by hand. The fake graphics and VR devices are locals
 * placed in global slots, so the previous pointers go back before the locals die.
 */
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Draws nothing and records what the splash frame asks for. The clears and the two counters grow
// over the whole life of the device, while clearFlags holds the flags of the latest clear.
class SplashRecordingDevice : public GfxDevice
{
public:
    SplashRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    // OnDelete runs here, while the object is still a SplashRecordingDevice; during the base
    // destructor, virtual calls would no longer reach the overrides of this class.
    ~SplashRecordingDevice() override { OnDelete(); }
    void Clear(uint32_t flags, const ColorRGBAf& color, float, int) override
    {
        clears.push_back(color);
        clearFlags = flags;
    }
    void PresentFrame(void*) override { ++presents; }
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { ++immediateDraws; }

    std::vector<ColorRGBAf> clears;
    uint32_t clearFlags = 0;
    int presents = 0;
    int immediateDraws = 0;
};

// IsActive is the answer that matters here: it makes DrawSplashFrame leave the frame alone.
class SplashActiveVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
};
} // namespace

// The text texture of the tests: a Texture2D of 4 x 4 (the frame only needs one to exist).
static Texture2D* MakeSplashTestTexture()
{
    // The object system and both classes have to be registered before Produce can build a texture
    // from its class ID.
    Object::StaticInitialize();
    classtest::EnsureRegistered<Texture, Texture2D>();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    return texture;
}

TEST(SplashScreen, FrameClearsToTheSplashColourAndPresents)
{
    SplashRecordingDevice device;
    // SetGfxDevice hands back the device it replaces, which is kept for the end of the test.
    GfxDevice* previous = SetGfxDevice(&device);
    Texture2D* text = MakeSplashTestTexture();
    SplashResources resources;
    resources.text = text;

    // The first half second: only the clear colour, presented.
    DrawSplashFrameAt(resources, 0.2f, true);
    // An assertion rather than an expectation, because the next lines index clears[0].
    ASSERT_EQ(device.clears.size(), 1u);
    EXPECT_FLOAT_EQ(device.clears[0].r * 255.0f, 34.0f);
    EXPECT_FLOAT_EQ(device.clears[0].g * 255.0f, 44.0f);
    EXPECT_FLOAT_EQ(device.clears[0].b * 255.0f, 55.0f);
    EXPECT_FLOAT_EQ(device.clears[0].a, 1.0f);
    EXPECT_EQ(device.clearFlags, uint32_t(kGfxClearAll));
    EXPECT_EQ(device.presents, 1);
    EXPECT_EQ(device.immediateDraws, 0);

    // Later, without the splash shaders: the clear, no logo, presented.
    DrawSplashFrameAt(resources, 1.0f, true);
    // A running total: one clear from the frame at 0.2 and one from this frame at 1.0.
    EXPECT_EQ(device.clears.size(), 2u);
    EXPECT_EQ(device.presents, 2);
    EXPECT_EQ(device.immediateDraws, 0);

    // Without the text texture nothing at all; the built-in resources of this test hold none.
    DrawSplashFrameAt(SplashResources(), 1.0f, true);
    // The timer starts right before the draw, so hardly any time has passed when IsSplashFinished
    // is asked below.
    StartSplashTimer();
    DrawSplashFrame();
    EXPECT_EQ(device.clears.size(), 2u);
    EXPECT_EQ(device.presents, 2);
    EXPECT_FALSE(IsSplashFinished());

    // An active VR device: nothing is drawn.
    SplashActiveVRDevice vr;
    IVRDevice* previousVR = GetIVRDevice();
    SetIVRDevice(&vr);
    DrawSplashFrame();
    SetIVRDevice(previousVR);
    EXPECT_EQ(device.clears.size(), 2u);
    EXPECT_EQ(device.presents, 2);
    // The texture is destroyed after its last use through resources.text, then the earlier device
    // returns while the local one still exists.
    Object::DestroyObjectLocked(text);
    SetGfxDevice(previous);
}

TEST(SplashScreen, DrawOrderKeysAndShadowPlanes)
{
    // A 3-4-5 right triangle has area 6: key 0.8 sqrt(6) + 0.2 x its lowest z.
    const Vector3f right[3] = {Vector3f(0, 0, 3), Vector3f(3, 0, 3), Vector3f(0, 4, 3)};
    EXPECT_NEAR(GetSplashTriangleKey(right), 0.8f * std::sqrt(6.0f) + 0.6f, 1e-5f);
    // Moving one corner to z = -2 raises the area to about 11.66, so the first term grows from
    // 1.96 to 2.73. The lowest z now adds -0.4 instead of 0.6, and the key falls from 2.56 to
    // 2.33. With the z of the first corner it would have risen to 3.33.
    const Vector3f tilted[3] = {Vector3f(0, 0, 3), Vector3f(3, 0, -2), Vector3f(0, 4, 3)};
    EXPECT_LT(GetSplashTriangleKey(tilted), GetSplashTriangleKey(right)) << "the lowest z counts";

    // Descending keys, ties by descending index.
    float keys[kSplashTriangleCount];
    // The keys repeat 0, 1, 2, so key 2 belongs to the indices 2, 5, ... 23, 26. Index 26
    // therefore leads and 23 follows, and index 0 comes last as the lowest index among the zeros.
    for (int i = 0; i < kSplashTriangleCount; ++i)
        keys[i] = float(i % 3);
    int order[kSplashTriangleCount];
    OrderSplashTriangles(keys, order);
    EXPECT_EQ(order[0], 26);
    EXPECT_EQ(order[1], 23);
    EXPECT_EQ(order[kSplashTriangleCount - 1], 0);

    // Planes: two triangles in z = 0 share one; one 0.4 above it joins it; one tilted starts a
    // second; a sliver (cross product under 1) casts none.
    const Vector3f corners[5][3] = {
        {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0)},
        {Vector3f(20, 0, 0), Vector3f(30, 0, 0), Vector3f(20, 10, 0)},
        {Vector3f(40, 0, 0.4f), Vector3f(50, 0, 0.4f), Vector3f(40, 10, 0.4f)},
        {Vector3f(0, 0, 5), Vector3f(10, 0, 15), Vector3f(0, 10, 5)},
        {Vector3f(0, 0, 50), Vector3f(0.1f, 0, 50), Vector3f(0, 0.1f, 50)},
    };
    const float planeKeys[5] = {9, 8, 7, 6, 5};
    // The triangles are visited in this order, which already matches the descending keys.
    const int planeOrder[5] = {0, 1, 2, 3, 4};
    SplashShadowPlane planes[kSplashMaxShadowPlanes];
    int planeOf[5];
    // The fourth triangle has the cross product (-100, 0, 100), so its normal leans 45 degrees
    // away from z and cannot join plane 0. The sliver's cross product is 0.1 x 0.1 = 0.01, so it
    // gets -1 instead of a plane.
    const int count = BuildSplashShadowPlanes(corners, planeKeys, planeOrder, 5, 3, planes, planeOf);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(planeOf[0], 0);
    EXPECT_EQ(planeOf[1], 0);
    EXPECT_EQ(planeOf[2], 0);
    EXPECT_EQ(planeOf[3], 1);
    EXPECT_EQ(planeOf[4], -1);
    // The plane keeps the key 9 of the triangle that opened it, not the 8 or 7 of those that
    // joined.
    EXPECT_FLOAT_EQ(planes[0].key, 9.0f);
    // Either direction of the normal is accepted, since the sign follows the winding of the
    // corners.
    EXPECT_NEAR(std::fabs(planes[0].normal.z), 1.0f, 1e-6f);

    // At most 4 x groups + 1 planes: 28 triangles each in a plane of its own.
    Vector3f stacked[kSplashTriangleCount][3];
    float stackedKeys[kSplashTriangleCount];
    for (int i = 0; i < kSplashTriangleCount; ++i)
    {
        // Ten units between neighbours is far more than the 0.4 that still joined a plane above.
        const float z = float(i) * 10.0f;
        stacked[i][0] = Vector3f(0, 0, z);
        stacked[i][1] = Vector3f(10, 0, z);
        stacked[i][2] = Vector3f(0, 10, z);
        stackedKeys[i] = float(kSplashTriangleCount - i);
        // The array still holds the sorted order from the key test, so it is refilled with the
        // identity.
        order[i] = i;
    }
    int stackedPlaneOf[kSplashTriangleCount];
    EXPECT_EQ(
        BuildSplashShadowPlanes(stacked, stackedKeys, order, kSplashTriangleCount, 3, planes, stackedPlaneOf),
        13);
    EXPECT_EQ(
        BuildSplashShadowPlanes(stacked, stackedKeys, order, kSplashTriangleCount, 1, planes, stackedPlaneOf),
        5);
    // With one group the limit is 4 x 1 + 1 = 5. Triangles 0 to 4 use up the planes, and triangle
    // 5 is the first to go without.
    EXPECT_EQ(stackedPlaneOf[5], -1);

    // Fades: full shadow down to the fade end, none for the last plane; one plane: full.
    SplashShadowPlane fadePlanes[3];
    fadePlanes[0].key = 10.0f;
    fadePlanes[1].key = 5.0f;
    fadePlanes[2].key = 0.0f;
    float fades[3];
    // Key 5 lies halfway between the first and the last key and still gives full shadow, so the
    // fade is not a straight line over the whole range.
    GetSplashPlaneFades(fadePlanes, 3, fades);
    EXPECT_FLOAT_EQ(fades[0], 1.0f);
    EXPECT_FLOAT_EQ(fades[1], 1.0f);
    EXPECT_FLOAT_EQ(fades[2], 0.0f);
    // A lone plane is both first and last; the rule for the first one wins.
    GetSplashPlaneFades(fadePlanes, 1, fades);
    EXPECT_FLOAT_EQ(fades[0], 1.0f);
}

TEST(SplashScreen, LogoCameraAnimationAndWeakDevices)
{
    // u = 0: turned by 0.37 - 0.1 about z, placed at that turn of (-25, -80, -580).
    Matrix4x4f world;
    GetSplashCameraMatrix(0.0f, world);
    const float angle = 0.27f;
    const Vector3f place = world.GetPosition();
    // Rotating (-25, -80) by 0.27 radians gives about (-2.76, -83.77); z is untouched by a turn
    // about z.
    EXPECT_NEAR(place.x, -25.0f * std::cos(angle) + 80.0f * std::sin(angle), 1e-3f);
    EXPECT_NEAR(place.y, -25.0f * std::sin(angle) - 80.0f * std::cos(angle), 1e-3f);
    EXPECT_NEAR(place.z, -580.0f, 1e-3f);
    // Settled: no turn once 0.37 x 0.26^u is below 0.1.
    GetSplashCameraMatrix(3.0f, world);
    // At u = 3 the term is 0.37 x 0.26^3, about 0.0065. Subtracting 0.1 would turn the logo the
    // other way, so the angle stops at zero and the plain position remains.
    EXPECT_NEAR(world.GetPosition().x, -25.0f, 1e-4f);
    EXPECT_NEAR(world.GetPosition().y, -80.0f, 1e-4f);

    // The animated vectors: a key frame exactly, and the last key frame stays.
    Vector3f atOne[kSplashVectorCount], later[kSplashVectorCount], muchLater[kSplashVectorCount];
    // 33 / 29 is the time of key frame 33, the last one, so u = 10 has to give exactly the same
    // vectors.
    GetSplashLogoVectors(33.0f / 29.0f, later);
    GetSplashLogoVectors(10.0f, muchLater);
    GetSplashLogoVectors(1.0f, atOne);
    for (int i = 0; i < kSplashVectorCount; ++i)
        EXPECT_EQ(later[i], muchLater[i]) << i;
    // The corners come from the first 84 vectors.
    Vector3f corners[3];
    GetSplashTriangleCorners(atOne, kSplashTriangleCount - 1, corners);
    // Triangle 27 uses the vectors from 3 x 27 = 81 on, which makes its third corner number 83.
    EXPECT_EQ(corners[2], atOne[83]);

    GraphicsCaps caps;
    // Each limit is tried alone: shader level 20 is weak despite 16 texture units, and level 30 is
    // weak with 8 units but not with 9.
    caps.shaderCaps = 20;
    caps.maxTexUnits = 16;
    EXPECT_TRUE(IsWeakSplashDevice(caps));
    caps.shaderCaps = 30;
    caps.maxTexUnits = 8;
    EXPECT_TRUE(IsWeakSplashDevice(caps));
    caps.maxTexUnits = 9;
    EXPECT_FALSE(IsWeakSplashDevice(caps));
}

TEST(SplashScreen, RandomRange)
{
    const struct
    {
        int min, max;
    } cases[] = {{0, 6}, {230, 255}, {10, 3}, {-5, 5}};
    for (const auto& c : cases)
    {
        // The row number comes from the address of c, so the loop variable must stay a reference
        // into the array.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Rand generator(42);
        // The same seed keeps this generator in step with the first, provided RandomRange draws
        // exactly one number per call.
        Rand reference(42);
        for (int i = 0; i < 50; ++i)
        {
            const int value = RandomRange(generator, c.min, c.max);
            const uint32_t next = reference.Get();
            // The min bound is included and max is not, in both directions: {10, 3} gives 10 -
            // next % 7, which is 10 down to 4.
            const int expected = c.min < c.max ? c.min + int(next % uint32_t(c.max - c.min))
                                               : c.min - int(next % uint32_t(c.min - c.max));
            ASSERT_EQ(value, expected) << c.min << " " << c.max;
            if (c.min < c.max)
                ASSERT_TRUE(value >= c.min && value < c.max);
            else
                ASSERT_TRUE(value <= c.min && value > c.max);
        }
    }
    // Equal bounds give the bound and leave the generator as it was.
    Rand generator(7);
    // A width of zero would be a division by zero in the modulo, so this case must return before
    // it draws a number.
    EXPECT_EQ(RandomRange(generator, 4, 4), 4);
    EXPECT_EQ(generator.Get(), Rand(7).Get());
}

TEST(SplashScreen, TriangleColoursArePaleAndTheSameEveryRun)
{
    float first[28][4];
    float second[28][4];
    GetSplashTriangleColors(first);
    GetSplashTriangleColors(second);
    bool allEqual = true;
    for (int t = 0; t < 28; ++t)
        for (int c = 0; c < 4; ++c)
        {
            // Compared bit for bit, because the colours must repeat exactly and not just nearly.
            allEqual = allEqual && first[t][c] == second[t][c];
            EXPECT_GE(first[t][c], 229.0f / 255.0f) << t << " " << c;
            EXPECT_LE(first[t][c], 1.0f);
        }
    EXPECT_TRUE(allEqual);
    // Not one colour for all.
    bool varied = false;
    // Alpha is left out, so a difference in alpha alone does not count as variety.
    for (int t = 1; t < 28; ++t)
        varied =
            varied || first[t][0] != first[0][0] || first[t][1] != first[0][1] || first[t][2] != first[0][2];
    EXPECT_TRUE(varied);
}

TEST(SplashScreen, AnimationTimingAndSizes)
{
    const struct
    {
        float u;
        int first, second;
        float weight;
    } frames[] = {
        {0.0f, 0, 1, 0.0f}, {0.5f, 14, 15, 0.5f}, {1.0f, 29, 30, 0.0f}, {33.0f / 29.0f, 33, 33, 0.0f}};
    for (const auto& f : frames)
    {
        int first = -1, second = -1;
        float weight = -1.0f;
        // Key frames are 1/29 apart: u = 0.5 is position 14.5, which blends frames 14 and 15 by
        // half. At frame 33 there is no next frame, so both indices are 33.
        GetSplashKeyFrames(f.u, first, second, weight);
        EXPECT_EQ(first, f.first) << f.u;
        EXPECT_EQ(second, f.second) << f.u;
        EXPECT_NEAR(weight, f.weight, 1e-4f) << f.u;
    }
    int first = 0, second = 0;
    float weight = 0.0f;
    GetSplashKeyFrames(5.0f, first, second, weight);
    EXPECT_EQ(first, 33); // the last key frame stays
    EXPECT_EQ(second, 33);

    EXPECT_FLOAT_EQ(GetSplashCameraDistance(0.0f), -580.0f);
    EXPECT_LT(GetSplashCameraDistance(1.0f), -580.0f);
    // The camera backs away from -580 and has stopped by u = 2.3, short of -800.
    EXPECT_EQ(GetSplashCameraDistance(2.3f), GetSplashCameraDistance(9.0f));
    EXPECT_GT(GetSplashCameraDistance(9.0f), -800.0f);

    EXPECT_EQ(GetSplashTargetSize(2000, 1178), 512);
    // A height of 2000 does not help when the width is 1177, so the larger side alone does not
    // select 512.
    EXPECT_EQ(GetSplashTargetSize(1177, 2000), 256);
    EXPECT_EQ(GetSplashTargetSize(640, 480), 256);
}
