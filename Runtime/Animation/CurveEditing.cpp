/*
 * Edits keyframe curves: it samples whole keys between two others, cuts out time ranges, merges
 * float curves into vector or quaternion curves and recomputes tangents. The work goes lane by
 * lane, so one template serves the different value types. Cutting and merging rely on
 * EvaluateKeyBetween, which yields slopes along with the value so that an inserted key keeps the
 * curve's shape. Code that writes keys directly invalidates the curve's evaluation cache
 * afterwards.
 */
#include "Runtime/Animation/CurveEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
template <class T> using Lanes = curve_detail::Components<T>;

// A slope of positive infinity marks a stepped segment, which holds its left value.
const float kSteppedSlope = std::numeric_limits<float>::infinity();
const float kMergeTimeTolerance = 0.000002f;

// Cubic Hermite on the unit interval; m0 and m1 must already be scaled by the segment length. With
// p0 = 0, p1 = 1 and flat ends, u = 0.5 gives 0.75 - 0.25 = 0.5.
float HermiteValue(float u, float p0, float m0, float m1, float p1)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float a = (u3 - 2.0f * u2 + u) * m0;
    const float b = (2.0f * u3 - 3.0f * u2 + 1.0f) * p0;
    const float c = (u3 - u2) * m1;
    const float d = (3.0f * u2 - 2.0f * u3) * p1;
    return a + b + c + d;
}

// For quaternions a negative result means the two lie in opposite hemispheres, which is what the
// callers test.
template <class T> float Dot(const T& a, const T& b)
{
    const float* pa = Lanes<T>::Ptr(a);
    const float* pb = Lanes<T>::Ptr(b);
    float sum = 0.0f;
    for (int i = 0; i < Lanes<T>::kCount; ++i)
        sum += pa[i] * pb[i];
    return sum;
}

// A quaternion with all lanes negated is still the same rotation, so callers may flip the sign to
// suit a neighbour.
template <class T> void Negate(T& value)
{
    float* p = Lanes<T>::Ptr(value);
    for (int i = 0; i < Lanes<T>::kCount; ++i)
        p[i] = -p[i];
}

// tangent = (1 - w) / 2 × next + (1 + w) / 2 × previous, lane by lane, with each slope 0 when
// its time step is not above 0.00001.
template <class T>
void SetBlendedTangent(KeyframeTpl<T>& key, const KeyframeTpl<T>& previous, const KeyframeTpl<T>& next,
                       float weight)
{
    const float dtPrevious = key.time - previous.time;
    const float dtNext = next.time - key.time;
    const float* pv = Lanes<T>::Ptr(previous.value);
    const float* kv = Lanes<T>::Ptr(key.value);
    const float* nv = Lanes<T>::Ptr(next.value);
    float* in = Lanes<T>::Ptr(key.inSlope);
    float* out = Lanes<T>::Ptr(key.outSlope);
    for (int l = 0; l < Lanes<T>::kCount; ++l)
    {
        // Keys at almost the same time would divide by nearly zero, so that side contributes 0.
        const float previousSlope = std::fabs(dtPrevious) > 0.00001f ? (kv[l] - pv[l]) / dtPrevious : 0.0f;
        const float nextSlope = std::fabs(dtNext) > 0.00001f ? (nv[l] - kv[l]) / dtNext : 0.0f;
        // Weight 0 averages both sides, 1 takes the previous slope alone and -1 the next. Slopes 2
        // before and 4 after give 3 at weight 0.
        const float tangent = (1.0f - weight) / 2.0f * nextSlope + (1.0f + weight) / 2.0f * previousSlope;
        in[l] = tangent;
        out[l] = tangent;
    }
}

// F's value and slopes at time t, as the merge reads them.
KeyframeFloat SampleForMerge(const AnimationCurve& source, float t)
{
    KeyframeFloat result(t, 0.0f);
    const int count = source.GetKeyCount();
    if (count == 0)
        return result;
    // The segment search below needs two keys, so a single key is treated as a constant.
    if (count == 1)
    {
        result.value = source.GetKey(0).value;
        return result;
    }
    const int j = source.FindIndex(source.GetEvaluationCache(), t);
    const KeyframeFloat& a = source.GetKey(j);
    const KeyframeFloat& b = source.GetKey(j + 1);
    // Near an existing key its stored form is returned. Interpolation gives one slope for both
    // sides and would lose a key whose in and out slopes differ.
    if (std::fabs(t - a.time) <= kMergeTimeTolerance)
        return a;
    if (std::fabs(t - b.time) <= kMergeTimeTolerance)
        return b;
    return EvaluateKeyBetween(a, b, t);
}
} // namespace

// The slope is relative to u, not time, so callers divide by the segment length. With p0 = 0, p1 =
// 1 and flat ends, u = 0.5 gives 1.5, or 0.75 in a segment of length 2.
float HermiteDerivative(float u, float p0, float m0, float m1, float p1)
{
    const float u2 = u * u;
    const float a = (3.0f * u2 - 4.0f * u + 1.0f) * m0;
    const float b = (6.0f * u2 - 6.0f * u) * p0;
    const float c = (3.0f * u2 - 2.0f * u) * m1;
    const float d = (6.0f * u - 6.0f * u2) * p1;
    return a + b + c + d;
}

// Reads and writes four floats regardless of the value type, so both arrays need room for four.
void DivideOrZero(const float* values, float d, float* out)
{
    const bool divide = std::fabs(d) > 0.00001f;
    for (int i = 0; i < 4; ++i)
        out[i] = divide ? values[i] / d : 0.0f;
}

// Builds the key that lies at x on the segment from k0 to k1. A Hermite segment is fixed by its
// end values and slopes, so splitting it at this key leaves the shape as it was.
template <class T>
KeyframeTpl<T> EvaluateKeyBetween(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float x)
{
    const float dt = k1.time - k0.time;
    const float u = (x - k0.time) / dt;
    // Outside the segment the nearer end's value is held. The small margin lets times that miss an
    // end by rounding still be interpolated.
    if (u < -0.00001f || u > 1.00001f)
    {
        KeyframeTpl<T> end(x, u < -0.00001f ? k0.value : k1.value);
        return end;
    }
    KeyframeTpl<T> result;
    result.time = x;
    const float* p0 = Lanes<T>::Ptr(k0.value);
    const float* p1 = Lanes<T>::Ptr(k1.value);
    const float* out0 = Lanes<T>::Ptr(k0.outSlope);
    const float* in1 = Lanes<T>::Ptr(k1.inSlope);
    float* value = Lanes<T>::Ptr(result.value);
    float* in = Lanes<T>::Ptr(result.inSlope);
    float* out = Lanes<T>::Ptr(result.outSlope);
    for (int l = 0; l < Lanes<T>::kCount; ++l)
    {
        // One infinite slope on either side makes this lane stepped. It is kept out of the Hermite
        // sums, which infinity would spoil, while the other lanes still interpolate.
        if (out0[l] == kSteppedSlope || in1[l] == kSteppedSlope)
        {
            value[l] = p0[l];
            in[l] = out[l] = kSteppedSlope;
            continue;
        }
        // Stored slopes are per unit of time, but the Hermite form wants them per segment.
        const float m0 = out0[l] * dt;
        const float m1 = in1[l] * dt;
        // On a very short segment a fixed slope replaces the division by nearly zero.
        const float slope =
            dt > 1.745329237161969e-7f ? HermiteDerivative(u, p0[l], m0, m1, p1[l]) / dt : 5729578.0f;
        value[l] = HermiteValue(u, p0[l], m0, m1, p1[l]);
        in[l] = out[l] = slope;
    }
    return result;
}

// Writes a float curve into one lane of a wider curve. The target first gains a key wherever the
// source has one, then each target key takes this lane from the source. Target keys at 0 and 1
// with source keys at 0 and 0.5 end up as 0, 0.5 and 1.
template <class T>
void MergeFloatCurveIntoComponent(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target)
{
    if (component < 0 || component >= Lanes<T>::kCount)
        return;
    // The infinity modes belong to the whole curve, so only the source of lane 0 decides them.
    if (component == 0)
    {
        target.SetPreInfinity(source.GetPreInfinity());
        target.SetPostInfinity(source.GetPostInfinity());
    }
    // The first curve merged supplies the key times; the other lanes stay zero until their own
    // curves are merged.
    if (target.GetKeyCount() == 0)
    {
        for (const KeyframeFloat& k : source)
        {
            KeyframeTpl<T> key(k.time, Lanes<T>::Zero());
            Lanes<T>::Ptr(key.value)[component] = k.value;
            Lanes<T>::Ptr(key.inSlope)[component] = k.inSlope;
            Lanes<T>::Ptr(key.outSlope)[component] = k.outSlope;
            target.GetKeys().push_back(key);
        }
        target.InvalidateCache();
        return;
    }
    for (const KeyframeFloat& k : source)
    {
        // A single key is a constant, so a copy at the new time keeps the other lanes' value.
        if (target.GetKeyCount() == 1)
        {
            KeyframeTpl<T> copy = target.GetKey(0);
            copy.time = k.time;
            target.AddKey(copy);
            continue;
        }
        // The new key is sampled from the target itself to preserve the other lanes. A key already
        // within the tolerance is reused instead.
        const int i = target.FindIndex(target.GetEvaluationCache(), k.time);
        const KeyframeTpl<T> a = target.GetKey(i);
        const KeyframeTpl<T> b = target.GetKey(i + 1);
        if (std::fabs(k.time - a.time) > kMergeTimeTolerance &&
            std::fabs(k.time - b.time) > kMergeTimeTolerance)
            target.AddKey(EvaluateKeyBetween(a, b, k.time));
    }
    // This has to follow the insertions, so that old and new keys alike get their value in this
    // lane.
    for (KeyframeTpl<T>& key : target)
    {
        const KeyframeFloat sample = SampleForMerge(source, key.time);
        Lanes<T>::Ptr(key.value)[component] = sample.value;
        Lanes<T>::Ptr(key.inSlope)[component] = sample.inSlope;
        Lanes<T>::Ptr(key.outSlope)[component] = sample.outSlope;
    }
    target.InvalidateCache();
}

// Keys must be sorted by time. Ties go to the earlier key: with keys at 0 and 1, time 0.5 gives
// index 0. Times beyond the ends give the end keys, and an empty curve gives -1.
template <class T> int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float t)
{
    const int count = curve.GetKeyCount();
    const KeyframeTpl<T>* first = curve.begin();
    const KeyframeTpl<T>* found = std::lower_bound(
        first, curve.end(), t, [](const KeyframeTpl<T>& k, float value) { return k.time < value; });
    if (found == curve.end())
        return count - 1;
    const int i = int(found - first);
    const float before = curve.GetKey(i == 0 ? 0 : i - 1).time;
    if (std::fabs(curve.GetKey(i).time - t) < std::fabs(before - t))
        return i;
    return i == 0 ? 0 : i - 1;
}

// Keeps the keys inside the range and adds one at each border. With keys at 0, 1, 2 and 3, a cut
// from 0.5 to 2.2 collects 0.5, 1, 2 and 2.2, which are stored as 0, 0.5, 1.5 and 1.7.
template <class T>
bool CutCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start,
                   float stop)
{
    if (source.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = source.GetRange();
    const float a = std::clamp(start, range.first, range.second);
    const float b = std::clamp(stop, range.first, range.second);
    int i0 = FindNearestKeyIndex(source, a);
    int i1 = FindNearestKeyIndex(source, b);
    // A single-key source ends here too, because both limits clamp to its time; segmentKey can
    // thus count on two keys.
    if (std::fabs(a - b) <= 0.001f)
        return false;
    // The key at t of the segment holding t (the clamped segment search).
    auto segmentKey = [&](float t)
    {
        const int left = source.FindIndex(source.GetEvaluationCache(), t);
        return EvaluateKeyBetween(source.GetKey(left), source.GetKey(left + 1), t);
    };
    std::vector<KeyframeTpl<T>> keys;
    keys.reserve(size_t(std::max(i1 - i0, 0) + 3));
    KeyframeTpl<T> firstKey;
    // A key within 0.001 of the border is taken as it is, with its own slopes. Moving i0 past it
    // keeps the loop from adding it twice.
    if (std::fabs(a - source.GetKey(i0).time) <= 0.001f)
    {
        firstKey = source.GetKey(i0);
        ++i0;
    }
    else
    {
        firstKey = segmentKey(a);
        // The nearest key may lie on either side of the border; one before it falls outside the
        // cut and is skipped.
        if (a > source.GetKey(i0).time)
            ++i0;
    }
    KeyframeTpl<T> lastKey;
    if (std::fabs(b - source.GetKey(i1).time) <= 0.001f)
        lastKey = source.GetKey(i1);
    else
    {
        lastKey = segmentKey(b);
        // The copy loop stops before i1, so a nearest key that lies before the border needs the
        // limit moved one further.
        if (b > source.GetKey(i1).time)
            ++i1;
    }
    keys.push_back(firstKey);
    for (int i = i0; i < i1; ++i)
        keys.push_back(source.GetKey(i));
    keys.push_back(lastKey);
    // The shift uses start, not the clamped time: starting at -1 with the first key at 0 puts that
    // key at 1.
    for (KeyframeTpl<T>& key : keys)
        key.time -= start;
    // The source is not read after this point, so both arguments may be the same curve.
    destination.Assign(keys.data(), keys.data() + keys.size());
    destination.InvalidateCache();
    return true;
}

template <class T> void SmoothKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight)
{
    const int count = curve.GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    KeyframeTpl<T>& key = curve.GetKey(index);
    // An end key has one neighbour and gets the slope of that segment; weight has no effect on it.
    if (index == 0 || index == count - 1)
    {
        const KeyframeTpl<T>& a = curve.GetKey(index == 0 ? 0 : count - 2);
        const KeyframeTpl<T>& b = curve.GetKey(index == 0 ? 1 : count - 1);
        const float dt = b.time - a.time;
        const float* av = Lanes<T>::Ptr(a.value);
        const float* bv = Lanes<T>::Ptr(b.value);
        T tangent = Lanes<T>::Zero();
        float* tp = Lanes<T>::Ptr(tangent);
        for (int l = 0; l < Lanes<T>::kCount; ++l)
            tp[l] = (bv[l] - av[l]) / dt;
        key.inSlope = tangent;
        key.outSlope = tangent;
    }
    else
    {
        const KeyframeTpl<T> previous = curve.GetKey(index - 1);
        const KeyframeTpl<T> next = curve.GetKey(index + 1);
        SetBlendedTangent(key, previous, next, weight);
    }
    curve.InvalidateCache();
}

void SmoothTangents(AnimationCurve& curve, int index, float weight)
{
    SmoothKeyTangents(curve, index, weight);
}

template <class T> void SmoothLoopKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight)
{
    const int count = curve.GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    // Wrapping steps over the key at the other end, which stands for the same point of the loop.
    // With 5 keys, key 0 looks back to key 3 and key 4 looks ahead to key 1.
    int previous = index == 0 ? count - 2 : index - 1;
    int next = index == count - 1 ? 1 : index + 1;
    if (index == 0)
        next = 1;
    const KeyframeTpl<T> p = curve.GetKey(previous);
    const KeyframeTpl<T> n = curve.GetKey(next);
    SetBlendedTangent(curve.GetKey(index), p, n, weight);
    curve.InvalidateCache();
}

// Repeats the first key's value at the given time. That time should lie after the existing keys,
// because the last index is then smoothed as the closing key.
template <class T> void AddLoopKey(AnimationCurveTpl<T>& curve, float time)
{
    if (curve.GetKeyCount() == 0)
        return;
    KeyframeTpl<T> key = curve.GetKey(0);
    key.time = time;
    key.inSlope = key.outSlope;
    curve.AddKey(key);
    SmoothLoopKeyTangents(curve, 0, 0.0f);
    SmoothLoopKeyTangents(curve, curve.GetKeyCount() - 1, 0.0f);
}

void CloseRotationLoop(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    AnimationCurveQuat::Keyframe& lastKey = curve.GetKey(count - 1);
    // Brings the last key into its predecessor's hemisphere, so interpolation between them takes
    // the short way round.
    if (Dot(curve.GetKey(count - 2).value, lastKey.value) < 0.0f)
        Negate(lastKey.value);
    SmoothLoopKeyTangents(curve, count - 1, 0.0f);
}

void EnsureQuaternionCurveContinuity(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    // The chain starts from the last key's value, so the first key is aligned with the end of the
    // curve and each later key with the one before it.
    Quaternionf reference = curve.GetKey(count - 1).value;
    for (int i = 0; i < count; ++i)
    {
        Quaternionf& value = curve.GetKey(i).value;
        if (Dot(reference, value) < 0.0f)
            Negate(value);
        reference = value;
    }
    // Tangents come second because flipping a sign changes the differences they are computed from.
    for (int i = 0; i < count; ++i)
        SmoothKeyTangents(curve, i, 0.0f);
    curve.InvalidateCache();
}

int MoveCurveKey(AnimationCurve& curve, int index, KeyframeFloat key)
{
    if (index < 0 || index >= curve.GetKeyCount())
        return -1;
    const float oldTime = curve.GetKey(index).time;
    // The key is taken out first so that it cannot collide with itself in the search below.
    curve.RemoveKeys(curve.begin() + index, curve.begin() + index + 1);
    const int s = curve.FindIndex(key.time);
    if (s >= 0)
    {
        const int last = curve.GetKeyCount() - 1;
        bool near = std::fabs(curve.GetKey(last).time - key.time) < 0.00001f;
        for (int k = s - 1; k <= s + 1 && !near; ++k)
            if (k >= 0 && k <= last && std::fabs(curve.GetKey(k).time - key.time) < 0.00001f)
                near = true;
        // Another key already sits at the wanted time, so the key returns to its old time but
        // keeps its new value and slopes.
        if (near)
            key.time = oldTime;
    }
    return curve.AddKey(key);
}

int AddKeySmoothTangents(AnimationCurve& curve, float time, float value)
{
    const int index = curve.AddKey(KeyframeFloat(time, value));
    if (index < 0)
        return -1;
    // The neighbours' tangents depend on the new key as well, so all three are recomputed.
    if (index > 0)
        SmoothKeyTangents(curve, index - 1, 0.0f);
    SmoothKeyTangents(curve, index, 0.0f);
    if (index + 1 < curve.GetKeyCount())
        SmoothKeyTangents(curve, index + 1, 0.0f);
    return index;
}

// The template bodies are in this source file, so a value type used elsewhere must be instantiated
// here to link.
#define ZELVA_INSTANTIATE_CURVE_EDITING(T)                                                                   \
    template KeyframeTpl<T> EvaluateKeyBetween(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);         \
    template bool CutCurveRange(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);           \
    template int FindNearestKeyIndex(const AnimationCurveTpl<T>&, float);                                    \
    template void SmoothKeyTangents(AnimationCurveTpl<T>&, int, float);                                      \
    template void SmoothLoopKeyTangents(AnimationCurveTpl<T>&, int, float);                                  \
    template void AddLoopKey(AnimationCurveTpl<T>&, float);
ZELVA_INSTANTIATE_CURVE_EDITING(float)
ZELVA_INSTANTIATE_CURVE_EDITING(Vector3f)
ZELVA_INSTANTIATE_CURVE_EDITING(Quaternionf)
#undef ZELVA_INSTANTIATE_CURVE_EDITING
template void MergeFloatCurveIntoComponent(const AnimationCurve&, int, AnimationCurveVec3&);
// Merging is instantiated for the multi-lane types alone, as its source is already a float curve.
template void MergeFloatCurveIntoComponent(const AnimationCurve&, int, AnimationCurveQuat&);
