/*
 * Keeps one state byte per script-owned sphere, with the distance band in the low seven bits and
 * visibility in the top bit. A cull gathers the listed groups, cuts their spheres into job-sized
 * ranges and lets ProcessRange write m_States. Once that work has finished, SendEvents compares
 * m_States with m_PreviousStates, the states last reported, and passes the differences to the
 * installed hook. The group list and the hook are shared by the whole file without a lock, so list
 * changes must not overlap a cull's walk over the list.
 */
#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Pointers are not owned here. A group leaves the list in its destructor at the latest, so no
// entry outlives its group.
std::vector<CullingGroup*> s_CullingGroups;
CullingGroupSendEventsFunc s_SendEvents = nullptr;

// Consecutive sub-ranges of the groups' spheres, filling the jobs in order.
struct CullingGroupRange
{
    CullingGroup* group;
    int begin;
    int end;
    bool testVisibility;
    // Resolved before the jobs start, so a job reads no Transform.
    Vector3f reference;
};
struct CullingGroupJobData
{
    std::vector<CullingGroupRange> ranges;
    std::vector<size_t> firstRangeOfJob; // job j runs [firstRangeOfJob[j], firstRangeOfJob[j + 1])
    const CullingParameters* parameters = nullptr;
    const CullingGroupOcclusion* occlusion = nullptr;
};

// userData points at a local of CullGroupsWith, which therefore has to wait for the jobs before it
// returns.
void RunCullingGroupJob(void* userData, unsigned jobIndex)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (size_t r = data.firstRangeOfJob[jobIndex]; r < data.firstRangeOfJob[jobIndex + 1]; ++r)
    {
        const CullingGroupRange& range = data.ranges[r];
        range.group->ProcessRange(range.begin, range.end, range.testVisibility,
                                  data.parameters->optimizedPlanes, data.parameters->optimizedPlaneCount,
                                  range.reference, data.occlusion);
    }
}

// True once the sphere lies wholly behind one plane. A sphere that is outside near a corner but
// behind no single plane counts as inside. The count is in effect rounded up to a multiple of
// four: with 6 planes, 8 are read, so the array must be filled up to whole groups.
bool SphereOutsidePlanes(const CullingGroupSphere& s, const float* planes, int planeCount)
{
    // The planes in groups of four: x, y, z of four normals, then four distances.
    for (int g = 0; g < planeCount; g += 4)
    {
        const float* p = planes + (g / 4) * 16;
        // The left side is the signed distance of the centre. With radius 2, a centre at -1.5
        // still reaches inside and is kept, while one at -2.5 is rejected.
        for (int k = 0; k < 4; ++k)
            if (p[k] * s.x + p[4 + k] * s.y + p[8 + k] * s.z + p[12 + k] < -s.radius)
                return true;
    }
    return false;
}
} // namespace

CullingGroup::CullingGroup() : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_Distances(kMemCulling)
{
}

CullingGroup::~CullingGroup()
{
    if (IsEnabled())
        CullingGroupManagerRemove(*this);
}

// There is no separate enabled flag: being enabled means having a place in the manager's list.
void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (enabled)
        CullingGroupManagerAdd(*this);
    else
        CullingGroupManagerRemove(*this);
}

// The array is not copied, so it must stay valid for as long as the group uses it. The capacity is
// set first because SetBoundingSphereCount checks against it; a null array gives capacity 0 and
// empties the group.
void CullingGroup::SetBoundingSpheres(CullingGroupSphere* spheres, int capacity)
{
    m_Spheres = spheres;
    m_Capacity = spheres != nullptr && capacity > 0 ? capacity : 0;
    SetBoundingSphereCount(m_Capacity);
}

bool CullingGroup::SetBoundingSphereCount(int count)
{
    // A refused count, negative ones included, leaves the count and the states as they were.
    if (count > m_Capacity || count < 0)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return false;
    }
    // Both state arrays keep the length m_Count, since culling and event sending index them
    // without a range check.
    m_States.resize_initialized(size_t(count), 0);
    m_PreviousStates.resize_initialized(size_t(count), 0);
    m_Count = count;
    return true;
}

// Erasing index 1 of 4 puts sphere 3 into slot 1 and leaves 3 spheres; their order is not kept.
// This writes into the script's own array. The capacity stays, so the count can be raised again
// later.
bool CullingGroup::EraseSwapBack(int index)
{
    if (index < 0 || index >= m_Count)
    {
        ErrorString("CullingGroup index is out of bounds");
        return false;
    }
    const int last = m_Count - 1;
    m_States[size_t(index)] = m_States[size_t(last)];
    // The reported state moves along with the sphere; otherwise the next SendEvents would compare
    // the moved sphere with the erased one's history.
    m_PreviousStates[size_t(index)] = m_PreviousStates[size_t(last)];
    m_Spheres[index] = m_Spheres[last];
    --m_Count;
    m_States.resize_uninitialized(size_t(m_Count));
    m_PreviousStates.resize_uninitialized(size_t(m_Count));
    return true;
}

bool CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (distances == nullptr)
        count = 0;
    // n distances give bands 0 to n, so 127 is the largest count whose last band still fits the
    // seven band bits.
    if (count > kCullingGroupMaxDistances)
    {
        char message[96];
        snprintf(message, sizeof(message), "CullingGroup only supports a maximum of %i bounding distances.",
                 int(kCullingGroupMaxDistances));
        ErrorString(message);
        return false;
    }
    // Equal neighbours pass. The checks come before the first write, which is what leaves a
    // refused list without effect.
    for (int i = 1; i < count; ++i)
        if (distances[i] < distances[i - 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return false;
        }
    m_Distances.resize_uninitialized(size_t(count < 0 ? 0 : count));
    for (int i = 0; i < count; ++i)
    {
        // Squared here so that culling can compare without a square root: 10 and 20 are stored as
        // 100 and 400.
        const float d = distances[i] * distances[i];
        m_Distances[size_t(i)] = Vector4f(d, d, d, d);
    }
    // An infinite limit is exceeded by no sphere, so the last pass of ProcessRange would have
    // nothing to hide and is skipped.
    m_LastDistanceInfinite = count > 0 && distances[count - 1] >= INFINITY;
    return true;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = Vector4f(point.x, point.y, point.z, 0.0f);
    // GetReferencePoint prefers a transform, so a leftover one would override the new point.
    m_ReferenceTransform = 0;
}

Vector3f CullingGroup::GetReferencePoint() const
{
    // An ID that no longer resolves falls through to the stored point.
    if (m_ReferenceTransform != 0)
        if (Transform* transform = PPtr<Transform>::FromInstanceID(m_ReferenceTransform))
            return transform->GetPosition();
    return Vector3f(m_ReferencePoint.x, m_ReferencePoint.y, m_ReferencePoint.z);
}

int CullingGroup::QueryIndices(bool visible, int band, int options, int* result, int resultLength,
                               int firstIndex) const
{
    if (firstIndex < 0)
        return 0;
    int end = m_Count;
    // The length limits the spheres scanned, which also bounds the writes: firstIndex 10 with
    // length 4 looks at 10 to 13. The sum is formed in 64 bits so that it cannot overflow. Without
    // a result array the scan runs to the end and just counts.
    if (result != nullptr && resultLength >= 0 && int64_t(firstIndex) + resultLength < end)
        end = firstIndex + resultLength;
    int found = 0;
    for (int i = firstIndex; i < end; ++i)
    {
        const uint8_t state = m_States[size_t(i)];
        const bool visibilityOk = (options & 1) != 0 || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandOk = (options & 2) != 0 || (state & kCullingGroupBandMask) == band;
        if (!visibilityOk || !bandOk)
            continue;
        if (result != nullptr)
            result[found] = i;
        ++found;
    }
    return found;
}

// Although const, this writes the mutable m_States. Jobs may share a group because their ranges do
// not overlap, but nothing may resize the states until they are done.
void CullingGroup::ProcessRange(int begin, int end, bool testVisibility, const float* optimizedPlanes,
                                int planeCount, const Vector3f& reference,
                                const CullingGroupOcclusion* occlusion) const
{
    const int distanceCount = int(m_Distances.size());
    const bool bands = distanceCount > 0;
    // Bands first: the state becomes the band, which clears the visible bit.
    if (bands)
        for (int i = begin; i < end; ++i)
        {
            const CullingGroupSphere& s = m_Spheres[i];
            const float dx = s.x - reference.x, dy = s.y - reference.y, dz = s.z - reference.z;
            // Squared centre distance less squared radius. A centre 13 away with radius 5 gives
            // 169 - 25 = 144; against limits of 100 and 400 one is below it, so the band is 1. A
            // value equal to a limit stays in the nearer band.
            const float d = dx * dx + dy * dy + dz * dz - s.radius * s.radius;
            int band = 0;
            for (int k = 0; k < distanceCount; ++k)
                if (m_Distances[size_t(k)].x < d)
                    ++band;
            m_States[size_t(i)] = uint8_t(band);
        }
    if (testVisibility && occlusion != nullptr && occlusion->umbra != nullptr &&
        occlusion->queryBuffer != nullptr)
    {
        static_assert(sizeof(CullingGroupSphere) == sizeof(Vector4f), "spheres are read as four floats");
        // The query result must be complete by now; CullGroupsWith sees to that through the fence.
        IUmbra& umbra = *occlusion->umbra;
        umbra.CullSpheres(reinterpret_cast<const Vector4f*>(m_Spheres),
                          umbra.GetVisibility(occlusion->queryBuffer), begin, end, m_States.data(),
                          uint8_t(kCullingGroupVisibleBit), true);
    }
    else if (testVisibility)
    {
        for (int i = begin; i < end; ++i)
        {
            // Both outcomes write the bit, because without distances the byte still holds the
            // result of an earlier cull. The band bits are left alone.
            uint8_t& state = m_States[size_t(i)];
            if (SphereOutsidePlanes(m_Spheres[i], optimizedPlanes, planeCount))
                state = uint8_t(state & ~kCullingGroupVisibleBit);
            else
                state = uint8_t(state | kCullingGroupVisibleBit);
        }
    }
    else if (!bands)
    {
        // This cull tests no visibility and no band pass has cleared the byte, so a visible bit
        // from an earlier cull is removed here.
        for (int i = begin; i < end; ++i)
            m_States[size_t(i)] = uint8_t(m_States[size_t(i)] & ~kCullingGroupVisibleBit);
    }
    // With two finite limits, band 2 means beyond both: such a sphere is hidden even if the
    // visibility test passed it, but keeps its band number. This has to follow the visibility
    // test, which would set the bit again.
    if (bands && !m_LastDistanceInfinite)
        for (int i = begin; i < end; ++i)
        {
            uint8_t& state = m_States[size_t(i)];
            if ((state & kCullingGroupBandMask) >= distanceCount)
                state = uint8_t(state & ~kCullingGroupVisibleBit);
        }
}

void CullingGroup::SendEvents()
{
    std::vector<CullingGroupEvent> events;
    // While this is set, a dispose from the handler just marks the group, so the members used
    // below stay alive.
    m_SendingEvents = true;
    for (int round = 0; round < 2 && !m_DisposePending; ++round)
    {
        events.clear();
        for (int i = 0; i < m_Count; ++i)
        {
            const uint8_t current = m_States[size_t(i)];
            const uint8_t previous = m_PreviousStates[size_t(i)];
            // A band change while visible, such as 0x80 to 0x81, goes out in the first round; 0x81
            // to 0x01 waits for the second.
            if (current == previous || (round == 0 && (current & kCullingGroupVisibleBit) == 0))
                continue;
            events.push_back(CullingGroupEvent{i, previous, current, {0, 0}});
            // Recorded while gathering, so the second round does not repeat the first. This
            // happens without a hook too, and such changes are not reported later.
            m_PreviousStates[size_t(i)] = current;
        }
        // The hook is called for an empty round as well. The records live in a local vector and
        // are gone after SendEvents.
        if (s_SendEvents != nullptr)
            s_SendEvents(*this, events.data(), int(events.size()));
    }
    // Cleared before the dispose, which would otherwise mark the group again instead of deleting
    // it. After that call no member may be touched.
    m_SendingEvents = false;
    if (m_DisposePending)
        DisposeCullingGroup(this);
}

// The caller owns the group and gives it back through DisposeCullingGroup.
CullingGroup* CreateCullingGroup(void* managedOwner)
{
    CullingGroup* group = new CullingGroup();
    group->managedOwner = managedOwner;
    group->SetEnabled(true);
    return group;
}

void DisposeCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    // Leaving the list at once, even when deletion is postponed, keeps the group out of further
    // culls.
    group->SetEnabled(false);
    // A group disposed by a handler of its own events is deleted when the sending returns.
    if (group->m_SendingEvents)
    {
        group->m_DisposePending = true;
        return;
    }
    delete group;
}

void LogCullingGroupNotDisposed()
{
    ErrorString(
        "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This "
        "will likely result in a crash.");
}

void CullingGroupFinalizerFailure(CullingGroup* group)
{
    LogCullingGroupNotDisposed();
    DisposeCullingGroup(group);
}

void CullingGroupManagerAdd(CullingGroup& group)
{
    // A second entry would be culled twice, and removal would take out just one of them.
    if (group.GetManagerIndex() != -1)
        return;
    group.SetManagerIndex(int(s_CullingGroups.size()));
    s_CullingGroups.push_back(&group);
}

// Fills the gap with the last entry: removing B from A, B, C leaves A, C with C at index 1. List
// order is therefore not stable.
void CullingGroupManagerRemove(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    if (index < 0 || size_t(index) >= s_CullingGroups.size() || s_CullingGroups[size_t(index)] != &group)
        return;
    CullingGroup* last = s_CullingGroups.back();
    s_CullingGroups[size_t(index)] = last;
    last->SetManagerIndex(index);
    s_CullingGroups.pop_back();
    // Comes last because the group may itself be the last entry, whose index was just rewritten
    // above.
    group.SetManagerIndex(-1);
}

int GetCullingGroupCount()
{
    return int(s_CullingGroups.size());
}

void SetCullingGroupSendEventsFunction(CullingGroupSendEventsFunc function)
{
    s_SendEvents = function;
}

void CullGroupsWith(const CullingParameters& parameters, int32_t cameraInstanceID, bool useJobs,
                    const CullingGroupOcclusion* occlusion)
{
    if (s_CullingGroups.empty())
        return;
    CullingGroupJobData data;
    data.parameters = &parameters;
    // Incomplete occlusion data is dropped here, and visibility then comes from the planes.
    if (occlusion != nullptr && occlusion->umbra != nullptr && occlusion->queryBuffer != nullptr)
        data.occlusion = occlusion;
    std::vector<CullingGroupRange> whole;
    unsigned total = 0;
    for (CullingGroup* group : s_CullingGroups)
    {
        // Camera ID 0 matches no group, not even one whose target is still 0. Groups aimed at
        // another camera are processed too, for their bands, with visibility untested.
        CullingGroupRange range{group, 0, group->GetBoundingSphereCount(),
                                cameraInstanceID != 0 && group->GetTargetCamera() == cameraInstanceID,
                                group->GetReferencePoint()};
        total += unsigned(range.end);
        if (range.end > 0)
            whole.push_back(range);
    }
    if (total > 0)
    {
        const unsigned jobCount = useJobs ? CalculateJobCount(total, kCullingGroupMinSpheresPerJob) : 1u;
        // Rounded up so that the jobs cover everything: 1000 spheres in 3 jobs give 334, 334 and
        // 332.
        const unsigned perJob = (total + jobCount - 1) / jobCount;
        // Cut the groups' spheres into consecutive sub-ranges that fill the jobs in order.
        unsigned room = perJob;
        data.firstRangeOfJob.push_back(0);
        for (const CullingGroupRange& range : whole)
        {
            int begin = range.begin;
            while (begin < range.end)
            {
                // Groups of 300 and 200 spheres at 250 per job become A 0-250 for job 0, then A
                // 250-300 and B 0-200 for job 1, with range starts 0, 1, 3.
                const int take = std::min(range.end - begin, int(room));
                CullingGroupRange part = range;
                part.begin = begin;
                part.end = begin + take;
                data.ranges.push_back(part);
                begin += take;
                room -= unsigned(take);
                if (room == 0)
                {
                    data.firstRangeOfJob.push_back(data.ranges.size());
                    room = perJob;
                }
            }
        }
        // Closes a last job that was not filled. One that ended exactly full is already closed,
        // and closing it again would add an empty job.
        if (data.firstRangeOfJob.back() != data.ranges.size())
            data.firstRangeOfJob.push_back(data.ranges.size());
        const unsigned jobs = unsigned(data.firstRangeOfJob.size() - 1);
        // The occlusion visibility is ready once the occlusion query's fence is.
        JobFence noFence;
        JobFence& dependency =
            data.occlusion != nullptr && data.occlusion->fence != nullptr ? *data.occlusion->fence : noFence;
        if (useJobs && GetJobQueue() != nullptr && jobs > 1)
        {
            JobFence fence;
            ScheduleJobForEachFenceDepends(fence, &RunCullingGroupJob, &data, jobs, dependency, nullptr);
            // data and the ranges are locals, and the events below read the finished states, so
            // the wait cannot be left out.
            SyncFence(fence);
        }
        else
        {
            // No scheduled job carries the dependency on this path, so the calling thread waits
            // for it.
            if (dependency.HasOutstandingWork())
                SyncFence(dependency);
            for (unsigned j = 0; j < jobs; ++j)
                RunCullingGroupJob(&data, j);
        }
    }
    // Groups may leave the list (or be disposed) while the script handles events: walk a copy
    // and skip the groups that are no longer listed.
    const std::vector<CullingGroup*> groups = s_CullingGroups;
    for (CullingGroup* group : groups)
    {
        const bool listed =
            std::find(s_CullingGroups.begin(), s_CullingGroups.end(), group) != s_CullingGroups.end();
        // The copy may hold pointers to deleted groups. The search compares addresses only, and
        // listed is tested first, so such a pointer is not followed.
        if (listed && cameraInstanceID != 0 && group->GetTargetCamera() == cameraInstanceID)
            group->SendEvents();
    }
}

void CullGroups(const CullingParameters& parameters, int32_t cameraInstanceID,
                const CullingGroupOcclusion* occlusion)
{
    CullGroupsWith(parameters, cameraInstanceID, true, occlusion);
}
