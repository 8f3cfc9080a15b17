// The surface walks of the query: corners of a polygon path, the ray cast, the bounded move,
// the nearest wall, the local neighbourhood and the wall segments of a polygon.
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshNode.h"

#include <cfloat>
#include <cmath>

namespace
{
// Neighbours per edge, the breadth-first stack and the wall intervals of a polygon.
const int kMaxNeisPerEdge = 4;
// Polygons that find the list full are not expanded, which bounds the walks of moveAlongSurface
// and findLocalNeighbourhood.
const int kMaxStack = 48;
const int kMaxIntervals = 16;

// Appends to the corner list of a straight path.
struct CornerWriter
{
    // points is required, while flags and refs may be null if the caller does not want them.
    Vector3f* points;
    unsigned char* flags;
    dtPolyRef* refs;
    int n;

    void append(const Vector3f& p, unsigned char flag, dtPolyRef ref)
    {
        points[n] = p;
        if (flags != nullptr)
            flags[n] = flag;
        if (refs != nullptr)
            refs[n] = ref;
        ++n;
    }
    // For a corner that coincides with the point written last: the position stays and only its
    // meaning changes. At least one point must have been written.
    void overwriteLast(unsigned char flag, dtPolyRef ref)
    {
        if (flags != nullptr)
            flags[n - 1] = flag;
        if (refs != nullptr)
            refs[n - 1] = ref;
    }
};

// A stretch of a polygon edge in steps of 1/255, with ref 0 where no neighbour lies behind it. The
// bounds are wider than a byte because getPolyWallSegments also inserts -1 and 256.
struct dtSegInterval
{
    dtPolyRef ref;
    int16_t tmin, tmax;
};

// Keeps the list ordered along the edge. Inserting 102 to 153 into 0 to 51 and 204 to 255 stops at
// index 1, since 204 is not below 153, and moves the last entry up.
void insertInterval(dtSegInterval* ints, int& count, int maxInts, int16_t tmin, int16_t tmax, dtPolyRef ref)
{
    // When the list is full the interval is dropped without notice to the caller.
    if (count + 1 > maxInts)
        return;
    int idx = 0;
    while (idx < count && ints[idx].tmin < tmax)
        ++idx;
    // Runs from the back so that no entry is overwritten before it has been moved.
    for (int i = count; i > idx; --i)
        ints[i] = ints[i - 1];
    ints[idx].ref = ref;
    ints[idx].tmin = tmin;
    ints[idx].tmax = tmax;
    ++count;
}
} // namespace

dtStatus dtNavMeshQuery::findStraightPath(const Vector3f& startPos, const Vector3f& endPos,
                                          const dtPolyRef* path, int pathSize, Vector3f* straightPath,
                                          unsigned char* straightPathFlags, dtPolyRef* straightPathRefs,
                                          int* straightPathCount, int maxStraightPath) const
{
    *straightPathCount = 0;
    // The count has already been set to 0, so a caller that ignores the status sees an empty path.
    if (path == nullptr || pathSize <= 0 || path[0] == 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (straightPath == nullptr || maxStraightPath <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;

    CornerWriter out{straightPath, straightPathFlags, straightPathRefs, 0};
    out.append(startPos, DT_STRAIGHTPATH_START, path[0]);

    if (pathSize > 1)
    {
        // The funnel: from the apex, the last fixed corner, two sides reach to the portal points
        // that still limit the view. Each portal may narrow the funnel; when one side crosses the
        // other, the path must bend there and that point becomes the new apex.
        Vector3f apex = startPos;
        Vector3f portalLeft = startPos;
        Vector3f portalRight = startPos;
        // For each side, the portal it came from is remembered, so that the walk can go back there
        // when that side becomes a corner.
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        dtPolyRef leftRef = path[0], rightRef = path[0];
        uint32_t leftType = 0, rightType = 0;

        for (int i = 0; i < pathSize; ++i)
        {
            Vector3f left, right;
            uint32_t toType;
            if (i + 1 < pathSize)
            {
                toType = dtNavMesh::decodePolyIdType(path[i + 1]);
                // The path is broken here, for instance because the mesh has changed. It then ends
                // at the point of the last usable polygon nearest to endPos and is reported as
                // partial.
                if (dtStatusFailed(getPortalPoints(path[i], path[i + 1], &left, &right)))
                {
                    Vector3f c;
                    if (dtStatusFailed(closestPointOnPolyBoundary(path[i], endPos, &c)))
                        return DT_FAILURE | DT_INVALID_PARAM;
                    if (out.n < maxStraightPath)
                        out.append(c, 0, path[i]);
                    *straightPathCount = out.n;
                    return DT_SUCCESS | DT_PARTIAL_RESULT |
                           (out.n >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
                }
                // A start lying on the first portal would give triangles without area, whose sign
                // decides nothing, so that portal is skipped. The limit is a squared distance,
                // about 0.001 units.
                if (i == 0 && dtDistancePtSegSqr2D(apex, left, right) < 1.0000001e-6f)
                {
                    if (toType == DT_POLYTYPE_OFFMESH_CONNECTION)
                    {
                        // If the start is exactly the entry of the connection, it is replaced, so
                        // the point appears once and carries the off-mesh flag.
                        if (out.n > 0 && dtVequal(straightPath[out.n - 1], left))
                            --out.n;
                        if (out.n < maxStraightPath)
                            out.append(left, DT_STRAIGHTPATH_OFFMESH_CONNECTION, path[1]);
                    }
                    continue;
                }
            }
            else
            {
                // The target acts as a last portal of zero width, which closes the funnel on it.
                // Its reference 0 is what later turns a corner into DT_STRAIGHTPATH_END.
                left = endPos;
                right = endPos;
                toType = 0;
            }

            // Right side of the funnel.
            if (dtTriArea2D(apex, portalRight, right) <= 0.0f)
            {
                // The right side moves in if it still sits on the apex, meaning it is not set yet,
                // or if the new point does not cross the left side.
                if (dtVequal(apex, portalRight) || dtTriArea2D(apex, portalLeft, right) > 0.0f)
                {
                    portalRight = right;
                    rightRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightType = toType;
                    rightIndex = i;
                }
                else
                {
                    // The other side has not moved since the apex was placed: only a portal with
                    // non-finite coordinates does that, and restarting from the same apex would
                    // repeat forever. The portal is passed over.
                    if (leftIndex == apexIndex && dtVequal(portalLeft, apex))
                        continue;
                    // The new right point lies beyond the left side, so the path bends around the
                    // left point.
                    apex = portalLeft;
                    apexIndex = leftIndex;
                    const unsigned char flag = leftRef == 0 ? DT_STRAIGHTPATH_END
                                               : leftType == DT_POLYTYPE_OFFMESH_CONNECTION
                                                   ? DT_STRAIGHTPATH_OFFMESH_CONNECTION
                                                   : 0;
                    // Restarting can yield the same point again; its entry is then updated, so no
                    // corner is listed twice in a row.
                    if (!dtVequal(straightPath[out.n - 1], apex))
                    {
                        out.append(apex, flag, leftRef);
                        if (flag == DT_STRAIGHTPATH_END || out.n >= maxStraightPath)
                        {
                            *straightPathCount = out.n;
                            return DT_SUCCESS | (out.n >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
                        }
                    }
                    else
                        out.overwriteLast(flag, leftRef);
                    // Both sides collapse onto the new apex, which makes the next portal open the
                    // funnel afresh.
                    portalLeft = apex;
                    portalRight = apex;
                    leftIndex = apexIndex;
                    rightIndex = apexIndex;
                    // The loop's increment then continues with the portal after the corner.
                    // Portals already passed are examined again because they were judged from the
                    // old apex.
                    i = apexIndex;
                    continue;
                }
            }

            // Left side of the funnel.
            if (dtTriArea2D(apex, portalLeft, left) >= 0.0f)
            {
                // Mirror image of the right side, with the signs of the areas reversed.
                if (dtVequal(apex, portalLeft) || dtTriArea2D(apex, portalRight, left) < 0.0f)
                {
                    portalLeft = left;
                    leftRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftType = toType;
                    leftIndex = i;
                }
                else
                {
                    // The same guard against endless restarts as on the right side.
                    if (rightIndex == apexIndex && dtVequal(portalRight, apex))
                        continue;
                    apex = portalRight;
                    apexIndex = rightIndex;
                    const unsigned char flag = rightRef == 0 ? DT_STRAIGHTPATH_END
                                               : rightType == DT_POLYTYPE_OFFMESH_CONNECTION
                                                   ? DT_STRAIGHTPATH_OFFMESH_CONNECTION
                                                   : 0;
                    if (!dtVequal(straightPath[out.n - 1], apex))
                    {
                        out.append(apex, flag, rightRef);
                        if (flag == DT_STRAIGHTPATH_END || out.n >= maxStraightPath)
                        {
                            *straightPathCount = out.n;
                            return DT_SUCCESS | (out.n >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
                        }
                    }
                    else
                        out.overwriteLast(flag, rightRef);
                    portalLeft = apex;
                    portalRight = apex;
                    leftIndex = apexIndex;
                    rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    // A last corner that equals endPos is taken back and written again with the end flag and
    // reference 0. A path whose start equals its end therefore yields a single point.
    if (out.n > 0 && dtVequal(straightPath[out.n - 1], endPos))
        --out.n;
    if (out.n < maxStraightPath)
        out.append(endPos, DT_STRAIGHTPATH_END, 0);
    *straightPathCount = out.n;
    // The detail bit means that the list is full, which includes a path that fits exactly.
    return DT_SUCCESS | (out.n >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
}

// Walks from polygon to polygon along the segment in 2D, leaving each through the edge where the
// ray exits, until it ends inside a polygon or finds no passable neighbour. The start polygon
// itself is not tested against the filter.
dtStatus dtNavMeshQuery::raycast(dtPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                 const dtQueryFilter* filter, dtRaycastHit* hit, dtPolyRef* path,
                                 int* pathCount, int maxPath) const
{
    *hit = dtRaycastHit();
    if (pathCount != nullptr)
        *pathCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef) || filter == nullptr ||
        (path == nullptr && maxPath > 0))
        return DT_FAILURE | DT_INVALID_PARAM;

    dtPolyRef cur = startRef;
    dtPolyRef lastRef = startRef;
    dtPolyRef hitRef = startRef;
    float t = 0.0f;
    double costSum = 0.0;
    int n = 0;
    dtStatus status = DT_SUCCESS;
    const Vector3f dir = dtVsub(endPos, startPos);
    // On a sound mesh every polygon entered moves t forward; polygons of a damaged tile can
    // hand the ray back and forth without progress, so such a run of steps ends the walk.
    const int kMaxStepsWithoutProgress = 64;
    int stepsWithoutProgress = 0;
    for (;;)
    {
        Vector3f verts[DT_VERTS_PER_POLYGON];
        // No vertices means that the polygon could not be read, and the walk ends there with what
        // it has.
        const int nv = m_nav->getPolyVertsAndNeighbours(cur, verts, nullptr, 0);
        if (nv == 0)
        {
            hitRef = cur;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        if (!dtIntersectSegmentPoly2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax) &&
            segMax != -1)
        {
            hitRef = cur;
            break;
        }
        // Written as a negation so that a NaN tmax also counts as a step without progress.
        if (!(tmax > t) && ++stepsWithoutProgress > kMaxStepsWithoutProgress)
        {
            hitRef = cur;
            break;
        }
        if (tmax > t)
        {
            stepsWithoutProgress = 0;
            // Sums the fraction of the ray inside each polygon times its area cost: 0.4 at cost 1
            // and 0.6 at cost 3 give 2.2. Only the part beyond the previous t is added, so no
            // stretch is counted twice.
            costSum = static_cast<float>(costSum + static_cast<double>(dtSub(tmax, t)) *
                                                       filter->areaCost[m_nav->getPolyArea(cur)]);
            t = tmax;
        }
        lastRef = cur;
        // A full path buffer does not stop the ray; the hit is still found, and the status reports
        // that polygons are missing from the list.
        if (n < maxPath)
            path[n++] = cur;
        else
            status |= DT_BUFFER_TOO_SMALL;
        // No exit edge: the segment ends in this polygon, so the ray was not blocked.
        if (segMax == -1)
        {
            t = 1.0f;
            hitRef = cur;
            break;
        }

        dtPolyRef nextRef = 0;
        bool taken = false;
        for (const dtLink* l = m_nav->getFirstLink(cur); l != nullptr; l = m_nav->getLink(l->next))
        {
            // A ray follows the surface and does not take off-mesh connections; of the other links
            // only those on the exit edge matter.
            if (dtIsOffMeshRef(l->ref) || l->edge != segMax)
                continue;
            if (l->side == DT_LINK_INTERNAL || (l->bmin == 0 && l->bmax == 255))
            {
                nextRef = l->ref;
                taken = true;
                break;
            }
            const Vector3f& va = verts[segMax];
            const Vector3f& vb = verts[(segMax + 1) % nv];
            const float s = 1.0f / 255.0f;
            int axis;
            // The side of the tile tells which axis its border runs along: z for 0 and 4, x for 2
            // and 6. Comparing one coordinate is then enough.
            if (l->side == 0 || l->side == 4)
                axis = 2;
            else if (l->side == 2 || l->side == 6)
                axis = 0;
            else
                continue;
            // Converts the link's byte range into coordinates on the edge. For an edge from 0 to
            // 10 with bmin 51 and bmax 102 the opening reaches from 2 to 4.
            float lmin =
                static_cast<float>(va[axis] + static_cast<double>(dtSub(vb[axis], va[axis])) *
                                                  static_cast<float>(static_cast<double>(l->bmin) * s));
            float lmax =
                static_cast<float>(va[axis] + static_cast<double>(dtSub(vb[axis], va[axis])) *
                                                  static_cast<float>(static_cast<double>(l->bmax) * s));
            // An edge can run towards smaller coordinates, which turns the range around.
            if (lmin > lmax)
            {
                const float tmp = lmin;
                lmin = lmax;
                lmax = tmp;
            }
            // The ray's coordinate where it leaves the polygon. At 3 it passes the opening from 2
            // to 4; at 5 the next link is tried.
            const float c = static_cast<float>(startPos[axis] + static_cast<double>(dir[axis]) * tmax);
            if (c >= lmin && c <= lmax)
            {
                nextRef = l->ref;
                taken = true;
                break;
            }
        }
        if (taken && nextRef != 0 && passFilter(nextRef, filter))
        {
            cur = nextRef;
            continue;
        }
        // Keeps apart a neighbour that the filter refused, which is reported, and an edge with
        // nothing behind it, which gives 0.
        hitRef = taken ? nextRef : 0;
        const Vector3f& a = verts[segMax];
        const Vector3f& b = verts[(segMax + 1) % nv];
        const float dx = dtSub(b.x, a.x);
        const float dz = dtSub(b.z, a.z);
        const float len2 = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dz) * dz);
        if (len2 > 0.0f)
        {
            const float len = static_cast<float>(std::sqrt(static_cast<double>(len2)));
            // The edge direction turned by 90 degrees: an edge with dx 4 and dz 0 gives the normal
            // (0, -1). An edge without length leaves it at zero.
            hit->hitNormalX = dz / len;
            hit->hitNormalZ = -dx / len;
        }
        break;
    }
    hit->t = t;
    // costSum holds fractions of the ray, so the full length turns it into a cost: length 10 times
    // 2.2 is 22.
    hit->pathCost = static_cast<float>(static_cast<double>(dtVdist(startPos, endPos)) * costSum);
    hit->lastRef = lastRef;
    hit->hitRef = hitRef;
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}

dtStatus dtNavMeshQuery::moveAlongSurface(dtPolyRef startRef, const Vector3f& startPos,
                                          const Vector3f& endPos, const dtQueryFilter* filter,
                                          Vector3f* resultPos, dtPolyRef* visited, int* visitedCount,
                                          int maxVisitedSize) const
{
    *visitedCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef) || filter == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (!passFilter(startRef, filter))
        return DT_FAILURE;

    dtStatus status = DT_SUCCESS;
    // Shared with findLocalNeighbourhood, so nodes from an earlier walk are invalid from here on.
    m_tinyNodePool->clear();
    dtNode* startNode = m_tinyNodePool->getNode(startRef);
    // Closed means already queued in this walk. The assignment also clears the parent index, which
    // ends the chain at the start node.
    startNode->pidxFlags = dtNode::kClosed;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;

    dtNode* stack[kMaxStack];
    int nstack = 0;
    stack[nstack++] = startNode;

    Vector3f bestPos = startPos;
    float bestDist = FLT_MAX;
    dtNode* bestNode = nullptr;
    // The walk is limited to a circle around the middle of the move that just holds both ends. A
    // move from x 0 to x 4 searches around 2 with radius 2.001; the small margin keeps edges at
    // the very ends inside.
    const Vector3f searchPos(static_cast<float>((static_cast<double>(startPos.x) + endPos.x) * 0.5),
                             static_cast<float>((static_cast<double>(startPos.y) + endPos.y) * 0.5),
                             static_cast<float>((static_cast<double>(startPos.z) + endPos.z) * 0.5));
    const float rad = static_cast<float>(static_cast<double>(dtVdist(startPos, endPos)) * 0.5 + 0.001);
    const float searchRadSqr = static_cast<float>(static_cast<double>(rad) * rad);

    while (nstack > 0)
    {
        // Taken from the front, so despite its name the array works as a queue and polygons are
        // visited in order of their step count from the start.
        dtNode* cur = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        --nstack;

        Vector3f verts[DT_VERTS_PER_POLYGON];
        dtPolyRef neis[DT_VERTS_PER_POLYGON * kMaxNeisPerEdge];
        const int nv = m_nav->getPolyVertsAndNeighbours(cur->id, verts, neis, kMaxNeisPerEdge);
        if (nv == 0)
            continue;
        // The target can be reached, so the move ends there. Its height is taken over as given and
        // not fitted to the surface.
        if (dtPointInPolygon(endPos, verts, nv))
        {
            bestNode = cur;
            bestPos = endPos;
            break;
        }
        // j trails i, so each pass handles edge j from vertex j to vertex i, starting with the
        // closing edge. The neighbours of edge j begin at j * kMaxNeisPerEdge.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            int counted = 0;
            for (int k = 0; k < kMaxNeisPerEdge; ++k)
            {
                const dtPolyRef ref = neis[j * kMaxNeisPerEdge + k];
                if (ref == 0)
                    break;
                dtNode* node = m_tinyNodePool->getNode(ref);
                if (node == nullptr || node->isClosed())
                    continue;
                if (!passFilter(ref, filter))
                    continue;
                // Distances are in 2D, so slopes and steps do not shorten the reach of a move.
                if (dtDistancePtSegSqr2D(searchPos, verts[j], verts[i]) > searchRadSqr)
                    continue;
                if (nstack < kMaxStack)
                {
                    node->setPidx(m_tinyNodePool->getNodeIdx(cur));
                    node->setClosed();
                    stack[nstack++] = node;
                }
                // Counted even when the queue was full: the edge is open, and the move must not be
                // stopped there as if it were a wall.
                ++counted;
            }
            // No new polygon lies behind this edge, so its point nearest to the target is a
            // candidate for where the move stops. This makes the move slide along a wall instead
            // of halting at the first contact.
            if (counted == 0)
            {
                float t;
                const float d = dtDistancePtSegSqr2D(endPos, verts[j], verts[i], t);
                if (d < bestDist)
                {
                    bestDist = d;
                    bestPos = dtVlerp(verts[j], verts[i], t);
                    bestNode = cur;
                }
            }
        }
    }

    int n = 0;
    if (bestNode != nullptr)
    {
        // Reverse the parent chain so that it runs from the start node.
        dtNode* prev = nullptr;
        dtNode* node = bestNode;
        while (node != nullptr)
        {
            dtNode* next = m_tinyNodePool->getNodeAtIdx(node->pidx());
            node->setPidx(m_tinyNodePool->getNodeIdx(prev));
            prev = node;
            node = next;
        }
        for (node = prev; node != nullptr; node = m_tinyNodePool->getNodeAtIdx(node->pidx()))
        {
            // The list runs from the start, so a short buffer loses the polygons at the far end
            // while resultPos stays the full result.
            if (n >= maxVisitedSize)
            {
                status |= DT_BUFFER_TOO_SMALL;
                break;
            }
            visited[n++] = node->id;
        }
    }
    *resultPos = bestPos;
    *visitedCount = n;
    return status;
}

// Spreads out from the start polygon, best first, and keeps the nearest edge that has no passable
// neighbour. Distances to walls are straight lines in 2D from centerPos; the path lengths in total
// only decide the order of the visits.
dtStatus dtNavMeshQuery::findDistanceToWall(dtPolyRef startRef, const Vector3f& centerPos,
                                            const dtQueryFilter* filter, float* hitDist, Vector3f* hitPos,
                                            Vector3f* hitNormal, uint32_t* hitFlags) const
{
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef) || filter == nullptr || m_nodePool == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;

    // The same nodes and queue serve the sliced search, so any search in progress is lost.
    m_nodePool->clear();
    m_openList->clear();
    dtNode* startNode = m_nodePool->getNode(startRef);
    startNode->pos = centerPos;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->pidxFlags = dtNode::kOpen;
    m_openList->push(startNode);

    dtStatus status = DT_SUCCESS;
    // A squared distance that shrinks as walls are found and so also narrows the area still worth
    // visiting.
    float best = FLT_MAX;
    while (!m_openList->empty())
    {
        dtNode* cur = m_openList->pop();
        cur->clearOpen();
        cur->setClosed();
        const dtNode* parent = m_nodePool->getNodeAtIdx(cur->pidx());
        const dtPolyRef parentRef = parent != nullptr ? parent->id : 0;

        Vector3f verts[DT_VERTS_PER_POLYGON];
        dtPolyRef neis[DT_VERTS_PER_POLYGON * kMaxNeisPerEdge];
        const int nv = m_nav->getPolyVertsAndNeighbours(cur->id, verts, neis, kMaxNeisPerEdge);
        if (nv == 0)
            continue;

        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            // One neighbour that passes the filter is enough for the edge not to count as a wall.
            bool wall = true;
            for (int k = 0; k < kMaxNeisPerEdge && neis[j * kMaxNeisPerEdge + k] != 0; ++k)
                if (passFilter(neis[j * kMaxNeisPerEdge + k], filter))
                {
                    wall = false;
                    break;
                }
            if (!wall)
                continue;
            float t;
            const float d = dtDistancePtSegSqr2D(centerPos, verts[j], verts[i], t);
            // At equal distance the edge visited later replaces the earlier one, together with its
            // flags.
            if (d <= best)
            {
                best = d;
                if (hitFlags != nullptr)
                    *hitFlags = m_nav->getPolyFlags(cur->id);
                *hitPos = dtVlerp(verts[j], verts[i], t);
            }
        }

        // A second pass over the edges, so that best already includes all walls of this polygon
        // when the neighbours are judged.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            for (int k = 0; k < kMaxNeisPerEdge; ++k)
            {
                const dtPolyRef ref = neis[j * kMaxNeisPerEdge + k];
                if (ref == 0)
                    break;
                if (ref == parentRef || dtIsOffMeshRef(ref))
                    continue;
                // A straight line to anything behind this edge has to cross it, so an edge farther
                // away than the best wall cannot lead to a nearer one.
                if (dtDistancePtSegSqr2D(centerPos, verts[j], verts[i]) > best)
                    continue;
                if (!passFilter(ref, filter))
                    continue;
                dtNode* node = m_nodePool->getNode(ref);
                if (node == nullptr)
                {
                    // The walk continues without this polygon, so a nearer wall behind it can be
                    // missed; the status says so.
                    status |= DT_OUT_OF_NODES;
                    continue;
                }
                if (node->isClosed())
                    continue;
                // The middle of the shared edge stands for the polygon and is set only when the
                // node is first queued.
                if (!node->isOpen())
                    node->pos = dtVlerp(verts[j], verts[i], 0.5f);
                const float total = dtAdd(cur->total, dtVdist(cur->pos, node->pos));
                if (node->isOpen() && total >= node->total)
                    continue;
                node->id = ref;
                node->setPidx(m_nodePool->getNodeIdx(cur));
                node->clearClosed();
                node->total = total;
                // A node still in the queue is moved to its new place, since pushing it again
                // would enter it twice.
                if (node->isOpen())
                    m_openList->modify(node);
                else
                {
                    node->setOpen();
                    m_openList->push(node);
                }
            }
        }
    }

    const float nx = dtSub(centerPos.x, hitPos->x);
    const float nz = dtSub(centerPos.z, hitPos->z);
    const float len = static_cast<float>(std::sqrt(static_cast<double>(
        static_cast<float>(static_cast<double>(nx) * nx + static_cast<double>(nz) * nz))));
    // The normal lies flat and points from the wall to the centre: centre (3, 0, 4) and hit (0, 0,
    // 0) give (0.6, 0, 0.8). A centre exactly on the wall has no direction, and the zero vector is
    // returned undivided.
    if (len > 0.0f)
        *hitNormal = Vector3f(nx / len, 0.0f, nz / len);
    else
        *hitNormal = Vector3f(nx, 0.0f, nz);
    *hitDist = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return status;
}

dtStatus dtNavMeshQuery::findLocalNeighbourhood(dtPolyRef startRef, const Vector3f& centerPos, float radius,
                                                const dtQueryFilter* filter, dtPolyRef* resultRef,
                                                dtPolyRef* resultParent, int* resultCount,
                                                int maxResult) const
{
    *resultCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef) || filter == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;

    // Takes over the tiny pool, so it must not run while nodes of moveAlongSurface are still
    // needed.
    m_tinyNodePool->clear();
    dtNode* startNode = m_tinyNodePool->getNode(startRef);
    startNode->pidxFlags = dtNode::kClosed;

    dtNode* stack[kMaxStack];
    int nstack = 0;
    stack[nstack++] = startNode;
    const float radiusSqr = static_cast<float>(static_cast<double>(radius) * radius);
    dtStatus status = DT_SUCCESS;
    int n = 0;
    if (maxResult > 0)
    {
        // The start is always the first entry and has parent 0. Any other entry's parent is the
        // polygon from which it was reached.
        resultRef[0] = startRef;
        if (resultParent != nullptr)
            resultParent[0] = 0;
        n = 1;
    }
    else
        status |= DT_BUFFER_TOO_SMALL;

    while (nstack > 0)
    {
        // Removing from the front makes this a breadth-first walk, which lists near polygons
        // before those more links away.
        dtNode* cur = stack[0];
        for (int i = 0; i < nstack - 1; ++i)
            stack[i] = stack[i + 1];
        --nstack;
        const dtPolyRef curRef = cur->id;

        for (const dtLink* l = m_nav->getFirstLink(curRef); l != nullptr; l = m_nav->getLink(l->next))
        {
            const dtPolyRef ref = l->ref;
            if (ref == 0 || dtIsOffMeshRef(ref))
                continue;
            dtNode* node = m_tinyNodePool->getNode(ref);
            if (node == nullptr || node->isClosed())
                continue;
            if (!passFilter(ref, filter))
                continue;
            Vector3f left, right;
            if (dtStatusFailed(getPortalPoints(curRef, ref, &left, &right)))
                continue;
            // The portal has to touch the circle, not just the polygon, so the neighbourhood grows
            // only through openings within the radius.
            if (dtDistancePtSegSqr2D(centerPos, left, right) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon rejected there is not tried again from
            // another side.
            node->setClosed();
            node->setPidx(m_tinyNodePool->getNodeIdx(cur));

            Vector3f pa[DT_VERTS_PER_POLYGON];
            const int npa = m_nav->getPolyVertsAndNeighbours(ref, pa, nullptr, 0);
            bool overlap = false;
            // Compares the candidate with the polygons accepted so far, which keeps the result
            // free of overlaps seen from above. Without this, a ramp that winds over itself would
            // put two levels into one neighbourhood.
            for (int k = 0; k < n && !overlap; ++k)
            {
                // Polygons linked to the current one are taken as lying beside the candidate and
                // are not tested.
                bool connected = false;
                for (const dtLink* kl = m_nav->getFirstLink(curRef); kl != nullptr;
                     kl = m_nav->getLink(kl->next))
                    if (kl->ref == resultRef[k])
                    {
                        connected = true;
                        break;
                    }
                if (connected)
                    continue;
                Vector3f pb[DT_VERTS_PER_POLYGON];
                const int npb = m_nav->getPolyVertsAndNeighbours(resultRef[k], pb, nullptr, 0);
                if (dtOverlapPolyPoly2D(pa, npa, pb, npb))
                    overlap = true;
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                resultRef[n] = ref;
                if (resultParent != nullptr)
                    resultParent[n] = curRef;
                ++n;
            }
            else
                status |= DT_BUFFER_TOO_SMALL;
            // With the queue full, the polygon stays in the result but its own neighbours are not
            // explored from it.
            if (nstack < kMaxStack)
                stack[nstack++] = node;
        }
    }
    *resultCount = n;
    return status;
}

// Lists the edges of one polygon as segments of six floats each, so segmentVerts needs room for
// maxSegments * 6. Without segmentRefs, passable edges are left out; with it, they are listed too,
// along with the neighbour's reference.
dtStatus dtNavMeshQuery::getPolyWallSegments(dtPolyRef ref, const dtQueryFilter* filter, float* segmentVerts,
                                             dtPolyRef* segmentRefs, int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    if (dtIsOffMeshRef(ref) || filter == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;

    int n = 0;
    dtStatus status = DT_SUCCESS;
    const bool storeRefs = segmentRefs != nullptr;
    auto store = [&](const Vector3f& a, const Vector3f& b, dtPolyRef segRef)
    {
        // Further segments are dropped, but the walk over the edges goes on.
        if (n >= maxSegments)
        {
            status |= DT_BUFFER_TOO_SMALL;
            return;
        }
        // Two points of three floats each: segment 2 starts at float 12.
        float* seg = segmentVerts + n * 6;
        seg[0] = a.x;
        seg[1] = a.y;
        seg[2] = a.z;
        seg[3] = b.x;
        seg[4] = b.y;
        seg[5] = b.z;
        if (storeRefs)
            segmentRefs[n] = segRef;
        ++n;
    };
    const float s = 1.0f / 255.0f;
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const Vector3f& vj = tile->verts[poly->verts[j]];
        const Vector3f& vi = tile->verts[poly->verts[i]];
        // An edge on the tile border can have several neighbours, each covering a part of it, so
        // the passable parts are collected first and the gaps between them become walls.
        if (poly->neis[j] & DT_EXT_LINK)
        {
            dtSegInterval ints[kMaxIntervals];
            int nints = 0;
            for (const dtLink* l = m_nav->getFirstLink(ref); l != nullptr; l = m_nav->getLink(l->next))
            {
                // Links the filter refuses are not entered, which turns their stretch into a gap
                // and so into a wall.
                if (l->edge != j || l->ref == 0 || !passFilter(l->ref, filter))
                    continue;
                insertInterval(ints, nints, kMaxIntervals, l->bmin, l->bmax, l->ref);
            }
            // Two markers just outside the edge, ending at 0 and starting at 255, let the loop
            // find the gaps before the first and after the last link without special cases.
            insertInterval(ints, nints, kMaxIntervals, -1, 0, 0);
            insertInterval(ints, nints, kMaxIntervals, 255, 256, 0);
            // With one link from 51 to 102, the first pass gives the link itself and a wall from 0
            // to 51, the second a wall from 102 to 255. With no links, one wall covers the whole
            // edge.
            for (int k = 1; k < nints; ++k)
            {
                if (storeRefs && ints[k].ref != 0)
                    store(dtVlerp(vj, vi, static_cast<float>(ints[k].tmin * static_cast<double>(s))),
                          dtVlerp(vj, vi, static_cast<float>(ints[k].tmax * static_cast<double>(s))),
                          ints[k].ref);
                const int imin = ints[k - 1].tmax;
                const int imax = ints[k].tmin;
                // Two links that meet exactly leave no gap and give no wall.
                if (imin != imax)
                    store(dtVlerp(vj, vi, static_cast<float>(imin * static_cast<double>(s))),
                          dtVlerp(vj, vi, static_cast<float>(imax * static_cast<double>(s))), 0);
            }
            continue;
        }
        dtPolyRef neiRef = 0;
        // Inside a tile the neighbour is stored as its index plus one, with 0 for none: a value of
        // 4 means polygon 3. Combined with the tile's base it makes a full reference.
        if (poly->neis[j] != 0)
            neiRef = m_nav->getPolyRefBase(tile) | static_cast<dtPolyRef>(poly->neis[j] - 1);
        if (!storeRefs && neiRef != 0 && passFilter(neiRef, filter))
            continue;
        store(vj, vi, neiRef);
    }
    *segmentCount = n;
    return status;
}
