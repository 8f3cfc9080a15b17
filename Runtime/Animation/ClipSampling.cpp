/*
 * Samples baked clips with a per-player memory that remembers how far the streamed data has been
 * read, so playing forward decodes only the new frames. A clip memory and an output are created
 * first, ideally for the same clip, and are then passed to the sampling calls, which update the
 * memory. Output values lie in the order streamed, dense, constant. Dense and constant curves are
 * read directly and need no cache. Counts are checked against both the clip and the buffers, so a
 * mismatched memory or a short output shortens the result or gives zeros.
 */
#include "Runtime/Animation/ClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

float StreamWordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Reads frames from the cursor while their time is at or before x. A frame that does not fit
// in the remaining words ends the walk, as does the end of the data.
void AdvanceStream(const Clip& clip, float x, ClipMemory& memory)
{
    // Sampling again at the same time, for instance curve by curve through SampleClipCurve, needs
    // no walk because the cached keys already belong to it.
    if (x == memory.cacheTime)
        return;
    // Frames can only be read forward, so an earlier time restarts from the first word.
    if (x < memory.cacheTime)
    {
        memory.cacheTime = kNegativeInfinity;
        memory.cursor = 0;
    }
    const StreamedClip& stream = clip.m_StreamedClip;
    const uint32_t* words = stream.data.Get();
    const uint32_t wordCount = words != nullptr ? stream.dataSize : 0;
    // The cursor is stored in bytes and the walk counts 32-bit words; one frame with a single key
    // takes 7 words and moves the cursor by 28.
    uint32_t position = memory.cursor / 4;
    while (position + 2 <= wordCount)
    {
        const float frameTime = StreamWordAsFloat(words[position]);
        if (!(frameTime <= x))
            break;
        const uint32_t keys = words[position + 1];
        if (keys > (wordCount - position - 2) / 5)
            break;
        const uint32_t* key = words + position + 2;
        for (uint32_t k = 0; k < keys; ++k, key += 5)
        {
            const uint32_t curve = key[0];
            // A skipped key still counts towards the frame's length, so the next frame is found at
            // the right place.
            if (curve >= memory.keyCount || curve >= stream.curveCount)
                continue;
            // The frame time is kept with the coefficients because the cubic is evaluated in time
            // since that frame.
            memory.keys[curve] = StreamedKey{frameTime, StreamWordAsFloat(key[1]), StreamWordAsFloat(key[2]),
                                             StreamWordAsFloat(key[3]), StreamWordAsFloat(key[4])};
        }
        position += 2 + 5 * keys;
    }
    memory.cacheTime = x;
    memory.cursor = position * 4;
}

// Evaluates the cubic in nested form. A key at time 1 with a = b = 0, c = 2 and d = 5 gives 2 *
// 0.5 + 5 = 6 at x = 1.5.
inline float EvaluateKey(const StreamedKey& key, float x)
{
    const float u = x - key.time;
    return ((key.a * u + key.b) * u + key.c) * u + key.d;
}

struct DenseFrames
{
    uint32_t first, second;
    float fraction;
};

// Finds the two frames around x and the blend between them. With begin time 0 and rate 10, x =
// 0.25 gives p = 2.5, so frames 2 and 3 with fraction 0.5. Beyond the last frame both indices
// clamp to it.
DenseFrames FindDenseFrames(const DenseClip& dense, float x)
{
    const float p = (x - dense.m_BeginTime) * dense.m_SampleRate;
    float whole = 0.0f;
    const float fraction = std::modf(p, &whole);
    // A clip without frames gives 0 here, which keeps the clamp range valid.
    const float last = float(std::max(dense.m_FrameCount - 1, 0));
    const float f0 = std::clamp(whole, 0.0f, last);
    const float f1 = std::clamp(whole + 1.0f, 0.0f, last);
    // NaN times (from a NaN sample rate or time) fall back to the first frame.
    return DenseFrames{std::isnan(f0) ? 0u : uint32_t(f0), std::isnan(f1) ? 0u : uint32_t(f1),
                       std::isnan(fraction) ? 0.0f : fraction};
}

inline float DenseValue(const DenseClip& dense, uint32_t frame, uint32_t curve)
{
    // The index is computed in 64 bits so that frame times curve count cannot wrap to a small,
    // seemingly valid index. A sample past the stored array reads as 0.
    const uint64_t index = uint64_t(frame) * dense.m_CurveCount + curve;
    return index < dense.m_SampleArraySize && !dense.m_SampleArray.IsNull() ? dense.m_SampleArray.Get()[index]
                                                                            : 0.0f;
}

inline float InterpolateDense(const DenseClip& dense, const DenseFrames& frames, uint32_t curve)
{
    const float u = DenseValue(dense, frames.first, curve);
    const float v = DenseValue(dense, frames.second, curve);
    return u + (v - u) * frames.fraction;
}

inline float ConstantValue(const ConstantClip& constants, uint32_t index)
{
    return index < constants.dataSize && !constants.data.IsNull() ? constants.data.Get()[index] : 0.0f;
}
} // namespace

float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float* effective, float* cycles, bool negativeTime)
{
    // Tests the sign bit, so a speed of -0.0 counts as reverse as well.
    const bool reverse = std::signbit(speed);
    float whole = 0.0f;
    const float fraction = std::modf(normalizedTime + cycleOffset, &whole);
    *cycles = whole;
    const float clamped = std::clamp(normalizedTime, 0.0f, 1.0f);
    float t = loop ? fraction : clamped;
    // modf keeps the sign of its input, so a negative time leaves a negative fraction; adding 1
    // turns -0.25 into 0.75.
    if (loop && negativeTime)
        t = t + 1.0f;
    if (reverse)
        t = 1.0f - t;
    *effective = t;
    return startTime + (stopTime - startTime) * t;
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.GetCurveCount();
}

// Returns null if either allocation fails, and a record already allocated is freed first, so the
// caller has nothing to clean up.
ClipMemory* CreateClipMemory(const Clip& clip, int32_t wantedCount, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
    if (memory == nullptr)
        return nullptr;
    ClipMemory* clipMemory = new (memory) ClipMemory();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        void* keys = allocator.Allocate(size_t(streamed) * sizeof(StreamedKey), alignof(StreamedKey));
        if (keys == nullptr)
        {
            allocator.Free(clipMemory);
            return nullptr;
        }
        clipMemory->keys = static_cast<StreamedKey*>(keys);
        for (uint32_t i = 0; i < streamed; ++i)
            new (clipMemory->keys + i) StreamedKey();
        clipMemory->keyCount = streamed;
    }
    // Minus infinity is below any finite time, so the first sample does not return early as
    // already cached.
    clipMemory->cacheTime = kNegativeInfinity;
    // The wanted count covers the streamed and dense curves first. Wanting 10 values of a clip
    // with 4 streamed, 3 dense and 5 constant curves leaves 3 constants; a smaller request can
    // leave none.
    const int64_t constants = int64_t(wantedCount) - clip.m_DenseClip.m_CurveCount - streamed;
    clipMemory->constantCount = int32_t(std::clamp<int64_t>(constants, 0, clip.m_ConstantClip.dataSize));
    return clipMemory;
}

void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The keys are released first because their pointer is held in the record.
    ReleaseBlob(memory->keys, allocator);
    allocator.Free(memory);
}

// Both fields must go back together: with only the cursor reset, sampling at the cached time would
// return before reading anything.
void ResetClipMemory(ClipMemory& memory)
{
    memory.cacheTime = kNegativeInfinity;
    memory.cursor = 0;
}

ClipOutput* CreateClipOutput(uint32_t count, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
    if (memory == nullptr)
        return nullptr;
    ClipOutput* output = new (memory) ClipOutput();
    // A count of 0 gives a valid output without an array, which SampleClip treats as having no
    // room.
    if (count != 0)
    {
        void* values = allocator.Allocate(size_t(count) * sizeof(float), 4);
        if (values == nullptr)
        {
            allocator.Free(output);
            return nullptr;
        }
        std::memset(values, 0, size_t(count) * sizeof(float));
        output->values = static_cast<float*>(values);
        output->count = count;
    }
    return output;
}

ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator)
{
    return CreateClipOutput(GetClipCurveCount(clip), allocator);
}

void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    ReleaseBlob(output->values, allocator);
    allocator.Free(output);
}

// Walks the output with a moving pointer and the room left, so a short output cuts off the later
// curves and is never overrun.
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.values;
    uint32_t room = out != nullptr ? output.count : 0;
    const uint32_t streamed = std::min(clip.m_StreamedClip.curveCount, memory.keyCount);
    if (clip.m_StreamedClip.curveCount > 0)
    {
        AdvanceStream(clip, time, memory);
        const uint32_t n = std::min(streamed, room);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = EvaluateKey(memory.keys[i], time);
        // Curves the cache cannot hold (a memory of another clip) read 0.
        for (uint32_t i = n; i < std::min(clip.m_StreamedClip.curveCount, room); ++i)
            out[i] = 0.0f;
        // Advances by the clip's streamed count and not by what the memory could hold, so the
        // dense values keep their positions.
        const uint32_t used = std::min(clip.m_StreamedClip.curveCount, room);
        out += used;
        room -= used;
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0)
    {
        const DenseFrames frames = FindDenseFrames(dense, time);
        const uint32_t n = std::min(dense.m_CurveCount, room);
        for (uint32_t j = 0; j < n; ++j)
            out[j] = InterpolateDense(dense, frames, j);
        out += n;
        room -= n;
    }
    // The count fixed when the memory was created limits the constants; output entries after them
    // are left as they were.
    const uint32_t constants = std::min(uint32_t(std::max(memory.constantCount, 0)), room);
    for (uint32_t i = 0; i < constants; ++i)
        out[i] = ConstantValue(clip.m_ConstantClip, i);
}

// Gives one curve by its index in the clip's full numbering. A streamed index advances the shared
// memory for the other streamed curves too.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curveIndex)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (curveIndex < streamed)
    {
        AdvanceStream(clip, time, memory);
        return curveIndex < memory.keyCount ? EvaluateKey(memory.keys[curveIndex], time) : 0.0f;
    }
    // With 4 streamed and 3 dense curves, index 8 becomes 4 here, which is past the dense ones and
    // so reads constant 1. An index past the constants gives 0.
    const uint32_t denseIndex = curveIndex - streamed;
    if (denseIndex < clip.m_DenseClip.m_CurveCount)
        return InterpolateDense(clip.m_DenseClip, FindDenseFrames(clip.m_DenseClip, time), denseIndex);
    return ConstantValue(clip.m_ConstantClip, denseIndex - clip.m_DenseClip.m_CurveCount);
}
