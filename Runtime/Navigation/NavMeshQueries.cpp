// The manager's queries for scripts and agents: ray casts, nearest walls, position sampling,
// whole paths, corner lists and the mesh as triangles. Failures are silent.

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cmath>
#include <limits>

namespace
{
// The queries below that fill a hit call this first, so their early returns leave a complete
// failure result with infinite position and distance.
void SetFailure(NavQueryHit& hit)
{
    hit.position = Vector3f::infinityVec;
    hit.normal = Vector3f::zero;
    hit.distance = std::numeric_limits<float>::infinity();
    hit.mask = 0;
    hit.hit = 0;
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

// Returns true only when the ray is blocked. False covers both a clear ray and a failure; a clear
// ray still fills in position, distance and mask, while a failure leaves them as SetFailure set
// them.
bool NavMeshManager::Raycast(NavQueryHit& hit, const Vector3f& source, const Vector3f& target,
                             const dtQueryFilter& filter) const
{
    SetFailure(hit);
    if (m_Query == nullptr)
        return false;
    dtPolyRef start = 0;
    Vector3f startPoint = source;
    // The ray starts from the nearest point on the mesh, not from source itself; no polygon within
    // the query extents means failure.
    m_Query->findNearestPoly(source, m_QueryExtents, &filter, &start, &startPoint);
    if (start == 0)
        return false;
    dtRaycastHit ray;
    if (dtStatusFailed(m_Query->raycast(start, startPoint, target, &filter, &ray, nullptr, nullptr, 0)))
        return false;
    const float t = ray.t;
    // Interpolates from the snapped start to the target: with t = 0.25, x from 0 to 8 gives 2.
    Vector3f position(target.x * t + startPoint.x * (1.0f - t), target.y * t + startPoint.y * (1.0f - t),
                      target.z * t + startPoint.z * (1.0f - t));
    float h = position.y;
    // The interpolated height follows the straight line, not the ground, so the polygon's height
    // replaces it where available. The height mesh, if present, refines the result afterwards.
    if (dtStatusSucceed(m_Query->getPolyHeight(ray.lastRef, position, &h)))
        position.y = h;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(position);
    hit.position = position;
    hit.normal = Vector3f(ray.hitNormalX, 0.0f, ray.hitNormalZ);
    // Measured from the original source after the height corrections, so it includes the offset of
    // the snapped start.
    hit.distance = Length(Vector3f(position.x - source.x, position.y - source.y, position.z - source.z));
    // A clear ray reports the polygon it ended on.
    const dtPolyRef maskRef = ray.hitRef != 0 ? ray.hitRef : ray.lastRef;
    hit.mask = maskRef != 0 ? static_cast<int32_t>(m_Mesh->getPolyFlags(maskRef)) : 0;
    hit.hit = t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

bool NavMeshManager::FindClosestEdge(NavQueryHit& hit, const Vector3f& source,
                                     const dtQueryFilter& filter) const
{
    SetFailure(hit);
    if (m_Query == nullptr)
        return false;
    dtPolyRef start = 0;
    Vector3f point = source;
    m_Query->findNearestPoly(source, m_QueryExtents, &filter, &start, &point);
    if (start == 0)
        return false;
    // The distance is measured from the snapped point, unlike in Raycast, which measures from
    // source.
    float distance = 0.0f;
    Vector3f position, normal;
    uint32_t flags = 0;
    if (dtStatusFailed(
            m_Query->findDistanceToWall(start, point, &filter, &distance, &position, &normal, &flags)))
        return false;
    hit.position = position;
    hit.normal = normal;
    hit.distance = distance;
    hit.mask = static_cast<int32_t>(flags);
    hit.hit = 1;
    return true;
}

bool NavMeshManager::SamplePosition(NavQueryHit& hit, const Vector3f& source, const dtQueryFilter& filter,
                                    float maxDistance) const
{
    SetFailure(hit);
    if (m_Query == nullptr)
        return false;
    dtPolyRef ref = 0;
    Vector3f point = source;
    // maxDistance spans a box here, whose corners lie farther away than maxDistance.
    m_Query->findNearestPoly(source, Vector3f(maxDistance, maxDistance, maxDistance), &filter, &ref, &point);
    if (ref == 0)
        return false;
    // Turns the box into a sphere: with maxDistance 1, an offset of (0.8, 0, 0.8) lies in the box
    // but is about 1.13 away and is refused.
    const float d = dtVdist(source, point);
    if (d > maxDistance)
        return false;
    // Applied after the distance test, so hit.distance refers to the mesh point and not to the
    // height-adjusted position.
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(point);
    hit.position = point;
    hit.normal = Vector3f::zero;
    hit.distance = d;
    hit.mask = static_cast<int32_t>(m_Mesh->getPolyFlags(ref));
    hit.hit = 1;
    return true;
}

// Returns the number of polygons, 0 on failure. path.status becomes 0 for a complete path, 1 for a
// partial one and 2 for a failed search; when the input is not finite or an end finds no polygon,
// path is left untouched.
int NavMeshManager::CalculatePath(NavMeshPath& path, const Vector3f& source, const Vector3f& target,
                                  const dtQueryFilter& filter) const
{
    if (m_Query == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    dtPolyRef endRef = 0, startRef = 0;
    Vector3f endPoint = target, startPoint = source;
    m_Query->findNearestPoly(target, m_QueryExtents, &filter, &endRef, &endPoint);
    if (endRef == 0)
        return 0;
    m_Query->findNearestPoly(source, m_QueryExtents, &filter, &startRef, &startPoint);
    if (startRef == 0)
        return 0;
    // Works on a copy because filter is const. The shared area costs replace the ones in the
    // filter, while its other settings stay in force.
    dtQueryFilter costs = filter;
    if (NavMeshAreas* areas = GetNavMeshAreas())
        for (int i = 0; i < DT_MAX_AREAS; ++i)
            costs.areaCost[i] = areas->GetAreaCost(static_cast<unsigned>(i));
    // The sliced search is run to its end within this call; init, update and finalize must come in
    // this order, and a failed step skips the rest.
    dtStatus status = m_Query->initSlicedFindPath(startRef, endRef, startPoint, endPoint, &costs);
    int count = 0;
    if (!dtStatusFailed(status))
        status = m_Query->updateSlicedFindPath(65535, nullptr);
    if (!dtStatusFailed(status))
        status = m_Query->finalizeSlicedFindPath(&count);
    path.polygons.clear();
    if (!dtStatusFailed(status) && count > 0)
    {
        // Capacity in steps of 32 polygons.
        path.polygons.reserve(static_cast<size_t>((count + 31) / 32 * 32));
        // The buffer must have its full size before getPathResult writes to it; afterwards it is
        // cut to the number actually written.
        path.polygons.resize_uninitialized(static_cast<size_t>(count));
        int got = 0;
        // Replaces status, so the partial bit tested below is the one this call returns.
        status = m_Query->getPathResult(path.polygons.data(), &got, count);
        path.polygons.resize_uninitialized(static_cast<size_t>(got > 0 ? got : 0));
    }
    // Records the off-mesh version the path was computed against.
    path.stamp = m_Mesh->getOffMeshVersion();
    path.source = startPoint;
    path.target = endPoint;
    if (dtStatusFailed(status) || path.polygons.empty())
    {
        path.status = 2;
        return 0;
    }
    const int n = static_cast<int>(path.polygons.size());
    if ((status & DT_PARTIAL_RESULT) != 0)
    {
        // The end polygon was not reached, so the target moves to the closest point on the last
        // polygon. The corner search then ends inside the polygons it is given.
        Vector3f closest;
        if (dtStatusFailed(
                m_Query->closestPointOnPoly(path.polygons[static_cast<size_t>(n - 1)], endPoint, &closest)))
        {
            path.status = 2;
            return 0;
        }
        path.target = closest;
        path.status = 1;
        return n;
    }
    path.status = 0;
    return n;
}

// Needs room for at least two corners, the start and the end. Returns the number written, or 0 on
// failure.
int NavMeshManager::CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const
{
    if (corners == nullptr || maxCorners <= 1 || path.polygons.empty() || m_Query == nullptr)
        return 0;
    int n = 0;
    const dtStatus status = m_Query->findStraightPath(path.source, path.target, path.polygons.data(),
                                                      static_cast<int>(path.polygons.size()), corners,
                                                      nullptr, nullptr, &n, maxCorners);
    return dtStatusFailed(status) ? 0 : n;
}

void NavMeshManager::Triangulate(NavMeshTriangulation& out) const
{
    out.vertices.clear();
    out.indices.clear();
    out.areas.clear();
    if (m_Mesh == nullptr)
        return;
    for (int t = 0; t < m_Mesh->getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = m_Mesh->getTile(t);
        // A tile slot without a header holds no tile.
        if (tile->header == nullptr)
            continue;
        const dtPolyRef base = m_Mesh->getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            // Fewer than three vertices make no triangle, as with off-mesh links.
            if (poly.vertCount < 3)
                continue;
            // A reference is the tile's base with the polygon index in its low bits.
            const dtPolyRef ref = base | static_cast<dtPolyRef>(p);
            // Vertices are not shared between polygons; each polygon appends its own and indexes
            // them from here.
            const int32_t first = static_cast<int32_t>(out.vertices.size());
            for (int v = 0; v < poly.vertCount; ++v)
            {
                Vector3f vertex = tile->verts[poly.verts[v]];
                float h = vertex.y;
                // The stored height stays when the query has none for this vertex.
                if (m_Query != nullptr && dtStatusSucceed(m_Query->getPolyHeight(ref, vertex, &h)))
                    vertex.y = h;
                out.vertices.push_back(vertex);
            }
            // Splits the polygon into a fan around its first vertex, which relies on it being
            // convex. A quad starting at 10 gives 10, 11, 12 and 10, 12, 13. One area goes with
            // each three indices.
            for (int k = 2; k < poly.vertCount; ++k)
            {
                out.indices.push_back(first);
                out.indices.push_back(first + k - 1);
                out.indices.push_back(first + k);
                out.areas.push_back(poly.area);
            }
        }
    }
}
