/*
 * Answers spatial questions about the 2D world in stages: a box or ray goes to the world, its
 * callback filters each fixture through Accepted, exact tests follow, and the results are sorted.
 * Lines and rays meet in LinecastCore, swept circles and boxes in ShapeCastCore, and overlaps in
 * RunOverlap. The 3D ray reuses LinecastCore on its xy projection and then checks each collider at
 * its own depth. The forms with a fixed buffer build the full sorted list first and copy its
 * front. No state is kept between calls, and without a world the results are empty.
 */
#include "Runtime/Physics2D/PhysicsQuery2D.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const float kMaxFloat = 3.4028235e38f;
// Length used in place of INFINITY, since an end point has to be finite. Fractions of infinite ray
// and shape casts are multiplied by it again, so they read as world units: 0.00025 becomes 25.
const float kInfiniteDistance = 100000.0f;
// Largest gap at which two shapes still count as overlapping. The overlap queries and the start
// test of the shape casts share it, so both agree on what touches.
const float kOverlapDistance = 0.000025f;

struct DepthRange
{
    float minDepth;
    float maxDepth;
    DepthRange(float lower, float upper)
    {
        // Open limits become the largest finite floats, and limits given in reverse are swapped
        // below: (10, -5) is stored as -5 to 10. The filter can then rely on minDepth being the
        // lower one.
        minDepth = lower == -INFINITY ? -kMaxFloat : lower;
        maxDepth = upper == INFINITY ? kMaxFloat : upper;
        if (!(maxDepth > minDepth))
            std::swap(minDepth, maxDepth);
    }
};

// The collider must have a game object, which Accepted checks before it calls this. A game object
// without a transform counts as lying at depth 0.
float DepthOf(const Collider2D* collider)
{
    const Transform* transform = collider->GetGameObject().QueryComponentTransform();
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// The fixture filter every query applies.
Collider2D* Accepted(const SolverFixture2D* fixture, int layerMask, const DepthRange& depth)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without a settings object, sensors are let through like other fixtures.
    if (fixture->m_Sensor && settings != nullptr && !settings->GetQueriesHitTriggers())
        return nullptr;
    Collider2D* collider = static_cast<Collider2D*>(fixture->m_UserData);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return nullptr;
    // The cast to unsigned turns a mask of -1 into all 32 bits, which matches a collider on any
    // layer.
    if ((collider->GetGameObject().GetLayerMask() & static_cast<uint32_t>(layerMask)) == 0)
        return nullptr;
    const float z = DepthOf(collider);
    // Both ends are inclusive, so a range of 5 to 5 still accepts a collider at depth 5.
    if (z < depth.minDepth || z > depth.maxDepth)
        return nullptr;
    return collider;
}

// The caller can switch this on but not off: passing false leaves the choice to the project
// setting, and with no settings object the request alone decides.
bool StartInColliders(bool requested)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return requested || (settings != nullptr && settings->GetQueriesStartInColliders());
}

bool Contains(const dynamic_array<Collider2D*>& colliders, const Collider2D* collider)
{
    return std::find(colliders.begin(), colliders.end(), collider) != colliders.end();
}

void SortByDepth(dynamic_array<Collider2D*>& colliders)
{
    // Stable, so colliders at equal depth stay in the order the world reported them. The
    // single-result overlap functions return the first element, which is therefore the collider
    // with the lowest z.
    std::stable_sort(colliders.begin(), colliders.end(),
                     [](const Collider2D* a, const Collider2D* b) { return DepthOf(a) < DepthOf(b); });
}

// Whether the query shape at its transform lies within reach of one child of the fixture.
bool ShapeOverlapsFixture(const SolverShape2D& shape, const Transform2D& xf, const SolverFixture2D* fixture)
{
    const SolverShape2D* other = fixture->m_Shape;
    for (int child = 0; child < other->ChildCount(); ++child)
    {
        ClosestPointsInput2D input;
        // Only child 0 of the query shape is measured, so a query shape must consist of a single
        // child. The fixture's shape may have several, and the first one within reach settles the
        // answer.
        input.proxyA.FromShape(&shape, 0);
        input.proxyB.FromShape(other, child);
        input.transformA = xf;
        input.transformB = fixture->m_Body->m_Xf;
        // A circle's extent is its radius alone, so leaving radii out would measure from its
        // centre. Between two shapes that are not circles the radii are ignored.
        input.includeRadii =
            shape.m_Kind == SolverShape2D::kCircle || other->m_Kind == SolverShape2D::kCircle;
        ClosestPointsCache2D cache;
        ClosestPointsOutput2D output;
        ClosestPoints(&output, &cache, &input);
        if (output.distance <= kOverlapDistance)
            return true;
    }
    return false;
}

// Collects the colliders whose fixtures in the box pass the filter and the exact test.
class OverlapQuery : public OverlapCallback2D
{
public:
    OverlapQuery(int layerMask, const DepthRange& depth, dynamic_array<Collider2D*>& out)
        : m_LayerMask(layerMask), m_Depth(depth), m_Out(out)
    {
    }
    // Set either point or shape, with shapeTransform for the latter, before running the query.
    // With point null, shape is dereferenced unchecked; with both set, point wins. Both are
    // borrowed pointers and must outlive the run.
    const Vector2f* point = nullptr;
    const SolverShape2D* shape = nullptr;
    Transform2D shapeTransform;

    bool OnFixtureFound(SolverFixture2D* fixture) override
    {
        Collider2D* collider = Accepted(fixture, m_LayerMask, m_Depth);
        // A collider can own several fixtures. Checking the list first keeps it from appearing
        // twice and saves the exact test once one of its fixtures has matched.
        if (collider == nullptr || Contains(m_Out, collider))
            return true;
        const bool hit = point != nullptr ? fixture->m_Shape->ContainsPoint(fixture->m_Body->m_Xf, *point)
                                          : ShapeOverlapsFixture(*shape, shapeTransform, fixture);
        if (hit)
            m_Out.push_back(collider);
        return true;
    }

private:
    int m_LayerMask;
    DepthRange m_Depth;
    dynamic_array<Collider2D*>& m_Out;
};

// The array passed as out must be the one the query was constructed with: the query appends
// through its own reference, while the sorting and counting here use this parameter.
int RunOverlap(OverlapQuery& query, const Aabb2D& box, dynamic_array<Collider2D*>& out)
{
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    if (world == nullptr)
        return 0;
    world->OverlapBox(&query, box);
    SortByDepth(out);
    return static_cast<int>(out.size());
}

// Every collider along the ray once, with its nearest hit.
class RayQuery : public RayHitCallback2D
{
public:
    RayQuery(const Vector2f& start, int layerMask, const DepthRange& depth, dynamic_array<RaycastHit2D>& out)
        : m_Start(start), m_LayerMask(layerMask), m_Depth(depth), m_Out(out)
    {
    }
    float OnRayHit(SolverFixture2D* fixture, const Vector2f& point, const Vector2f& normal,
                   float fraction) override
    {
        Collider2D* collider = Accepted(fixture, m_LayerMask, m_Depth);
        // Rejected fixtures, new hits and repeated hits all return the same 1, so what was found
        // never alters the cast, and colliders farther along are still collected.
        if (collider == nullptr)
            return 1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = point;
        hit.normal = normal;
        hit.fraction = fraction;
        hit.distance = fraction == 0.0f ? 0.0f : Magnitude(point - m_Start);
        hit.collider = collider;
        // Hits may arrive in any order, so a collider's entry is replaced only by a smaller
        // fraction: 0.6 followed by 0.3 leaves 0.3. An entry at fraction 0, added for a collider
        // around the start point, is never replaced.
        for (RaycastHit2D& old : m_Out)
            if (old.collider == collider)
            {
                if (old.fraction > fraction)
                    old = hit;
                return 1.0f;
            }
        m_Out.push_back(hit);
        return 1.0f;
    }

private:
    Vector2f m_Start;
    int m_LayerMask;
    DepthRange m_Depth;
    dynamic_array<RaycastHit2D>& m_Out;
};

Vector2f NormalizedOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector2f(0.0f, 0.0f);
}

// Expects out to be empty, because it sorts and counts the whole array. The callers either clear
// it or pass a new one.
int LinecastCore(const Vector2f& start, const Vector2f& end, int layerMask, const DepthRange& depth,
                 bool startInColliders, dynamic_array<RaycastHit2D>& out)
{
    const Vector2f delta = end - start;
    // The limit applies to the squared length, so it corresponds to a segment of about 1.2e-7
    // units. Such a segment is not cast, but it can still report the colliders around its start.
    const bool degenerate = SqrMagnitude(delta) <= 1.4210855e-14f;
    if (StartInColliders(startInColliders))
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        PhysicsQuery2D::OverlapPointAll(start, layerMask, depth.minDepth, depth.maxDepth, inside);
        // No surface is crossed at the start, so these hits get a normal that points back along
        // the segment, or zero if the segment has no usable direction. Their distance and fraction
        // keep the default 0, which sorts them first.
        const Vector2f back = degenerate ? Vector2f(0.0f, 0.0f) : NormalizedOrZero(start - end);
        for (Collider2D* collider : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = start;
            hit.normal = back;
            hit.collider = collider;
            out.push_back(hit);
        }
    }
    if (degenerate)
        return static_cast<int>(out.size());
    if (SolverWorld2D* world = Physics2DWorldState::GetWorld())
    {
        // Runs after the start hits are in out, since the query compares against them and so does
        // not list a collider a second time.
        RayQuery query(start, layerMask, depth, out);
        world->CastRay(&query, start, end);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    return static_cast<int>(out.size());
}

// Copies from the front of a sorted list, so the best results survive: five hits with room for
// three store the first three and return 3. The callers have already refused a null buffer or a
// capacity below 1.
int CopyOut(const dynamic_array<RaycastHit2D>& all, RaycastHit2D* hits, int capacity)
{
    const int count = std::min(static_cast<int>(all.size()), capacity);
    for (int i = 0; i < count; ++i)
        hits[i] = all[i];
    return count;
}

int RaycastCore(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
                float minDepth, float maxDepth, bool startInColliders, dynamic_array<RaycastHit2D>& out)
{
    // A zero direction stays zero, so the ray shrinks to its origin and can report only colliders
    // that contain that point.
    const Vector2f d = NormalizedOrZero(direction);
    const bool infinite = distance == INFINITY;
    const float length = infinite ? kInfiniteDistance : distance;
    Vector2f end = origin + d * length;
    // Catches a finite but huge distance whose end point or length overflows, as well as a NaN
    // distance, and falls back to the substitute length.
    if (!IsFinite2D(Magnitude(end - origin)))
        end = origin + d * kInfiniteDistance;
    LinecastCore(origin, end, layerMask, DepthRange(minDepth, maxDepth), startInColliders, out);
    if (infinite)
        for (RaycastHit2D& hit : out)
            hit.fraction *= kInfiniteDistance;
    return static_cast<int>(out.size());
}
// The candidates of a shape cast: every fixture in the swept box that passes the filter.
class CandidateQuery : public OverlapCallback2D
{
public:
    CandidateQuery(int layerMask, const DepthRange& depth) : m_LayerMask(layerMask), m_Depth(depth) {}
    bool OnFixtureFound(SolverFixture2D* fixture) override
    {
        if (Accepted(fixture, m_LayerMask, m_Depth) != nullptr)
            fixtures.push_back(fixture);
        return true;
    }
    // Holds fixtures rather than colliders, because each one is cast against separately; several
    // from one collider are merged at the end of ShapeCastCore. The pointers are borrowed from the
    // world.
    std::vector<SolverFixture2D*> fixtures;

private:
    int m_LayerMask;
    DepthRange m_Depth;
};

struct CastCandidate
{
    SolverFixture2D* fixture = nullptr;
    // Stays at -1 until some child is hit, which is how fixtures the sweep misses are recognised.
    // The fraction starts at the maximum so that the first hit is always accepted.
    int child = -1;
    float fraction = kMaxFloat;
    float distance = 0.0f;
    Vector2f centroid;
};

// Works in three passes: collect the fixtures in the swept box, find the earliest impact with
// each, then build a temporary contact at that position for the point and normal. The shape is
// moved in a straight line at a fixed angle, and out must arrive empty.
int ShapeCastCore(SolverShape2D& shape, const Vector2f& origin, float angle, const Vector2f& direction,
                  float distance, int layerMask, const DepthRange& depth, dynamic_array<RaycastHit2D>& out)
{
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    if (world == nullptr)
        return 0;
    const Vector2f d = NormalizedOrZero(direction);
    const bool infinite = distance == INFINITY;
    const Vector2f end = origin + d * (infinite ? kInfiniteDistance : distance);
    Transform2D startXf, endXf;
    startXf.Set(origin, angle);
    endXf.Set(end, angle);
    Aabb2D startBox, endBox;
    shape.ChildBox(&startBox, startXf, 0);
    shape.ChildBox(&endBox, endXf, 0);
    CandidateQuery query(layerMask, depth);
    // One box around both ends covers the whole path, since the shape does not turn. A circle of
    // radius 1 moving from (0,0) to (10,0) searches x from -1 to 11 and y from -1 to 1.
    world->OverlapBox(&query, Union2D(startBox, endBox));
    const bool startIn = StartInColliders(false);

    std::vector<CastCandidate> candidates;
    for (SolverFixture2D* fixture : query.fixtures)
    {
        CastCandidate candidate;
        candidate.fixture = fixture;
        // Shrinks with each accepted hit, so the remaining children are searched only up to the
        // earliest impact so far.
        float tMax = 1.0f;
        const SolverShape2D* other = fixture->m_Shape;
        for (int child = 0; child < other->ChildCount(); ++child)
        {
            float hitAt = -1.0f;
            ImpactInput2D input;
            input.proxyA.FromShape(&shape, 0);
            input.proxyB.FromShape(other, child);
            bool overlapsAtStart = false;
            // When starting inside is allowed, contact at the origin is measured directly and
            // becomes a hit at fraction 0, without an impact search.
            if (startIn)
            {
                ClosestPointsInput2D closest;
                closest.proxyA = input.proxyA;
                closest.proxyB = input.proxyB;
                closest.transformA = startXf;
                closest.transformB = fixture->m_Body->m_Xf;
                closest.includeRadii =
                    shape.m_Kind == SolverShape2D::kCircle || other->m_Kind == SolverShape2D::kCircle;
                ClosestPointsCache2D cache;
                ClosestPointsOutput2D result;
                ClosestPoints(&result, &cache, &closest);
                overlapsAtStart = result.distance <= kOverlapDistance;
            }
            if (overlapsAtStart)
                hitAt = 0.0f;
            else
            {
                input.sweepA.localCenter = Vector2f(0.0f, 0.0f);
                input.sweepA.c0 = origin;
                input.sweepA.c = end;
                input.sweepA.a0 = input.sweepA.a = angle;
                input.sweepA.alpha0 = 0.0f;
                input.sweepB = fixture->m_Body->m_Sweep;
                // Makes the start and end of the body's sweep equal, so the fixture stands still
                // at its current pose while the cast shape moves. Otherwise the motion of the last
                // step would enter the result.
                input.sweepB.c0 = input.sweepB.c;
                input.sweepB.a0 = input.sweepB.a;
                input.sweepB.alpha0 = 0.0f;
                input.tLimit = tMax;
                ImpactOutput2D output;
                FindImpactTime(&output, &input);
                // An initial overlap counts only if the setting allows it. Otherwise hitAt stays
                // at -1 and this child is skipped, while other children of the fixture can still
                // be hit.
                if (output.state == ImpactOutput2D::kTouching ||
                    (output.state == ImpactOutput2D::kOverlapped && startIn))
                    hitAt = output.t;
            }
            if (hitAt < 0.0f || hitAt >= candidate.fraction)
                continue;
            tMax = hitAt;
            candidate.child = child;
            candidate.fraction = hitAt;
            // The fraction is turned into a position on the path: from (0,0) to (10,0), an impact
            // at 0.4 puts the centroid at (4,0) and the distance at 4.
            candidate.centroid = origin + (end - origin) * hitAt;
            candidate.distance = Magnitude(candidate.centroid - origin);
        }
        if (candidate.child >= 0)
            candidates.push_back(candidate);
    }
    // Processing in this order fills out by rising fraction, so no sort is needed at the end and a
    // collider's nearest usable hit is stored first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CastCandidate& a, const CastCandidate& b) { return a.fraction < b.fraction; });

    // The cast shape as a stand-in fixture of no body: a sensor, so that evaluating the
    // temporary contact wakes nobody.
    SolverFixture2D castFixture;
    castFixture.m_Shape = &shape;
    castFixture.m_Sensor = true;
    for (const CastCandidate& candidate : candidates)
    {
        SolverContact2D* contact = SolverContact2D::MakeContact(&castFixture, 0, candidate.fixture,
                                                                candidate.child, &world->m_BlockAllocator);
        if (contact == nullptr)
            continue;
        Transform2D at;
        at.Set(candidate.centroid, angle);
        // The contact may hold the two fixtures in the opposite order to the one passed in. The
        // transforms, radii and normal below must follow its order, or the manifold would be built
        // with the poses exchanged.
        const bool castIsA = contact->m_FixtureA == &castFixture;
        const Transform2D& xfA = castIsA ? at : candidate.fixture->m_Body->m_Xf;
        const Transform2D& xfB = castIsA ? candidate.fixture->m_Body->m_Xf : at;
        ContactManifold2D manifold;
        manifold.pointCount = 0;
        contact->BuildManifold(&manifold, xfA, xfB);
        WorldContactPoints2D points;
        if (manifold.pointCount > 0)
            points.Compute(&manifold, xfA, contact->m_FixtureA->m_Shape->m_Radius, xfB,
                           contact->m_FixtureB->m_Shape->m_Radius);
        // Freed before the check below, so that the path without points returns the memory too.
        // Nothing after this may touch the contact; castIsA and points already hold what is
        // needed.
        SolverContact2D::FreeContact(contact, &world->m_BlockAllocator);
        // Without a manifold point there is no position or normal to report, so the candidate is
        // dropped even though the sweep found an impact.
        if (manifold.pointCount == 0)
            continue;
        RaycastHit2D hit;
        hit.point = points.points[0];
        // From the candidate towards the cast shape.
        hit.normal = castIsA ? Vector2f(-points.normal.x, -points.normal.y) : points.normal;
        hit.centroid = candidate.centroid;
        hit.distance = candidate.distance;
        // An infinite cast reports its fraction in world units: 0.00004 of the substitute length
        // becomes 4.
        hit.fraction = infinite ? candidate.fraction * kInfiniteDistance : candidate.fraction;
        hit.collider = static_cast<Collider2D*>(candidate.fixture->m_UserData);
        bool replaced = false;
        for (RaycastHit2D& old : out)
            if (old.collider == hit.collider)
            {
                if (old.fraction > hit.fraction)
                    old = hit;
                replaced = true;
                break;
            }
        if (!replaced)
            out.push_back(hit);
    }
    return static_cast<int>(out.size());
}
} // namespace

namespace PhysicsQuery2D
{
int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                  int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    // Written as a negated comparison so that NaN is refused along with small and negative radii.
    // The list is already cleared by then, so a refused call leaves it empty.
    if (!(radius > 0.0001f))
        return 0;
    SolverCircleShape2D circle;
    circle.m_Radius = radius;
    return ShapeCastCore(circle, origin, 0.0f, direction, distance, layerMask, DepthRange(minDepth, maxDepth),
                         out);
}

int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
               float minDepth, float maxDepth, RaycastHit2D* hits, int capacity)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    // The whole list is needed even for a capacity of 1, because the nearest hit is known only
    // after sorting.
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, all);
    return CopyOut(all, hits, capacity);
}

int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
               float distance, int layerMask, float minDepth, float maxDepth,
               dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    if (!(size.x > 0.0001f) || !(size.y > 0.0001f))
        return 0;
    SolverPolygonShape2D box;
    // Takes half extents: a size of (2, 4) becomes 1 and 2, centred on the cast origin.
    box.MakeBox(size.x * 0.5f, size.y * 0.5f);
    box.m_Radius = g_SolverTunables2D.minPenetrationForPenalty;
    return ShapeCastCore(box, origin, DegreesToRadians2D(angle), direction, distance, layerMask,
                         DepthRange(minDepth, maxDepth), out);
}

int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
            float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* hits, int capacity)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, all);
    return CopyOut(all, hits, capacity);
}

int Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
             bool startInColliders, RaycastHit2D* hits, int capacity)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    LinecastCore(start, end, layerMask, DepthRange(minDepth, maxDepth), startInColliders, all);
    return CopyOut(all, hits, capacity);
}

int LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                bool startInColliders, dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    return LinecastCore(start, end, layerMask, DepthRange(minDepth, maxDepth), startInColliders, out);
}

int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
            float maxDepth, bool startInColliders, RaycastHit2D* hits, int capacity)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    RaycastCore(origin, direction, distance, layerMask, minDepth, maxDepth, startInColliders, all);
    return CopyOut(all, hits, capacity);
}

int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               float minDepth, float maxDepth, bool startInColliders, dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    return RaycastCore(origin, direction, distance, layerMask, minDepth, maxDepth, startInColliders, out);
}

int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                          dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    const float length = Magnitude(direction);
    const Vector3f d = length > 0.0f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    const bool infinite = distance == INFINITY;
    const float invDistance = infinite ? 1.0f : 1.0f / distance;
    const Vector3f end = origin + d * (infinite ? kInfiniteDistance : distance);
    // A ray that stays at one depth crosses no collider plane. A zero direction or a distance of 0
    // also ends here, before invDistance is used.
    if (std::fabs(origin.z - end.z) <= 0.000001f)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    // Projects the ray onto xy to gather candidates whose depth lies between its two ends. Start
    // hits are requested because a ray running straight along z projects to a single point, and
    // the overlap at that point is then the only source of candidates.
    LinecastCore(Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), layerMask,
                 DepthRange(std::min(origin.z, end.z), std::max(origin.z, end.z)), true, found);
    const bool forward = end.z > origin.z;
    // Replaces the order along the projected line with the order in which the ray reaches the
    // depths: rising z when it travels towards positive z, falling z otherwise.
    std::stable_sort(found.begin(), found.end(),
                     [forward](const RaycastHit2D& a, const RaycastHit2D& b) {
                         return forward ? DepthOf(a.collider) < DepthOf(b.collider)
                                        : DepthOf(a.collider) > DepthOf(b.collider);
                     });
    const Ray ray(origin, d);
    for (RaycastHit2D hit : found)
    {
        const float z = DepthOf(hit.collider);
        // The plane z = depth, facing the ray.
        const Plane plane(Vector3f(0.0f, 0.0f, forward ? 1.0f : -1.0f), forward ? -z : z);
        float t = 0.0f;
        // A collider whose plane passes through the ray's origin gives t = 0 and is left out.
        if (!IntersectRayPlane(ray, plane, t) || !(t > 0.0f))
            continue;
        const Vector2f point(origin.x + d.x * t, origin.y + d.y * t);
        // Crossing the projection is not enough. A ray from (0,0,0) towards (10,0,10) passes over
        // a collider spanning x 2 to 3 at z 8, but at that depth it is at x = 8, so the collider
        // is dropped.
        if (!hit.collider->OverlapPoint(point))
            continue;
        // Point and centroid are replaced by the true crossing, while the normal remains the one
        // from the projected linecast.
        hit.point = hit.centroid = point;
        hit.distance = hit.fraction = t * invDistance;
        out.push_back(hit);
    }
    return static_cast<int>(out.size());
}

int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                       RaycastHit2D* hits, int capacity)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, all);
    return CopyOut(all, hits, capacity);
}

int OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                    dynamic_array<Collider2D*>& out)
{
    out.clear();
    OverlapQuery query(layerMask, DepthRange(minDepth, maxDepth), out);
    query.point = &point;
    Aabb2D box;
    // A box of zero size is enough for the broad phase, as the exact test looks at this one point.
    box.lower = box.upper = point;
    return RunOverlap(query, box, out);
}

Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> all(kMemTempAlloc);
    return OverlapPointAll(point, layerMask, minDepth, maxDepth, all) > 0 ? all[0] : nullptr;
}

int OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                     dynamic_array<Collider2D*>& out)
{
    // Tiny and negative radii are treated as a point. Returning before the clear below is fine
    // because OverlapPointAll empties the list itself.
    if (radius < 0.00001f)
        return OverlapPointAll(centre, layerMask, minDepth, maxDepth, out);
    out.clear();
    SolverCircleShape2D circle;
    circle.m_Radius = radius;
    OverlapQuery query(layerMask, DepthRange(minDepth, maxDepth), out);
    query.shape = &circle;
    query.shapeTransform.Set(centre, 0.0f);
    Aabb2D box;
    // Needs the transform set just above, since the box is computed in world space around the
    // placed circle.
    circle.ChildBox(&box, query.shapeTransform, 0);
    return RunOverlap(query, box, out);
}

Collider2D* OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> all(kMemTempAlloc);
    return OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, all) > 0 ? all[0] : nullptr;
}

int OverlapAreaAll(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth,
                   dynamic_array<Collider2D*>& out)
{
    out.clear();
    // Any two opposite corners will do: (4,1) and (0,3) give lower (0,1) and upper (4,3).
    const Vector2f lower(std::fmin(a.x, b.x), std::fmin(a.y, b.y));
    const Vector2f upper(std::fmax(a.x, b.x), std::fmax(a.y, b.y));
    // Tests the arguments rather than lower and upper, because fmin and fmax drop a NaN when the
    // other value is a number and would hide it.
    for (float v : {a.x, a.y, b.x, b.y})
        if (!IsFinite2D(v))
            return 0;
    if (!(upper.x - lower.x >= 0.0f) || !(upper.y - lower.y >= 0.0f))
        return 0;
    const Vector2f corners[4] = {lower, Vector2f(upper.x, lower.y), upper, Vector2f(lower.x, upper.y)};
    SolverPolygonShape2D polygon;
    polygon.MakeHull(corners, 4);
    OverlapQuery query(layerMask, DepthRange(minDepth, maxDepth), out);
    query.shape = &polygon;
    // The corners are already world positions, so the polygon is placed with no offset or
    // rotation.
    query.shapeTransform.Set(Vector2f(0.0f, 0.0f), 0.0f);
    Aabb2D box;
    box.lower = lower;
    box.upper = upper;
    return RunOverlap(query, box, out);
}

Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> all(kMemTempAlloc);
    return OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, all) > 0 ? all[0] : nullptr;
}
} // namespace PhysicsQuery2D
