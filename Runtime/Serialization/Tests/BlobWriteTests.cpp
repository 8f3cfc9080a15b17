/*
 * A small struct with an offset pointer goes through BlobWrite, and the tests then inspect the raw
 * bytes it leaves in the container. The writer gets the container, flags and a target number at
 * construction; Transfer on the root fills the container, and the target and flags decide pointer
 * width and byte order. The root block comes first and a pointee's block follows it, unless reduce
 * copy finds equal bytes already written. The expected offsets count from the pointer field
 * itself, not from the start of the blob.
 */
#include "Runtime/Serialization/Files/BlobWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct BlobFloatAndPointer
{
    // Nonzero, so its four bytes can't be mistaken for those of the null pointer after it.
    float value = 1.5f;
    OffsetPtr<uint32_t> pointer;

    // An alignment of 4 puts the pointer straight after the float, even when it is 8 bytes wide: 4
    // + 8 = 12 bytes in all, or 4 + 4 = 8 with a narrow pointer.
    static constexpr size_t kBlobAlignment = 4;
    static size_t BlobSize(size_t pointerSize) { return 4 + pointerSize; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(pointer, "pointer");
    }
};

struct BlobTwoPointers
{
    // The first word has the value of the pointee in the reduce-copy test; the second differs, so
    // there is just one earlier match.
    uint32_t first[2] = {0xA1A2A3A4u, 0xB1B2B3B4u};
    OffsetPtr<uint32_t> again;

    static constexpr size_t kBlobAlignment = 4;
    static size_t BlobSize(size_t pointerSize) { return 8 + pointerSize; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first[0], "a");
        transfer.Transfer(first[1], "b");
        transfer.Transfer(again, "again");
    }
};

std::vector<uint8_t> BlobBytes(const BlobWrite::container& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

TEST(BlobWriteTest, LayoutsOfTheNullPointerAndThePointerSize)
{
    // The size shows the pointer width: 12 means a 4-byte float and an 8-byte pointer, 8 means a
    // 4-byte pointer. The first row expects the running process to use 8-byte pointers.
    struct LayoutCase
    {
        int32_t target;
        size_t size;
    } const cases[] = {{BlobWrite::kRunningProcessTarget, 12}, {19, 12}, {24, 12}, {25, 12}, {5, 8}};
    for (const LayoutCase& layout : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&layout - cases));
        BlobFloatAndPointer data;
        BlobWrite::container blob;
        BlobWrite writer(blob, 0, layout.target);
        writer.Transfer(data, "root");
        ASSERT_EQ(blob.size(), layout.size) << layout.target;
        float value;
        std::memcpy(&value, blob.data(), 4);
        EXPECT_EQ(value, 1.5f);
        // A null pointer is stored as offset zero, so everything after the float must be zero.
        for (size_t i = 4; i < blob.size(); ++i)
            EXPECT_EQ(blob[i], 0) << layout.target << " byte " << i;
        EXPECT_EQ(writer.AllowDataLayoutValidation(), layout.size == 12) << layout.target;
    }
    BlobWrite::container blob;
    // The argument -1 is not compared as a plain number: a writer for 19 accepts it, while writers
    // for -2 and 0 refuse it.
    EXPECT_FALSE(BlobWrite(blob, 0, -2).IsBuildingTargetPlatform(-1));
    EXPECT_FALSE(BlobWrite(blob, 0, 0).IsBuildingTargetPlatform(-1));
    EXPECT_TRUE(BlobWrite(blob, 0, 19).IsBuildingTargetPlatform(-1));
    EXPECT_TRUE(BlobWrite(blob, 0, 19).IsBuildingTargetPlatform(19));
}

TEST(BlobWriteTest, PointeeGetsItsOwnBlockAndTheOffsetIsSelfRelative)
{
    uint32_t pointee = 0x01020304u;
    BlobFloatAndPointer data;
    data.pointer.Set(&pointee);
    BlobWrite::container blob;
    BlobWrite writer(blob, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(data, "root");
    ASSERT_EQ(blob.size(), 16u);
    int64_t offset;
    // The offset sits at byte 4, which is not aligned for an int64_t, so it is copied out rather
    // than read through a cast pointer.
    std::memcpy(&offset, blob.data() + 4, 8);
    EXPECT_EQ(offset, 8) << "from the field at 4 to the block at 12";
    uint32_t stored;
    std::memcpy(&stored, blob.data() + 12, 4);
    EXPECT_EQ(stored, pointee);

    // The same graph for a swapped 64-bit target: the offset 8 is seven zeros, then 8.
    BlobWrite::container swapped;
    BlobWrite swapping(swapped, kSwapEndianess, 19);
    swapping.Transfer(data, "root");
    EXPECT_EQ(std::vector<uint8_t>(swapped.begin() + 4, swapped.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 8}));
    // The pointee is swapped as well as the offset: 0x01020304 is stored with its high byte first.
    EXPECT_EQ(std::vector<uint8_t>(swapped.begin() + 12, swapped.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BlobWriteTest, PointerValuesInEveryWidthAndOrder)
{
    struct ValueCase
    {
        int32_t target;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    } const cases[] = {{19, kSwapEndianess, {0, 0, 0, 0, 0, 0, 0, 0x10}},
                       {19, 0, {0x10, 0, 0, 0, 0, 0, 0, 0}},
                       {5, kSwapEndianess, {0, 0, 0, 0x10}},
                       {5, 0, {0x10, 0, 0, 0}}};
    for (const ValueCase& c : cases)
    {
        // The root is only four bytes, while target 19 expects eight after the pointer value is
        // written over it at location 0.
        uint32_t root = 0;
        BlobWrite::container blob;
        BlobWrite writer(blob, c.flags, c.target);
        writer.Transfer(root, "root");
        writer.WritePtrValueAtLocation(0, 0x10);
        EXPECT_EQ(BlobBytes(blob), c.bytes) << c.target << " " << c.flags;
    }
}

TEST(BlobWriteTest, ReduceCopyPointsAtEarlierEqualDataWithoutGrowing)
{
    // The pointee equals the two words written first: with reduce copy the pointer refers
    // to them and the blob keeps its size.
    uint32_t pointee = 0xA1A2A3A4u;
    for (bool reduce : {false, true})
    {
        BlobTwoPointers data;
        data.again.Set(&pointee);
        BlobWrite::container blob;
        BlobWrite writer(blob, 0, 19);
        // Reduce copy has to be chosen before Transfer, which is where the pointee is placed.
        writer.SetReduceCopy(reduce);
        writer.Transfer(data, "root");
        int64_t offset;
        // The pointer field follows two 4-byte words, so it starts at 8. An offset of -8 leads to
        // byte 0, and an offset of 8 leads to a new block at 16, which makes the blob 20 bytes
        // long.
        std::memcpy(&offset, blob.data() + 8, 8);
        if (reduce)
        {
            EXPECT_EQ(blob.size(), 16u);
            EXPECT_EQ(offset, -8) << "back to the first word";
        }
        else
        {
            EXPECT_EQ(blob.size(), 20u);
            EXPECT_EQ(offset, 8);
        }
    }
}
} // namespace
