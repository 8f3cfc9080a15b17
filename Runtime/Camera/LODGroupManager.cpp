/*
 * Selects a level of detail for each registered record and camera by comparing a scaled camera
 * distance with switch distances worked out when the record is filled. Records sit in one array
 * whose index doubles as the handle given to groups, and each camera state keeps mask and fade
 * arrays parallel to it. Adding, removing or clearing records therefore has to change those arrays
 * in the same step. PrepareLODData finds or creates the camera's state, lets CalculateLODMasks
 * refresh it and hands out pointers into it. Animated fades read the previous mask and fade back
 * as their state, so the arrays are history as well as output.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The three markers have the sign bit set, so they fail the p > 0 test that picks distance-based
// fades. They must be compared as bits, because -0.0 equals 0.0 in a float comparison and would
// look like no fade.
constexpr uint32_t kFadePercentageBits = 0x80000000u;
constexpr uint32_t kFadeAnimatedFromCoarserBits = 0x80000001u;
constexpr uint32_t kFadeAnimatedBothBits = 0x80000003u;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsAnimatedFade(float parameter)
{
    const uint32_t bits = FloatBits(parameter);
    return bits == kFadeAnimatedFromCoarserBits || bits == kFadeAnimatedBothBits;
}

void FillRecord(LODGroupRecord& record, const LODGroupRecordSource& source)
{
    record.worldReferencePoint = source.worldReferencePoint;
    record.worldSize = source.worldSize;
    record.group = source.group;
    record.lodCount = std::clamp(source.lodCount, 0, int(kMaximumLODLevels));
    record.cullDistanceSquared = 0.0f;
    const int count = record.lodCount;
    // First level that cross-fades; in mode 2 the levels before it use the percentage fade. With
    // three levels that is level 2, or level 1 when the last level is a single billboard, so the
    // change into the billboard is blended too. Mode 1 keeps 0, which covers the whole group.
    int firstFading = 0;
    if (source.fadeMode == 2 && count >= 1)
        firstFading = source.lastLevelIsSingleBillboard ? std::max(count, 2) - 2 : count - 1;
    const float size = source.worldSize;
    const bool degenerate = std::fabs(size) <= 1e-6f;
    float largest = 0.0f;
    for (int i = 0; i < kMaximumLODLevels; ++i)
    {
        record.switchDistances[i] = 0.0f;
        record.fadeParameters[i] = 0.0f;
    }
    for (int i = 0; i < count; ++i)
    {
        const float height = source.screenRelativeHeights[i];
        const float distance = size / height;
        record.switchDistances[i] = distance;
        largest = std::max(largest, distance);
        // A size near 0 still gets its switch distances but no fade, since its transition widths
        // would be close to zero.
        if (degenerate)
            continue;
        if (source.fadeMode != 0 && i >= firstFading)
        {
            if (source.animateCrossFading)
                record.fadeParameters[i] =
                    BitsFloat(i == firstFading ? kFadeAnimatedFromCoarserBits : kFadeAnimatedBothBits);
            else if (source.fadeTransitionWidths[i] > 1e-5f)
            {
                // The width is the stretch before the switch distance in which two levels blend.
                // Size 2, heights 0.5 then 0.25 and width 0.5 give a distance of 8, a blend start
                // at 2 / 0.375 = 5.33 and a parameter of 2.67. Level 0 has no finer neighbour and
                // takes 1.0 as the previous height.
                const float previous = i == 0 ? 1.0f : source.screenRelativeHeights[i - 1];
                record.fadeParameters[i] =
                    distance - size / ((previous - height) * source.fadeTransitionWidths[i] + height);
            }
        }
        else if (source.fadeMode == 2 && i < firstFading)
        {
            record.fadeParameters[i] = BitsFloat(kFadePercentageBits);
        }
    }
    // Kept squared because selection compares it with a squared distance. The largest distance is
    // used, so heights out of order do not cull the group early.
    record.cullDistanceSquared = largest * largest;
}

// The animated cross-fade between level bit b and its neighbour; false when it does not apply.
bool RunCrossFade(uint32_t b, float parameter, float step, uint8_t& mask, float& fade)
{
    // Without a positive step there is no animation, and the caller switches to the level at once.
    // It does the same for a mask that is no neighbour of b, such as 0 for a new record or a jump
    // over two levels.
    if (step <= 0.0f)
        return false;
    uint32_t m = mask;
    bool applied = false;
    // Entering from the finer level: the fade starts at 1 and falls to 0, then b stays alone. Only
    // levels after the first fading one carry this pattern, so b / 2 is never 0 here.
    if (FloatBits(parameter) == kFadeAnimatedBothBits)
    {
        if (m == b / 2)
        {
            m = b | (b / 2);
            fade = 1.0f;
            applied = true;
        }
        else if (m == (b | (b / 2)))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                m = b;
                fade = 0.0f;
            }
            applied = true;
        }
    }
    if (!applied)
    {
        // Entering from the coarser level runs the other way, from 0 up to 1. A camera that turns
        // back in mid-fade finds the same two-bit mask here and goes on from the current fade
        // instead of restarting.
        if (m == 2 * b)
        {
            m = b | (2 * b);
            fade = 0.0f;
            applied = true;
        }
        else if (m == (b | (2 * b)))
        {
            fade += step;
            if (fade >= 1.0f)
            {
                m = b;
                fade = 0.0f;
            }
            applied = true;
        }
    }
    if (applied)
        mask = uint8_t(m);
    return applied;
}

// The animated fade out of the last level into the beyond state b = 1 << count.
bool RunFadeOut(uint32_t b, float step, uint8_t& mask, float& fade)
{
    // Once the mask holds only the beyond bit, neither case below matches and the caller writes
    // that settled state itself.
    if (step <= 0.0f)
        return false;
    const uint32_t m = mask;
    if (m == b / 2)
    {
        mask = uint8_t(b | (b / 2));
        fade = 1.0f;
        return true;
    }
    if (m == uint8_t(b | (b / 2)))
    {
        fade -= step;
        if (fade <= 0.0f)
        {
            mask = uint8_t(b);
            fade = 0.0f;
        }
        return true;
    }
    return false;
}
} // namespace

LODGroupManager::LODGroupManager()
{
    Clear();
}

void LODGroupManager::Clear()
{
    // Record 0 is a placeholder that selection skips, so valid indices start at 1 and index 0 can
    // mean registered but disabled.
    m_Records.assign(1, LODGroupRecord());
    for (CameraState& state : m_CameraStates)
    {
        state.masks.assign(1, 0);
        state.fades.assign(1, 0.0f);
    }
}

int LODGroupManager::AddLODGroup(const LODGroupRecordSource& source)
{
    LODGroupRecord record;
    FillRecord(record, source);
    record.forcedMask = 0;
    m_Records.push_back(record);
    // A mask of 0 is no neighbour of a level bit that can animate, so a new record appears at its
    // level without a fade.
    for (CameraState& state : m_CameraStates)
    {
        state.masks.push_back(0);
        state.fades.push_back(0.0f);
    }
    return int(m_Records.size()) - 1;
}

void LODGroupManager::UpdateLODGroupRecord(int index, const LODGroupRecordSource& source)
{
    if (index < 1 || index >= GetRecordCount())
        return;
    // A refill keeps the forced level. The camera states are not touched either, so a running
    // cross-fade carries on.
    const int forced = m_Records[size_t(index)].forcedMask;
    FillRecord(m_Records[size_t(index)], source);
    m_Records[size_t(index)].forcedMask = forced;
}

void LODGroupManager::UpdateReferencePoint(int index, const Vector3f& point)
{
    // Switch distances depend on size and heights but not on position, so a group that only moved
    // needs no refill.
    if (index >= 1 && index < GetRecordCount())
        m_Records[size_t(index)].worldReferencePoint = point;
}

const void* LODGroupManager::RemoveLODGroup(int index)
{
    if (index < 1 || index >= GetRecordCount())
        return nullptr;
    // Removal fills the gap with the last record. With records 0 to 4, removing 2 moves record 4
    // to index 2 and returns its group, whose stored index the caller must then change to 2. The
    // placeholder is never removed because index is at least 1.
    const size_t last = m_Records.size() - 1;
    const void* moved = size_t(index) != last ? m_Records[last].group : nullptr;
    m_Records[size_t(index)] = m_Records[last];
    m_Records.pop_back();
    for (CameraState& state : m_CameraStates)
    {
        if (state.masks.size() <= last)
            continue;
        state.masks[size_t(index)] = state.masks[last];
        state.fades[size_t(index)] = state.fades[last];
        state.masks.pop_back();
        state.fades.pop_back();
    }
    return moved;
}

bool LODGroupManager::ForceLOD(int index, int level)
{
    if (index < 1 || index >= GetRecordCount() || level >= m_Records[size_t(index)].lodCount)
    {
        WarningString("SetLODs: Attempting to force a LOD outside the number available LODs");
        return false;
    }
    // Level 2 becomes mask 4. A negative level passes the range check above even for a record
    // without levels, so a forced level can be cleared there too.
    m_Records[size_t(index)].forcedMask = level < 0 ? 0 : 1 << level;
    return true;
}

void LODGroupManager::CalculateLODMasks(CameraState& state, const CullingParameters& parameters,
                                        float deltaTime)
{
    const float step = m_CrossFadeDuration > 0.0f ? deltaTime / m_CrossFadeDuration : 0.0f;
    // Levels finer than this are skipped by the selection, but a forced level ignores the limit.
    const int startLevel = std::clamp(m_MaximumLODLevel, 0, int(kMaximumLODLevels));
    const uint32_t startBit = 1u << startLevel;
    state.masks[0] = 0;
    state.fades[0] = 0.0f;
    const bool ortho = parameters.isOrthographic;
    const float halfAngle = parameters.fieldOfView * 0.5f * float(M_PI) / 180.0f;
    // Scales distances so that they compare directly with size / height. At 60 degrees and bias 1
    // the factor is 1.155, so distance 10 becomes 11.55; a group of size 2 with height 0.2
    // switches at 10 and has passed it. A bias of 2 halves the scaled distance and keeps fine
    // levels longer.
    const float root = 2.0f * std::tan(halfAngle) / m_LODBias;
    const float scale = root * root;
    // An orthographic view has no distance falloff, so its biased height takes the place of the
    // scaled distance for the whole set of records.
    const float orthoSize = 2.0f * parameters.orthographicSize / m_LODBias;

    for (size_t r = 1; r < m_Records.size(); ++r)
    {
        const LODGroupRecord& record = m_Records[r];
        uint8_t& mask = state.masks[r];
        float& fade = state.fades[r];
        if (record.forcedMask != 0)
        {
            mask = uint8_t(record.forcedMask);
            fade = 0.0f;
            continue;
        }
        const int count = record.lodCount;
        const uint32_t beyond = 1u << count;
        const bool lastAnimated = count > 0 && IsAnimatedFade(record.fadeParameters[count - 1]);
        float e = 0.0f;
        if (!ortho)
        {
            const float dx = record.worldReferencePoint.x - parameters.position.x;
            const float dy = record.worldReferencePoint.y - parameters.position.y;
            const float dz = record.worldReferencePoint.z - parameters.position.z;
            e = (dx * dx + dy * dy + dz * dz) * scale;
            // Works on squares, which spares the square root for culled records. The beyond bit
            // matches no level, so the group disappears once any fade-out is over.
            if (e > record.cullDistanceSquared)
            {
                if (!(lastAnimated && RunFadeOut(beyond, step, mask, fade)))
                {
                    mask = uint8_t(beyond);
                    fade = 0.0f;
                }
                continue;
            }
        }
        int a = startLevel;
        uint32_t bit = startBit;
        while (a < count && (ortho ? orthoSize >= record.switchDistances[a]
                                   : e >= record.switchDistances[a] * record.switchDistances[a]))
        {
            ++a;
            bit <<= 1;
        }
        // Reached in perspective when the start level is past the last level, the record has no
        // levels or the distance equals the last switch exactly. Orthographic views also arrive
        // here for ordinary culling, as they skip the distance test above, so their fade-out runs
        // here.
        if (a >= count)
        {
            if (ortho && lastAnimated && RunFadeOut(beyond, step, mask, fade))
                continue;
            mask = ortho ? uint8_t(beyond) : 0;
            fade = 0.0f;
            continue;
        }
        const float distance = ortho ? orthoSize : std::sqrt(e);
        const float p = record.fadeParameters[a];
        const float d = record.switchDistances[a];
        if (p > 0.0f)
        {
            // With a switch at 8, a width of 2.67 and a distance of 7, t is 1 and the fade 0.375,
            // falling to 0 at the switch. For the last level the second bit is the beyond bit, so
            // it fades to nothing.
            const float t = d - distance;
            if (p > t)
            {
                mask = uint8_t(bit | (bit * 2));
                fade = t / p;
            }
            else
            {
                mask = uint8_t(bit);
                fade = 0.0f;
            }
        }
        else if (FloatBits(p) == kFadePercentageBits)
        {
            // The fraction of the level's range already covered: from 4 to 8, distance 5 gives
            // 0.25. It grows with distance, opposite to the width-based fade.
            const float m = a > 0 ? record.switchDistances[a - 1] : (ortho ? 0.0f : record.worldSize);
            mask = uint8_t(bit);
            fade = (distance - m) / (d - m);
        }
        else if (!(IsAnimatedFade(p) && RunCrossFade(bit, p, step, mask, fade)))
        {
            mask = uint8_t(bit);
            fade = 0.0f;
        }
    }
}

LODDataRecord LODGroupManager::PrepareLODData(const CullingParameters& parameters, int32_t camera,
                                              double realTime, float deltaTime)
{
    auto found = std::find_if(m_CameraStates.begin(), m_CameraStates.end(),
                              [camera](const CameraState& state) { return state.camera == camera; });
    if (found == m_CameraStates.end())
    {
        CameraState state;
        state.camera = camera;
        m_CameraStates.push_back(std::move(state));
        found = m_CameraStates.end() - 1;
    }
    // A new state starts with empty arrays, and the selection indexes them by record number, so
    // they are sized first.
    found->masks.resize(m_Records.size(), 0);
    found->fades.resize(m_Records.size(), 0.0f);
    // Repeated culls within a millisecond reuse the selection, so an animated fade does not
    // advance twice. The negative start value makes a new state compute at once.
    if (found->lastUpdate < 0.0 || realTime - found->lastUpdate > 0.001)
    {
        found->lastUpdate = realTime;
        CalculateLODMasks(*found, parameters, deltaTime);
    }
    LODDataRecord out;
    // Taken before the erase below, which may shift the states and invalidate the iterator. The
    // pointers look into the state's own vectors, so adding a record can invalidate them.
    out.selectedMasks = found->masks.data();
    out.fades = found->fades.data();
    out.count = int(found->masks.size());
    // Drop the states of cameras that stopped rendering (their buffers stay with them, so the
    // handed-out arrays of this camera stay valid).
    const double duration = m_CrossFadeDuration;
    m_CameraStates.erase(std::remove_if(m_CameraStates.begin(), m_CameraStates.end(),
                                        [realTime, duration](const CameraState& state)
                                        { return realTime - state.lastUpdate > duration; }),
                         m_CameraStates.end());
    return out;
}

void LODGroupManager::RemoveCamera(int32_t camera)
{
    m_CameraStates.erase(std::remove_if(m_CameraStates.begin(), m_CameraStates.end(),
                                        [camera](const CameraState& state)
                                        { return state.camera == camera; }),
                         m_CameraStates.end());
}

LODGroupManager& GetLODGroupManager()
{
    static LODGroupManager s_Manager;
    return s_Manager;
}
