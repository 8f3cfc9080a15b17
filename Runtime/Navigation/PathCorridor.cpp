/*
 * Maintains a growable array of polygon references together with a position in its first polygon
 * and a target in its last. A search result enters through setCorridor, movePosition then carries
 * the position along the mesh, and the merge functions splice the polygons crossed, or a shortcut,
 * into the front of the path. findCorners turns the current state into steering points. Mutating
 * calls bump a revision through touch, and a stamp of the mesh's off-mesh version tells whether
 * the path predates a change of the mesh's connections.
 */
#include "Runtime/Navigation/PathCorridor.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshMath.h"

#include <cstring>

namespace
{
const int kMaxVisited = 16;
const int kMaxRaycastPolys = 32;
const int kTopologyIterations = 8;
const int kMaxTopologyResult = 8;

// The furthest polygon of the path that was visited: i in the path, j the smallest matching
// visited index; false when none matches.
bool FindFurthestCommon(const dtPolyRef* path, int npath, const dtPolyRef* visited, int nvisited,
                        int& furthestPath, int& furthestVisited)
{
    // Scanning from the end finds the match nearest the target, so a merge replaces as long a
    // start of the path as it can. The inner loop has no break, which is why the lowest visited
    // index wins.
    for (int i = npath - 1; i >= 0; --i)
    {
        bool found = false;
        for (int j = nvisited - 1; j >= 0; --j)
            if (path[i] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
                found = true;
            }
        if (found)
            return true;
    }
    return false;
}

// Moves path[from .. npath) to start at index to, as much as fits in maxPath; returns the
// number of polygons moved.
int MoveTail(dtPolyRef* path, int npath, int maxPath, int from, int to)
{
    int size = npath - from > 0 ? npath - from : 0;
    // When the tail does not fit, its far end is dropped: with maxPath 8, to 3 and a tail of 6,
    // only 5 polygons move.
    if (to + size > maxPath)
        size = maxPath - to;
    if (size > 0)
        memmove(path + to, path + from, static_cast<size_t>(size) * sizeof(dtPolyRef));
    return size > 0 ? size : 0;
}
} // namespace

// The visited list runs from the old position to the new one, so it is copied in reverse. Path A B
// C D with visited A B E meets at B: req is 2, the tail C D stays at index 2, and the result is E
// B C D. Without a common polygon the path is left unchanged.
int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, npath, visited, nvisited, furthestPath, furthestVisited))
        return npath;
    const int req = nvisited - furthestVisited;
    const int orig = furthestPath + 1 < npath ? furthestPath + 1 : npath;
    const int size = MoveTail(path, npath, maxPath, orig, req);
    for (int i = 0; i < req; ++i)
        path[i] = visited[(nvisited - 1) - i];
    return req + size;
}

// Here visited already runs towards the target and is copied in order. Path A B C D with visited A
// E D meets at D: req is 2, D moves to index 2, and the result is A E D.
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited,
                                 int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, npath, visited, nvisited, furthestPath, furthestVisited))
        return npath;
    // A match at visited index 0 offers no polygons ahead of the meeting point, so there is
    // nothing to splice in.
    if (furthestVisited <= 0)
        return npath;
    const int req = furthestVisited;
    const int size = MoveTail(path, npath, maxPath, furthestPath, req);
    for (int i = 0; i < req; ++i)
        path[i] = visited[i];
    return req + size;
}

dtPathCorridor::dtPathCorridor()
    : m_pos(0.0f, 0.0f, 0.0f), m_target(0.0f, 0.0f, 0.0f), m_navMesh(nullptr), m_path(nullptr), m_npath(0),
      m_maxPath(0), m_growStep(0), m_flags(0), m_stamp(0)
{
}

dtPathCorridor::~dtPathCorridor()
{
    destroy();
}

void dtPathCorridor::destroy()
{
    touch();
    dtFree(m_path);
    m_path = nullptr;
    m_npath = 0;
    m_maxPath = 0;
}

unsigned int dtPathCorridor::meshStamp() const
{
    return m_navMesh != nullptr ? static_cast<unsigned int>(m_navMesh->getOffMeshVersion()) : 0u;
}

bool dtPathCorridor::init(const dtNavMesh* navMesh, int capacity)
{
    touch();
    m_navMesh = navMesh;
    m_growStep = capacity;
    // The new buffer is obtained before the old one is freed, so a failed allocation leaves the
    // old path in place.
    dtPolyRef* path = static_cast<dtPolyRef*>(dtAlloc(sizeof(dtPolyRef) * static_cast<size_t>(capacity)));
    if (path == nullptr)
        return false;
    dtFree(m_path);
    m_path = path;
    m_maxPath = capacity;
    m_npath = 0;
    m_flags = kValid;
    m_stamp = meshStamp();
    return true;
}

void dtPathCorridor::reset(dtPolyRef ref, const Vector3f& pos)
{
    touch();
    if (m_path == nullptr || m_maxPath < 1)
        return;
    m_path[0] = ref;
    m_npath = 1;
    // A zero reference keeps the previous position and target but clears the valid flag; the path
    // still holds one entry.
    if (ref != 0)
    {
        m_pos = pos;
        m_target = pos;
        m_flags = kValid;
    }
    else
        m_flags = 0;
    m_stamp = meshStamp();
}

void dtPathCorridor::invalidate()
{
    touch();
    if (m_path == nullptr || m_maxPath < 1)
        return;
    m_path[0] = 0;
    m_npath = 1;
    m_flags = 0;
    m_stamp = meshStamp();
}

void dtPathCorridor::arriveAtTarget()
{
    touch();
    if (m_npath < 1)
        return;
    m_pos = m_target;
    // The last polygon becomes the first, matching the position that has just been set to the
    // target.
    m_path[0] = m_path[m_npath - 1];
    m_npath = 1;
}

bool dtPathCorridor::grow(int n)
{
    touch();
    if (n <= m_maxPath)
        return true;
    const int step = m_growStep > 0 ? m_growStep : 1;
    // Rounds up to a multiple of the step: step 4 and n 9 give 4 * ((9 + 3) / 4) = 12. The 64-bit
    // arithmetic keeps the sum from overflowing before the range check.
    const int64_t capacity = static_cast<int64_t>(step) * ((static_cast<int64_t>(n) + step - 1) / step);
    if (capacity > 0x7fffffff)
        return false;
    dtPolyRef* path =
        static_cast<dtPolyRef*>(dtRealloc(m_path, sizeof(dtPolyRef) * static_cast<size_t>(capacity)));
    if (path == nullptr)
        return false;
    m_path = path;
    m_maxPath = static_cast<int>(capacity);
    return true;
}

dtStatus dtPathCorridor::setCorridor(const Vector3f& target, const dtNavMeshQuery* query,
                                     const dtPolyRef* polys, int n, bool partial)
{
    touch();
    if (n < 1 || !grow(n))
        return DT_FAILURE;
    m_target = target;
    memmove(m_path, polys, sizeof(dtPolyRef) * static_cast<size_t>(n));
    m_npath = n;
    m_flags = static_cast<unsigned char>(kValid | (partial ? kPartial : 0));
    float h = m_target.y;
    // The path is already accepted here, so a failed height query only leaves the target's y as
    // given. The stamp is not renewed; setStamp or setStale does that separately.
    const dtStatus status = query->getPolyHeight(m_path[n - 1], m_target, &h);
    if (dtStatusSucceed(status))
        m_target.y = h;
    return status;
}

bool dtPathCorridor::moveTargetInLastPoly(dtPolyRef ref, const Vector3f& pos)
{
    touch();
    // The path can stay as it is only while the target remains in the same last polygon and the
    // mesh stamp still matches.
    if (ref != getLastPoly() || isStale())
        return false;
    m_target = pos;
    return true;
}

bool dtPathCorridor::isStale() const
{
    // Stamp 0 is reserved for stale, which setStale(true) uses to force this result whatever the
    // mesh version.
    return m_stamp == 0 || m_stamp != meshStamp();
}

void dtPathCorridor::setStale(bool stale)
{
    m_stamp = stale ? 0u : meshStamp();
}

void dtPathCorridor::setValid(bool valid)
{
    if (valid)
        m_flags |= kValid;
    else
        m_flags &= static_cast<unsigned char>(~kValid);
}

dtStatus dtPathCorridor::findCorners(Vector3f* cornerVerts, unsigned char* cornerFlags,
                                     dtPolyRef* cornerPolys, int* ncorners, int maxCorners,
                                     const dtNavMeshQuery* query) const
{
    int n = 0;
    const dtStatus status = query->findStraightPath(m_pos, m_target, m_path, m_npath, cornerVerts,
                                                    cornerFlags, cornerPolys, &n, maxCorners);
    if (n <= 0)
    {
        *ncorners = 0;
        return DT_SUCCESS;
    }
    // Corners at the position itself are no steering targets; an off-mesh start always stays.
    int first = 0;
    // The limit is a squared distance, so corners within 0.01 units of the position are skipped.
    // The remaining entries of all three arrays then shift down together to keep their indices
    // aligned.
    while (first < n && (cornerFlags[first] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) == 0 &&
           dtVdist2DSqr(cornerVerts[first], m_pos) <= 1e-4f)
        ++first;
    if (first > 0)
    {
        n -= first;
        for (int i = 0; i < n; ++i)
        {
            cornerVerts[i] = cornerVerts[i + first];
            cornerFlags[i] = cornerFlags[i + first];
            cornerPolys[i] = cornerPolys[i + first];
        }
    }
    // Cuts the list after its first off-mesh corner, so steering does not look past a connection
    // that must be crossed first. With four corners and the flag on index 1, two remain.
    for (int i = 0; i < n; ++i)
        if (cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION)
        {
            n = i + 1;
            break;
        }
    *ncorners = n;
    return DT_SUCCESS | (status & DT_PARTIAL_RESULT);
}

void dtPathCorridor::movePosition(const Vector3f& npos, const dtNavMeshQuery* query,
                                  const dtQueryFilter* filter)
{
    touch();
    // Height alone does not count as a move, because y is taken from the polygon surface below.
    if (npos.x == m_pos.x && npos.z == m_pos.z)
        return;
    Vector3f result;
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    const dtStatus status =
        query->moveAlongSurface(m_path[0], m_pos, npos, filter, &result, visited, &nvisited, kMaxVisited);
    if (dtStatusFailed(status))
    {
        setValid(false);
        return;
    }
    // Must precede the height query: the merge puts the polygon where the move ended into
    // m_path[0], and the height is sampled there.
    m_npath = dtMergeCorridorStartMoved(m_path, m_npath, m_maxPath, visited, nvisited);
    float h = m_pos.y;
    if (dtStatusSucceed(query->getPolyHeight(m_path[0], result, &h)))
        result.y = h;
    else
        result.y = m_pos.y;
    m_pos = result;
}

void dtPathCorridor::optimizePathVisibility(const Vector3f& next, const dtNavMeshQuery* query,
                                            const dtQueryFilter* filter)
{
    touch();
    dtRaycastHit hit;
    dtPolyRef polys[kMaxRaycastPolys];
    int npolys = 0;
    query->raycast(m_path[0], m_pos, next, filter, &hit, polys, &npolys, kMaxRaycastPolys);
    // A hit parameter above 0.99 means the ray got practically to next unobstructed. npolys starts
    // at 0 and is tested first, so hit.t is not read when the raycast reports no polygons.
    if (npolys > 1 && hit.t > 0.99f)
        m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, polys, npolys);
}

bool dtPathCorridor::optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    touch();
    // A path of one or two polygons has no intermediate polygon to replace.
    if (m_npath < 3)
        return false;
    query->initSlicedFindPath(m_path[0], m_path[m_npath - 1], m_pos, m_target, filter);
    int done = 0;
    query->updateSlicedFindPath(kTopologyIterations, &done);
    // A search not finished within kTopologyIterations is abandoned and the path stays as it was.
    // The search state lives in the query, so the query must not have another sliced search in
    // progress.
    if (!dtStatusSucceed(query->getSlicedStatus()))
        return false;
    int nres = 0;
    if (dtStatusFailed(query->finalizeSlicedFindPathPartial(m_path, m_npath, &nres)))
        return false;
    dtPolyRef res[kMaxTopologyResult];
    int n = 0;
    if (dtStatusFailed(query->getPathResult(res, &n, kMaxTopologyResult)) || n <= 0)
        return false;
    // The result may cover only the first kMaxTopologyResult polygons; the merge joins it to the
    // old path at their furthest common polygon.
    m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, res, n);
    return true;
}

bool dtPathCorridor::moveOverOffmeshConnection(dtPolyRef linkRef, Vector3f& startPos, Vector3f& endPos,
                                               const dtNavMeshQuery* query)
{
    touch();
    dtPolyRef prevRef = 0, cur = m_path[0];
    int k = 0;
    // On leaving the loop k is the index after the link and prevRef the polygon before it. For
    // path A B L C and link L, k is 3 and prevRef is B, so the path becomes just C. A link that is
    // missing or last gives k == m_npath and changes nothing in the path.
    while (k < m_npath && cur != linkRef)
    {
        prevRef = cur;
        cur = m_path[k];
        ++k;
    }
    if (k == m_npath)
        return false;
    for (int i = k; i < m_npath; ++i)
        m_path[i - k] = m_path[i];
    m_npath -= k;
    const dtNavMesh* nav = query->getAttachedNavMesh();
    if (nav == nullptr ||
        dtStatusFailed(nav->getOffMeshConnectionPolyEndPoints(prevRef, linkRef, &startPos, &endPos)))
        return false;
    m_pos = endPos;
    return true;
}
