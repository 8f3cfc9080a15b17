/*
 * Builds and maintains the kit shape of a collider whose geometry comes from a Mesh, as a convex
 * or a triangle mesh. ChooseKitMesh takes either the Mesh's shared kit mesh plus a scale or a
 * dedicated one baked for this collider, and m_UsesSharedMesh remembers which, so that a dedicated
 * mesh is released with its geometry. Create makes the shape and records the mesh in m_MeshInUse,
 * against which loading and SetSharedMesh compare m_Mesh. Cleanup undoes Create, while
 * ScaleChanged swaps the geometry of the living shape.
 */
#include "Runtime/Physics/MeshCollider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>

using namespace physx;

namespace
{
const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";

// Drops the shape but leaves m_Mesh as it is. The cast relies on the handler being registered for
// this class's ID.
void MeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

// Gives up one reference; a kit shape still using the mesh keeps its own.
void ReleaseKitMesh(const PxGeometry& geometry)
{
    if (geometry.type == eCONVEXMESH && geometry.convexMesh != nullptr)
        geometry.convexMesh->release();
    else if (geometry.type == eTRIANGLEMESH && geometry.triangleMesh != nullptr)
        geometry.triangleMesh->release();
}

// The convex flag must match the real type behind kitMesh, since the casts are unchecked. The
// scale carries no rotation, so it can express stretching along the mesh's own axes but no skew.
PxGeometry KitGeometry(bool convex, void* kitMesh, const Vector3f& scale)
{
    const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z));
    return convex ? PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), meshScale)
                  : PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), meshScale);
}
} // namespace

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void MeshCollider::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(MeshCollider::GetClassIDStatic(), kDidDeleteMesh, &MeshDeleted,
                                              0);
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

void MeshCollider::Reset()
{
    Super::Reset();
    // A mesh already assigned survives the reset; an empty reference is filled from the MeshFilter
    // on the same game object.
    if (m_Mesh.GetInstanceID() == 0 && m_GameObject != nullptr)
        if (auto* filter = static_cast<MeshFilter*>(
                m_GameObject->QueryComponentExactTypeImplementation(MeshFilter::GetClassIDStatic())))
        {
            const PPtr<Mesh> mesh = filter->GetSharedMesh();
            const bool changed = mesh.GetInstanceID() != m_Mesh.GetInstanceID();
            m_Mesh = mesh;
            if (changed && IsActive())
                Create(nullptr);
        }
    m_Convex = false;
}

void MeshCollider::MainThreadCleanup()
{
    // The node must leave the mesh's user list before this object goes, or the list would keep a
    // link into freed memory.
    m_MeshNode.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetDeferredMessage(GetInstanceID());
    Super::MainThreadCleanup();
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes m_Convex directly, so the living shape may still be of the other kind.
    // SetConvex rebuilds even when the value is unchanged, which this call depends on.
    if (m_Shape != nullptr && m_Convex != (m_Shape->getGeometryType() == eCONVEXMESH))
        SetConvex(m_Convex);
    // A rebuild just done by SetConvex has already updated m_MeshInUse, so the shape isn't built
    // twice.
    if (m_Shape != nullptr && IsActive() && m_Mesh.GetInstanceID() != m_MeshInUse.GetInstanceID())
        Create(nullptr);
    Collider::AwakeFromLoad(mode);
}

void MeshCollider::SetSharedMesh(const PPtr<Mesh>& mesh)
{
    // Both must match: after a load or a change while inactive, m_Mesh can differ from the mesh
    // last built.
    if (mesh.GetInstanceID() == m_MeshInUse.GetInstanceID() && mesh.GetInstanceID() == m_Mesh.GetInstanceID())
        return;
    m_Mesh = mesh;
    if (IsActive())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    // With the matching test in SetIsTrigger this sets an order for callers: convex on before
    // trigger on, trigger off before convex off.
    if (GetIsTrigger() && !convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (IsActive())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Collider::SetIsTrigger(trigger);
}

bool MeshCollider::ChooseKitMesh(void*& kitMesh, Vector3f& scale, bool& shared) const
{
    kitMesh = nullptr;
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return false;
    Matrix4x4f delta = Matrix4x4f::identity;
    TransformType type = TransformType(0);
    if (const Transform* transform =
            m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr)
        type = transform->CalculateTransformMatrixScaleDelta(delta);
    bool bake = false;
    // A diagonal delta such as (2, 1, 1) can go to the kit as a scale. An off-diagonal term of 0.3
    // (skew) or a diagonal term of -1 (mirroring) forces a bake; off-diagonal terms up to 0.01 are
    // ignored.
    if (type & kNonUniformScaleType)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const float v = delta.Get(row, column);
                if (row != column ? std::fabs(v) > 0.01f : v < 0.0f)
                    bake = true;
            }
    if (bake || mesh->IsSharedPhysicsMeshDirty())
    {
        IPhysics* physics = GetIPhysics();
        shared = false;
        // The delta is handed to the bake itself, so the geometry must not scale again.
        scale = Vector3f(1.0f, 1.0f, 1.0f);
        kitMesh = physics != nullptr
                      ? physics->CreateNxMesh(
                            *mesh, m_Convex ? IPhysics::kPhysicsConvexMesh : IPhysics::kPhysicsTriangleMesh,
                            delta, int(type))
                      : nullptr;
    }
    else
    {
        shared = true;
        scale = Vector3f(delta.Get(0, 0), delta.Get(1, 1), delta.Get(2, 2));
        kitMesh = m_Convex ? mesh->GetSharedPxConvexMesh() : mesh->GetSharedPxMesh();
    }
    return kitMesh != nullptr;
}

void MeshCollider::ReleaseDedicatedMesh(const PxGeometry& geometry)
{
    // m_UsesSharedMesh must still describe this geometry, so callers release before they overwrite
    // the flag.
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(geometry);
}

void MeshCollider::QueueMessage(const char* message)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->DeferColliderMessage(GetInstanceID(), message);
}

void MeshCollider::Create(const Rigidbody* ignore)
{
    // Has to run before m_UsesSharedMesh is overwritten below, as it decides whether the old mesh
    // is released.
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded even if no shape results, so assigning the same unusable mesh again returns early
    // in SetSharedMesh.
    m_MeshInUse = m_Mesh;
    void* kitMesh = nullptr;
    Vector3f scale;
    bool shared = true;
    if (!ChooseKitMesh(kitMesh, scale, shared))
        return;
    m_UsesSharedMesh = shared;
    // Cleanup was skipped if there was no shape, yet an earlier refused attempt may have left the
    // node linked and a message waiting.
    m_MeshNode.RemoveFromList();
    static_cast<Mesh*>(m_Mesh)->AddObjectUser(m_MeshNode);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetDeferredMessage(GetInstanceID());
    const PxGeometry geometry = KitGeometry(m_Convex, kitMesh, scale);
    // Triangle meshes are accepted for static colliders and kinematic bodies, not as triggers. The
    // body test comes first, so one message at most is queued.
    if (!m_Convex)
    {
        const char* message = nullptr;
        const Rigidbody* body = FindNewAttachedRigidbody(ignore);
        if (body != nullptr && !body->GetIsKinematic())
            message =
                "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zelva 5.\n"
                "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the "
                "Rigidbody component.";
        else if (GetIsTrigger())
            message = "Non-convex MeshCollider cannot be used as a trigger in Zelva 5.\n"
                      "If you want to use this mesh as a trigger you have to make the MeshCollider convex.";
        if (message != nullptr)
        {
            ReleaseDedicatedMesh(geometry);
            // Deferred rather than logged at once, so a later successful Create or a Cleanup can
            // still withdraw it.
            QueueMessage(message);
            return;
        }
    }
    FinalizeCreate(geometry, ignore);
    // A refused shape leaves a dedicated mesh unused.
    if (m_Shape == nullptr)
        ReleaseDedicatedMesh(geometry);
}

void MeshCollider::Cleanup()
{
    // Done even without a shape, because a refused Create leaves both the link and the message
    // behind.
    m_MeshNode.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetDeferredMessage(GetInstanceID());
    if (m_Shape == nullptr)
        return;
    // Copied first, since the base cleanup gives up the shape and the mesh pointer would be lost
    // with it.
    const PxGeometry geometry = m_Shape->getGeometry();
    Collider::Cleanup();
    ReleaseDedicatedMesh(geometry);
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    void* kitMesh = nullptr;
    Vector3f scale;
    bool shared = true;
    // On failure the shape keeps its previous geometry and scale.
    if (!ChooseKitMesh(kitMesh, scale, shared))
    {
        WarningStringObject(
            "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
            GetInstanceID());
        return;
    }
    // The shape holds the meshes it uses; the collider holds a dedicated mesh once more.
    const PxGeometry old = m_Shape->getGeometry();
    const PxGeometry next = KitGeometry(m_Convex, kitMesh, scale);
    m_Shape->setGeometry(next);
    const PxGeometry now = m_Shape->getGeometry();
    // setGeometry returns no result, so reading the geometry back shows whether it was taken. If
    // not, the new dedicated mesh is dropped, and the old geometry and its flag stay valid
    // together.
    if (now.convexMesh != next.convexMesh || now.triangleMesh != next.triangleMesh)
    {
        if (!shared)
            ReleaseKitMesh(next);
        return;
    }
    // The old mesh is judged by the old flag, so the flag changes afterwards.
    ReleaseDedicatedMesh(old);
    m_UsesSharedMesh = shared;
}

void MeshCollider::TransformChanged(uint32_t mask)
{
    Collider::TransformChanged(mask);
    // Each transform change retries a collider that has no shape, for instance one refused
    // earlier.
    if (m_Shape == nullptr)
    {
        if (IsActive() && GetEnabled())
            Create(nullptr);
        return;
    }
    if (mask & 8u)
        ScaleChanged();
    if (Rigidbody* body = GetRigidbody())
    {
        Matrix4x4f local;
        if (Transform* bodyTransform = body->GetGameObject().QueryComponentTransform())
            if (CalculateLocalMatrixRelativeTo(*bodyTransform, local))
                SetShapeLocalPose(*m_Shape, *m_Shape->getActor(), local);
        // A collider on the body's own object keeps its place relative to the body when it merely
        // moves; on another object, or after a scale change, the mass distribution can shift.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || (mask & 8u))
            UpdateRigidbodyMass();
        return;
    }
    UpdateStaticActorPose();
}
