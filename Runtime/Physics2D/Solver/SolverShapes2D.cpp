/*
 * Implements the circle, edge, polygon and chain collision shapes: point tests, ray casts,
 * bounding boxes, mass data and pooled copies. Vertices and centres are stored in the shape's own
 * frame, and the queries either move them to world space or bring the ray or point into that
 * frame. A chain owns a heap array of vertices and hands its segments out as edges, reusing the
 * edge ray cast. Copies are built in a block pool and go back through FreeCopy, which finds the
 * block size from the shape's kind.
 */
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"

#include <cmath>
#include <cstring>
#include <new>

// The sizes must match what each Copy allocates, because FreeCopy passes them to the pool. A new
// shape kind needs a case here; an unknown one yields 0.
int SolverShape2D::KindSize(int kind)
{
    switch (kind)
    {
    case kCircle:
        return sizeof(SolverCircleShape2D);
    case kEdge:
        return sizeof(SolverEdgeShape2D);
    case kPolygon:
        return sizeof(SolverPolygonShape2D);
    case kChain:
        return sizeof(SolverChainShape2D);
    default:
        return 0;
    }
}

void SolverShape2D::FreeCopy(SolverShape2D* shape, SmallBlockPool2D* pool)
{
    if (!shape)
        return;
    // The kind has to be read before the destructor ends the object's life. The pool must be the
    // one the copy came from.
    int size = KindSize(shape->m_Kind);
    shape->~SolverShape2D();
    pool->Free(shape, size);
}

// --- circle -----------------------------------------------------------------------------------

SolverShape2D* SolverCircleShape2D::Copy(SmallBlockPool2D* pool) const
{
    void* mem = pool->Allocate(sizeof(SolverCircleShape2D));
    // Constructs the object in the pool's block, so the assignment below works on a live object.
    SolverCircleShape2D* clone = new (mem) SolverCircleShape2D();
    *clone = *this;
    return clone;
}

bool SolverCircleShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& p) const
{
    Vector2f center = xf.p + Mul(xf.q, m_Center);
    Vector2f d = p - center;
    // Comparing squares avoids a square root; a point exactly on the rim counts as inside.
    return Dot(d, d) <= m_Radius * m_Radius;
}

bool SolverCircleShape2D::CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf, int) const
{
    Vector2f position = xf.p + Mul(xf.q, m_Center);
    Vector2f s = input.p1 - position;
    // Negative when the ray starts inside the circle. The root is then larger than the size of c,
    // a comes out negative, and the cast reports no hit.
    float b = Dot(s, s) - m_Radius * m_Radius;
    Vector2f r = input.p2 - input.p1;
    float c = Dot(s, r);
    float rr = Dot(r, r);
    float sigma = c * c - rr * b;
    // The negated form also rejects a NaN discriminant.
    if (!(sigma >= 0.0f) || rr < kSolverEpsilon2D)
        return false;
    // The nearer root, still scaled by rr. For radius 1 at the origin and a ray from (-3, 0) to
    // (1, 0): b = 8, c = -12, rr = 16, sigma = 16, so a = 8 and the fraction is 0.5, a hit at (-1,
    // 0).
    float a = -(c + std::sqrt(sigma));
    if (0.0f <= a && a <= input.fractionLimit * rr)
    {
        a /= rr;
        output->fraction = a;
        // The hit point relative to the centre, which is the outward direction once normalized.
        output->normal = s + a * r;
        NormalizeSolver2D(output->normal);
        return true;
    }
    return false;
}

void SolverCircleShape2D::ChildBox(Aabb2D* box, const Transform2D& xf, int) const
{
    Vector2f p = xf.p + Mul(xf.q, m_Center);
    box->lower = Vector2f(p.x - m_Radius, p.y - m_Radius);
    box->upper = Vector2f(p.x + m_Radius, p.y + m_Radius);
}

void SolverCircleShape2D::MassProperties(MassProperties2D* massData, float density) const
{
    massData->mass = density * kPI * m_Radius * m_Radius;
    massData->center = m_Center;
    // Inertia about the shape's origin, not the circle's centre: the second term is the parallel
    // axis shift. Mass 2, radius 1 and centre (3, 0) give 2 * (0.5 + 9) = 19.
    massData->inertia = massData->mass * (0.5f * m_Radius * m_Radius + Dot(m_Center, m_Center));
}

// --- edge -------------------------------------------------------------------------------------

SolverEdgeShape2D::SolverEdgeShape2D() : SolverShape2D(kEdge, g_SolverTunables2D.minPenetrationForPenalty) {}

// Clears the neighbour flags, so a reused edge does not keep neighbours from its earlier position.
// The radius stays as it was.
void SolverEdgeShape2D::Set(const Vector2f& v1, const Vector2f& v2)
{
    m_Vertex1 = v1;
    m_Vertex2 = v2;
    m_HasGhostBefore = false;
    m_HasGhostAfter = false;
}

SolverShape2D* SolverEdgeShape2D::Copy(SmallBlockPool2D* pool) const
{
    void* mem = pool->Allocate(sizeof(SolverEdgeShape2D));
    SolverEdgeShape2D* clone = new (mem) SolverEdgeShape2D();
    *clone = *this;
    return clone;
}

bool SolverEdgeShape2D::CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf, int) const
{
    // Work in the shape's frame.
    Vector2f p1 = MulT(xf.q, input.p1 - xf.p);
    Vector2f p2 = MulT(xf.q, input.p2 - xf.p);
    Vector2f d = p2 - p1;
    Vector2f v1 = m_Vertex1;
    Vector2f v2 = m_Vertex2;
    Vector2f e = v2 - v1;
    // Points to the right of the direction from v1 to v2: an edge from (0, 0) to (2, 0) gets (0,
    // -1).
    Vector2f normal(e.y, -e.x);
    NormalizeSolver2D(normal);

    // Distance from the ray's start to the edge's line along the normal; denominator is the part
    // of that distance the whole ray covers. For the edge (0, 0) to (2, 0) and a ray from (1, 2)
    // to (1, -2) these are 2 and 4, so t = 0.5.
    float numerator = Dot(normal, v1 - p1);
    float denominator = Dot(normal, d);
    // A ray parallel to the edge misses, even when it runs along it.
    if (denominator == 0.0f)
        return false;
    float t = numerator / denominator;
    // Written in negated form so that a NaN fraction is rejected too.
    if (!(t >= 0.0f && t <= input.fractionLimit))
        return false;
    Vector2f q = p1 + t * d;
    float rr = Dot(e, e);
    if (rr == 0.0f)
        return false;
    // Position of the hit along the edge, 0 at v1 and 1 at v2; beyond either end the ray meets the
    // line but not the edge.
    float s = Dot(q - v1, e) / rr;
    if (!(s >= 0.0f && s <= 1.0f))
        return false;
    output->fraction = t;
    // The edge can be hit from both sides. A positive numerator means the start lies behind the
    // normal, so it is flipped to face the ray's origin.
    if (numerator > 0.0f)
        output->normal = -Mul(xf.q, normal);
    else
        output->normal = Mul(xf.q, normal);
    return true;
}

void SolverEdgeShape2D::ChildBox(Aabb2D* box, const Transform2D& xf, int) const
{
    Vector2f v1 = Mul(xf, m_Vertex1);
    Vector2f v2 = Mul(xf, m_Vertex2);
    Vector2f lower = Min(v1, v2);
    Vector2f upper = Max(v1, v2);
    Vector2f r(m_Radius, m_Radius);
    box->lower = lower - r;
    box->upper = upper + r;
}

void SolverEdgeShape2D::MassProperties(MassProperties2D* massData, float) const
{
    // A segment has no area, hence no mass at any density; the midpoint still serves as its
    // centre.
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_Vertex1 + m_Vertex2);
    massData->inertia = 0.0f;
}

// --- polygon ----------------------------------------------------------------------------------

SolverPolygonShape2D::SolverPolygonShape2D()
    : SolverShape2D(kPolygon, g_SolverTunables2D.minPenetrationForPenalty)
{
}

SolverShape2D* SolverPolygonShape2D::Copy(SmallBlockPool2D* pool) const
{
    void* mem = pool->Allocate(sizeof(SolverPolygonShape2D));
    SolverPolygonShape2D* clone = new (mem) SolverPolygonShape2D();
    *clone = *this;
    return clone;
}

// Vertices run counter-clockwise, and normal i belongs to the edge from vertex i to the next. The
// other polygon methods rely on both. The arguments are half extents.
void SolverPolygonShape2D::MakeBox(float hx, float hy)
{
    m_Count = 4;
    m_Vertices[0].Set(-hx, -hy);
    m_Vertices[1].Set(hx, -hy);
    m_Vertices[2].Set(hx, hy);
    m_Vertices[3].Set(-hx, hy);
    m_Normals[0].Set(0.0f, -1.0f);
    m_Normals[1].Set(1.0f, 0.0f);
    m_Normals[2].Set(0.0f, 1.0f);
    m_Normals[3].Set(-1.0f, 0.0f);
    m_Centroid = Vector2f(0.0f, 0.0f);
}

static Vector2f PolygonCentroid(const Vector2f* vs, int count)
{
    Vector2f c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int i = 0; i < count; ++i)
    {
        Vector2f p2 = vs[i];
        Vector2f p3 = i + 1 < count ? vs[i + 1] : vs[0];
        // Signed area of the triangle with the origin, doubled; parts outside the polygon cancel.
        // For (0, 0), (3, 0), (0, 3) one edge contributes: D = 9, area 4.5, c = (4.5, 4.5),
        // centroid (1, 1).
        float D = Cross2D(p2, p3);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        c += triangleArea * inv3 * (p2 + p3);
    }
    // A degenerate (collinear) hull has no area; its centroid is the vertex average then.
    if (area == 0.0f || !std::isfinite(area))
    {
        Vector2f sum(0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            sum += vs[i];
        return count > 0 ? sum * (1.0f / count) : sum;
    }
    return c * (1.0f / area);
}

// Builds a convex, counter-clockwise polygon from unordered points by gift wrapping. Too few
// usable points give a box with half extents of 1, and points past kMaxVertices are ignored.
void SolverPolygonShape2D::MakeHull(const Vector2f* points, int count)
{
    if (count < 3 || points == nullptr)
    {
        MakeBox(1.0f, 1.0f);
        return;
    }
    int n = count < kMaxVertices ? count : kMaxVertices;

    Vector2f ps[kMaxVertices];
    int tempCount = 0;
    for (int i = 0; i < n; ++i)
    {
        Vector2f v = points[i];
        bool unique = true;
        for (int j = 0; j < tempCount; ++j)
        {
            Vector2f d = v - ps[j];
            // The bound is a squared distance, so points closer than 0.0025 merge into the first
            // one kept. The negation also drops a later point whose distance is NaN.
            if (!(Dot(d, d) >= 6.25e-6f))
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    n = tempCount;
    if (n < 3)
    {
        MakeBox(1.0f, 1.0f);
        return;
    }

    // The rightmost point, and the lowest of those on a tie, is certain to be a hull corner, so
    // the wrap can start there and end on returning to it.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int hull[kMaxVertices];
    int m = 0;
    int ih = i0;
    for (;;)
    {
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j)
        {
            // A point cannot be its own successor, so the candidate moves on to j before any cross
            // product is taken.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            Vector2f r = ps[ie] - ps[hull[m]];
            Vector2f v = ps[j] - ps[hull[m]];
            // Negative when j lies to the right of the line to the current candidate. Taking such
            // points leaves the rest on the left, which gives the counter-clockwise order. On a
            // tie the farther point wins, so points in the middle of a straight side are dropped.
            float c = Cross2D(r, v);
            if (c < 0.0f)
                ie = j;
            if (c == 0.0f && Dot(v, v) > Dot(r, r))
                ie = j;
        }
        ++m;
        ih = ie;
        // Non-finite input can keep the wrap from closing; a hull never has more points
        // than were kept.
        if (ie == i0 || m >= n)
            break;
    }

    m_Count = m;
    for (int i = 0; i < m; ++i)
        m_Vertices[i] = ps[hull[i]];
    for (int i = 0; i < m; ++i)
    {
        int i2 = i + 1 < m ? i + 1 : 0;
        Vector2f edge = m_Vertices[i2] - m_Vertices[i];
        // The right-hand perpendicular points outward because the vertices run counter-clockwise.
        m_Normals[i] = Vector2f(edge.y, -edge.x);
        NormalizeSolver2D(m_Normals[i]);
    }
    m_Centroid = PolygonCentroid(m_Vertices, m);
}

bool SolverPolygonShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& p) const
{
    Vector2f local = MulT(xf.q, p - xf.p);
    for (int i = 0; i < m_Count; ++i)
    {
        // Being in front of a single face plane is enough to be outside. Points on the boundary
        // count as inside, and the skin radius is not considered.
        if (Dot(m_Normals[i], local - m_Vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

bool SolverPolygonShape2D::CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                                   int) const
{
    Vector2f p1 = MulT(xf.q, input.p1 - xf.p);
    Vector2f p2 = MulT(xf.q, input.p2 - xf.p);
    Vector2f d = p2 - p1;
    // The ray is clipped against each face plane; lower and upper bound the part still inside, and
    // index remembers the face last entered.
    float lower = 0.0f, upper = input.fractionLimit;
    int index = -1;
    for (int i = 0; i < m_Count; ++i)
    {
        float numerator = Dot(m_Normals[i], m_Vertices[i] - p1);
        float denominator = Dot(m_Normals[i], d);
        if (denominator == 0.0f)
        {
            // Parallel to this face and starting in front of it, so the ray can never get inside.
            if (numerator < 0.0f)
                return false;
        }
        else
        {
            // Compares without dividing: the denominator is negative, so the test means numerator
            // / denominator > lower. For a box of half width 1 and a ray from (-3, 0) to (1, 0),
            // the left face gives -2 and -4 and raises lower to 0.5.
            if (denominator < 0.0f && numerator < lower * denominator)
            {
                lower = numerator / denominator;
                index = i;
            }
            else if (denominator > 0.0f && numerator < upper * denominator)
            {
                upper = numerator / denominator;
            }
        }
        if (upper < lower)
            return false;
    }
    // The index stays -1 when no face was entered, as for a ray starting inside, and that counts
    // as a miss.
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = Mul(xf.q, m_Normals[index]);
        return true;
    }
    return false;
}

void SolverPolygonShape2D::ChildBox(Aabb2D* box, const Transform2D& xf, int) const
{
    Vector2f lower = Mul(xf, m_Vertices[0]);
    Vector2f upper = lower;
    for (int i = 1; i < m_Count; ++i)
    {
        Vector2f v = Mul(xf, m_Vertices[i]);
        lower = Min(lower, v);
        upper = Max(upper, v);
    }
    Vector2f r(m_Radius, m_Radius);
    box->lower = lower - r;
    box->upper = upper + r;
}

void SolverPolygonShape2D::MassProperties(MassProperties2D* massData, float density) const
{
    Vector2f center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    Vector2f s(0.0f, 0.0f);
    for (int i = 0; i < m_Count; ++i)
        s += m_Vertices[i];
    // The vertex average is the reference point for the triangles below, which keeps the numbers
    // small when the polygon lies far from its origin. The count must not be zero.
    s *= 1.0f / m_Count;
    const float inv3 = 1.0f / 3.0f;
    for (int i = 0; i < m_Count; ++i)
    {
        Vector2f e1 = m_Vertices[i] - s;
        Vector2f e2 = i + 1 < m_Count ? m_Vertices[i + 1] - s : m_Vertices[0] - s;
        float D = Cross2D(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        float ex1 = e1.x, ey1 = e1.y;
        float ex2 = e2.x, ey2 = e2.y;
        float intx2 = ex1 * ex1 + ex2 * ex1 + ex2 * ex2;
        float inty2 = ey1 * ey1 + ey2 * ey1 + ey2 * ey2;
        // Adds the triangle's second moment of area about s; density is applied after the loop.
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    massData->mass = density * area;
    // A zero-area hull has no centre of its own: the vertex average stands in.
    if (area != 0.0f)
        center *= 1.0f / area;
    massData->center = center + s;
    massData->inertia = density * I;
    // Moves the inertia from s to the shape's origin: subtracting the square of the centre's
    // offset from s goes to the centre of mass, and adding the square of its offset from the
    // origin goes on to the origin.
    massData->inertia += massData->mass * (Dot(massData->center, massData->center) - Dot(center, center));
}

// --- chain ------------------------------------------------------------------------------------

SolverChainShape2D::SolverChainShape2D() : SolverShape2D(kChain, g_SolverTunables2D.minPenetrationForPenalty)
{
}

SolverChainShape2D::~SolverChainShape2D()
{
    Destroy();
}

// Replaces the earlier contents with an array the chain owns. A null pointer or negative count
// leaves it empty. Ghost vertices are reset, so they have to be set after this call.
void SolverChainShape2D::Create(const Vector2f* points, int count)
{
    Destroy();
    if (count < 0 || points == nullptr)
        count = 0;
    m_Vertices = count > 0 ? (Vector2f*)SolverHeapAlloc2D(count * sizeof(Vector2f)) : nullptr;
    if (count > 0)
        std::memcpy(m_Vertices, points, count * sizeof(Vector2f));
    m_Count = count;
    m_ChainGhostBefore = Vector2f(0.0f, 0.0f);
    m_ChainGhostAfter = Vector2f(0.0f, 0.0f);
    m_ChainHasGhostBefore = false;
    m_ChainHasGhostAfter = false;
}

void SolverChainShape2D::Destroy()
{
    if (m_Vertices)
        SolverHeapFree2D(m_Vertices);
    // Clearing the pointer lets Destroy run again without freeing twice, as happens when the
    // destructor follows an explicit call.
    m_Vertices = nullptr;
    m_Count = 0;
}

// Fills an edge with segment index and its neighbours, for smooth contact across joints. The index
// must be from 0 to m_Count - 2. With 5 vertices, child 1 joins vertices 1 and 2 with ghosts 0 and
// 3, while child 3 takes its following ghost from the chain's own.
void SolverChainShape2D::ChildEdge(SolverEdgeShape2D* edge, int index) const
{
    edge->m_Kind = kEdge;
    edge->m_Radius = m_Radius;
    edge->m_Vertex1 = m_Vertices[index];
    edge->m_Vertex2 = m_Vertices[index + 1];
    if (index > 0)
    {
        edge->m_GhostBefore = m_Vertices[index - 1];
        edge->m_HasGhostBefore = true;
    }
    else
    {
        edge->m_GhostBefore = m_ChainGhostBefore;
        edge->m_HasGhostBefore = m_ChainHasGhostBefore;
    }
    if (index < m_Count - 2)
    {
        edge->m_GhostAfter = m_Vertices[index + 2];
        edge->m_HasGhostAfter = true;
    }
    else
    {
        edge->m_GhostAfter = m_ChainGhostAfter;
        edge->m_HasGhostAfter = m_ChainHasGhostAfter;
    }
}

SolverShape2D* SolverChainShape2D::Copy(SmallBlockPool2D* pool) const
{
    void* mem = pool->Allocate(sizeof(SolverChainShape2D));
    // The copy takes the skin radius of the moment it is made.
    SolverChainShape2D* clone = new (mem) SolverChainShape2D();
    // Create gives the clone its own vertex array; a plain member assignment would share the
    // pointer and both chains would free it. It also resets the ghosts, so they are copied
    // afterwards.
    clone->Create(m_Vertices, m_Count);
    clone->m_ChainGhostBefore = m_ChainGhostBefore;
    clone->m_ChainGhostAfter = m_ChainGhostAfter;
    clone->m_ChainHasGhostBefore = m_ChainHasGhostBefore;
    clone->m_ChainHasGhostAfter = m_ChainHasGhostAfter;
    return clone;
}

bool SolverChainShape2D::CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                                 int childIndex) const
{
    if (childIndex < 0 || childIndex >= ChildCount())
        return false;
    // A temporary edge is enough here, since the edge ray cast reads the two vertices but no
    // ghosts or radius.
    SolverEdgeShape2D edge;
    int i1 = childIndex;
    int i2 = childIndex + 1;
    if (i2 == m_Count)
        i2 = 0;
    edge.m_Vertex1 = m_Vertices[i1];
    edge.m_Vertex2 = m_Vertices[i2];
    return edge.CastRay(output, input, xf, 0);
}

void SolverChainShape2D::ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const
{
    int i1 = childIndex;
    int i2 = childIndex + 1;
    if (i2 == m_Count)
        i2 = 0;
    // Covers a single segment, so each child has its own box.
    Vector2f v1 = Mul(xf, m_Vertices[i1]);
    Vector2f v2 = Mul(xf, m_Vertices[i2]);
    box->lower = Min(v1, v2);
    box->upper = Max(v1, v2);
}

void SolverChainShape2D::MassProperties(MassProperties2D* massData, float) const
{
    // Like an edge, a chain encloses no area of its own and adds no mass, whatever the density.
    massData->mass = 0.0f;
    massData->center = Vector2f(0.0f, 0.0f);
    massData->inertia = 0.0f;
}
