/*
 * Stores keyframe curves and evaluates them as cubic Hermite segments between neighbouring keys. A
 * time outside the keys is clamped, repeated or mirrored by the wrap modes; the segment around the
 * result is then found and turned into polynomial coefficients. Evaluate and EvaluateClamp keep
 * those coefficients in separate caches, so that nearby times skip the search, while
 * EvaluateWithoutCache blends the two keys directly. The searches need keys sorted by time, and
 * the caches copy key data, so code that edits keys in place must call InvalidateCache afterwards.
 * Both cached methods write to the curve although they are const.
 */
#include "Runtime/Foundation/Math/AnimationCurve.h"

#include "Runtime/Foundation/Math/SteppedKey.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// A segment shorter than this divides by it when its cubic is built.
constexpr float kMinimumSegmentLength = 0.0001f;

// Rounding down rather than towards zero keeps times before the range correct: with keys from 0 to
// 2, t = -0.5 gives floor(-0.25) = -1 and so 1.5.
float WrapRepeat(float t, float begin, float end)
{
    const float length = end - begin;
    const float x = t - begin;
    return begin + (x - length * std::floor(x / length));
}

// Reduces to a period of two lengths, then folds the second half back. With keys from 0 to 2, t =
// 3 gives r = 3 and 2 - |3 - 2| = 1, and t = 3.5 gives 0.5: time runs backwards there.
float WrapPingPong(float t, float begin, float end)
{
    const float length = end - begin;
    const float x = t - begin;
    const float r = x - 2.0f * length * std::floor(x / (2.0f * length));
    return begin + (length - std::fabs(r - length));
}

// Into [begin, end]; a NaN stays NaN and is handled by the segment search.
float ClampInto(float t, float begin, float end)
{
    if (t < begin)
        return begin;
    if (t > end)
        return end;
    return t;
}

// Gives a value's floats as an array, so that the loops below treat a float, a vector and a
// quaternion alike, one component at a time.
template <class T> float* Components(T& v)
{
    return curve_detail::Components<T>::Ptr(v);
}
template <class T> const float* Components(const T& v)
{
    return curve_detail::Components<T>::Ptr(v);
}
} // namespace

// The position s runs from 0 at p0 to 1 at p1. The tangents m0 and m1 are slopes already
// multiplied by the segment's length. At s = 0.5 the weights are 0.5, 0.125, -0.125 and 0.5.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}

// Compares the wrap modes and the keys exactly, without a tolerance, so a curve that holds a NaN
// differs even from itself. The caches do not count.
template <class T> bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    if (m_Curve.size() != other.m_Curve.size() || m_PreInfinity != other.m_PreInfinity ||
        m_PostInfinity != other.m_PostInfinity)
        return false;
    constexpr int n = curve_detail::Components<T>::kCount;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& a = m_Curve[i];
        const Keyframe& b = other.m_Curve[i];
        if (a.time != b.time)
            return false;
        for (int c = 0; c < n; ++c)
            if (Components(a.value)[c] != Components(b.value)[c] ||
                Components(a.inSlope)[c] != Components(b.inSlope)[c] ||
                Components(a.outSlope)[c] != Components(b.outSlope)[c])
                return false;
    }
    return true;
}

// An empty curve gives an inverted range, so no time lies inside it; FindIndex relies on this.
template <class T> std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve[0].time, m_Curve.back().time};
}

// Inserts the key in time order and returns its index, or -1 with the curve unchanged when a key
// has exactly that time. The search needs keys that are already sorted.
template <class T> int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const Keyframe* position =
        std::lower_bound(m_Curve.begin(), m_Curve.end(), key,
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // Kept as an index because push_back may move the array and leave the pointer dangling.
    const size_t index = static_cast<size_t>(position - m_Curve.begin());
    if (index < m_Curve.size() && m_Curve[index].time == key.time)
        return -1;
    // push_back grows to twice the capacity or the needed size, whichever is larger.
    m_Curve.push_back(key);
    // Moves the appended key into place and shifts the later ones up by one: adding time 1.5 to
    // keys at 0, 1 and 2 gives index 2, and the key at 2 moves to index 3.
    std::rotate(m_Curve.begin() + index, m_Curve.end() - 1, m_Curve.end());
    return static_cast<int>(index);
}

template <class T> void AnimationCurveTpl<T>::RemoveKeys(iterator first, iterator last)
{
    InvalidateCache();
    m_Curve.erase(first, last);
}

template <class T> void AnimationCurveTpl<T>::Assign(const_iterator first, const_iterator last)
{
    m_Curve.assign(first, last);
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::ResizeUninitialized(int count)
{
    // A negative count is taken as 0; converted to size_t as it stands, -1 would become an
    // enormous size.
    m_Curve.resize_uninitialized(static_cast<size_t>(std::max(count, 0)));
}

// Restores the time order the binary searches need. Keys with equal times are all kept, in no
// particular order among themselves, whereas AddKey refuses a second key at the same time.
template <class T> void AnimationCurveTpl<T>::Sort()
{
    // A strict weak order even with NaN times (they sort last), so the sort stays inside the
    // array whatever the keys hold.
    std::sort(m_Curve.begin(), m_Curve.end(),
              [](const Keyframe& a, const Keyframe& b)
              {
                  const bool aNaN = std::isnan(a.time), bNaN = std::isnan(b.time);
                  if (aNaN || bNaN)
                      return !aNaN && bNaN;
                  return a.time < b.time;
              });
    InvalidateCache();
}

// Translates the stored mode to the public numbers 2, 4 and 8. InternalWrapMode takes every number
// but 2 and 4 as clamp, so a public 1 that is set reads back as 8.
template <class T> int AnimationCurveTpl<T>::PublicWrapMode(int internalMode)
{
    if (internalMode == kCurveWrapRepeat)
        return 2;
    if (internalMode == kCurveWrapPingPong)
        return 4;
    return 8;
}

template <class T> int AnimationCurveTpl<T>::InternalWrapMode(int publicMode)
{
    if (publicMode == 2)
        return kCurveWrapRepeat;
    if (publicMode == 4)
        return kCurveWrapPingPong;
    return kCurveWrapClamp;
}

template <class T> void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    m_PreInfinity = InternalWrapMode(mode);
    InvalidateCache();
}
template <class T> void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = InternalWrapMode(mode);
    InvalidateCache();
}
// Stores an internal mode as it is, without the translation SetPreInfinity makes; passing a public
// number here would select the wrong behaviour.
template <class T> void AnimationCurveTpl<T>::SetPreInfinityInternal(int mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}
template <class T> void AnimationCurveTpl<T>::SetPostInfinityInternal(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

// Both caches hold coefficients computed from the keys, and would go on answering with the old
// shape after a change.
template <class T> void AnimationCurveTpl<T>::InvalidateCache()
{
    m_EvaluationCache.Invalidate();
    m_ClampCache.Invalidate();
}

// Brings a time into the key range by the mode of the side it lies on. Needs at least one key. A
// time exactly on the first or last key is returned as it is.
template <class T> float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float begin = m_Curve[0].time;
    const float end = m_Curve.back().time;
    if (begin > t)
    {
        if (m_PreInfinity == kCurveWrapClamp)
            return begin;
        if (m_PreInfinity == kCurveWrapPingPong)
            return WrapPingPong(t, begin, end);
        return WrapRepeat(t, begin, end);
    }
    if (t > end)
    {
        if (m_PostInfinity == kCurveWrapClamp)
            return end;
        if (m_PostInfinity == kCurveWrapPingPong)
            return WrapPingPong(t, begin, end);
        return WrapRepeat(t, begin, end);
    }
    return t;
}

// With keys at 0, 1 and 2, t = 1 gives 1: a time on a key belongs to the segment that starts
// there. A time before the first key gives -1.
template <class T> int AnimationCurveTpl<T>::SearchForSegment(float t) const
{
    // Upper bound: the number of keys whose time is not above t, less one.
    const Keyframe* upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                             [](float value, const Keyframe& k) { return value < k.time; });
    return static_cast<int>(upper - m_Curve.begin()) - 1;
}

// Finds the keys on either side of t, trying the three segments at and next to the hint before the
// binary search, since successive samples tend to be close together. At the last key lhs and rhs
// are the same. Needs at least one key, or the clamp below would have an inverted range.
template <class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& hint, float t, int& lhs, int& rhs) const
{
    const int count = GetKeyCount();
    int found = -1;
    bool haveFound = false;
    // A hint left over from keys that were since removed is ignored.
    if (hint.index != -1 && hint.index >= 0 && hint.index < count)
    {
        const int h = hint.index;
        if (t > m_Curve[h].time)
        {
            // The first later key above t ends the segment: with keys at 0, 1, 2 and so on, hint 2
            // and t = 4.5, the key at 5 is found at i = 2, giving segment 4.
            for (int i = 0; i < 3 && !haveFound; ++i)
                if (h + i + 1 < count && t < m_Curve[h + i + 1].time)
                {
                    found = h + i;
                    haveFound = true;
                }
        }
        else
        {
            for (int i = 0; i < 3 && !haveFound; ++i)
                if (h - i >= 0 && t >= m_Curve[h - i].time)
                {
                    found = h - i;
                    haveFound = true;
                }
        }
    }
    if (!haveFound)
        found = SearchForSegment(t);
    // A time below the first key, a NaN time or NaN key times give -1 here: the segment
    // always lies inside the keys.
    lhs = std::clamp(found, 0, count - 1);
    rhs = std::min(lhs + 1, count - 1);
}

// Turns a segment into coefficients of a cubic in the time since its start, highest power first.
// The offset moves the cached span from key time to the caller's time, so a repeated curve can be
// read without wrapping again.
template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& left = m_Curve[static_cast<size_t>(lhs)];
    const Keyframe& right = m_Curve[static_cast<size_t>(rhs)];
    cache.index = lhs;
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;

    // Keys closer than the minimum, or lhs equal to rhs at the last key, would otherwise divide by
    // zero or nearly so.
    float dx = right.time - left.time;
    if (dx < kMinimumSegmentLength)
        dx = kMinimumSegmentLength;
    const float dx2 = dx * dx;
    const float dx3 = dx2 * dx;

    constexpr int n = curve_detail::Components<T>::kCount;
    // Settled over all components before any is built: for types that step as a whole, one stepped
    // component makes every component hold the left key's value.
    bool anyStepped = false;
    for (int c = 0; c < n; ++c)
        if (SteppedKey::IsStepped(Components(left.outSlope)[c], Components(right.inSlope)[c]))
            anyStepped = true;
    for (int c = 0; c < n; ++c)
    {
        const float p0 = Components(left.value)[c];
        const float out = Components(left.outSlope)[c];
        const bool stepped = curve_detail::Components<T>::kStepsWhole
                                 ? anyStepped
                                 : SteppedKey::IsStepped(out, Components(right.inSlope)[c]);
        // A stepped component keeps only the constant term and so holds the left value through the
        // segment.
        if (stepped)
        {
            Components(cache.coeff[0])[c] = 0.0f;
            Components(cache.coeff[1])[c] = 0.0f;
            Components(cache.coeff[2])[c] = 0.0f;
            Components(cache.coeff[3])[c] = p0;
            continue;
        }
        // Keys (0, 0) and (2, 4) with flat slopes give dy = 4, a cubic term of -8 / 8 = -1 and a
        // square term of 12 / 4 = 3; at t = 1 the result is -1 + 3 = 2, halfway up.
        const float dy = Components(right.value)[c] - p0;
        const float m1 = out * dx;
        const float m2 = Components(right.inSlope)[c] * dx;
        Components(cache.coeff[0])[c] = (m1 + m2 - dy - dy) / dx3;
        Components(cache.coeff[1])[c] = (3.0f * dy - 2.0f * m1 - m2) / dx2;
        Components(cache.coeff[2])[c] = out;
        Components(cache.coeff[3])[c] = p0;
    }
}

namespace
{
template <class T> T EvaluateCubic(const typename AnimationCurveTpl<T>::Cache& cache, float t)
{
    const float d = t - cache.time;
    T result = curve_detail::Components<T>::Zero();
    constexpr int n = curve_detail::Components<T>::kCount;
    for (int c = 0; c < n; ++c)
        Components(result)[c] = ((Components(cache.coeff[0])[c] * d + Components(cache.coeff[1])[c]) * d +
                                 Components(cache.coeff[2])[c]) *
                                    d +
                                Components(cache.coeff[3])[c];
    return result;
}

// Makes a span on which the cubic yields one value. The segment index is left alone, so it can
// still serve as a hint for the next search.
template <class Cache, class T> void SetConstant(Cache& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = curve_detail::Components<T>::Zero();
    cache.coeff[3] = value;
}
} // namespace

// Evaluates with the wrap modes. Clamped and repeated times fill the cache and are read through
// the cubic; ping-pong goes to EvaluateWithoutCache, because on the mirrored half time runs
// backwards and a shifted segment would not fit.
template <class T> T AnimationCurveTpl<T>::Evaluate(float t) const
{
    const int count = GetKeyCount();
    // One key is a constant whatever the wrap modes, and has no segment to cache.
    if (count == 1)
        return m_Curve[0].value;
    if (m_EvaluationCache.Serves(t))
        return EvaluateCubic<T>(m_EvaluationCache, t);
    if (count == 0)
        return curve_detail::Components<T>::Zero();

    const float begin = m_Curve[0].time;
    const float end = m_Curve.back().time;
    int lhs = 0, rhs = 0;
    // The last key's own time already counts as past the end, so a repeating curve from 0 to 2
    // starts over at t = 2 and takes the first key's value.
    if (t >= end)
    {
        if (m_PostInfinity == kCurveWrapClamp)
            SetConstant(m_EvaluationCache, end, kInfinity, m_Curve.back().value);
        else if (m_PostInfinity == kCurveWrapRepeat)
        {
            const float w = ClampInto(WrapRepeat(t, begin, end), begin, end);
            FindIndexForSampling(m_EvaluationCache, w, lhs, rhs);
            // With two keys at 0 and 2, t = 5 wraps to w = 1 and the offset is 4: the segment is
            // cached as 4 to 6, and 5.5 then reads it 1.5 after its start.
            CalculateCacheData(m_EvaluationCache, lhs, rhs, t - w);
        }
        else
        {
            T output;
            EvaluateWithoutCache(t, output);
            return output;
        }
    }
    else if (t < begin)
    {
        // The constant span reaches from 1000 before t up to the first key, so times a little
        // earlier fall inside it too.
        if (m_PreInfinity == kCurveWrapClamp)
            SetConstant(m_EvaluationCache, t - 1000.0f, begin, m_Curve[0].value);
        else if (m_PreInfinity == kCurveWrapRepeat)
        {
            const float w = ClampInto(WrapRepeat(t, begin, end), begin, end);
            FindIndexForSampling(m_EvaluationCache, w, lhs, rhs);
            CalculateCacheData(m_EvaluationCache, lhs, rhs, t - w);
        }
        else
        {
            T output;
            EvaluateWithoutCache(t, output);
            return output;
        }
    }
    else
    {
        FindIndexForSampling(m_EvaluationCache, t, lhs, rhs);
        CalculateCacheData(m_EvaluationCache, lhs, rhs, 0.0f);
    }
    return EvaluateCubic<T>(m_EvaluationCache, t);
}

// Holds the end values outside the keys whatever the wrap modes are. It needs its own cache: the
// constant span stored past the end would give Evaluate the wrong answer on a repeating curve.
template <class T> T AnimationCurveTpl<T>::EvaluateClamp(float t) const
{
    const int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    if (m_ClampCache.Serves(t))
        return EvaluateCubic<T>(m_ClampCache, t);
    // Callers test IsValid first; an empty curve answers zero as Evaluate does.
    if (count == 0)
        return curve_detail::Components<T>::Zero();
    const float begin = m_Curve[0].time;
    const float end = m_Curve.back().time;
    // Strictly greater, so the last key's own time takes the segment path, where lhs equals rhs
    // and the cubic yields that key's value.
    if (t > end)
        SetConstant(m_ClampCache, end, kInfinity, m_Curve.back().value);
    else if (t < begin)
        SetConstant(m_ClampCache, t - 1000.0f, begin, m_Curve[0].value);
    else
    {
        int lhs = 0, rhs = 0;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return EvaluateCubic<T>(m_ClampCache, t);
}

// Evaluates one time from the keys alone. The evaluation cache serves only as a search hint and is
// not changed, so a stray sample does not displace the segment Evaluate is working through.
template <class T> void AnimationCurveTpl<T>::EvaluateWithoutCache(float t, T& output) const
{
    const int count = GetKeyCount();
    if (count == 0)
    {
        output = curve_detail::Components<T>::Zero();
        return;
    }
    if (count == 1)
    {
        output = m_Curve[0].value;
        return;
    }
    // Rounding in the wrap can land marginally outside the key range.
    const float w = ClampInto(WrapTime(t), m_Curve[0].time, m_Curve.back().time);
    int lhs = 0, rhs = 0;
    FindIndexForSampling(m_EvaluationCache, w, lhs, rhs);
    const Keyframe& left = m_Curve[static_cast<size_t>(lhs)];
    const Keyframe& right = m_Curve[static_cast<size_t>(rhs)];
    const float dx = right.time - left.time;
    constexpr int n = curve_detail::Components<T>::kCount;
    output = curve_detail::Components<T>::Zero();
    for (int c = 0; c < n; ++c)
    {
        float s = 0.0f, m0 = 0.0f, m1 = 0.0f;
        // Keys at the same time leave s and the tangents at 0, which gives the left key's value
        // instead of a division by zero.
        if (dx != 0.0f)
        {
            s = (w - left.time) / dx;
            m0 = Components(left.outSlope)[c] * dx;
            m1 = Components(right.inSlope)[c] * dx;
        }
        Components(output)[c] =
            HermiteInterpolate(s, Components(left.value)[c], m0, m1, Components(right.value)[c]);
    }
    // Stepped segments are dealt with after the blend here, whereas CalculateCacheData builds them
    // as constants.
    ApplySteppedValue(left, right, output);
}

// Returns the segment that strictly contains t, or -1 at or beyond either end and for fewer than
// two keys. With keys at 0, 1 and 2, t = 1 gives 0: unlike in SearchForSegment, a time on a key
// belongs to the segment that ends there.
template <class T> int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const std::pair<float, float> range = GetRange();
    if (t <= range.first || t >= range.second || GetKeyCount() < 2)
        return -1;
    const Keyframe* lower = std::lower_bound(m_Curve.begin(), m_Curve.end(), t,
                                             [](const Keyframe& k, float value) { return k.time < value; });
    return std::clamp(static_cast<int>(lower - m_Curve.begin()) - 1, 0, GetKeyCount() - 2);
}

// Returns -1 only for fewer than two keys; times outside the range get the first or last segment.
// The hint is tried only when three more keys lie on the side of t, so the loops need no bounds
// test.
template <class T> int AnimationCurveTpl<T>::FindIndex(const Cache& hint, float t) const
{
    const int count = GetKeyCount();
    if (count < 2)
        return -1;
    const int h = hint.index;
    if (h != -1 && h >= 0 && h < count)
    {
        if (t > m_Curve[h].time && h + 3 < count)
        {
            for (int i = 0; i < 3; ++i)
                if (t < m_Curve[h + i + 1].time)
                    return h + i;
        }
        else if (t <= m_Curve[h].time && h - 3 >= 0)
        {
            // With keys at 0, 1, 2 and so on, hint 5 and t = 3.5, the key at 4 is not below t but
            // the key at 3 is, so the segment is 3.
            for (int i = 0; i < 3; ++i)
                if (t > m_Curve[h - i - 1].time)
                    return h - i - 1;
        }
    }
    const Keyframe* lower = std::lower_bound(m_Curve.begin(), m_Curve.end(), t,
                                             [](const Keyframe& k, float value) { return k.time < value; });
    return std::clamp(static_cast<int>(lower - m_Curve.begin()) - 1, 0, count - 2);
}

// Stretches the curve along time. Slopes are value per time and are divided to keep the shape:
// with scale 2, a key at time 1 with slope 4 moves to time 2 with slope 2. The scale must be
// positive, since 0 divides by zero and a negative one reverses the key order.
void ScaleCurveTime(AnimationCurveTpl<float>& curve, float scale)
{
    for (KeyframeTpl<float>& key : curve)
    {
        key.time *= scale;
        key.inSlope /= scale;
        key.outSlope /= scale;
    }
    curve.InvalidateCache();
}

// The member templates are defined in this source file, so only the types instantiated here can be
// linked from elsewhere; a further value type needs its own line.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
