// Build-target records: the writer's target selection and the mobile sub-target word.

#include "Runtime/Foundation/Utilities/MobileBuildSubTarget.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

// Equality needs both fields to agree: (-2, 0) and (-2, 1) differ only in the second, (3, 1) and
// (4, 1) only in the first.
TEST(BuildTarget, SelectionComparesBothFieldsAndWritersStartWithoutTarget)
{
    EXPECT_TRUE(BuildTargetSelection::NoTarget() == BuildTargetSelection());
    EXPECT_EQ(BuildTargetSelection().platform, -2);
    EXPECT_TRUE(BuildTargetSelection(-2, 0) != BuildTargetSelection(-2, 1));
    EXPECT_TRUE(BuildTargetSelection(3, 1) != BuildTargetSelection(4, 1));
    EXPECT_TRUE(BuildTargetSelection(5, 1) == BuildTargetSelection(5, 1));
    EXPECT_TRUE(StreamedBinaryWrite<false>().GetBuildingTarget() == BuildTargetSelection::NoTarget());
}

TEST(BuildTarget, MobileSubTargetPacksTextureSubtargetAndApiMask)
{
    // The mask 0x5 has bits 0 and 2 set, so API 2 is enabled and API 1 is not. API 32 wraps to bit
    // 0 and counts as enabled.
    const MobileBuildSubTarget target(3, 0x5);
    EXPECT_EQ(target.GetGraphicsAPIMask(), 5u);
    EXPECT_TRUE(target.IsGraphicsAPIEnabled(2));
    EXPECT_FALSE(target.IsGraphicsAPIEnabled(1));
    EXPECT_TRUE(target.IsGraphicsAPIEnabled(32)) << "the API number is taken modulo 32";
    EXPECT_EQ(target.GetTextureSubtarget(), 3u);
    // The sub-target keeps only its low byte; the mask keeps 24 bits.
    const MobileBuildSubTarget wide(0x1FF, 0xFFFFFFFFu);
    EXPECT_EQ(wide.GetTextureSubtarget(), 0xFFu);
    EXPECT_EQ(wide.GetGraphicsAPIMask(), 0xFFFFFFu);
    // Bit 24 is the first one outside the kept mask, so it reads as disabled although the input
    // had all 32 bits set.
    EXPECT_FALSE(wide.IsGraphicsAPIEnabled(24));
}
