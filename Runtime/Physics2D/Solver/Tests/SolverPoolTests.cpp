/*
 * Checks four building blocks without a world around them: the block pool, the scratch stack, the
 * small matrix solvers and the tunables. The allocator tests read chunk counts, used bytes and
 * entry counts after each group of calls, so the order of calls is part of what they assert. The
 * tunables test is the one that touches shared state: it writes the global set and puts the old
 * one back at its end.
 */
#include "Runtime/Physics2D/Solver/SolverCommon2D.h"

#include <gtest/gtest.h>

struct PoolClassCase
{
    int request;
    int blockSize; // 0: served by the heap
};

TEST(SmallBlockPool2D, RequestsMapToTheirSizeClassOrTheHeap)
{
    // Requests sit on both sides of a class edge: 16 stays in the 16 class while 17 moves to 32,
    // and 640 is still pooled while 641 goes to the heap.
    const PoolClassCase cases[] = {{1, 16},   {16, 16},   {17, 32},   {96, 96},
                                   {97, 128}, {513, 640}, {640, 640}, {641, 0}};
    for (const PoolClassCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        // A new pool for each case keeps the chunk count at zero beforehand, so chunk 0 is the one
        // this request opened.
        SmallBlockPool2D pool;
        EXPECT_EQ(SmallBlockPool2D::ClassBlockSize(c.request), c.blockSize);
        void* p = pool.Allocate(c.request);
        ASSERT_NE(p, nullptr);
        if (c.blockSize == 0)
        {
            EXPECT_EQ(pool.GetChunkCount(), 0);
        }
        else
        {
            ASSERT_EQ(pool.GetChunkCount(), 1);
            EXPECT_EQ(pool.GetChunkBlockSize(0), c.blockSize);
        }
        pool.Free(p, c.request);
    }
    SmallBlockPool2D pool;
    EXPECT_EQ(pool.Allocate(0), nullptr);
}

TEST(SmallBlockPool2D, ChunkHoldsBlocksOfItsClassAndTheChunkArrayGrowsBy128)
{
    // 25 * 640 = 16000, which leaves 384 bytes, too few for another block.
    SmallBlockPool2D pool;
    // 25 blocks of 640 bytes fit one 16384-byte chunk; the 26th takes a second chunk.
    for (int i = 0; i < 25; ++i)
        pool.Allocate(640);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    pool.Allocate(640);
    EXPECT_EQ(pool.GetChunkCount(), 2);

    // A freed block is served again before any new chunk.
    void* a = pool.Allocate(16);
    pool.Free(a, 16);
    EXPECT_EQ(pool.Allocate(16), a);

    SmallBlockPool2D big;
    EXPECT_EQ(big.GetChunkCapacity(), 128);
    // 128 * 25 = 3200 blocks fill the starting 128 chunk slots exactly; one block more needs slot
    // 129.
    for (int i = 0; i < 128 * 25; ++i)
        big.Allocate(640);
    EXPECT_EQ(big.GetChunkCount(), 128);
    EXPECT_EQ(big.GetChunkCapacity(), 128);
    big.Allocate(640);
    EXPECT_EQ(big.GetChunkCount(), 129);
    EXPECT_EQ(big.GetChunkCapacity(), 256);
}

TEST(StepScratchStack2D, SpillsToTheHeapAndEmptiesInReverse)
{
    StepScratchStack2D stack;
    void* first = stack.Allocate(60000);
    EXPECT_FALSE(stack.IsLastFromHeap());
    EXPECT_EQ(stack.GetUsedBytes(), 60000);
    // The buffer cannot hold a second 60000 bytes, so this one comes from the heap: used bytes
    // stay put, yet it still counts as an entry.
    void* second = stack.Allocate(60000);
    EXPECT_TRUE(stack.IsLastFromHeap());
    EXPECT_EQ(stack.GetUsedBytes(), 60000);
    EXPECT_EQ(stack.GetEntryCount(), 2);
    // Blocks go back in reverse order of allocation, the heap one first.
    stack.Free(second);
    stack.Free(first);
    EXPECT_EQ(stack.GetUsedBytes(), 0);
    EXPECT_EQ(stack.GetEntryCount(), 0);
}

TEST(SolverMatrices2D, SolvesAndSingularMatricesGiveZero)
{
    Mat33 singular;
    singular.ex = Vec3Solver(1, 2, 3);
    // Twice the first column, so the determinant is 0 and the solve must answer zero instead of
    // dividing.
    singular.ey = Vec3Solver(2, 4, 6);
    singular.ez = Vec3Solver(0, 1, 1);
    Vec3Solver x = singular.Solve33(Vec3Solver(1, 1, 1));
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);

    Mat33 m;
    m.ex = Vec3Solver(2, 0, 0);
    m.ey = Vec3Solver(0, 4, 0);
    m.ez = Vec3Solver(0, 0, 8);
    x = m.Solve33(Vec3Solver(2, 4, 8));
    EXPECT_FLOAT_EQ(x.x, 1.0f);
    EXPECT_FLOAT_EQ(x.y, 1.0f);
    EXPECT_FLOAT_EQ(x.z, 1.0f);
    // Uses the upper left 2 x 2 part alone: 4 / 2 = 2 and 4 / 4 = 1.
    Vector2f y = m.Solve22(Vector2f(4, 4));
    EXPECT_FLOAT_EQ(y.x, 2.0f);
    EXPECT_FLOAT_EQ(y.y, 1.0f);

    Mat33 inv;
    m.GetSymInverse33(&inv);
    EXPECT_FLOAT_EQ(inv.ex.x, 0.5f);
    EXPECT_FLOAT_EQ(inv.ey.y, 0.25f);
    EXPECT_FLOAT_EQ(inv.ez.z, 0.125f);
    // Written over the 3 x 3 inverse, so the zero in ez.z shows that the old 0.125 is cleared.
    m.GetInverse22(&inv);
    EXPECT_FLOAT_EQ(inv.ey.y, 0.25f);
    EXPECT_EQ(inv.ez.z, 0.0f);

    Mat22 k;
    // Determinant 1 * 4 - 2 * 2 = 0.
    k.ex.Set(1, 2);
    k.ey.Set(2, 4);
    Mat22 kinv = k.Inverse();
    EXPECT_EQ(kinv.ex.x, 0.0f);
    EXPECT_EQ(kinv.ey.y, 0.0f);
}

TEST(SolverTunables2D, SquaresHoldZeroUntilTheFirstWrite)
{
    SolverTunables2D defaults;
    EXPECT_EQ(defaults.maxTranslationSpeedSquared, 0.0f);
    EXPECT_EQ(defaults.maxRotationSpeedSquared, 0.0f);
    SolverTunables2D saved = g_SolverTunables2D;
    SolverTunables2D values;
    values.maxTranslationSpeed = 3.0f;
    // The setter derives the squares: 3 * 3 = 9, and the rotation square from its untouched
    // default.
    SetSolverTunables2D(values);
    EXPECT_EQ(g_SolverTunables2D.maxTranslationSpeedSquared, 9.0f);
    EXPECT_FLOAT_EQ(g_SolverTunables2D.maxRotationSpeedSquared, 157.07964f * 157.07964f);
    g_SolverTunables2D = saved;
}
