/*
 * Declares the query object for one navigation mesh, together with the filter that selects and
 * prices polygons and the result of a ray cast. Most calls are complete in themselves, but a
 * sliced path search spans several: init, repeated updates, one finalize, then getPathResult.
 * Methods marked const can still write to the node pools, so an object should not be used by two
 * threads at once.
 */
#pragma once

#include "Runtime/Navigation/NavMesh.h"

// Only pointers to these are held, so users of this header do not need the node definitions.
class dtNodePool;
class dtNodeQueue;
struct dtNode;

// Area costs and the area mask of a search; owned by the caller.
struct dtQueryFilter
{
    float areaCost[DT_MAX_AREAS];
    uint32_t areaMask;
};

struct dtRaycastHit
{
    // Fraction of the way from start to end that was covered, 1 when the ray reached its end.
    float t;
    // The normal has no y part and stays zero unless the ray stopped at an edge.
    float hitNormalX;
    float hitNormalZ;
    float pathCost;
    // lastRef is the last polygon the ray walked through. hitRef is the neighbour that the filter
    // refused, 0 at an edge without a matching link, or the polygon in which the walk ended.
    dtPolyRef lastRef;
    dtPolyRef hitRef;
};

class dtNavMeshQuery
{
public:
    dtNavMeshQuery();
    ~dtNavMeshQuery();

    dtStatus init(const dtNavMesh* nav, int maxNodes);
    const dtNavMesh* getAttachedNavMesh() const { return m_nav; }

    dtStatus findNearestPoly(const Vector3f& center, const Vector3f& extents, const dtQueryFilter* filter,
                             dtPolyRef* nearestRef, Vector3f* nearestPt) const;
    dtStatus closestPointOnPoly(dtPolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    dtStatus closestPointOnPolyBoundary(dtPolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    dtStatus getPolyHeight(dtPolyRef ref, const Vector3f& pos, float* height) const;
    dtStatus getPortalPoints(dtPolyRef from, dtPolyRef to, Vector3f* left, Vector3f* right) const;

    dtStatus initSlicedFindPath(dtPolyRef startRef, dtPolyRef endRef, const Vector3f& startPos,
                                const Vector3f& endPos, const dtQueryFilter* filter);
    dtStatus updateSlicedFindPath(int maxIter, int* doneIters);
    dtStatus finalizeSlicedFindPath(int* pathCount);
    dtStatus finalizeSlicedFindPathPartial(const dtPolyRef* existing, int existingSize, int* pathCount);
    dtStatus getPathResult(dtPolyRef* path, int* pathCount, int maxPath);

    dtStatus findStraightPath(const Vector3f& startPos, const Vector3f& endPos, const dtPolyRef* path,
                              int pathSize, Vector3f* straightPath, unsigned char* straightPathFlags,
                              dtPolyRef* straightPathRefs, int* straightPathCount, int maxStraightPath) const;
    dtStatus raycast(dtPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                     const dtQueryFilter* filter, dtRaycastHit* hit, dtPolyRef* path, int* pathCount,
                     int maxPath) const;
    dtStatus moveAlongSurface(dtPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                              const dtQueryFilter* filter, Vector3f* resultPos, dtPolyRef* visited,
                              int* visitedCount, int maxVisitedSize) const;
    // Uses the node pool and open list of the sliced search, so it must not be called between
    // initSlicedFindPath and getPathResult.
    dtStatus findDistanceToWall(dtPolyRef startRef, const Vector3f& centerPos, const dtQueryFilter* filter,
                                float* hitDist, Vector3f* hitPos, Vector3f* hitNormal,
                                uint32_t* hitFlags) const;
    dtStatus findLocalNeighbourhood(dtPolyRef startRef, const Vector3f& centerPos, float radius,
                                    const dtQueryFilter* filter, dtPolyRef* resultRef,
                                    dtPolyRef* resultParent, int* resultCount, int maxResult) const;
    dtStatus getPolyWallSegments(dtPolyRef ref, const dtQueryFilter* filter, float* segmentVerts,
                                 dtPolyRef* segmentRefs, int* segmentCount, int maxSegments) const;

    bool passFilter(dtPolyRef ref, const dtQueryFilter* filter) const;
    float getAreaCost(dtPolyRef ref, const dtQueryFilter* filter) const;

    const dtNodePool* getNodePool() const { return m_nodePool; }
    dtStatus getSlicedStatus() const { return m_query.status; }

private:
    dtNavMeshQuery(const dtNavMeshQuery&) = delete;
    dtNavMeshQuery& operator=(const dtNavMeshQuery&) = delete;

    // Carries a search from one call to the next. It is cleared bytewise, so members have to be
    // plain values.
    struct SlicedState
    {
        dtStatus status;
        dtNode* lastBestNode;
        // First node of the reversed chain; null until a finalize call has set it.
        dtNode* pathHead;
        float lastBestNodeCost;
        dtPolyRef startRef, endRef;
        Vector3f startPos, endPos;
        // Not copied: the caller's filter must stay alive and unchanged until the last update.
        const dtQueryFilter* filter;
    };

    void zeroSliced();
    void boundaryPoint(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos,
                       Vector3f& closest) const;
    float polyHeight(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos) const;
    int reverseChain(dtNode* node);
    void expandLink(dtPolyRef bestRef, dtNode* bestNode, dtPolyRef parentRef, dtPolyRef neighbourRef);

    // The collector calls the private helpers boundaryPoint and polyHeight.
    friend class dtFindNearestPolyQuery;

    // Not owned; the mesh must outlive the query.
    const dtNavMesh* m_nav;
    SlicedState m_query;
    // A small pool for the local walks, separate from m_nodePool so that they can run during a
    // sliced search.
    dtNodePool* m_tinyNodePool;
    dtNodePool* m_nodePool;
    dtNodeQueue* m_openList;
};

dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes);
void dtFreeNavMeshQuery(dtNavMeshQuery* query);
