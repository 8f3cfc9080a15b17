/*
 * Simulates a skinned mesh as a PhysX cloth and puts the result back into the skinned vertices.
 * Initialize welds the mesh into particles, cooks a fabric and makes the kit cloth; m_VertexMap
 * then leads from each mesh vertex to its particle. For each hand-off ProcessSkinnedVertices turns
 * the skinned positions and normals into constraints on the particles and remembers the buffers,
 * and WriteBack later copies the simulated positions into those same buffers. LateUpdate feeds
 * accelerations and advances the fade between skinned and simulated shape. Particles, colliders
 * and constraints are all expressed in the frame of the root bone, with its scale already applied.
 */
#include "Runtime/Physics/Cloth.h"

#include "Platform/PhysicsKit/PxCloth.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace physx;

namespace
{
// Stands for "no limit" in the coefficients. Distances are compared with it before they are
// scaled, because multiplying it by a scale above 1 would overflow to infinity.
const float kLargestFloat = 3.4028235e38f;

// The cloth module's own generator for the random acceleration.
Rand& ClothRand()
{
    // Built on first use and shared by all cloths, so the values one cloth draws depend on how
    // many draws came before.
    static Rand generator(0);
    return generator;
}

PxVec3 ClothVec(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
PxTransform ClothPose(const Transform& transform)
{
    const Vector3f p = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    return PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w));
}

// Clamps to [0, 1] with the setters' messages; a value that is not a number (a stored or
// scripted NaN) counts as below the range.
float ClampUnit(float value, int instanceID)
{
    if (!(value >= 0.0f))
    {
        ErrorStringObject("value must be greater than or equal to 0", instanceID);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorStringObject("value must be smaller than or equal to 1", instanceID);
        return 1.0f;
    }
    return value;
}
// There is no upper bound here, so infinity passes. The negated comparison also catches a value
// that is not a number and turns it into 0.
float ClampNonNegative(float value, int instanceID)
{
    if (!(value >= 0.0f))
    {
        ErrorStringObject("value must be greater than or equal to 0", instanceID);
        return 0.0f;
    }
    return value;
}
} // namespace

// The defaults are the same as those in Reset; a change to one belongs in the other too.
Cloth::Cloth(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_StretchingStiffness(1.0f), m_BendingStiffness(0.0f), m_UseTethers(true),
      m_UseGravity(true), m_Damping(0.0f), m_ExternalAcceleration(0.0f, 0.0f, 0.0f),
      m_RandomAcceleration(0.0f, 0.0f, 0.0f), m_WorldVelocityScale(0.5f), m_WorldAccelerationScale(1.0f),
      m_Friction(0.5f), m_CollisionMassScale(0.0f), m_UseContinuousCollision(true),
      m_UseVirtualParticles(true), m_SolverFrequency(120), m_SleepThreshold(0.1f),
      m_PreviousRootPosition(0.0f, 0.0f, 0.0f), m_BoundsCenter(0.0f, 0.0f, 0.0f),
      m_BoundsExtents(0.0f, 0.0f, 0.0f), m_LateUpdateNode(this)
{
}

Cloth::~Cloth()
{
    // The game object and its renderer may be gone already: only the kit's objects are freed.
    ReleaseKitCloth();
}

// Values are taken as stored, without range checks; AwakeFromLoad clamps them afterwards through
// ApplyAllSettings. The order is the stored layout, and the runs of bools are followed by an
// alignment so that the next field starts at an even place.
template <class TransferFunction> void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Cloth)

void Cloth::Reset()
{
    Super::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
    m_Coefficients.clear();
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
}

SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    return m_GameObject != nullptr ? m_GameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// The root bone's frame is the one the cloth is simulated in. Without a renderer or a root bone
// the object's own transform takes its place; without a game object the result is null.
Transform* Cloth::GetRootBone() const
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Transform* root = renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
    if (root == nullptr && m_GameObject != nullptr)
        root = m_GameObject->QueryComponentTransform();
    return root;
}

// --- settings --------------------------------------------------------------------------------

void Cloth::ApplyBending()
{
    if (m_KitCloth == nullptr)
        return;
    // The present configuration is read first so that changing the stiffness leaves its other
    // fields alone.
    PxClothStretchConfig config = m_KitCloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_KitCloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::ApplyStretching()
{
    if (m_KitCloth == nullptr)
        return;
    // Stretch along and across the fabric are separate phases in the kit, and both get the same
    // stiffness.
    for (PxClothFabricPhaseType::Enum phase :
         {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
    {
        PxClothStretchConfig config = m_KitCloth->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_KitCloth->setStretchConfig(phase, config);
    }
}

void Cloth::ApplyTethers()
{
    // Tethers hold free particles to fixed ones, so with nothing fixed their stiffness is 0
    // whatever the setting says. m_Pinned comes from Initialize, so this has to run after the
    // particles were sorted into fixed and free.
    if (m_KitCloth != nullptr)
        m_KitCloth->setTetherConfig(PxClothTetherConfig(m_UseTethers && m_Pinned ? 1.0f : 0.0f, 1.0f));
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampUnit(value, GetInstanceID());
    ApplyBending();
}

void Cloth::SetStretchingStiffness(float value)
{
    if (!(value > 0.0f))
    {
        ErrorStringObject("value must be greater than 0", GetInstanceID());
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        ErrorStringObject("value must be smaller than or equal to 1", GetInstanceID());
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    ApplyStretching();
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampUnit(value, GetInstanceID());
    if (m_KitCloth != nullptr)
        m_KitCloth->setDampingCoefficient(PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetUseGravity(bool value)
{
    // Only a real change marks the cloth for waking in LateUpdate. ApplyAllSettings passes the
    // stored value back in, and that must not count as a change.
    if (value != m_UseGravity)
        m_Dirty = true;
    m_UseGravity = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (value != m_ExternalAcceleration)
        m_Dirty = true;
    // Nothing is sent to the kit here: LateUpdate adds up the acceleration afresh and reads this
    // field then.
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value != m_RandomAcceleration)
        m_Dirty = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (value != m_WorldVelocityScale)
        m_Dirty = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampUnit(value, GetInstanceID());
    if (m_KitCloth != nullptr)
        m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClampNonNegative(value, GetInstanceID());
    if (m_KitCloth != nullptr)
        m_KitCloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    ApplyVirtualParticles();
}

void Cloth::ApplyVirtualParticles()
{
    // Gives each triangle one extra collision point at its centre. An entry is four indices, three
    // particles and the number of a weight set, so two triangles (6 indices) give 8 values and a
    // count of 2. When the option is off the empty list removes the points.
    if (m_KitCloth == nullptr)
        return;
    std::vector<PxU32> indices;
    if (m_UseVirtualParticles)
    {
        indices.reserve(m_Triangles.size() / 3 * 4);
        for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
        {
            indices.push_back(m_Triangles[t]);
            indices.push_back(m_Triangles[t + 1]);
            indices.push_back(m_Triangles[t + 2]);
            // Picks weight set 0, the only one passed below, which weighs the three corners
            // equally.
            indices.push_back(0);
        }
    }
    const PxVec3 weights(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    m_KitCloth->setVirtualParticles(PxU32(indices.size() / 4), indices.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    if (value == 0)
    {
        ErrorStringObject("value must be greater than or equal to 1", GetInstanceID());
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClampNonNegative(value, GetInstanceID());
    if (m_KitCloth != nullptr)
        m_KitCloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    // Copies as many elements as the cloth holds now, so the caller's array must have at least
    // that many. A null array, or a cloth whose coefficients are not sized yet, leaves everything
    // as it was. The next hand-off reads the new distances.
    if (coefficients != nullptr && !m_Coefficients.empty())
        std::memcpy(m_Coefficients.data(), coefficients,
                    m_Coefficients.size() * sizeof(ClothConstrainCoefficients));
}

void Cloth::ApplyAllSettings()
{
    // Each stored value goes through its own setter, which clamps it and passes it to the kit.
    // Without a kit cloth only the clamping remains, which is what freshly loaded values need.
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    ApplyTethers();
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// --- life cycle ------------------------------------------------------------------------------

void Cloth::ReleaseKitCloth()
{
    if (m_KitCloth == nullptr)
        return;
    // The fabric is fetched while the cloth still exists, and released after the cloth that uses
    // it.
    PxClothFabric* fabric = m_KitCloth->getFabric();
    m_KitCloth->release();
    fabric->release();
    m_KitCloth = nullptr;
}

void Cloth::ClearWriteBackTargets()
{
    // The targets point into buffers this class does not own. Once they are cleared WriteBack does
    // nothing until the next hand-off sets them again.
    m_TargetPositions = m_TargetNormals = nullptr;
}

void Cloth::Release()
{
    ReleaseKitCloth();
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    m_Spheres.clear();
    m_Capsules.clear();
    m_TargetPositions = m_TargetNormals = nullptr;
}

void Cloth::Initialize()
{
    // Starting from nothing lets this be called again for a new mesh. Each early return below
    // leaves m_KitCloth null, which the other methods take as "not simulated".
    Release();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* root = GetRootBone();
    m_PreviousRootPosition = root->GetPosition();
    // Coefficients belong to particles, so those of another mesh or another vertex count mean
    // nothing and are dropped. An id of 0 means nothing was built yet: the loaded coefficients are
    // kept.
    if (m_MeshID != 0 && (m_MeshID != mesh->GetInstanceID() || mesh->GetVertexCount() != m_MappedVertexCount))
        m_Coefficients.clear();
    // Noted before the steps that can fail, so LateUpdate does not try the same unusable mesh
    // again in each frame.
    m_MeshID = mesh->GetInstanceID();

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    const uint32_t vertexCount = mesh->GetVertexCount();
    bool extracted = ExtractCollisionTriangles(*mesh, positions, indices, remap);
    // Unwelded vertices map to themselves; past 65535 particles the 16-bit map would wrap.
    if (extracted && remap.size() != vertexCount)
    {
        remap.resize_uninitialized(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            remap[i] = uint16_t(i);
    }
    // The map and the indices are 16 bits wide: 65536 vertices still fit, as the last one is
    // 65535. An identity map that wrapped in the loop above is rejected here, before anything is
    // stored from it.
    if (!extracted || positions.size() > kMaxParticles || vertexCount > 65536u || indices.size() < 3)
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    m_Positions.assign(positions.begin(), positions.end());
    m_Triangles.assign(indices.begin(), indices.end());
    m_VertexMap.assign(remap.begin(), remap.end());
    m_MappedVertexCount = vertexCount;
    // Welding can make two corners of a triangle the same particle. Such a triangle is overwritten
    // by the last one and the list shortened; t stays where it is so that the moved triangle is
    // tested too. With four triangles and the second one collapsed, the fourth takes its place and
    // three remain.
    for (size_t t = 0; t + 2 < m_Triangles.size();)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a == b || b == c || a == c)
        {
            std::copy(m_Triangles.end() - 3, m_Triangles.end(), m_Triangles.begin() + t);
            m_Triangles.resize(m_Triangles.size() - 3);
        }
        else
            t += 3;
    }
    RecomputeNormals();

    PxScene* scene = GetOrCreateClothScene();
    if (scene == nullptr)
        return;
    const Quaternionf rootRotation = root->GetRotation();
    const PxVec3 sceneGravity = scene->getGravity();
    // The particles live in the root's frame, so the gravity given to the fabric must too. With
    // the root turned half round about x, a scene gravity of (0, -9.81, 0) becomes (0, 9.81, 0).
    const Vector3f gravity =
        RotateVectorByQuat(Inverse(rootRotation), Vector3f(sceneGravity.x, sceneGravity.y, sceneGravity.z));

    // Missing elements are added with their unlimited defaults, so a cloth without stored
    // coefficients is free everywhere.
    m_Coefficients.resize(m_Positions.size());
    const Matrix3x3f scale = root->GetWorldScale();
    std::vector<PxClothParticle> particles(m_Positions.size());
    m_Pinned = false;
    bool anyFree = false;
    for (size_t i = 0; i < m_Positions.size(); ++i)
    {
        // The kit's pose has a position and a rotation but no scale, so the scale is worked into
        // the particles themselves.
        m_Positions[i] = scale.MultiplyPoint3(m_Positions[i]);
        // A particle that may not leave its skinned place gets the inverse weight 0, which PhysX
        // treats as immovable. The distance 0 is fixed; 0.01 is already free.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = PxClothParticle(ClothVec(m_Positions[i]), free ? 1.0f : 0.0f);
        m_Pinned |= !free;
        anyFree |= free;
    }
    // With every particle fixed there is nothing to simulate, and the mesh keeps its plain
    // skinning.
    if (!anyFree)
    {
        LogStringObject("All cloth particles are fixed so the Cloth component is not initialized",
                        GetInstanceID());
        return;
    }
    PxClothMeshDesc desc;
    desc.points.count = PxU32(particles.size());
    desc.points.stride = sizeof(PxClothParticle);
    // Positions and inverse weights lie side by side in one array, so both descriptions use the
    // particle's size as their stride.
    desc.points.data = &particles[0].pos;
    desc.invMasses.count = PxU32(particles.size());
    desc.invMasses.stride = sizeof(PxClothParticle);
    desc.invMasses.data = &particles[0].invWeight;
    desc.triangles.count = PxU32(m_Triangles.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = m_Triangles.data();
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    PxClothFabric* fabric = PxClothFabricCreate(*GetPhysicsSDK(), desc, ClothVec(gravity), true);
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    // The cloth takes a reference of its own; ours is given back by Release after the cloth's.
    m_KitCloth = GetPhysicsSDK()->createCloth(PxTransform(), *fabric, particles.data(), 0);
    if (m_KitCloth == nullptr)
    {
        // No cloth took the fabric over, so it is given back here; ReleaseKitCloth could not find
        // it.
        fabric->release();
        return;
    }
    m_KitCloth->userData = this;
    UpdateColliders();
    scene->addActor(*m_KitCloth);
    // Made with an identity pose: the next hand-off seeds the particles from the skinned pose
    // and puts the cloth at the root's pose, so that its first step does not take the way from
    // the origin to the root for motion of its frame (a cloth built again on activation or for
    // a new mesh would be thrown by it).
    m_Reseed = true;
    m_TargetPositions = m_TargetNormals = nullptr;
    StoreBounds();
    // Comes last because the setters reach the kit only through m_KitCloth, and the tethers and
    // virtual particles need m_Pinned and m_Triangles.
    ApplyAllSettings();
}

void Cloth::StoreBounds()
{
    // Needs a kit cloth. Corners (1, 0, 0) and (3, 4, 2) give the centre (2, 2, 1) and the half
    // sizes (1, 2, 1).
    const PxBounds3 bounds = m_KitCloth->getWorldBounds(1.0f);
    const Vector3f low(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
    const Vector3f high(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
    m_BoundsCenter = (low + high) * 0.5f;
    m_BoundsExtents = (high - low) * 0.5f;
}

void Cloth::RecomputeNormals()
{
    // Works from m_Positions, so these must be up to date before the call. There is one normal for
    // each particle, shared by all vertices welded into it.
    m_Normals.assign(m_Positions.size(), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= m_Positions.size() || b >= m_Positions.size() || c >= m_Positions.size())
            continue;
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles weigh more in the sum.
        const Vector3f n = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        m_Normals[a] += n;
        m_Normals[b] += n;
        m_Normals[c] += n;
    }
    for (Vector3f& n : m_Normals)
    {
        const float length = Magnitude(n);
        // Opposed or tiny triangles can sum to almost nothing; the normal then becomes zero
        // instead of being divided by a length near 0.
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void Cloth::SizeCoefficients()
{
    // New elements are unlimited (the element's defaults: the largest float for both).
    if (m_KitCloth != nullptr && m_Coefficients.size() != m_KitCloth->getNbParticles())
        m_Coefficients.resize(m_KitCloth->getNbParticles());
}

void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs before the branches so that the loaded values are clamped even when no cloth is built
    // now.
    ApplyAllSettings();
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        Release();
    else if (m_KitCloth != nullptr)
    {
        m_Dirty = true;
        // Added at run time, the cloth was built when it was attached and then reset, which
        // emptied its coefficients: they are sized again here, before the first frame.
        SizeCoefficients();
    }
    else
        Initialize();
    // The count starts over at each load, and a disabled component holds one pause. SetEnabled
    // takes that one away when it is switched on.
    m_PauseCount = 0;
    if (!GetEnabled())
        ChangePauseCount(1);
}

void Cloth::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Release();
}

void Cloth::AddToManager()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
}

void Cloth::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::ChangePauseCount(int delta)
{
    // Counts the reasons to stand still; the cloth runs at 0. The floor means that a resume too
    // many is forgotten rather than saved up against the next pause.
    m_PauseCount = std::max(0, m_PauseCount + delta);
    if (m_KitCloth == nullptr)
        return;
    if (m_PauseCount != 0 && !m_KitCloth->isSleeping())
    {
        // Remembers that the sleep was imposed here. A cloth that had already come to rest by
        // itself is not marked, so ending the pause does not stir it.
        m_ForcedAsleep = true;
        m_KitCloth->putToSleep();
    }
    else if (m_PauseCount == 0 && m_ForcedAsleep)
    {
        m_ForcedAsleep = false;
        m_KitCloth->wakeUp();
    }
}

void Cloth::SetEnabled(bool enabled)
{
    // Repeated calls must stop here, or the pause count would drift away from the enabled state.
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    ChangePauseCount(enabled ? -1 : 1);
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    if (enabled)
    {
        // The cloth starts at the skinned shape and takes over within 0.1 seconds. Reseeding and
        // the fresh root position keep whatever the object did while disabled from reaching the
        // cloth as a sudden motion.
        m_FadeWeight = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeDuration = 0.1f;
        m_Reseed = true;
        renderer->SetCloth(this);
        m_PreviousRootPosition = GetRootBone()->GetPosition();
    }
    else if (renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    // Enabling comes first because SetEnabled writes its own fade time, which is replaced below.
    // Fading out leaves the component enabled; LateUpdate disables it when the weight reaches 0.
    // Enabling again during that fade goes on from the present weight.
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_FadeTarget = enabled ? 1.0f : 0.0f;
    m_FadeDuration = interpolationTime;
}

void Cloth::ClearTransformMotion()
{
    Transform* root = GetRootBone();
    if (root == nullptr)
        return;
    // The global pose places the cloth at once, while the target pose used in
    // ProcessSkinnedVertices is moved towards and drags the particles along. With the root
    // position noted as well, a teleport adds no air drag either.
    if (m_KitCloth != nullptr)
        m_KitCloth->setGlobalPose(ClothPose(*root));
    m_PreviousRootPosition = root->GetPosition();
}

void Cloth::LateUpdate()
{
    // A cloth whose renderer was given its mesh after the cloth was made has no kit cloth, and
    // no hand-off need reach it (batch mode feeds only the cloths of the cloth scene, and
    // without one nothing is handed off): it is built here, once for each mesh the renderer
    // is given, before its first step.
    if (m_KitCloth == nullptr)
        if (SkinnedMeshRenderer* renderer = GetRenderer())
            if (Mesh* mesh = renderer->GetMesh(); mesh != nullptr && mesh->GetInstanceID() != m_MeshID)
                Initialize();
    Transform* root = GetRootBone();
    const TimeManager* time = GetTimeManager();
    if (m_KitCloth != nullptr && root != nullptr)
    {
        Vector3f acceleration =
            m_ExternalAcceleration + RandomPointInsideBox(ClothRand(), m_RandomAcceleration);
        const Vector3f position = root->GetPosition();
        // Air drag against the root's motion, growing with the square of its speed. A move of 0.1
        // along x in 0.02 seconds gives v = -5 and, at a scale of 0.5, an acceleration of -5 * 5 *
        // 0.5 = -12.5. A cloth with nothing fixed gets none.
        if (m_Pinned)
        {
            const float inverse = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
            const Vector3f v = (m_PreviousRootPosition - position) * inverse;
            acceleration += v * Magnitude(v) * m_WorldVelocityScale;
        }
        // Updated for unpinned cloths too, so that the difference always covers the time since the
        // last update here.
        m_PreviousRootPosition = position;
        m_KitCloth->setExternalAcceleration(ClothVec(acceleration));
    }
    if (m_FadeWeight != m_FadeTarget)
    {
        // A fade time of 0 jumps straight to the target and avoids the division below.
        if (m_FadeDuration == 0.0f)
            m_FadeWeight = m_FadeTarget;
        else
        {
            // With a fade time of 0.1 and frames of 0.02 seconds the weight moves by 0.2, so a
            // full fade takes five frames. The min and max stop it exactly on the target, which
            // the comparisons with 0 and with the target rely on.
            const float step = (time != nullptr ? time->GetDeltaTime() : 0.0f) / m_FadeDuration;
            m_FadeWeight = m_FadeWeight < m_FadeTarget ? std::min(m_FadeTarget, m_FadeWeight + step)
                                                       : std::max(m_FadeTarget, m_FadeWeight - step);
        }
        if (m_FadeWeight == 0.0f && m_FadeTarget == 0.0f)
            SetEnabled(false);
    }
    // A paused cloth is not woken by a changed setting. The mark can still be cleared below,
    // because ending the pause wakes the cloth anyway.
    if (m_KitCloth != nullptr && m_Dirty && !m_ForcedAsleep)
        m_KitCloth->wakeUp();
    m_Dirty = false;
}

// --- colliders -------------------------------------------------------------------------------

void Cloth::BuildCollisionSpheres()
{
    m_Spheres.clear();
    m_Capsules.clear();
    m_UniqueSpheres.clear();
    Transform* root = GetRootBone();
    if (root == nullptr)
        return;
    // A sphere used in several pairs gets a single index. The pairs (A, B) and (B, C) give the
    // spheres 0, 1, 2 and the capsules 0-1 and 1-2. A linear search is enough for such short
    // lists.
    auto indexOf = [this](SphereCollider* sphere) -> int
    {
        for (size_t i = 0; i < m_UniqueSpheres.size(); ++i)
            if (m_UniqueSpheres[i] == sphere)
                return int(i);
        m_UniqueSpheres.push_back(sphere);
        return int(m_UniqueSpheres.size() - 1);
    };
    for (const ClothSpherePair& pair : m_SphereColliders)
    {
        SphereCollider* first = pair.first;
        SphereCollider* second = pair.second;
        const int a = first != nullptr ? indexOf(first) : -1;
        const int b = second != nullptr ? indexOf(second) : -1;
        // A pair with one half missing, or with the same sphere twice, collides as a plain sphere
        // without a capsule.
        if (a >= 0 && b >= 0 && a != b)
        {
            m_Capsules.push_back(uint32_t(a));
            m_Capsules.push_back(uint32_t(b));
        }
    }
    // Leaves the scale out because the particles already carry it; centres and radii stay in world
    // lengths.
    const Matrix4x4f toRoot = root->GetWorldToLocalMatrixNoScale();
    // One entry must be added for each unique sphere, in the same order, as the capsules above
    // refer to them by index. That is why a sphere without a game object falls back to its raw
    // centre instead of being skipped.
    for (SphereCollider* sphere : m_UniqueSpheres)
    {
        const Transform* transform = sphere->GetGameObjectPtr() != nullptr
                                         ? sphere->GetGameObjectPtr()->QueryComponentTransform()
                                         : nullptr;
        const Vector3f world =
            transform != nullptr ? transform->TransformPoint(sphere->GetCenter()) : sphere->GetCenter();
        m_Spheres.push_back({toRoot.MultiplyPoint3(world), sphere->ScaledRadius()});
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference;
        if (capsule == nullptr || capsule->GetGameObjectPtr() == nullptr)
            continue;
        const Transform* transform = capsule->GetGameObjectPtr()->QueryComponentTransform();
        if (transform == nullptr)
            continue;
        float radius = 0.0f, halfHeight = 0.0f;
        capsule->ScaledDimensions(radius, halfHeight);
        Matrix4x4f pose;
        capsule->GetGlobalMatrix(*transform, pose);
        // A capsule collider becomes two spheres of its own, at the ends of its pose's x axis,
        // joined by one capsule. After three unique spheres the first collider takes the indices 3
        // and 4.
        const uint32_t n = uint32_t(m_Spheres.size());
        m_Spheres.push_back(
            {toRoot.MultiplyPoint3(pose.MultiplyPoint3(Vector3f(-halfHeight, 0.0f, 0.0f))), radius});
        m_Spheres.push_back(
            {toRoot.MultiplyPoint3(pose.MultiplyPoint3(Vector3f(halfHeight, 0.0f, 0.0f))), radius});
        m_Capsules.push_back(n);
        m_Capsules.push_back(n + 1);
    }
}

void Cloth::UpdateColliders()
{
    BuildCollisionSpheres();
    if (m_KitCloth == nullptr)
        return;
    std::vector<PxClothCollisionSphere> spheres;
    for (const Sphere& s : m_Spheres)
        spheres.push_back(PxClothCollisionSphere{ClothVec(s.centre), s.radius});
    // PhysX cloth takes at most 32 collision spheres. Those beyond are left out, and so is a
    // capsule that needs one of them: joining 31 and 32 is dropped, joining 30 and 31 stays.
    const PxU32 count = PxU32(std::min<size_t>(spheres.size(), 32));
    m_KitCloth->setCollisionSpheres(spheres.data(), count);
    for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
        if (m_Capsules[c] < count && m_Capsules[c + 1] < count)
            m_KitCloth->addCollisionCapsule(m_Capsules[c], m_Capsules[c + 1]);
}

// --- per frame -------------------------------------------------------------------------------

void Cloth::ProcessSkinnedVertices(uint8_t* positions, uint8_t* normals, int stride, bool writeBack)
{
    // Hands one frame's skinned vertices to the kit. The positions are expected in the root's
    // frame; the normals may be null, which skips the separation constraints. Both are read with
    // the same stride in bytes.
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || positions == nullptr || stride < int(sizeof(Vector3f)))
        return;
    // The renderer may have been given another mesh since the cloth was built, and the old vertex
    // map would not fit it.
    if (mesh->GetInstanceID() != m_MeshID || mesh->GetVertexCount() != m_MappedVertexCount)
        Initialize();
    if (m_KitCloth == nullptr)
        return;
    SizeCoefficients();
    Transform* root = GetRootBone();
    const PxTransform rootPose = ClothPose(*root);
    // The frame moves to this pose during the next step, which is how the root's motion reaches
    // the particles as inertia.
    m_KitCloth->setTargetPose(rootPose);
    auto skinned = [&](uint32_t vertex)
    {
        Vector3f p;
        std::memcpy(&p, positions + size_t(vertex) * size_t(stride), sizeof(p));
        return p;
    };
    const uint32_t vertexCount = std::min<uint32_t>(m_MappedVertexCount, uint32_t(m_VertexMap.size()));
    if (m_Reseed || !IsWorldPlaying())
    {
        m_Reseed = false;
        // The present particles are taken as the base so that their inverse weights survive; only
        // the positions are replaced.
        std::vector<PxClothParticle> particles(m_KitCloth->getNbParticles());
        if (PxClothParticleData* data = m_KitCloth->lockParticleData())
        {
            std::copy(data->particles, data->particles + particles.size(), particles.begin());
            data->unlock();
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (m_VertexMap[v] < particles.size())
                particles[m_VertexMap[v]].pos = ClothVec(skinned(v));
        // The same array is given as present and as previous positions, so the particles start
        // without speed. The global pose and the cleared interpolation keep the old place and the
        // old constraints out of the next step.
        m_KitCloth->setParticles(particles.data(), particles.data());
        m_KitCloth->setGlobalPose(rootPose);
        m_KitCloth->clearInterpolation();
    }

    const Vector3f lossy = root->GetWorldScaleLossy();
    // A radius can take only one scale, so the mean of the three axes is used: (1, 2, 3) gives 2,
    // and a distance of 0.5 becomes 1.
    const float k = (lossy.x + lossy.y + lossy.z) / 3.0f;
    const size_t particleCount = m_KitCloth->getNbParticles();
    // A particle no vertex reaches is left unlimited, never held at a default place.
    PxClothParticleMotionConstraint unlimited;
    unlimited.radius = kLargestFloat;
    std::vector<PxClothParticleMotionConstraint> motion(particleCount, unlimited);
    bool motionUsed = false;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t p = m_VertexMap[v];
        if (p >= particleCount || p >= m_Coefficients.size())
            continue;
        float radius = m_Coefficients[p].maxDistance;
        if (radius < kLargestFloat)
        {
            radius *= k;
            motionUsed = true;
        }
        // The particle may stray this far from its skinned place. When several vertices share a
        // particle, the last one decides the centre.
        motion[p] = PxClothParticleMotionConstraint{ClothVec(skinned(v)), radius};
    }
    // During a fade the constraints are sent even if all are unlimited, because WriteBack takes
    // the skinned positions to blend with from them. Otherwise unlimited constraints are removed.
    if (motionUsed || m_FadeWeight != 1.0f)
        m_KitCloth->setMotionConstraints(motion.data());
    else if (m_KitCloth->getNbMotionConstraints() != 0)
        m_KitCloth->setMotionConstraints(nullptr);

    if (normals != nullptr)
    {
        const float L = Magnitude(mesh->GetLocalAABB().GetExtent());
        std::vector<PxClothParticleSeparationConstraint> separation(particleCount);
        bool separationUsed = false;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint16_t p = m_VertexMap[v];
            if (p >= particleCount || p >= m_Coefficients.size())
                continue;
            const float m = m_Coefficients[p].maxDistance;
            const float c = m_Coefficients[p].collisionSphereDistance;
            // Keeps a particle from sinking further than c behind its skinned place, using a
            // sphere behind the surface. At scale 1, m = 0.5, c = 0.1 and L = 3 give R = 1 and a
            // centre 1.1 behind the vertex, so the sphere's surface ends 0.1 behind it. Taking the
            // smaller of 2m and L gives an unlimited m a finite radius.
            float R = std::min(2.0f * m, L);
            Vector3f n;
            std::memcpy(&n, normals + size_t(v) * size_t(stride), sizeof(n));
            const Vector3f centre = skinned(v) - n * (c + R);
            // An unlimited c does not count as use; if no particle has a limit here, no separation
            // constraints are kept.
            if (c + R < kLargestFloat)
            {
                R *= k;
                separationUsed = true;
            }
            separation[p] = PxClothParticleSeparationConstraint{ClothVec(centre), R};
        }
        if (separationUsed)
            m_KitCloth->setSeparationConstraints(separation.data());
        else if (m_KitCloth->getNbSeparationConstraints() != 0)
            m_KitCloth->setSeparationConstraints(nullptr);
    }

    // Only the addresses are kept, so the buffers must live until WriteBack has run or
    // ClearWriteBackTargets was called.
    m_TargetPositions = positions;
    m_TargetNormals = normals;
    m_TargetStride = stride;
    BuildCollisionSpheres();
    if (!m_Spheres.empty())
        UpdateColliders();
    if (writeBack)
        WriteBack();
}

void Cloth::ProcessBindPose()
{
    // Feeds the cloth from the mesh's unskinned vertices, scaled as the particles are. Nothing is
    // written back at once.
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    Transform* root = GetRootBone();
    if (mesh == nullptr || root == nullptr || !mesh->HasChannel(kShaderChannelVertex))
        return;
    const uint32_t vertexCount = mesh->GetVertexCount();
    const bool hasNormals = mesh->HasChannel(kShaderChannelNormal);
    const Matrix3x3f scale = root->GetWorldScale();
    // Position and normal alternate: vertex v has its position at 2v and its normal at 2v + 1. The
    // buffer is a member because the hand-off remembers its address after this method returns.
    m_BindPose.assign(size_t(vertexCount) * 2, Vector3f(0.0f, 0.0f, 0.0f));
    StrideIterator<Vector3f> vertex = mesh->GetVertexBegin();
    for (uint32_t v = 0; v < vertexCount; ++v, ++vertex)
        m_BindPose[size_t(v) * 2] = scale.MultiplyPoint3(*vertex);
    if (hasNormals)
    {
        StrideIterator<Vector3f> normal = mesh->GetNormalBegin();
        for (uint32_t v = 0; v < vertexCount; ++v, ++normal)
            m_BindPose[size_t(v) * 2 + 1] = *normal;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_BindPose.data());
    ProcessSkinnedVertices(bytes, hasNormals ? bytes + sizeof(Vector3f) : nullptr, int(2 * sizeof(Vector3f)),
                           false);
}

void Cloth::WriteBack()
{
    // Without a hand-off since the last release or clearing there is nowhere to write to.
    if (m_TargetPositions == nullptr || m_KitCloth == nullptr)
        return;
    PxClothParticleData* data = m_KitCloth->lockParticleData();
    if (data == nullptr)
        return;
    const size_t particleCount = m_KitCloth->getNbParticles();
    m_Positions.resize(particleCount);
    // Blending reads one constraint for each particle, so it is done only when the kit holds
    // exactly that many.
    const bool blend = m_FadeWeight != 1.0f && m_KitCloth->getNbMotionConstraints() == particleCount;
    const PxClothParticleMotionConstraint* constraints = m_KitCloth->getMotionConstraints();
    const uint32_t vertexCount = std::min<uint32_t>(m_MappedVertexCount, uint32_t(m_VertexMap.size()));
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t p = m_VertexMap[v];
        if (p >= particleCount)
            continue;
        const PxVec3& simulated = data->particles[p].pos;
        Vector3f position(simulated.x, simulated.y, simulated.z);
        if (blend)
        {
            const PxVec3& c = constraints[p].pos;
            // Weight 1 is the pure simulation and 0 the skinned shape: at 0.25, a simulated x of 4
            // and a skinned x of 0 give 1.
            position = position * m_FadeWeight + Vector3f(c.x, c.y, c.z) * (1.0f - m_FadeWeight);
        }
        // Also kept by particle, since the normals below are computed from these blended
        // positions.
        m_Positions[p] = position;
        std::memcpy(m_TargetPositions + size_t(v) * size_t(m_TargetStride), &position, sizeof(position));
    }
    if (m_TargetNormals != nullptr)
    {
        // Must follow the loop above, which fills the positions it works from. Welded vertices all
        // receive the normal of their particle.
        RecomputeNormals();
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (m_VertexMap[v] < m_Normals.size())
                std::memcpy(m_TargetNormals + size_t(v) * size_t(m_TargetStride), &m_Normals[m_VertexMap[v]],
                            sizeof(Vector3f));
    }
    // The particle data stays locked from the lock above up to here, so a new early return in
    // between would have to unlock it too.
    data->unlock();
    StoreBounds();
}

void ClothSkinning(Cloth& cloth, uint8_t* positions, uint8_t* normals, int stride, bool writeBack)
{
    cloth.ProcessSkinnedVertices(positions, normals, stride, writeBack);
}
