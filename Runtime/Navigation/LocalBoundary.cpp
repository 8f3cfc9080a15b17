/*
 * Keeps a short list of wall segments sorted by squared distance from the agent. update rebuilds
 * the list from scratch: it gathers the polygons around the agent, takes their wall segments,
 * drops those out of range and hands the rest to addSegment, which keeps the order and the size
 * limit.
 */
#include "Runtime/Navigation/LocalBoundary.h"

#include "Runtime/Navigation/NavMeshMath.h"

#include <cfloat>
#include <cstring>

namespace
{
const int kMaxNeighbourPolys = 16;
const int kMaxPolySegments = 18;
} // namespace

dtLocalBoundary::dtLocalBoundary()
{
    memset(m_segs, 0, sizeof(m_segs));
    reset();
}

void dtLocalBoundary::reset()
{
    m_center = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    m_nsegs = 0;
}

void dtLocalBoundary::addSegment(float dist, const float* s)
{
    Segment* seg = nullptr;
    // An empty list is handled first because the next test reads the last stored segment.
    if (m_nsegs == 0)
        seg = &m_segs[0];
    else if (dist >= m_segs[m_nsegs - 1].d)
    {
        if (m_nsegs >= kMaxLocalSegs)
            return;
        seg = &m_segs[m_nsegs];
    }
    else
    {
        int i = 0;
        for (; i < m_nsegs; ++i)
            if (dist <= m_segs[i].d)
                break;
        // Shifts the tail up by one and lets the farthest segment fall off a full list. With 8
        // stored and i = 3, four segments move (3..6 to 4..7) and the old number 7 is lost; with i
        // = 7 nothing moves and the last one is overwritten.
        const int tgt = i + 1;
        const int n = (m_nsegs - i < kMaxLocalSegs - tgt) ? m_nsegs - i : kMaxLocalSegs - tgt;
        if (n > 0)
            memmove(&m_segs[tgt], &m_segs[i], sizeof(Segment) * static_cast<size_t>(n));
        seg = &m_segs[i];
    }
    seg->d = dist;
    memcpy(seg->s, s, sizeof(float) * 6);
    if (m_nsegs < kMaxLocalSegs)
        ++m_nsegs;
}

void dtLocalBoundary::update(dtPolyRef ref, const Vector3f& pos, float collisionQueryRange,
                             const dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    if (ref == 0)
    {
        reset();
        return;
    }
    m_center = pos;
    dtPolyRef polys[kMaxNeighbourPolys];
    int npolys = 0;
    query->findLocalNeighbourhood(ref, pos, collisionQueryRange, filter, polys, nullptr, &npolys,
                                  kMaxNeighbourPolys);
    m_nsegs = 0;
    float segs[kMaxPolySegments * 6];
    dtPolyRef neighbours[kMaxPolySegments];
    // Distances stay squared throughout, including the value stored with each segment.
    const float rangeSqr = collisionQueryRange * collisionQueryRange;
    for (int j = 0; j < npolys; ++j)
    {
        int nsegs = 0;
        query->getPolyWallSegments(polys[j], filter, segs, neighbours, &nsegs, kMaxPolySegments);
        for (int k = 0; k < nsegs; ++k)
        {
            // Portals to polygons the filter excludes are walls to this agent.
            if (neighbours[k] != 0 && query->passFilter(neighbours[k], filter))
                continue;
            const float* s = &segs[k * 6];
            float t = 0.0f;
            const float d =
                dtDistancePtSegSqr2D(pos, Vector3f(s[0], s[1], s[2]), Vector3f(s[3], s[4], s[5]), t);
            if (d > rangeSqr)
                continue;
            addSegment(d, s);
        }
    }
}
