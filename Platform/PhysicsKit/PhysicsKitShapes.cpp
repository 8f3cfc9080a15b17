/*
 * Turns each PxGeometry into a Bullet collision shape and keeps every actor's btRigidBody in step
 * with its list of shapes. A change to a shape or to the mass frame ends in
 * PxActorImpl::RebuildCompound, which picks the body's collision shape and then updates the
 * trigger followers, the stray query list and the continuous threshold. That threshold, one per
 * actor, is what KitWorld::integrateTransforms later reads to decide whether a body sweeps. Meshes
 * and fields are counted: a geometry is acquired before its Bullet shape is made and released
 * after that shape is deleted. Setters refuse bad input through ReportError and leave the old
 * value.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// Actors and shapes: the Bullet shapes made for each geometry, the shapes on an actor, the
// static and dynamic actors, and mass and force helpers.

namespace physx
{
namespace
{
// The next number handed to a shape by createShape; it only rises, so a serial tells shapes apart
// even when one is allocated at a freed shape's address. The increment is not atomic.
uint64_t s_NextShapeSerial = 1;

// Hull shapes keep a thin margin, so that their surface stays where the points are.
const float kHullMargin = 0.005f;

// A height field's Bullet shape, centred on its bounds as Bullet keeps it, moved so that
// sample (0, 0) at height 0 lies at the shape's origin. It reads the field's heights in place
// and takes the field's chunk ranges, which the field renews while the shape lives.
class HeightFieldShape : public btCompoundShape
{
public:
    // The compound has one child and so no bounds tree of its own. The constructor takes no
    // reference on the field; whoever makes the shape must keep the field alive until the
    // destructor has run, because that still calls into it.
    explicit HeightFieldShape(const PxGeometry& geometry)
        : btCompoundShape(false, 1), m_Owner(geometry.heightField->impl())
    {
        const PxHeightFieldImpl& f = *m_Owner;
        m_Field = new AcceleratedHeightfield(f);
        m_Field->setLocalScaling(btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
        // Bullet puts the middle of the field's box at the child's origin, so the child is shifted
        // by half the scaled size. With 5 rows at rowScale 2, x is 0.5 * 4 * 2 = 4; with heights
        // from -1 to 3 at heightScale 1, y is 0.5 * 2 * 1 = 1.
        const btVector3 centre(0.5f * float(f.rows - 1) * geometry.rowScale,
                               0.5f * (f.minHeight + f.maxHeight) * geometry.heightScale,
                               0.5f * float(f.columns - 1) * geometry.columnScale);
        addChildShape(btTransform(btQuaternion::getIdentity(), centre), m_Field);
        // From here on the field pushes new chunk ranges into the child through CopyChunks
        // whenever its heights are refreshed.
        m_Owner->AddUser(m_Field);
    }
    ~HeightFieldShape() override
    {
        // Leaves the field's list before the child is freed; otherwise the next RebuildShape or
        // RefreshShape would write into a dead shape. The compound does not own its children, so
        // the delete is needed here.
        m_Owner->RemoveUser(m_Field);
        delete m_Field;
    }

private:
    PxHeightFieldImpl* m_Owner;
    AcceleratedHeightfield* m_Field;
};
} // namespace

// Rows run along x and columns along z, with y up. Bullet keeps the pointer to the heights rather
// than copying them, so their storage must not move or be freed while a shape made from it lives.
AcceleratedHeightfield::AcceleratedHeightfield(const PxHeightFieldImpl& field)
    : btHeightfieldTerrainShape(static_cast<int>(field.rows), static_cast<int>(field.columns),
                                field.heights.data(), field.minHeight, field.maxHeight, 1, false)
{
}

// Recomputes the lowest and highest height of the chunks that touch an inclusive range of samples,
// so that a small edit does not cost a pass over the whole field. The range may reach outside the
// field.
void AcceleratedHeightfield::RefreshChunks(int rowFirst, int rowLast, int columnFirst, int columnLast)
{
    // With no grid yet there is nothing to patch, so the whole grid is built.
    if (m_vboundsGrid.size() == 0)
        return BuildChunks();
    // After clamping, a range that lies wholly outside the field has first greater than last and
    // is dropped by the test below.
    rowFirst = std::max(rowFirst, 0);
    columnFirst = std::max(columnFirst, 0);
    rowLast = std::min(rowLast, m_heightStickWidth - 1);
    columnLast = std::min(columnLast, m_heightStickLength - 1);
    if (rowFirst > rowLast || columnFirst > columnLast)
        return;
    // A sample on a chunk edge belongs to the chunks on both sides.
    const int chunkXFirst = rowFirst == 0 ? 0 : (rowFirst - 1) / kChunk;
    // Were kChunk 16, an edit of row 16 alone would give a first chunk of 15 / 16 = 0 and a last
    // chunk of 16 / 16 = 1, so both neighbours are redone. The clamp keeps the field's last sample
    // from naming a chunk past the end of the grid.
    const int chunkXLast = std::min(rowLast / kChunk, m_vboundsGridWidth - 1);
    const int chunkZFirst = columnFirst == 0 ? 0 : (columnFirst - 1) / kChunk;
    const int chunkZLast = std::min(columnLast / kChunk, m_vboundsGridLength - 1);
    for (int cz = chunkZFirst; cz <= chunkZLast; ++cz)
        for (int cx = chunkXFirst; cx <= chunkXLast; ++cx)
        {
            // The far edge is inclusive, as the cells between it and the sample before it belong
            // to this chunk; the last chunk is cut short at the field's end.
            const int x1 = std::min(cx * kChunk + kChunk, m_heightStickWidth - 1);
            const int z1 = std::min(cz * kChunk + kChunk, m_heightStickLength - 1);
            // Starts inverted so that the first sample read sets both ends.
            float lo = FLT_MAX, hi = -FLT_MAX;
            for (int z = cz * kChunk; z <= z1; ++z)
            {
                // Samples of one column lie side by side in memory: sample (row, column) is at row
                // + column * m_heightStickWidth.
                const float* line = m_heightfieldDataFloat + size_t(z) * size_t(m_heightStickWidth);
                for (int x = cx * kChunk; x <= x1; ++x)
                {
                    lo = std::min(lo, line[x]);
                    hi = std::max(hi, line[x]);
                }
            }
            // The range holds raw heights, before any scaling, which is why shapes with different
            // scales can share it.
            m_vboundsGrid[cx + cz * m_vboundsGridWidth] = Range(lo, hi);
        }
}

// Takes another shape's chunk ranges instead of computing them again. The grid, its two dimensions
// and the chunk size go together: an index is cx + cz * width, so a grid copied without its width
// would be read at the wrong chunks.
void AcceleratedHeightfield::CopyChunks(const AcceleratedHeightfield& from)
{
    m_vboundsGrid = from.m_vboundsGrid;
    m_vboundsGridWidth = from.m_vboundsGridWidth;
    m_vboundsGridLength = from.m_vboundsGridLength;
    m_vboundsChunkSize = from.m_vboundsChunkSize;
}

// Makes the field's own shape anew and hands its ranges to every registered user. Users keep their
// own shape objects, so pointers held by actors and bodies stay valid.
void PxHeightFieldImpl::RebuildShape()
{
    // The slow part, building the chunks, is done before the lock is taken; the mutex covers only
    // the swap and the copies to the users.
    auto* replacement = new AcceleratedHeightfield(*this);
    replacement->BuildChunks();
    std::lock_guard<std::mutex> lock(usersMutex);
    delete shape;
    shape = replacement;
    for (AcceleratedHeightfield* user : users)
        user->CopyChunks(*shape);
}

void PxHeightFieldImpl::RefreshShape(int rowFirst, int rowLast, int columnFirst, int columnLast)
{
    // RebuildShape locks usersMutex itself, and a std::mutex cannot be locked twice by one thread,
    // so this call has to come before the lock below.
    if (shape == nullptr)
        return RebuildShape();
    std::lock_guard<std::mutex> lock(usersMutex);
    shape->RefreshChunks(rowFirst, rowLast, columnFirst, columnLast);
    // Each user gets the full grid, not just the changed chunks.
    for (AcceleratedHeightfield* user : users)
        user->CopyChunks(*shape);
}

void PxHeightFieldImpl::AddUser(AcceleratedHeightfield* user)
{
    // Copying the ranges and joining the list happen under one lock, so no refresh can fall
    // between them and be missed. If the field has no shape yet, the user joins without ranges and
    // gets them at the first rebuild.
    std::lock_guard<std::mutex> lock(usersMutex);
    if (shape != nullptr)
        user->CopyChunks(*shape);
    users.push_back(user);
}

void PxHeightFieldImpl::RemoveUser(AcceleratedHeightfield* user)
{
    // The order of users has no meaning, so the last one fills the gap. A user that is not in the
    // list is ignored.
    std::lock_guard<std::mutex> lock(usersMutex);
    auto found = std::find(users.begin(), users.end(), user);
    if (found != users.end())
    {
        *found = users.back();
        users.pop_back();
    }
}

// Makes a new Bullet shape that the caller owns and must delete. The geometry should have passed
// PxGeometry::isValid, since mesh and field pointers are followed unchecked; an unknown type gives
// null. Meshes and fields are not acquired here, which is the caller's part through
// AcquireGeometry.
btCollisionShape* MakeBulletShape(const PxGeometry& geometry)
{
    switch (geometry.type)
    {
    case eBOX:
        return new btBoxShape(ToBt(geometry.halfExtents));
    case eSPHERE:
        return new btSphereShape(geometry.radius);
    case eCAPSULE:
        // Bullet's capsule height is the distance between the centres of its two end spheres, here
        // along x. A radius of 0.5 and a halfHeight of 1 pass 2, and the capsule is 3 long from
        // tip to tip.
        return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
    case eCONVEXMESH:
    {
        const PxConvexMesh& mesh = *geometry.convexMesh;
        // Bullet copies the points, stepping by the size of PxVec3; the scale is then set on the
        // hull, so the mesh itself stays unscaled and can serve many shapes.
        auto* hull = new btConvexHullShape(&mesh.getVertices()->x, static_cast<int>(mesh.getNbVertices()),
                                           sizeof(PxVec3));
        hull->setLocalScaling(ToBt(geometry.scale.scale));
        hull->setMargin(kHullMargin);
        return hull;
    }
    case eTRIANGLEMESH:
        // Only a thin scaling wrapper is new: the triangle tree belongs to the mesh and is shared,
        // so the mesh must outlive this shape.
        return new btScaledBvhTriangleMeshShape(geometry.triangleMesh->impl()->tree,
                                                ToBt(geometry.scale.scale));
    case eHEIGHTFIELD:
        return new HeightFieldShape(geometry);
    default:
        return nullptr;
    }
}

// A shape for the length of a query. Boxes, spheres and capsules are built inside the object
// itself, without a heap allocation, so m_Shape may point into this very object and would dangle
// if it were copied or moved byte for byte. No reference is taken on a mesh or field, so the
// caller keeps it alive.
QueryShape::QueryShape(const PxGeometry& geometry)
{
    switch (geometry.type)
    {
    case eBOX:
        m_Shape = &m_Primitive.emplace<btBoxShape>(ToBt(geometry.halfExtents));
        break;
    case eSPHERE:
        m_Shape = &m_Primitive.emplace<btSphereShape>(geometry.radius);
        break;
    case eCAPSULE:
        m_Shape = &m_Primitive.emplace<btCapsuleShapeX>(geometry.radius, 2.0f * geometry.halfHeight);
        break;
    default:
        // Only a shape made on the heap is also put in m_Made, which is what the destructor
        // deletes; a primitive is destroyed along with m_Primitive.
        m_Shape = m_Made = MakeBulletShape(geometry);
        break;
    }
}

QueryShape::~QueryShape()
{
    delete m_Made;
}

// Shapes hold the meshes of their geometry.
void AcquireGeometry(const PxGeometry& geometry)
{
    // Types without a mesh or field have nothing to count. Each call must be paired with one
    // ReleaseGeometry for the same geometry.
    if (geometry.type == eCONVEXMESH)
        geometry.convexMesh->acquireReference();
    else if (geometry.type == eTRIANGLEMESH)
        geometry.triangleMesh->acquireReference();
    else if (geometry.type == eHEIGHTFIELD)
        geometry.heightField->acquireReference();
}
// May drop the last reference, so the Bullet shape that reads the mesh or field has to be deleted
// first.
void ReleaseGeometry(const PxGeometry& geometry)
{
    if (geometry.type == eCONVEXMESH)
        geometry.convexMesh->release();
    else if (geometry.type == eTRIANGLEMESH)
        geometry.triangleMesh->release();
    else if (geometry.type == eHEIGHTFIELD)
        geometry.heightField->release();
}

// Applies b first and then a: with a an actor's pose and b a shape's local pose, the result is the
// shape's pose in the world.
PxTransform PxTransformMultiply(const PxTransform& a, const PxTransform& b)
{
    return FromBt(ToBt(a) * ToBt(b));
}

// Checks only the fields that the geometry's type uses. A capsule may have a halfHeight of 0,
// while a radius or a box extent may not be 0. Mesh scales may be negative, which mirrors the
// mesh, but not zero; height field scales must be positive.
bool PxGeometry::isValid() const
{
    switch (type)
    {
    case eBOX:
        return Finite(halfExtents) && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
    case eSPHERE:
        return Finite(radius) && radius > 0.0f;
    case eCAPSULE:
        return Finite(radius) && Finite(halfHeight) && radius > 0.0f && halfHeight >= 0.0f;
    case eCONVEXMESH:
    case eTRIANGLEMESH:
        return (type == eCONVEXMESH ? convexMesh != nullptr : triangleMesh != nullptr) &&
               Finite(scale.scale) && Finite(scale.rotation) && scale.scale.x != 0.0f &&
               scale.scale.y != 0.0f && scale.scale.z != 0.0f;
    case eHEIGHTFIELD:
        return heightField != nullptr && Finite(heightScale) && Finite(rowScale) && Finite(columnScale) &&
               heightScale > 0.0f && rowScale > 0.0f && columnScale > 0.0f;
    default:
        return false;
    }
}
// Like the other makers below, this only fills in a description: the pointer is borrowed, no
// reference is taken and nothing is checked until the geometry is used, for example by
// createShape.
PxGeometry PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& scale)
{
    PxGeometry g;
    g.type = eCONVEXMESH;
    g.convexMesh = mesh;
    g.scale = scale;
    return g;
}
PxGeometry PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& scale)
{
    PxGeometry g;
    g.type = eTRIANGLEMESH;
    g.triangleMesh = mesh;
    g.scale = scale;
    return g;
}

// rowScale stretches the field along x, columnScale along z and heightScale along y.
PxGeometry PxHeightFieldGeometry(PxHeightField* field, PxU32 flags, float heightScale, float rowScale,
                                 float columnScale)
{
    PxGeometry g;
    g.type = eHEIGHTFIELD;
    g.heightField = field;
    g.heightFieldFlags = flags;
    g.heightScale = heightScale;
    g.rowScale = rowScale;
    g.columnScale = columnScale;
    return g;
}

// The arguments are half sizes: a box 2 wide is given as 1.
PxGeometry PxBoxGeometry(float hx, float hy, float hz)
{
    PxGeometry g;
    g.type = eBOX;
    g.halfExtents = PxVec3(hx, hy, hz);
    return g;
}
PxGeometry PxSphereGeometry(float radius)
{
    PxGeometry g;
    g.type = eSPHERE;
    g.radius = radius;
    return g;
}
PxGeometry PxCapsuleGeometry(float radius, float halfHeight)
{
    PxGeometry g;
    g.type = eCAPSULE;
    g.radius = radius;
    g.halfHeight = halfHeight;
    return g;
}

// Shapes

PxShape::~PxShape()
{
    // Deletes the follower without taking it out of a world; DropFollower does that, and
    // detachShape calls it before the shape is deleted.
    if (m_Impl != nullptr)
    {
        if (m_Impl->follower != nullptr)
            delete static_cast<ObjectRecord*>(m_Impl->follower->getUserPointer());
        delete m_Impl->follower;
        // The Bullet shape goes before the geometry's reference: a height field's shape
        // unregisters from its field in its destructor, and a triangle shape points into its mesh.
        delete m_Impl->shape;
        ReleaseGeometry(m_Impl->geometry);
        if (m_Impl->material != nullptr)
            m_Impl->material->removeShapeReference();
        delete m_Impl;
    }
}
PxGeometryType PxShape::getGeometryType() const
{
    return m_Impl->geometry.type;
}
PxGeometry PxShape::getGeometry() const
{
    return m_Impl->geometry;
}
void PxShape::setGeometry(const PxGeometry& geometry)
{
    // A shape keeps the type it was created with; a box can be resized but not turned into a
    // sphere.
    if (!geometry.isValid() || geometry.type != m_Impl->geometry.type)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: invalid geometry");
    LogCall("setGeometry", this);
    // The new geometry is acquired before the old one is released at the end, so giving the same
    // mesh again with another scale cannot drop its count to zero in between.
    AcquireGeometry(geometry);
    const PxGeometry previous = m_Impl->geometry;
    m_Impl->geometry = geometry;
    btCollisionShape* replacement = MakeBulletShape(geometry);
    // Bullet hands back its own shape pointers; the user pointer leads from them to the
    // PxShapeImpl, so each replacement has to carry it as well.
    replacement->setUserPointer(m_Impl);
    btCollisionShape* old = m_Impl->shape;
    m_Impl->shape = replacement;
    // The follower and the body both still point at the old Bullet shape. They are moved to the
    // replacement first, the body through RebuildCompound, and only then is the old shape deleted.
    if (m_Impl->follower != nullptr)
        m_Impl->follower->setCollisionShape(replacement);
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
    // The old Bullet shape may read the old geometry's mesh or field to its end.
    delete old;
    ReleaseGeometry(previous);
}
PxTransform PxShape::getLocalPose() const
{
    return m_Impl->localPose;
}
void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setLocalPose: pose is not valid");
    LogCall("setLocalPose", this);
    // The rebuild both moves the shape's child in the compound and, through UpdateFollowers, moves
    // a trigger's follower.
    m_Impl->localPose = pose;
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
}
PxU32 PxShape::getFlags() const
{
    return m_Impl->flags;
}
void PxShape::setFlags(PxU32 flags)
{
    LogCall("setFlags", this);
    m_Impl->flags = flags;
    // The two counters move whenever something the pair filter may look at has changed, as in
    // setSimulationFilterData.
    ++m_Impl->filterGeneration;
    ++s_FilterChanges;
    // The flags decide whether the shape is part of the body, has a follower or is reachable by
    // queries alone, so all of these are worked out again.
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
}
PxFilterData PxShape::getSimulationFilterData() const
{
    return m_Impl->simulation;
}
void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    LogCall("setSimulationFilterData", this);
    // Filter data does not change what the body's collision shape is made of, so the counters move
    // but no rebuild is needed.
    m_Impl->simulation = data;
    ++m_Impl->filterGeneration;
    ++s_FilterChanges;
}
PxFilterData PxShape::getQueryFilterData() const
{
    return m_Impl->query;
}
void PxShape::setQueryFilterData(const PxFilterData& data)
{
    m_Impl->query = data;
}
void PxShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    // Only the first material is used; further entries are ignored.
    if (count == 0 || materials == nullptr || materials[0] == nullptr)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: no material");
    // Adds before it removes, so that setting the material the shape already has never takes its
    // count through zero.
    materials[0]->addShapeReference();
    if (m_Impl->material != nullptr)
        m_Impl->material->removeShapeReference();
    m_Impl->material = materials[0];
}
PxMaterial* PxShape::getMaterial() const
{
    return m_Impl->material;
}
void PxShape::setContactOffset(float offset)
{
    // Together with setRestOffset this keeps the contact offset strictly above the rest offset.
    // When both change, the order matters: going from rest 0 and contact 0.02 to 0.05 and 0.1, the
    // contact offset must be set first; on the way back, the rest offset first.
    if (!Finite(offset) || offset <= m_Impl->restOffset)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: invalid offset");
    m_Impl->contactOffset = offset;
    // A touch is a point within the two shapes' contact offsets.
    if (PxSceneImpl* scene = SceneOf(m_Impl))
        scene->frozenPairsStale = true;
}
float PxShape::getContactOffset() const
{
    return m_Impl->contactOffset;
}
void PxShape::setRestOffset(float offset)
{
    if (!Finite(offset) || offset >= m_Impl->contactOffset)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setRestOffset: invalid offset");
    m_Impl->restOffset = offset;
}
float PxShape::getRestOffset() const
{
    return m_Impl->restOffset;
}
PxRigidActor* PxShape::getActor() const
{
    return m_Impl->actor;
}

PxTransform PxShapeExt::getGlobalPose(const PxShape& shape, const PxRigidActor& actor)
{
    return PxTransformMultiply(actor.getGlobalPose(), shape.getLocalPose());
}

// Actors

void PxActorImpl::RebuildCompound()
{
    // Works out the body's collision shape from the actor's shapes. Called after any change to the
    // shapes, their poses, their flags or the mass frame. Children are taken off from the end, so
    // no other child is moved into a freed slot.
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    // The body's origin is the centre of mass, not the actor's origin, so every child is placed
    // relative to massLocal. With the mass frame at (0, 1, 0), a shape whose local pose is also
    // (0, 1, 0) lands at the body's origin.
    const btTransform massInverse = ToBt(massLocal).inverse();
    PxShapeImpl* only = nullptr;
    int simulationShapes = 0;
    for (PxShape* shape : shapes)
    {
        PxShapeImpl& s = *shape->impl();
        // Cleared for all shapes first, so that one which has stopped simulating does not keep an
        // index from the last rebuild.
        s.childIndex = -1;
        if (s.IsSimulation())
        {
            only = &s;
            ++simulationShapes;
        }
    }
    // A single shape that sits exactly on the mass frame is the body's collision shape itself
    // (a height field's shape is a compound of its own and stays a child).
    lone = nullptr;
    if (simulationShapes == 1 && !only->shape->isCompound())
    {
        // The comparison is exact. A rounding error merely sends the shape down the compound path,
        // which gives the same collision at a higher cost; a tolerance would shift the shape.
        const btTransform child = massInverse * ToBt(only->localPose);
        if (child.getOrigin().isZero() && child.getBasis() == btMatrix3x3::getIdentity())
            lone = only;
    }
    if (lone != nullptr)
    {
        // The lone shape takes index 0 although the compound is empty, just as the only child of a
        // compound would.
        lone->childIndex = 0;
        body->setCollisionShape(lone->shape);
    }
    else
    {
        for (PxShape* shape : shapes)
        {
            PxShapeImpl& s = *shape->impl();
            if (!s.IsSimulation())
                continue;
            // Read before the child is added, so it equals the slot that the child is about to
            // get.
            s.childIndex = compound->getNumChildShapes();
            compound->addChildShape(massInverse * ToBt(s.localPose), s.shape);
        }
        // A body needs some collision shape even when nothing on the actor simulates, so the empty
        // one stands in.
        body->setCollisionShape(compound->getNumChildShapes() > 0 ? static_cast<btCollisionShape*>(compound)
                                                                  : static_cast<btCollisionShape*>(empty));
    }
    if (inWorld)
    {
        PxSceneImpl* s = scene->impl();
        // Cached pairs hold contact algorithms chosen for the old shape and its children. Cleaning
        // them makes Bullet choose again on the next step instead of using freed or moved
        // children.
        if (btBroadphaseProxy* proxy = body->getBroadphaseHandle())
            s->broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, s->dispatcher);
        s->world->updateSingleAabb(body);
    }
    // The order counts: SyncFollowers creates the missing followers at Bullet's default transform,
    // and UpdateFollowers then puts them where their shapes are.
    SyncFollowers();
    UpdateFollowers();
    NoteStrayQueryShapes();
    UpdateContinuous();
}

namespace
{
// The smallest shape's sweep: never a point, so that a shape of no size still sweeps.
const float kLeastContinuousRadius = 0.001f;

// A simulation shape's bounds in the body's frame: their centre and the smallest half extent.
void ShapeInBody(const PxActorImpl& a, const PxShapeImpl& s, btVector3& centre, float& half)
{
    btVector3 minimum, maximum;
    // The local pose is taken into the mass frame, as in RebuildCompound. An unturned box with
    // half extents (1, 0.2, 3) gives a half of 0.2; a turned one is measured by its larger
    // axis-aligned bounds.
    s.shape->getAabb(ToBt(a.massLocal).inverse() * ToBt(s.localPose), minimum, maximum);
    centre = (minimum + maximum) * 0.5f;
    const btVector3 extent = (maximum - minimum) * 0.5f;
    half = std::max(0.0f, std::min({float(extent.x()), float(extent.y()), float(extent.z())}));
    // Bounds that overflow or are not numbers become a point at the body's origin, so that no bad
    // value reaches a sweep.
    if (!std::isfinite(half) || !std::isfinite(float(centre.length2())))
    {
        centre.setZero();
        half = 0.0f;
    }
}
} // namespace

void PxActorImpl::UpdateContinuous()
{
    // Zero means that the body never sweeps: integrateTransforms asks for a threshold above zero.
    // It stays zero without the flag and also when no shape simulates.
    continuousThreshold = 0.0f;
    if ((bodyFlags & PxRigidBodyFlag::eENABLE_CCD) == 0)
        return;
    float least = FLT_MAX;
    for (PxShape* shape : shapes)
    {
        const PxShapeImpl& s = *shape->impl();
        if (!s.IsSimulation())
            continue;
        btVector3 centre;
        float half = 0.0f;
        ShapeInBody(*this, s, centre, half);
        // The thinnest shape sets the threshold for the whole body. With one shape of half 0.5 and
        // another of 0.1, the body sweeps once it would move more than 0.1 in a step.
        least = std::min(least, std::max(half, kLeastContinuousRadius));
    }
    if (least < FLT_MAX)
        continuousThreshold = least;
}

// Finds out whether the actor has a query shape that is neither simulated nor a trigger. Such a
// shape is in neither the body's collision shape nor a follower, so Bullet's world does not hold
// it and the scene lists the actor separately.
void PxActorImpl::NoteStrayQueryShapes()
{
    strayQueryShapes = false;
    for (PxShape* shape : shapes)
    {
        const PxShapeImpl& s = *shape->impl();
        if ((s.flags & PxShapeFlag::eSCENE_QUERY_SHAPE) && !s.IsSimulation() && !s.IsTrigger())
            strayQueryShapes = true;
    }
    // Outside the world only the flag is kept; scene may be null here.
    if (!inWorld)
        return;
    if (strayQueryShapes)
        scene->impl()->strayQueryActors.insert(this);
    else
        scene->impl()->strayQueryActors.erase(this);
}

// Brings the object's broad-phase bounds up to date unless they already hold its shape where it
// is (as they mostly do after a step: Bullet's bounds cover the predicted pose too).
void RefreshBounds(btCollisionWorld& world, btCollisionObject& object)
{
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (proxy != nullptr)
    {
        btVector3 minimum, maximum;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), minimum, maximum);
        // Bounds that are larger than needed are left alone, which saves a broad-phase update;
        // they must be refreshed only if the shape sticks out on some side.
        if (proxy->m_aabbMin.x() <= minimum.x() && proxy->m_aabbMin.y() <= minimum.y() &&
            proxy->m_aabbMin.z() <= minimum.z() && maximum.x() <= proxy->m_aabbMax.x() &&
            maximum.y() <= proxy->m_aabbMax.y() && maximum.z() <= proxy->m_aabbMax.z())
            return;
    }
    world.updateSingleAabb(&object);
}

// In a scene, every trigger shape has a follower and no other shape has one.
void PxActorImpl::SyncFollowers()
{
    for (PxShape* shape : shapes)
    {
        PxShapeImpl& s = *shape->impl();
        const bool wanted = inWorld && s.IsTrigger();
        // Covers a shape that is no longer a trigger as well as an actor that is not in the world.
        if (s.follower != nullptr && !wanted)
            DropFollower(s);
        if (s.follower == nullptr && wanted)
        {
            s.follower = new btCollisionObject();
            s.follower->setCollisionShape(s.shape);
            s.follower->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            // The record names both actor and shape, and the sweep's filter uses the shape to tell
            // a follower apart. The follower holds it by raw pointer, so it is deleted by whoever
            // deletes the follower: DropFollower or the shape's destructor.
            s.follower->setUserPointer(new ObjectRecord{this, &s});
            ++scene->impl()->followers;
            // Every group, a static trigger's too: Bullet files kinematic bodies with the static
            // ones, and a kinematic body entering a static trigger is heard. The pair filter
            // refuses two static actors.
            scene->impl()->world->addCollisionObject(s.follower, btBroadphaseProxy::SensorTrigger,
                                                     btBroadphaseProxy::AllFilter);
        }
    }
}

// Safe to call for a shape without a follower. The world and the follower count are touched only
// while inWorld is set, so a follower must be dropped before that flag is cleared or the world
// would keep a pointer to freed memory.
void PxActorImpl::DropFollower(PxShapeImpl& s)
{
    if (s.follower == nullptr)
        return;
    if (inWorld)
    {
        scene->impl()->world->removeCollisionObject(s.follower);
        --scene->impl()->followers;
    }
    delete static_cast<ObjectRecord*>(s.follower->getUserPointer());
    delete s.follower;
    s.follower = nullptr;
}

// Passes the stored mass and inertia to Bullet. While the actor is kinematic Bullet is given zero,
// but mass and inertia keep their values, so they come back when the flag is cleared.
void PxActorImpl::ApplyMass()
{
    if (!owner->isRigidDynamic())
        return;
    if (Kinematic())
    {
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        // setMassProps marks a body of zero mass as static, so the static flag has to be cleared
        // after that call, not before it.
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                              btCollisionObject::CF_STATIC_OBJECT));
        body->setMassProps(mass, ToBt(inertia));
        // Bullet's plain setActivationState will not leave DISABLE_DEACTIVATION, so the state is
        // forced; otherwise a once kinematic body could never sleep again.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    // setMassProps sets only the local inertia; the inverse tensor in world axes has to be worked
    // out again from it.
    body->updateInertiaTensor();
}

void PxActorImpl::UpdateFollowers()
{
    for (PxShape* shape : shapes)
        if (btCollisionObject* follower = shape->impl()->follower)
        {
            // Followers sit in the actor's frame, so the mass frame plays no part here, unlike for
            // the body's children.
            follower->setWorldTransform(ToBt(pose) * ToBt(shape->impl()->localPose));
            // Queries between steps find the trigger where it is now.
            if (inWorld)
                RefreshBounds(*scene->impl()->world, *follower);
        }
}

PxRigidActor::~PxRigidActor()
{
    if (m_Impl == nullptr)
        return;
    // Joints that named the actor lose it (a joint keeps acting on what is left).
    for (PxJointImpl* joint : std::vector<PxJointImpl*>(m_Impl->joints))
    {
        joint->Detach();
        joint->Unlink();
        // Both ends are checked. The joint is unlinked while it still names this actor and linked
        // again once the name is gone.
        for (PxRigidActor*& actor : joint->actors)
            if (actor == this)
                actor = nullptr;
        joint->Link();
        joint->Rebuild();
    }
    for (PxShape* shape : m_Impl->shapes)
        delete shape;
    // The body points at the compound or the empty shape, so it is deleted before them.
    delete m_Impl->body;
    delete m_Impl->compound;
    delete m_Impl->empty;
    delete m_Impl;
}

void PxRigidActor::release()
{
    LogCall("releaseActor", this);
    // Leaves the scene first, so that the destructor does not free a body the world still holds.
    // The pointer is dead after this call.
    if (m_Impl->scene != nullptr)
        m_Impl->scene->removeActor(*this, false);
    delete this;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return m_Impl->pose;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid");
    // pose is the actor's own frame, while the body's transform is at the centre of mass, so
    // BodyTransform converts between them.
    m_Impl->pose = pose;
    m_Impl->body->setWorldTransform(m_Impl->BodyTransform());
    // The interpolation transform jumps along, so that Bullet does not take the teleport for
    // motion between two poses.
    m_Impl->body->setInterpolationWorldTransform(m_Impl->body->getWorldTransform());
    // The bounds are updated at once, since a query may come before the next step does.
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->world->updateSingleAabb(m_Impl->body);
    m_Impl->UpdateFollowers();
    if (autowake && m_Dynamic && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

// Returns a shape that belongs to the actor, or null after reporting when the geometry is not
// valid or there is no first material. Nothing is allocated or counted before both checks pass, so
// a refusal leaves nothing to undo.
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials,
                                   PxU32 materialCount, PxU32 shapeFlags)
{
    if (!geometry.isValid())
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: geometry is not valid");
        return nullptr;
    }
    if (materialCount == 0 || materials == nullptr || materials[0] == nullptr)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: no material");
        return nullptr;
    }
    PxShape* shape = new PxShape();
    PxShapeImpl* s = new PxShapeImpl();
    shape->m_Impl = s;
    s->owner = shape;
    s->actor = this;
    s->geometry = geometry;
    s->flags = shapeFlags;
    s->material = materials[0];
    s->material->addShapeReference();
    AcquireGeometry(geometry);
    s->serial = s_NextShapeSerial++;
    s->shape = MakeBulletShape(geometry);
    s->shape->setUserPointer(s);
    // RebuildCompound walks this list, so the shape must be in it, complete with its Bullet shape,
    // before the call.
    m_Impl->shapes.push_back(shape);
    LogCall("createShape", shape);
    m_Impl->RebuildCompound();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool)
{
    auto& list = m_Impl->shapes;
    auto found = std::find(list.begin(), list.end(), &shape);
    // A shape that is not on this actor is left untouched, without a report.
    if (found == list.end())
        return;
    LogCall("detachShape", &shape);
    // The shape leaves the list first so that the rebuild does not take it in again; then its
    // follower and the scene's knowledge of it go. It is deleted last, because until the rebuild
    // the body may still point at its Bullet shape. The caller's reference is dead afterwards.
    list.erase(found);
    m_Impl->DropFollower(*shape.m_Impl);
    if (m_Impl->scene != nullptr)
        m_Impl->scene->impl()->ForgetShape(shape.m_Impl);
    m_Impl->RebuildCompound();
    delete &shape;
}

PxU32 PxRigidActor::getNbShapes() const
{
    return static_cast<PxU32>(m_Impl->shapes.size());
}

PxU32 PxRigidActor::getNbConstraints() const
{
    return static_cast<PxU32>(m_Impl->joints.size());
}

PxU32 PxRigidActor::getConstraints(PxConstraint** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    // Copies one page: a caller can go on from startIndex plus the returned count. A startIndex
    // past the end gives 0, and at most bufferSize entries are written. getShapes works in the
    // same way.
    for (size_t i = startIndex; i < m_Impl->joints.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->joints[i]->owner->getConstraint();
    return written;
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Impl->shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->shapes[i];
    return written;
}

PxScene* PxRigidActor::getScene() const
{
    return m_Impl->scene;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_Impl->actorFlags = value ? (m_Impl->actorFlags | flag) : (m_Impl->actorFlags & ~PxU32(flag));
    if (flag == PxActorFlag::eDISABLE_GRAVITY && m_Dynamic)
    {
        btRigidBody* body = m_Impl->body;
        if (value)
        {
            // The flag stops Bullet from giving the body the world's gravity when it is added; the
            // gravity it already has must be cleared separately.
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            // Outside a scene there is no gravity to take; Bullet sets it when the body is added
            // to a world.
            if (m_Impl->scene != nullptr)
                body->setGravity(ToBt(m_Impl->scene->getGravity()));
        }
    }
}

PxU32 PxRigidActor::getActorFlags() const
{
    return m_Impl->actorFlags;
}

// Dynamic actors

float PxRigidDynamic::getMass() const
{
    return m_Impl->mass;
}
void PxRigidDynamic::setMass(float mass)
{
    if (!Finite(mass) || mass < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMass: invalid mass");
    // The inertia is not scaled along; PxRigidBodyExt::setMassAndUpdateInertia sets both.
    m_Impl->mass = mass;
    m_Impl->ApplyMass();
}
PxVec3 PxRigidDynamic::getMassSpaceInertiaTensor() const
{
    return m_Impl->inertia;
}
void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!Finite(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setMassSpaceInertiaTensor: invalid");
    m_Impl->inertia = inertia;
    m_Impl->ApplyMass();
}
PxTransform PxRigidDynamic::getCMassLocalPose() const
{
    return m_Impl->massLocal;
}
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setCMassLocalPose: invalid pose");
    // Moves the centre of mass without moving the actor. Joints, the body's transform and the
    // compound's children are all expressed in the mass frame, so each is redone after massLocal
    // has changed.
    m_Impl->massLocal = pose;
    m_Impl->RebuildJoints();
    m_Impl->body->setWorldTransform(m_Impl->BodyTransform());
    m_Impl->RebuildCompound();
}
float PxRigidDynamic::getLinearDamping() const
{
    return m_Impl->linearDamping;
}
void PxRigidDynamic::setLinearDamping(float damping)
{
    if (!Finite(damping) || damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: invalid");
    // Kept on the actor only; Bullet's body is not told here, and the same holds for the angular
    // damping.
    m_Impl->linearDamping = damping;
}
float PxRigidDynamic::getAngularDamping() const
{
    return m_Impl->angularDamping;
}
void PxRigidDynamic::setAngularDamping(float damping)
{
    if (!Finite(damping) || damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: invalid");
    m_Impl->angularDamping = damping;
}
PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBt(m_Impl->body->getLinearVelocity());
}
void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearVelocity: invalid");
    m_Impl->body->setLinearVelocity(ToBt(velocity));
    // Without autowake a sleeping body stores the velocity but stays asleep. A kinematic body is
    // not woken from here.
    if (autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}
PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBt(m_Impl->body->getAngularVelocity());
}
void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularVelocity: invalid");
    m_Impl->body->setAngularVelocity(ToBt(velocity));
    if (autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}
float PxRigidDynamic::getMaxAngularVelocity() const
{
    return m_Impl->maxAngularVelocity;
}
void PxRigidDynamic::setMaxAngularVelocity(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMaxAngularVelocity: invalid");
    m_Impl->maxAngularVelocity = value;
}
float PxRigidDynamic::getMaxDepenetrationVelocity() const
{
    return m_Impl->maxDepenetrationVelocity;
}
void PxRigidDynamic::setMaxDepenetrationVelocity(float value)
{
    // Written as a negated comparison so that NaN is refused too. Infinity passes, unlike in the
    // setters that call Finite.
    if (!(value > 0.0f))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setMaxDepenetrationVelocity: invalid");
    m_Impl->maxDepenetrationVelocity = value;
}
float PxRigidDynamic::getSleepThreshold() const
{
    return m_Impl->sleepThreshold;
}
void PxRigidDynamic::setSleepThreshold(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: invalid");
    m_Impl->sleepThreshold = value;
    // The threshold is a kinetic energy per unit mass: the speed that carries it.
    const float speed = std::sqrt(2.0f * value);
    // One number serves as both linear and angular limit. A threshold of 0.005 gives sqrt(0.01) =
    // 0.1.
    m_Impl->body->setSleepingThresholds(speed, speed);
}
void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    // Counts are brought into 1 to 255 without a report: 0 becomes 1 and 300 becomes 255.
    m_Impl->positionIterations = std::clamp<PxU32>(positionIterations, 1, 255);
    m_Impl->velocityIterations = std::clamp<PxU32>(velocityIterations, 1, 255);
}
void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_Impl->positionIterations;
    velocityIterations = m_Impl->velocityIterations;
}
void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const PxU32 old = m_Impl->bodyFlags;
    m_Impl->bodyFlags = value ? (old | flag) : (old & ~PxU32(flag));
    // Setting the flag to the value it already has does nothing, so a waiting kinematic target
    // survives it. A real change drops the target.
    if (flag == PxRigidBodyFlag::eKINEMATIC && old != m_Impl->bodyFlags)
    {
        LogCall("setKinematic", this);
        m_Impl->hasTarget = false;
        const bool inWorld = m_Impl->inWorld;
        PxScene* scene = m_Impl->scene;
        // The broadphase group of the body follows its kind: re-add it.
        if (inWorld)
            scene->impl()->world->removeRigidBody(m_Impl->body);
        m_Impl->ApplyMass();
        if (inWorld)
        {
            // Added back only after ApplyMass, since Bullet picks the collision group from the
            // static and kinematic flags and gives gravity by mass.
            scene->impl()->world->addRigidBody(m_Impl->body);
            if (m_Impl->actorFlags & PxActorFlag::eDISABLE_GRAVITY)
                m_Impl->body->setGravity(btVector3(0, 0, 0));
        }
    }
    if (flag == PxRigidBodyFlag::eENABLE_CCD)
        m_Impl->UpdateContinuous();
}
PxU32 PxRigidDynamic::getRigidBodyFlags() const
{
    return m_Impl->bodyFlags;
}
void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!Finite(target))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setKinematicTarget: invalid pose");
    if (!m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    // The target is only stored here and the pose does not change yet. A second call before it is
    // used replaces the first.
    m_Impl->hasTarget = true;
    m_Impl->target = target;
}
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    // target is left as it was when there is none.
    if (!m_Impl->hasTarget)
        return false;
    target = m_Impl->target;
    return true;
}
void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!Finite(force))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addForce: force is not valid");
    // Ignored without a report, unlike setKinematicTarget, which reports the same kind of misuse.
    if (m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return;
    LogCall("addForce", this);
    btRigidBody* body = m_Impl->body;
    const btVector3 f = ToBt(force);
    // For a mass of 2 and a value of 6: as a force it accelerates by 3, as an impulse it adds 3 to
    // the velocity, as a velocity change it adds 6, and as an acceleration it becomes a force of
    // 12 and so accelerates by 6. Forces act over the coming step, the other two modes at once.
    switch (mode)
    {
    case PxForceMode::eFORCE:
        body->applyCentralForce(f);
        break;
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + f);
        break;
    case PxForceMode::eACCELERATION:
        body->applyCentralForce(f * m_Impl->mass);
        break;
    }
    if (autowake)
        body->activate(true);
}
void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!Finite(torque))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addTorque: torque is not valid");
    if (m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return;
    btRigidBody* body = m_Impl->body;
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
    case PxForceMode::eFORCE:
        body->applyTorque(t);
        break;
    case PxForceMode::eIMPULSE:
        body->applyTorqueImpulse(t);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setAngularVelocity(body->getAngularVelocity() + t);
        break;
    case PxForceMode::eACCELERATION:
        body->setAngularVelocity(body->getAngularVelocity());
        // Torque is inertia times angular acceleration. Bullet keeps only the inverse tensor in
        // world axes, so that is inverted back, which makes the result independent of the body's
        // inertia.
        body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    if (autowake)
        body->activate(true);
}
bool PxRigidDynamic::isSleeping() const
{
    // A dynamic body outside a scene counts as asleep, because nothing moves it; a kinematic one
    // outside a scene does not.
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING ||
           (m_Impl->scene == nullptr && !m_Impl->Kinematic());
}
void PxRigidDynamic::wakeUp()
{
    LogCall("wakeUp", this);
    m_Impl->body->activate(true);
}
void PxRigidDynamic::putToSleep()
{
    if (m_Impl->Kinematic())
        return;
    // The velocities are cleared so that the body does not go on with its old motion when it is
    // next woken.
    m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
    m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
}

// Rigid-body helpers

namespace
{
// Volume in the shape's own scale. Triangle meshes and height fields have none and so add no mass
// to a body.
float ShapeVolume(const PxGeometry& g)
{
    const float pi = 3.14159265f;
    switch (g.type)
    {
    case eBOX:
        // Half extents give 8 times their product: (1, 0.5, 2) is a 2 by 1 by 4 box of volume 8.
        return 8.0f * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
    case eSPHERE:
        return 4.0f / 3.0f * pi * g.radius * g.radius * g.radius;
    case eCAPSULE:
        // A cylinder of length 2 * halfHeight plus the two end halves, which make one sphere.
        return pi * g.radius * g.radius * 2.0f * g.halfHeight +
               4.0f / 3.0f * pi * g.radius * g.radius * g.radius;
    case eCONVEXMESH:
        // A mirroring scale has a negative product, hence the absolute value.
        return g.convexMesh->getVolume() * std::fabs(g.scale.scale.x * g.scale.scale.y * g.scale.scale.z);
    default:
        return 0.0f;
    }
}

// Mass properties of the actor's shapes at a uniform density: the mass, the centre of mass and
// the inertia tensor about it in the actor's frame.
bool ComputeMassProperties(PxActorImpl& a, bool includeNonSim, float density, float& mass, btVector3& centre,
                           btMatrix3x3& tensor)
{
    // Works in two passes: the first adds up the masses and finds the centre, the second needs
    // that centre to move each part's inertia to it. Returns false when no shape counts or the
    // total mass is not positive; the outputs are then not to be used.
    mass = 0.0f;
    centre.setZero();
    tensor.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
    struct Part
    {
        float m;
        btTransform pose;
        btVector3 inertia;
    };
    std::vector<Part> parts;
    for (PxShape* shape : a.shapes)
    {
        PxShapeImpl& s = *shape->impl();
        // Triggers never add mass; shapes that are for queries only do when the caller asks.
        if (s.IsTrigger() || (!includeNonSim && !s.IsSimulation()))
            continue;
        const float m = ShapeVolume(s.geometry) * density;
        btVector3 inertia;
        s.shape->calculateLocalInertia(m, inertia);
        parts.push_back(Part{m, ToBt(s.localPose), inertia});
        mass += m;
        centre += ToBt(s.localPose.p) * m;
    }
    if (parts.empty() || !(mass > 0.0f))
        return false;
    centre /= mass;
    for (const Part& part : parts)
    {
        const btMatrix3x3& r = part.pose.getBasis();
        btMatrix3x3 local;
        local.setValue(part.inertia.x(), 0, 0, 0, part.inertia.y(), 0, 0, 0, part.inertia.z());
        // Turns the part's diagonal inertia from the shape's axes into the actor's.
        btMatrix3x3 world = r * local * r.transpose();
        const btVector3 d = part.pose.getOrigin() - centre;
        const float d2 = d.length2();
        // The parallel axis rule. A part of mass 2 at d = (3, 0, 0) adds 2 * (9 - 9) = 0 about x
        // and 2 * 9 = 18 about y and about z.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                world[i][j] += part.m * ((i == j ? d2 : 0.0f) - d[i] * d[j]);
        for (int i = 0; i < 3; ++i)
            tensor[i] += world[i];
    }
    return true;
}

// Sets mass, centre of mass and inertia from the shapes, either for a given density or for a given
// total mass. In the second case the shapes are measured at density 1 and the result is scaled.
bool ApplyMassProperties(PxRigidDynamic& body, float targetMass, bool fromDensity, float density,
                         bool includeNonSim)
{
    PxActorImpl& a = *body.impl();
    float mass;
    btVector3 centre;
    btMatrix3x3 tensor;
    if (!ComputeMassProperties(a, includeNonSim, fromDensity ? density : 1.0f, mass, centre, tensor))
    {
        // Without any volume a given mass is still applied, while the centre and the inertia stay
        // as they were; false tells the caller so.
        if (!fromDensity)
            body.setMass(targetMass);
        return false;
    }
    // Inertia is proportional to mass: shapes that weigh 8 at density 1 and should weigh 20 have
    // their inertia multiplied by 2.5.
    const float scale = fromDensity ? 1.0f : targetMass / mass;
    btMatrix3x3 rotation;
    btMatrix3x3 diagonal = tensor;
    // Bullet's body takes only a diagonal inertia. The tensor is turned into its principal axes,
    // and that rotation goes into the mass frame below, so products of inertia are not lost.
    diagonal.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    LogCall("setMassAndUpdateInertia", &body);
    a.massLocal = PxTransform(FromBt(centre), FromBt(q.normalized()));
    a.RebuildJoints();
    a.mass = fromDensity ? mass : targetMass;
    // Rounding in the diagonalization can leave a tiny negative value, which the absolute value
    // removes.
    a.inertia = PxVec3(std::fabs(diagonal[0][0]) * scale, std::fabs(diagonal[1][1]) * scale,
                       std::fabs(diagonal[2][2]) * scale);
    // All three follow the new mass frame set above: the body's transform, the children placed
    // relative to it, then the mass itself.
    a.body->setWorldTransform(a.BodyTransform());
    a.RebuildCompound();
    a.ApplyMass();
    return true;
}
} // namespace

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3*,
                                             bool includeNonSim)
{
    // Zero is refused here, though setMass accepts it.
    if (!Finite(mass) || mass <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia: invalid mass");
        return false;
    }
    return ApplyMassProperties(body, mass, false, 0.0f, includeNonSim);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3*,
                                          bool includeNonSim)
{
    if (!Finite(density) || density <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia: invalid density");
        return false;
    }
    return ApplyMassProperties(body, 0.0f, true, density, includeNonSim);
}

void PxRigidBodyExt::addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                                   PxForceMode::Enum mode, bool wakeup)
{
    if (!Finite(force) || !Finite(position))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidBodyExt::addForceAtPos: invalid argument");
    // The split into a push at the centre and a torque needs a real force or impulse; the other
    // modes are refused before anything is applied.
    if (mode != PxForceMode::eFORCE && mode != PxForceMode::eIMPULSE)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidBodyExt::addForceAtPos: force or impulse only");
    PxActorImpl& a = *body.impl();
    const btVector3 centre = a.body->getCenterOfMassPosition();
    // The arm runs from the centre of mass, not from the actor's origin. A force (0, 0, 10) at (1,
    // 0, 0) from the centre gives the torque (0, -10, 0).
    const btVector3 torque = (ToBt(position) - centre).cross(ToBt(force));
    body.addForce(force, mode, wakeup);
    body.addTorque(FromBt(torque), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidDynamic& body, const PxVec3& force,
                                             const PxVec3& position, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    const btTransform t = ToBt(pose);
    // The force is a direction and is only turned; the position is turned and moved. Both are
    // given in the actor's frame, not the mass frame.
    addForceAtPos(body, FromBt(t.getBasis() * ToBt(force)), FromBt(t * ToBt(position)), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position)
{
    const btRigidBody* b = body.impl()->body;
    // position is a point in the world. Bullet's call wants the offset from the centre of mass in
    // world axes and adds the part of the velocity due to spin.
    return FromBt(b->getVelocityInLocalPoint(ToBt(position) - b->getCenterOfMassPosition()));
}
// Continuous detection

namespace
{
// Whether a continuous body's sweep stops at the other actor: some pair of their simulation
// shapes that the filter lets meet asks for continuous contacts.
bool ContinuousPair(PxSceneImpl& scene, const PxActorImpl& mover, const PxActorImpl& other)
{
    // One willing pair of shapes is enough for the whole actor.
    for (PxShape* mine : mover.shapes)
    {
        if (!mine->impl()->IsSimulation())
            continue;
        for (PxShape* theirs : other.shapes)
        {
            if (!theirs->impl()->IsSimulation())
                continue;
            const PxSceneImpl::FilterResult& result = scene.Filter(*mine->impl(), *theirs->impl());
            if ((result.filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0 &&
                (result.pairFlags & PxPairFlag::eDETECT_CCD_CONTACT) != 0)
                return true;
        }
    }
    return false;
}

// The first hit of a shape's sphere swept along the body's motion: only actors the pair's
// filter makes continuous, only bodies that answer contacts (no trigger) and that no joint
// keeps apart from it, and no hit that the motion leaves or merely grazes (within the allowed
// penetration along its normal).
struct ContinuousSweep : btCollisionWorld::ClosestConvexResultCallback
{
    ContinuousSweep(PxSceneImpl& scene, const PxActorImpl& mover, const btVector3& from, const btVector3& to,
                    float allowedPenetration)
        : ClosestConvexResultCallback(from, to), m_Scene(scene), m_Mover(mover), m_Motion(to - from),
          m_AllowedPenetration(allowedPenetration)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // The base class compares collision groups and masks, which integrateTransforms copies
        // from the body's proxy.
        if (!ClosestConvexResultCallback::needsCollision(proxy))
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!object->hasContactResponse())
            return false;
        // A record that names a shape belongs to a trigger's follower; the mover itself is skipped
        // too, as the sweep starts inside it.
        const auto* record = static_cast<const ObjectRecord*>(object->getUserPointer());
        if (record == nullptr || record->actor == nullptr || record->actor == &m_Mover ||
            record->shape != nullptr)
            return false;
        // A joint that keeps its bodies from colliding keeps them from sweeping too.
        if (m_Mover.body != nullptr && !m_Mover.body->checkCollideWith(object))
            return false;
        return ContinuousPair(m_Scene, m_Mover, *record->actor);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3 normal =
            normalInWorldSpace
                ? result.m_hitNormalLocal
                : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The dot product is how far the motion goes against the surface. With an allowed
        // penetration of 0.04, falling 0.5 onto a floor gives -0.5 and counts, while sliding down
        // into it by 0.01 does not. Returning 1 leaves the closest hit unchanged, so the sweep
        // goes on looking.
        if (normal.dot(m_Motion) >= -m_AllowedPenetration)
            return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    PxSceneImpl& m_Scene;
    const PxActorImpl& m_Mover;
    btVector3 m_Motion;
    float m_AllowedPenetration;
};
} // namespace

// Moves the active dynamic bodies to their poses at the end of the step and stops fast continuous
// bodies at the first thing they would pass through.
void KitWorld::integrateTransforms(btScalar dt)
{
    btTransform predicted;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1.0f);
        if (!body->isActive() || body->isStaticOrKinematicObject())
            continue;
        body->predictIntegratedTransform(dt, predicted);
        const auto* record = static_cast<const ObjectRecord*>(body->getUserPointer());
        const PxActorImpl* a = record != nullptr ? record->actor : nullptr;
        // Squared lengths avoid a root. A slower body needs no sweep: it moves no further than its
        // thinnest shape's half extent, so the usual contacts catch it.
        if (a != nullptr && a->continuousThreshold > 0.0f &&
            (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length2() >
                a->continuousThreshold * a->continuousThreshold)
        {
            // Each simulation shape sweeps a sphere of half its smallest half extent from its
            // centre, without turning (as Bullet's own sweep does); the body stops at the
            // earliest hit, and the next step's contacts take it from there.
            float fraction = 1.0f;
            const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
            for (PxShape* shape : a->shapes)
            {
                const PxShapeImpl& s = *shape->impl();
                if (!s.IsSimulation())
                    continue;
                btVector3 centre;
                float half = 0.0f;
                ShapeInBody(*a, s, centre, half);
                const btVector3 from = body->getWorldTransform() * centre;
                btTransform turned = predicted;
                // The present rotation is kept for the end point, so the sphere follows a straight
                // line given by the body's travel alone.
                turned.setBasis(body->getWorldTransform().getBasis());
                const btVector3 to = turned * centre;
                btSphereShape sphere(std::max(0.5f * half, kLeastContinuousRadius));
                ContinuousSweep sweep(m_Scene, *a, from, to, getDispatchInfo().m_allowedCcdPenetration);
                // Without this the sweep would use Bullet's default group and mask rather than the
                // body's own.
                if (proxy != nullptr)
                {
                    sweep.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
                    sweep.m_collisionFilterMask = proxy->m_collisionFilterMask;
                }
                convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), sweep);
                if (sweep.hasHit())
                    fraction = std::min(fraction, float(sweep.m_closestHitFraction));
            }
            if (fraction < 1.0f)
            {
                body->setHitFraction(fraction);
                // Integrates again over the shortened time instead of blending poses, so the turn
                // is cut short as well: at a fraction of 0.25 the body makes a quarter of the
                // step's motion. Its velocity is left as it is.
                body->predictIntegratedTransform(dt * fraction, predicted);
                body->setHitFraction(0.0f);
            }
        }
        body->proceedToTransform(predicted);
    }
}
} // namespace physx
