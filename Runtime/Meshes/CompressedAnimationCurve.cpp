#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/MeshCompression.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
void CopyQuaternion(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const std::string& path, const AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    float start = 0.0f;
    for (int i = 0; i < count; ++i)
        start = std::min(start, curve.GetKey(i).time);
    std::vector<uint32_t> deltas(static_cast<size_t>(count), 0u);
    int32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        // Extended precision: a time decoded from n hundredths is the float nearest n / 100,
        // which may lie just below it, and compresses to n - 1 (not back to n as float
        // arithmetic would round it).
        const long double offset = (long double)curve.GetKey(i).time - (long double)start;
        const int32_t quantised = int32_t(offset * 100.0L);
        deltas[size_t(i)] = uint32_t(quantised - previous);
        previous = quantised;
    }
    PackInts(m_Times, deltas.data(), deltas.size());

    std::vector<Quaternionf> values(static_cast<size_t>(count));
    bool sameSlopes = true;
    std::vector<float> slopes(size_t(count) * 8, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
        values[size_t(i)] = key.value;
        CopyQuaternion(key.inSlope, &slopes[size_t(i) * 4]);
        CopyQuaternion(key.outSlope, &slopes[(size_t(count) + size_t(i)) * 4]);
        sameSlopes = sameSlopes && key.inSlope.x == key.outSlope.x && key.inSlope.y == key.outSlope.y &&
                     key.inSlope.z == key.outSlope.z && key.inSlope.w == key.outSlope.w;
    }
    PackQuats(m_Values, values.data(), values.size());
    const int slopeCount = count * (sameSlopes ? 4 : 8);
    PackFloats(m_Slopes, slopes.data(), 1, int(sizeof(float)), slopeCount, 6, false);
    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
    m_Path = path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(std::string& path, AnimationCurveQuat& curve) const
{
    const uint32_t count = m_Times.m_NumItems;
    // Each key needs a 4-byte value and 4 or 8 slope floats; the values bound the count by the
    // bytes actually stored, and so bound what is allocated below (a slope count past 8 per key
    // would otherwise size the slopes from the stored number alone).
    if (m_Values.m_NumItems != count || m_Values.m_Data.size() < size_t(count) * 4 ||
        m_Slopes.m_NumItems < uint64_t(count) * 4 || m_Slopes.m_NumItems > uint64_t(count) * 8)
    {
        ErrorString(
            Format("Corrupt compressed rotation curve \"%s\": %u keys, %u values (%zu bytes), %u slopes",
                   m_Path.c_str(), count, m_Values.m_NumItems, m_Values.m_Data.size(), m_Slopes.m_NumItems)
                .c_str());
        return false;
    }
    std::vector<uint32_t> deltas(count);
    std::vector<Quaternionf> values(count);
    std::vector<float> slopes(m_Slopes.m_NumItems);
    if ((count != 0 &&
         (!UnpackInts(m_Times, deltas.data()) || !UnpackQuaternions(m_Values, values.data()))) ||
        (!slopes.empty() && !UnpackFloats(m_Slopes, slopes.data(), 1, int(sizeof(float)))))
    {
        ErrorString(
            Format("Corrupt compressed rotation curve \"%s\": its packed data is shorter than its counts",
                   m_Path.c_str())
                .c_str());
        return false;
    }
    const bool bothSlopes = uint64_t(m_Slopes.m_NumItems) == uint64_t(count) * 8;
    curve.ResizeUninitialized(int(count));
    // The deltas add up modulo 2^32 (stored times are signed hundredths); a sum out of range
    // wraps instead of overflowing.
    uint32_t time = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCurveQuat::Keyframe& key = curve.GetKey(int(i));
        time += deltas[i];
        key.time = float(int32_t(time)) * 0.01f;
        key.value = values[i];
        const float* in = &slopes[size_t(i) * 4];
        const float* out = bothSlopes ? &slopes[(size_t(count) + i) * 4] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    curve.InvalidateCache();
    path = m_Path;
    return true;
}
