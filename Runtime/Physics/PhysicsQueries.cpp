// The manager's scene queries over the kit's raycast, sweep and overlap, the shared query
// filter (layer mask, trigger rule, switched-off bodies, ignore lists), and the engine's
// raycast service built on them.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace physx;

namespace
{
// Capacity of each shared touch buffer, and so the most touches that RaycastAll, CapsuleCastAll,
// OverlapSphere or SweepTestAll can take from one query.
const PxU32 kTouchBufferSize = 128;
// The fields ToRecord reads from a hit. Dropping a flag here would leave the matching RaycastHit
// member without a meaningful value; eUV feeds the barycentric pair of ray hits.
const PxU32 kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;

// The touch buffers every multi-hit query reuses (queries run on the main thread only).
PxRaycastHit s_RaycastTouches[kTouchBufferSize];
PxSweepHit s_SweepTouches[kTouchBufferSize];
PxOverlapHit s_OverlapTouches[kTouchBufferSize];

PxVec3 QueryVec(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
Vector3f QueryVector(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
// Replaces positive infinity, a natural way to ask for an unlimited ray, with the largest finite
// float. Other values, negative and NaN included, pass through unchanged.
float FiniteDistance(float distance)
{
    return distance == std::numeric_limits<float>::infinity() ? FLT_MAX : distance;
}

// The filter the manager's queries share. preFilter decides from the shape and its actor before
// the exact test; postFilter sees the computed hit and runs only for queries that pass
// ePOSTFILTER. An accepted shape gets hitType: eBLOCK makes the query look for one closest hit,
// eTOUCH lets it pass through and gather many.
struct QueryFilter : PxQueryFilterCallback
{
    QueryFilter(PxU32 type, const PxRigidActor* excludedActor, uint32_t mask, bool reportTriggers)
        : hitType(type), excluded(excludedActor), layerMask(mask), triggers(reportTriggers)
    {
    }
    PxU32 preFilter(const PxFilterData& queryData, const PxShape* shape, const PxRigidActor* actor,
                    PxU32&) override
    {
        // Keeps a swept body from hitting its own shapes. Queries without a body pass null, which
        // matches no actor.
        if (actor == excluded)
            return PxQueryHitType::eNONE;
        if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !triggers)
            return PxQueryHitType::eNONE;
        // An actor with null user data has no Rigidbody to ask, so its shapes go on to the next
        // tests.
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData))
            if (!body->GetDetectCollisions())
                return PxQueryHitType::eNONE;
        const PxFilterData shapeData = shape->getQueryFilterData();
        // Word 1 holds a collider handle. FilterData supplies an empty record, so a query that
        // hands it straight to the scene has no collider of its own and skips the ignore lists.
        // Either handle may fail to resolve, hence both null checks before the list is asked.
        if (queryData.word1 != 0)
        {
            const Collider* self = PhysicsManager::ColliderFromHandle(queryData.word1);
            const Collider* other = PhysicsManager::ColliderFromHandle(shapeData.word1);
            if (self != nullptr && other != nullptr && self->IsCollisionIgnored(*other))
                return PxQueryHitType::eNONE;
        }
        // Word 0 carries the shape's layer, and masking with 31 keeps the shift within the 32-bit
        // mask. With layerMask 0x100, a shape on layer 8 gives (0x100 >> 8) & 1 = 1 and is
        // accepted; one on layer 9 gives 0 and is dropped.
        return (layerMask >> (shapeData.word0 & 31)) & 1u ? hitType : PxQueryHitType::eNONE;
    }
    // A hit at distance 0 or less began inside the shape.
    PxU32 postFilter(const PxFilterData&, const PxLocationHit& hit) override
    {
        return hit.distance <= 0.0f ? PxQueryHitType::eNONE : hitType;
    }

    PxU32 hitType;
    const PxRigidActor* excluded;
    uint32_t layerMask;
    bool triggers;
};

// Adds static and dynamic actors to the caller's flags, so a caller names only its filter stages
// and hit mode. BatchIntersect builds its own data because it may leave dynamic actors out.
PxQueryFilterData FilterData(PxU32 flags)
{
    return PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | flags);
}

// A capsule between two points: the kit's capsule lies along x, turned onto start -> end.
PxTransform CapsulePose(const Vector3f& start, const Vector3f& end, float& halfHeight)
{
    // Builds the shortest turn from the x axis to d: the vector part is the cross product of (1,
    // 0, 0) and d, and w is the length of d plus their dot product. For d = (0, 2, 0) this gives
    // (0, 0, 2, 2), normalised to (0, 0, 0.707, 0.707), a quarter turn about z, with halfHeight 1.
    const Vector3f d = end - start;
    const float length = Magnitude(d);
    halfHeight = length * 0.5f;
    float x = 0.0f, y = -d.z, z = d.y, w = length + d.x;
    const float norm = std::sqrt(x * x + y * y + z * z + w * w);
    if (norm > 0.0f)
        x /= norm, y /= norm, z /= norm, w /= norm;
    PxQuat rotation(x, y, z, w);
    // When d points along negative x, the vector part and w both shrink to zero and leave no
    // usable axis, so a half turn about z is used. Equal end points also come here, with
    // halfHeight 0, where the direction no longer matters. The negated comparison sends NaN the
    // same way.
    if (!(w >= 1e-4f))
        rotation = PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
    return PxTransform(QueryVec((start + end) * 0.5f), rotation);
}

PxTransform SpherePose(const Vector3f& position)
{
    return PxTransform(QueryVec(position), PxQuat());
}

// Shared conversion for ray and sweep hits. The two overloads below supply the barycentric pair,
// which sweeps lack and set to 0, and let CollectHits call ToRecord(hit) for either type. The face
// index is -1 for shapes other than triangle meshes and for hits with no known face.
template <class Hit> RaycastHit ToRecord(const Hit& hit, float u, float v)
{
    RaycastHit record;
    record.point = QueryVector(hit.position);
    record.normal = QueryVector(hit.normal);
    record.distance = hit.distance;
    // Cooked triangle meshes keep the source order: the kit's face index is the mesh's.
    record.faceIndex =
        hit.shape != nullptr && hit.shape->getGeometryType() == eTRIANGLEMESH && hit.faceIndex != 0xFFFFFFFFu
            ? static_cast<int32_t>(hit.faceIndex)
            : -1;
    record.barycentric[0] = u;
    record.barycentric[1] = v;
    record.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    return record;
}
RaycastHit ToRecord(const PxRaycastHit& hit)
{
    return ToRecord(hit, hit.u, hit.v);
}
RaycastHit ToRecord(const PxSweepHit& hit)
{
    return ToRecord(hit, 0.0f, 0.0f);
}

// Replaces the contents of out with the touches in buffer order, then the blocking hit if there is
// one. Nothing is sorted here, so callers must not take the first entry for the nearest.
template <class Hit> void CollectHits(const PxHitBuffer<Hit>& buffer, std::vector<RaycastHit>& out)
{
    out.clear();
    for (PxU32 i = 0; i < buffer.nbTouches; ++i)
        out.push_back(ToRecord(buffer.touches[i]));
    if (buffer.hasBlock)
        out.push_back(ToRecord(buffer.block));
}

// A body sweeps against the layers its own layer collides with.
uint32_t BodyLayerMask(const Rigidbody& body, const std::vector<uint32_t>& matrix)
{
    // Row n of the matrix is the mask of layers that layer n collides with, so it serves directly
    // as a query mask. A layer beyond the end of the matrix sweeps against all layers.
    const uint32_t layer = body.GetGameObject().GetLayer();
    return layer < matrix.size() ? matrix[layer] : 0xFFFFFFFFu;
}
} // namespace

bool PhysicsManager::CheckSphere(const Vector3f& position, float radius, uint32_t layerMask,
                                 int triggerInteraction)
{
    // Only existence matters, so eANY_HIT lets the search stop at the first accepted shape and no
    // touch buffer is supplied. The trigger rule is resolved here once, from the argument or the
    // manager's setting, and stays fixed for the whole query.
    QueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    PxOverlapBuffer buffer;
    return GetPhysicsScene()->overlap(
        PxSphereGeometry(radius), SpherePose(position), buffer,
        FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK), &filter);
}

bool PhysicsManager::CheckCapsule(const Vector3f& start, const Vector3f& end, float radius,
                                  uint32_t layerMask, int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    float halfHeight = 0.0f;
    // CapsulePose also fills halfHeight, so it must run before the geometry is built. The points
    // are the centres of the end caps: start and end 2 apart with radius 0.5 make a capsule 3 long
    // overall.
    const PxTransform pose = CapsulePose(start, end, halfHeight);
    PxOverlapBuffer buffer;
    return GetPhysicsScene()->overlap(
        PxCapsuleGeometry(radius, halfHeight), pose, buffer,
        FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK), &filter);
}

bool PhysicsManager::RaycastTest(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    // Asks for no hit details and accepts any hit rather than the closest, since only hasBlock is
    // read. This makes it the cheaper choice when the caller doesn't need a RaycastHit.
    GetPhysicsScene()->raycast(
        QueryVec(ray.GetOrigin()), QueryVec(ray.GetDirection()), FiniteDistance(distance), buffer, 0,
        FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER | PxQueryFlag::eANY_HIT), &filter);
    return buffer.hasBlock;
}

bool PhysicsManager::Raycast(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask,
                             int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    PxRaycastBuffer buffer;
    GetPhysicsScene()->raycast(QueryVec(ray.GetOrigin()), QueryVec(ray.GetDirection()),
                               FiniteDistance(distance), buffer, kHitFlags,
                               FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &filter);
    // On a miss hit keeps whatever the caller had in it, so it may be read only after a true
    // result. A shape that the ray starts in is dropped by postFilter and doesn't hide what lies
    // behind it.
    if (!buffer.hasBlock)
        return false;
    hit = ToRecord(buffer.block);
    return true;
}

bool PhysicsManager::CapsuleCast(const Vector3f& start, const Vector3f& end, float radius,
                                 const Vector3f& direction, float distance, RaycastHit& hit,
                                 uint32_t layerMask, int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    float halfHeight = 0.0f;
    const PxTransform pose = CapsulePose(start, end, halfHeight);
    PxSweepBuffer buffer;
    // The post-filter drops shapes the capsule already overlaps at its start, unlike
    // CapsuleCastAll, which keeps them. The two can therefore disagree about the same sweep.
    GetPhysicsScene()->sweep(PxCapsuleGeometry(radius, halfHeight), pose, QueryVec(direction), distance,
                             buffer, kHitFlags,
                             FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &filter);
    if (!buffer.hasBlock)
        return false;
    hit = ToRecord(buffer.block);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float distance, uint32_t layerMask,
                                                          int triggerInteraction)
{
    // eTOUCH keeps the ray going past each accepted shape. With eBLOCK the query would end at the
    // closest one and the list would hold a single hit.
    QueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    PxRaycastBuffer buffer(s_RaycastTouches, kTouchBufferSize);
    GetPhysicsScene()->raycast(QueryVec(ray.GetOrigin()), QueryVec(ray.GetDirection()),
                               FiniteDistance(distance), buffer, kHitFlags,
                               FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &filter);
    CollectHits(buffer, m_QueryHits);
    // RaycastAll, CapsuleCastAll and SweepTestAll share m_QueryHits, so a caller that runs another
    // of them while walking the list must copy it first. OverlapSphere fills a separate vector and
    // leaves it alone.
    return m_QueryHits;
}

const std::vector<RaycastHit>& PhysicsManager::CapsuleCastAll(const Vector3f& start, const Vector3f& end,
                                                              float radius, const Vector3f& direction,
                                                              float distance, uint32_t layerMask,
                                                              int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    float halfHeight = 0.0f;
    const PxTransform pose = CapsulePose(start, end, halfHeight);
    PxSweepBuffer buffer(s_SweepTouches, kTouchBufferSize);
    // No post-filter: shapes the capsule starts in are reported at distance 0.
    GetPhysicsScene()->sweep(PxCapsuleGeometry(radius, halfHeight), pose, QueryVec(direction), distance,
                             buffer, kHitFlags | PxHitFlag::eMESH_BOTH_SIDES,
                             FilterData(PxQueryFlag::ePREFILTER), &filter);
    CollectHits(buffer, m_QueryHits);
    return m_QueryHits;
}

const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& position, float radius,
                                                            uint32_t layerMask, int triggerInteraction)
{
    QueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, QueriesReportTriggers(triggerInteraction));
    PxOverlapBuffer buffer(s_OverlapTouches, kTouchBufferSize);
    GetPhysicsScene()->overlap(PxSphereGeometry(radius), SpherePose(position), buffer,
                               FilterData(PxQueryFlag::ePREFILTER), &filter);
    m_QueryColliders.clear();
    for (PxU32 i = 0; i < buffer.nbTouches; ++i)
        m_QueryColliders.push_back(static_cast<Collider*>(buffer.touches[i].shape->userData));
    if (buffer.hasBlock)
        m_QueryColliders.push_back(static_cast<Collider*>(buffer.block.shape->userData));
    return m_QueryColliders;
}

bool PhysicsManager::SweepTest(Rigidbody& body, const Vector3f& direction, float distance, RaycastHit& hit,
                               int triggerInteraction)
{
    PxRigidDynamic* actor = body.GetActor();
    // Without a kit actor there are no shapes to sweep, so the answer is a miss and hit is left
    // unchanged.
    if (actor == nullptr)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, actor, BodyLayerMask(body, m_LayerCollisionMatrix),
                       QueriesReportTriggers(triggerInteraction));
    PxSweepHit closest;
    PxU32 shapeIndex = 0;
    // Sweeps the actor's shapes and keeps the closest hit among them. The filter excludes the
    // actor itself, so the shapes of a compound body don't stop one another.
    if (!PxRigidBodyExt::linearSweepSingle(
            *actor, *GetPhysicsScene(), QueryVec(direction), FiniteDistance(distance), kHitFlags, closest,
            shapeIndex, FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &filter, 0.0f))
        return false;
    hit = ToRecord(closest);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::SweepTestAll(Rigidbody& body, const Vector3f& direction,
                                                            float distance, int triggerInteraction)
{
    // Cleared before the actor check, so a body without an actor returns an empty list and not the
    // hits of an earlier query.
    m_QueryHits.clear();
    PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return m_QueryHits;
    QueryFilter filter(PxQueryHitType::eTOUCH, actor, BodyLayerMask(body, m_LayerCollisionMatrix),
                       QueriesReportTriggers(triggerInteraction));
    PxSweepHit block;
    int blockIndex = -1;
    bool overflow = false;
    const int count = PxRigidBodyExt::linearSweepMultiple(
        *actor, *GetPhysicsScene(), QueryVec(direction), FiniteDistance(distance), kHitFlags, s_SweepTouches,
        nullptr, kTouchBufferSize, block, blockIndex, overflow,
        FilterData(PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &filter, 0.0f);
    // A negative count is read as a full buffer, and all 128 entries are taken. The block record
    // isn't added, because this filter marks accepted shapes as touches.
    const PxU32 kept = count < 0 ? kTouchBufferSize : static_cast<PxU32>(count);
    for (PxU32 i = 0; i < kept; ++i)
        m_QueryHits.push_back(ToRecord(s_SweepTouches[i]));
    return m_QueryHits;
}

namespace
{
// The engine's raycast service: single rays, rays into engine arrays, batches of segments.
class PhysicsRaycast : public IRaycast
{
public:
    size_t BatchIntersect(const dynamic_array<BatchedRaycast>& rays,
                          dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask, bool staticOnly,
                          int triggerInteraction) const override;
    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction,
                 RaycastHit& hit) const override
    {
        return GetPhysicsManager()->Raycast(ray, distance, hit, layerMask, triggerInteraction);
    }
    // Appends to hits without clearing it, so results of several rays can be gathered in one
    // array. Copying also frees the caller from the lifetime of the manager's shared list.
    void RaycastAll(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction,
                    dynamic_array<RaycastHit>& hits) const override
    {
        const std::vector<RaycastHit>& found =
            GetPhysicsManager()->RaycastAll(ray, distance, layerMask, triggerInteraction);
        hits.reserve(hits.size() + found.size());
        for (const RaycastHit& hit : found)
            hits.push_back(hit);
    }
    // A hit on a collider that belongs to a body reports the body's object, which may be a parent
    // of the collider's own; otherwise the collider's object is reported. A record without a
    // collider gives null.
    Zelva::GameObject* GetGameObject(const RaycastHit& hit) const override
    {
        if (hit.collider == nullptr)
            return nullptr;
        if (Rigidbody* body = hit.collider->GetRigidbody())
            return body->GetGameObjectPtr();
        return hit.collider->GetGameObjectPtr();
    }
};

// Padding added to each half extent. A segment along one axis has a box with no thickness in the
// other two, and a flat shape has the same problem; the padding gives both some volume for the
// overlap tests.
const float kBatchPadding = 1e-5f;
const PxU32 kBatchOverlapSize = 256;

AABB GrownBox(const PxBounds3& bounds)
{
    const Vector3f minimum = QueryVector(bounds.minimum), maximum = QueryVector(bounds.maximum);
    const Vector3f padding(kBatchPadding, kBatchPadding, kBatchPadding);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f + padding);
}

// Answers many segments with one scene query. The overlap of a box around the whole batch gathers
// candidate shapes, their world boxes reject segments cheaply, and only the remaining pairs reach
// Collider::Raycast. Each segment yields at most its nearest hit, appended to results; the return
// value counts the entries added by this call, not the array's total size.
size_t PhysicsRaycast::BatchIntersect(const dynamic_array<BatchedRaycast>& rays,
                                      dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask,
                                      bool staticOnly, int triggerInteraction) const
{
    PhysicsManager* manager = GetPhysicsManager();
    PxScene* scene = GetPhysicsScene();
    if (manager == nullptr || scene == nullptr || rays.size() == 0)
        return 0;
    MinMaxAABB batch = IRaycast::ComputeBatchAABB(rays.data(), rays.size());
    const Vector3f padding(kBatchPadding, kBatchPadding, kBatchPadding);
    const Vector3f centre = (batch.m_Min + batch.m_Max) * 0.5f;
    const Vector3f half = (batch.m_Max - batch.m_Min) * 0.5f + padding;

    QueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask,
                       manager->QueriesReportTriggers(triggerInteraction));
    // A buffer of its own from the temporary allocator, larger than the shared ones. It may stay
    // uninitialised because only the first nbTouches entries, written by the overlap, are read.
    dynamic_array<PxOverlapHit> touches(kMemTempAlloc);
    touches.resize_uninitialized(kBatchOverlapSize);
    PxOverlapBuffer buffer(touches.data(), kBatchOverlapSize);
    const PxU32 flags = staticOnly ? PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER
                                   : PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    scene->overlap(PxBoxGeometry(half.x, half.y, half.z), SpherePose(centre), buffer,
                   PxQueryFilterData(PxFilterData(), flags), &filter);
    if (buffer.nbTouches == 0)
        return 0;

    // Runs parallel to touches: boxes[b] is the box of touches[b]. The loops below rely on the
    // shared index, so neither array may be sorted or compacted alone.
    dynamic_array<AABB> boxes(kMemTempAlloc);
    boxes.resize_uninitialized(buffer.nbTouches);
    for (PxU32 i = 0; i < buffer.nbTouches; ++i)
    {
        const PxShape& shape = *touches[i].shape;
        boxes[i] = GrownBox(PxGeometryQuery::getWorldBounds(
            shape.getGeometry(), PxShapeExt::getGlobalPose(shape, *touches[i].actor), 1.0f));
    }

    size_t count = 0;
    for (size_t r = 0; r < rays.size(); ++r)
    {
        const BatchedRaycast& ray = rays[r];
        // Skips the segment when it meets none of the candidate boxes, before any length or
        // direction is computed.
        if (!IRaycast::IntersectAny(ray, boxes.data(), boxes.size()))
            continue;
        const Vector3f d = ray.end - ray.start;
        const float length = Magnitude(d);
        // Too short to give a dependable direction, and a zero length would divide by zero below.
        // Such a segment gets no result.
        if (length <= 1e-6f)
            continue;
        const Vector3f direction = d / length;
        // The box around this one segment, from its midpoint and absolute half extents. For start
        // (0, 0, 0) and end (4, 0, -2) the centre is (2, 0, -1) and the half extents are (2, 0, 1)
        // plus padding.
        const AABB segment(ray.start + d * 0.5f, Abs(d * 0.5f) + padding);
        bool found = false;
        float nearest = 0.0f;
        Collider::RaycastHitRecord best;
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            if (!IntersectAABBAABBInclusive(segment, boxes[b]))
                continue;
            const Collider* collider = static_cast<const Collider*>(touches[b].shape->userData);
            // Triggers are skipped here whatever triggerInteraction says, so that argument can
            // admit them as candidates but never as results.
            if (collider == nullptr || collider->GetIsTrigger())
                continue;
            Collider::RaycastHitRecord hit;
            // The comparison is negated so that a NaN distance is refused together with zero and
            // negative ones. The length limits the ray to the segment's end.
            if (!collider->Raycast(ray.start, direction, length, hit) || !(hit.distance > 0.0f))
                continue;
            // Squared distances order the hits just as true distances do and save a square root
            // per candidate. On an exact tie the earlier candidate stays.
            const float squared = SqrMagnitude(hit.point - ray.start);
            if (!found || squared < nearest)
            {
                found = true;
                nearest = squared;
                best = hit;
            }
        }
        if (!found)
            continue;
        BatchedRaycastResult result;
        // Segments without a hit add no entry, so the index is the link back to the input. If only
        // the last of three segments hits, there is one result, with index 2.
        result.index = static_cast<uint32_t>(r);
        result.point = best.point;
        result.normal = best.normal;
        result.colliderInstanceID = best.collider->GetInstanceID();
        const Rigidbody* body = best.collider->GetRigidbody();
        // Without a body the collider's own ID is stored, so this field alone doesn't tell whether
        // a rigid body was hit; it must be compared with colliderInstanceID.
        result.rigidbodyInstanceID = body != nullptr ? body->GetInstanceID() : result.colliderInstanceID;
        results.push_back(result);
        ++count;
    }
    return count;
}

PhysicsRaycast* s_RaycastService = nullptr;
} // namespace

void CreatePhysicsRaycastService()
{
    // Repeated calls keep the one service and install it again, so nothing leaks and pointers to
    // it stay valid.
    if (s_RaycastService == nullptr)
        s_RaycastService = new PhysicsRaycast();
    SetRaycastInterface(s_RaycastService);
}

void DestroyPhysicsRaycastService()
{
    // Clears the interface only while it still holds this service, so a replacement installed by
    // other code survives. This comes before the delete so that the slot never points to a
    // destroyed object; the null afterwards lets a later create start afresh.
    if (GetRaycastInterface() == s_RaycastService)
        SetRaycastInterface(nullptr);
    delete s_RaycastService;
    s_RaycastService = nullptr;
}
