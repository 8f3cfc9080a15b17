// Ids come back with a new generation after release; stale handles are recognised.

#include "Runtime/Foundation/Containers/IDFreeList.h"

#include <gtest/gtest.h>

TEST(IDFreeList, IdsAreReusedWithANewGeneration)
{
    IDFreeList list;
    const uint32_t first = list.Allocate();
    EXPECT_EQ(first, (1u << 24) | 1u);
    EXPECT_TRUE(list.IsAllocated(first));
    list.Release(first);
    EXPECT_FALSE(list.IsAllocated(first));
    const uint32_t again = list.Allocate();
    EXPECT_EQ(again, (2u << 24) | 1u);
    EXPECT_FALSE(list.IsAllocated(first)) << "the old handle is stale";
    EXPECT_TRUE(list.IsAllocated(again));
    // Released ids are taken last-released first; new ones grow the list.
    const uint32_t b = list.Allocate(), c = list.Allocate();
    EXPECT_EQ(b & IDFreeList::kIndexMask, 2u);
    EXPECT_EQ(c & IDFreeList::kIndexMask, 3u);
    list.Release(b);
    list.Release(again);
    EXPECT_EQ(list.Allocate() & IDFreeList::kIndexMask, 1u);
    EXPECT_EQ(list.Allocate() & IDFreeList::kIndexMask, 2u);
    EXPECT_EQ(list.Allocate() & IDFreeList::kIndexMask, 4u);
    // Index 0, ids never handed out and ids past the end are never allocated.
    for (uint32_t handle : {0u, 0xFFFFFFu, (1u << 24) | 100u})
        EXPECT_FALSE(list.IsAllocated(handle)) << handle;
    list.Release(0);   // ignored
    list.Release(500); // ignored
    EXPECT_EQ(list.Allocate() & IDFreeList::kIndexMask, 5u);
}

TEST(IDFreeList, GenerationWrapsAndReleaseAllFreesEverything)
{
    IDFreeList list;
    uint32_t handle = 0;
    for (int i = 0; i < 256; ++i)
    {
        handle = list.Allocate();
        list.Release(handle);
    }
    EXPECT_EQ(handle >> 24, 0u);
    const uint32_t ids[3] = {list.Allocate(), list.Allocate(), list.Allocate()};
    list.Release(ids[1]);
    list.ReleaseAll();
    for (uint32_t id : ids)
        EXPECT_FALSE(list.IsAllocated(id));
    // Every index is free again and handed out before the list grows.
    const size_t used = list.GetUsedCount();
    for (int i = 0; i < 3; ++i)
        list.Allocate();
    EXPECT_EQ(list.GetUsedCount(), used);
}
