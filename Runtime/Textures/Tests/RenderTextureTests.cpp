// Render textures: defaults and memory size, setter validation and the created guard, the
// size fallback of Create, sample-count choice, release of the active texture, the load
// clamps of serialized textures; then target activation.

#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <cstring>

namespace
{
// Drives RenderTexture through the shared base fixture, whose device counts binds and live
// surfaces. Tests set size, format and sample count first, call Create or SetActive, then read
// back the surfaces, the memory and the logged messages. The global GraphicsCaps and the enabled
// switch steer creation, so a test changes them before the call that depends on them. Stream tests
// write one texture to bytes, edit or cut the copy, read it into another texture and call
// AwakeFromLoad, which does the clamping that they check.
class RenderTextureTest : public RenderTextureTestBase
{
};

TEST_F(RenderTextureTest, AFreshTextureHasTheDefaultsAndIsNotCreated)
{
    RenderTexture* texture = MakeRenderTexture();
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_FALSE(texture->IsCreated());
    // 256 x 256 is 65536 texels at 8 bytes each: four for ARGB32 colour, which leaves four for
    // depth.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 524288);
    EXPECT_EQ(texture->GetClassID(), 84);
}

TEST_F(RenderTextureTest, SettersValidateAndRefuseOnceCreated)
{
    RenderTexture* texture = MakeRenderTexture();
    // Each value misses the accepted set in its own way: 3 lies between two legal counts, 16 is
    // above the largest and 0 is below the smallest.
    for (int invalid : {3, 16, 0})
    {
        // Without this clear, the message logged for 3 would also satisfy the checks for 16 and 0.
        logcapture::Lines().clear();
        texture->SetAntiAliasing(invalid);
        EXPECT_TRUE(LoggedRT("Invalid antiAliasing value (must be 1, 2, 4 or 8)")) << invalid;
        EXPECT_EQ(texture->GetAntiAliasing(), 1);
    }
    texture->SetColorFormat(22);
    EXPECT_TRUE(LoggedRT("Invalid RenderTextureFormat!"));
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
    // The two default formats behave differently: this one is replaced by the device's format
    // inside the setter, while the HDR one is stored as given, so a getter can still return the
    // symbolic value before creation.
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(texture->GetColorFormat(), 0) << "the base device's default format";
    texture->SetColorFormat(kRTFormatDefaultHDR);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatDefaultHDR) << "resolved only at creation";
    // Puts a concrete format back in place of the symbolic HDR one, so that the Create below works
    // with ARGB32.
    texture->SetColorFormat(kRTFormatARGB32);
    // 3 is one above 2, the highest depth format that the load clamp further down lets through.
    texture->SetDepthFormat(3);
    EXPECT_TRUE(LoggedRT("Invalid DepthBufferFormat!"));

    ASSERT_TRUE(texture->Create());
    logcapture::Lines().clear();
    // 4 is a legal sample count, so the refusal can come only from the created state and not from
    // value checking.
    texture->SetAntiAliasing(4);
    EXPECT_TRUE(LoggedRT("Setting anti-aliasing of already created render texture is not supported!"));
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    texture->SetWidth(32);
    EXPECT_TRUE(LoggedRT("Setting width of already created render texture is not supported!"));
    EXPECT_EQ(texture->GetWidth(), 256);
    // Release ends the created state, and with it the guard; the same width that was refused just
    // before is then accepted.
    texture->Release();
    texture->SetWidth(32);
    EXPECT_EQ(texture->GetWidth(), 32) << "a released texture takes settings again";
}

// A live render texture takes the anisotropy limits also while no device exists (a quality
// change after the device went): its settings are kept and nothing asks for the device.
TEST_F(RenderTextureTest, TheAnisotropyLimitsReachALiveTextureWithoutADevice)
{
    RenderTexture* texture = MakeRenderTexture();
    texture->SetAnisoLevel(4);
    // SetGfxDevice hands back the device it replaces. That pointer is kept because the fixture's
    // device has to be installed again before the test ends.
    GfxDevice* device = SetGfxDevice(nullptr);
    ASSERT_FALSE(IsGfxDevice());
    Texture::SetGlobalAnisoLimits(2, 8);
    // The limits are global to Texture, so this second call replaces 2 and 8 before another test
    // can see them. It also runs without a device.
    Texture::SetGlobalAnisoLimits(-1, -1);
    SetGfxDevice(device);
    // The texture's own level is still 4: applying limits does not overwrite the stored setting.
    EXPECT_EQ(texture->GetAnisoLevel(), 4);
}

TEST_F(RenderTextureTest, SRGBIsStoredOnlyInLinearColorSpace)
{
    RenderTexture* texture = MakeRenderTexture();
    // The test process has no player settings: gamma colour space.
    texture->SetSRGBReadWrite(true);
    // The setter drops the request without an error, so a caller that needs to know must read the
    // value back. The temporary pool's matching depends on this stored value.
    EXPECT_FALSE(texture->GetSRGBReadWrite());
}

// Both sides are halved together until they fit, which keeps the aspect ratio: 4096 x 2048 becomes
// 2048 x 1024 and then 1024 x 512 under a limit of 1024. A size such as 3000 x 100 is refused
// instead, and a refused texture keeps the size it was given.
TEST_F(RenderTextureTest, CreateHalvesPowerOfTwoSizesAndRefusesOthersTooLarge)
{
    GetGraphicsCaps().maxRenderTextureSize = 1024;
    struct Case
    {
        int width, height;
        bool created;
        int finalWidth, finalHeight;
        const char* message;
    };
    const Case cases[] = {
        {4096, 2048, true, 1024, 512, nullptr},
        {1024, 1024, true, 1024, 1024, nullptr},
        {3000, 100, false, 3000, 100, "RenderTexture.Create failed: requested size is too large."},
        {0, 64, false, 0, 64, "RenderTexture.Create failed: width & height must be larger than 0"},
    };
    for (const Case& c : cases)
    {
        // The row number is the distance of the element from the start of the array, so a failure
        // names its case.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        logcapture::Lines().clear();
        RenderTexture* texture = MakeRenderTexture();
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        EXPECT_EQ(texture->Create(), c.created) << c.width << "x" << c.height;
        EXPECT_EQ(texture->IsCreated(), c.created);
        EXPECT_EQ(texture->GetWidth(), c.finalWidth);
        EXPECT_EQ(texture->GetHeight(), c.finalHeight);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(LoggedRT(c.message)) << c.message;
        }
        if (c.created)
        {
            // The surface has to be made with the reduced width, not the requested one, and the
            // memory registered for the texture has to match what its final size gives.
            EXPECT_EQ(texture->GetColorSurfaceHandle().object->width, c.finalWidth);
            EXPECT_EQ(texture->GetRegisteredMemory(), texture->GetRuntimeMemorySize());
        }
    }
}

TEST_F(RenderTextureTest, CubeTexturesMustBeSquarePowersOfTwo)
{
    // Each pair breaks just one of the two conditions: 100 x 100 is square but no power of two,
    // 128 x 64 has powers of two but is not square.
    for (auto size : {std::pair<int, int>(100, 100), std::pair<int, int>(128, 64)})
    {
        logcapture::Lines().clear();
        RenderTexture* texture = MakeRenderTexture();
        texture->SetDimension(kTexDimCube);
        texture->SetWidth(size.first);
        texture->SetHeight(size.second);
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(LoggedRT("cube maps must be power of two and width must match height"));
    }
}

TEST_F(RenderTextureTest, SampleCountIsTheLargestBothMasksAllow)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Colour: 1, 2 and 4 samples; depth: 1 and 2.
    caps.colorSampleCountMask[0][0] = (1u << 1) | (1u << 2) | (1u << 4);
    // Bit n of a mask stands for n samples. Colour allows 1, 2 and 4 and depth allows 1 and 2, so
    // a request for 8 falls to 2, the largest count in both.
    caps.depthSampleCountMask[2] = (1u << 1) | (1u << 2);
    EXPECT_EQ(ChooseAntiAliasingSamples(0, 8, false, 2), 2);
    // Without multisampling support the masks no longer matter and the answer is 1. The flag goes
    // back on before the textures below are created.
    caps.supportsMultisampling = false;
    EXPECT_EQ(ChooseAntiAliasingSamples(0, 8, false, 2), 1);
    caps.supportsMultisampling = true;

    RenderTexture* texture = MakeRenderTexture();
    // The setter accepts 8 as a legal value; the reduction to 2 happens in Create, which consults
    // the masks.
    texture->SetAntiAliasing(8);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetColorSurfaceHandle().object->samples, 2);
    ASSERT_TRUE(texture->GetResolvedColorSurfaceHandle().IsValid()) << "no auto-resolve: a resolve target";
    EXPECT_EQ(texture->GetResolvedColorSurfaceHandle().object->samples, 1);
    // Only the resolved single-sample surface carries the texture's ID, since that is the one that
    // can be sampled. The multisampled surface has ID 0.
    EXPECT_EQ(texture->GetResolvedColorSurfaceHandle().object->textureID, texture->GetTextureID());
    EXPECT_EQ(texture->GetColorSurfaceHandle().object->textureID, 0);

    // The masks still allow 2 samples here, so the single sample comes from the cube dimension
    // alone.
    RenderTexture* cube = MakeRenderTexture();
    cube->SetDimension(kTexDimCube);
    cube->SetAntiAliasing(8);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetColorSurfaceHandle().object->samples, 1) << "cube maps are never multisampled";
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureClearsTheRecordWithAMessage)
{
    RenderTexture* texture = MakeRenderTexture();
    // No Create call comes first: SetActive makes the surfaces itself, as the 524288 bytes given
    // back by Release show.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_EQ(RenderTexture::GetActive(), texture);
    // Taken after SetActive has done its own bind, so any increase seen later would come from
    // Release.
    const int binds = m_Device.bindCount;
    const int64_t memory = RenderTexture::GetTotalRenderTextureMemory();
    texture->Release();
    EXPECT_TRUE(LoggedRT("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device.bindCount, binds) << "nothing is bound";
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device.liveSurfaces, 0);
    EXPECT_EQ(RenderTexture::GetTotalRenderTextureMemory(), memory - 524288);
}

// Draws held back (the GUI's queue) may target a texture's surfaces: they are drawn before the
// surfaces go, and a texture without surfaces does not draw them.
TEST_F(RenderTextureTest, ReleasingSurfacesDrawsTheHeldDrawsFirst)
{
    // The callback captures nothing and reports through statics. They are set again below because
    // statics keep their values if the test is repeated in one process.
    static int flushes;
    static int surfacesAtFlush;
    static const int* liveSurfaces;
    flushes = 0;
    // No live count can be -1, so a flush that never ran cannot pass for one that did.
    surfacesAtFlush = -1;
    liveSurfaces = &m_Device.liveSurfaces;
    const HeldDrawsFlush flush = []()
    {
        ++flushes;
        surfacesAtFlush = *liveSurfaces;
    };
    RenderTexture* texture = MakeRenderTexture();
    ASSERT_TRUE(texture->Create());
    // The count before the release; the flush must see this same number, which shows that it ran
    // before any surface was destroyed.
    const int live = m_Device.liveSurfaces;
    SetHeldDrawsFlush(flush);
    texture->Release();
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(surfacesAtFlush, live) << "drawn while the surfaces lived";
    EXPECT_FALSE(AreDrawsHeld());

    // The first release used the callback up, so it is registered again to see whether a release
    // with no surfaces would call it.
    SetHeldDrawsFlush(flush);
    texture->Release();
    EXPECT_EQ(flushes, 1) << "nothing to release, nothing drawn";
    // The second release left the callback pending. It reads the count through a pointer into this
    // fixture's device, so it must not outlive the test.
    SetHeldDrawsFlush(nullptr);
}

TEST_F(RenderTextureTest, ReleaseAllAndTheSwitchReleaseEveryLiveTexture)
{
    RenderTexture* a = MakeRenderTexture();
    RenderTexture* b = MakeRenderTexture();
    // A lower bound rather than an exact count, because the count covers every live texture in the
    // process.
    EXPECT_GE(RenderTexture::GetLiveRenderTextureCount(), 2);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(a->Create());
    EXPECT_EQ(RenderTexture::GetCreatedRenderTexture(a), nullptr);
    RenderTexture::SetEnabled(true);
    // After ReleaseAll neither texture has surfaces, so getting a back means that
    // GetCreatedRenderTexture created it on demand. The switch is static and has to be on again
    // for later tests anyway.
    EXPECT_EQ(RenderTexture::GetCreatedRenderTexture(a), a);
}

// Copies the written bytes into a plain vector that tests can copy, cut and edit. A failed write
// is recorded as a test failure but does not stop the caller, which still gets whatever was
// written.
std::vector<uint8_t> WriteRenderTextureBytes(RenderTexture& texture)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(streamtest::WriteStreamed(texture, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Only fills the fields. The clamps are applied by AwakeFromLoad, which the caller has to call
// afterwards.
void ReadRenderTextureBytes(RenderTexture& texture, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed(texture, bytes);
}

// Copies through memcpy, so the offset need not be aligned. The caller must leave four bytes after
// the offset; nothing is checked here.
void PutRenderTextureInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST_F(RenderTextureTest, LoadedStreamsAreClampedOnAwake)
{
    RenderTexture* source = MakeRenderTexture();
    // These values differ from the defaults of a new texture, so the copy can show them only if
    // they came from the stream.
    source->SetWidth(64);
    source->SetHeight(32);
    source->SetColorFormat(2);
    source->SetDepthFormat(1);
    const std::vector<uint8_t> bytes = WriteRenderTextureBytes(*source);
    // The render texture's own fields end the stream: five ints, three bools padded to 4, the
    // four sampler settings.
    ASSERT_GE(bytes.size(), 40u);
    // Five ints take 20 bytes, the padded bools 4 and the sampler settings 16, which makes 40.
    // From this start, width is at +0, height at +4, anti-aliasing at +8, depth format at +12 and
    // colour format at +16.
    const size_t own = bytes.size() - 40;

    RenderTexture* copy = MakeRenderTexture();
    ReadRenderTextureBytes(*copy, bytes);
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(copy->GetWidth(), 64);
    EXPECT_EQ(copy->GetHeight(), 32);
    EXPECT_EQ(copy->GetColorFormat(), 2);
    EXPECT_EQ(copy->GetDepthFormat(), 1) << "depth format is written before colour format";

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
        // A pointer to the getter lets each row check the field it has edited.
        int (RenderTexture::*get)() const;
        int expected;
    };
    // The expected values show the clamps: anti-aliasing is held to 1 through 8, sides to at least
    // 1, an unknown colour format becomes 0 and a depth format that is too high becomes 2.
    const Case cases[] = {
        {"anti-aliasing 12", own + 8, 12, &RenderTexture::GetAntiAliasing, 8},
        {"anti-aliasing -3", own + 8, -3, &RenderTexture::GetAntiAliasing, 1},
        {"negative height", own + 4, -5, &RenderTexture::GetHeight, 1},
        {"zero width", own + 0, 0, &RenderTexture::GetWidth, 1},
        {"colour format 99", own + 16, 99, &RenderTexture::GetColorFormat, 0},
        {"depth format 7", own + 12, 7, &RenderTexture::GetDepthFormat, 2},
    };
    for (const Case& c : cases)
    {
        // Each row starts from the good stream again, so one field at a time is wrong.
        std::vector<uint8_t> edited = bytes;
        PutRenderTextureInt(edited, c.offset, c.value);
        RenderTexture* loaded = MakeRenderTexture();
        ReadRenderTextureBytes(*loaded, edited);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ((loaded->*c.get)(), c.expected) << c.what;
    }

    // A cube texture takes its width as height; a non-power-of-two one gets clamped wrapping.
    RenderTexture* cube = MakeRenderTexture();
    ReadRenderTextureBytes(*cube, bytes);
    // Set after the read and before AwakeFromLoad, which applies the cube rule: the stream says 64
    // x 32 and the height becomes 64.
    cube->SetDimension(kTexDimCube);
    cube->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(cube->GetHeight(), 64);
}

TEST_F(RenderTextureTest, ATruncatedStreamReadsNothingPastItsEnd)
{
    RenderTexture* source = MakeRenderTexture();
    source->SetWidth(64);
    const std::vector<uint8_t> bytes = WriteRenderTextureBytes(*source);
    // The cuts cover no data at all, a stop in the middle and a last field that lacks one byte.
    for (size_t keep : {size_t(0), bytes.size() / 2, bytes.size() - 1})
    {
        // The cut copy sits in its own allocation: a read past it is caught by the sanitizers.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + keep);
        RenderTexture* loaded = MakeRenderTexture();
        ReadRenderTextureBytes(*loaded, cut);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Which fields arrive depends on the cut, so the test asks only for values within the
        // legal ranges.
        EXPECT_GE(loaded->GetWidth(), 1) << keep;
        EXPECT_GE(loaded->GetAntiAliasing(), 1) << keep;
        EXPECT_LE(loaded->GetAntiAliasing(), 8) << keep;
        EXPECT_FALSE(loaded->IsCreated());
    }
}
} // namespace
