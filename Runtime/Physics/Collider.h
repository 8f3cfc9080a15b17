#pragma once
// Collider (class 56, abstract): the base of the 3D colliders. A collider owns one kit shape
// while its game object is active and it is enabled; the shape hangs on the actor of the
// nearest active Rigidbody on its game object or above it, or on a static actor of its own.
// Derived classes build the geometry (Create, ScaleChanged).

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>
#include <vector>

namespace physx
{
struct PxGeometry;
class PxRigidActor;
class PxShape;
} // namespace physx

class Transform;
class Rigidbody;

// Contact-report pair flags from a supported-messages mask.
uint32_t ContactReportFlagsFromMessages(uint32_t mask);

class Collider;
// The texture coordinate of a raycast hit: on a mesh collider the hit triangle's UVs (set 1
// for channel 1 when the mesh has it, else set 0) blended by the barycentric (u, v); on a
// terrain collider the point's place across the terrain; (0, 0) for any other collider, a
// missing mesh, triangle or UV set.
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric,
                                  const Vector3f& point, uint32_t faceIndex, int uvChannel);

class Collider : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Collider, "Collider", Zelva::Component, 56, true, false)
public:
    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;
    // Frees the shape and gives the collider handle back (main thread, as the collider goes).
    void MainThreadCleanup() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds() const;
    virtual void Create(const Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreateIfActiveAndEnabled();
    virtual void GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const;
    virtual void TransformChanged(uint32_t mask);
    virtual void UpdateStaticActorPose();
    // The texture coordinate of a hit point for colliders that map points to it themselves
    // (the terrain's); false for the others.
    virtual bool RaycastTextureCoordinate(const Vector3f& point, Vector2f& out) const
    {
        (void)point;
        (void)out;
        return false;
    }

    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignore) const;
    void CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int collisionDetection,
                     bool noCollisionDetection);
    void FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignore);
    bool CalculateLocalMatrixRelativeTo(const Transform& bodyTransform, Matrix4x4f& out) const;
    void SetShapeLocalPose(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& matrix);
    void UpdateRigidbodyMass();
    void SetMaterial(const PhysicMaterialRef& material);
    const PhysicMaterialRef& GetMaterial() const { return m_Material; }
    // The kit material of the collider's physic material, else the kit's default material.
    physx::PxMaterial* ResolveMaterial() const;
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetIgnoreCollision(Collider& other, bool ignore);
    bool IsCollisionIgnored(const Collider& other) const;
    struct RaycastHitRecord
    {
        Vector3f point;
        Vector3f normal;
        float distance = 0.0f;
        Collider* collider = nullptr;
        // The hit triangle of a triangle mesh (-1 for other shapes) and where in it the hit
        // lies (u, v: the weights of its second and third corner).
        int32_t faceIndex = -1;
        float barycentric[2] = {0.0f, 0.0f};
    };
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                 RaycastHitRecord& hit) const;
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const;

    physx::PxShape* GetShape() const { return m_Shape; }
    // The collider's entry in the physics manager's collider table (word 1 of its filter
    // records), 0 until the collider first needs one on the main thread (TakeHandle).
    uint32_t GetHandle() const { return m_Handle; }
    // Writes the layer byte of both filter records (the layer-changed message).
    void LayerChanged();

protected:
    // The handle, taken from the collider table now if the collider has none. The table is the
    // main thread's (the fixed step reads it without a lock), and a collider may be made on the
    // loading thread, so the handle is taken here, on the main thread, never in the
    // constructor: AwakeFromLoad takes it, and so does anything that writes it before that.
    uint32_t TakeHandle();

    PhysicMaterialRef m_Material;
    physx::PxShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    // The colliders this one ignores, by handle, ascending.
    std::vector<uint32_t> m_IgnoredColliders;
    float m_ContactOffset;
    uint32_t m_Handle = 0;
};
