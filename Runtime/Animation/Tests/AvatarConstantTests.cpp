// The avatar constant's records: human defaults, the stream's fixed tables, the blob image,
// creation with the index maps, and the tolerant reader's conversions of versions 1 and 2.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Streams a value with the allocator as the transfer's user data and copies the bytes out of
// temporary memory, so the result can outlive the local array. The value is taken as non-const
// because Transfer both reads and writes through one method.
template <class T> std::vector<uint8_t> WriteStream(T& value, ChainedBlockAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(value, bytes, 0, &allocator);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template <class T>
void ReadStream(T& value, const std::vector<uint8_t>& bytes, ChainedBlockAllocator& allocator)
{
    streamtest::ReadStreamed(value, bytes, 0, &allocator);
}

template <class Stored, class T>
void ReadTolerant(Stored& stored, ChainedBlockAllocator& storedAllocator, T& value,
                  ChainedBlockAllocator& allocator)
{
    // Plays an older file: the bytes come from Stored, the type tree is built from the same Stored
    // object, and the value is then read as a T guided by that tree. Fields are therefore matched
    // by name and type, not by position. The root name "value" is the same in the tree and the
    // read.
    const std::vector<uint8_t> bytes = WriteStream(stored, storedAllocator);
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.SetUserData(&storedAllocator);
    proxy.Transfer(stored, "value");
    streamtest::ReadSafeBinary(value, tree.Root(), bytes, 0, &allocator, "value");
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    // Counts whole words only, so up to three trailing bytes are dropped. Copying avoids reading
    // the byte buffer through a wider pointer.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Nodes with identifiers `ids`, each the child of the one before.
Skeleton* Chain(std::initializer_list<uint32_t> ids, ChainedBlockAllocator& allocator)
{
    // The skeleton lives in the allocator's memory, so the allocator has to outlive whatever
    // refers to it. No axes records are created.
    Skeleton* skeleton = CreateSkeleton(uint32_t(ids.size()), 0, allocator);
    uint32_t i = 0;
    for (uint32_t id : ids)
    {
        // Node 0 gets parent -1, and each later node the index before its own. The counter
        // advances only in the next statement, after both writes have used it.
        skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID.Get()[i++] = id;
    }
    return skeleton;
}

// An avatar constant as an older version stored it (the avatar skeleton and pose under their
// old names).
struct StoredAvatarConstant
{
    // Written as the stream's version by Transfer, so this one record can stand for versions 1, 2
    // and 3.
    int version = 1;
    OffsetPtr<Skeleton> skeleton;
    OffsetPtr<SkeletonPose> pose;
    OffsetPtr<Human> human;
    std::vector<int32_t> humanIndex;
    int32_t rootMotionIndex = -1;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TransferBlobPointee(skeleton, "m_Skeleton", transfer);
        TransferBlobPointee(pose, "m_SkeletonPose", transfer);
        TransferBlobPointee(human, "m_Human", transfer);
        transfer.Transfer(humanIndex, "m_HumanSkeletonIndexArray");
        transfer.Transfer(rootMotionIndex, "m_RootMotionBoneIndex");
    }
};
// Writes a hand's table as a vector of free length under the field name used by Hand, which lets
// the fixed 15-entry table meet a stored count that does not match it.
struct StoredHand
{
    std::vector<int32_t> entries;
    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(entries, "m_HandBoneIndex");
    }
};
} // namespace

TEST(AvatarConstantRecords, HumanAndHandDefaultsAndTheStreamedTables)
{
    Human human;
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kChest], 24.0f / 82.5f);
    EXPECT_EQ(human.m_HumanBoneMass[kLeftEye], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[kJaw], 0.0f);
    float sum = 0.0f;
    for (float m : human.m_HumanBoneMass)
        sum += m;
    // The default masses are shares of a body of 82.5 units, so they add up to one. The eyes and
    // the jaw carry nothing.
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_EQ(human.m_HumanBoneIndex[23], -1);
    EXPECT_EQ(human.m_ColliderIndex[0], -1);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_EQ(Hand().m_HandBoneIndex[14], -1);
    EXPECT_EQ(Handle().m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(HumanCollider().m_Type, 1u);

    // Words: root 12, skeleton 3 counts, pose 1, two hands of 1 + 15, handle and collider
    // counts, three tables of 1 + 24, eight floats, then three bools padded to a word.
    ChainedBlockAllocator allocator(4096);
    // The offsets below follow from the sum above. Root, skeleton and pose fill words 0 to 15, the
    // hands start at 16 and 32, their 32 words end at 47, and two counts bring the first table to
    // 50. Later tables follow at 75 and 100, and 125 + 8 + 1 gives 134. A field added to the
    // human's stream moves the positions after it.
    const std::vector<uint32_t> words = Words(WriteStream(human, allocator));
    ASSERT_EQ(words.size(), 134u);
    EXPECT_EQ(words[16], 15u);
    EXPECT_EQ(words[32], 15u);
    EXPECT_EQ(words[50], 24u);
    EXPECT_EQ(words[75], 24u);
    EXPECT_EQ(words[100], 24u);
    EXPECT_EQ(words[17], 0xFFFFFFFFu) << "an absent hand bone";
}

TEST(AvatarConstantRecords, FixedTablesStoredLongerOrShorterKeepTheirCapacity)
{
    struct Case
    {
        size_t stored;
        int32_t last;
    };
    // The table holds 15 entries. From 20 stored, the last five are dropped and slot 14 reads 14;
    // from 3 stored, slots 3 to 14 keep their -1; 15 fit exactly. Slot 2 is present in all three
    // cases.
    for (const Case& c : {Case{20, 14}, Case{3, -1}, Case{15, 14}})
    {
        ChainedBlockAllocator allocator(4096);
        StoredHand stored;
        for (size_t i = 0; i < c.stored; ++i)
            stored.entries.push_back(int32_t(i));
        const std::vector<uint8_t> bytes = WriteStream(stored, allocator);
        Hand hand;
        ReadStream(hand, bytes, allocator);
        EXPECT_EQ(hand.m_HandBoneIndex[14], c.last) << c.stored;
        EXPECT_EQ(hand.m_HandBoneIndex[2], 2) << c.stored;
    }
}

TEST(AvatarConstantRecords, CreationMapsSkeletonsByIdentifier)
{
    ChainedBlockAllocator allocator(8192);
    // The identifiers differ from the node indices, so a map filled with identifiers instead of
    // positions would be noticed.
    Skeleton* avatar = Chain({0, 11, 22, 33}, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*avatar, allocator);

    // Generic with a root-motion node: the root-motion skeleton maps to the avatar's nodes.
    Skeleton* rootMotion = Chain({0, 11, 22}, allocator);
    xform rootX;
    rootX.t = float4(0, 1, 0, 0);
    // No human is given, so both human index maps stay empty. The root-motion chain shares its
    // first three identifiers with the avatar, and its node 2, identifier 22, maps to avatar node
    // 2.
    AvatarConstant* generic =
        CreateAvatarConstant(avatar, pose, pose, nullptr, rootMotion, 2, rootX, allocator);
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->m_Human.IsNull());
    EXPECT_EQ(generic->m_HumanSkeletonIndexCount, 0u);
    EXPECT_EQ(generic->m_HumanSkeletonReverseIndexCount, 0u);
    ASSERT_EQ(generic->m_RootMotionSkeletonIndexCount, 3u);
    EXPECT_EQ(generic->m_RootMotionSkeletonIndexArray.Get()[2], 2);
    EXPECT_EQ(generic->m_RootMotionBoneX.t.y, 1.0f);
    EXPECT_TRUE(generic->m_RootMotionSkeletonPose.IsNull());

    // Human: forward by identifier, reverse its inverse with -1 for unmapped avatar nodes.
    Human* human = new (allocator.Allocate(sizeof(Human), alignof(Human))) Human();
    // Identifier 33 is avatar node 3 and 99 is not in the avatar at all, which gives the forward
    // map 0, 3, -1.
    human->m_Skeleton.Set(Chain({0, 33, 99}, allocator));
    AvatarConstant* humanoid =
        CreateAvatarConstant(avatar, pose, pose, human, nullptr, -1, xform(), allocator);
    ASSERT_EQ(humanoid->m_HumanSkeletonIndexCount, 3u);
    const int32_t* forward = humanoid->m_HumanSkeletonIndexArray.Get();
    EXPECT_EQ(std::vector<int32_t>(forward, forward + 3), (std::vector<int32_t>{0, 3, -1}));
    ASSERT_EQ(humanoid->m_HumanSkeletonReverseIndexCount, 4u);
    const int32_t* reverse = humanoid->m_HumanSkeletonReverseIndexArray.Get();
    // Indexed by avatar node, so it has four entries: node 3 leads back to human node 1, and nodes
    // 1 and 2 have no human counterpart. The unmapped 99 leaves no entry here.
    EXPECT_EQ(std::vector<int32_t>(reverse, reverse + 4), (std::vector<int32_t>{0, -1, -1, 1}));
    EXPECT_EQ(humanoid->m_RootMotionSkeletonIndexCount, 0u);

    // The blob is the running record: its pointers resolve inside the blob.
    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(*humanoid, "m_Avatar");
    // The size is checked before the bytes are viewed as a record, because the cast below does no
    // checking of its own.
    ASSERT_GE(blob.size(), sizeof(AvatarConstant));
    const AvatarConstant& image = *reinterpret_cast<const AvatarConstant*>(blob.data());
    const uint8_t* begin = blob.data();
    const uint8_t* end = blob.data() + blob.size();
    // Half-open range: a pointer equal to the end counts as outside. Pointers are tested with it
    // before the records behind them are read.
    const auto inside = [&](const void* p)
    { return static_cast<const uint8_t*>(p) >= begin && static_cast<const uint8_t*>(p) < end; };
    ASSERT_TRUE(inside(image.m_Human.Get()));
    ASSERT_TRUE(inside(image.m_AvatarSkeleton.Get()));
    EXPECT_EQ(image.m_AvatarSkeleton->m_ID.Get()[3], 33u);
    EXPECT_EQ(image.m_HumanSkeletonReverseIndexArray.Get()[3], 1);
    EXPECT_EQ(image.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(image.m_Human->m_Skeleton->m_ID.Get()[2], 99u);
    EXPECT_FLOAT_EQ(image.m_Human->m_HumanBoneMass[kChest], 24.0f / 82.5f);
    EXPECT_EQ(image.m_Human->m_ArmTwist, 0.5f);
    EXPECT_EQ(image.m_Human->m_HumanBoneIndex[5], -1);
    // Records in the blob keep their own alignment, 16 bytes for the human, so it can be used in
    // place.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_Human.Get()) % 16, 0u);

    // And the stream round trip keeps it.
    AvatarConstant read;
    // The stream carries the reverse map as stored data, so it comes back without a conversion
    // step.
    ReadStream(read, WriteStream(*humanoid, allocator), allocator);
    ASSERT_EQ(read.m_HumanSkeletonReverseIndexCount, 4u);
    EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray.Get()[3], 1);
    ASSERT_FALSE(read.m_Human.IsNull());
    EXPECT_EQ(read.m_Human->m_Skeleton->m_Count, 3u);
}

TEST(AvatarConstantRecords, TheTolerantReaderConvertsVersionsOneAndTwo)
{
    // Has to run before the reads below: the stored record uses "m_Skeleton" and "m_SkeletonPose",
    // and the registered conversions are what lead these names to the avatar skeleton and pose.
    RegisterAvatarConstantNameConversions();
    {
        // Version 1 with a root-motion node: a copy skeleton, its pose, an identity map.
        ChainedBlockAllocator storedAllocator(8192);
        StoredAvatarConstant stored;
        stored.version = 1;
        stored.skeleton.Set(Chain({0, 5, 6}, storedAllocator));
        stored.pose.Set(CreateSkeletonPose(*stored.skeleton, storedAllocator));
        // A marker on the last node, to show that the root-motion pose was copied from the stored
        // pose and not left at the identity.
        stored.pose->m_X.Get()[2].t = float4(0, 0, 4, 0);
        // Names node 1, yet the converted root-motion skeleton has all three nodes: version 1 is
        // converted by copying the whole skeleton, which is why the index map is the identity.
        stored.rootMotionIndex = 1;
        ChainedBlockAllocator allocator(8192);
        AvatarConstant read;
        ReadTolerant(stored, storedAllocator, read, allocator);
        ASSERT_FALSE(read.m_AvatarSkeleton.IsNull()) << "read under its old name";
        ASSERT_EQ(read.m_AvatarSkeleton->m_Count, 3u);
        ASSERT_FALSE(read.m_RootMotionSkeleton.IsNull());
        // The two must be separate records even though their contents agree.
        EXPECT_NE(read.m_RootMotionSkeleton.Get(), read.m_AvatarSkeleton.Get());
        ASSERT_EQ(read.m_RootMotionSkeleton->m_Count, 3u);
        EXPECT_EQ(read.m_RootMotionSkeleton->m_ID.Get()[2], 6u);
        ASSERT_FALSE(read.m_RootMotionSkeletonPose.IsNull());
        EXPECT_EQ(read.m_RootMotionSkeletonPose->m_X.Get()[2].t.z, 4.0f);
        ASSERT_EQ(read.m_RootMotionSkeletonIndexCount, 3u);
        const int32_t* identity = read.m_RootMotionSkeletonIndexArray.Get();
        EXPECT_EQ(std::vector<int32_t>(identity, identity + 3), (std::vector<int32_t>{0, 1, 2}));
    }
    struct Case
    {
        int version;
        bool humanNodes;
        uint32_t reverseCount;
    };
    // Version 2 gets its reverse map on reading, sized by the avatar's three nodes, but only if
    // the human has a skeleton. Version 3 is taken as stored, and since this record writes no
    // reverse map it stays empty.
    for (const Case& c : {Case{2, false, 0}, Case{2, true, 3}, Case{3, true, 0}})
    {
        ChainedBlockAllocator storedAllocator(8192);
        StoredAvatarConstant stored;
        stored.version = c.version;
        stored.skeleton.Set(Chain({0, 5, 6}, storedAllocator));
        stored.human.Set(new (storedAllocator.Allocate(sizeof(Human), alignof(Human))) Human());
        if (c.humanNodes)
        {
            stored.human->m_Skeleton.Set(Chain({0, 6}, storedAllocator));
            // Human nodes 0 and 6 are avatar nodes 0 and 2. Inverted over three avatar nodes this
            // gives 0, -1, 1, as node 1 with identifier 5 has no human node.
            stored.humanIndex = {0, 2};
        }
        ChainedBlockAllocator allocator(8192);
        AvatarConstant read;
        ReadTolerant(stored, storedAllocator, read, allocator);
        // The stored root-motion index keeps its default of -1 in these cases, so no root-motion
        // skeleton is made.
        EXPECT_TRUE(read.m_RootMotionSkeleton.IsNull() || read.m_RootMotionSkeleton->m_Count == 0);
        ASSERT_EQ(read.m_HumanSkeletonReverseIndexCount, c.reverseCount) << c.version << c.humanNodes;
        if (c.reverseCount != 0)
        {
            const int32_t* reverse = read.m_HumanSkeletonReverseIndexArray.Get();
            EXPECT_EQ(std::vector<int32_t>(reverse, reverse + 3), (std::vector<int32_t>{0, -1, 1}));
        }
        else
            EXPECT_TRUE(read.m_HumanSkeletonReverseIndexArray.IsNull());
    }
}

TEST(AvatarConstantRecords, RecordSizesOfThisBuildsLayout)
{
    // 64-bit offsets: each 4-byte count before an offset is followed by 4 bytes of padding.
    struct Case
    {
        const char* record;
        size_t size, expected;
    };
    // Skeleton shows the rule: two padded counts and three 8-byte offsets give 40. A hand is 15
    // indices of 4 bytes, 60, with no padding. A new or reordered field changes these sizes and
    // with them the blob image, which is a copy of the record in memory.
    const Case cases[] = {
        {"Node", sizeof(SkeletonNode), 8},
        {"Axes", sizeof(Axes), 96},
        {"Skeleton", sizeof(Skeleton), 40},
        {"SkeletonPose", sizeof(SkeletonPose), 16},
        {"Hand", sizeof(Hand), 60},
        {"Handle", sizeof(Handle), 64},
        {"Collider", sizeof(HumanCollider), 80},
        {"Human", sizeof(Human), 448},
        {"AvatarConstant", sizeof(AvatarConstant), 176},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.record;
    // Both sizes in the table are multiples of this alignment: 176 is 11 x 16 and 448 is 28 x 16.
    EXPECT_EQ(alignof(AvatarConstant), 16u);
    EXPECT_EQ(alignof(Human), 16u);
}
