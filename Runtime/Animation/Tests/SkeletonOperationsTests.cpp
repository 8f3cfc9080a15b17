// Skeleton and pose operations: copies and index maps between skeletons, whole-pose and chain
// conversions between local and global transforms, and DoF reads and writes.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace evaltest;

namespace
{
// A skeleton from its parents and identifiers; poses of the same count.
Skeleton* MakeSkeleton(ChainedBlockAllocator& allocator, const std::vector<int32_t>& parents,
                       const std::vector<uint32_t>& ids, uint32_t axesCount = 0)
{
    // Both lists are indexed by node, so `ids` must hold at least as many entries as `parents`. A
    // parent of -1 marks a root.
    Skeleton* s = CreateSkeleton(uint32_t(parents.size()), axesCount, allocator);
    for (size_t i = 0; i < parents.size(); ++i)
    {
        s->m_Node.Get()[i].m_ParentId = parents[i];
        s->m_ID.Get()[i] = ids[i];
    }
    return s;
}

// The rotation is normalised here, so callers may give plain ratios: (0, 0.3, 0, 1) has length
// 1.044 and is stored as about (0, 0.287, 0, 0.958).
xform Frame(float x, float y, float z, const float4& q = QuatIdentity(), float scale = 1.0f)
{
    xform f;
    f.t = float4(x, y, z, 0.0f);
    f.q = FastNormalize(q);
    f.s = float4(scale, scale, scale, scale);
    return f;
}

// Root, spine, arm (child of the spine), hand; and a branch off the root.
struct Rig
{
    // Members are initialised in declaration order. The skeleton is made from the allocator and
    // both poses from the skeleton, so the allocator has to stay first and the skeleton second.
    ChainedBlockAllocator allocator{1 << 14};
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2, 0}, {10, 11, 12, 13, 14});
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    Rig()
    {
        xform* l = local->m_X.Get();
        // The scales 2 here and 0.5 on node 2, with rotations about different axes, let a
        // conversion that drops scale or multiplies in the wrong order show up.
        l[0] = Frame(0.0f, 1.0f, 0.0f, float4(0.0f, 0.3f, 0.0f, 1.0f), 2.0f);
        l[1] = Frame(0.0f, 0.5f, 0.0f, float4(0.1f, 0.0f, 0.0f, 1.0f));
        l[2] = Frame(0.3f, 0.0f, 0.0f, float4(0.0f, 0.0f, 0.4f, 1.0f), 0.5f);
        l[3] = Frame(0.25f, 0.0f, 0.1f, float4(0.0f, 0.2f, 0.1f, 1.0f));
        l[4] = Frame(0.0f, -0.2f, 0.0f);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    }
};
} // namespace

TEST(SkeletonOperations, IndexArraysAndMaps)
{
    int32_t reverse[4];
    const int32_t index[3] = {2, -1, 0};
    // Entry i of `index` names a target slot, and that slot gets i back: index[0] = 2 puts 0 in
    // slot 2, index[2] = 0 puts 2 in slot 0. Slots that no entry names hold -1.
    BuildReverseIndexArray(reverse, index, 3, 4);
    EXPECT_EQ(std::vector<int32_t>({2, -1, 0, -1}), std::vector<int32_t>(reverse, reverse + 4));
    // A later entry wins, and an entry outside the target is skipped.
    const int32_t clashing[4] = {1, 1, 7, -3};
    // The array still holds the first result, so the -1 expected in slots 0 and 2 shows that old
    // contents are reset. Entries 0 and 1 both name slot 1, which ends with 1.
    BuildReverseIndexArray(reverse, clashing, 4, 4);
    EXPECT_EQ(std::vector<int32_t>({-1, 1, -1, -1}), std::vector<int32_t>(reverse, reverse + 4));

    ChainedBlockAllocator allocator(4096);
    const Skeleton* a = MakeSkeleton(allocator, {-1, 0, 1}, {5, 6, 7});
    const Skeleton* b = MakeSkeleton(allocator, {-1, 0, 1, 1}, {7, 9, 5, 7});
    int32_t map[3];
    // Each node of `a` gets the node of `b` with the same identifier: 5 is node 2, 6 is missing
    // and gives -1, and 7 occurs at nodes 0 and 3, of which the lower is taken.
    SkeletonBuildIndexMap(map, *a, *b);
    EXPECT_EQ(std::vector<int32_t>({2, -1, 0}), std::vector<int32_t>(map, map + 3));
    EXPECT_EQ(0, FindIndexInOffsetPtrArray(*b, 7)) << "the first match";
    EXPECT_EQ(-1, FindIndexInOffsetPtrArray(*b, 8));
}

TEST(SkeletonOperations, Copies)
{
    ChainedBlockAllocator allocator(1 << 14);
    Skeleton* five = MakeSkeleton(allocator, {-1, 0, 1, 2, 3}, {1, 2, 3, 4, 5}, 2);
    Skeleton* three = MakeSkeleton(allocator, {-1, 0, 0}, {3, 1, 9});
    SkeletonPose* big = CreateSkeletonPose(*five, allocator);
    SkeletonPose* small = CreateSkeletonPose(*three, allocator);
    for (uint32_t i = 0; i < 5; ++i)
        big->m_X.Get()[i].t = float4(float(i + 1), 0.0f, 0.0f, 0.0f);

    // Copies by position as far as the smaller pose goes; the destination keeps its own count.
    SkeletonPoseCopy(*big, *small);
    EXPECT_EQ(3.0f, small->m_X.Get()[2].t.x);
    EXPECT_EQ(3u, small->m_Count);

    // The destination goes in holding x = 1, 2, 3 from the copy above and comes out as 3, 1, 3.
    // That earlier copy gives the unmatched third node a value to keep.
    SkeletonPoseCopyByID(*five, *big, *three, *small);
    EXPECT_EQ(3.0f, small->m_X.Get()[0].t.x) << "id 3 is node 2 of the source";
    EXPECT_EQ(1.0f, small->m_X.Get()[1].t.x);
    EXPECT_EQ(3.0f, small->m_X.Get()[2].t.x) << "id 9 has no match and keeps its transform";

    const int32_t index[3] = {4, -1, 9};
    // Here the array gives the destination node for each source node: source 0 goes to node 4,
    // replacing its 5, while -1 and 9 name none of the five nodes and are skipped.
    SkeletonPoseCopyByIndex(*small, *big, 3, index);
    EXPECT_EQ(3.0f, big->m_X.Get()[4].t.x);
    EXPECT_EQ(2.0f, big->m_X.Get()[1].t.x);

    five->m_AxesArray.Get()[1].m_Length = 0.25f;
    // One node more than the source needs: a larger destination is accepted and its count becomes
    // the source's 5.
    Skeleton* copy = CreateSkeleton(6, 2, allocator);
    ASSERT_TRUE(SkeletonCopy(*five, *copy));
    EXPECT_EQ(5u, copy->m_Count);
    EXPECT_EQ(3, copy->m_Node.Get()[4].m_ParentId);
    EXPECT_EQ(5u, copy->m_ID.Get()[4]);
    EXPECT_EQ(0.25f, copy->m_AxesArray.Get()[1].m_Length);
    // A destination without room is refused whole.
    EXPECT_FALSE(SkeletonCopy(*five, *three));
    EXPECT_EQ(3u, three->m_Count);
    EXPECT_EQ(9u, three->m_ID.Get()[2]);
}

TEST(SkeletonOperations, LocalAndGlobalPoses)
{
    Rig rig;
    const xform* g = rig.global->m_X.Get();
    ExpectNearXform(XformMul(g[2], rig.local->m_X.Get()[3]), g[3]);

    SkeletonPose* back = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    SkeletonPoseComputeLocal(*rig.skeleton, *rig.global, *back);
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNearXform(rig.local->m_X.Get()[i], back->m_X.Get()[i], 2e-4f);
    }

    // Chains: from node 3 up to the root, every node on the way is recomputed.
    SkeletonPose* chain = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    // A stop node of -1 takes the walk up to the root. Node 4 is not an ancestor of node 3, so it
    // keeps the transform it was created with.
    SkeletonPoseComputeGlobalChain(*rig.skeleton, *rig.local, *chain, 3, -1);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNearXform(g[i], chain->m_X.Get()[i]);
    ExpectNearXform(xform(), chain->m_X.Get()[4], 0.0f);

    // Node = stop node: only that node, from its parent's current global.
    SkeletonPose* stopped = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    // This parent transform agrees with nothing in the rig, so the result shows that the stored
    // global is used as it stands and not recomputed from the locals.
    stopped->m_X.Get()[1] = Frame(5.0f, 0.0f, 0.0f);
    SkeletonPoseComputeGlobalChain(*rig.skeleton, *rig.local, *stopped, 2, 2);
    ExpectNearXform(XformMul(Frame(5.0f, 0.0f, 0.0f), rig.local->m_X.Get()[2]), stopped->m_X.Get()[2]);
    ExpectNearXform(Frame(5.0f, 0.0f, 0.0f), stopped->m_X.Get()[1], 0.0f);
    ExpectNearXform(xform(), stopped->m_X.Get()[0], 0.0f);

    // Local chain from 3 stopping after 2: nodes 3 and 2 only.
    SkeletonPose* locals = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    // Node 2's local needs the global of its parent, so the global pose has to be valid one level
    // above the stop node. Node 1 is just read, and its own local stays at the default.
    SkeletonPoseComputeLocalChain(*rig.skeleton, *rig.global, *locals, 3, 2);
    ExpectNearXform(rig.local->m_X.Get()[3], locals->m_X.Get()[3], 2e-4f);
    ExpectNearXform(rig.local->m_X.Get()[2], locals->m_X.Get()[2], 2e-4f);
    ExpectNearXform(xform(), locals->m_X.Get()[1], 0.0f);
    // Up to the root, which copies its global.
    SkeletonPoseComputeLocalChain(*rig.skeleton, *rig.global, *locals, 1, -1);
    ExpectNearXform(g[0], locals->m_X.Get()[0], 0.0f);

    // Rotation-only chains touch nothing but rotations.
    SkeletonPose* rotations = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    SkeletonPoseComputeGlobalRotationChain(*rig.skeleton, *rig.local, *rotations, 3, -1);
    ExpectNear4(g[3].q, rotations->m_X.Get()[3].q);
    ExpectNear4(float4(0.0f, 0.0f, 0.0f, 0.0f), rotations->m_X.Get()[3].t, 0.0f);
    SkeletonPose* localRotations = CreateSkeletonPose(*rig.skeleton, rig.allocator);
    SkeletonPoseComputeLocalRotationChain(*rig.skeleton, *rig.global, *localRotations, 3, -1);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNear4(rig.local->m_X.Get()[i].q, localRotations->m_X.Get()[i].q, 2e-4f);
    ExpectNear4(float4(1.0f, 1.0f, 1.0f, 1.0f), localRotations->m_X.Get()[0].s, 0.0f);
}

TEST(SkeletonOperations, StoredLinksThatPointDownAreRoots)
{
    ChainedBlockAllocator allocator(4096);
    // Node 1 names itself, node 2 a later node: both count as roots, and no walk loops.
    Skeleton* s = MakeSkeleton(allocator, {-1, 1, 3, 0}, {1, 2, 3, 4});
    SkeletonPose* local = CreateSkeletonPose(*s, allocator);
    SkeletonPose* global = CreateSkeletonPose(*s, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        local->m_X.Get()[i].t = float4(1.0f, 0.0f, 0.0f, 0.0f);
    // A usable parent has a lower index than its node. Node 2 names node 3, so the walk ends at
    // node 2 and its global equals its local, x = 1.
    SkeletonPoseComputeGlobalChain(*s, *local, *global, 2, -1);
    SkeletonPoseComputeGlobalChain(*s, *local, *global, 1, -1);
    SkeletonPoseComputeLocalChain(*s, *global, *local, 2, -1);
    SkeletonPoseComputeGlobalChain(*s, *local, *global, 9, -1); // out of range: nothing
    EXPECT_EQ(1.0f, global->m_X.Get()[2].t.x);
    EXPECT_EQ(1.0f, global->m_X.Get()[1].t.x);
}

TEST(SkeletonOperations, DegreesOfFreedom)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton* s = MakeSkeleton(allocator, {-1, 0}, {1, 2}, 1);
    s->m_Node.Get()[1].m_AxesId = 0;
    Axes& axes = s->m_AxesArray.Get()[0];
    axes.m_Limit.m_Min = float4(-1.0f, -1.0f, -1.0f, 0.0f);
    axes.m_Limit.m_Max = float4(1.0f, 1.0f, 1.0f, 0.0f);
    axes.m_Type = kAxesZYRoll;
    SkeletonPose* pose = CreateSkeletonPose(*s, allocator);

    // Without axes: half-angle tangents and back, up to sign.
    const float4 q = FastNormalize(float4(0.1f, -0.3f, 0.2f, -0.9f));
    pose->m_X.Get()[0].q = q;
    // Dividing by w loses the sign, as q and -q give the same tangents. Going back yields the one
    // with positive w: q has w below 0, so -q is expected.
    const float4 dof = SkeletonGetDoF(*s, *pose, 0);
    ExpectNear4(QuatOverW(q), dof, 0.0f);
    SkeletonSetDoF(*s, *pose, dof, 0);
    ExpectNear4(-q, pose->m_X.Get()[0].q);
    // A rotation with w = 0 divides by 0.000001.
    pose->m_X.Get()[0].q = float4(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(1000000.0f, SkeletonGetDoF(*s, *pose, 0).x);

    // With axes: muscle space.
    const float4 muscles(0.3f, -0.2f, 0.5f, 0.0f);
    // Setting goes through MuscleToRotation with nothing added, so the comparison is exact;
    // reading back has to invert it and is held to 1e-3.
    SkeletonSetDoF(*s, *pose, muscles, 1);
    ExpectNear4(MuscleToRotation(axes, muscles), pose->m_X.Get()[1].q, 0.0f);
    ExpectNear4(muscles, SkeletonGetDoF(*s, *pose, 1), 1e-3f);
}
