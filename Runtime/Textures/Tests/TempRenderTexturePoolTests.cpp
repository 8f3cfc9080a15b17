// The temporary render-texture pool: free buffers are reused by size and format, buffers not
// used for a number of frames are released, and the pool lives between creation and clean-up.

#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

TEST(TempRenderTexturePoolTest, FreeBuffersAreReusedByExactSizeAndFormat)
{
    TempRenderTexturePool pool;
    const int a = pool.GetTempBuffer(256, 256, 4);
    const int b = pool.GetTempBuffer(256, 256, 4);
    EXPECT_NE(a, b) << "a buffer in use is not handed out twice";
    pool.ReleaseTempBuffer(a);
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 4), a);
    pool.ReleaseTempBuffer(a);
    EXPECT_NE(pool.GetTempBuffer(256, 128, 4), a);
    EXPECT_NE(pool.GetTempBuffer(256, 256, 3), a);
    EXPECT_EQ(pool.GetLiveEntryCount(), 4);
    pool.ReleaseTempBuffer(-1);
    pool.ReleaseTempBuffer(99);
}

TEST(TempRenderTexturePoolTest, UnusedBuffersAreReleasedAfterTheirFrames)
{
    TempRenderTexturePool pool;
    const int used = pool.GetTempBuffer(64, 64, 4);
    const int idle = pool.GetTempBuffer(32, 32, 4);
    pool.ReleaseTempBuffer(idle);
    for (int frame = 0; frame < 14; ++frame)
        pool.NextFrame();
    pool.ReleaseUnused(15);
    EXPECT_EQ(pool.GetLiveEntryCount(), 2) << "14 frames idle is not enough";
    pool.NextFrame();
    pool.ReleaseUnused(15);
    EXPECT_EQ(pool.GetLiveEntryCount(), 1) << "only the one in use remains";
    pool.ReleaseTempBuffer(used);
    pool.ReleaseUnused(0);
    EXPECT_EQ(pool.GetLiveEntryCount(), 0);
    // A released slot is taken again before the list grows.
    pool.GetTempBuffer(8, 8, 4);
    EXPECT_EQ(pool.GetEntryCount(), 2);
}

TEST(TempRenderTexturePoolTest, TheGlobalPoolLivesFromCreationToCleanup)
{
    EXPECT_EQ(GetTempRenderTexturePool(), nullptr);
    CreateTempRenderTexturePool();
    ASSERT_NE(GetTempRenderTexturePool(), nullptr);
    GetTempRenderTexturePool()->GetTempBuffer(16, 16, 4);
    RenderTexture::ReleaseAll();
    EXPECT_EQ(GetTempRenderTexturePool()->GetLiveEntryCount(), 0);
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    CleanupTempRenderTexturePool();
    EXPECT_EQ(GetTempRenderTexturePool(), nullptr);
}
