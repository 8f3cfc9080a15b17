// Reads a keyed curve of each value type from arbitrary bytes, as a file holds it (key count,
// keys, the two wrap modes), then evaluates it at the times the rest of the input gives and
// edits it. Key times may be unsorted, repeated, infinite or NaN and the wrap modes any
// value: no evaluation, lookup or edit may read outside the keys.
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
template <class T> void Exercise(const uint8_t* data, size_t size, bool swap)
{
    MemoryCacheReader cacher(data, size);
    AnimationCurveTpl<T> curve;
    size_t end = 0;
    if (swap)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        reader.Transfer(curve, "curve");
        end = reader.GetCachedReader().End();
    }
    else
    {
        StreamedBinaryRead<false> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        reader.Transfer(curve, "curve");
        end = reader.GetCachedReader().End();
    }
    if (static_cast<size_t>(curve.GetKeyCount()) > size)
        abort();
    const int count = curve.GetKeyCount();
    auto check = [&](const typename AnimationCurveTpl<T>::Cache& cache)
    {
        if (count > 0 && cache.time != std::numeric_limits<float>::infinity() &&
            (cache.index < 0 || cache.index >= count))
            abort();
    };
    // The bytes after the curve are evaluation times, each used twice (cached and not).
    for (size_t at = end < size ? end : size; at + 4 <= size; at += 4)
    {
        float t;
        std::memcpy(&t, data + at, 4);
        curve.Evaluate(t);
        curve.Evaluate(t);
        curve.EvaluateClamp(t);
        check(curve.GetEvaluationCache());
        check(curve.GetClampCache());
        const int index = curve.FindIndex(t);
        if (index < -1 || (index >= 0 && index > count - 2))
            abort();
        const int hinted = curve.FindIndex(curve.GetEvaluationCache(), t);
        if (hinted < -1 || (hinted >= 0 && hinted > count - 2))
            abort();
    }
    curve.Sort();
    KeyframeTpl<T> key(0.5f, curve_detail::Components<T>::Zero());
    curve.AddKey(key);
    curve.Evaluate(0.25f);
    curve.EvaluateClamp(0.75f);
    if (curve.GetKeyCount() > 1)
        curve.RemoveKeys(curve.begin(), curve.begin() + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the value type and the byte order.
    const uint8_t options = data[0];
    const bool swap = (options & 1) != 0;
    switch ((options >> 1) % 3)
    {
    case 0:
        Exercise<float>(data + 1, size - 1, swap);
        break;
    case 1:
        Exercise<Vector3f>(data + 1, size - 1, swap);
        break;
    default:
        Exercise<Quaternionf>(data + 1, size - 1, swap);
        break;
    }
    return 0;
}
