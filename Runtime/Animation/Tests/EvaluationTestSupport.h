/*
 * Lets a test fill ordinary vectors and hand their addresses to the records that evaluation reads,
 * without building a blob. ValueTable connects its record in the constructor, while ClipData needs
 * a call to Link after its stream, dense and constant vectors are filled, the stream usually
 * through AddFrame. The records own none of this storage, so the holder has to outlive their use
 * and its vectors must not grow afterwards. Results are compared component by component within an
 * absolute tolerance.
 */
#pragma once
// Set-up shared by the evaluation-core tests: a blob allocator that counts what is still held
// (so a test sees every record freed), value tables and clips kept in vectors the records point
// into, and a streamed-frame writer.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/XformMath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace evaltest
{
class CountingAllocator : public BlobAllocator
{
public:
    // The check runs when the allocator goes out of scope, so whatever frees through it has to be
    // gone by then.
    ~CountingAllocator() override { EXPECT_TRUE(m_Live.empty()) << m_Live.size() << " blocks still held"; }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Heap.Allocate(size, alignment);
        if (p != nullptr)
            m_Live.insert(p);
        // Counts calls, including those that returned null, whereas m_Live holds only real blocks.
        ++m_Allocations;
        return p;
    }
    void Free(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        // erase returns the number of entries removed: 1 for a live block, 0 for a pointer that is
        // not in the set.
        EXPECT_EQ(1u, m_Live.erase(pointer)) << "freed twice or never allocated";
        m_Heap.Free(pointer);
    }
    size_t Live() const { return m_Live.size(); }
    size_t Allocations() const { return m_Allocations; }

private:
    HeapBlobAllocator m_Heap{kMemAnimation};
    std::set<void*> m_Live;
    size_t m_Allocations = 0;
};

// A value table whose entries live in the object.
struct ValueTable
{
    std::vector<ValueConstant> entries;
    ValueArrayConstant constant;
    explicit ValueTable(std::vector<ValueConstant> values) : entries(std::move(values))
    {
        constant.m_ValueArray.Set(entries.empty() ? nullptr : entries.data());
        constant.m_ValueArraySize = uint32_t(entries.size());
    }
    // A copy's record would still point into the entries of the original. The deleted copy also
    // rules out an implicit move.
    ValueTable(const ValueTable&) = delete;
};

inline uint32_t Word(float value)
{
    // Copies the bits rather than converting the number: 1.0f becomes 0x3F800000, not 1.
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

struct StreamKey
{
    uint32_t curve;
    float a, b, c, d;
};

// Stream frames appended in time order.
inline void AddFrame(std::vector<uint32_t>& words, float time, const std::vector<StreamKey>& keys)
{
    // A frame takes 2 + 5 * n words for n keys, so one with two keys adds 12.
    words.push_back(Word(time));
    words.push_back(uint32_t(keys.size()));
    for (const StreamKey& k : keys)
        words.insert(words.end(), {k.curve, Word(k.a), Word(k.b), Word(k.c), Word(k.d)});
}

// A clip whose arrays live in the object.
struct ClipData
{
    std::vector<uint32_t> stream;
    std::vector<float> dense;
    std::vector<float> constants;
    Clip clip;
    ClipData() = default;
    ClipData(const ClipData&) = delete;
    // Array sizes come from the vectors, but curve and frame counts are taken as given and not
    // checked against them. Link again after changing a vector, since its size is copied and
    // growth can move its storage.
    void Link(uint32_t streamedCurves, int32_t denseFrames, uint32_t denseCurves, float sampleRate,
              float beginTime = 0.0f)
    {
        clip.m_StreamedClip.data.Set(stream.empty() ? nullptr : stream.data());
        clip.m_StreamedClip.dataSize = uint32_t(stream.size());
        clip.m_StreamedClip.curveCount = streamedCurves;
        clip.m_DenseClip.m_FrameCount = denseFrames;
        clip.m_DenseClip.m_CurveCount = denseCurves;
        clip.m_DenseClip.m_SampleRate = sampleRate;
        clip.m_DenseClip.m_BeginTime = beginTime;
        clip.m_DenseClip.m_SampleArray.Set(dense.empty() ? nullptr : dense.data());
        clip.m_DenseClip.m_SampleArraySize = uint32_t(dense.size());
        clip.m_ConstantClip.data.Set(constants.empty() ? nullptr : constants.data());
        clip.m_ConstantClip.dataSize = uint32_t(constants.size());
    }
};

inline void ExpectNear4(const float4& expected, const float4& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

inline void ExpectNearXform(const xform& expected, const xform& actual, float tolerance = 1e-5f)
{
    ExpectNear4(expected.t, actual.t, tolerance);
    // The rotation is compared by component, so q and -q count as different although they turn
    // alike.
    ExpectNear4(expected.q, actual.q, tolerance);
    ExpectNear4(expected.s, actual.s, tolerance);
}
} // namespace evaltest
