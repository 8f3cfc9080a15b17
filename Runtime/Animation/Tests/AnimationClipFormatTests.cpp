// The clip's stored form: key-array sizes, the default muscle clip a written clip carries,
// byte-identical rewriting, compressed rotation curves with the negative-time message, the
// tolerant reader's conversions of older versions, fixed-capacity arrays and cut data.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using animtest::FloatCurveOf;

namespace
{
// Returns the streamed bytes of one value in an ordinary vector, which the tests can compare, cut
// and edit.
template <class T> std::vector<uint8_t> WriteValue(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(value, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The counterpart of WriteValue. The value is built by the caller, so whatever the stream does not
// set keeps its default.
template <class T> void ReadValue(T& value, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed(value, bytes);
}

// Puts something into each kind of list the format tests rely on: rotation, position, scale, float
// and object curves, events, bounds and wrap mode. A rewritten or shortened stream then passes
// through filled arrays and not just zero counts. The curve's class and attribute decide which
// list SetCurve adds it to.
void FillClip(AnimationClip& clip)
{
    const AnimationCurve curve = FloatCurveOf({{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}});
    clip.SetCurve("Hips", 4, 0, "m_LocalRotation.w", &curve, false);
    clip.SetCurve("Hips", 4, 0, "m_LocalPosition.y", &curve, false);
    clip.SetCurve("Hips/Spine", 4, 0, "m_LocalScale.z", &curve, false);
    clip.SetCurve("", 23, 0, "m_Color.r", &curve, false);
    PPtrCurve frames;
    frames.attribute = "m_Sprite";
    frames.classID = 212;
    frames.curve.resize(2);
    frames.curve[1].time = 1.0f;
    clip.GetPPtrCurves().push_back(frames);
    AnimationEventList events(1);
    events[0].time = 0.75f;
    events[0].functionName = "Step";
    events[0].stringParameter = "left";
    events[0].intParameter = 3;
    clip.SetEvents(events);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    clip.SetWrapMode(2);
}

// Registers the animation classes and empties the captured log before each test, so a count of
// messages covers that test alone.
class AnimationClipFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        logcapture::Lines().clear();
    }
};
} // namespace

TEST_F(AnimationClipFormatTest, KeyArraysTakeTheirCountAndPackedKeys)
{
    AnimationCurve floats = FloatCurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    // A 4-byte count, then 3 keys of 16 bytes with no padding. Each key is four floats: time,
    // value and two slopes.
    EXPECT_EQ(4u + 48u, WriteValue(floats.GetKeys()).size());
    AnimationCurveQuat rotations;
    for (float t : {0.0f, 1.0f, 2.0f})
        rotations.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0, 0, 1)));
    // The 3 keys take 52 bytes each: one float for the time and three quaternions of 16 bytes for
    // the value and the slopes.
    EXPECT_EQ(4u + 156u, WriteValue(rotations.GetKeys()).size());
}

TEST_F(AnimationClipFormatTest, ANewClipsDefaults)
{
    // Nothing is set on the clip, so the checks see the values a new object starts with.
    AnimationClip* clip = animtest::NewClip(false);
    EXPECT_FLOAT_EQ(60.0f, clip->GetSampleRate());
    EXPECT_TRUE(clip->GetUseHighQualityCurve());
    EXPECT_FALSE(clip->GetCompressed());
    animtest::DestroyClip(clip);
}

TEST_F(AnimationClipFormatTest, ALegacyClipWritesTheDefaultMuscleClip)
{
    AnimationClip* clip = animtest::NewClip(true);
    // Writing is not a read-only step here: it creates the missing muscle clip on the source
    // object itself.
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
    // Writing gave the clip a default muscle clip, which it keeps.
    ASSERT_NE(nullptr, clip->GetMuscleClip());
    AnimationClip* back = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadStreamed(*back, bytes));
    const ClipMuscleConstant* constant = back->GetMuscleClip();
    ASSERT_NE(nullptr, constant);
    EXPECT_FLOAT_EQ(0.0f, constant->m_StartTime);
    EXPECT_FLOAT_EQ(1.0f, constant->m_StopTime);
    // The default clip has 0 curves, so no entry can point at one and all 155 must be -1.
    EXPECT_EQ(155u, constant->m_IndexArray.size());
    for (uint32_t i = 0; i < constant->m_IndexArray.size(); ++i)
        ASSERT_EQ(-1, constant->m_IndexArray[i]) << i;
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
    EXPECT_FALSE(constant->m_KeepOriginalPositionXZ);
    ASSERT_FALSE(constant->m_Clip.IsNull());
    EXPECT_EQ(0u, constant->m_Clip->GetCurveCount());
    // The clip read into was made as a non-legacy one, so this flag can only have come from the
    // stream.
    EXPECT_TRUE(back->IsLegacy());
    animtest::DestroyClip(clip);
    animtest::DestroyClip(back);
}

TEST_F(AnimationClipFormatTest, AnUncompressedClipRewritesByteForByte)
{
    AnimationClip* clip = animtest::NewClip(true, "Walk");
    FillClip(*clip);
    const std::vector<uint8_t> first = animtest::WriteStreamed(*clip);
    // Made without the name and as a non-legacy clip, so that the values checked below must come
    // from the stream.
    AnimationClip* back = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadStreamed(*back, first));
    EXPECT_STREQ("Walk", back->GetName());
    ASSERT_EQ(1u, back->GetRotationCurves().size());
    EXPECT_EQ("Hips", back->GetRotationCurves()[0].path);
    ASSERT_EQ(1u, back->GetEvents().size());
    EXPECT_EQ("left", back->GetEvents()[0].stringParameter);
    EXPECT_EQ(2, back->GetWrapMode());
    EXPECT_EQ(Vector3f(4, 5, 6), back->GetBounds().m_Extent);
    // Writing the loaded clip again compares all stored fields at once, including those without a
    // check of their own.
    EXPECT_EQ(first, animtest::WriteStreamed(*back));

    // The tolerant reader over the clip's own type tree reads the same fields.
    TypeTree tree;
    animtest::BuildTree(*clip, tree);
    AnimationClip* tolerant = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadTolerant(*tolerant, tree, first));
    // Both readers must leave the clip in the same state, so the bytes written after the tolerant
    // read are compared with the first ones.
    EXPECT_EQ(first, animtest::WriteStreamed(*tolerant));
    animtest::DestroyClip(clip);
    animtest::DestroyClip(back);
    animtest::DestroyClip(tolerant);
}

TEST_F(AnimationClipFormatTest, CompressedRotationsAreQuantisedAndNegativeTimesWarnedOnce)
{
    AnimationClip* clip = animtest::NewClip(true, "Wave");
    clip->SetCompressed(true);
    // The keys lie at -0.5 and 0.333. Moved to start at 0 they are 0 and 0.833, which is 83 whole
    // hundredths and reads back as 0.83.
    const AnimationCurve curve = FloatCurveOf({{-0.5f, 1.0f}, {0.333f, 1.0f}});
    clip->SetCurve("A", 4, 0, "m_LocalRotation.w", &curve, false);
    clip->SetCurve("B", 4, 0, "m_LocalRotation.w", &curve, false);
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
    const std::string warning =
        "Animation Clip Wave contains negative time keys. This may cause your animation "
        "to look wrong, as negative time keys are not supported in compressed animation "
        "clips!";
    // Both curves have a negative key, yet the message must come once for the clip and not once
    // for each curve.
    EXPECT_EQ(1, std::count(logcapture::Lines().begin(), logcapture::Lines().end(), warning));
    AnimationClip* back = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadStreamed(*back, bytes));
    ASSERT_EQ(2u, back->GetRotationCurves().size());
    // The second curve keeps its place and path, so the packed curves are read one after the other
    // without losing the position in the stream.
    EXPECT_EQ("B", back->GetRotationCurves()[1].path);
    const AnimationCurveQuat& rotation = back->GetRotationCurves()[0].curve;
    ASSERT_EQ(2, rotation.GetKeyCount());
    // Shifted to start at 0, in truncated hundredths.
    EXPECT_FLOAT_EQ(0.0f, rotation.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.83f, rotation.GetKey(1).time);
    // The values are packed into fewer bits, so they come back only within a tolerance.
    EXPECT_NEAR(1.0f, rotation.GetKey(1).value.w, 0.001f);
    // With the flag that leaves the compressed curves out, the stream holds no rotations.
    AnimationClip* skipped = animtest::NewClip(false);
    skipped->SetCompressed(true);
    // Writer and reader must be given the same flag, because it decides whether the compressed
    // curves are part of the stream.
    ASSERT_TRUE(animtest::ReadStreamed(*skipped,
                                       animtest::WriteStreamed(*clip, kDontTransferCompressedRotationCurves),
                                       kDontTransferCompressedRotationCurves));
    EXPECT_TRUE(skipped->GetRotationCurves().empty());
    animtest::DestroyClip(clip);
    animtest::DestroyClip(back);
    animtest::DestroyClip(skipped);
}

// Older stored versions through the tolerant reader: the clip's own tree with the version of
// one node changed, and, where a field did not exist then, without it.
TEST_F(AnimationClipFormatTest, OlderVersionsAreConverted)
{
    const AnimationCurve curve = FloatCurveOf({{0.0f, 0.0f}});
    struct Case
    {
        const char* name;
        int clipVersion;
        bool muscleCurve; // a float curve on a muscle name besides "MotionQ.w"
        bool storedLegacy;
        const char* attribute; // what "MotionQ.w" loads as
        bool legacy;
    };
    // In version 4, "MotionQ.w" is renamed to "RootQ.w" unless the clip also has a curve on
    // another muscle name. From version 5 on the name is kept, and from version 6 on the stored
    // legacy flag is believed.
    const Case cases[] = {
        {"version 4, no muscle curve", 4, false, false, "RootQ.w", true},
        {"version 4 human motion", 4, true, false, "MotionQ.w", true},
        // No "m_AnimationType" in the stored data: legacy whatever "m_Legacy" held.
        {"version 5", 5, false, false, "MotionQ.w", true},
        {"version 6", 6, false, false, "MotionQ.w", false},
        {"version 6 legacy", 6, false, true, "MotionQ.w", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = animtest::NewClip(true);
        // Added first, so that it is the curve at index 0 which the check below reads.
        clip->SetCurve("", 95, 0, "MotionQ.w", &curve, false);
        if (c.muscleCurve)
            clip->SetCurve("", 95, 0, "Spine Front-Back", &curve, false);
        clip->SetLegacy(c.storedLegacy);
        TypeTree tree;
        animtest::BuildTree(*clip, tree);
        // Only the tree's version number changes. The bytes are still those of the current writer,
        // so the result shows the conversion the reader chooses by version.
        animtest::SetVersion(tree, tree.Root(), c.clipVersion);
        const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
        // Starts as a non-legacy clip, so a true flag must have been set by the reader.
        AnimationClip* back = animtest::NewClip(false);
        ASSERT_TRUE(animtest::ReadTolerant(*back, tree, bytes));
        ASSERT_FALSE(back->GetFloatCurves().empty());
        EXPECT_EQ(c.attribute, back->GetFloatCurves()[0].attribute);
        EXPECT_EQ(c.legacy, back->IsLegacy());
        animtest::DestroyClip(clip);
        animtest::DestroyClip(back);
    }
}

TEST_F(AnimationClipFormatTest, AVersionOneMuscleClipLoopsByItsLoopBlend)
{
    AnimationClip* clip = animtest::NewClip(false);
    ClipMuscleConstant* constant = clip->EnsureMuscleClip(0);
    // The two flags are set to opposite values, so the loaded loop flag shows which of them it was
    // taken from.
    constant->m_LoopBlend = true;
    constant->m_LoopTime = false;
    TypeTree tree;
    animtest::BuildTree(*clip, tree);
    // The muscle clip carries its own version on its own node, apart from the version of the clip
    // at the root.
    const TypeTreeIterator muscle = animtest::Child(tree.Root(), "m_MuscleClip");
    ASSERT_FALSE(muscle.IsNull());
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
    // Version 2 is the control case and keeps the stored false. In version 1 the loop time takes
    // over the value of the loop blend, which is true, and IsLooping follows it.
    for (int version : {2, 1})
    {
        SCOPED_TRACE(version);
        animtest::SetVersion(tree, muscle, version);
        AnimationClip* back = animtest::NewClip(false);
        ASSERT_TRUE(animtest::ReadTolerant(*back, tree, bytes));
        ASSERT_NE(nullptr, back->GetMuscleClip());
        EXPECT_EQ(version == 1, back->GetMuscleClip()->m_LoopTime);
        EXPECT_EQ(version == 1, back->IsLooping());
        animtest::DestroyClip(back);
    }
    animtest::DestroyClip(clip);
}

TEST_F(AnimationClipFormatTest, TheTolerantReaderAppendsBindingsOfTheMuscleClipsValues)
{
    AnimationClip* clip = animtest::NewClip(false);
    ClipMuscleConstant* constant = clip->EnsureMuscleClip(0);
    // The baked data is placed in the clip's own allocator, which owns the memory. The test
    // therefore deletes neither the objects nor the array.
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    Clip* baked = new (allocator.Allocate(sizeof(Clip), alignof(Clip))) Clip();
    constant->m_Clip.Set(baked);
    ValueArrayConstant* table = new (allocator.Allocate(sizeof(ValueArrayConstant), 8)) ValueArrayConstant();
    baked->m_Binding.Set(table);
    const uint32_t x = CRC32OfString("PositionX");
    const uint32_t q = CRC32OfString("QuaternionX");
    // Each entry holds an ID, a hash, a type and an index within its group. Here ID 111 has three
    // entries of type 4, ID 222 has four of type 5, and ID 333 has a single one of type 1.
    const ValueConstant values[] = {{111, x, 4, 0},
                                    {111, CRC32OfString("PositionY"), 4, 1},
                                    {111, CRC32OfString("PositionZ"), 4, 2},
                                    {222, q, 5, 0},
                                    {222, 0, 5, 1},
                                    {222, 0, 5, 2},
                                    {222, 0, 5, 3},
                                    {333, 0, 1, 0}};
    auto* storage = static_cast<ValueConstant*>(allocator.Allocate(sizeof(values), 4));
    std::copy(std::begin(values), std::end(values), storage);
    table->m_ValueArray.Set(storage);
    // The pointer carries no length, so this count must match the array copied above.
    table->m_ValueArraySize = 8;
    GenericBinding stored;
    stored.path = 9;
    stored.classID = 23;
    clip->GetBindingConstant().genericBindings.push_back(stored);
    TypeTree tree;
    animtest::BuildTree(*clip, tree);
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);

    // The streamed reader keeps what is stored.
    AnimationClip* streamed = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadStreamed(*streamed, bytes));
    // The control case: the streamed reader adds no bindings, which leaves the one stored entry.
    EXPECT_EQ(1u, streamed->GetBindingConstant().genericBindings.size());
    EXPECT_EQ(8u, streamed->GetMuscleClip()->m_Clip->m_Binding->m_ValueArraySize);

    AnimationClip* back = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadTolerant(*back, tree, bytes));
    const std::vector<GenericBinding>& bindings = back->GetBindingConstant().genericBindings;
    // One stored binding and three new ones, since only the first entry of a group adds a binding.
    // The type 4 group gives path 111 with attribute 1, and the type 5 group gives path 222 with
    // attribute 2. The single value gives path 0, with its ID 333 as the attribute and class 95.
    ASSERT_EQ(4u, bindings.size());
    EXPECT_EQ(23, bindings[0].classID);
    EXPECT_EQ(111u, bindings[1].path);
    EXPECT_EQ(1u, bindings[1].attribute);
    EXPECT_EQ(4, bindings[1].classID);
    EXPECT_EQ(222u, bindings[2].path);
    EXPECT_EQ(2u, bindings[2].attribute);
    EXPECT_EQ(0u, bindings[3].path);
    EXPECT_EQ(333u, bindings[3].attribute);
    EXPECT_EQ(95, bindings[3].classID);
    EXPECT_TRUE(back->IsHumanMotion());
    ClipCurveStatistics statistics;
    back->CollectCurveStatistics(statistics);
    EXPECT_EQ(0, statistics.size); // "m_MuscleClipSize" 0: nothing is counted
    // The bindings are added beside the value table, which itself stays as it was stored.
    EXPECT_EQ(5u, back->GetMuscleClip()->m_Clip->m_Binding->m_ValueArray.Get()[3].m_Type);

    // Stored entries without "m_Type" (renamed in the stored tree) keep the new entry's 10.
    TypeTreeIterator node = tree.Root();
    // Walks down the tree one child name at a time. A name that is not found stops the test here,
    // before the node is used below.
    for (const char* name :
         {"m_MuscleClip", "m_Clip", "data", "m_Binding", "data", "m_ValueArray", "Array", "data", "m_Type"})
    {
        node = animtest::Child(node, name);
        ASSERT_FALSE(node.IsNull()) << name;
    }
    // Only the name changes, while the node's type and size stay. The bytes still fit the tree,
    // and the reader must step over a field it does not know.
    tree.GetNodes()[node.GetNodeIndex()].m_NameStrOffset = tree.InternString("m_RetiredType");
    AnimationClip* missing = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadTolerant(*missing, tree, bytes));
    const ValueArrayConstant& read = *missing->GetMuscleClip()->m_Clip->m_Binding;
    ASSERT_EQ(8u, read.m_ValueArraySize);
    EXPECT_EQ(10u, read.m_ValueArray.Get()[0].m_Type);
    // The ID before the missing field and the index after it are both right, so the unknown field
    // was skipped by exactly its own size.
    EXPECT_EQ(111u, read.m_ValueArray.Get()[0].m_ID);
    EXPECT_EQ(2u, read.m_ValueArray.Get()[2].m_Index);
    animtest::DestroyClip(missing);
    animtest::DestroyClip(clip);
    animtest::DestroyClip(streamed);
    animtest::DestroyClip(back);
}

TEST_F(AnimationClipFormatTest, FixedCapacityCountsAreClamped)
{
    HandPose pose;
    // Fills the array to its capacity of 20, each element holding its own index, so a shifted read
    // would show in the values.
    for (uint32_t i = 0; i < 20; ++i)
        pose.m_DoFArray[i] = float(i);
    pose.m_Grab = 7.0f;
    std::vector<uint8_t> bytes = WriteValue(pose);
    // The DoF array's count follows the 12 floats of "m_GrabX".
    const size_t countAt = 48;
    uint32_t count = 0;
    std::memcpy(&count, &bytes[countAt], 4);
    // Confirms that the offset really points at the count before the bytes there are edited.
    ASSERT_EQ(20u, count);
    for (uint32_t stored : {25u, 3u})
    {
        SCOPED_TRACE(stored);
        std::vector<uint8_t> edited = bytes;
        std::memcpy(&edited[countAt], &stored, 4);
        // 48 + 4 + 80 = 132, the first byte after the twenty stored elements.
        const size_t elementsEnd = countAt + 4 + 20 * 4;
        // The data is changed to agree with the new count: 25 adds five elements of filler (20
        // bytes), and 3 removes the last seventeen (68 bytes). Only the capacity is tested, not a
        // count that contradicts the data.
        if (stored > 20)
            edited.insert(edited.begin() + long(elementsEnd), (stored - 20) * 4, uint8_t(0x41));
        else
            edited.erase(edited.begin() + long(countAt + 4 + stored * 4), edited.begin() + long(elementsEnd));
        HandPose back;
        ReadValue(back, edited);
        // A count of 25 is held to 20, and a count of 3 is taken as it is.
        EXPECT_EQ(std::min(stored, 20u), back.m_DoFArray.size());
        EXPECT_FLOAT_EQ(2.0f, back.m_DoFArray[2]);
        // This field is stored after the array. Reading 7 shows that the five elements beyond the
        // capacity were consumed and not taken for the fields that follow.
        EXPECT_FLOAT_EQ(7.0f, back.m_Grab);
    }
}

TEST_F(AnimationClipFormatTest, CutDataIsReportedAndNeverReadPast)
{
    AnimationClip* clip = animtest::NewClip(true, "Walk");
    FillClip(*clip);
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
    // The lengths cover an empty stream, a cut within the first four bytes, two cuts further on,
    // and a stream that lacks only its last byte.
    for (size_t keep : {size_t(0), size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
        AnimationClip* back = animtest::NewClip(false);
        // Even a single missing byte must make the read fail as a whole.
        EXPECT_FALSE(animtest::ReadStreamed(*back, cut));
        // A clip that was only partly read must still be in a state that can be destroyed.
        animtest::DestroyClip(back);
    }
    animtest::DestroyClip(clip);
}

// The baked curves of a muscle clip: 2 streamed, 3 dense and 4 constant curves in that order.
TEST_F(AnimationClipFormatTest, BakedCurvesSampleInStreamedDenseConstantOrder)
{
    // Stores a float's bits in a word, since the streamed data mixes floats with counts and curve
    // indices in one array of words.
    auto word = [](float value)
    {
        uint32_t w;
        std::memcpy(&w, &value, 4);
        return w;
    };
    // Frame 0 at 0 s keys curve 0 as u + 2 and curve 1 twice (the later key, u + 3, holds);
    // frame 1 at 1 s keys curve 0 as 5; the last frame lies after every sampled time.
    std::vector<uint32_t> words = {word(0.0f), 3,          0,          word(0.0f), word(0.0f), word(1.0f),
                                   word(2.0f), 1,          word(0.0f), word(0.0f), word(0.0f), word(9.0f),
                                   1,          word(0.0f), word(0.0f), word(1.0f), word(3.0f)};
    // A frame of three keys takes 68 bytes.
    EXPECT_EQ(68u, StreamedFrameWordCount(3) * 4);
    // A frame is its time, a key count and five words per key: the curve index and four
    // coefficients from the cubic term down to the constant. Three keys need 2 + 3 * 5 = 17 words.
    // The coefficients 0, 0, 1, 2 stand for u + 2, where u is the time since the key.
    ASSERT_EQ(StreamedFrameWordCount(3), words.size());
    // One key makes 7 words, with only the constant coefficient set, so curve 0 holds 5 from 1 s
    // on.
    words.insert(words.end(), {word(1.0f), 1, 0, word(0.0f), word(0.0f), word(0.0f), word(5.0f)});
    // A closing frame without keys, so that every sampled time has a frame after it.
    words.insert(words.end(), {word(100.0f), 0});
    // Two frames of three curves, stored frame by frame: the third curve has 30 in the first frame
    // and 31 in the second.
    std::vector<float> dense = {10, 20, 30, 11, 21, 31};
    std::vector<float> constants = {1, 2, 3, 4};
    Clip clip;
    // The clip only points into the local vectors, so they must not grow or go away while it is
    // sampled.
    clip.m_StreamedClip.data.Set(words.data());
    clip.m_StreamedClip.dataSize = uint32_t(words.size());
    clip.m_StreamedClip.curveCount = 2;
    clip.m_DenseClip.m_FrameCount = 2;
    clip.m_DenseClip.m_CurveCount = 3;
    clip.m_DenseClip.m_SampleRate = 1.0f;
    clip.m_DenseClip.m_BeginTime = 0.0f;
    clip.m_DenseClip.m_SampleArray.Set(dense.data());
    clip.m_DenseClip.m_SampleArraySize = uint32_t(dense.size());
    clip.m_ConstantClip.data.Set(constants.data());
    clip.m_ConstantClip.dataSize = 4;
    // 2 streamed, 3 dense and 4 constant curves. The output array must have room for all of them.
    ASSERT_EQ(9u, clip.GetCurveCount());
    struct Case
    {
        float time;
        float curve0, curve1, curve5;
    };
    // At 0.5 s the curves give 0.5 + 2, 0.5 + 3 and the middle of 30 and 31. At 1.5 s curve 0
    // holds 5, curve 1 is still on its first segment with 1.5 + 3, and the dense part stays at its
    // last frame. Before the start the streamed curves are 0, while the dense part gives its first
    // frame.
    for (const Case& c :
         {Case{0.5f, 2.5f, 3.5f, 30.5f}, Case{1.5f, 5.0f, 4.5f, 31.0f}, Case{-1.0f, 0.0f, 0.0f, 30.0f}})
    {
        SCOPED_TRACE(c.time);
        float out[9];
        SampleClipCurves(clip, c.time, out);
        EXPECT_FLOAT_EQ(c.curve0, out[0]);
        EXPECT_FLOAT_EQ(c.curve1, out[1]);
        EXPECT_FLOAT_EQ(c.curve5, out[4]); // the dense clip's third curve
        EXPECT_FLOAT_EQ(4.0f, out[8]);     // the constant clip's last value
    }
    // Data cut inside the second frame: the walk stops before it (curve 0 keeps its first
    // segment, u + 2).
    clip.m_StreamedClip.dataSize = 20;
    float out[9];
    SampleClipCurves(clip, 5.0f, out);
    EXPECT_FLOAT_EQ(7.0f, out[0]);
}

// The stored muscle-clip size reserves the first block; a size outside data claims up to
// 4 GB is held to a sane first block and the clip still reads.
TEST_F(AnimationClipFormatTest, AHugeStoredMuscleClipSizeReservesABoundedBlock)
{
    AnimationClip* clip = animtest::NewClip(false);
    // A size that is easy to recognise, so that its bytes can be found in the stream below.
    clip->EnsureMuscleClip(0x12345);
    std::vector<uint8_t> bytes = animtest::WriteStreamed(*clip);
    const uint32_t marker = 0x12345;
    // Finds the field by its bytes, so the test does not depend on the offset at which the size is
    // stored.
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(&marker),
                          reinterpret_cast<const uint8_t*>(&marker) + 4);
    ASSERT_NE(bytes.end(), at);
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&*at, &huge, 4);
    AnimationClip* back = animtest::NewClip(false);
    ASSERT_TRUE(animtest::ReadStreamed(*back, bytes));
    // The clip keeps the stored number as it was read; only the memory reserved because of it is
    // limited.
    EXPECT_EQ(huge, back->GetMuscleClipSize());
    ASSERT_NE(nullptr, back->GetMuscleClip());
    // The limit is 64 MB, against the almost 4 GB that the stored size asks for.
    EXPECT_LE(back->GetClipAllocator().GetCurrentCapacity(), size_t(64) << 20);
    // The muscle clip's contents must still arrive whole, since the size is only a hint for the
    // first block.
    EXPECT_FLOAT_EQ(1.0f, back->GetMuscleClip()->m_StopTime);
    animtest::DestroyClip(clip);
    animtest::DestroyClip(back);
}
