#pragma once
// Sampling a muscle clip's curves: the mapping of a normalized play time to clip time
// (looping, cycle offset, reverse play), every curve at one time into a flat array, and one
// curve by index. Curves are numbered streamed first, then dense, then constant. The streamed
// part keeps a per-instance key cache (ClipMemory) so that a clip played forward reads each
// stream frame once; a backward jump rereads from the start. Clips are shared and only read;
// one ClipMemory and ClipOutput are sampled by one thread at a time. Stored data is not
// trusted: the stream reader stops at the end of the data, a key naming a curve past the
// streamed count is skipped, and dense frames past the sample array read 0.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <cstdint>

// One streamed curve's current cubic segment: value = ((a u + b) u + c) u + d, u = x − time.
struct StreamedKey
{
    float time = 0.0f;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

struct ClipMemory
{
    StreamedKey* keys = nullptr;
    uint32_t keyCount = 0;
    float cacheTime = 0.0f; // −∞ when created or reset
    uint32_t cursor = 0;    // byte position of the first unread frame
    int32_t constantCount = 0;
};

struct ClipOutput
{
    float* values = nullptr;
    uint32_t count = 0;
};

// Clip time of a normalized time; `effective` is the normalized time used, `cycles` the whole
// part of time + offset. `negativeTime` shifts a looped fraction in (−1, 0] to (0, 1].
float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float* effective, float* cycles, bool negativeTime);

uint32_t GetClipCurveCount(const Clip& clip);
// A key cache for the streamed curves; `wantedCount` curves are sampled (the constant ones
// past it are left out). Null when memory cannot be had.
ClipMemory* CreateClipMemory(const Clip& clip, int32_t wantedCount, BlobAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator);
// Forgets the cache: the next sample reads the stream from its start.
void ResetClipMemory(ClipMemory& memory);
ClipOutput* CreateClipOutput(uint32_t count, BlobAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator);

// Writes the streamed, dense and the memory's constant values from the start of the output
// (never past its count).
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve at the time; 0 for an index past the clip's curves.
float SampleClipCurve(const Clip& clip, float time, ClipMemory& memory, uint32_t curveIndex);
