#pragma once
// The 3D physics module's services to the rest of the engine (the GetIPhysics slot of
// ModuleInterfaces.h, null while no physics module is present): the managed collision object
// a collision message hands to scripts, and the physics meshes cooked from a mesh or made
// from bytes cooked offline, and the heightfields of terrains. The handles are the module's own; their owner
// gives them back through the matching release.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace physx
{
class PxBase;
class PxHeightField;
struct PxHeightFieldDesc;
} // namespace physx
struct MessageData;
struct MonoObject;
class Mesh;
class Cloth;
class Matrix4x4f;
namespace Zelva
{
class Component;
}

// The motion of one rigid body as the network views synchronise it.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class IPhysics
{
public:
    enum PhysicsMeshKind
    {
        kPhysicsTriangleMesh = 0,
        kPhysicsConvexMesh = 1
    };

    virtual ~IPhysics() = default;
    // The managed "Collision" of a collision message's data, or null.
    virtual MonoObject* ConvertContactToMono(const MessageData& data) = 0;

    // The mesh operations default to a module that cooks nothing (null handles).
    // Cooks a triangle (kind 0) or convex (kind 1) physics mesh from the mesh's geometry under
    // the matrix; null on failure.
    virtual void* CreateNxMesh(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags)
    {
        (void)mesh;
        (void)kind;
        (void)matrix;
        (void)flags;
        return nullptr;
    }
    // Drops the caller's reference to any shared kit object (a mesh, a heightfield); null is
    // ignored. The two mesh releases below do the same.
    virtual void ReleasePhysicsObject(physx::PxBase* object) { (void)object; }
    virtual void ReleaseNxTriangleMesh(void* handle) { (void)handle; }
    virtual void ReleaseNxConvexMesh(void* handle) { (void)handle; }
    // A physics mesh of the kind from bytes cooked offline; null on failure.
    virtual void* CreateMeshFromCookedData(int kind, const void* data, size_t size)
    {
        (void)kind;
        (void)data;
        (void)size;
        return nullptr;
    }
    // A kit heightfield from the description (the caller owns one reference and releases it);
    // null on failure and from a module without a kit.
    virtual physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc& description)
    {
        (void)description;
        return nullptr;
    }
    // The linear velocity of a rigid-body component (the audio source's velocity under a
    // rigid body); zero from a module that simulates nothing.
    virtual Vector3f GetRigidbodyVelocity(Zelva::Component& rigidbody)
    {
        (void)rigidbody;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Reads or applies the motion of a rigid-body component; false (nothing read or changed)
    // for another component or a module that simulates nothing.
    virtual bool GetRigidbodyState(Zelva::Component& rigidbody, RigidbodyState& state)
    {
        (void)rigidbody;
        (void)state;
        return false;
    }
    virtual bool SetRigidbodyState(Zelva::Component& rigidbody, const RigidbodyState& state)
    {
        (void)rigidbody;
        (void)state;
        return false;
    }
    // The world gravity of the physics scene (the particle systems read it from their jobs).
    virtual Vector3f GetGravity() const { return Vector3f(0.0f, -9.81f, 0.0f); }
    // Sets the height of a capsule collider component (the built-in capsule and cylinder
    // primitives); nothing for another component.
    virtual void SetCapsuleColliderHeight(Zelva::Component& capsule, float height)
    {
        (void)capsule;
        (void)height;
    }
    // The instance ID of the mesh a mesh filter shares, or that a mesh collider refers to; 0
    // for another component or none.
    virtual int32_t GetMeshFilterMeshID(Zelva::Component& meshFilter)
    {
        (void)meshFilter;
        return 0;
    }
    virtual int32_t GetMeshColliderMeshID(Zelva::Component& meshCollider)
    {
        (void)meshCollider;
        return 0;
    }
    // The mesh cooked into the kit's byte format (triangle or convex); empty on failure and
    // from a module without a kit.
    virtual void CookMeshToBytes(Mesh& mesh, bool convex, bool targetFlag, std::vector<uint8_t>& out)
    {
        (void)mesh;
        (void)convex;
        (void)targetFlag;
        out.clear();
    }
    // A skinned mesh renderer's vertices of this frame for its cloth: the positions, the
    // normals (null when the mesh has none) and their byte stride; with writeBack the cloth
    // also writes its simulated vertices into the same bytes. Nothing from a module without
    // cloth.
    virtual void ClothSkinning(Cloth* cloth, uint8_t* positions, uint8_t* normals, int stride, bool writeBack)
    {
        (void)cloth;
        (void)positions;
        (void)normals;
        (void)stride;
        (void)writeBack;
    }
    // The world box (centre and half extents) the cloth's simulated particles take up after
    // its last step; false, with nothing written, for a cloth not simulating and from a module
    // without cloth.
    virtual bool GetClothWorldBounds(const Cloth* cloth, Vector3f& centre, Vector3f& extents)
    {
        (void)cloth;
        (void)centre;
        (void)extents;
        return false;
    }
    // Frees a block the module handed out with the plain allocator.
    virtual void FreeBlock(void* block) { std::free(block); }
};
