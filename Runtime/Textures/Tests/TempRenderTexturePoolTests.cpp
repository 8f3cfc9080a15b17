// The temporary render-texture pool: sizes from the current camera, invalid requests, reuse of
// the oldest matching free texture, names, the double-release message and ageing.

#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

namespace
{
// Checks the pool of temporary render textures. The fixture creates the global pool for each test
// and, before the base teardown, empties and destroys it. Get requests a texture;
// ReleaseTempBuffer moves it to the free ones, where an equal request can find it again, and
// UpdateTempBuffers advances the frame counter and destroys free textures that are too old. A
// camera hook supplies an 800 x 600 viewport for requests that do not name a full size.
bool PoolCameraViewport800x600(RectInt& viewport)
{
    viewport = RectInt(0, 0, 800, 600);
    return true;
}

class TempRenderTexturePoolTest : public RenderTextureTestBase
{
protected:
    // The base fixture comes first, so that its device exists before the pool does.
    void SetUp() override
    {
        RenderTextureTestBase::SetUp();
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
    }
    // Runs in the reverse order of SetUp: the textures go first, then the pool, and the device
    // they used last.
    void TearDown() override
    {
        pool->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        RenderTextureTestBase::TearDown();
    }
    // Fills in the common request so that tests name only what they vary. The pool takes flags
    // before mode and anti-aliasing last, which is not the order of these parameters.
    RenderTexture* Get(int width, int height, int antiAliasing = 1, int mode = 0, uint32_t flags = 0)
    {
        return pool->GetTempBuffer(width, height, kDepthFormat24, kRTFormatARGB32, flags, mode, antiAliasing);
    }
    void UseCamera800x600()
    {
        RenderTextureCameraHooks hooks;
        hooks.getCurrentCameraViewport = &PoolCameraViewport800x600;
        SetRenderTextureCameraHooks(hooks);
    }
    // Borrowed from the global accessor; it is valid only between SetUp and the cleanup in
    // TearDown.
    TempRenderTexturePool* pool = nullptr;
};

TEST_F(TempRenderTexturePoolTest, SidesBelowOneComeFromTheCurrentCamera)
{
    // Has to run before the hook is installed: with no camera to ask, a zero size cannot be worked
    // out.
    EXPECT_EQ(Get(0, 0), nullptr) << "no current camera";
    UseCamera800x600();
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // A zero side takes the camera's side, and a negative one divides it: -2 gives 800 / 2 = 400,
    // and -4 gives 200. A positive side is not kept when the other is zero: 256 x 0 becomes 800 x
    // 600.
    for (const Case& c :
         {Case{0, 0, 800, 600}, Case{-2, -2, 400, 300}, Case{256, 0, 800, 600}, Case{-4, 0, 200, 600}})
    {
        RenderTexture* texture = Get(c.width, c.height);
        ASSERT_NE(texture, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
        EXPECT_TRUE(texture->IsCreated());
    }
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsGiveNullWithoutAMessage)
{
    // With a camera present, the 0 x 0 cube request is refused for being a cube of that size and
    // not for lack of a viewport.
    UseCamera800x600();
    EXPECT_EQ(Get(64, 64, 3), nullptr);
    EXPECT_EQ(Get(64, 64, 16), nullptr);
    EXPECT_EQ(Get(0, 0, 1, 0, kTempBufferCubemap), nullptr);
    EXPECT_EQ(Get(100, 100, 1, 0, kTempBufferCubemap), nullptr);
    EXPECT_EQ(Get(128, 64, 1, 0, kTempBufferCubemap), nullptr);
    EXPECT_TRUE(logcapture::Lines().empty());
    // A square power of two passes, so the nulls above come from the sizes and not from the cube
    // flag itself.
    RenderTexture* cube = Get(128, 128, 1, 0, kTempBufferCubemap);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
}

TEST_F(TempRenderTexturePoolTest, ReleasedTexturesAreReusedByExactMatchAndNewOnesAreNamed)
{
    RenderTexture* first = Get(64, 64);
    ASSERT_NE(first, nullptr);
    // The number counts the textures that the pool has made; handing out a free one again does not
    // advance it, so the third new texture below is number 3.
    EXPECT_EQ(std::string(first->GetName()), "TempBuffer 1 64x64");
    EXPECT_EQ(first->GetHideFlags(), 61);
    RenderTexture* second = Get(32, 32);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second->GetName()), "TempBuffer 2 32x32");

    pool->ReleaseTempBuffer(first);
    // Changed while the texture lies free, to show that the next hand-out resets the sampler
    // settings.
    first->SetFilterMode(2);
    EXPECT_EQ(Get(64, 64), first) << "the same request takes the free texture";
    EXPECT_TRUE(first->IsCreated()) << "a free texture keeps its surfaces";
    EXPECT_EQ(first->GetFilterMode(), 1) << "its sampler settings are reset";
    EXPECT_EQ(first->GetWrapMode(), 1);

    pool->ReleaseTempBuffer(first);
    RenderTexture* other = Get(64, 64, 2);
    EXPECT_NE(other, first) << "a different anti-aliasing is another texture";
    EXPECT_EQ(std::string(other->GetName()), "TempBuffer 3 64x64");
    // Here first is free, while second and other are handed out.
    EXPECT_EQ(pool->GetFreeCount(), 1);
    EXPECT_EQ(pool->GetInUseCount(), 2);
}

TEST_F(TempRenderTexturePoolTest, AnSRGBRequestInGammaSpaceNeverMatchesItsOwnTexture)
{
    // Gamma colour space (no player settings): the request computes sRGB, the texture stores
    // linear, so a released one is not taken again by the same request.
    RenderTexture* first = Get(16, 16, 1, kTempBufferColorSpaceSRGB);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->GetSRGBReadWrite());
    pool->ReleaseTempBuffer(first);
    RenderTexture* second = Get(16, 16, 1, kTempBufferColorSpaceSRGB);
    EXPECT_NE(second, first);
    // Matching compares the request with what the texture has stored. The stored value is false,
    // so a linear request fits the texture that the sRGB request made.
    EXPECT_EQ(Get(16, 16, 1, kTempBufferColorSpaceLinear), first) << "a linear request matches it";
}

TEST_F(TempRenderTexturePoolTest, ADoubleReleaseOrAForeignTextureLogsAndChangesNothing)
{
    RenderTexture* texture = Get(16, 16);
    pool->ReleaseTempBuffer(texture);
    logcapture::Lines().clear();
    pool->ReleaseTempBuffer(texture);
    EXPECT_TRUE(LoggedRT("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // Still one entry: the second release did not add the texture to the free ones again, where it
    // could have been handed out twice.
    EXPECT_EQ(pool->GetFreeCount(), 1);
    RenderTexture* foreign = MakeRenderTexture();
    logcapture::Lines().clear();
    pool->ReleaseTempBuffer(foreign);
    EXPECT_TRUE(LoggedRT("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // The casts pick the pointer and the instance-ID overload. A null pointer and an ID of 0 both
    // leave the pool as it is.
    pool->ReleaseTempBuffer(static_cast<RenderTexture*>(nullptr));
    pool->ReleaseTempBuffer(int32_t(0));
    EXPECT_EQ(pool->GetFreeCount(), 1);
}

TEST_F(TempRenderTexturePoolTest, FreeTexturesAreDestroyedSixteenFramesAfterRelease)
{
    RenderTexture* idle = Get(16, 16);
    RenderTexture* reused = Get(8, 8);
    const int idleID = idle->GetInstanceID();
    // The age of a free texture is counted from this frame.
    const int released = pool->GetFrame();
    pool->ReleaseTempBuffer(idle);
    pool->ReleaseTempBuffer(reused);
    // Each update advances one frame and allows an age of 15, so after fifteen updates the texture
    // is exactly 15 frames old and survives. The sixteenth makes it older than allowed.
    for (int i = 0; i < 15; ++i)
        pool->UpdateTempBuffers(15);
    EXPECT_EQ(pool->GetFrame(), released + 15);
    EXPECT_NE(Object::IDToPointer(idleID), nullptr) << "15 frames old: kept";
    EXPECT_EQ(Get(8, 8), reused) << "reused before it ages out";
    pool->UpdateTempBuffers(15);
    EXPECT_EQ(pool->GetFrame(), released + 16);
    EXPECT_EQ(Object::IDToPointer(idleID), nullptr) << "destroyed by the update reaching f + 16";
    // The idle texture is destroyed and the other one is handed out again, so nothing is free.
    EXPECT_EQ(pool->GetFreeCount(), 0);

    // A texture destroyed behind the pool's back no longer resolves and is never handed out.
    pool->ReleaseTempBuffer(reused);
    // Destroys the texture directly, without telling the pool, which still lists it as free.
    reused->MainThreadCleanup();
    Object::DestroySingleObject(reused);
    RenderTexture* fresh = Get(8, 8);
    ASSERT_NE(fresh, nullptr);
    // The number 3 proves that a new texture was made, since the first two took 1 and 2.
    EXPECT_EQ(std::string(fresh->GetName()), "TempBuffer 3 8x8");
    pool->UpdateTempBuffers(0);
    EXPECT_EQ(pool->GetFreeCount(), 0);
}

TEST_F(TempRenderTexturePoolTest, DeferredCreationHandsOutAnUncreatedTextureAndDiscardsOnReuse)
{
    RenderTexture* texture = Get(32, 32, 1, 0, kTempBufferDeferredCreation);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    // The pool left creation to the caller, and surfaces are needed here for the discards checked
    // on reuse.
    ASSERT_TRUE(texture->Create());
    pool->ReleaseTempBuffer(texture);
    // Empties the record so that only the reuse below is counted.
    m_Device.discards.clear();
    EXPECT_EQ(Get(32, 32, 1, 0, kTempBufferDeferredCreation), texture);
    EXPECT_TRUE(texture->GetCreatedFromScript()) << "a reused texture takes the request's flag";
    EXPECT_EQ(m_Device.discards.size(), 2u) << "colour and depth discarded";
}

TEST_F(TempRenderTexturePoolTest, ReleaseAllDestroysHandedOutAndFreeTextures)
{
    // Only the ID is kept, because the texture is destroyed below and a pointer to it could not be
    // asked anything.
    const int a = Get(16, 16)->GetInstanceID();
    RenderTexture* b = Get(32, 32);
    const int bID = b->GetInstanceID();
    pool->ReleaseTempBuffer(bID);
    EXPECT_EQ(pool->GetFreeCount(), 1) << "release by instance ID";
    pool->ReleaseAllTempBuffers();
    EXPECT_EQ(Object::IDToPointer(a), nullptr);
    EXPECT_EQ(Object::IDToPointer(bID), nullptr);
    EXPECT_EQ(pool->GetInUseCount(), 0);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    // Counts surfaces on the device, which shows that destroying the textures also gave back their
    // device memory.
    EXPECT_EQ(m_Device.liveSurfaces, 0);
}

// Does not use the fixture, whose SetUp would already have created the pool. The first check also
// relies on earlier tests having cleaned theirs up.
TEST(TempRenderTexturePoolGlobalTest, TheGlobalPoolLivesFromCreationToCleanup)
{
    EXPECT_EQ(GetTempRenderTexturePool(), nullptr);
    CreateTempRenderTexturePool();
    EXPECT_NE(GetTempRenderTexturePool(), nullptr);
    CleanupTempRenderTexturePool();
    EXPECT_EQ(GetTempRenderTexturePool(), nullptr);
}
} // namespace
