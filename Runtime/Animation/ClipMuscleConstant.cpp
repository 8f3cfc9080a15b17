/*
 * Allocates a clip's constant record and evaluates its baked curves with no state kept between
 * calls. SampleClipCurves fills one output array in three consecutive runs, streamed, dense and
 * constant, so a position in it is the clip's own curve index. As nothing is cached, the streamed
 * words are walked from the start on each call, and later times cost more.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

ClipMuscleConstant* CreateClipMuscleConstant(ChainedBlockAllocator& allocator)
{
    // The record contains float4 members, which are declared with 16-byte alignment, so the block
    // must have it too.
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
}

namespace
{
float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Each key of a frame at or before the time sets its curve's value from that frame on, so the
// last applied key of a curve gives its value: nothing is kept per curve but the output.
void SampleStreamed(const StreamedClip& streamed, float time, float* out)
{
    std::fill(out, out + streamed.curveCount, 0.0f);
    const uint32_t* words = streamed.data.Get();
    const uint32_t size = words != nullptr ? streamed.dataSize : 0;
    uint32_t position = 0;
    while (position + 2 <= size)
    {
        const float frameTime = WordAsFloat(words[position]);
        // Written as a negated comparison so that a NaN frame time or sample time also ends the
        // walk.
        if (!(frameTime <= time))
            break;
        const uint32_t keys = words[position + 1];
        // Dividing the words left, instead of multiplying the key count, cannot overflow: with 10
        // words left after the header, 2 keys fit and 3 end the walk.
        if (keys > (size - position - 2) / 5)
            break;
        const float u = time - frameTime;
        for (uint32_t k = 0; k < keys; ++k)
        {
            // Key k starts 2 + 5k words into the frame, so key 1 is at word 7.
            const uint32_t* key = words + position + StreamedFrameWordCount(k);
            if (key[0] >= streamed.curveCount)
                continue;
            const float c0 = WordAsFloat(key[1]), c1 = WordAsFloat(key[2]);
            const float c2 = WordAsFloat(key[3]), c3 = WordAsFloat(key[4]);
            out[key[0]] = ((c0 * u + c1) * u + c2) * u + c3;
        }
        position += StreamedFrameWordCount(keys);
    }
}

void SampleDense(const DenseClip& dense, float time, float* out)
{
    const uint32_t curves = dense.m_CurveCount;
    std::fill(out, out + curves, 0.0f);
    const float* samples = dense.m_SampleArray.Get();
    if (dense.m_FrameCount <= 0 || curves == 0 || samples == nullptr ||
        uint64_t(dense.m_FrameCount) * curves > dense.m_SampleArraySize)
        return;
    // With begin time 1 and rate 4, time 1.375 gives x = 1.5: halfway between frames 1 and 2.
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    const float whole = std::trunc(x);
    const float fraction = x - whole;
    const int64_t last = int64_t(dense.m_FrameCount) - 1;
    // Far outside the frames (or not a number) the first or last frame holds.
    const int64_t frame = std::isfinite(whole) ? int64_t(std::clamp(whole, -1.0f, float(last) + 1.0f)) : 0;
    // From the last frame on both indices are equal, so b - a is 0 for finite samples.
    const int64_t f0 = std::clamp<int64_t>(frame, 0, last);
    const int64_t f1 = std::clamp<int64_t>(frame + 1, 0, last);
    for (uint32_t c = 0; c < curves; ++c)
    {
        const float a = samples[size_t(f0) * curves + c];
        const float b = samples[size_t(f1) * curves + c];
        out[c] = a + (b - a) * fraction;
    }
}
} // namespace

void SampleClipCurves(const Clip& clip, float time, float* out)
{
    SampleStreamed(clip.m_StreamedClip, time, out);
    float* dense = out + clip.m_StreamedClip.curveCount;
    SampleDense(clip.m_DenseClip, time, dense);
    const float* constants = clip.m_ConstantClip.data.Get();
    for (uint32_t c = 0; c < clip.m_ConstantClip.dataSize && constants != nullptr; ++c)
        dense[clip.m_DenseClip.m_CurveCount + c] = constants[c];
}
