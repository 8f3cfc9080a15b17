/*
 * Measures the gap between two convex vertex sets and finds when two moving ones come within a
 * target gap. ClosestPoints runs GJK: a simplex of up to three support points of B minus A is
 * reduced toward the origin until it encloses the origin or stops gaining vertices. Its cache
 * carries vertex indices from one query to the next. FindImpactTime takes a separating axis from
 * that cache at time t1, moves t1 forward by root finding and measures again.
 */
#include "Runtime/Physics2D/Solver/SolverCollision2D.h"

#include <cfloat>
#include <cmath>

// Circle, polygon and edge proxies point into the shape, which must stay alive and unchanged while
// the proxy is in use. A chain child fills the proxy's own buffer, so after copying such a proxy
// the pointer has to be set again, as PrepareImpactDistanceInput does. An unknown kind leaves the
// proxy as it was.
void ConvexProxy2D::FromShape(const SolverShape2D* shape, int childIndex)
{
    switch (shape->m_Kind)
    {
    case SolverShape2D::kCircle:
    {
        const SolverCircleShape2D* circle = static_cast<const SolverCircleShape2D*>(shape);
        vertices = &circle->m_Center;
        count = 1;
        radius = circle->m_Radius;
        break;
    }
    case SolverShape2D::kPolygon:
    {
        const SolverPolygonShape2D* polygon = static_cast<const SolverPolygonShape2D*>(shape);
        vertices = polygon->m_Vertices;
        count = polygon->m_Count;
        radius = polygon->m_Radius;
        break;
    }
    case SolverShape2D::kChain:
    {
        const SolverChainShape2D* chain = static_cast<const SolverChainShape2D*>(shape);
        buffer[0] = chain->m_Vertices[childIndex];
        // The segment after the last vertex closes back to the first: with m_Count 4, child 3
        // joins vertices 3 and 0.
        buffer[1] =
            childIndex + 1 < chain->m_Count ? chain->m_Vertices[childIndex + 1] : chain->m_Vertices[0];
        vertices = buffer;
        count = 2;
        radius = chain->m_Radius;
        break;
    }
    case SolverShape2D::kEdge:
    {
        const SolverEdgeShape2D* edge = static_cast<const SolverEdgeShape2D*>(shape);
        vertices = &edge->m_Vertex1;
        count = 2;
        radius = edge->m_Radius;
        break;
    }
    default:
        break;
    }
}

// Scans for the vertex furthest along d, which need not be of unit length. Vertex 0 is read before
// the loop, so count must be at least 1. The strict comparison gives ties to the lowest index.
int ConvexProxy2D::SupportIndex(const Vector2f& d) const
{
    int bestIndex = 0;
    float bestValue = Dot(vertices[0], d);
    for (int i = 1; i < count; ++i)
    {
        float value = Dot(vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
// The weight a is this vertex's share in the simplex point nearest the origin; w is wB - wA in
// world space.
struct SimplexVertex2D
{
    Vector2f wA, wB, w;
    float a;
    int indexA, indexB;
};

struct Simplex2D
{
    SimplexVertex2D v[3];
    int count;

    // Rebuilds the simplex from cached indices at the current transforms. The indices must belong
    // to these same two proxies.
    void ReadCache(const ClosestPointsCache2D* cache, const ConvexProxy2D* proxyA, const Transform2D& xfA,
                   const ConvexProxy2D* proxyB, const Transform2D& xfB)
    {
        count = cache->count;
        for (int i = 0; i < count; ++i)
        {
            SimplexVertex2D* vertex = v + i;
            vertex->indexA = cache->indexA[i];
            vertex->indexB = cache->indexB[i];
            vertex->wA = Mul(xfA, proxyA->Vertex(vertex->indexA));
            vertex->wB = Mul(xfB, proxyB->Vertex(vertex->indexB));
            vertex->w = vertex->wB - vertex->wA;
            vertex->a = 0.0f;
        }
        if (count > 1)
        {
            // A cached simplex is kept while its size is between half and twice the stored metric:
            // with 4 stored, 2 to 8 passes. A nearly flat one, or a triangle whose signed area has
            // turned negative, falls below the epsilon and is dropped for a fresh start.
            float metric1 = cache->metric;
            float metric2 = Metric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < kSolverEpsilon2D)
                count = 0;
        }
        if (count == 0)
        {
            SimplexVertex2D* vertex = v + 0;
            vertex->indexA = 0;
            vertex->indexB = 0;
            vertex->wA = Mul(xfA, proxyA->Vertex(0));
            vertex->wB = Mul(xfB, proxyB->Vertex(0));
            vertex->w = vertex->wB - vertex->wA;
            vertex->a = 1.0f;
            count = 1;
        }
    }

    // Indices are narrowed to eight bits, so a proxy's vertex index has to stay below 256.
    void WriteCache(ClosestPointsCache2D* cache) const
    {
        cache->metric = Metric();
        cache->count = (uint16_t)count;
        for (int i = 0; i < count; ++i)
        {
            cache->indexA[i] = (uint8_t)v[i].indexA;
            cache->indexB[i] = (uint8_t)v[i].indexB;
        }
    }

    // Points from the simplex toward the origin and is not normalised. For a segment it is the
    // perpendicular on the origin's side: w values (1,-1) and (1,1) give e12 (0,2) and a cross
    // product of 2, so the left perpendicular (-2,0) is returned.
    Vector2f SearchDirection() const
    {
        if (count == 1)
            return -v[0].w;
        Vector2f e12 = v[1].w - v[0].w;
        float sgn = Cross2D(e12, -v[0].w);
        if (sgn > 0.0f)
            return Cross2D(1.0f, e12);
        return Cross2D(e12, 1.0f);
    }

    void WitnessPoints(Vector2f* pA, Vector2f* pB) const
    {
        switch (count)
        {
        case 1:
            *pA = v[0].wA;
            *pB = v[0].wB;
            break;
        case 2:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
            *pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
            break;
        // Three remaining vertices mean the origin is inside the triangle, so both points are set
        // equal and the distance comes out as exactly zero.
        case 3:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
            *pB = *pA;
            break;
        default:
            break;
        }
    }

    float Metric() const
    {
        switch (count)
        {
        case 2:
            return Magnitude(v[0].w - v[1].w);
        case 3:
            return Cross2D(v[1].w - v[0].w, v[2].w - v[0].w);
        default:
            return 0.0f;
        }
    }

    // The two dot products are unnormalised weights whose sum is the squared length of e12. For w1
    // (-1,2) and w2 (3,2), d12_1 is 12 and d12_2 is 4, giving weights 0.75 and 0.25 and the
    // nearest point (0,2). Coincident points make d12_2 zero and leave through the first branch,
    // before the division.
    void Solve2()
    {
        Vector2f w1 = v[0].w;
        Vector2f w2 = v[1].w;
        Vector2f e12 = w2 - w1;
        float d12_2 = -Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        float d12_1 = Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        float inv = 1.0f / (d12_1 + d12_2);
        v[0].a = d12_1 * inv;
        v[1].a = d12_2 * inv;
        count = 2;
    }

    // Tests in turn which corner, edge or interior of the triangle is nearest the origin. The d12,
    // d13 and d23 pairs are edge weights as in Solve2; the d123 values come from the triangles the
    // origin forms with each edge.
    void Solve3()
    {
        Vector2f w1 = v[0].w;
        Vector2f w2 = v[1].w;
        Vector2f w3 = v[2].w;
        Vector2f e12 = w2 - w1;
        float d12_1 = Dot(w2, e12);
        float d12_2 = -Dot(w1, e12);
        Vector2f e13 = w3 - w1;
        float d13_1 = Dot(w3, e13);
        float d13_2 = -Dot(w1, e13);
        Vector2f e23 = w3 - w2;
        float d23_1 = Dot(w3, e23);
        float d23_2 = -Dot(w2, e23);
        // Multiplying by n123 cancels the winding, so a positive d123 value means the origin is on
        // the inner side of that edge for either vertex order.
        float n123 = Cross2D(e12, e13);
        float d123_1 = n123 * Cross2D(w2, w3);
        float d123_2 = n123 * Cross2D(w3, w1);
        float d123_3 = n123 * Cross2D(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            float inv = 1.0f / (d12_1 + d12_2);
            v[0].a = d12_1 * inv;
            v[1].a = d12_2 * inv;
            count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            float inv = 1.0f / (d13_1 + d13_2);
            v[0].a = d13_1 * inv;
            v[2].a = d13_2 * inv;
            count = 2;
            // Fills the slot of the dropped middle vertex, weight included, because the other
            // methods read the first count entries.
            v[1] = v[2];
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            v[2].a = 1.0f;
            count = 1;
            v[0] = v[2];
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            float inv = 1.0f / (d23_1 + d23_2);
            v[1].a = d23_1 * inv;
            v[2].a = d23_2 * inv;
            count = 2;
            v[0] = v[2];
            return;
        }
        // The three values add up to n123 squared. For (-1,-1), (2,-1) and (-1,2), n123 is 9 and
        // each value is 27, so each weight is 27/81, a third.
        float inv = 1.0f / (d123_1 + d123_2 + d123_3);
        v[0].a = d123_1 * inv;
        v[1].a = d123_2 * inv;
        v[2].a = d123_3 * inv;
        count = 3;
    }
};
} // namespace

// The cache is read before it is written: a first query needs one whose count is 0, and later
// queries must use the same proxies.
void ClosestPoints(ClosestPointsOutput2D* output, ClosestPointsCache2D* cache,
                   const ClosestPointsInput2D* input)
{
    const ConvexProxy2D* proxyA = &input->proxyA;
    const ConvexProxy2D* proxyB = &input->proxyB;
    Transform2D xfA = input->transformA;
    Transform2D xfB = input->transformB;

    Simplex2D simplex;
    simplex.ReadCache(cache, proxyA, xfA, proxyB, xfB);

    SimplexVertex2D* vertices = simplex.v;
    const int kMaxIters = 20;
    int saveA[3], saveB[3];
    int iter = 0;
    while (iter < kMaxIters)
    {
        int saveCount = simplex.count;
        // The indices are saved before the solve, because the reduction may drop or move vertices
        // and the duplicate test must see the whole simplex that entered this pass.
        for (int i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }
        switch (simplex.count)
        {
        case 1:
            break;
        case 2:
            simplex.Solve2();
            break;
        case 3:
            simplex.Solve3();
            break;
        default:
            break;
        }
        if (simplex.count == 3)
            break;

        Vector2f d = simplex.SearchDirection();
        // The negated form also ends the search on a NaN direction.
        if (!(Dot(d, d) >= 1.4210855e-14f))
            break;

        SimplexVertex2D* vertex = vertices + simplex.count;
        // w is B minus A, so the furthest difference along d takes A's support along -d and B's
        // along d. Each direction is turned into its proxy's local frame, which avoids
        // transforming every vertex.
        vertex->indexA = proxyA->SupportIndex(MulT(xfA.q, -d));
        vertex->wA = Mul(xfA, proxyA->Vertex(vertex->indexA));
        vertex->indexB = proxyB->SupportIndex(MulT(xfB.q, d));
        vertex->wB = Mul(xfB, proxyB->Vertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;

        ++iter;
        bool duplicate = false;
        for (int i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        // Getting the same pair again means the search can come no closer to the origin. Leaving
        // before count grows discards the new slot, whose weight has not been set.
        if (duplicate)
            break;
        ++simplex.count;
    }

    simplex.WitnessPoints(&output->pointA, &output->pointB);
    output->distance = Magnitude(output->pointA - output->pointB);
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->includeRadii)
    {
        float rA = proxyA->radius;
        float rB = proxyB->radius;
        // A core distance of 5 with radii 1 and 2 becomes 2, with point A moved by 1 and point B
        // by 2 toward each other. Otherwise the rounded shapes touch or overlap and both points
        // collapse to the middle.
        if (output->distance > rA + rB && output->distance > kSolverEpsilon2D)
        {
            output->distance -= rA + rB;
            Vector2f normal = output->pointB - output->pointA;
            NormalizeSolver2D(normal);
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            Vector2f p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

// Touching counts as overlap, since ClosestPoints reports zero once the radii cover the core
// distance.
bool ShapesOverlap(const SolverShape2D* shapeA, int childA, const SolverShape2D* shapeB, int childB,
                   const Transform2D& xfA, const Transform2D& xfB)
{
    ClosestPointsInput2D input;
    input.proxyA.FromShape(shapeA, childA);
    input.proxyB.FromShape(shapeB, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.includeRadii = true;
    ClosestPointsCache2D cache;
    ClosestPointsOutput2D output;
    ClosestPoints(&output, &cache, &input);
    return output.distance < 10.0f * kSolverEpsilon2D;
}

// --- time of impact ---------------------------------------------------------------------------

namespace
{
// Separation of two moving proxies along an axis chosen by Initialize. The axis is in world space
// for kPoints, but in the face owner's local frame for the face types, so it turns with that body.
// The sweeps are copied; the proxies are kept by pointer and must outlive the object.
struct SeparationFunction2D
{
    enum
    {
        kPoints,
        kFaceA,
        kFaceB
    };
    const ConvexProxy2D* proxyA;
    const ConvexProxy2D* proxyB;
    BodySweep2D sweepA, sweepB;
    int type;
    Vector2f localPoint;
    Vector2f axis;

    // The cache must come from a distance query at this same t1 and hold at least one vertex pair.
    float Initialize(const ClosestPointsCache2D* cache, const ConvexProxy2D* pA, const BodySweep2D& sA,
                     const ConvexProxy2D* pB, const BodySweep2D& sB, float t1)
    {
        proxyA = pA;
        proxyB = pB;
        int count = cache->count;
        sweepA = sA;
        sweepB = sB;
        Transform2D xfA, xfB;
        sweepA.TransformAt(&xfA, t1);
        sweepB.TransformAt(&xfB, t1);

        if (count == 1)
        {
            type = kPoints;
            Vector2f localPointA = proxyA->Vertex(cache->indexA[0]);
            Vector2f localPointB = proxyB->Vertex(cache->indexB[0]);
            Vector2f pointA = Mul(xfA, localPointA);
            Vector2f pointB = Mul(xfB, localPointB);
            axis = pointB - pointA;
            return NormalizeSolver2D(axis);
        }
        // Two simplex points that share one vertex of A must differ on B, so B supplies the face;
        // otherwise A does.
        if (cache->indexA[0] == cache->indexA[1])
        {
            type = kFaceB;
            Vector2f localPointB1 = proxyB->Vertex(cache->indexB[0]);
            Vector2f localPointB2 = proxyB->Vertex(cache->indexB[1]);
            axis = Cross2D(localPointB2 - localPointB1, 1.0f);
            NormalizeSolver2D(axis);
            Vector2f normal = Mul(xfB.q, axis);
            localPoint = 0.5f * (localPointB1 + localPointB2);
            Vector2f pointB = Mul(xfB, localPoint);
            Vector2f localPointA = proxyA->Vertex(cache->indexA[0]);
            Vector2f pointA = Mul(xfA, localPointA);
            float s = Dot(pointA - pointB, normal);
            // The perpendicular of an edge may point either way. Flipping it makes it run from the
            // face toward the other shape, so the separation does not start negative.
            if (s < 0.0f)
            {
                axis = -axis;
                s = -s;
            }
            return s;
        }
        type = kFaceA;
        Vector2f localPointA1 = proxyA->Vertex(cache->indexA[0]);
        Vector2f localPointA2 = proxyA->Vertex(cache->indexA[1]);
        axis = Cross2D(localPointA2 - localPointA1, 1.0f);
        NormalizeSolver2D(axis);
        Vector2f normal = Mul(xfA.q, axis);
        localPoint = 0.5f * (localPointA1 + localPointA2);
        Vector2f pointA = Mul(xfA, localPoint);
        Vector2f localPointB = proxyB->Vertex(cache->indexB[0]);
        Vector2f pointB = Mul(xfB, localPointB);
        float s = Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            axis = -axis;
            s = -s;
        }
        return s;
    }

    // Finds the deepest vertices at time t and their separation on the axis. For a face type the
    // owner's index is -1, as localPoint stands in for a vertex there.
    float FindMinSeparation(int* indexA, int* indexB, float t) const
    {
        Transform2D xfA, xfB;
        sweepA.TransformAt(&xfA, t);
        sweepB.TransformAt(&xfB, t);
        switch (type)
        {
        case kPoints:
        {
            Vector2f axisA = MulT(xfA.q, axis);
            Vector2f axisB = MulT(xfB.q, -axis);
            *indexA = proxyA->SupportIndex(axisA);
            *indexB = proxyB->SupportIndex(axisB);
            Vector2f pointA = Mul(xfA, proxyA->Vertex(*indexA));
            Vector2f pointB = Mul(xfB, proxyB->Vertex(*indexB));
            return Dot(pointB - pointA, axis);
        }
        case kFaceA:
        {
            Vector2f normal = Mul(xfA.q, axis);
            Vector2f pointA = Mul(xfA, localPoint);
            Vector2f axisB = MulT(xfB.q, -normal);
            *indexA = -1;
            *indexB = proxyB->SupportIndex(axisB);
            Vector2f pointB = Mul(xfB, proxyB->Vertex(*indexB));
            return Dot(pointB - pointA, normal);
        }
        case kFaceB:
        {
            Vector2f normal = Mul(xfB.q, axis);
            Vector2f pointB = Mul(xfB, localPoint);
            Vector2f axisA = MulT(xfA.q, -normal);
            *indexB = -1;
            *indexA = proxyA->SupportIndex(axisA);
            Vector2f pointA = Mul(xfA, proxyA->Vertex(*indexA));
            return Dot(pointA - pointB, normal);
        }
        default:
            *indexA = -1;
            *indexB = -1;
            return 0.0f;
        }
    }

    // Same measure as FindMinSeparation but for a given vertex pair, so the value does not jump
    // between vertices while a root is sought. The -1 index of a face type is not read.
    float Evaluate(int indexA, int indexB, float t) const
    {
        Transform2D xfA, xfB;
        sweepA.TransformAt(&xfA, t);
        sweepB.TransformAt(&xfB, t);
        switch (type)
        {
        case kPoints:
        {
            Vector2f pointA = Mul(xfA, proxyA->Vertex(indexA));
            Vector2f pointB = Mul(xfB, proxyB->Vertex(indexB));
            return Dot(pointB - pointA, axis);
        }
        case kFaceA:
        {
            Vector2f normal = Mul(xfA.q, axis);
            Vector2f pointA = Mul(xfA, localPoint);
            Vector2f pointB = Mul(xfB, proxyB->Vertex(indexB));
            return Dot(pointB - pointA, normal);
        }
        case kFaceB:
        {
            Vector2f normal = Mul(xfB.q, axis);
            Vector2f pointB = Mul(xfB, localPoint);
            Vector2f pointA = Mul(xfA, proxyA->Vertex(indexA));
            return Dot(pointA - pointB, normal);
        }
        default:
            return 0.0f;
        }
    }
};
} // namespace

namespace
{
// Where the separation of the two points reaches the target between t1 and t2 (the separations there are s1
// and s2): bisection steps alternate with secant steps; t2 when fifty steps do not come within the tolerance.
float FindSeparationRoot(const SeparationFunction2D& fcn, int indexA, int indexB, float t1, float t2,
                         float s1, float s2, float target, float tolerance)
{
    int rootIterCount = 0;
    float a1 = t1, a2 = t2;
    for (;;)
    {
        float t;
        // The ends keep the target between them, s1 above and s2 below, so the secant divisor is
        // not zero. With a1 0.5, s1 0.3, a2 1, s2 -0.1 and target 0.1, the secant step gives 0.75.
        if (rootIterCount & 1)
            t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
        else
            t = 0.5f * (a1 + a2);
        ++rootIterCount;
        float s = fcn.Evaluate(indexA, indexB, t);
        if (std::fabs(s - target) < tolerance)
        {
            t2 = t;
            break;
        }
        if (s > target)
        {
            a1 = t;
            s1 = s;
        }
        else
        {
            a2 = t;
            s2 = s;
        }
        if (rootIterCount == 50)
            break;
    }
    return t2;
}

// Moves t1 on to where the deepest points of the separating axis come within the target; true when that ends
// the search, with the output set.
bool PushBackSeparation(const SeparationFunction2D& fcn, float& t1, float tMax, float target, float tolerance,
                        ImpactOutput2D* output)
{
    float t2 = tMax;
    int pushBackIter = 0;
    for (;;)
    {
        int indexA, indexB;
        // The deepest pair is looked up again in each pass, because at the new t2 another vertex
        // may lie deeper than the one the root was found for.
        float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
        if (s2 > target + tolerance)
        {
            output->state = ImpactOutput2D::kSeparated;
            output->t = tMax;
            return true;
        }
        if (s2 > target - tolerance)
        {
            // This axis allows motion up to t2; the caller measures again from there and builds a
            // new axis.
            t1 = t2;
            return false;
        }
        float s1 = fcn.Evaluate(indexA, indexB, t1);
        if (s1 < target - tolerance)
        {
            output->state = ImpactOutput2D::kFailed;
            output->t = t1;
            return true;
        }
        if (s1 <= target + tolerance)
        {
            output->state = ImpactOutput2D::kTouching;
            output->t = t1;
            return true;
        }
        // A NaN separation fails every test above.
        if (!(s1 == s1) || !(s2 == s2))
        {
            output->state = ImpactOutput2D::kFailed;
            output->t = t1;
            return true;
        }

        t2 = FindSeparationRoot(fcn, indexA, indexB, t1, t2, s1, s2, target, tolerance);
        ++pushBackIter;
        // When this limit is reached t1 has not moved, and the caller spends another of its own
        // iterations.
        if (pushBackIter == SolverPolygonShape2D::kMaxVertices)
            break;
    }
    return false;
}

// The distance query's input without radii; each iteration sets the transforms.
void PrepareImpactDistanceInput(const ImpactInput2D* input, ClosestPointsInput2D& distanceInput)
{
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // The copies keep their own two-vertex buffers: point the copies at them.
    if (input->proxyA.vertices == input->proxyA.buffer)
        distanceInput.proxyA.vertices = distanceInput.proxyA.buffer;
    if (input->proxyB.vertices == input->proxyB.buffer)
        distanceInput.proxyB.vertices = distanceInput.proxyB.buffer;
    // The radii are already part of the target gap, so the query has to measure between the bare
    // vertex hulls.
    distanceInput.includeRadii = false;
}
} // namespace

// Conservative advancement: measure at t1, build an axis there, move t1 to where that axis reaches
// the target, and repeat. Touching means within tolerance of the target, not zero distance.
void FindImpactTime(ImpactOutput2D* output, const ImpactInput2D* input)
{
    output->state = ImpactOutput2D::kNone;
    output->t = input->tLimit;

    const ConvexProxy2D* proxyA = &input->proxyA;
    const ConvexProxy2D* proxyB = &input->proxyB;
    BodySweep2D sweepA = input->sweepA;
    BodySweep2D sweepB = input->sweepB;
    sweepA.NormalizeAngles();
    sweepB.NormalizeAngles();

    float tMax = input->tLimit;
    float totalRadius = proxyA->radius + proxyB->radius;
    float target = totalRadius - 3.0f * kSolverLinearSlop2D;
    // The target is never below one slop: radii totalling ten slops give seven, while a total of
    // two would give minus one and is raised to one.
    if (target < kSolverLinearSlop2D)
        target = kSolverLinearSlop2D;
    float tolerance = 0.25f * kSolverLinearSlop2D;

    float t1 = 0.0f;
    const int kMaxIterations = 20;
    int iter = 0;
    // Kept across iterations, so each query starts from the previous simplex, and Initialize reads
    // what the query at the same t1 has just written.
    ClosestPointsCache2D cache;
    ClosestPointsInput2D distanceInput;
    PrepareImpactDistanceInput(input, distanceInput);

    for (;;)
    {
        Transform2D xfA, xfB;
        sweepA.TransformAt(&xfA, t1);
        sweepB.TransformAt(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        ClosestPointsOutput2D distanceOutput;
        ClosestPoints(&distanceOutput, &cache, &distanceInput);

        if (distanceOutput.distance <= 0.0f)
        {
            // The time is 0 here even if t1 has already advanced.
            output->state = ImpactOutput2D::kOverlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = ImpactOutput2D::kTouching;
            output->t = t1;
            break;
        }
        // A NaN distance fails every comparison above: report failure rather than search.
        if (!(distanceOutput.distance >= target + tolerance))
        {
            output->state = ImpactOutput2D::kFailed;
            output->t = t1;
            break;
        }

        SeparationFunction2D fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);
        const bool done = PushBackSeparation(fcn, t1, tMax, target, tolerance, output);

        ++iter;
        if (done)
            break;
        if (iter == kMaxIterations)
        {
            output->state = ImpactOutput2D::kFailed;
            output->t = t1;
            break;
        }
    }
}
