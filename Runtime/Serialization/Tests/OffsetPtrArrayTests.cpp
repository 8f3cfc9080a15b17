/*
 * Checks how an array held as an offset pointer and a separate count is streamed: a 32-bit count
 * followed by the elements, in native and in swapped byte order. On reading, the storage comes
 * from an allocator that the caller passes as the transfer's user data. If there is nothing to
 * store or no storage can be had, pointer and count both stay empty. The arena below plays that
 * allocator and makes its addresses and failures predictable.
 */
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Storage from a fixed arena, counting the requests.
class ArenaOffsetAllocator : public OffsetPtrArrayAllocator
{
public:
    // Hands out pieces one after the other and never takes one back. The alignment must be a power
    // of two for the rounding to work: with 4 bytes used and an alignment of 16, (4 + 15) & ~15
    // gives 16.
    void* Allocate(size_t size, size_t alignment) override
    {
        // Counted before the size check, so a request that fails counts as well.
        ++requests;
        size_t at = (used + alignment - 1) & ~(alignment - 1);
        // Leaves the used size alone, so a smaller request may still succeed after a refusal.
        if (at + size > sizeof(arena))
            return nullptr;
        used = at + size;
        return arena + at;
    }
    // The start is aligned to 16, so that an offset rounded up to 16 is an address aligned to 16
    // as well.
    alignas(16) uint8_t arena[256];
    size_t used = 0;
    int requests = 0;
};

struct CurveConstant
{
    uint32_t count = 0;
    OffsetPtr<float> values;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // A short-lived view bound to both members, so resizing it while reading sets the pointer
        // and the count together. The user data is the allocator that the reading side passed in.
        OffsetPtrArrayTransfer<float> array(values, count, transfer.GetUserData());
        transfer.Transfer(array, "values");
    }
};

// Turns the run-time flag into the template argument, since each byte order is a separate
// instantiation.
std::vector<uint8_t> WriteCurve(CurveConstant& curve, bool swap)
{
    dynamic_array<uint8_t> bytes;
    if (swap)
        EXPECT_TRUE(streamtest::WriteStreamed<true>(curve, bytes));
    else
        EXPECT_TRUE(streamtest::WriteStreamed<false>(curve, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template <bool kSwap> void ReadCurve(const std::vector<uint8_t>& bytes, CurveConstant& curve, void* allocator)
{
    streamtest::ReadStreamed<kSwap>(curve, bytes, 0, allocator);
}

TEST(OffsetPtrArrayTest, StreamsAsCountAndElementsAndReadsIntoAllocatorStorage)
{
    float source[3] = {1.0f, -2.5f, 8.0f};
    CurveConstant written;
    written.count = 3;
    written.values.Set(source);
    const std::vector<uint8_t> native = WriteCurve(written, false);
    // 4 bytes for the count and 3 times 4 for the elements.
    ASSERT_EQ(native.size(), 16u);
    int32_t count;
    std::memcpy(&count, native.data(), 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(0, std::memcmp(native.data() + 4, source, 12));
    const std::vector<uint8_t> swapped = WriteCurve(written, true);
    // The count 3 is stored as 0, 0, 0, 3, the reverse of the order on a little-endian machine.
    EXPECT_EQ(swapped[3], 3);
    EXPECT_EQ(swapped[0], 0);

    for (bool swap : {false, true})
    {
        ArenaOffsetAllocator arena;
        CurveConstant read;
        if (swap)
            ReadCurve<true>(swapped, read, &arena);
        else
            ReadCurve<false>(native, read, &arena);
        ASSERT_EQ(read.count, 3u) << swap;
        ASSERT_NE(read.values.Get(), nullptr);
        // The first request of a fresh arena starts at its first byte, which proves that the
        // elements were stored there and not in memory from elsewhere.
        EXPECT_EQ(static_cast<void*>(read.values.Get()), static_cast<void*>(arena.arena));
        EXPECT_EQ(0, std::memcmp(read.values.Get(), source, 12)) << swap;
    }
}

TEST(OffsetPtrArrayTest, EmptyOrUnallocatableArraysStayEmpty)
{
    CurveConstant empty;
    const std::vector<uint8_t> none = WriteCurve(empty, false);
    ArenaOffsetAllocator arena;
    CurveConstant read;
    ReadCurve<false>(none, read, &arena);
    EXPECT_EQ(read.count, 0u);
    EXPECT_TRUE(read.values.IsNull());
    EXPECT_EQ(arena.requests, 0) << "a count of 0 allocates nothing";

    // More elements than the arena holds: no storage, so nothing is stored and the array is empty.
    std::vector<float> many(100, 1.0f);
    CurveConstant big;
    big.count = 100;
    big.values.Set(many.data());
    const std::vector<uint8_t> bytes = WriteCurve(big, false);
    CurveConstant small;
    // 100 floats need 400 bytes and the arena has 256, so Allocate returns null. The count read
    // from the stream must then not be kept, or it would promise elements that are not there.
    ReadCurve<false>(bytes, small, &arena);
    EXPECT_EQ(small.count, 0u);
    EXPECT_TRUE(small.values.IsNull());
}

// Elements wider in alignment than 4 (vectors of four floats) get storage aligned for them,
// from the allocator and in the scratch buffer of an array left empty.
TEST(OffsetPtrArrayTest, StorageIsAlignedForTheElement)
{
    struct alignas(16) Wide
    {
        float v[4];
    };
    ArenaOffsetAllocator arena;
    // Begins off the boundary. An allocation that ignored the alignment would land at offset 4,
    // whereas the right one lands at 16.
    arena.used = 4;
    OffsetPtr<Wide> data;
    uint32_t count = 0;
    {
        OffsetPtrArrayTransfer<Wide> array(data, count, &arena);
        array.resize(3);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array.storage()) % 16, 0u);
    }
    OffsetPtr<Wide> none;
    uint32_t noCount = 0;
    // Without an allocator the elements still get memory to be read into, but the caller's pointer
    // and count do not refer to it.
    OffsetPtrArrayTransfer<Wide> scratch(none, noCount, nullptr);
    scratch.resize(3);
    EXPECT_EQ(noCount, 0u);
    ASSERT_NE(scratch.storage(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scratch.storage()) % 16, 0u);
}
} // namespace
