// The avatar root search over a small scene: path hashes with "/" between names, the best
// scoring transform (the first of equal scores in depth-first order), the name-matching form
// for flattened hierarchies, and no match at all.

#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"

#include <gtest/gtest.h>

namespace
{
// Sets up two equal-scoring candidates, A and B, under one root and checks the search's two
// counting rules and its choice between them. The skeleton describes just Hips > Spine; its three
// nodes and path hashes live in arrays of the Scene itself, which the skeleton refers to. A Scene
// must therefore stay where it was built, and a test can change the skeleton by writing to ids.
struct Scene
{
    // Top > A > Hips > Spine, Top > B > Hips > Spine.
    Zelva::GameObject* top = nullptr;
    Zelva::GameObject* a = nullptr;
    Zelva::GameObject* b = nullptr;
    SkeletonNode nodes[3];
    uint32_t ids[3] = {0, CRC32OfString("Hips"), CRC32OfString("Hips/Spine")};
    Skeleton skeleton;

    Scene()
    {
        legacytest::EnsureLegacyAnimationClasses();
        top = gotest::NewSceneObject("Top");
        a = gotest::NewSceneObject("A", top);
        b = gotest::NewSceneObject("B", top);
        for (Zelva::GameObject* parent : {a, b})
            gotest::NewSceneObject("Spine", gotest::NewSceneObject("Hips", parent));
        nodes[1].m_ParentId = 0;
        nodes[2].m_ParentId = 1;
        skeleton.m_Count = 3;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
    }
    ~Scene() { gotest::DestroyTree(top); }
    Transform& T(Zelva::GameObject* go) { return *go->QueryComponentTransform(); }
};

TEST(AvatarRootSearch, PathStatesHashAsTheJoinedText)
{
    // The separator goes between names, not before the first, so an empty state plus "Hips" must
    // hash as "Hips", not "/Hips".
    const uint32_t state = AppendPathName(AppendPathName(kEmptyPathState, "Hips"), "Spine");
    EXPECT_EQ(CRC32OfString("Hips/Spine"), PathHashOf(state));
    EXPECT_EQ(CRC32OfString("Hips"), PathHashOf(AppendPathName(kEmptyPathState, "Hips")));
}

TEST(AvatarRootSearch, TheFirstBestCandidateInDepthFirstOrderWins)
{
    Scene scene;
    EXPECT_EQ(2, CountPathMatches(scene.T(scene.a), scene.skeleton, 0, kEmptyPathState));
    // Paths are relative to the transform asked about: from Top they begin "A/Hips", which the
    // skeleton lacks.
    EXPECT_EQ(0, CountPathMatches(scene.T(scene.top), scene.skeleton, 0, kEmptyPathState));
    EXPECT_EQ(&scene.T(scene.a), FindAvatarRoot(scene.skeleton, nullptr, 0, scene.T(scene.top), true))
        << "A and B score the same; A comes first, and wins over the root";
    EXPECT_EQ(&scene.T(scene.b), FindAvatarRoot(scene.skeleton, nullptr, 0, scene.T(scene.b), true));

    const uint32_t names[2] = {CRC32OfString("Hips"), CRC32OfString("Nothing")};
    // Names are compared without any path: Hips is found and Nothing isn't, so the score is 1.
    EXPECT_EQ(1, CountNameMatches(scene.T(scene.a), names, 2));
    EXPECT_EQ(&scene.T(scene.a), FindAvatarRoot(scene.skeleton, names, 2, scene.T(scene.top), false));

    // This reaches the skeleton through its reference to ids. The "Hips/Spine" hash left in ids[2]
    // isn't enough to make a root.
    scene.ids[1] = CRC32OfString("Pelvis");
    EXPECT_EQ(nullptr, FindAvatarRoot(scene.skeleton, nullptr, 0, scene.T(scene.top), true));
    const uint32_t none[1] = {CRC32OfString("Pelvis")};
    EXPECT_EQ(nullptr, FindAvatarRoot(scene.skeleton, none, 1, scene.T(scene.top), false));
}
} // namespace
