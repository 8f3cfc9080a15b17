#pragma once
// The nearest wall segments around an agent, kept so that obstacle avoidance can treat walls as
// obstacles without querying the mesh every update.

#include "Runtime/Navigation/NavMeshQuery.h"

class dtLocalBoundary
{
public:
    static const int kMaxLocalSegs = 8;

    dtLocalBoundary();

    void reset();
    void update(dtPolyRef ref, const Vector3f& pos, float collisionQueryRange, const dtNavMeshQuery* query,
                const dtQueryFilter* filter);
    // Inserts in distance order, keeping the kMaxLocalSegs nearest.
    void addSegment(float dist, const float* s);

    const Vector3f& getCenter() const { return m_center; }
    int getSegmentCount() const { return m_nsegs; }
    const float* getSegment(int i) const { return m_segs[i].s; }
    float getSegmentDistance(int i) const { return m_segs[i].d; }

private:
    struct Segment
    {
        float s[6];
        float d;
    };

    Vector3f m_center;
    Segment m_segs[kMaxLocalSegs];
    int m_nsegs;
};
