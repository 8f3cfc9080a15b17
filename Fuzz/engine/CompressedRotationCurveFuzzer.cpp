// Reads a compressed rotation curve from arbitrary bytes, as a compressed clip stores it (path,
// packed key-time deltas, packed quaternions, packed slopes, wrap modes), and decompresses it.
// Counts and bit sizes need not fit their bytes: a curve is either refused or decoded into
// exactly its key count, with finite key values, and evaluating it reads only its keys.
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
template <bool kSwap> size_t Read(const uint8_t* data, size_t size, CompressedAnimationCurve& stored)
{
    MemoryCacheReader cacher(data, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    reader.Transfer(stored, "curve");
    return reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the byte order.
    const bool swap = (data[0] & 1) != 0;
    ++data;
    --size;
    CompressedAnimationCurve stored;
    const size_t end = swap ? Read<true>(data, size, stored) : Read<false>(data, size, stored);

    std::string path = "unchanged";
    AnimationCurveQuat curve;
    if (!stored.DecompressQuatCurve(path, curve))
    {
        if (path != "unchanged" || curve.GetKeyCount() != 0)
            abort(); // a refused curve leaves its outputs as they were
        return 0;
    }
    if (uint32_t(curve.GetKeyCount()) != stored.m_Times.m_NumItems || path != stored.m_Path)
        abort();
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const Quaternionf& q = curve.GetKey(i).value;
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
            abort(); // packed quaternions always decode to finite components
    }
    // The bytes after the curve are evaluation times.
    for (size_t at = end < size ? end : size; at + 4 <= size; at += 4)
    {
        float t;
        std::memcpy(&t, data + at, 4);
        curve.Evaluate(t);
        curve.EvaluateClamp(t);
    }

    return 0;
}
