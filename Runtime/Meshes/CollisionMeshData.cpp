// The cooked physics forms of a mesh, made and released through the 3D physics module.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// The identity matrix cooks the vertices as they stand in the mesh, with no placement baked in.
// Null without a physics module.
void* CookPhysicsMesh(Mesh& mesh, int kind)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CreateNxMesh(mesh, kind, identity, 0);
}
} // namespace

// Cooks on first use and returns the same handle afterwards. A null result is not remembered as a
// failure: the next call tries again.
void* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    if (m_SharedPhysicsMesh == nullptr)
        m_SharedPhysicsMesh = CookPhysicsMesh(mesh, IPhysics::kPhysicsTriangleMesh);
    return m_SharedPhysicsMesh;
}

void* CollisionMeshData::GetSharedNxConvexMesh(Mesh& mesh)
{
    if (m_SharedConvexMesh == nullptr)
        m_SharedConvexMesh = CookPhysicsMesh(mesh, IPhysics::kPhysicsConvexMesh);
    return m_SharedConvexMesh;
}

void CollisionMeshData::AwakeFromLoadThreaded(Mesh& mesh)
{
    // The usage flags say which forms to cook ahead: bit 4 the triangle mesh, bit 2 the convex
    // one. Flags of 6 cook both, flags of 1 neither.
    const int32_t usage = mesh.GetMeshUsageFlags();
    if ((usage & 4) != 0 && m_SharedPhysicsMesh == nullptr)
        GetSharedNxMesh(mesh);
    if ((usage & 2) != 0 && m_SharedConvexMesh == nullptr)
        GetSharedNxConvexMesh(mesh);
}

// Takes over the handle and releases the one held before. Passing the handle already held must not
// release it, or the member would be left pointing at a freed mesh.
void CollisionMeshData::SetSharedNxMesh(void* handle)
{
    if (m_SharedPhysicsMesh != nullptr && m_SharedPhysicsMesh != handle)
        if (IPhysics* physics = GetIPhysics())
            physics->ReleaseNxTriangleMesh(m_SharedPhysicsMesh);
    m_SharedPhysicsMesh = handle;
}

void CollisionMeshData::SetSharedNxConvexMesh(void* handle)
{
    if (m_SharedConvexMesh != nullptr && m_SharedConvexMesh != handle)
        if (IPhysics* physics = GetIPhysics())
            physics->ReleaseNxConvexMesh(m_SharedConvexMesh);
    m_SharedConvexMesh = handle;
}

void CollisionMeshData::Cleanup()
{
    IPhysics* physics = GetIPhysics();
    if (m_SharedPhysicsMesh != nullptr && physics != nullptr)
        physics->ReleaseNxTriangleMesh(m_SharedPhysicsMesh);
    if (m_SharedConvexMesh != nullptr && physics != nullptr)
        physics->ReleaseNxConvexMesh(m_SharedConvexMesh);
    // Cleared so that a second Cleanup releases nothing and a later request cooks afresh.
    m_SharedPhysicsMesh = nullptr;
    m_SharedConvexMesh = nullptr;
    m_Dirty = false;
}
