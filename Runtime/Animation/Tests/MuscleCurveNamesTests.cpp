// The clip-muscle curve table and the graph value-name table.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/MuscleCurveNames.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"

#include <gtest/gtest.h>

#include <cstdint>

// Checks two name tables and the block allocator. Curve names are hashed with CRC32 and looked up
// as channel indices, and the index has to lead back to the same name; graph names are checked by
// position against their hashes. The allocator test follows one chain of blocks through growth,
// release and reuse. The tests share no state, so their order does not matter.
TEST(MuscleCurveNames, NamesFindTheirChannels)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // The cases sit mostly at the edges of groups. A transform group has seven channels, T.x to
    // Q.w, so motion ends at 6, root at 13 and the left foot at 20; an entry added or moved in the
    // table shifts the indices after it.
    const Case cases[] = {{"MotionT.x", 0},
                          {"MotionQ.w", 6},
                          {"RootQ.w", 13},
                          {"LeftFootT.x", 14},
                          {"LeftFootQ.w", 20},
                          {"RightHandQ.w", 41},
                          {"Spine Front-Back", 42},
                          {"Right Hand In-Out", 93},
                          {"LeftHand.Thumb.1 Stretched", 94},
                          {"LeftHand.Little.3 Stretched", 113},
                          {"RightHand.Index.Spread", 119},
                          {"SpineTDOF.x", 134},
                          {"RightShoulderTDOF.z", 154},
                          {"Not A Curve", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, FindAnimatorCurveIndex(CRC32OfString(c.name)));
        // An unknown name gives -1, which has no name to compare with.
        if (c.index >= 0)
            EXPECT_STREQ(c.name, GetMuscleCurveName(c.index));
    }
    // The last channel is 154, so 155 and -1 lie just outside the table; both give an empty
    // string, not null.
    EXPECT_STREQ("", GetMuscleCurveName(155));
    EXPECT_STREQ("", GetMuscleCurveName(-1));
}

TEST(GraphNameTable, PositionsGiveTheirNamesHashes)
{
    EXPECT_EQ(CRC32OfString("T"), GetGraphNameID(0));
    EXPECT_EQ(CRC32OfString("GravityWeight"), GetGraphNameID(kGraphNameGravityWeight));
    EXPECT_EQ(CRC32OfString("PositionX"), GetGraphNameID(kGraphNamePositionX));
    EXPECT_EQ(CRC32OfString("QuaternionX"), GetGraphNameID(kGraphNameQuaternionX));
    // Literal positions pin the end of the scale entries: ScaleZ at 101, directly followed by
    // DynamicCurve at 102.
    EXPECT_EQ(CRC32OfString("ScaleZ"), GetGraphNameID(101));
    EXPECT_STREQ("DynamicCurve", GetGraphNameTable()[102].name);
}

TEST(ChainedBlockAllocator, BlocksChainAndAlign)
{
    ChainedBlockAllocator allocator(4096);
    // The first reserved block has exactly the reserved size.
    allocator.AddBlock(100);
    EXPECT_EQ(100u, allocator.GetCurrentCapacity());
    // Fits the 100-byte block wherever that starts: 64 bytes plus at most 15 for alignment is 79.
    void* a = allocator.Allocate(64, 16);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    EXPECT_EQ(1, allocator.GetBlockCount());
    // What does not fit opens a block of at least the default size.
    void* b = allocator.Allocate(64, 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
    // At most 36 of the 100 bytes were left, too few for another 64.
    EXPECT_EQ(2, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetCurrentCapacity());
    // A request larger than the default gets a block of its own size plus the alignment slack.
    void* c = allocator.Allocate(10000, 16);
    EXPECT_NE(nullptr, c);
    // The slack is the alignment minus one: 10000 + 16 - 1 = 10015.
    EXPECT_EQ(10015u, allocator.GetCurrentCapacity());
    allocator.FreeAll();
    EXPECT_EQ(0, allocator.GetBlockCount());
    // After FreeAll, the next allocation starts a chain of the default size.
    EXPECT_NE(nullptr, allocator.Allocate(8, 4));
    EXPECT_EQ(4096u, allocator.GetCurrentCapacity());
}

TEST(MuscleCurveNames, EvaluationLookUpByCurveID)
{
    EXPECT_EQ(13, FindMuscleCurveIndex(CRC32OfString("RootQ.w")));
    EXPECT_EQ(113, FindMuscleCurveIndex(CRC32OfString("LeftHand.Little.3 Stretched")));
    EXPECT_EQ(134, FindMuscleCurveIndex(CRC32OfString("SpineTDOF.x")));
    // The translation channels have x, y and z but no w, so a well-formed but absent name gives
    // -1.
    EXPECT_EQ(-1, FindMuscleCurveIndex(CRC32OfString("SpineTDOF.w")));
}
