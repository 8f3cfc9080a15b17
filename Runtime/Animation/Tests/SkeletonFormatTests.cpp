// The rig records' stored and blob forms: stream words, element defaults under the tolerant
// reader, count mismatches, the blob image of the running layout, and the pose operations.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
template <class T> std::vector<uint8_t> WriteStream(T& value, ChainedBlockAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(value, bytes, 0, &allocator);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Plain read: the bytes must hold exactly the fields of T in their transfer order, since no type
// tree is given to match them.
template <class T>
void ReadStream(T& value, const std::vector<uint8_t>& bytes, ChainedBlockAllocator& allocator)
{
    streamtest::ReadStreamed(value, bytes, 0, &allocator);
}

// Reads `bytes`, written from `Stored`, into a T through the tolerant reader.
template <class Stored, class T>
void ReadTolerant(Stored& stored, const std::vector<uint8_t>& bytes, T& value,
                  ChainedBlockAllocator& allocator)
{
    // The proxy runs the Transfer of `Stored` to describe its fields as a tree, and the reader
    // matches T against that. `Stored` must therefore be the type that wrote the bytes, or the
    // tree would not fit them.
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(stored, "value");
    streamtest::ReadSafeBinary(value, tree.Root(), bytes, 0, &allocator, "value");
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    // Copying avoids reading the byte buffer through a pointer of another type; bytes beyond the
    // last whole word are dropped.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

float WordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// An Axes stored before m_Limit and m_Type existed.
struct OldAxes
{
    float4 m_PreQ{0, 0, 0, 1}, m_PostQ{0, 0, 0, 1}, m_Sgn{1, -1, 1, 1};
    float m_Length = 2.5f;
    // Gives the name of the current record, so the tree describes this one as an Axes.
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Length, "m_Length");
    }
};

// Vectors replace the counts and pointers of Skeleton, which lets a test store node and identifier
// arrays of different lengths. The field names and their order are those the readers expect.
struct OldSkeleton
{
    std::vector<SkeletonNode> m_Node;
    std::vector<uint32_t> m_ID;
    std::vector<OldAxes> m_AxesArray;
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Node, "m_Node");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_AxesArray, "m_AxesArray");
    }
};

// Builds a root with a child and a grandchild: parents -1, 0, 1 and identifiers 100 to 102. The
// root has no axes, and the second axes record gets its own length and limit so that it can be
// told from the first. The memory stays with the allocator.
Skeleton* ThreeNodeChain(ChainedBlockAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(3, 2, allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID.Get()[i] = 100 + i;
    }
    skeleton->m_Node.Get()[1].m_AxesId = 0;
    skeleton->m_Node.Get()[2].m_AxesId = 1;
    skeleton->m_AxesArray.Get()[1].m_Length = 0.75f;
    skeleton->m_AxesArray.Get()[1].m_Limit.m_Min = float4(-1, -2, -3, 0);
    return skeleton;
}
} // namespace

TEST(SkeletonFormat, StreamWordsAndEmptyRecords)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton empty;
    const std::vector<uint8_t> emptyBytes = WriteStream(empty, allocator);
    // An empty skeleton is three zero words, one count for each array; reading it back leaves the
    // pointers null.
    EXPECT_EQ(Words(emptyBytes), (std::vector<uint32_t>{0, 0, 0}));
    Skeleton readEmpty;
    ReadStream(readEmpty, emptyBytes, allocator);
    EXPECT_EQ(readEmpty.m_Count, 0u);
    EXPECT_EQ(readEmpty.m_AxesCount, 0u);
    EXPECT_TRUE(readEmpty.m_Node.IsNull());
    EXPECT_TRUE(readEmpty.m_ID.IsNull());
    EXPECT_TRUE(readEmpty.m_AxesArray.IsNull());

    // One axes record and no nodes: 0 nodes, 0 identifiers, then 1 and its 22 words.
    Skeleton* oneAxes = CreateSkeleton(0, 1, allocator);
    ASSERT_NE(oneAxes, nullptr);
    oneAxes->m_AxesArray.Get()[0].m_Length = 0.5f;
    const std::vector<uint32_t> words = Words(WriteStream(*oneAxes, allocator));
    // The 22 words are three rotation and sign vectors (12), limit min and max (8), the length and
    // the type. The three counts come first, so the axes start at word 3.
    ASSERT_EQ(words.size(), 3u + 22u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(WordAsFloat(words[3 + 3]), 1.0f) << "pre-rotation w";
    // By default the limit has its min above its max, 1 against -1; the tolerant reader test
    // expects the same values.
    EXPECT_EQ(WordAsFloat(words[3 + 12]), 1.0f) << "limit min x";
    EXPECT_EQ(WordAsFloat(words[3 + 16]), -1.0f) << "limit max x";
    EXPECT_EQ(WordAsFloat(words[3 + 20]), 0.5f) << "length";
    EXPECT_EQ(words[3 + 21], 3u) << "type";

    // A pose: count, then twelve words per transform.
    SkeletonPose* pose = CreateSkeletonPose(*ThreeNodeChain(allocator), allocator);
    ASSERT_NE(pose, nullptr);
    const std::vector<uint32_t> poseWords = Words(WriteStream(*pose, allocator));
    // Position, rotation and scale take four words each, so after the count the first rotation's w
    // is word 7 and its scale starts at word 8.
    ASSERT_EQ(poseWords.size(), 1u + 3u * 12u);
    EXPECT_EQ(poseWords[0], 3u);
    EXPECT_EQ(WordAsFloat(poseWords[1 + 7]), 1.0f) << "identity rotation w";
    EXPECT_EQ(WordAsFloat(poseWords[1 + 8]), 1.0f) << "unit scale";
}

TEST(SkeletonFormat, RoundTripsThroughTheStreamAndTheTolerantReader)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton* source = ThreeNodeChain(allocator);
    const std::vector<uint8_t> bytes = WriteStream(*source, allocator);
    // Both readers get the same bytes and must give the same skeleton.
    for (bool tolerant : {false, true})
    {
        Skeleton read;
        if (tolerant)
            ReadTolerant(*source, bytes, read, allocator);
        else
            ReadStream(read, bytes, allocator);
        ASSERT_EQ(read.m_Count, 3u) << tolerant;
        ASSERT_EQ(read.m_AxesCount, 2u);
        EXPECT_EQ(read.m_Node.Get()[2].m_ParentId, 1);
        EXPECT_EQ(read.m_Node.Get()[2].m_AxesId, 1);
        EXPECT_EQ(read.m_ID.Get()[1], 101u);
        EXPECT_EQ(read.m_AxesArray.Get()[1].m_Length, 0.75f);
        EXPECT_EQ(read.m_AxesArray.Get()[1].m_Limit.m_Min.z, -3.0f);
        // The records hold float4 members, so the array the reader allocates must start on a
        // 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(read.m_AxesArray.Get()) % 16, 0u);
        // Writing the result again and comparing bytes also covers the fields that are not checked
        // one by one.
        EXPECT_EQ(WriteStream(read, allocator), bytes);
    }
}

TEST(SkeletonFormat, FieldsMissingFromAStoredTreeKeepTheElementDefaults)
{
    ChainedBlockAllocator allocator(4096);
    OldSkeleton old;
    old.m_Node.resize(1);
    old.m_Node[0].m_ParentId = -1;
    old.m_ID = {7};
    // Two elements, because the defaults must be set for each element and not just for the first.
    old.m_AxesArray.resize(2);
    const std::vector<uint8_t> bytes = WriteStream(old, allocator);
    Skeleton read;
    ReadTolerant(old, bytes, read, allocator);
    ASSERT_EQ(read.m_AxesCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const Axes& axes = read.m_AxesArray.Get()[i];
        // Length and sign come from the stored bytes; the limit and the type below are missing
        // there and must keep the values an Axes starts with.
        EXPECT_EQ(axes.m_Length, 2.5f);
        EXPECT_EQ(axes.m_Sgn.y, -1.0f);
        EXPECT_EQ(axes.m_Limit.m_Min.x, 1.0f);
        EXPECT_EQ(axes.m_Limit.m_Min.w, 1.0f);
        EXPECT_EQ(axes.m_Limit.m_Max.y, -1.0f);
        EXPECT_EQ(axes.m_Limit.m_Max.w, -1.0f);
        EXPECT_EQ(axes.m_Type, 3u);
    }
}

TEST(SkeletonFormat, NodeAndIdentifierCountsThatDifferKeepTheShorter)
{
    struct Case
    {
        size_t nodes, ids;
        uint32_t kept;
    };
    // The shorter count wins: 3 nodes with 2 identifiers keep 2. With no identifiers nothing is
    // kept, and both pointers must be null.
    for (const Case& c : {Case{3, 2, 2}, Case{1, 4, 1}, Case{2, 0, 0}})
    {
        // The avatar's allocator is marked, so the avatar refuses the whole constant.
        RigReadAllocator allocator(4096);
        OldSkeleton stored;
        stored.m_Node.resize(c.nodes);
        stored.m_ID.assign(c.ids, 9u);
        const std::vector<uint8_t> bytes = WriteStream(stored, allocator);
        // The captured lines are shared by the loop's passes, so they are emptied before each
        // read; otherwise a message from an earlier case could satisfy the check.
        logcapture::Lines().clear();
        Skeleton read;
        ReadStream(read, bytes, allocator);
        EXPECT_EQ(read.m_Count, c.kept) << c.nodes << "/" << c.ids;
        EXPECT_TRUE(logcapture::Has("node identifiers")) << c.nodes << "/" << c.ids;
        EXPECT_TRUE(allocator.Refused());
        if (c.kept == 0)
            EXPECT_TRUE(read.m_Node.IsNull() && read.m_ID.IsNull());
        else
            EXPECT_EQ(read.m_ID.Get()[c.kept - 1], 9u);
    }
}

TEST(SkeletonFormat, TheBlobIsTheRunningProcessRecord)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton* source = ThreeNodeChain(allocator);
    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(*source, "m_Skeleton");
    // The bytes must hold at least the record itself before they are viewed as one.
    ASSERT_GE(blob.size(), sizeof(Skeleton));
    // No reading step takes place: the blob's bytes are used as a Skeleton where they lie, so the
    // layout must match the running process. The reference holds only while the blob is not
    // changed.
    const Skeleton& image = *reinterpret_cast<const Skeleton*>(blob.data());
    ASSERT_EQ(image.m_Count, 3u);
    ASSERT_EQ(image.m_AxesCount, 2u);
    EXPECT_EQ(image.m_Node.Get()[1].m_ParentId, 0);
    EXPECT_EQ(image.m_ID.Get()[2], 102u);
    EXPECT_EQ(image.m_AxesArray.Get()[1].m_Length, 0.75f);
    EXPECT_EQ(image.m_AxesArray.Get()[1].m_Type, 3u);
    // Depends on the blob's buffer as well as on the padding written inside it, since the address
    // itself is tested.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_AxesArray.Get()) % 16, 0u);

    SkeletonPose* pose = CreateSkeletonPose(*source, allocator);
    // Just the last transform is changed, so the first one shows that the identity rotation also
    // reaches the blob.
    pose->m_X.Get()[2].t = float4(1, 2, 3, 0);
    BlobWrite::container poseBlob(kMemTempAlloc);
    BlobWrite poseWriter(poseBlob, 0, BlobWrite::kRunningProcessTarget);
    poseWriter.Transfer(*pose, "m_Pose");
    const SkeletonPose& poseImage = *reinterpret_cast<const SkeletonPose*>(poseBlob.data());
    ASSERT_EQ(poseImage.m_Count, 3u);
    EXPECT_EQ(poseImage.m_X.Get()[2].t.y, 2.0f);
    EXPECT_EQ(poseImage.m_X.Get()[0].q.w, 1.0f);
}

TEST(SkeletonFormat, CreateCopyFindAndGlobalPose)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton* fresh = CreateSkeleton(2, 1, allocator);
    ASSERT_NE(fresh, nullptr);
    // A new node has no parent and no axes, both marked -1, until the caller links it.
    EXPECT_EQ(fresh->m_Node.Get()[1].m_ParentId, -1);
    EXPECT_EQ(fresh->m_Node.Get()[1].m_AxesId, -1);
    EXPECT_EQ(fresh->m_ID.Get()[1], 0u);
    EXPECT_EQ(fresh->m_AxesArray.Get()[0].m_Type, 3u);

    Skeleton* chain = ThreeNodeChain(allocator);
    Skeleton* copy = CopySkeleton(*chain, allocator);
    EXPECT_EQ(FindSkeletonNodeIndex(*copy, 102), 2);
    EXPECT_EQ(FindSkeletonNodeIndex(*copy, 5), -1);
    EXPECT_EQ(copy->m_AxesArray.Get()[1].m_Length, 0.75f);
    // The copy has its own node array, so changing one skeleton does not change the other.
    EXPECT_NE(copy->m_Node.Get(), chain->m_Node.Get());

    SkeletonPose* local = CreateSkeletonPose(*chain, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        local->m_X.Get()[i].t = float4(1, 0, 0, 0);
    // Copying the local pose gives the result the right number of transforms; the computed values
    // then replace the copied ones.
    SkeletonPose* global = CopySkeletonPose(*local, allocator);
    SkeletonPoseComputeGlobal(*chain, *local, *global);
    EXPECT_NEAR(global->m_X.Get()[0].t.x, 1.0f, 1e-6f);
    // Rotations are identity and scales are 1, so positions simply add up along the parents: 1 + 1
    // + 1 = 3 for the grandchild.
    EXPECT_NEAR(global->m_X.Get()[2].t.x, 3.0f, 1e-6f);
}
