/*
 * Declares three collider components that share the life cycle hooks of Collider and differ in how
 * they size and place their shape. The stored fields and their getters are unscaled; the Scaled
 * functions turn them into the dimensions the kit needs. A rigid body drives the colliders from
 * outside: it cleans them up and creates them again when its actor is replaced, and reads
 * GetBounds to find the closest point for an explosion.
 */
#pragma once
// The primitive colliders: box (65), sphere (135) and capsule (136). They differ in their
// fields, the kit geometry they build, how the transform's scale enters it and the capsule's
// local rotation (kit capsules lie along their local x axis).

#include "Runtime/Physics/Collider.h"

namespace physx
{
struct PxGeometry;
}

// GetBounds is not overridden here, unlike in the sphere and the capsule, so a box takes its
// bounds from the base class.
class BoxCollider : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(BoxCollider, "BoxCollider", Collider, 65, false, true)
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Empty class hooks: nothing is registered for this type here, whereas Rigidbody registers
    // message handlers in its own.
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    // Rigidbody::DestroyActor passes itself as ignore when it remakes the colliders of the actor
    // it has just released.
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(uint32_t mask) override;
    void UpdateStaticActorPose() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Half extents from the size and the transform's scale, multiplied component-wise by an
    // extra scale (a terrain tree's).
    Vector3f ScaledHalfExtents(const Vector3f& extraScale = Vector3f(1.0f, 1.0f, 1.0f)) const;

private:
    // Full edge lengths, while a PhysX box is given by half extents: an unscaled size of 2 becomes
    // 1 on that axis in ScaledHalfExtents.
    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(SphereCollider, "SphereCollider", Collider, 135, false, true)
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    AABB GetBounds() const override;
    void GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(uint32_t mask) override;
    void UpdateStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetWorldCenter() const;
    // The default extra scale of ones leaves the result to the field and the transform alone.
    float ScaledRadius(const Vector3f& extraScale = Vector3f(1.0f, 1.0f, 1.0f)) const;

private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(CapsuleCollider, "CapsuleCollider", Collider, 136, false, true)
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    // Rigidbody::ClosestPointOnBounds measures against this box, so its fit decides where an
    // explosion pushes and how strongly.
    AABB GetBounds() const override;
    void GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const override;
    void TransformChanged(uint32_t mask) override;
    void UpdateStaticActorPose() override;

    // A PhysX half height ends where the round cap begins: a kit radius of 0.5 with a half height
    // of 0.5 is 2 long from tip to tip.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit radius and half height from the fields and the transform's scale (multiplied
    // component-wise by an extra scale).
    void ScaledDimensions(float& radius, float& halfHeight,
                          const Vector3f& extraScale = Vector3f(1.0f, 1.0f, 1.0f)) const;
    static Quaternionf DirectionRotation(int direction);

private:
    float m_Radius;
    float m_Height;
    // Selects the axis the capsule lies along; DirectionRotation turns such a value into the local
    // rotation.
    int32_t m_Direction;
    Vector3f m_Center;
};
