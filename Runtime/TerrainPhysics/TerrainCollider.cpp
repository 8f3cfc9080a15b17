/*
 * Gives a terrain its PhysX collision: one height-field shape, plus static actors that carry the
 * colliders of the terrain's trees. Create first tears down whatever exists, then builds the
 * height-field shape, and only then the trees, because they copy their filters, offsets and flags
 * from that shape. Trees are grouped into the cells of a square grid with one actor per occupied
 * cell, and all these actors share the terrain's pose, so a move only has to set the same pose on
 * each. Cleanup undoes all of it and also runs when the terrain data announces its destruction.
 * The collider's node in the heightmap's user list has to be unlinked before the collider goes
 * away.
 */
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace physx;

namespace
{
const char* const kNoTrigger = "TerrainColliders can no longer act as triggers since Zelva 5.0";
const char* const kTreeActorFailed =
    "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
// Differs from the message above only in the capital of "Trees", which tells a failed shape from a
// failed actor in the log.
const char* const kTreeShapeFailed =
    "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";
// Compared for equality, not tested as a bit, so other change codes leave the collider alone.
const int kTerrainWillBeDestroyed = 256;
// The sample value that stands for the full height scale; Create divides by it to get metres per
// sample step.
const double kMaxHeightSample = 32766.0;

// The handler is registered for this class only, which is what makes the cast of the receiver
// valid. Cleanup drops the shape and the list node before the terrain data is gone.
void TerrainChanged(void* receiver, int, MessageData& data)
{
    if (data.GetInt() == kTerrainWillBeDestroyed)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}

// One usable collider of a tree prototype's prefab.
struct TreeColliderRecord
{
    int classID = 0;
    // Borrowed from the prefab; records live only as long as one run of CreateTreeColliders.
    Collider* collider = nullptr;
    // Relative to the prefab's root, before the scale of a tree is applied.
    Matrix4x4f pose;
    int layer = 0;
};

// Takes only the position from the transform; its rotation and scale do not reach the physics
// pose.
PxTransform TerrainPose(const Transform& transform)
{
    const Vector3f p = transform.GetPosition();
    return PxTransform(PxVec3(p.x, p.y, p.z), PxQuat());
}

// The product of two floats is exact in double, so rounding happens once, on the way back to
// float.
float ScaledProduct(float a, float b)
{
    return static_cast<float>(double(a) * double(b));
}

// The geometry of a prefab collider for a tree of scale e: the collider's own scale rules with
// its lossy world scale multiplied by e.
PxGeometry TreeGeometry(const TreeColliderRecord& record, const Vector3f& e)
{
    // CreateTreeColliders admits only box, capsule and sphere colliders, so the default case can
    // cast to a sphere. Another type let through there needs its own case here.
    switch (record.classID)
    {
    case 65:
    {
        const Vector3f h = static_cast<const BoxCollider*>(record.collider)->ScaledHalfExtents(e);
        return PxBoxGeometry(h.x, h.y, h.z);
    }
    case 136:
    {
        float radius, halfHeight;
        static_cast<const CapsuleCollider*>(record.collider)->ScaledDimensions(radius, halfHeight, e);
        return PxCapsuleGeometry(radius, halfHeight);
    }
    default:
        return PxSphereGeometry(static_cast<const SphereCollider*>(record.collider)->ScaledRadius(e));
    }
}

// The shapes of one tree on its cell actor; false when a shape cannot be made.
bool AddTreeShapes(PxRigidStatic& actor, const std::vector<TreeColliderRecord>& records,
                   const TreeInstance& tree, const Vector3f& local, PxMaterial* material,
                   const PxShape& terrainShape)
{
    const float w = tree.widthScale, h = tree.heightScale;
    // The width scale acts on both x and z, the height scale on y.
    const Vector3f e(w, h, w);
    for (const TreeColliderRecord& record : records)
    {
        const Vector3f m = record.pose.GetPosition();
        // A collider offset of (1, 2, 0) on a tree with width 2 and height 3, standing at local
        // (10, 0, 10), ends up at (12, 6, 10). No rotation of the tree itself enters.
        const PxVec3 t(static_cast<float>(double(local.x) + double(ScaledProduct(m.x, w))),
                       static_cast<float>(double(local.y) + double(ScaledProduct(m.y, h))),
                       static_cast<float>(double(local.z) + double(ScaledProduct(m.z, w))));
        PxShape* shape = actor.createShape(TreeGeometry(record, e), &material, 1, 0xbu);
        // Shapes made so far stay on the actor; the caller reacts by releasing all tree actors.
        if (shape == nullptr)
            return false;
        Quaternionf q;
        MatrixToQuaternion(record.pose, q);
        shape->setLocalPose(PxTransform(t, PxQuat(q.x, q.y, q.z, q.w)));
        PxFilterData simulation = terrainShape.getSimulationFilterData();
        PxFilterData query = terrainShape.getQueryFilterData();
        // Replaces the flags given at creation, so tree shapes take part in simulation and queries
        // just as the terrain does.
        shape->setFlags(terrainShape.getFlags());
        shape->setContactOffset(terrainShape.getContactOffset());
        shape->setRestOffset(terrainShape.getRestOffset());
        // Hits on a tree carry the same user pointer as hits on the terrain.
        shape->userData = terrainShape.userData;
        // The low eight bits of word0 hold the layer. Only they change, so a tree collider keeps
        // its own layer and the terrain's other filter bits: 0x1208 with layer 11 becomes 0x120B.
        simulation.word0 = (simulation.word0 & ~0xFFu) | (PxU32(record.layer) & 0xFFu);
        query.word0 = (query.word0 & ~0xFFu) | (PxU32(record.layer) & 0xFFu);
        shape->setSimulationFilterData(simulation);
        shape->setQueryFilterData(query);
    }
    return true;
}
} // namespace

TerrainCollider::TerrainCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

TerrainCollider::~TerrainCollider()
{
    // The heightmap's user list must not keep a node that lies inside a destroyed collider.
    m_HeightmapNode.RemoveFromList();
}

void TerrainCollider::InitializeClass()
{
    // Lets data saved under the old field name load into the new one.
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    Zelva::GameObject::RegisterMessageHandler(TerrainCollider::GetClassIDStatic(), kTerrainChanged,
                                              &TerrainChanged, kMessageParamInt);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

void TerrainCollider::MainThreadCleanup()
{
    m_HeightmapNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void TerrainCollider::SetIsTrigger(bool)
{
    // The argument is dropped: the call only warns and changes no state.
    WarningStringObject(kNoTrigger, 0);
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData;
}

void TerrainCollider::SetTerrainData(int32_t instanceID)
{
    // Compares IDs, so assigning the same terrain data again does not rebuild anything.
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(instanceID);
    Create(nullptr);
}

// Rounds the square root of count/64 up, by adding just under 1 and truncating, so that cells
// average at most 64 trees. 64 trees give 1, 65 give 2, 1000 give 4, and none give 0.
int TerrainCollider::TreeGridSide(size_t treeCount)
{
    const float quotient = static_cast<float>(static_cast<long double>(treeCount) / 64.0L);
    const float root = static_cast<float>(std::sqrt(static_cast<long double>(quotient)));
    return static_cast<int>(double(root) + 0.9999999403953552);
}

void TerrainCollider::Create(const Rigidbody* ignore)
{
    // Comes before every early return, so a collider that is disabled, inactive or without data
    // ends up with no shape and no trees.
    Cleanup();
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || !m_Enabled)
        return;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    PxHeightField* field = terrains->GetPhysicsHeightField(heightmap);
    if (field == nullptr)
        return;
    const Vector3f size = terrains->GetHeightmapSize(heightmap);
    // Kept for RaycastTextureCoordinate, which turns positions into fractions of the terrain: a
    // 500-unit side is stored as 0.002.
    m_InverseSize =
        Vector3f(static_cast<float>(1.0 / double(size.x)), static_cast<float>(1.0 / double(size.y)),
                 static_cast<float>(1.0 / double(size.z)));
    const Vector3f scale = heightmap.GetScale();
    // Samples are integers, so y needs a step size: a height scale of 600 gives 600/32766, about
    // 0.0183 per step. The x and z scales are the spacing of the samples.
    const PxGeometry geometry = PxHeightFieldGeometry(
        field, 0, static_cast<float>(double(scale.y) / kMaxHeightSample), scale.x, scale.z);
    FinalizeCreate(geometry, ignore);
    // Joins the heightmap's users only once a shape exists, since FinalizeCreate may leave none.
    if (m_Shape != nullptr)
        heightmap.AddPhysicsUser(m_HeightmapNode);
    // Outside play mode only the height field is built.
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders(size);
}

void TerrainCollider::CreateTreeColliders(const Vector3f& size)
{
    TerrainData* data = GetTerrainData();
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    // Trees copy the terrain shape's filters and offsets: without it they are not made.
    if (data == nullptr || physics == nullptr || scene == nullptr || m_Shape == nullptr)
        return;
    const TreeDatabase& database = data->GetTreeDatabase();
    const std::vector<TreePrototype>& prototypes = database.GetTreePrototypes();
    const std::vector<TreeInstance>& instances = database.GetInstances();

    // Has one entry per prototype, in the same order, so a tree's index selects its records
    // directly. Prototypes without a prefab or usable colliders keep an empty entry.
    std::vector<std::vector<TreeColliderRecord>> records(prototypes.size());
    bool any = false;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        Zelva::GameObject* prefab = prototypes[i].prefab;
        if (prefab == nullptr)
            continue;
        Transform* root = prefab->QueryComponentTransform();
        std::vector<Zelva::Component*> colliders;
        GetComponentsInHierarchy(*prefab, Collider::GetClassIDStatic(), colliders);
        for (Zelva::Component* component : colliders)
        {
            Collider* collider = static_cast<Collider*>(component);
            if (!collider->GetEnabled() || !collider->GetGameObject().IsActiveIgnoreImplicitPrefab())
                continue;
            const int classID = collider->GetClassID();
            if (classID != BoxCollider::GetClassIDStatic() && classID != SphereCollider::GetClassIDStatic() &&
                classID != CapsuleCollider::GetClassIDStatic())
            {
                // Long class names are cut off to fit; snprintf always terminates the string.
                char message[256];
                std::snprintf(message, sizeof(message),
                              "TerrainCollider: %s is not supported on terrain at the moment.",
                              collider->GetClassName());
                WarningStringObject(message, prefab->GetInstanceID());
                continue;
            }
            TreeColliderRecord record;
            record.classID = classID;
            record.collider = collider;
            // A collider whose pose relative to the root cannot be computed is left out without a
            // warning.
            if (root == nullptr || !collider->CalculateLocalMatrixRelativeTo(*root, record.pose))
                continue;
            record.layer = static_cast<int>(collider->GetGameObject().GetLayer());
            records[i].push_back(record);
            any = true;
        }
    }
    // Returns before the grid is allocated when no prototype has a usable collider.
    if (!any)
        return;

    const int side = TreeGridSide(instances.size());
    const size_t cells = size_t(side) * size_t(side);
    // Slots start out null and get an actor when the first tree with colliders falls into them, so
    // empty cells cost no actor.
    m_TreeActors.assign(cells, nullptr);
    Transform* transform = m_GameObject->QueryComponentTransform();
    // Cell actors do not sit at their cells: each takes the terrain's pose, and the trees' offsets
    // go into the shapes.
    const PxTransform cellPose = TerrainPose(*transform);
    PxMaterial* material = ResolveMaterial();
    if (material == nullptr)
    {
        PxMaterial* first = nullptr;
        // With no material resolved, the first one registered with the SDK stands in; if there is
        // none either, no trees are made.
        if (physics->getMaterials(&first, 1, 0) == 1)
            material = first;
    }
    if (material == nullptr)
    {
        ReleaseTreeActors();
        return;
    }
    for (const TreeInstance& tree : instances)
    {
        // An index outside the prototypes has no colliders.
        if (tree.index < 0 || size_t(tree.index) >= records.size() || records[size_t(tree.index)].empty())
            continue;
        const Vector3f& p = tree.position;
        // Positions are fractions of the terrain. With side 4, x 0.6 and z 0.3 give column 2, row
        // 1 and cell 6. An x of exactly 1 counts into the next row, which affects only the
        // grouping, as the cell plays no part in where the shapes go.
        const double row = std::trunc(double(p.z) * double(side));
        const double column = std::trunc(double(p.x) * double(side));
        double cell = double(side) * row + column;
        // The negated test also sends NaN to cell 0. Both clamps must come before the cast,
        // because converting an out-of-range double to an integer is undefined; z = 1 with side 4
        // gives at least 16 and is cut to 15.
        if (!(cell >= 0.0))
            cell = 0.0;
        if (cell > double(cells - 1))
            cell = double(cells - 1);
        // A reference to the slot, so the actor created below is stored in the grid and
        // ReleaseTreeActors can find it.
        PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(cellPose);
            if (actor == nullptr)
            {
                ErrorStringObject(kTreeActorFailed, GetInstanceID());
                // All or nothing: one failure removes the trees of every cell, while the terrain's
                // own shape stays.
                ReleaseTreeActors();
                return;
            }
            scene->addActor(*actor);
        }
        // Turns fractions into units from the terrain's origin: x 0.6 on a 500-unit side is 300.
        const Vector3f local(ScaledProduct(p.x, size.x), ScaledProduct(p.y, size.y),
                             ScaledProduct(p.z, size.z));
        if (!AddTreeShapes(*actor, records[size_t(tree.index)], tree, local, material, *m_Shape))
        {
            ErrorStringObject(kTreeShapeFailed, 0);
            ReleaseTreeActors();
            return;
        }
    }
}

void TerrainCollider::ReleaseTreeActors()
{
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
        {
            // The manager has to forget the shapes while their pointers are still valid, as
            // releasing the actor destroys the shapes it owns.
            if (PhysicsManager* manager = GetPhysicsManager())
            {
                const PxU32 count = actor->getNbShapes();
                std::vector<PxShape*> shapes(count);
                actor->getShapes(shapes.data(), count);
                for (PxShape* shape : shapes)
                    manager->ForgetShape(shape);
            }
            actor->release();
        }
    // Swapping with an empty vector gives the memory back too, which clear() would not do.
    std::vector<PxRigidStatic*>().swap(m_TreeActors);
}

// Also runs at the start of Create, so it has to cope with a collider that has nothing built.
void TerrainCollider::Cleanup()
{
    Super::Cleanup();
    ReleaseTreeActors();
    m_HeightmapNode.RemoveFromList();
}

void TerrainCollider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    if (transform == nullptr)
        return;
    const PxTransform pose = TerrainPose(*transform);
    m_Shape->getActor()->setGlobalPose(pose, true);
    // Tree offsets are stored relative to the terrain, so the terrain's own pose is right for each
    // cell actor.
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

void TerrainCollider::TransformChanged(uint32_t mask)
{
    // The mask is not examined here, so any kind of transform change sets the pose again.
    Super::TransformChanged(mask);
    if (m_Shape != nullptr)
        UpdateStaticActorPose();
}

// Maps x to u and z to v: with the terrain at x 100 and 500 wide, a hit at x 350 gives 0.5. Height
// is ignored, results are not clamped, and m_InverseSize must come from an earlier Create.
bool TerrainCollider::RaycastTextureCoordinate(const Vector3f& point, Vector2f& out) const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    out = Vector2f((point.x - position.x) * m_InverseSize.x, (point.z - position.z) * m_InverseSize.z);
    return true;
}

namespace
{
MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    TerrainData* data = ScriptingSelf<TerrainCollider>(self).GetTerrainData();
    return data != nullptr ? Scripting::ScriptingWrapperFor(data) : nullptr;
}
void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* value)
{
    TerrainCollider& collider = ScriptingSelf<TerrainCollider>(self);
    // Null travels as instance ID 0. If the ID changes, the shape and trees are torn down and
    // rebuilt at once.
    collider.SetTerrainData(value != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(value) : 0);
}

#define TERRAIN_COLLIDER_BINDINGS(X)                                                                         \
    X("ZelvaEngine.TerrainCollider::get_terrainData", TerrainCollider_get_terrainData)                       \
    X("ZelvaEngine.TerrainCollider::set_terrainData", TerrainCollider_set_terrainData)
ZELVA_DEFINE_BINDING_TABLE(kTerrainColliderBindings, TERRAIN_COLLIDER_BINDINGS)
#undef TERRAIN_COLLIDER_BINDINGS

void RegisterTerrainColliderOnly()
{
    // The parent class must be known before TerrainCollider registers, whichever of the two is
    // reached first.
    if (Object::ClassIDToRTTI(Collider::GetClassIDStatic()) == nullptr)
        Collider::RegisterClass();
    TerrainCollider::RegisterClass();
}
} // namespace

void RegisterTerrainColliderClass()
{
    // Only hands over callbacks; the class itself is registered when the class system runs them.
    // InitializeClass then installs the rename and the terrain message handler.
    RegisterInitializeClassCallback(TerrainCollider::GetClassIDStatic(), &RegisterTerrainColliderOnly,
                                    &TerrainCollider::InitializeClass, nullptr,
                                    &TerrainCollider::CleanupClass);
}

void RegisterTerrainPhysicsBindings()
{
    RegisterBindingTable(kTerrainColliderBindings);
}
