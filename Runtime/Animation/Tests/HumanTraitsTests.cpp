// The human-trait queries: numbering, parents, required bones, limits and the name lists.

#include "Runtime/Animation/HumanTraits.h"

#include <gtest/gtest.h>

// Checks the human-trait lookups over one numbering: bones 0 to 23 are the body, 24 to 38 the left
// fingers and 39 to 53 the right, while muscles 0 to 51 are the body's and 52 to 91 the fingers'.
// Numbers just outside these ranges are passed in as well, since each lookup must answer them with
// a neutral value.
TEST(HumanTraits, LookUpsAndTheirSafeAnswersOutsideTheTables)
{
    struct MuscleCase
    {
        int bone, axis, muscle;
    };
    // Bone 24, the left thumb's proximal one, carries muscles 52 and 53, so bone 25 starts at 54.
    // The right hand lies 20 muscles further on, which puts 73 on bone 39.
    const MuscleCase muscleCases[] = {
        {24, 2, 52}, {53, 2, 91}, {0, 0, -1},  {0, 1, -1},  {0, 2, -1},  {1, 2, 18}, {3, 1, -1},
        {25, 2, 54}, {39, 1, 73}, {-1, 0, -1}, {54, 2, -1}, {1, -1, -1}, {1, 3, -1},
    };
    for (const MuscleCase& c : muscleCases)
        EXPECT_EQ(c.muscle, MuscleFromBone(c.bone, c.axis)) << c.bone << "/" << c.axis;

    EXPECT_EQ(24, BoneFromMuscle(53));
    EXPECT_EQ(-1, BoneFromMuscle(-1));
    EXPECT_EQ(-1, BoneFromMuscle(92));
    for (int m = 0; m < 92; ++m)
    {
        const int bone = BoneFromMuscle(m);
        bool found = false;
        for (int axis = 0; axis < 3; ++axis)
            found = found || MuscleFromBone(bone, axis) == m;
        // A wrong -1 from BoneFromMuscle fails here too, because bone -1 has no muscles.
        EXPECT_TRUE(found) << "muscle " << m << " not on bone " << bone;
    }

    EXPECT_EQ(-90.0f, GetMuscleDefaultMin(18));
    EXPECT_EQ(50.0f, GetMuscleDefaultMax(18));
    EXPECT_EQ(0.0f, GetMuscleDefaultMin(-1));
    EXPECT_EQ(0.0f, GetMuscleDefaultMax(92));

    struct ParentCase
    {
        int bone, parent;
    };
    const ParentCase parentCases[] = {{24, 17}, {26, 25}, {39, 18}, {41, 40},
                                      {0, -1},  {10, 9},  {-3, -1}, {54, -1}};
    for (const ParentCase& c : parentCases)
        EXPECT_EQ(c.parent, GetParentBone(c.bone)) << c.bone;

    EXPECT_EQ(15, RequiredBoneCount());
    // The first nine are the optional body bones, and 24 - 9 gives the 15 required ones.
    for (int optional : {8, 9, 11, 12, 19, 20, 21, 22, 23, 24, 53, -1, 54})
        EXPECT_FALSE(IsRequiredBone(optional)) << optional;
    for (int required : {0, 1, 7, 10, 13, 18})
        EXPECT_TRUE(IsRequiredBone(required)) << required;
}

TEST(HumanTraits, NamesAndNameLists)
{
    EXPECT_EQ("Left Thumb Proximal", GetFingerBoneName(0, true));
    EXPECT_EQ("Right Little Distal", GetFingerBoneName(14, false));
    // A hand has finger bones 0 to 14; outside them only the side's prefix is left.
    EXPECT_EQ("Left ", GetFingerBoneName(15, true));
    EXPECT_EQ("Right ", GetFingerBoneName(-1, false));
    EXPECT_EQ("Left Index Spread", GetFingerMuscleName(5, true));
    EXPECT_EQ("Right ", GetFingerMuscleName(20, false));
    EXPECT_EQ("Jaw", GetBodyBoneName(23));
    EXPECT_EQ("", GetBodyBoneName(24));

    BuildHumanTraitNames();
    const std::vector<std::string> muscles = GetMuscleNames();
    const std::vector<std::string> bones = GetBoneNames();
    ASSERT_EQ(92u, muscles.size());
    ASSERT_EQ(54u, bones.size());
    EXPECT_EQ("Spine Front-Back", muscles[0]);
    EXPECT_EQ("Right Hand In-Out", muscles[51]);
    EXPECT_EQ("Left Thumb 1 Stretched", muscles[52]);
    // Four muscles to a finger: 52 + 4 + 1 is the index finger's second.
    EXPECT_EQ("Left Index Spread", muscles[57]);
    EXPECT_EQ("Right Little 3 Stretched", muscles[91]);
    EXPECT_EQ("Hips", bones[0]);
    EXPECT_EQ("Left Thumb Proximal", bones[24]);
    EXPECT_EQ("Right Thumb Proximal", bones[39]);
    EXPECT_EQ("Right Little Distal", bones[53]);
}
