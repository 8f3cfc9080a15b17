/*
 * Answers point and path queries against a navigation mesh that the caller owns. The point queries
 * share two helpers: one clamps a position to a polygon's outline, the other reads the surface
 * height from the polygon's detail triangles. Path search is an A* over polygons that runs in
 * slices: initSlicedFindPath seeds it, updateSlicedFindPath is repeated while the status is
 * DT_IN_PROGRESS, one of the finalize calls turns the parent links around, and getPathResult
 * copies the polygons out and resets the state. Those steps communicate through m_query,
 * m_nodePool and m_openList, so one query object holds one search at a time.
 */
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshNode.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Shrinks the straight-line estimate a little, so that rounding does not lift it above the real
// distance: 100 units are estimated as 99.9. It stays a lower bound on cost only where area costs
// are at least 1.
const float kHeuristicScale = 0.999f;
} // namespace

// Memory comes from dtAlloc and the object is built in place, so it has to be released with
// dtFreeNavMeshQuery and not with delete. The result is null when either the allocation or init
// fails.
dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes)
{
    void* mem = dtAlloc(sizeof(dtNavMeshQuery));
    if (mem == nullptr)
        return nullptr;
    dtNavMeshQuery* query = new (mem) dtNavMeshQuery();
    if (dtStatusFailed(query->init(nav, maxNodes)))
    {
        // init may have failed after creating some of its pools; the destructor run from here
        // releases those too.
        dtFreeNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void dtFreeNavMeshQuery(dtNavMeshQuery* query)
{
    if (query == nullptr)
        return;
    // Placement new needs an explicit destructor call, and it must come before dtFree because the
    // destructor still reads the pool pointers.
    query->~dtNavMeshQuery();
    dtFree(query);
}

// The pointers must start as null because init hands the old pools to the free functions before it
// creates new ones.
dtNavMeshQuery::dtNavMeshQuery()
    : m_nav(nullptr), m_tinyNodePool(nullptr), m_nodePool(nullptr), m_openList(nullptr)
{
    zeroSliced();
}

dtNavMeshQuery::~dtNavMeshQuery()
{
    dtFreeNodePool(m_tinyNodePool);
    dtFreeNodePool(m_nodePool);
    dtFreeNodeQueue(m_openList);
}

void dtNavMeshQuery::zeroSliced()
{
    // Status 0 is what the later steps read as "no search started", so clearing the bytes also
    // cancels a running search. The cast shows that the raw overwrite is intended; SlicedState
    // must therefore keep to members for which zero bytes are a usable value.
    memset(static_cast<void*>(&m_query), 0, sizeof(m_query));
}

// Can be called again to attach another mesh or change the node budget; the old pools and any
// running search are dropped. With maxNodes 0 only the tiny pool exists, so the point queries and
// small surface walks work, while initSlicedFindPath and findDistanceToWall refuse to run.
dtStatus dtNavMeshQuery::init(const dtNavMesh* nav, int maxNodes)
{
    if (nav == nullptr || maxNodes < 0 || maxNodes > 0xffff)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nav = nav;
    zeroSliced();
    dtFreeNodePool(m_tinyNodePool);
    dtFreeNodePool(m_nodePool);
    dtFreeNodeQueue(m_openList);
    // Cleared at once because the early returns below would otherwise leave pointers to freed
    // pools.
    m_nodePool = nullptr;
    m_openList = nullptr;
    m_tinyNodePool = dtAllocNodePool(64, 32);
    if (m_tinyNodePool == nullptr)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    if (maxNodes == 0)
        return DT_SUCCESS;
    // The second argument is a quarter of the node count, rounded up to a power of two: 2048 nodes
    // give 512, 3000 nodes give 750 and so 1024.
    m_nodePool = dtAllocNodePool(maxNodes, dtNextPow2(maxNodes / 4));
    if (m_nodePool == nullptr)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    m_openList = dtAllocNodeQueue(maxNodes);
    if (m_openList == nullptr)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    return DT_SUCCESS;
}

bool dtNavMeshQuery::passFilter(dtPolyRef ref, const dtQueryFilter* filter) const
{
    // One shared bit is enough: flags 4 pass a mask of 5, flags 2 do not. A polygon whose flags
    // are 0 passes no mask.
    return (m_nav->getPolyFlags(ref) & filter->areaMask) != 0;
}

// A negative or NaN area cost (a script may set one) is used as 0: a negative step cost could
// lower a closed node's cost and make parent chains cycle.
static float UsableAreaCost(float cost)
{
    return cost >= 0.0f ? cost : 0.0f;
}

// Returns the cost per unit of distance. An off-mesh connection can carry its own value in
// costModifier, where -1 means that the filter's cost for its area applies. The mask on the area
// keeps the index inside areaCost.
float dtNavMeshQuery::getAreaCost(dtPolyRef ref, const dtQueryFilter* filter) const
{
    if (dtIsOffMeshRef(ref))
    {
        const dtOffMeshConnection* c = m_nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return 0.0f;
        if (c->costModifier != -1.0f)
            return c->costModifier;
        return UsableAreaCost(filter->areaCost[c->area & (DT_MAX_AREAS - 1)]);
    }
    return UsableAreaCost(filter->areaCost[m_nav->getPolyArea(ref) & (DT_MAX_AREAS - 1)]);
}

// ----------------------------------------------------------------------------------------
// Points on polygons

void dtNavMeshQuery::boundaryPoint(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos,
                                   Vector3f& closest) const
{
    // Works in two cases: a position inside the outline is returned unchanged, its height
    // included, and one outside moves to the nearest point of the nearest edge. Callers that need
    // the surface height must correct y afterwards.
    Vector3f verts[DT_VERTS_PER_POLYGON];
    float edgeDist[DT_VERTS_PER_POLYGON];
    float edgeT[DT_VERTS_PER_POLYGON];
    const int nv = poly->vertCount;
    for (int i = 0; i < nv; ++i)
        verts[i] = tile->verts[poly->verts[i]];
    if (dtDistancePtPolyEdgesSqr(pos, verts, nv, edgeDist, edgeT))
    {
        closest = pos;
        return;
    }
    int best = 0;
    for (int i = 1; i < nv; ++i)
        if (edgeDist[i] < edgeDist[best])
            best = i;
    // edgeT is the fraction along edge best, which runs to the next vertex. The modulo closes the
    // outline: with 4 vertices, edge 3 runs from vertex 3 to vertex 0.
    closest = dtVlerp(verts[best], verts[(best + 1) % nv], edgeT[best]);
}

// First looks for a detail triangle under or over pos, and failing that takes the height at the
// nearest triangle edge, measured in 2D. The second pass catches positions on or just outside the
// outline. FLT_MAX comes back if the polygon has no detail triangles.
float dtNavMeshQuery::polyHeight(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos) const
{
    // Detail meshes are parallel to the polygon array, so poly has to point into tile->polys.
    const dtPolyDetail* pd = &tile->detailMeshes[poly - tile->polys];
    for (int j = 0; j < pd->triCount; ++j)
    {
        const dtDetailTri& t = tile->detailTris[pd->triBase + j];
        float h;
        if (dtClosestHeightPointTriangle(pos, dtGetDetailVertex(tile, poly, pd, t.v[0]),
                                         dtGetDetailVertex(tile, poly, pd, t.v[1]),
                                         dtGetDetailVertex(tile, poly, pd, t.v[2]), h))
            return h;
    }
    float best = FLT_MAX;
    float height = FLT_MAX;
    for (int j = 0; j < pd->triCount; ++j)
    {
        const dtDetailTri& t = tile->detailTris[pd->triBase + j];
        // m trails k by one, which visits the edges 2-0, 0-1 and 1-2.
        for (int k = 0, m = 2; k < 3; m = k++)
        {
            const Vector3f& vk = dtGetDetailVertex(tile, poly, pd, t.v[m]);
            const Vector3f& vj = dtGetDetailVertex(tile, poly, pd, t.v[k]);
            float tt;
            const float d = dtDistancePtSegSqr2D(pos, vk, vj, tt);
            if (d < best)
            {
                best = d;
                // Interpolates along the edge: heights 2 and 4 with tt 0.25 give 2.5.
                height = static_cast<float>(vk.y + static_cast<double>(dtSub(vj.y, vk.y)) * tt);
            }
        }
    }
    return height;
}

dtStatus dtNavMeshQuery::closestPointOnPolyBoundary(dtPolyRef ref, const Vector3f& pos,
                                                    Vector3f* closest) const
{
    // An off-mesh connection has no outline, so the nearer of its two end points stands in for it;
    // at equal distance the second one is chosen.
    if (dtIsOffMeshRef(ref))
    {
        const dtOffMeshConnection* c = m_nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return DT_FAILURE | DT_INVALID_PARAM;
        const Vector3f& a = c->endPoints[0].snappedPos;
        const Vector3f& b = c->endPoints[1].snappedPos;
        *closest = dtVdistSqr(pos, b) > dtVdistSqr(pos, a) ? a : b;
        return DT_SUCCESS;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    // A position inside the polygon is not pushed out to an edge; it comes back as it is.
    boundaryPoint(tile, poly, pos, *closest);
    return DT_SUCCESS;
}

dtStatus dtNavMeshQuery::closestPointOnPoly(dtPolyRef ref, const Vector3f& pos, Vector3f* closest) const
{
    if (dtIsOffMeshRef(ref))
    {
        const dtOffMeshConnection* c = m_nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return DT_FAILURE;
        const Vector3f& a = c->endPoints[0].snappedPos;
        const Vector3f& b = c->endPoints[1].snappedPos;
        *closest = dtVdistSqr(pos, b) > dtVdistSqr(pos, a) ? a : b;
        return DT_SUCCESS;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    boundaryPoint(tile, poly, pos, *closest);
    // The height is sampled at the clamped point, not at pos, since pos may lie outside the
    // polygon.
    closest->y = polyHeight(tile, poly, *closest);
    return DT_SUCCESS;
}

// Does not check that pos lies over the polygon; outside it, the height of the nearest detail edge
// is returned. For an off-mesh connection the height is blended by the distances to both ends.
dtStatus dtNavMeshQuery::getPolyHeight(dtPolyRef ref, const Vector3f& pos, float* height) const
{
    if (dtIsOffMeshRef(ref))
    {
        const dtOffMeshConnection* c = m_nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return DT_FAILURE | DT_INVALID_PARAM;
        const Vector3f& a = c->endPoints[0].snappedPos;
        const Vector3f& b = c->endPoints[1].snappedPos;
        const float d0 = dtVdist(pos, a);
        const float d1 = dtVdist(pos, b);
        // With distances 3 and 1, u is 0.75, so end heights 1 and 5 give 4.
        const float u = d0 / dtAdd(d0, d1);
        *height = static_cast<float>(a.y + static_cast<double>(dtSub(b.y, a.y)) * u);
        return DT_SUCCESS;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    *height = polyHeight(tile, poly, pos);
    return DT_SUCCESS;
}

// Finds the segment shared by two linked polygons, looking only at the links that leave from. The
// left and right points follow the vertex order of from's edge, so swapping the arguments is not
// guaranteed to give the same pair.
dtStatus dtNavMeshQuery::getPortalPoints(dtPolyRef from, dtPolyRef to, Vector3f* left, Vector3f* right) const
{
    if (dtIsOffMeshRef(from) || dtIsOffMeshRef(to))
    {
        for (const dtLink* l = m_nav->getFirstLink(from); l != nullptr; l = m_nav->getLink(l->next))
        {
            if (l->ref != to)
                continue;
            // Whichever of the two references is the connection, the link's edge number selects
            // its end point. Both outputs get that one point, a portal of zero width.
            const dtOffMeshConnection* c = m_nav->getOffMeshConnectionByRef(dtIsOffMeshRef(to) ? to : from);
            if (c == nullptr || l->edge > 1)
                return DT_FAILURE;
            *left = *right = c->endPoints[l->edge].snappedPos;
            return DT_SUCCESS;
        }
        return DT_FAILURE;
    }
    const dtMeshTile* fromTile = nullptr;
    const dtPoly* fromPoly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPoly* toPoly = nullptr;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        dtStatusFailed(m_nav->getTileAndPolyByRef(to, &toTile, &toPoly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    const dtLink* link = nullptr;
    for (const dtLink* l = m_nav->getFirstLink(from); l != nullptr; l = m_nav->getLink(l->next))
        if (l->ref == to)
        {
            link = l;
            break;
        }
    // The edge number indexes the vertex list below, so a link that does not fit the polygon has
    // to be refused first.
    if (link == nullptr || link->edge >= fromPoly->vertCount)
        return DT_FAILURE | DT_INVALID_PARAM;
    const Vector3f& va = fromTile->verts[fromPoly->verts[link->edge]];
    const Vector3f& vb = fromTile->verts[fromPoly->verts[(link->edge + 1) % fromPoly->vertCount]];
    // An internal link, or one covering the full range 0 to 255, opens the whole edge and needs no
    // interpolation.
    if (link->side == DT_LINK_INTERNAL || (link->bmin == 0 && link->bmax == 255))
    {
        *left = va;
        *right = vb;
        return DT_SUCCESS;
    }
    const float s = 1.0f / 255.0f;
    // Across a tile border the link may open only part of the edge, stored in steps of 1/255. With
    // bmin 51 and bmax 204 on an edge 10 long, the portal runs from 2 to 8.
    float tmin = dtMul(link->bmin, s);
    float tmax = dtMul(link->bmax, s);
    tmin = tmin < 0.0f ? 0.0f : tmin;
    tmax = tmax > 1.0f ? 1.0f : tmax;
    *left = dtVlerp(va, vb, tmin);
    *right = dtVlerp(va, vb, tmax);
    return DT_SUCCESS;
}

// ----------------------------------------------------------------------------------------
// Nearest polygon

class dtFindNearestPolyQuery : public dtPolyQuery
{
public:
    dtFindNearestPolyQuery(const dtNavMeshQuery* query, const dtQueryFilter* filter, const Vector3f& center)
        : m_query(query), m_filter(filter), m_center(center), m_nearestDistanceSqr(FLT_MAX), m_nearestRef(0),
          m_nearestPoint()
    {
    }

    // May be called several times for one search; the best candidate is kept in the members
    // between calls.
    void process(const dtMeshTile* tile, const dtPolyRef* refs, const dtPoly* const* polys,
                 int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if ((polys[i]->flags & m_filter->areaMask) == 0)
                continue;
            Vector3f pt;
            m_query->boundaryPoint(tile, polys[i], m_center, pt);
            pt.y = m_query->polyHeight(tile, polys[i], pt);
            // Measured in 3D after the height has been set, so that of two floors above each other
            // the one nearer in height wins.
            const float d = dtVdistSqr(m_center, pt);
            // A strict comparison keeps the first of equally near polygons, and a NaN distance is
            // never accepted.
            if (d < m_nearestDistanceSqr)
            {
                m_nearestDistanceSqr = d;
                m_nearestRef = refs[i];
                m_nearestPoint = pt;
            }
        }
    }

    const dtNavMeshQuery* m_query;
    const dtQueryFilter* m_filter;
    Vector3f m_center;
    float m_nearestDistanceSqr;
    dtPolyRef m_nearestRef;
    Vector3f m_nearestPoint;
};

dtStatus dtNavMeshQuery::findNearestPoly(const Vector3f& center, const Vector3f& extents,
                                         const dtQueryFilter* filter, dtPolyRef* nearestRef,
                                         Vector3f* nearestPt) const
{
    dtFindNearestPolyQuery collector(this, filter, center);
    // Finding no polygon is not turned into a failure here: callers have to test nearestRef for 0
    // before they use nearestPt.
    const dtStatus status = m_nav->queryPolygons(center, extents, &collector);
    if (nearestRef != nullptr)
        *nearestRef = collector.m_nearestRef;
    if (nearestPt != nullptr)
        *nearestPt = collector.m_nearestPoint;
    return status;
}

// ----------------------------------------------------------------------------------------
// Sliced A*

dtStatus dtNavMeshQuery::initSlicedFindPath(dtPolyRef startRef, dtPolyRef endRef, const Vector3f& startPos,
                                            const Vector3f& endPos, const dtQueryFilter* filter)
{
    zeroSliced();
    // Set before any check, so that each early return leaves a failed search that later steps
    // reject.
    m_query.status = DT_FAILURE;
    m_query.startRef = startRef;
    m_query.endRef = endRef;
    m_query.startPos = startPos;
    m_query.endPos = endPos;
    m_query.filter = filter;
    if (startRef == 0 || endRef == 0 || !m_nav->isValidPolyRef(startRef) || !m_nav->isValidPolyRef(endRef) ||
        filter == nullptr || m_nodePool == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (!passFilter(startRef, filter))
        return DT_FAILURE;
    // No nodes are created for this case; the finalize calls and getPathResult recognise it by
    // comparing the two references again.
    if (startRef == endRef)
    {
        m_query.status = DT_SUCCESS;
        return DT_SUCCESS;
    }
    m_nodePool->clear();
    m_openList->clear();
    Vector3f closest = startPos;
    // closest already holds startPos, which serves as the fallback if this call fails.
    closestPointOnPoly(startRef, endPos, &closest);
    const float h0 = dtMul(dtVdist(closest, endPos), kHeuristicScale);
    dtNode* start = m_nodePool->getNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h0;
    // Overwrites flags and parent index together. The start node thus has no parent, which is
    // where reverseChain stops.
    start->pidxFlags = dtNode::kOpen;
    m_openList->push(start);
    // Until something nearer to the goal is found, the start is the best polygon for a partial
    // path.
    m_query.lastBestNode = start;
    m_query.lastBestNodeCost = h0;
    m_query.status = DT_IN_PROGRESS;
    return DT_IN_PROGRESS;
}

// Relaxes one link of the A*: it prices the way to neighbourRef through bestNode and queues the
// neighbour if that way is new or cheaper.
void dtNavMeshQuery::expandLink(dtPolyRef bestRef, dtNode* bestNode, dtPolyRef parentRef,
                                dtPolyRef neighbourRef)
{
    if (neighbourRef == 0 || neighbourRef == parentRef)
        return;
    const dtQueryFilter* filter = m_query.filter;
    if (!passFilter(neighbourRef, filter))
        return;
    dtNode* node = m_nodePool->getNode(neighbourRef);
    if (node == nullptr)
    {
        // The search goes on with the nodes it has; the detail bit tells the caller that the path
        // may not be the best one.
        m_query.status |= DT_OUT_OF_NODES;
        return;
    }
    // The crossing point is chosen on the first visit and then kept, so later costs for this node
    // are compared at the same position.
    if (!node->isOpen() && !node->isClosed())
    {
        Vector3f left, right;
        if (dtStatusFailed(getPortalPoints(bestRef, neighbourRef, &left, &right)))
            return;
        const Vector3f d = dtVsub(right, left);
        const float len = dtVdot(d, d);
        // len is a squared length, so portals shorter than about 0.01 use their left point and the
        // division is avoided.
        if (len > 1e-4f)
        {
            float t = dtVdot(dtVsub(bestNode->pos, left), d) / len;
            // Projects the previous point onto the portal and stays 5% away from its ends. On a
            // portal 10 long, a projection at 12 gives t 1.2, clamped to 0.95, so the path crosses
            // at 9.5.
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            // NaN fails both comparisons above and would pass through the clamp; it is the one
            // value that differs from itself.
            if (t != t)
                t = 0.05f;
            node->pos = dtVmad(left, d, t);
        }
        else
            node->pos = left;
    }
    // The stretch between the two crossing points lies in bestRef, so its area sets the price:
    // cost 10 plus distance 4 at area cost 2 gives 18.
    float cost =
        dtAdd(bestNode->cost, dtMul(dtVdist(bestNode->pos, node->pos), getAreaCost(bestRef, filter)));
    float h;
    if (neighbourRef == m_query.endRef)
    {
        // The goal also pays for the last stretch to endPos inside its own polygon, which makes
        // its cost complete and leaves nothing to estimate.
        cost = dtAdd(cost, dtMul(dtVdist(node->pos, m_query.endPos), getAreaCost(m_query.endRef, filter)));
        h = 0.0f;
    }
    else
    {
        Vector3f closest;
        if (dtStatusFailed(closestPointOnPolyBoundary(neighbourRef, m_query.endPos, &closest)))
            return;
        h = dtMul(dtVdist(closest, m_query.endPos), kHeuristicScale);
    }
    // Remembers the polygon with the smallest estimate to the goal; a search that cannot reach
    // endRef ends its path there.
    if (m_query.lastBestNodeCost > h)
    {
        m_query.lastBestNodeCost = h;
        m_query.lastBestNode = node;
    }
    const float total = dtAdd(cost, h);
    if (node->isOpen() && total >= node->total)
        return;
    // A closed polygon is reopened only for a strictly lower total.
    if (node->isClosed() && total >= node->total)
        return;
    node->id = neighbourRef;
    node->setPidx(m_nodePool->getNodeIdx(bestNode));
    node->clearClosed();
    node->cost = cost;
    node->total = total;
    // An open node is already in the queue and only needs its place updated for the new total; one
    // that was just reopened or is new must be pushed.
    if (node->isOpen())
        m_openList->modify(node);
    else
    {
        node->setOpen();
        m_openList->push(node);
    }
}

// Expands at most maxIter polygons and leaves the status at DT_IN_PROGRESS if work remains. A
// search that has finished or failed returns its status again without doing anything.
dtStatus dtNavMeshQuery::updateSlicedFindPath(int maxIter, int* doneIters)
{
    if (!dtStatusInProgress(m_query.status))
        return m_query.status;
    // The mesh can change between two slices, so the end polygons, and below each expanded node
    // and its parent, are checked again.
    if (!m_nav->isValidPolyRef(m_query.startRef) || !m_nav->isValidPolyRef(m_query.endRef))
    {
        m_query.status = DT_FAILURE;
        return DT_FAILURE;
    }
    int iter = 0;
    while (iter < maxIter && !m_openList->empty())
    {
        dtNode* best = m_openList->pop();
        ++iter;
        best->clearOpen();
        best->setClosed();
        // The goal is accepted when it is popped, not when it is first reached, because a cheaper
        // way to it may still be waiting in the queue.
        if (best->id == m_query.endRef)
        {
            m_query.lastBestNode = best;
            // Replaces the progress state but keeps detail bits such as DT_OUT_OF_NODES.
            m_query.status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
            if (doneIters != nullptr)
                *doneIters = iter;
            return m_query.status;
        }
        const dtPolyRef bestRef = best->id;
        if (!m_nav->isValidPolyRef(bestRef))
        {
            m_query.status = DT_FAILURE;
            if (doneIters != nullptr)
                *doneIters = iter;
            return m_query.status;
        }
        const dtNode* parent = m_nodePool->getNodeAtIdx(best->pidx());
        const dtPolyRef parentRef = parent != nullptr ? parent->id : 0;
        if (parent != nullptr && !m_nav->isValidPolyRef(parentRef))
        {
            m_query.status = DT_FAILURE;
            if (doneIters != nullptr)
                *doneIters = iter;
            return m_query.status;
        }
        for (const dtLink* l = m_nav->getFirstLink(bestRef); l != nullptr; l = m_nav->getLink(l->next))
            expandLink(bestRef, best, parentRef, l->ref);
    }
    // An exhausted queue without the goal is still a success; finalizeSlicedFindPath marks the
    // result as partial.
    if (m_openList->empty())
        m_query.status = DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
    if (doneIters != nullptr)
        *doneIters = iter;
    return m_query.status;
}

// Turns the parent links around in place, so that end, B, start becomes start, B, end, and returns
// the count, here 3. The tree is no longer fit for searching afterwards, so this belongs after the
// last update.
int dtNavMeshQuery::reverseChain(dtNode* node)
{
    dtNode* prev = nullptr;
    int count = 0;
    while (node != nullptr)
    {
        dtNode* next = m_nodePool->getNodeAtIdx(node->pidx());
        node->setPidx(m_nodePool->getNodeIdx(prev));
        prev = node;
        node = next;
        ++count;
    }
    m_query.pathHead = prev;
    return count;
}

// Can also be called while the search is in progress; the path then leads to the polygon estimated
// nearest to the goal so far.
dtStatus dtNavMeshQuery::finalizeSlicedFindPath(int* pathCount)
{
    *pathCount = 0;
    if (m_query.status == 0)
        return DT_FAILURE;
    if (dtStatusFailed(m_query.status))
    {
        zeroSliced();
        return DT_FAILURE;
    }
    int count;
    if (m_query.startRef == m_query.endRef)
        count = 1;
    else
    {
        if (m_query.lastBestNode == nullptr)
            return DT_FAILURE;
        if (m_query.lastBestNode->id != m_query.endRef)
            m_query.status |= DT_PARTIAL_RESULT;
        count = reverseChain(m_query.lastBestNode);
    }
    *pathCount = count;
    return DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
}

// Ends the path at the last polygon of an existing path that the search has a node for, trying the
// entries from the back. It fails if none of them has one.
dtStatus dtNavMeshQuery::finalizeSlicedFindPathPartial(const dtPolyRef* existing, int existingSize,
                                                       int* pathCount)
{
    *pathCount = 0;
    if (existing == nullptr || existingSize <= 0 || m_query.status == 0)
        return DT_FAILURE;
    if (dtStatusFailed(m_query.status))
    {
        zeroSliced();
        return DT_FAILURE;
    }
    int count;
    if (m_query.startRef == m_query.endRef)
        count = 1;
    else
    {
        if (m_nodePool == nullptr)
            return DT_FAILURE;
        dtNode* node = nullptr;
        for (int i = existingSize - 1; i >= 0 && node == nullptr; --i)
            node = m_nodePool->findNode(existing[i]);
        if (node == nullptr)
            return DT_FAILURE;
        count = reverseChain(node);
    }
    *pathCount = count;
    return DT_SUCCESS | (m_query.status & DT_STATUS_DETAIL_MASK);
}

dtStatus dtNavMeshQuery::getPathResult(dtPolyRef* path, int* pathCount, int maxPath)
{
    // No search was started (or its result was already taken): there is no path to give.
    if (m_query.status == 0)
        return DT_FAILURE;
    if (dtStatusFailed(m_query.status))
    {
        zeroSliced();
        return DT_FAILURE;
    }
    if (path == nullptr || maxPath < 1)
        return DT_FAILURE | DT_INVALID_PARAM;
    int n = 0;
    if (m_query.startRef == m_query.endRef)
        path[n++] = m_query.startRef;
    else
    {
        if (m_query.pathHead == nullptr)
            return DT_FAILURE;
        // Follows the links that reverseChain turned around, so the polygons come out from start
        // to end.
        for (dtNode* node = m_query.pathHead; node != nullptr; node = m_nodePool->getNodeAtIdx(node->pidx()))
        {
            path[n++] = node->id;
            if (n >= maxPath)
            {
                m_query.status |= DT_BUFFER_TOO_SMALL;
                break;
            }
        }
    }
    // Read before zeroSliced, which wipes the status. After that the result is gone and a second
    // call fails.
    const dtStatus details = m_query.status & DT_STATUS_DETAIL_MASK;
    zeroSliced();
    *pathCount = n;
    return DT_SUCCESS | details;
}
