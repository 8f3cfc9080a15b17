/*
 * Finds where two convex shapes touch and describes the touch as a contact manifold of up to two
 * points, then turns such a manifold into world-space points. The Manifold functions reject a pair
 * as soon as a separating direction turns up. Otherwise they pick a reference feature and store
 * its normal and point in the owner's local frame, with the contact points in the other shape's
 * frame. The polygon and edge-polygon cases both pick the axis of greatest separation and clip the
 * opposing edge against the sides of the reference face. Each Manifold function zeroes pointCount
 * first, so kind, normals and points have meaning only when pointCount ends above zero.
 * WorldContactPoints2D::Compute runs afterwards, with the shapes' transforms and radii.
 */
#include "Runtime/Physics2D/Solver/SolverCollision2D.h"

#include <cfloat>
#include <cmath>

void ManifoldCircleCircle(ContactManifold2D* manifold, const SolverCircleShape2D* circleA,
                          const Transform2D& xfA, const SolverCircleShape2D* circleB, const Transform2D& xfB)
{
    manifold->pointCount = 0;
    Vector2f pA = Mul(xfA, circleA->m_Center);
    Vector2f pB = Mul(xfB, circleB->m_Center);
    Vector2f d = pB - pA;
    float distSqr = Dot(d, d);
    float radius = circleA->m_Radius + circleB->m_Radius;
    // Written as a negated comparison so that a NaN distance is rejected too; distSqr > radius *
    // radius would let it through. Circles that just touch count as contact.
    if (!(distSqr <= radius * radius))
        return;
    manifold->kind = ContactManifold2D::kCircles;
    manifold->localPoint = circleA->m_Center;
    // The normal stays zero because for kCircles Compute derives it from the two centres.
    manifold->localNormal = Vector2f(0.0f, 0.0f);
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_Center;
    manifold->points[0].id = FeatureId2D{0, 0, 0, 0};
}

// Works in the polygon's frame: the face the centre lies farthest outside is chosen, and then the
// centre falls beside one of that face's two vertices or over the face itself. Every contact is
// stored as kFaceA, with a vertex contact using a made-up face through that vertex.
void ManifoldPolygonCircle(ContactManifold2D* manifold, const SolverPolygonShape2D* polygonA,
                           const Transform2D& xfA, const SolverCircleShape2D* circleB, const Transform2D& xfB)
{
    manifold->pointCount = 0;
    Vector2f c = Mul(xfB, circleB->m_Center);
    Vector2f cLocal = MulT(xfA, c);

    int normalIndex = 0;
    float separation = -FLT_MAX;
    float radius = polygonA->m_Radius + circleB->m_Radius;
    int vertexCount = polygonA->m_Count;
    const Vector2f* vertices = polygonA->m_Vertices;
    const Vector2f* normals = polygonA->m_Normals;
    for (int i = 0; i < vertexCount; ++i)
    {
        // Signed distance of the centre from this face's line. One face farther away than the
        // combined radius proves there is no contact, so the loop can stop at once.
        float s = Dot(normals[i], cLocal - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    // A NaN centre compares false everywhere: no separating edge was chosen.
    if (!(separation > -FLT_MAX))
        return;

    int vertIndex1 = normalIndex;
    // Face i runs from vertex i to vertex i + 1, and the last face wraps round to vertex 0.
    int vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    Vector2f v1 = vertices[vertIndex1];
    Vector2f v2 = vertices[vertIndex2];

    manifold->points[0].localPoint = circleB->m_Center;
    manifold->points[0].id = FeatureId2D{0, 0, 0, 0};
    // The centre is inside the polygon or on its boundary. The direction from a vertex to the
    // centre would be no use as a normal here and could have zero length, so the face normal is
    // used.
    if (separation < kSolverEpsilon2D)
    {
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kFaceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        return;
    }

    // u1 <= 0 puts the centre beyond v1 along the face, and u2 <= 0 beyond v2. Take a box with
    // corners at plus and minus 1, a combined radius of 0.5 and a centre at (1.2, 1.3): the top
    // face wins with 0.3, v1 is (1, 1), v2 is (-1, 1) and u1 is -0.4. The squared distance to v1
    // is 0.13, below 0.25, so the vertex touches.
    float u1 = Dot(cLocal - v1, v2 - v1);
    float u2 = Dot(cLocal - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (Dot(cLocal - v1, cLocal - v1) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kFaceA;
        // The length cannot be near zero here, because the centre is at least kSolverEpsilon2D
        // outside the face.
        manifold->localNormal = Normalized2D(cLocal - v1);
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (Dot(cLocal - v2, cLocal - v2) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kFaceA;
        manifold->localNormal = Normalized2D(cLocal - v2);
        manifold->localPoint = v2;
    }
    else
    {
        Vector2f faceCenter = 0.5f * (v1 + v2);
        float s = Dot(cLocal - faceCenter, normals[vertIndex1]);
        if (s > radius)
            return;
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kFaceA;
        manifold->localNormal = normals[vertIndex1];
        manifold->localPoint = faceCenter;
    }
}

// One end of the segment being clipped, together with the pair of features that produced it. The
// id travels with the point through both clips and ends up in the manifold.
struct ClipVertex2D
{
    Vector2f v;
    FeatureId2D id;
};

// Keeps the part of a segment where Dot(normal, p) <= offset and returns how many points were
// written. Two means a usable segment; the callers drop the contact on anything less. In the ids
// it writes, the A half belongs to the reference shape, which is not always shape A.
static int ClipSegmentToLine(ClipVertex2D vOut[2], const ClipVertex2D vIn[2], const Vector2f& normal,
                             float offset, int vertexIndexA)
{
    int count = 0;
    float distance0 = Dot(normal, vIn[0].v) - offset;
    float distance1 = Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // Strictly opposite signs mean exactly one end was kept above, so the new point never goes
    // past vOut[1]. An end lying on the line gives a product of zero and is just kept as it is.
    if (distance0 * distance1 < 0.0f)
    {
        // With distances -1 and 3, interp is -1 / (-1 - 3) = 0.25, a quarter of the way from the
        // first end to the second.
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.indexA = (uint8_t)vertexIndexA;
        vOut[count].id.indexB = vIn[0].id.indexB;
        vOut[count].id.typeA = FeatureId2D::kVertex;
        vOut[count].id.typeB = FeatureId2D::kFace;
        ++count;
    }
    return count;
}

// For each face of poly1, takes the poly2 vertex deepest behind it, then returns the largest of
// these distances and its face. A positive result means the face separates the cores; a negative
// one is the smallest overlap along poly1's normals. The caller has to run it both ways, since the
// normals of poly2 are not tried here.
static float FindMaxSeparation(int* edgeIndex, const SolverPolygonShape2D* poly1, const Transform2D& xf1,
                               const SolverPolygonShape2D* poly2, const Transform2D& xf2)
{
    int count1 = poly1->m_Count;
    int count2 = poly2->m_Count;
    const Vector2f* n1s = poly1->m_Normals;
    const Vector2f* v1s = poly1->m_Vertices;
    const Vector2f* v2s = poly2->m_Vertices;
    // poly1's frame expressed in poly2's frame
    Transform2D xf;
    // The sine and cosine of the angle of xf1 minus that of xf2. Moving poly1 once per face lets
    // the inner loop read poly2's vertices untransformed.
    xf.q.s = xf2.q.c * xf1.q.s - xf2.q.s * xf1.q.c;
    xf.q.c = xf2.q.c * xf1.q.c + xf2.q.s * xf1.q.s;
    xf.p = MulT(xf2.q, xf1.p - xf2.p);

    int bestIndex = 0;
    float maxSeparation = -FLT_MAX;
    for (int i = 0; i < count1; ++i)
    {
        Vector2f n = Mul(xf.q, n1s[i]);
        Vector2f v1 = Mul(xf, v1s[i]);
        // A NaN distance never replaces this start value, so a pair with NaN transforms reports
        // FLT_MAX and the caller rejects it as separated.
        float si = FLT_MAX;
        for (int j = 0; j < count2; ++j)
        {
            float sij = Dot(n, v2s[j] - v1);
            if (sij < si)
                si = sij;
        }
        // The strict comparison keeps the lowest face index on a tie, so equal inputs give the
        // same reference face.
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// Finds the face of poly2 that points most directly against the reference face edge1 and writes
// its two ends in world space, ready for clipping.
static void FindIncidentEdge(ClipVertex2D c[2], const SolverPolygonShape2D* poly1, const Transform2D& xf1,
                             int edge1, const SolverPolygonShape2D* poly2, const Transform2D& xf2)
{
    const Vector2f* normals1 = poly1->m_Normals;
    int count2 = poly2->m_Count;
    const Vector2f* vertices2 = poly2->m_Vertices;
    const Vector2f* normals2 = poly2->m_Normals;
    Vector2f normal1 = MulT(xf2.q, Mul(xf1.q, normals1[edge1]));
    int index = 0;
    float minDot = FLT_MAX;
    for (int i = 0; i < count2; ++i)
    {
        // Both normals have unit length, so the smallest dot product marks the most opposed face;
        // exactly facing polygons give -1.
        float dot = Dot(normal1, normals2[i]);
        if (dot < minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    int i1 = index;
    int i2 = i1 + 1 < count2 ? i1 + 1 : 0;
    c[0].v = Mul(xf2, vertices2[i1]);
    // The A half of the id names the reference face and the B half the incident vertex.
    // ManifoldPolygonPolygon exchanges the halves when poly1 is really polygon B. Indices are
    // narrowed to 8 bits.
    c[0].id = FeatureId2D{(uint8_t)edge1, (uint8_t)i1, FeatureId2D::kFace, FeatureId2D::kVertex};
    c[1].v = Mul(xf2, vertices2[i2]);
    c[1].id = FeatureId2D{(uint8_t)edge1, (uint8_t)i2, FeatureId2D::kFace, FeatureId2D::kVertex};
}

// Tests the face normals of both polygons, takes the face with the larger separation as the
// reference, clips the facing edge of the other polygon to its width and keeps the ends that are
// close enough.
void ManifoldPolygonPolygon(ContactManifold2D* manifold, const SolverPolygonShape2D* polyA,
                            const Transform2D& xfA, const SolverPolygonShape2D* polyB, const Transform2D& xfB)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_Radius + polyB->m_Radius;

    int edgeA = 0;
    float separationA = FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    // The negated test also turns away NaN. Separations up to the combined radius still count as
    // contact, because the radii form a skin around the polygon cores.
    if (!(separationA <= totalRadius))
        return;
    int edgeB = 0;
    float separationB = FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (!(separationB <= totalRadius))
        return;

    const SolverPolygonShape2D* poly1;
    const SolverPolygonShape2D* poly2;
    Transform2D xf1, xf2;
    int edge1;
    bool flip;
    // Polygon B must win by a clear margin to become the reference, which stops near-equal faces
    // from swapping roles through rounding. With A at -0.0100, B needs more than -0.0095, so
    // -0.0097 still leaves A as the reference.
    const float kTolerance = 0.0005f;
    if (separationB > separationA + kTolerance)
    {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->kind = ContactManifold2D::kFaceB;
        flip = true;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->kind = ContactManifold2D::kFaceA;
        flip = false;
    }

    ClipVertex2D incidentEdge[2];
    FindIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);

    int count1 = poly1->m_Count;
    const Vector2f* vertices1 = poly1->m_Vertices;
    int iv1 = edge1;
    int iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    Vector2f v11 = vertices1[iv1];
    Vector2f v12 = vertices1[iv2];

    Vector2f localTangent = v12 - v11;
    NormalizeSolver2D(localTangent);
    // Crossing with 1 turns the tangent a quarter turn clockwise, which points out of a polygon
    // wound counter-clockwise: tangent (1, 0) along the bottom gives (0, -1).
    Vector2f localNormal = Cross2D(localTangent, 1.0f);
    Vector2f planePoint = 0.5f * (v11 + v12);
    Vector2f tangent = Mul(xf1.q, localTangent);
    Vector2f normal = Cross2D(tangent, 1.0f);
    // From here v11 and v12 are in world space, to match the incident edge. The local plane point
    // and normal had to be taken before this.
    v11 = Mul(xf1, v11);
    v12 = Mul(xf1, v12);

    float frontOffset = Dot(normal, v11);
    // Each side line is moved outwards by the combined radius, so an incident edge that only
    // reaches the skin beside the face is not cut off.
    float sideOffset1 = -Dot(tangent, v11) + totalRadius;
    float sideOffset2 = Dot(tangent, v12) + totalRadius;

    ClipVertex2D clipPoints1[2];
    ClipVertex2D clipPoints2[2];
    int np = ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1);
    if (np < 2)
        return;
    np = ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2);
    if (np < 2)
        return;

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;
    int pointCount = 0;
    for (int i = 0; i < 2; ++i)
    {
        // Distance of the clipped end in front of the reference face. Often one end is deep enough
        // and the other is not, which leaves a single point.
        float separation = Dot(normal, clipPoints2[i].v) - frontOffset;
        if (separation <= totalRadius)
        {
            ManifoldEntry2D* cp = manifold->points + pointCount;
            // The point belongs to the incident polygon, so it is stored in that polygon's frame.
            // Compute relies on this when it applies the transform of the shape that is not the
            // reference.
            cp->localPoint = MulT(xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            if (flip)
            {
                // The copy is needed because the swap overwrites the id field by field. Afterwards
                // the A half refers to polygon A again.
                FeatureId2D cf = cp->id;
                cp->id.indexA = cf.indexB;
                cp->id.indexB = cf.indexA;
                cp->id.typeA = cf.typeB;
                cp->id.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}

// Splits the plane into the zone before vertex A, the zone past vertex B and the strip between. A
// vertex contact becomes kCircles and a strip contact kFaceA. The edge is two-sided: its normal
// turns towards the circle.
void ManifoldEdgeCircle(ContactManifold2D* manifold, const SolverEdgeShape2D* edgeA, const Transform2D& xfA,
                        const SolverCircleShape2D* circleB, const Transform2D& xfB)
{
    manifold->pointCount = 0;
    Vector2f Q = MulT(xfA, Mul(xfB, circleB->m_Center));
    Vector2f A = edgeA->m_Vertex1, B = edgeA->m_Vertex2;
    Vector2f e = B - A;
    // u and v are the weights of A and B for the nearest point, scaled by the squared edge length.
    // With A = (0, 0), B = (4, 0) and Q = (1, 1) they are 12 and 4, den is 16, and P comes out at
    // (1, 0).
    float u = Dot(e, B - Q);
    float v = Dot(e, Q - A);
    float radius = edgeA->m_Radius + circleB->m_Radius;

    FeatureId2D cf{0, 0, FeatureId2D::kVertex, FeatureId2D::kVertex};

    // A zero-length edge has v = 0, so it is treated here as the single point A.
    if (v <= 0.0f)
    {
        Vector2f d = Q - A;
        if (Dot(d, d) > radius * radius)
            return;
        if (edgeA->m_HasGhostBefore)
        {
            Vector2f A1 = edgeA->m_GhostBefore;
            Vector2f e1 = A - A1;
            // The centre lies back alongside the preceding segment, not in the corner zone at A.
            // Reporting the vertex here would give a sideways normal at a joint inside a chain.
            if (Dot(e1, A - Q) > 0.0f)
                return;
        }
        cf.indexA = 0;
        cf.typeA = FeatureId2D::kVertex;
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kCircles;
        manifold->localNormal = Vector2f(0.0f, 0.0f);
        manifold->localPoint = A;
        manifold->points[0].id = cf;
        manifold->points[0].localPoint = circleB->m_Center;
        return;
    }
    if (u <= 0.0f)
    {
        Vector2f d = Q - B;
        if (Dot(d, d) > radius * radius)
            return;
        if (edgeA->m_HasGhostAfter)
        {
            Vector2f B2 = edgeA->m_GhostAfter;
            Vector2f e2 = B2 - B;
            // The same test at the other end: a centre that has moved on along the following
            // segment gets no contact from vertex B.
            if (Dot(e2, Q - B) > 0.0f)
                return;
        }
        cf.indexA = 1;
        cf.typeA = FeatureId2D::kVertex;
        manifold->pointCount = 1;
        manifold->kind = ContactManifold2D::kCircles;
        manifold->localNormal = Vector2f(0.0f, 0.0f);
        manifold->localPoint = B;
        manifold->points[0].id = cf;
        manifold->points[0].localPoint = circleB->m_Center;
        return;
    }
    float den = Dot(e, e);
    // A NaN centre or a zero-length edge reaches here with nothing to divide by.
    if (!(den > 0.0f))
        return;
    Vector2f P = (1.0f / den) * (u * A + v * B);
    Vector2f d = Q - P;
    // The negated form also drops a NaN distance, which passes both zone tests above because every
    // comparison with it is false.
    if (!(Dot(d, d) <= radius * radius))
        return;
    Vector2f n(-e.y, e.x);
    if (Dot(n, Q - A) < 0.0f)
        n = -n;
    NormalizeSolver2D(n);
    cf.indexA = 0;
    cf.typeA = FeatureId2D::kFace;
    manifold->pointCount = 1;
    manifold->kind = ContactManifold2D::kFaceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id = cf;
    manifold->points[0].localPoint = circleB->m_Center;
}

// --- edge versus polygon ----------------------------------------------------------------------

namespace
{
// Polygon B's vertices and normals moved into the edge's frame, so that the axis tests and the
// clipping need no further transforms. It has room for kMaxVertices entries.
struct TempPolygon2D
{
    Vector2f vertices[SolverPolygonShape2D::kMaxVertices];
    Vector2f normals[SolverPolygonShape2D::kMaxVertices];
    int count;
};

// A candidate separating direction: kEdgeA for the edge's own normal, kEdgeB for a face of the
// polygon, whose number is then in index. kUnknown means no polygon face was allowed.
struct EPAxis2D
{
    enum
    {
        kUnknown,
        kEdgeA,
        kEdgeB
    };
    int type;
    int index;
    float separation;
};

// The face to clip against. Its two side lines pass through v1 and v2 with normals pointing away
// from the face, so a point within its width satisfies Dot(sideNormal, p) <= sideOffset for both.
// Here i1 and i2 are the vertex numbers that go into the ids.
struct ReferenceFace2D
{
    int i1, i2;
    Vector2f v1, v2;
    Vector2f normal;
    Vector2f sideNormal1;
    float sideOffset1;
    Vector2f sideNormal2;
    float sideOffset2;
};

// The edge and its ghost neighbours in polygon B's frame, with the normal and the offset of B's centroid
// for each side that exists.
struct EdgeChain2D
{
    // Copied unchanged from the edge shape, so these are in the edge's own frame; the polygon's
    // centroid is brought into that frame to match.
    Vector2f v0, v1, v2, v3;
    bool hasVertex0 = false, hasVertex3 = false;
    // normal0, offset0 and convex1 have meaning only with hasVertex0, and normal2, offset2 and
    // convex2 only with hasVertex3.
    Vector2f normal0, normal1, normal2;
    float offset0 = 0.0f, offset1 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
};

// The side of the edge polygon B touches, its normal, and the range of normals the polygon's own axes may
// take.
struct EdgeSide2D
{
    bool front;
    Vector2f normal, lowerLimit, upperLimit;
};

EdgeChain2D DescribeEdgeChain(const SolverEdgeShape2D* edgeA, const Vector2f& centroidB)
{
    EdgeChain2D c;
    c.v0 = edgeA->m_GhostBefore;
    c.v1 = edgeA->m_Vertex1;
    c.v2 = edgeA->m_Vertex2;
    c.v3 = edgeA->m_GhostAfter;
    c.hasVertex0 = edgeA->m_HasGhostBefore;
    c.hasVertex3 = edgeA->m_HasGhostAfter;

    Vector2f edge1 = c.v2 - c.v1;
    NormalizeSolver2D(edge1);
    // The normal on the right of the direction from v1 to v2. For an edge from (0, 0) to (1, 0) it
    // is (0, -1), so a centroid at (0.5, -1) has offset 1 and lies in front.
    c.normal1 = Vector2f(edge1.y, -edge1.x);
    c.offset1 = Dot(c.normal1, centroidB - c.v1);

    if (c.hasVertex0)
    {
        Vector2f edge0 = c.v1 - c.v0;
        NormalizeSolver2D(edge0);
        c.normal0.Set(edge0.y, -edge0.x);
        // A left turn at v1 makes the corner bulge towards the front. A straight joint counts as
        // convex here but not at v2, where the test is strict; the neighbour's normal then equals
        // normal1, so the allowed range comes out the same.
        c.convex1 = Cross2D(edge0, edge1) >= 0.0f;
        c.offset0 = Dot(c.normal0, centroidB - c.v0);
    }
    if (c.hasVertex3)
    {
        Vector2f edge2 = c.v3 - c.v2;
        NormalizeSolver2D(edge2);
        c.normal2.Set(edge2.y, -edge2.x);
        c.convex2 = Cross2D(edge1, edge2) > 0.0f;
        c.offset2 = Dot(c.normal2, centroidB - c.v2);
    }
    return c;
}

// With ghosts on both sides, the corner at each end decides the normals the polygon may take.
EdgeSide2D ChooseSideBetweenGhosts(const EdgeChain2D& c)
{
    const Vector2f& normal0 = c.normal0;
    const Vector2f& normal1 = c.normal1;
    const Vector2f& normal2 = c.normal2;
    const float offset0 = c.offset0, offset1 = c.offset1, offset2 = c.offset2;
    const bool convex1 = c.convex1, convex2 = c.convex2;

    bool front;
    Vector2f normal, lowerLimit, upperLimit;
    // Both corners bulge forwards, so being in front of any one segment puts the polygon in front
    // of the chain. Its normals may then fan out from normal0 to normal2; from behind, only
    // -normal1 is allowed.
    if (convex1 && convex2)
    {
        front = offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f;
        if (front)
        {
            normal = normal1;
            lowerLimit = normal0;
            upperLimit = normal2;
        }
        else
        {
            normal = -normal1;
            lowerLimit = -normal1;
            upperLimit = -normal1;
        }
    }
    else if (convex1)
    {
        // Only the corner at v1 bulges: being in front of the segment before it is enough,
        // otherwise the polygon must be in front of both others.
        front = offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f);
        if (front)
        {
            normal = normal1;
            lowerLimit = normal0;
            upperLimit = normal1;
        }
        else
        {
            normal = -normal1;
            // The corner at v2 is hollow from the front but bulges from behind, so on the back the
            // range opens towards -normal2. The limits also trade ends on the back, because the
            // upper one belongs to the direction of perp in ComputePolygonAxis, which then points
            // towards v1.
            lowerLimit = -normal2;
            upperLimit = -normal1;
        }
    }
    else if (convex2)
    {
        front = offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f);
        if (front)
        {
            normal = normal1;
            lowerLimit = normal1;
            upperLimit = normal2;
        }
        else
        {
            normal = -normal1;
            lowerLimit = -normal1;
            upperLimit = -normal0;
        }
    }
    else
    {
        // Both corners are hollow, so the polygon must be in front of all three segments. On the
        // front only normal1 is allowed, while on the back the range reaches both neighbours.
        front = offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f;
        if (front)
        {
            normal = normal1;
            lowerLimit = normal1;
            upperLimit = normal1;
        }
        else
        {
            normal = -normal1;
            lowerLimit = -normal2;
            upperLimit = -normal0;
        }
    }
    return EdgeSide2D{front, normal, lowerLimit, upperLimit};
}

// Decides which side of the edge is solid for this polygon, and how far a polygon face normal may
// lean from the edge normal before it would catch on a joint with a neighbour.
EdgeSide2D ChooseEdgeSide(const EdgeChain2D& c)
{
    if (c.hasVertex0 && c.hasVertex3)
        return ChooseSideBetweenGhosts(c);

    const Vector2f& normal0 = c.normal0;
    const Vector2f& normal1 = c.normal1;
    const Vector2f& normal2 = c.normal2;
    const float offset0 = c.offset0, offset1 = c.offset1, offset2 = c.offset2;
    const bool hasVertex0 = c.hasVertex0, hasVertex3 = c.hasVertex3;
    const bool convex1 = c.convex1, convex2 = c.convex2;

    bool front;
    Vector2f normal, lowerLimit, upperLimit;
    if (hasVertex0)
    {
        if (convex1)
        {
            front = offset0 >= 0.0f || offset1 >= 0.0f;
            if (front)
            {
                normal = normal1;
                lowerLimit = normal0;
                // There is no neighbour at v2, so this limit is the exact opposite of the normal.
                // No unit vector can lie further from the normal than that, so faces leaning that
                // way are never refused.
                upperLimit = -normal1;
            }
            else
            {
                normal = -normal1;
                lowerLimit = normal1;
                upperLimit = -normal1;
            }
        }
        else
        {
            front = offset0 >= 0.0f && offset1 >= 0.0f;
            if (front)
            {
                normal = normal1;
                lowerLimit = normal1;
                upperLimit = -normal1;
            }
            else
            {
                normal = -normal1;
                lowerLimit = normal1;
                upperLimit = -normal0;
            }
        }
    }
    else if (hasVertex3)
    {
        if (convex2)
        {
            front = offset1 >= 0.0f || offset2 >= 0.0f;
            if (front)
            {
                normal = normal1;
                lowerLimit = -normal1;
                upperLimit = normal2;
            }
            else
            {
                normal = -normal1;
                lowerLimit = -normal1;
                upperLimit = normal1;
            }
        }
        else
        {
            front = offset1 >= 0.0f && offset2 >= 0.0f;
            if (front)
            {
                normal = normal1;
                lowerLimit = -normal1;
                upperLimit = normal1;
            }
            else
            {
                normal = -normal1;
                lowerLimit = -normal2;
                upperLimit = normal1;
            }
        }
    }
    else
    {
        // A lone edge: the side depends on the centroid alone, and both limits are opposite to the
        // normal, which lets every polygon face compete.
        front = offset1 >= 0.0f;
        if (front)
        {
            normal = normal1;
            lowerLimit = -normal1;
            upperLimit = -normal1;
        }
        else
        {
            normal = -normal1;
            lowerLimit = normal1;
            upperLimit = normal1;
        }
    }
    return EdgeSide2D{front, normal, lowerLimit, upperLimit};
}

// Measures the polygon vertex deepest behind the edge, along the chosen side's normal. A NaN
// vertex never lowers the FLT_MAX start value, so the caller takes it as separated.
EPAxis2D ComputeEdgeAxis(const TempPolygon2D& polygon, const EdgeSide2D& side, const Vector2f& v1)
{
    EPAxis2D edgeAxis;
    edgeAxis.type = EPAxis2D::kEdgeA;
    edgeAxis.index = side.front ? 0 : 1;
    edgeAxis.separation = FLT_MAX;
    for (int i = 0; i < polygon.count; ++i)
    {
        float s = Dot(side.normal, polygon.vertices[i] - v1);
        if (s < edgeAxis.separation)
            edgeAxis.separation = s;
    }
    return edgeAxis;
}

// Finds the polygon face with the greatest separation from the edge among those the side's limits
// permit. The type stays kUnknown when the limits refuse them all, and the caller then uses the
// edge's own normal.
EPAxis2D ComputePolygonAxis(const TempPolygon2D& polygon, const EdgeSide2D& side, const Vector2f& v1,
                            const Vector2f& v2, float radius)
{
    const float kAngularTolerance = 0.03490659f;
    const Vector2f& normal = side.normal;
    const Vector2f& lowerLimit = side.lowerLimit;
    const Vector2f& upperLimit = side.upperLimit;

    EPAxis2D polygonAxis;
    polygonAxis.type = EPAxis2D::kUnknown;
    polygonAxis.index = -1;
    polygonAxis.separation = -FLT_MAX;
    Vector2f perp(-normal.y, normal.x);
    for (int i = 0; i < polygon.count; ++i)
    {
        // The face normal reversed, so it points from the edge into the polygon like side.normal
        // does. The smaller of s1 and s2 belongs to the edge end nearest to, or deepest behind,
        // the face.
        Vector2f n = -polygon.normals[i];
        float s1 = Dot(n, polygon.vertices[i] - v1);
        float s2 = Dot(n, polygon.vertices[i] - v2);
        float s = s1 < s2 ? s1 : s2;
        // A truly separating face ends the search before the limits are looked at: the limits
        // restrict which normals may push, not which ones prove a gap.
        if (s > radius)
        {
            polygonAxis.type = EPAxis2D::kEdgeB;
            polygonAxis.index = i;
            polygonAxis.separation = s;
            break;
        }
        if (Dot(n, perp) >= 0.0f)
        {
            // Refuses a face whose normal leans further from the edge normal than the limit does.
            // When the limit equals the normal, n must have a component of at least about 0.965
            // along it; when the limit is the opposite vector, the bound is below -1 and nothing
            // is refused.
            if (Dot(n - upperLimit, normal) < -kAngularTolerance)
                continue;
        }
        else
        {
            if (Dot(n - lowerLimit, normal) < -kAngularTolerance)
                continue;
        }
        if (s > polygonAxis.separation)
        {
            polygonAxis.type = EPAxis2D::kEdgeB;
            polygonAxis.index = i;
            polygonAxis.separation = s;
        }
    }
    return polygonAxis;
}

// Picks the incident edge to clip and the reference face to clip it against, from the axis of least
// separation.
void FindIncidentAndReferenceFaces(ContactManifold2D* manifold, const EPAxis2D& primaryAxis,
                                   const TempPolygon2D& polygon, const EdgeChain2D& chain,
                                   const EdgeSide2D& side, ClipVertex2D ie[2], ReferenceFace2D& rf)
{
    const Vector2f& normal = side.normal;
    const bool front = side.front;
    const Vector2f& v1 = chain.v1;
    const Vector2f& v2 = chain.v2;
    const Vector2f& normal1 = chain.normal1;

    if (primaryAxis.type == EPAxis2D::kEdgeA)
    {
        manifold->kind = ContactManifold2D::kFaceA;
        int bestIndex = 0;
        // The edge is the reference, so the incident face is the polygon face most opposed to its
        // normal.
        float bestValue = Dot(normal, polygon.normals[0]);
        for (int i = 1; i < polygon.count; ++i)
        {
            float value = Dot(normal, polygon.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int i1 = bestIndex;
        int i2 = i1 + 1 < polygon.count ? i1 + 1 : 0;
        ie[0].v = polygon.vertices[i1];
        ie[0].id = FeatureId2D{0, (uint8_t)i1, FeatureId2D::kFace, FeatureId2D::kVertex};
        ie[1].v = polygon.vertices[i2];
        ie[1].id = FeatureId2D{0, (uint8_t)i2, FeatureId2D::kFace, FeatureId2D::kVertex};
        if (front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = v1;
            rf.v2 = v2;
            rf.normal = normal1;
        }
        else
        {
            // Seen from behind, the edge runs the other way. Swapping its ends together with the
            // normal keeps sideNormal1 pointing outwards at rf.v1.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = v2;
            rf.v2 = v1;
            rf.normal = -normal1;
        }
    }
    else
    {
        manifold->kind = ContactManifold2D::kFaceB;
        // The polygon face is the reference, so the whole edge is the segment to be clipped.
        ie[0].v = v1;
        ie[0].id = FeatureId2D{0, (uint8_t)primaryAxis.index, FeatureId2D::kVertex, FeatureId2D::kFace};
        ie[1].v = v2;
        ie[1].id = FeatureId2D{0, (uint8_t)primaryAxis.index, FeatureId2D::kVertex, FeatureId2D::kFace};
        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < polygon.count ? rf.i1 + 1 : 0;
        rf.v1 = polygon.vertices[rf.i1];
        rf.v2 = polygon.vertices[rf.i2];
        rf.normal = polygon.normals[rf.i1];
    }

    // For a normal of (0, -1) on an edge from (0, 0) to (1, 0), sideNormal1 is (-1, 0) with offset
    // 0, which keeps x >= 0; sideNormal2 is (1, 0) with offset 1, which keeps x <= 1.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = Dot(rf.sideNormal2, rf.v2);
}
} // namespace

// Runs the same plan as polygon against polygon, but in the edge's frame and with the allowed
// normals narrowed by the ghost vertices, so that a shape sliding along a chain does not catch on
// its inner joints.
void ManifoldEdgePolygon(ContactManifold2D* manifold, const SolverEdgeShape2D* edgeA, const Transform2D& xfA,
                         const SolverPolygonShape2D* polygonB, const Transform2D& xfB)
{
    manifold->pointCount = 0;
    // The skin comes from the shared tunables and not from the two shapes, so changing that
    // tunable changes the reach of every edge-polygon contact.
    const float radius = 2.0f * g_SolverTunables2D.minPenetrationForPenalty;

    // Polygon B in the edge's frame.
    Transform2D xf;
    xf.q.s = xfA.q.c * xfB.q.s - xfA.q.s * xfB.q.c;
    xf.q.c = xfA.q.c * xfB.q.c + xfA.q.s * xfB.q.s;
    xf.p = MulT(xfA.q, xfB.p - xfA.p);

    Vector2f centroidB = Mul(xf, polygonB->m_Centroid);
    const EdgeChain2D chain = DescribeEdgeChain(edgeA, centroidB);
    const EdgeSide2D side = ChooseEdgeSide(chain);
    const Vector2f& v1 = chain.v1;
    const Vector2f& v2 = chain.v2;

    TempPolygon2D polygon;
    polygon.count = polygonB->m_Count;
    for (int i = 0; i < polygonB->m_Count; ++i)
    {
        polygon.vertices[i] = Mul(xf, polygonB->m_Vertices[i]);
        polygon.normals[i] = Mul(xf.q, polygonB->m_Normals[i]);
    }

    // Edge axis
    EPAxis2D edgeAxis = ComputeEdgeAxis(polygon, side, v1);
    if (edgeAxis.type == EPAxis2D::kUnknown || !(edgeAxis.separation <= radius))
        return;

    // Polygon axis
    EPAxis2D polygonAxis = ComputePolygonAxis(polygon, side, v1, v2, radius);
    // For kUnknown the separation means nothing, so the type is checked first.
    if (polygonAxis.type != EPAxis2D::kUnknown && polygonAxis.separation > radius)
        return;

    // A polygon face must beat the edge by a margin, which favours the edge and steadies the
    // choice. With an edge separation of -0.1 the bar is -0.098 + 0.001 = -0.097, so a face at
    // -0.0975 still loses.
    const float kRelativeTol = 0.98f;
    const float kAbsoluteTol = 0.001f;
    EPAxis2D primaryAxis;
    if (polygonAxis.type == EPAxis2D::kUnknown)
        primaryAxis = edgeAxis;
    else if (polygonAxis.separation > kRelativeTol * edgeAxis.separation + kAbsoluteTol)
        primaryAxis = polygonAxis;
    else
        primaryAxis = edgeAxis;

    ClipVertex2D ie[2];
    ReferenceFace2D rf;
    FindIncidentAndReferenceFaces(manifold, primaryAxis, polygon, chain, side, ie, rf);

    ClipVertex2D clipPoints1[2];
    ClipVertex2D clipPoints2[2];
    // Unlike the polygon pair, the side lines are not widened by the radius here.
    int np = ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1);
    if (np < 2)
        return;
    np = ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2);
    if (np < 2)
        return;

    if (primaryAxis.type == EPAxis2D::kEdgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // The reference data must be in polygon B's own frame for Compute, so it is read from the
        // shape and not from the copy in the edge's frame.
        manifold->localNormal = polygonB->m_Normals[rf.i1];
        manifold->localPoint = polygonB->m_Vertices[rf.i1];
    }

    int pointCount = 0;
    for (int i = 0; i < 2; ++i)
    {
        float separation = Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= radius)
        {
            ManifoldEntry2D* cp = manifold->points + pointCount;
            if (primaryAxis.type == EPAxis2D::kEdgeA)
            {
                // The incident point lies on polygon B, so it goes back from the edge's frame into
                // B's. In the other branch it lies on the edge and is already in the right frame.
                cp->localPoint = MulT(xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                cp->id.typeA = clipPoints2[i].id.typeB;
                cp->id.typeB = clipPoints2[i].id.typeA;
                cp->id.indexA = clipPoints2[i].id.indexB;
                cp->id.indexB = clipPoints2[i].id.indexA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}

// Fills normal, points and separations in world space, with the normal pointing from A to B for
// each kind. An empty manifold leaves all of them untouched, so the caller must check pointCount
// before reading.
void WorldContactPoints2D::Compute(const ContactManifold2D* manifold, const Transform2D& xfA, float radiusA,
                                   const Transform2D& xfB, float radiusB)
{
    if (manifold->pointCount == 0)
        return;
    switch (manifold->kind)
    {
    case ContactManifold2D::kCircles:
    {
        // A fallback direction for centres that practically coincide, where normalizing their
        // difference would give no usable normal.
        normal.Set(1.0f, 0.0f);
        Vector2f pointA = Mul(xfA, manifold->localPoint);
        Vector2f pointB = Mul(xfB, manifold->points[0].localPoint);
        Vector2f d = pointA - pointB;
        if (Dot(d, d) > 1.4210855e-14f)
        {
            normal = pointB - pointA;
            NormalizeSolver2D(normal);
        }
        // cA and cB are the surface points facing each other. With centres at (0, 0) and (1.5, 0)
        // and radii of 1 they are (1, 0) and (0.5, 0), giving the contact point (0.75, 0) and a
        // separation of -0.5.
        Vector2f cA = pointA + radiusA * normal;
        Vector2f cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = Dot(cB - cA, normal);
        break;
    }
    case ContactManifold2D::kFaceA:
    {
        normal = Mul(xfA.q, manifold->localNormal);
        Vector2f planePoint = Mul(xfA, manifold->localPoint);
        for (int i = 0; i < manifold->pointCount; ++i)
        {
            Vector2f clipPoint = Mul(xfB, manifold->points[i].localPoint);
            // Drops the clip point onto the reference plane and moves it out by A's radius. With
            // the plane at y = 0, normal (0, 1), a point at y = -0.02 and both radii 0.01, cA is
            // at 0.01 and cB at -0.03, so the separation is -0.04.
            Vector2f cA = clipPoint + (radiusA - Dot(clipPoint - planePoint, normal)) * normal;
            Vector2f cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = Dot(cB - cA, normal);
        }
        break;
    }
    case ContactManifold2D::kFaceB:
    {
        normal = Mul(xfB.q, manifold->localNormal);
        Vector2f planePoint = Mul(xfB, manifold->localPoint);
        for (int i = 0; i < manifold->pointCount; ++i)
        {
            Vector2f clipPoint = Mul(xfA, manifold->points[i].localPoint);
            Vector2f cB = clipPoint + (radiusB - Dot(clipPoint - planePoint, normal)) * normal;
            Vector2f cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            // The normal still points from B to A in this loop, so the difference is taken the
            // other way round to keep overlap negative.
            separations[i] = Dot(cA - cB, normal);
        }
        // Must come after the loop, which needs B's outward normal for every point.
        normal = -normal;
        break;
    }
    }
}
