#pragma once
// The path an agent follows: polygons from the one it stands on to the one of its target, its
// position on the mesh and the target. Moving the position trims or extends the start of the
// path; shortcuts replace its beginning; off-mesh links are stepped over.

#include "Runtime/Navigation/NavMeshQuery.h"

class dtPathCorridor
{
public:
    enum
    {
        kValid = 1,
        kPartial = 2
    };

    dtPathCorridor();
    ~dtPathCorridor();

    bool init(const dtNavMesh* navMesh, int capacity);
    void destroy();
    void reset(dtPolyRef ref, const Vector3f& pos);
    void invalidate();
    void arriveAtTarget();
    // False (old path kept) when the buffer cannot grow to n; otherwise the status of the
    // target's height query.
    dtStatus setCorridor(const Vector3f& target, const dtNavMeshQuery* query, const dtPolyRef* polys, int n,
                         bool partial);
    bool moveTargetInLastPoly(dtPolyRef ref, const Vector3f& pos);

    bool isStale() const;
    void setStale(bool stale);
    void setValid(bool valid);
    bool isValid() const { return (m_flags & kValid) != 0; }
    bool isPartial() const { return (m_flags & kPartial) != 0; }

    dtStatus findCorners(Vector3f* cornerVerts, unsigned char* cornerFlags, dtPolyRef* cornerPolys,
                         int* ncorners, int maxCorners, const dtNavMeshQuery* query) const;
    void movePosition(const Vector3f& npos, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    void optimizePathVisibility(const Vector3f& next, const dtNavMeshQuery* query,
                                const dtQueryFilter* filter);
    bool optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool moveOverOffmeshConnection(dtPolyRef linkRef, Vector3f& startPos, Vector3f& endPos,
                                   const dtNavMeshQuery* query);

    const Vector3f& getPos() const { return m_pos; }
    const Vector3f& getTarget() const { return m_target; }
    void setPos(const Vector3f& pos)
    {
        m_pos = pos;
        touch();
    }
    dtPolyRef getFirstPoly() const { return m_npath > 0 ? m_path[0] : 0; }
    dtPolyRef getLastPoly() const { return m_npath > 0 ? m_path[m_npath - 1] : 0; }
    const dtPolyRef* getPath() const { return m_path; }
    int getPathCount() const { return m_npath; }
    int getMaxPath() const { return m_maxPath; }
    unsigned char getFlags() const { return m_flags; }
    unsigned int getStamp() const { return m_stamp; }
    void setStamp(unsigned int stamp) { m_stamp = stamp; }
    // Changes with every change of the position, the target or the path (never 0), so corners
    // found for one revision stand until it changes.
    unsigned int getRevision() const { return m_revision; }

private:
    unsigned int meshStamp() const;
    bool grow(int n);
    void touch()
    {
        if (++m_revision == 0)
            m_revision = 1;
    }

    Vector3f m_pos;
    Vector3f m_target;
    const dtNavMesh* m_navMesh;
    dtPolyRef* m_path;
    int m_npath;
    int m_maxPath;
    int m_growStep;
    unsigned char m_flags;
    unsigned int m_stamp;
    unsigned int m_revision = 1;
};

// Merges polygons visited while the start moved into the front of the path; returns the new
// count.
int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited,
                              int nvisited);
// Replaces the start of the path by a shortcut; returns the new count.
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited,
                                 int nvisited);
