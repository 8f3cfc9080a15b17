#include "Platform/PhysicsKit/ExactSweep.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"
#include "Platform/PhysicsKit/PhysicsKitRefusals.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include <deque>

// Queries: rays, sweeps and overlaps against one geometry or a whole scene.

namespace physx
{
namespace
{
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<double (*)()> s_RefusalClock{&SteadySeconds};

// Reports a refused query at most once a second for each message (each kind of refusal has
// its own text), with how many of that kind went unreported since the last report.
void ReportRefusal(const char* message)
{
    struct Kind
    {
        const char* message;
        double reportedAt;
        unsigned long unreported;
    };
    // Never freed: a query may be refused while the process ends.
    static std::mutex& mutex = *new std::mutex();
    static std::vector<Kind>& kinds = *new std::vector<Kind>();
    const double now = s_RefusalClock.load()();
    char text[256];
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [message](const Kind& k) { return k.message == message; });
        if (kind == kinds.end())
        {
            kinds.push_back(Kind{message, now, 0});
            text[0] = '\0';
        }
        else if (now - kind->reportedAt < 1.0 && now >= kind->reportedAt)
        {
            ++kind->unreported;
            return;
        }
        else
        {
            if (kind->unreported > 0)
                std::snprintf(text, sizeof(text), "%s (%lu more since the last report)", message,
                              kind->unreported);
            else
                text[0] = '\0';
            kind->reportedAt = now;
            kind->unreported = 0;
        }
    }
    ReportError(PxErrorCode::eINVALID_PARAMETER, text[0] != '\0' ? text : message);
}
} // namespace

void PxSetRefusalReportClock(double (*clock)())
{
    s_RefusalClock.store(clock != nullptr ? clock : &SteadySeconds);
}

// Geometry queries

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose,
                                          float inflation)
{
    PxBounds3 bounds;
    const bool valid = geometry.isValid() && Finite(pose);
    const QueryShape made(valid ? geometry : PxGeometry());
    btCollisionShape* shape = made.Get();
    if (shape == nullptr)
    {
        bounds.minimum = bounds.maximum = pose.p;
        return bounds;
    }
    // A box shape keeps its half extents less the collision margin and adds the margin back
    // in its bounds: they are the box's own.
    btVector3 minimum, maximum;
    shape->getAabb(ToBt(pose), minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    btVector3 half = (maximum - minimum) * 0.5f;
    half *= inflation;
    bounds.minimum = FromBt(centre - half);
    bounds.maximum = FromBt(centre + half);
    return bounds;
}

namespace
{
// One ray against a box, exactly (slabs in the box's frame): Bullet's convex ray test misses
// faces within the collision margin of the ray's start, which short rays near a face need.
bool RaycastBox(const PxVec3& halfExtents, const btTransform& transform, const PxVec3& origin,
                const PxVec3& unitDirection, float maxDistance, PxRaycastHit& hit)
{
    const btVector3 from = ToBt(origin);
    const btVector3 o = transform.invXform(from);
    const btVector3 d = transform.getBasis().transpose() * ToBt(unitDirection);
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
    int axis = -1;
    float side = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(d[i]) < 1e-12f)
        {
            if (std::fabs(o[i]) > h[i])
                return false;
            continue;
        }
        const float t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        const float near = std::min(t1, t2), far = std::max(t1, t2);
        if (near > enter)
        {
            enter = near;
            axis = i;
            side = t1 < t2 ? -1.0f : 1.0f;
        }
        leave = std::min(leave, far);
    }
    if (enter > leave || leave < 0.0f || enter > maxDistance)
        return false;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (enter <= 0.0f || axis < 0)
    {
        // Starting inside: met at once.
        hit.position = origin;
        hit.normal = PxVec3(-unitDirection.x, -unitDirection.y, -unitDirection.z);
        hit.distance = 0.0f;
        return true;
    }
    btVector3 normal(0, 0, 0);
    normal[axis] = side;
    hit.position = FromBt(from + ToBt(unitDirection) * enter);
    hit.normal = FromBt(transform.getBasis() * normal);
    hit.distance = enter;
    return true;
}

// Where a point of a triangle mesh's triangle lies in it: the point is corner 0 times
// (1 - u - v) plus corner 1 times u plus corner 2 times v. The point is in the shape's frame,
// the corners are scaled by the geometry's scale. False for a triangle that is not in the mesh
// or has no area.
bool TriangleCoordinates(const PxGeometry& geometry, PxU32 triangle, const btVector3& point, float& u,
                         float& v)
{
    const PxTriangleMeshImpl& mesh = *geometry.triangleMesh->impl();
    if (triangle >= mesh.triangles.size() / 3)
        return false;
    btVector3 corner[3];
    for (int i = 0; i < 3; ++i)
    {
        const PxU16 index = mesh.triangles[3 * triangle + i];
        if (index >= mesh.points.size())
            return false;
        corner[i] = ToBt(mesh.points[index]) * ToBt(geometry.scale.scale);
    }
    const btVector3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0], p = point - corner[0];
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const float p1 = p.dot(e1), p2 = p.dot(e2);
    const float determinant = d11 * d22 - d12 * d12;
    if (!(std::fabs(determinant) > 1e-20f))
        return false;
    u = (d22 * p1 - d12 * p2) / determinant;
    v = (d11 * p2 - d12 * p1) / determinant;
    return true;
}

// One ray against one Bullet shape at a world transform; a ray that starts inside a convex
// shape meets it at distance 0.
bool RaycastShape(const PxGeometry& geometry, const btCollisionShape* shape, const btTransform& transform,
                  const PxVec3& origin, const PxVec3& unitDirection, float maxDistance, PxRaycastHit& hit)
{
    if (geometry.type == eBOX)
        return RaycastBox(geometry.halfExtents, transform, origin, unitDirection, maxDistance, hit);
    // The ray is cut to what can reach the shape, so a very long ray keeps its precision.
    btVector3 minimum, maximum;
    shape->getAabb(transform, minimum, maximum);
    const float reach =
        (ToBt(origin) - (minimum + maximum) * 0.5f).length() + (maximum - minimum).length() + 1.0f;
    const float length = std::min(maxDistance, reach);
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(unitDirection) * length;
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(shape));
    object.setWorldTransform(transform);
    // Also notes the triangle a mesh was hit on.
    struct Closest : btCollisionWorld::ClosestRayResultCallback
    {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int triangle = -1;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray, bool normalInWorldSpace) override
        {
            triangle = ray.m_localShapeInfo != nullptr ? ray.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(ray, normalInWorldSpace);
        }
    } result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, shape, transform,
                                    result);
    if (!result.hasHit())
        return false;
    hit.faceIndex = geometry.type == eTRIANGLEMESH && result.triangle >= 0
                        ? static_cast<PxU32>(result.triangle)
                        : 0xFFFFFFFFu;
    hit.position = FromBt(result.m_hitPointWorld);
    hit.normal = FromBt(result.m_hitNormalWorld);
    hit.distance = result.m_closestHitFraction * length;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (hit.faceIndex != 0xFFFFFFFFu &&
        TriangleCoordinates(geometry, hit.faceIndex, transform.invXform(result.m_hitPointWorld), hit.u,
                            hit.v))
        hit.flags |= PxHitFlag::eUV;
    const btVector3 local = transform.invXform(from);
    bool inside = false;
    if (geometry.type == eBOX)
    {
        const PxVec3& h = geometry.halfExtents;
        inside = std::fabs(local.x()) <= h.x && std::fabs(local.y()) <= h.y && std::fabs(local.z()) <= h.z;
    }
    else if (geometry.type == eSPHERE)
        inside = local.length() <= geometry.radius;
    else if (geometry.type == eCAPSULE)
    {
        const float x = std::clamp(local.x(), -geometry.halfHeight, geometry.halfHeight);
        inside = (local - btVector3(x, 0, 0)).length() <= geometry.radius;
    }
    if (inside)
        hit.distance = 0.0f;
    return true;
}
} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDirection, const PxGeometry& geometry,
                               const PxTransform& pose, float maxDistance, PxU32, PxU32 maxHits,
                               PxRaycastHit* hits, bool)
{
    if (maxHits == 0 || hits == nullptr)
        return 0;
    if (!Finite(origin) || !Finite(unitDirection) || !Finite(pose) || !geometry.isValid() ||
        !(maxDistance >= 0.0f))
    {
        ReportRefusal("PxGeometryQuery::raycast: invalid argument");
        return 0;
    }
    const QueryShape shape(geometry);
    hits[0] = PxRaycastHit();
    const bool hit =
        RaycastShape(geometry, shape.Get(), ToBt(pose), origin, unitDirection, maxDistance, hits[0]);
    return hit ? 1 : 0;
}

namespace
{
bool s_QueriesWalkEveryActor = false;
bool s_SweepsCastEveryShape = false;
// The tree nodes this thread's box queries have tested, for tests that count a query's work.
thread_local uint64_t t_QueryTreeNodesTested = 0;

// The candidate lists of the queries running on this thread, one per nesting level (a query's
// filter callback may query again), kept so that a query allocates nothing once they have
// grown. A deque, so that a new level keeps the lists of the levels below where they are.
class CandidateList
{
public:
    CandidateList() : m_List(Take()) {}
    ~CandidateList() { --Depth(); }
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;
    std::vector<PxRigidActor*>& Get() { return m_List; }

private:
    static size_t& Depth()
    {
        thread_local size_t depth = 0;
        return depth;
    }
    static std::vector<PxRigidActor*>& Take()
    {
        thread_local std::deque<std::vector<PxRigidActor*>> lists;
        size_t& depth = Depth();
        if (depth == lists.size())
            lists.emplace_back();
        std::vector<PxRigidActor*>& list = lists[depth++];
        list.clear();
        return list;
    }
    std::vector<PxRigidActor*>& m_List;
};

// The controllers a box query with a `nearest` limit keeps: those offered so far, as a heap
// whose top is the farthest of them (the last in scene order among equals), cut down to the
// limit's nearest once the caller is crowded.
class NearestControllers
{
public:
    // Limits nothing unless the caller asked for a limit and its crowd test is in force.
    NearestControllers(const CandidateLeaveOut* leaveOut, bool crowdTest)
        : m_LeaveOut(leaveOut != nullptr && crowdTest && leaveOut->nearest > 0 &&
                             leaveOut->distance2 != nullptr
                         ? leaveOut
                         : nullptr)
    {
        if (m_LeaveOut != nullptr)
            Kept().clear();
    }
    bool Limits() const { return m_LeaveOut != nullptr; }
    // Forgets what was offered (a walk of the controllers' tree that starts again).
    void Restart() { Kept().clear(); }
    // Whether the limit is in force yet.
    bool Crowded() const { return m_LeaveOut->crowded == nullptr || *m_LeaveOut->crowded; }
    const PxVec3& From() const { return m_LeaveOut->from; }
    // How many leaves of the controllers' tree a crowded walk may test (0: no limit).
    std::size_t Tested() const { return m_LeaveOut->tested; }
    // Whether the caller's crowd test leaves out whole the part of the controllers' tree.
    bool LeavesOutWhole(const btDbvtVolume& volume) const
    {
        return m_LeaveOut->crowd(m_LeaveOut->context, FromBt(volume.Mins()), FromBt(volume.Maxs()));
    }
    // Whether the actor, one the leave-out test keeps, counts towards the limit.
    bool Counts(const PxActorImpl& actor) const
    {
        return m_LeaveOut != nullptr && actor.controller != nullptr &&
               actor.controllerOwner == m_LeaveOut->owner;
    }
    void Offer(PxActorImpl& actor)
    {
        std::vector<Entry>& kept = Kept();
        kept.push_back(Entry{m_LeaveOut->distance2(m_LeaveOut->context, actor), &actor});
        std::push_heap(kept.begin(), kept.end(), Nearer);
        Trim();
    }
    // Whether a controller whose position lies at least this far (squared) from the point
    // could still be kept. Bounds are floats and positions doubles: a millimetre, and the
    // rounding of positions far out, to spare.
    bool MayKeep(double boxDistance2)
    {
        Trim();
        const std::vector<Entry>& kept = Kept();
        if (kept.size() < m_LeaveOut->nearest || !Crowded())
            return true;
        const PxVec3& p = m_LeaveOut->from;
        const double slack =
            1e-3 + 1e-5 * std::max({std::fabs(double(p.x)), std::fabs(double(p.y)), std::fabs(double(p.z))});
        const double farthest = std::sqrt(kept.front().distance2) + slack;
        return boxDistance2 <= farthest * farthest;
    }
    void ListInto(std::vector<PxRigidActor*>& out)
    {
        if (m_LeaveOut == nullptr)
            return;
        Trim();
        for (const Entry& entry : Kept())
            if (entry.actor->owner != nullptr)
                out.push_back(entry.actor->owner);
    }

private:
    struct Entry
    {
        double distance2;
        PxActorImpl* actor;
    };
    static bool Nearer(const Entry& a, const Entry& b)
    {
        return a.distance2 != b.distance2 ? a.distance2 < b.distance2
                                          : a.actor->sceneSlot < b.actor->sceneSlot;
    }
    // Drops the farthest beyond the limit once it is in force.
    void Trim()
    {
        std::vector<Entry>& kept = Kept();
        if (!Crowded())
            return;
        while (kept.size() > m_LeaveOut->nearest)
        {
            std::pop_heap(kept.begin(), kept.end(), Nearer);
            kept.pop_back();
        }
    }
    // This thread's, so that a query allocates nothing once it has grown; a query's filter
    // never runs within the listing, so one level is enough.
    static std::vector<Entry>& Kept()
    {
        thread_local std::vector<Entry> kept;
        return kept;
    }
    const CandidateLeaveOut* m_LeaveOut;
};

// Takes the actor of every Bullet object the broad phase reports.
struct CandidateCallback : btBroadphaseRayCallback
{
    CandidateCallback(std::vector<PxRigidActor*>& list, const CandidateLeaveOut* skip,
                      NearestControllers* limit = nullptr)
        : out(list), leaveOut(skip), nearest(limit)
    {
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (const auto* record = static_cast<const ObjectRecord*>(object->getUserPointer()))
            // The leave-out test reads the record's side of the actor only: asked first, it
            // spares a crowd's left-out members a visit to their public side.
            if (record->actor != nullptr && (leaveOut == nullptr || !(*leaveOut)(*record->actor)) &&
                record->actor->owner != nullptr)
            {
                if (nearest != nullptr && nearest->Counts(*record->actor))
                    nearest->Offer(*record->actor);
                else
                    out.push_back(record->actor->owner);
            }
        return true;
    }
    std::vector<PxRigidActor*>& out;
    const CandidateLeaveOut* leaveOut;
    NearestControllers* nearest;
};

// The square of the distance from the point to the box (0 within it).
double BoxDistance2(const PxVec3& point, const btDbvtVolume& box)
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double p = (&point.x)[axis];
        const double gap = std::max({double(box.Mins()[axis]) - p, 0.0, p - double(box.Maxs()[axis])});
        sum += gap * gap;
    }
    return sum;
}

// Lists what the box meets of the controllers' tree, within the caller's limit.
void NearestFirst(const btDbvt& tree, const btDbvtVolume& bounds, CandidateCallback& callback,
                  NearestControllers& nearest)
{
    // The parts of the controllers' tree in the order of their bounds' distance from the point:
    // a controller lies no nearer than its leaf, so once the nearest part left lies farther than
    // the farthest controller kept, nothing left can be kept. Equal distances go deepest first,
    // down to the leaves.
    struct Part
    {
        double distance2;
        int depth;
        const btDbvtNode* node;
    };
    const auto later = [](const Part& a, const Part& b)
    { return a.distance2 != b.distance2 ? a.distance2 > b.distance2 : a.depth < b.depth; };
    thread_local std::vector<Part> parts;
    parts.clear();
    const PxVec3& from = nearest.From();
    std::size_t leaves = 0;
    parts.push_back(Part{BoxDistance2(from, tree.m_root->volume), 0, tree.m_root});
    while (!parts.empty())
    {
        std::pop_heap(parts.begin(), parts.end(), later);
        const Part part = parts.back();
        parts.pop_back();
        if (!nearest.MayKeep(part.distance2))
            break;
        ++t_QueryTreeNodesTested;
        const btDbvtNode* node = part.node;
        if (!Intersect(node->volume, bounds))
            continue;
        if (node->isinternal())
        {
            if (nearest.LeavesOutWhole(node->volume))
                continue;
            for (const btDbvtNode* child : node->childs)
            {
                parts.push_back(Part{BoxDistance2(from, child->volume), part.depth + 1, child});
                std::push_heap(parts.begin(), parts.end(), later);
            }
        }
        else
        {
            callback.process(static_cast<const btBroadphaseProxy*>(node->data));
            if (++leaves >= nearest.Tested() && nearest.Tested() > 0 && nearest.Crowded())
                break;
        }
    }
}
} // namespace

void PxSetQueriesWalkEveryActor(bool walk)
{
    s_QueriesWalkEveryActor = walk;
}

void PxSetSweepsCastEveryShape(bool cast)
{
    s_SweepsCastEveryShape = cast;
}

uint64_t PxQueryTreeNodesTested()
{
    return t_QueryTreeNodesTested;
}

const std::vector<PxRigidActor*>& PxSceneImpl::FinishCandidates(std::vector<PxRigidActor*>& out,
                                                                const CandidateLeaveOut* leaveOut) const
{
    for (PxActorImpl* actor : strayQueryActors)
        if (leaveOut == nullptr || !(*leaveOut)(*actor))
            out.push_back(actor->owner);
    // An actor comes once for each of its Bullet objects (its body, each trigger) that met the
    // query.
    std::sort(out.begin(), out.end(),
              [](const PxRigidActor* a, const PxRigidActor* b)
              { return a->impl()->sceneSlot < b->impl()->sceneSlot; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

const std::vector<PxRigidActor*>& PxSceneImpl::CandidatesInBox(std::vector<PxRigidActor*>& out,
                                                               const btVector3& minimum,
                                                               const btVector3& maximum,
                                                               const CandidateLeaveOut* leaveOut) const
{
    const bool crowdTest = leaveOut != nullptr && leaveOut->crowd != nullptr && leaveOut->owner != nullptr &&
                           broadphase->CrowdOwner() == leaveOut->owner;
    NearestControllers nearest(leaveOut, crowdTest);
    if (s_QueriesWalkEveryActor)
    {
        if (leaveOut == nullptr)
            return actors;
        for (PxRigidActor* actor : actors)
            if (actor != nullptr && !(*leaveOut)(*actor->impl()))
            {
                if (nearest.Counts(*actor->impl()))
                    nearest.Offer(*actor->impl());
                else
                    out.push_back(actor);
            }
        // The scene's order, as the broad phase's candidates are sorted.
        if (nearest.Limits())
        {
            nearest.ListInto(out);
            std::sort(out.begin(), out.end(),
                      [](const PxRigidActor* a, const PxRigidActor* b)
                      { return a->impl()->sceneSlot < b->impl()->sceneSlot; });
        }
        return out;
    }
    // Every tree of the broad phase, as its aabbTest walks them, with this thread's stack
    // (aabbTest makes a stack of its own each call). A part of the controllers' tree that the
    // caller's crowd test leaves out whole is not walked. That tree goes first: once the
    // caller's limit comes into force there, its walk starts again nearest part first.
    CandidateCallback callback(out, leaveOut, nearest.Limits() ? &nearest : nullptr);
    thread_local btAlignedObjectArray<const btDbvtNode*> stack;
    const btDbvtVolume bounds = btDbvtVolume::FromMM(minimum, maximum);
    const btDbvt* trees[] = {&broadphase->Crowd(), &broadphase->m_sets[0], &broadphase->m_sets[1]};
    for (const btDbvt* tree : trees)
    {
        if (tree->m_root == nullptr)
            continue;
        const bool crowd = crowdTest && tree == &broadphase->Crowd();
        const bool limited = crowd && nearest.Limits();
        stack.resize(0);
        stack.push_back(tree->m_root);
        while (stack.size() > 0)
        {
            if (limited && (nearest.Crowded() || leaveOut->nearestFirst))
            {
                nearest.Restart();
                NearestFirst(*tree, bounds, callback, nearest);
                break;
            }
            const btDbvtNode* node = stack[stack.size() - 1];
            stack.pop_back();
            ++t_QueryTreeNodesTested;
            if (!Intersect(node->volume, bounds))
                continue;
            if (node->isinternal())
            {
                // A leaf meets the exact leave-out test as it is listed.
                if (crowd && leaveOut->crowd(leaveOut->context, FromBt(node->volume.Mins()),
                                             FromBt(node->volume.Maxs())))
                    continue;
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
            }
            else
                callback.process(static_cast<const btBroadphaseProxy*>(node->data));
        }
    }
    nearest.ListInto(out);
    return FinishCandidates(out, leaveOut);
}

const std::vector<PxRigidActor*>& PxSceneImpl::CandidatesAlong(std::vector<PxRigidActor*>& out,
                                                               const btVector3& from,
                                                               const btVector3& direction, float distance,
                                                               const btVector3& castMin,
                                                               const btVector3& castMax) const
{
    if (s_QueriesWalkEveryActor)
        return actors;
    // Nothing lies beyond the bounds of everything in the broad phase: a long ray stops there,
    // so that its end stays finite (with room to spare for rounding, when the start lies far
    // out).
    btVector3 worldMin, worldMax;
    broadphase->getBroadphaseAabb(worldMin, worldMax);
    const float reach = ((from - (worldMin + worldMax) * 0.5f).length() + (worldMax - worldMin).length() +
                         (castMax - castMin).length()) *
                            1.001f +
                        1.0f;
    const float length = std::min(distance, reach);
    if (!(length > 1e-4f))
    {
        // A short cast is the box around its start.
        const btVector3 end = from + direction * std::max(length, 0.0f);
        btVector3 minimum = from, maximum = from;
        minimum.setMin(end);
        maximum.setMax(end);
        return CandidatesInBox(out, minimum + castMin, maximum + castMax);
    }
    CandidateCallback callback(out, nullptr);
    for (int i = 0; i < 3; ++i)
        callback.m_rayDirectionInverse[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
    for (int i = 0; i < 3; ++i)
        callback.m_signs[i] = callback.m_rayDirectionInverse[i] < 0.0f;
    callback.m_lambda_max = length;
    broadphase->rayTest(from, from + direction * length, callback, castMin, castMax);
    return FinishCandidates(out);
}

// Scene queries

namespace
{
// Whether the ray from origin along direction meets the box before length (slab test).
bool RayMeetsBox(const btVector3& origin, const btVector3& direction, float length, const btVector3& minimum,
                 const btVector3& maximum)
{
    float near = 0.0f, far = length;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis], d = direction[axis];
        if (std::fabs(d) < 1e-12f)
        {
            if (o < minimum[axis] || o > maximum[axis])
                return false;
            continue;
        }
        float t0 = (minimum[axis] - o) / d, t1 = (maximum[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

bool BoxesOverlap(const btVector3& min0, const btVector3& max0, const btVector3& min1, const btVector3& max1)
{
    return min0.x() <= max1.x() && min1.x() <= max0.x() && min0.y() <= max1.y() && min1.y() <= max0.y() &&
           min0.z() <= max1.z() && min1.z() <= max0.z();
}

// Whether a box moving along the direction from where it is never meets the other box: it is
// apart from it by more than the slack on one side of an axis, and does not move towards it
// along that axis.
bool SweepLeavesBox(const btVector3& castMin, const btVector3& castMax, const btVector3& direction,
                    const btVector3& minimum, const btVector3& maximum)
{
    // Bullet's casts report a hit within about a millimetre of touching.
    const float kSlack = 0.01f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (castMin[axis] > maximum[axis] + kSlack && direction[axis] >= 0.0f)
            return true;
        if (castMax[axis] < minimum[axis] - kSlack && direction[axis] <= 0.0f)
            return true;
    }
    return false;
}

// Whether two shapes at their transforms touch or overlap, as exact shapes; Bullet's contact
// test answers the kinds of pair the exact test leaves open.
bool ShapesOverlap(btCollisionWorld& world, const btCollisionShape* a, const btTransform& ta,
                   const btCollisionShape* b, const btTransform& tb)
{
    const OverlapAnswer exact = ExactShapesOverlap(a, ta, b, tb);
    if (exact != OverlapAnswer::kUndecided)
        return exact == OverlapAnswer::kOverlap;
    struct Found : btCollisionWorld::ContactResultCallback
    {
        bool found = false;
        bool needsCollision(btBroadphaseProxy*) const override { return true; }
        // Bullet also reports points a little apart (within its contact threshold): only
        // touching or penetrating points make an overlap.
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override
        {
            if (point.getDistance() <= 0.0f)
                found = true;
            return 0;
        }
    } result;
    btCollisionObject objectA, objectB;
    objectA.setCollisionShape(const_cast<btCollisionShape*>(a));
    objectA.setWorldTransform(ta);
    objectB.setCollisionShape(const_cast<btCollisionShape*>(b));
    objectB.setWorldTransform(tb);
    world.contactPairTest(&objectA, &objectB, result);
    return result.found;
}

// One scene query: the candidate actors' shapes in scene order, the filters around each exact
// test, and the hits sorted into the buffer as their types ask.
template <class Hit> class QueryRun
{
public:
    QueryRun(PxHitBuffer<Hit>& buffer, const PxQueryFilterData& filterData, PxQueryFilterCallback* callback,
             PxU32 hitFlags)
        : m_Buffer(buffer), m_Data(filterData), m_Callback(callback), m_HitFlags(hitFlags)
    {
        buffer.hasBlock = false;
        buffer.nbTouches = 0;
    }

    // Calls cull(shape, transform) for a cheap bounds test and test(shape, transform, hit, limit)
    // for the exact one, with the distance of the closest block found so far.
    template <class Cull, class Test>
    void Run(const std::vector<PxRigidActor*>& candidates, Cull cull, Test test)
    {
        const PxU32 flags = m_Data.flags;
        for (PxRigidActor* actor : candidates)
        {
            if (actor == nullptr)
                continue;
            const bool dynamic = actor->isRigidDynamic();
            if ((dynamic && !(flags & PxQueryFlag::eDYNAMIC)) ||
                (!dynamic && !(flags & PxQueryFlag::eSTATIC)))
                continue;
            const btTransform actorPose = ToBt(actor->impl()->pose);
            for (PxShape* shape : actor->impl()->shapes)
            {
                PxShapeImpl& s = *shape->impl();
                if (!(s.flags & (PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) ||
                    s.shape == nullptr)
                    continue;
                const btTransform transform = actorPose * ToBt(s.localPose);
                if (!cull(s, transform))
                    continue;
                PxU32 type = PxQueryHitType::eBLOCK;
                PxU32 hitFlags = m_HitFlags;
                if ((flags & PxQueryFlag::ePREFILTER) && m_Callback != nullptr)
                    type = m_Callback->preFilter(m_Data.data, shape, actor, hitFlags);
                if (type == PxQueryHitType::eNONE)
                    continue;
                Hit hit;
                hit.shape = shape;
                hit.actor = actor;
                const float limit = m_Buffer.hasBlock ? Distance(m_Buffer.block) : FLT_MAX;
                if (!test(s, transform, hit, limit))
                    continue;
                if ((flags & PxQueryFlag::ePOSTFILTER) && m_Callback != nullptr)
                    type = m_Callback->postFilter(m_Data.data, Location(hit));
                if (type == PxQueryHitType::eNONE)
                    continue;
                if (flags & PxQueryFlag::eNO_BLOCK)
                    type = PxQueryHitType::eTOUCH;
                if (flags & PxQueryFlag::eANY_HIT)
                {
                    if (type == PxQueryHitType::eTOUCH && m_Buffer.maxNbTouches > 0)
                        m_Buffer.touches[m_Buffer.nbTouches++] = hit;
                    else
                    {
                        m_Buffer.block = hit;
                        m_Buffer.hasBlock = true;
                    }
                    return;
                }
                if (type == PxQueryHitType::eBLOCK)
                {
                    if (!m_Buffer.hasBlock || Distance(hit) < Distance(m_Buffer.block))
                    {
                        m_Buffer.block = hit;
                        m_Buffer.hasBlock = true;
                    }
                }
                else if (m_Buffer.nbTouches < m_Buffer.maxNbTouches)
                    m_Buffer.touches[m_Buffer.nbTouches++] = hit;
            }
        }
        // Touches beyond the closest block are not reported.
        if (m_Buffer.hasBlock)
        {
            PxU32 kept = 0;
            for (PxU32 i = 0; i < m_Buffer.nbTouches; ++i)
                if (Distance(m_Buffer.touches[i]) <= Distance(m_Buffer.block))
                    m_Buffer.touches[kept++] = m_Buffer.touches[i];
            m_Buffer.nbTouches = kept;
        }
    }

private:
    static float Distance(const PxLocationHit& hit) { return hit.distance; }
    static float Distance(const PxOverlapHit&) { return 0.0f; }
    static const PxLocationHit& Location(const PxLocationHit& hit) { return hit; }
    static PxLocationHit Location(const PxOverlapHit& hit)
    {
        PxLocationHit location;
        static_cast<PxQueryHit&>(location) = hit;
        return location;
    }

    PxHitBuffer<Hit>& m_Buffer;
    const PxQueryFilterData& m_Data;
    PxQueryFilterCallback* m_Callback;
    PxU32 m_HitFlags;
};

bool QueryArgumentsValid(const PxVec3& direction, float distance, const char* name)
{
    if (Finite(direction) && std::fabs(ToBt(direction).length() - 1.0f) < 1e-3f && distance >= 0.0f &&
        !std::isnan(distance))
        return true;
    ReportRefusal(name);
    return false;
}
} // namespace

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                      PxRaycastBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCallback) const
{
    QueryRun<PxRaycastHit> run(hits, filterData, filterCallback, hitFlags);
    if (!Finite(origin) ||
        !QueryArgumentsValid(unitDirection, distance, "PxScene::raycast: the ray is not valid"))
        return false;
    distance = std::min(distance, FLT_MAX);
    const btVector3 from = ToBt(origin), direction = ToBt(unitDirection);
    CandidateList candidates;
    run.Run(
        m_Impl->CandidatesAlong(candidates.Get(), from, direction, distance, btVector3(0, 0, 0),
                                btVector3(0, 0, 0)),
        [&](const PxShapeImpl& s, const btTransform& transform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            return RayMeetsBox(from, direction, distance, minimum, maximum);
        },
        [&](const PxShapeImpl& s, const btTransform& transform, PxRaycastHit& hit, float)
        {
            return RaycastShape(s.geometry, s.shape, transform, origin, unitDirection, distance, hit) &&
                   hit.distance <= distance;
        });
    return hits.getNbAnyHits() > 0;
}

namespace
{
// A scene's sweep against the candidates given, or (null) the broad phase's along the sweep.
bool SweepScene(const PxScene& scene, const std::vector<PxRigidActor*>* given, const PxGeometry& geometry,
                const PxTransform& pose, const PxVec3& unitDirection, float distance, PxSweepBuffer& hits,
                PxU32 hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCallback,
                float inflation)
{
    PxSceneImpl* const impl = scene.impl();
    QueryRun<PxSweepHit> run(hits, filterData, filterCallback, hitFlags);
    if (!geometry.isValid() || !Finite(pose) || !Finite(inflation) ||
        !QueryArgumentsValid(unitDirection, distance, "PxScene::sweep: the sweep is not valid"))
    {
        if (!geometry.isValid() || !Finite(pose))
            ReportRefusal("PxScene::sweep: the geometry is not valid");
        return false;
    }
    if (geometry.type == eTRIANGLEMESH)
    {
        ReportRefusal("PxScene::sweep: a triangle mesh cannot be swept");
        return false;
    }
    distance = std::min(distance, FLT_MAX);
    PxGeometry grown = geometry;
    grown.radius += inflation;
    grown.halfExtents = FromBt(ToBt(grown.halfExtents) + btVector3(inflation, inflation, inflation));
    const QueryShape castShape(grown.isValid() ? grown : geometry);
    btCollisionShape* cast = castShape.Get();
    const btTransform start = ToBt(pose);
    btVector3 castMin, castMax;
    cast->getAabb(btTransform(start.getBasis(), btVector3(0, 0, 0)), castMin, castMax);
    const btVector3 from = start.getOrigin(), direction = ToBt(unitDirection);
    CandidateList candidates;
    run.Run(
        given != nullptr
            ? *given
            : impl->CandidatesAlong(candidates.Get(), from, direction, distance, castMin, castMax),
        [&](const PxShapeImpl& s, const btTransform& transform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            return RayMeetsBox(from, direction, distance, minimum + castMin, maximum + castMax);
        },
        [&](const PxShapeImpl& s, const btTransform& transform, PxSweepHit& hit, float)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            // A shape the cast starts clear of, by more than Bullet's hit tolerance, on one side
            // of an axis it then moves away from or along cannot be met (the ground a
            // character stands just above, for its sweeps up and sideways).
            if (SweepLeavesBox(from + castMin, from + castMax, direction, minimum, maximum))
                return false;
            // Bullet's sweep passes over shapes it starts in: those are hits at distance 0. Shapes
            // whose bounds the cast shape's bounds at the start do not meet cannot be among them,
            // so the exact test is left out for them.
            if (BoxesOverlap(minimum, maximum, from + castMin, from + castMax) &&
                ShapesOverlap(*impl->world, cast, start, s.shape, transform))
            {
                hit.distance = 0.0f;
                hit.position = pose.p;
                hit.normal = FromBt(-direction);
                hit.flags = PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL;
                return true;
            }
            // A capsule against a box, a sphere or a parallel capsule (a controller against the
            // floor, a step, a wall or another controller) is answered exactly; the rest by
            // Bullet's convex cast.
            ExactSweepHit exact;
            switch (s_SweepsCastEveryShape
                        ? SweepAnswer::kUndecided
                        : ExactCapsuleSweep(cast, start, direction, distance, s.shape, transform, exact))
            {
            case SweepAnswer::kMiss:
                return false;
            case SweepAnswer::kHit:
                hit.distance = exact.distance;
                hit.position = FromBt(exact.position);
                hit.normal = FromBt(exact.normal);
                hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
                return true;
            case SweepAnswer::kUndecided:
                break;
            }
            const float reach = (from - (minimum + maximum) * 0.5f).length() + (maximum - minimum).length() +
                                (castMax - castMin).length() + 1.0f;
            const float length = std::min(distance, reach);
            btTransform end = start;
            end.setOrigin(from + direction * length);
            btCollisionWorld::ClosestConvexResultCallback result(from, end.getOrigin());
            btCollisionObject object;
            object.setCollisionShape(s.shape);
            object.setWorldTransform(transform);
            btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(cast), start, end, &object,
                                                s.shape, transform, result, 0.0f);
            if (!result.hasHit())
                return false;
            hit.distance = result.m_closestHitFraction * length;
            hit.position = FromBt(result.m_hitPointWorld);
            hit.normal = FromBt(result.m_hitNormalWorld);
            hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
            return hit.distance <= distance;
        });
    return hits.getNbAnyHits() > 0;
}
} // namespace

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                    float distance, PxSweepBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCallback, float inflation) const
{
    return SweepScene(*this, nullptr, geometry, pose, unitDirection, distance, hits, hitFlags, filterData,
                      filterCallback, inflation);
}

const std::vector<PxRigidActor*>& CandidatesNear(const PxScene& scene, const PxBounds3& bounds,
                                                 std::vector<PxRigidActor*>& out,
                                                 const CandidateLeaveOut* leaveOut)
{
    out.clear();
    return scene.impl()->CandidatesInBox(out, ToBt(bounds.minimum), ToBt(bounds.maximum), leaveOut);
}

bool SweepAmong(const PxScene& scene, const std::vector<PxRigidActor*>& candidates,
                const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                float distance, PxSweepBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                PxQueryFilterCallback* filterCallback)
{
    return SweepScene(scene, &candidates, geometry, pose, unitDirection, distance, hits, hitFlags, filterData,
                      filterCallback, 0.0f);
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapBuffer& hits,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCallback) const
{
    QueryRun<PxOverlapHit> run(hits, filterData, filterCallback, 0);
    if (!geometry.isValid() || !Finite(pose))
    {
        ReportRefusal("PxScene::overlap: the geometry is not valid");
        return false;
    }
    const QueryShape probeShape(geometry);
    btCollisionShape* probe = probeShape.Get();
    const btTransform transform = ToBt(pose);
    btVector3 probeMin, probeMax;
    probe->getAabb(transform, probeMin, probeMax);
    CandidateList candidates;
    run.Run(
        m_Impl->CandidatesInBox(candidates.Get(), probeMin, probeMax),
        [&](const PxShapeImpl& s, const btTransform& shapeTransform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(shapeTransform, minimum, maximum);
            return BoxesOverlap(minimum, maximum, probeMin, probeMax);
        },
        [&](const PxShapeImpl& s, const btTransform& shapeTransform, PxOverlapHit&, float)
        { return ShapesOverlap(*m_Impl->world, probe, transform, s.shape, shapeTransform); });
    return hits.getNbAnyHits() > 0;
}

namespace
{
// The body's shapes that sweep: those that take part in queries or the simulation.
template <class Visit> void ForEachSweptShape(PxRigidDynamic& body, Visit visit)
{
    const std::vector<PxShape*>& shapes = body.impl()->shapes;
    for (PxU32 i = 0; i < shapes.size(); ++i)
    {
        const PxShapeImpl& s = *shapes[i]->impl();
        if (!s.IsTrigger() && (s.flags & (PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE)))
            visit(i, s.geometry, PxShapeExt::getGlobalPose(*shapes[i], body));
    }
}
} // namespace

bool PxRigidBodyExt::linearSweepSingle(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection,
                                       float distance, PxU32 outputFlags, PxSweepHit& closestHit,
                                       PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCallback, float inflation)
{
    bool found = false;
    ForEachSweptShape(body,
                      [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose)
                      {
                          PxSweepBuffer buffer;
                          if (scene.sweep(geometry, pose, unitDirection, distance, buffer, outputFlags,
                                          filterData, filterCallback, inflation) &&
                              buffer.hasBlock && (!found || buffer.block.distance < closestHit.distance))
                          {
                              closestHit = buffer.block;
                              shapeIndex = index;
                              found = true;
                          }
                      });
    return found;
}

int PxRigidBodyExt::linearSweepMultiple(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection,
                                        float distance, PxU32 outputFlags, PxSweepHit* touchHits,
                                        PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize,
                                        PxSweepHit& block, int& blockingShapeIndex, bool& overflow,
                                        const PxQueryFilterData& filterData,
                                        PxQueryFilterCallback* filterCallback, float inflation)
{
    PxU32 count = 0;
    overflow = false;
    blockingShapeIndex = -1;
    std::vector<PxSweepHit> touches(touchHitBufferSize);
    ForEachSweptShape(body,
                      [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose)
                      {
                          PxSweepBuffer buffer(touches.data(), touchHitBufferSize);
                          if (!scene.sweep(geometry, pose, unitDirection, distance, buffer, outputFlags,
                                           filterData, filterCallback, inflation))
                              return;
                          if (buffer.hasBlock &&
                              (blockingShapeIndex < 0 || buffer.block.distance < block.distance))
                          {
                              block = buffer.block;
                              blockingShapeIndex = static_cast<int>(index);
                          }
                          for (PxU32 i = 0; i < buffer.nbTouches; ++i)
                          {
                              if (count == touchHitBufferSize)
                              {
                                  overflow = true;
                                  return;
                              }
                              touchHits[count] = touches[i];
                              if (touchHitShapeIndices != nullptr)
                                  touchHitShapeIndices[count] = index;
                              ++count;
                          }
                          overflow = overflow || buffer.nbTouches == touchHitBufferSize;
                      });
    return overflow ? -1 : static_cast<int>(count);
}
} // namespace physx
